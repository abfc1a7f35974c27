#include "config/exporter_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <yaml-cpp/yaml.h>

#include "parsing/board_endpoint.h"

namespace bravik::exporter {
namespace {

constexpr std::size_t kLongestName = 64;
constexpr int kHighestBank = 15;

struct DurationUnit {
  std::string_view suffix;
  double milliseconds;
};

// Longest suffix first, so that "ms" is not read as "s".
constexpr DurationUnit kDurationUnits[] = {{"ms", 1.0}, {"s", 1000.0}, {"m", 60'000.0}, {"h", 3'600'000.0}};

// Errors name the file and the line (counted from 1) of the node at fault.
class Located {
 public:
  explicit Located(const std::string& source) : source_(source) {}

  [[noreturn]] void fail(const YAML::Node& node, const std::string& reason) const { fail(node.Mark().line, reason); }
  [[noreturn]] void fail(int zeroBasedLine, const std::string& reason) const {
    throw ConfigError(source_ + ':' + std::to_string(zeroBasedLine + 1) + ": " + reason);
  }

 private:
  const std::string& source_;
};

std::string scalarText(const Located& where, const YAML::Node& node, const std::string& key) {
  if (!node.IsScalar()) where.fail(node, key + " must be a single value");
  return node.Scalar();
}

// Calls `take(key, value)` for each entry of a map; refuses repeated keys and
// keys that `known` does not list.
template <typename Take>
void forEachEntry(const Located& where, const YAML::Node& map, std::initializer_list<std::string_view> known,
                  std::string_view what, Take take) {
  std::set<std::string> seen;
  for (const auto& entry : map) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      std::string reason = "unknown key '" + key + "' in " + std::string(what) + " (known: ";
      for (const std::string_view name : known) {
        if (name != *known.begin()) reason += ", ";
        reason += name;
      }
      where.fail(entry.first, reason + ")");
    }
    if (!seen.insert(key).second) where.fail(entry.first, "key '" + key + "' given twice");
    take(key, entry.second);
  }
}

std::chrono::milliseconds pollIntervalOf(const Located& where, const YAML::Node& node) {
  const std::string text = scalarText(where, node, "poll_interval");
  const auto interval = parseDuration(text);
  if (!interval) where.fail(node, "poll_interval '" + text + "' is no duration (such as 500ms, 1s, 2m)");
  if (*interval < kShortestPollInterval || *interval > kLongestPollInterval) {
    where.fail(node, "poll_interval '" + text + "' is outside 100ms to 1h");
  }
  return *interval;
}

std::vector<std::uint8_t> banksOf(const Located& where, const YAML::Node& node) {
  if (!node.IsSequence() || node.size() == 0) where.fail(node, "banks must be a list of bank numbers, such as [0, 1]");
  std::vector<std::uint8_t> banks;
  for (const YAML::Node& item : node) {
    const std::string text = scalarText(where, item, "a bank");
    int bank = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bank);
    if (error != std::errc() || end != text.data() + text.size() || bank < 0 || bank > kHighestBank) {
      where.fail(item, "bank '" + text + "' is not a number from 0 to 15");
    }
    if (std::ranges::find(banks, bank) != banks.end()) where.fail(item, "bank " + text + " listed twice");
    banks.push_back(static_cast<std::uint8_t>(bank));
  }
  return banks;
}

bool moduleFlagOf(const Located& where, const YAML::Node& node) {
  const std::string text = scalarText(where, node, "module");
  if (text != "true" && text != "false") where.fail(node, "module must be true or false, not '" + text + "'");
  return text == "true";
}

void setAddress(BoardConfig& board, const std::string& text, const auto& fail) {
  const common::ParsedEndpoint parsed = common::parseBoardEndpoint(text);
  if (!parsed.ok()) fail("bad address: " + parsed.problem);
  board.host = parsed.endpoint.host;
  board.port = parsed.endpoint.port;
}

BoardConfig boardOf(const Located& where, const YAML::Node& node, std::chrono::milliseconds defaultInterval) {
  if (!node.IsMap()) where.fail(node, "each board must be a map with name and address");
  BoardConfig board;
  board.pollInterval = defaultInterval;
  bool named = false;
  bool addressed = false;
  forEachEntry(where, node, {"name", "address", "banks", "module", "poll_interval"}, "a board",
               [&](const std::string& key, const YAML::Node& value) {
                 if (key == "name") {
                   board.name = scalarText(where, value, key);
                   if (!isBoardName(board.name)) {
                     where.fail(value, "board name '" + board.name +
                                           "' must be 1 to 64 letters, digits and the characters _ . : / -");
                   }
                   named = true;
                 } else if (key == "address") {
                   const std::string text = scalarText(where, value, key);
                   setAddress(board, text, [&](const std::string& reason) { where.fail(value, reason); });
                   addressed = true;
                 } else if (key == "banks") {
                   board.banks = banksOf(where, value);
                 } else if (key == "module") {
                   board.module = moduleFlagOf(where, value);
                 } else {
                   board.pollInterval = pollIntervalOf(where, value);
                 }
               });
  if (!named) where.fail(node, "a board has no name");
  if (!addressed) where.fail(node, "board '" + board.name + "' has no address (HOST:PORT)");
  return board;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text) {
  double milliseconds = 1000.0;  // a plain number counts seconds
  for (const DurationUnit& unit : kDurationUnits) {
    if (text.size() > unit.suffix.size() && text.ends_with(unit.suffix)) {
      text.remove_suffix(unit.suffix.size());
      milliseconds = unit.milliseconds;
      break;
    }
  }
  double count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(count) || count < 0 ||
      text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  const double total = std::round(count * milliseconds);
  if (total > static_cast<double>(kLongestPollInterval.count()) * 1000.0) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(total));
}

