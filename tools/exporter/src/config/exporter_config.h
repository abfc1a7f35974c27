// What the exporter polls and where it serves: the boards from the YAML file of --config.file and
// from --board flags, checked whole before anything starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bravik::exporter {

struct BoardConfig {
  std::string name;  // the board label of every series
  std::string host;  // dotted IPv4 text or a host name
  std::uint16_t port = 0;
  std::vector<std::uint8_t> banks{0};  // read in this order, each once
  bool module = false;                 // read the pluggable module behind the board's I2C bus
  std::chrono::milliseconds pollInterval{1000};

  [[nodiscard]] std::string address() const { return host + ':' + std::to_string(port); }
  bool operator==(const BoardConfig&) const = default;
};

// A config that cannot be used. The text is one line: "FILE:LINE: reason" for the file,
// "--board 'TEXT': reason" for a flag.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::chrono::milliseconds kDefaultPollInterval{1000};
inline constexpr std::chrono::milliseconds kShortestPollInterval{100};
inline constexpr std::chrono::milliseconds kLongestPollInterval{3'600'000};
// One library slot per board.
inline constexpr std::size_t kMostBoards = 1024;

// The boards of a config file. Throws ConfigError for a file that cannot be read, YAML that does
// not parse, an unknown or repeated key, a missing name or address, a bad address, port, bank,
// module flag or interval. Duplicate names are checked by checkBoards.
[[nodiscard]] std::vector<BoardConfig> loadConfigFile(const std::string& path);

// The same from YAML text; `source` names it in the errors.
[[nodiscard]] std::vector<BoardConfig> parseConfigText(std::string_view text, const std::string& source);

// NAME=HOST:PORT of --board: bank 0, the default interval, and the module when one answers.
[[nodiscard]] BoardConfig parseBoardFlag(std::string_view text);

// Throws ConfigError when two boards share a name or there are more boards than slots.
void checkBoards(const std::vector<BoardConfig>& boards);

// "1s", "500ms", "1.5s", "2m", "1h" or a plain number of seconds; nothing when it is none of those.
[[nodiscard]] std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

// Names are label values and appear in logs: 1 to 64 letters, digits and "_.:/-".
[[nodiscard]] bool isBoardName(std::string_view name);

}  // namespace bravik::exporter
