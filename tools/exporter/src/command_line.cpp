#include "command_line.h"

#include <algorithm>

#include "bravik_version.h"
#include "parsing/number_text.h"
#include "parsing/strict_ipv4.h"

namespace bravik::exporter {
namespace {

constexpr std::uint64_t kHighestPort = 65535;
constexpr const char* kAllInterfaces = "0.0.0.0";

constexpr const char* kDescription =
    "Polls Ethernet-attached test boards, and the modules in them, and serves their readings to\n"
    "Prometheus. Each board polls in a library slot and on a thread of its own. Prints\n"
    "'listening on ADDRESS:PORT' once it serves; stops on SIGINT or SIGTERM.";

}  // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string host = text.substr(0, colon);
  const std::string portText = text.substr(colon + 1);
  const bool decimal = !portText.empty() && std::ranges::all_of(portText, [](char c) { return c >= '0' && c <= '9'; });
  const cli::ParsedNumber port = cli::parseNumber(portText, kHighestPort);
  if (!decimal || !port.ok()) return std::nullopt;
  if (!host.empty() && !cli::parseStrictIpv4(host).ok()) return std::nullopt;
  return ListenAddress{host.empty() ? kAllInterfaces : host, static_cast<std::uint16_t>(port.value)};
}

std::unique_ptr<CLI::App> makeApplication(ExporterFlags& flags) {
  auto app = std::make_unique<CLI::App>(kDescription, "bravik_exporter");
  app->set_version_flag("--version", std::string("bravik_exporter ") + bravik::kVersion, "Print the version and exit");
  app->add_option("--web.listen-address", flags.listenAddress,
                  "Address and port to serve on; no address: every interface; port 0: a free port")
      ->type_name("[ADDRESS]:PORT")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return parseListenAddress(text) ? std::string() : "'" + text + "' is not [DOTTED-IPV4]:PORT (port 0 to 65535)";
      });
  app->add_option("--web.telemetry-path", flags.telemetryPath, "Path under which the metrics are served")
      ->type_name("PATH")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return text.starts_with('/') ? std::string() : "the telemetry path must start with /";
      });
  app->add_option("--config.file", flags.configFile, "YAML file of the boards to poll")->type_name("FILE");
  app->add_option("--board", flags.boards, "A board to poll, bank 0 every second, no module (repeatable)")
      ->type_name("NAME=HOST:PORT");
  return app;
}

}  // namespace bravik::exporter
