#include "command_line.h"

#include <arpa/inet.h>

#include <algorithm>

#include "bravik_version.h"
#include "logging/log.h"
#include "parsing/number_text.h"
#include "parsing/strict_ipv4.h"

namespace bravik::exporter {
namespace {

constexpr std::uint64_t kHighestPort = 65535;
constexpr std::size_t kLongestHostName = 253;

constexpr const char* kDescription =
    "Polls Ethernet-attached test boards, and the modules in them, and serves their readings to\n"
    "Prometheus. Each board polls in a library slot and on a thread of its own. Prints\n"
    "'listening on ADDRESS:PORT' once it serves; stops on SIGINT or SIGTERM; reads its config\n"
    "again on SIGHUP.";

bool isIpv6(const std::string& text) {
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Letters, digits, '-' and '.', as DNS names go; all-digit text must be a dotted IPv4 address.
bool isHostName(const std::string& text) {
  if (text.empty() || text.size() > kLongestHostName) return false;
  const bool allowed = std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
  const bool numeric = std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  return allowed && (!numeric || common::parseStrictIpv4(text).ok());
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  const std::string portText = text.substr(colon + 1);
  const bool decimal = !portText.empty() && std::ranges::all_of(portText, [](char c) { return c >= '0' && c <= '9'; });
  const common::ParsedNumber port = common::parseNumber(portText, kHighestPort);
  if (!decimal || !port.ok()) return std::nullopt;
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return std::nullopt;
    host = host.substr(1, host.size() - 2);
    if (!isIpv6(host)) return std::nullopt;
  } else if (!host.empty() && !isHostName(host)) {
    return std::nullopt;
  }
  return ListenAddress{host, static_cast<std::uint16_t>(port.value)};
}

std::unique_ptr<CLI::App> makeApplication(ExporterFlags& flags) {
  auto app = std::make_unique<CLI::App>(kDescription, "bravik_exporter");
  app->set_version_flag("--version", std::string("bravik_exporter ") + bravik::kVersion, "Print the version and exit");
  app->add_option("--web.listen-address", flags.listenAddress,
                  "Address and port to serve on: IPV4:PORT, HOST:PORT, [IPV6]:PORT; no address: every interface; "
                  "port 0: a free port")
      ->type_name("[ADDRESS]:PORT")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return parseListenAddress(text)
                   ? std::string()
                   : "'" + text + "' is not [ADDRESS]:PORT (IPv4, host name or [IPv6]; port 0 to 65535)";
      });
  app->add_option("--web.telemetry-path", flags.telemetryPath, "Path under which the metrics are served")
      ->type_name("PATH")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return text.starts_with('/') ? std::string() : "the telemetry path must start with /";
      });
  app->add_option("--web.config.file", flags.webConfigFile,
                  "File of TLS and basic authentication settings, in the Prometheus exporter toolkit's format")
      ->type_name("FILE");
  app->add_flag("--web.enable-lifecycle", flags.enableLifecycle, "Reload the config on POST /-/reload");
  app->add_option("--config.file", flags.configFile, "YAML file of the boards to poll")->type_name("FILE");
  app->add_flag("--config.check", flags.configCheck, "Check the config (and the web config) and exit");
  app->add_option("--board", flags.boards,
                  "A board to poll, bank 0 every second, and its module when one answers (repeatable)")
      ->type_name("NAME=HOST:PORT");
  app->add_option("--log.level", flags.logLevel, "Lowest level logged: debug, info, warn, error")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return parseLogLevel(text) ? std::string() : "'" + text + "' is none of debug, info, warn, error";
      });
  app->add_option("--log.format", flags.logFormat, "Log line format: logfmt or json")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return parseLogFormat(text) ? std::string() : "'" + text + "' is none of logfmt, json";
      });
  return app;
}

}  // namespace bravik::exporter
