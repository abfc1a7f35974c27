// The module behind a board, read through the board's I2C bus: the whole memory image on the
// first poll after a connect, then only its live diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/module_json.h"

namespace bravik::exporter {

class ModuleSource {
 public:
  explicit ModuleSource(std::uint16_t slot) : slot_(slot) {}

  // The module's readings, or why there are none. Any failure forgets the image, so that the
  // next poll reads it whole again (the module may have been swapped).
  [[nodiscard]] DecodedModule poll();

  // After a reconnect: read the whole image again.
  void forget() { image_.clear(); }

 private:
  std::uint16_t slot_;
  std::vector<std::uint8_t> image_;
};

}  // namespace bravik::exporter
