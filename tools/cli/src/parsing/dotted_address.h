// Dotted IPv4 text as the tool accepts it before sending any to the board: exactly four decimal
// fields, each 0 to 255 written with one to three digits, and nothing else: no sign, no spaces,
// no leading zero (which some programs read as octal). The library itself is more lenient.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bravik::cli {

// Why the text is not such an address; nothing when it is one.
[[nodiscard]] std::optional<std::string> dottedAddressProblem(std::string_view text);

}  // namespace bravik::cli
