#include "state/stress_state.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

std::filesystem::path fromVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path();
}

// A board's name as a file name: HOST:PORT with every character but letters, digits, '.' and
// '-' replaced, so that no name reaches outside the folder.
std::string fileNameOf(const std::string& board) {
  std::string name;
  for (const char character : board) {
    const bool plain = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                       (character >= '0' && character <= '9') || character == '-' || character == '.';
    name += plain ? character : '_';
  }
  if (name.empty() || name.front() == '.') name.insert(0, "board");
  return name + ".json";
}

Json readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return Json::object();
  Json json = Json::parse(in, nullptr, false);
  return json.is_object() ? json : Json::object();
}

}  // namespace

std::filesystem::path StressState::defaultFolder() {
  if (auto folder = fromVariable("BRAVIK_STATE_DIR"); !folder.empty()) return folder;
  if (auto folder = fromVariable("XDG_STATE_HOME"); !folder.empty()) return folder / "bravik";
  if (auto folder = fromVariable("LOCALAPPDATA"); !folder.empty()) return folder / "bravik" / "state";
  if (auto folder = fromVariable("HOME"); !folder.empty()) return folder / ".local" / "state" / "bravik";
  return {};
}

StressState::StressState(std::filesystem::path folder, std::string board)
    : file_(folder.empty() ? std::filesystem::path() : folder / fileNameOf(board)), board_(std::move(board)) {}

std::optional<RecordedStress> StressState::recorded(unsigned bank) const {
  if (file_.empty()) return std::nullopt;
  const Json json = readFile(file_);
  const auto banks = json.find("banks");
  if (banks == json.end() || !banks->is_object()) return std::nullopt;
  const auto entry = banks->find(std::to_string(bank));
  if (entry == banks->end() || !entry->is_object()) return std::nullopt;
  try {
    RecordedStress recorded;
    recorded.settings.supplyMillivolts = entry->at("supply_mv").get<std::uint16_t>();
    recorded.settings.noiseAmplitudeMillivolts = entry->at("noise_amplitude_mv").get<std::uint16_t>();
    recorded.settings.noiseFrequencyHz = entry->at("noise_frequency_hz").get<std::uint32_t>();
    recorded.writtenAt = entry->value("written_at", "");
    return recorded;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

void StressState::record(unsigned bank, const StressSettings& settings, const std::string& writtenAt) {
  if (file_.empty()) throw std::runtime_error("no folder for the settings file: set BRAVIK_STATE_DIR");
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) throw std::runtime_error("cannot create " + file_.parent_path().string() + ": " + error.message());
  // Only the user reads and writes the folder: it names the boards the user works on.
  std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  Json json = readFile(file_);
  json["board"] = board_;
  json["banks"][std::to_string(bank)] = {{"supply_mv", settings.supplyMillivolts},
                                         {"noise_amplitude_mv", settings.noiseAmplitudeMillivolts},
                                         {"noise_frequency_hz", settings.noiseFrequencyHz},
                                         {"written_at", writtenAt}};
  std::filesystem::path temporary = file_;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << json.dump(2) << '\n';
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file_, error);
  if (error) throw std::runtime_error("cannot replace " + file_.string() + ": " + error.message());
}

}  // namespace bravik::cli
