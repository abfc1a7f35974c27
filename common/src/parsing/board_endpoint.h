// Where the board listens, as HOST:PORT (from --board or BRAVIK_BOARD).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::common {

struct BoardEndpoint {
  std::string host;  // dotted IPv4 text or a host name
  std::uint16_t port = 0;

  [[nodiscard]] std::string text() const { return host + ':' + std::to_string(port); }
};

struct ParsedEndpoint {
  BoardEndpoint endpoint;
  std::string problem;  // empty when the text is a usable HOST:PORT

  [[nodiscard]] bool ok() const { return problem.empty(); }
};

// HOST is dotted IPv4 text (checked strictly) or a host name of letters, digits, dots and
// hyphens; PORT is 1 to 65535.
[[nodiscard]] ParsedEndpoint parseBoardEndpoint(std::string_view text);

// Whether the host is written as a dotted address rather than a name.
[[nodiscard]] bool looksNumeric(std::string_view host);

}  // namespace bravik::common
