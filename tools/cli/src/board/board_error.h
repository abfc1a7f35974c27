// A board operation that failed; main prints its text on one line and exits 1.
#pragma once

#include <stdexcept>

namespace bravik::cli {

class BoardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace bravik::cli
