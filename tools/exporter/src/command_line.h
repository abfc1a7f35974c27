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
  std::string webConfigFile;        // empty: none
  bool enableLifecycle = false;     // POST /-/reload
  std::string configFile;           // empty: none
  bool configCheck = false;         // check the config and exit
  std::vector<std::string> boards;  // NAME=HOST:PORT each
  std::string logLevel = "info";
  std::string logFormat = "logfmt";
};

[[nodiscard]] std::unique_ptr<CLI::App> makeApplication(ExporterFlags& flags);

// Where to listen: "HOST:PORT" with a dotted IPv4 address or a host name, "[IPV6]:PORT", or
// ":PORT" for every interface (address left empty). Empty when the text is no such address.
struct ListenAddress {
  std::string address;  // an IPv6 address without its brackets
  std::uint16_t port = 0;
};
[[nodiscard]] std::optional<ListenAddress> parseListenAddress(const std::string& text);

}  // namespace bravik::exporter