bool isBoardName(std::string_view name) {
  return !name.empty() && name.size() <= kLongestName && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_.:/-").find(c) != std::string_view::npos;
  });
}

std::vector<BoardConfig> parseConfigText(std::string_view text, const std::string& source) {
  const Located where(source);
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::ParserException& error) {
    where.fail(error.mark.line, "not YAML: " + error.msg);
  }
  if (root.IsNull()) return {};  // an empty file: no boards yet
  if (!root.IsMap()) where.fail(root, "the config must be a map with a list of boards");
  std::chrono::milliseconds defaultInterval = kDefaultPollInterval;
  YAML::Node boards;
  forEachEntry(where, root, {"poll_interval", "boards"}, "the config",
               [&](const std::string& key, const YAML::Node& value) {
                 if (key == "poll_interval") {
                   defaultInterval = pollIntervalOf(where, value);
                 } else {
                   boards = value;
                 }
               });
  std::vector<BoardConfig> result;
  if (!boards || boards.IsNull()) return result;
  if (!boards.IsSequence()) where.fail(boards, "boards must be a list");
  // The default interval applies to every board, wherever it stands in the file.
  for (const YAML::Node& board : boards) result.push_back(boardOf(where, board, defaultInterval));
  // Duplicate names, reported at the second one's line.
  std::set<std::string> names;
  std::size_t index = 0;
  for (const YAML::Node& board : boards) {
    if (!names.insert(result[index].name).second) {
      where.fail(board, "board name '" + result[index].name + "' is used twice");
    }
    ++index;
  }
  return result;
}

std::vector<BoardConfig> loadConfigFile(const std::string& path) {
  if (std::filesystem::is_directory(path)) throw ConfigError(path + ": is a folder, not a file");
  std::ifstream file(path);
  if (!file) throw ConfigError(path + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  return parseConfigText(text.str(), path);
}

BoardConfig parseBoardFlag(std::string_view text) {
  const auto fail = [text](const std::string& reason) {
    throw ConfigError("--board '" + std::string(text) + "': " + reason);
  };
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) fail("not NAME=HOST:PORT");
  BoardConfig board;
  board.name = std::string(text.substr(0, equals));
  if (!isBoardName(board.name)) fail("the name must be 1 to 64 letters, digits and the characters _ . : / -");
  setAddress(board, std::string(text.substr(equals + 1)), fail);
  board.module = true;
  return board;
}

void checkBoards(const std::vector<BoardConfig>& boards) {
  if (boards.size() > kMostBoards) {
    throw ConfigError(std::to_string(boards.size()) + " boards: at most " + std::to_string(kMostBoards) +
                      ", one per library slot");
  }
  std::set<std::string_view> names;
  for (const BoardConfig& board : boards) {
    if (!names.insert(board.name).second) throw ConfigError("board name '" + board.name + "' is used twice");
  }
}

}  // namespace bravik::exporter
