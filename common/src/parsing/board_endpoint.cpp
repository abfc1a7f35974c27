#include "parsing/board_endpoint.h"

#include <algorithm>

#include "parsing/strict_ipv4.h"
#include "parsing/number_text.h"

namespace bravik::common {
namespace {

constexpr std::uint64_t kMaxPort = 65535;

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool looksNumeric(std::string_view host) {
  return std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

ParsedEndpoint parseBoardEndpoint(std::string_view text) {
  const std::string shown = "'" + std::string(text) + "'";
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return {{}, shown + " is not HOST:PORT"};
  const std::string_view host = text.substr(0, colon);
  const std::string_view portText = text.substr(colon + 1);

  if (host.empty()) return {{}, shown + " has no host before the colon"};
  if (looksNumeric(host)) {
    if (const ParsedIpv4 address = parseStrictIpv4(host); !address.ok()) return {{}, address.problem};
  } else if (!std::ranges::all_of(host, isNameCharacter)) {
    return {{}, shown + ": the host must be dotted IPv4 text or a host name"};
  }
  // Decimal only: a port is never written in hexadecimal.
  const bool decimal = !portText.empty() && std::ranges::all_of(portText, [](char c) { return c >= '0' && c <= '9'; });
  const ParsedNumber port = parseNumber(portText, kMaxPort);
  if (!decimal || !port.ok() || port.value == 0) return {{}, shown + ": the port must be a number from 1 to 65535"};
  return {{std::string(host), static_cast<std::uint16_t>(port.value)}, {}};
}

}  // namespace bravik::common
