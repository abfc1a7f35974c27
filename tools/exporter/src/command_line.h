// The exporter's flags, by the conventions of Prometheus exporters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace bravik::exporter {

inline constexpr std::uint16_t kDefaultListenPort = 19871;

struct ExporterFlags {
  std::string listenAddress = ":" + std::to_string(kDefaultListenPort);
  std::string telemetryPath = "/metrics";
  std::string configFile;           // empty: none
  std::vector<std::string> boards;  // NAME=HOST:PORT each
};

[[nodiscard]] std::unique_ptr<CLI::App> makeApplication(ExporterFlags& flags);

// Where to listen, as the HTTP server takes it: "ADDRESS:PORT" with a dotted IPv4 address, all
// interfaces (0.0.0.0) when the address is left out. Empty when the text is no such address.
struct ListenAddress {
  std::string address;
  std::uint16_t port = 0;
};
[[nodiscard]] std::optional<ListenAddress> parseListenAddress(const std::string& text);

}  // namespace bravik::exporter
