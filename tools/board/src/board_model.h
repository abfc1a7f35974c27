// The state of one board, shared by all its connections: 16 banks and the I2C bus. Turns each
// request into its reply.
#pragma once

#include <vector>

#include "bank.h"
#include "i2c_bus.h"
#include "request.h"
#include "thermal_model.h"
#include "wire_format.h"

namespace bravik::board {

class BoardModel {
 public:
  explicit BoardModel(TimePoint start);

  [[nodiscard]] wire::ReplyBytes handle(const Request& request, TimePoint now);

 private:
  [[nodiscard]] wire::ReplyBytes handleRegister(const RegisterRequest& request, TimePoint now);

  std::vector<Bank> banks_;
  I2cBus i2c_;
};

}  // namespace bravik::board
