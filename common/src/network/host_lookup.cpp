#include "network/host_lookup.h"

#include <asio.hpp>

#include "parsing/board_endpoint.h"

namespace bravik::common {

HostLookup ipv4AddressOf(const std::string& host) {
  if (looksNumeric(host)) return {host, {}};
  asio::io_context context;
  asio::ip::tcp::resolver resolver(context);
  asio::error_code error;
  const auto results = resolver.resolve(asio::ip::tcp::v4(), host, "", error);
  if (error || results.empty()) return {{}, error ? error.message() : std::string()};
  return {results.begin()->endpoint().address().to_string(), {}};
}

}  // namespace bravik::common
