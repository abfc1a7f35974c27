// Dotted IPv4 text as the tool accepts it before sending any to the board: exactly four decimal
// fields, each 0 to 255 written with one to three digits, and nothing else: no sign, no spaces,
// no leading zero (which some programs read as octal). The library itself is more lenient.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::common {

struct ParsedIpv4 {
  std::array<std::uint8_t, 4> octets{};
  std::string problem;  // why the text is no such address; empty when it is one

  [[nodiscard]] bool ok() const { return problem.empty(); }
};

[[nodiscard]] ParsedIpv4 parseStrictIpv4(std::string_view text);

}  // namespace bravik::common
