// Numbers as users type them: decimal, or hexadecimal after 0x or 0X. No sign and no spaces;
// a leading zero is still decimal (010 is ten), as nobody means octal on this board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::common {

struct ParsedNumber {
  std::uint64_t value = 0;
  std::string problem;  // empty when the text is a number within range

  [[nodiscard]] bool ok() const { return problem.empty(); }
};

[[nodiscard]] ParsedNumber parseNumber(std::string_view text, std::uint64_t maximum);

}  // namespace bravik::common
