// What the tool last wrote to each board's stress registers (supply, noise amplitude and
// frequency), which the board cannot give back: one small JSON file per board, in the user's
// state folder (BRAVIK_STATE_DIR, else $XDG_STATE_HOME/bravik, else %LOCALAPPDATA%\bravik\state,
// else ~/.local/state/bravik). Written whole to a temporary file and renamed over the old one,
// so that a run that dies leaves the old file or the new one, never half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "model/stress_settings.h"

namespace bravik::cli {

struct RecordedStress {
  StressSettings settings;
  std::string writtenAt;  // UTC, ISO 8601
};

class StressState {
 public:
  // The folder the files live in; empty when no variable names one.
  [[nodiscard]] static std::filesystem::path defaultFolder();

  // `board` is HOST:PORT as the user named it.
  StressState(std::filesystem::path folder, std::string board);

  // What was recorded for the bank, if anything. A file that cannot be read counts as none.
  [[nodiscard]] std::optional<RecordedStress> recorded(unsigned bank) const;

  // Records the bank's settings. Throws std::runtime_error when the file cannot be written.
  void record(unsigned bank, const StressSettings& settings, const std::string& writtenAt);

  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string board_;
};

}  // namespace bravik::cli
