// Writes the stress settings of a bank through the library (SetPower, Set_VCC_noise_amplitude,
// Set_VCC_noise_frequency) and records each write that succeeded in the board's state file, so
// that status can show what the board cannot read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/connected_slot.h"
#include "model/stress_settings.h"
#include "state/stress_state.h"

namespace bravik::cli {

class StressWriter {
 public:
  // `state` may be empty (the built-in board, which lives for one run): nothing is recorded then.
  StressWriter(const ConnectedSlot& slot, std::uint8_t bank, std::optional<StressState> state);

  // Throws BoardError naming the call that failed. A setting written before the failure stays
  // recorded; the one that failed keeps the value recorded before it.
  void setSupply(std::uint16_t millivolts);
  // The frequency first, so that the sine starts at the frequency asked for; off clears the
  // amplitude first for the same reason.
  void setNoise(std::uint16_t amplitudeMillivolts, std::uint32_t frequencyHz);
  void set(const StressSettings& settings);

  [[nodiscard]] const StressSettings& written() const { return written_; }

 private:
  void record();

  const ConnectedSlot& slot_;
  std::uint8_t bank_;
  std::optional<StressState> state_;
  StressSettings written_;
};

// The state file of `board` (HOST:PORT) in the default folder; none for the built-in board, which
// lives for one run, or when no folder is known.
[[nodiscard]] std::optional<StressState> stressStateOf(const std::string& board, bool builtIn);

}  // namespace bravik::cli
