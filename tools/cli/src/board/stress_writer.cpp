#include "board/stress_writer.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "Bravik.h"
#include "format/readings_format.h"

namespace bravik::cli {

std::optional<StressState> stressStateOf(const std::string& board, bool builtIn) {
  const std::filesystem::path folder = StressState::defaultFolder();
  if (builtIn || folder.empty()) return std::nullopt;
  return StressState(folder, board);
}

StressWriter::StressWriter(const ConnectedSlot& slot, std::uint8_t bank, std::optional<StressState> state)
    : slot_(slot), bank_(bank), state_(std::move(state)) {
  if (state_) {
    if (const auto recorded = state_->recorded(bank_)) written_ = recorded->settings;
  }
}

void StressWriter::record() {
  if (!state_) return;
  try {
    state_->record(bank_, written_, utcTimestamp(std::chrono::system_clock::now()));
  } catch (const std::runtime_error& error) {
    // The board has the setting; only the note of it is missing, which status then says.
    std::cerr << "bravik: " << error.what() << " (the board has the setting; status cannot show it)\n";
  }
}

void StressWriter::setSupply(std::uint16_t millivolts) {
  std::uint8_t result = 0;
  {
    const WaitScope wait(slot_.waitNotice(), "SetPower");
    result = SetPower(slot_.number(), bank_, millivolts);
  }
  slot_.require(result, "SetPower");
  written_.supplyMillivolts = millivolts;
  record();
}

void StressWriter::setNoise(std::uint16_t amplitudeMillivolts, std::uint32_t frequencyHz) {
  const auto writeAmplitude = [this](std::uint16_t amplitude) {
    std::uint8_t result = 0;
    {
      const WaitScope wait(slot_.waitNotice(), "Set_VCC_noise_amplitude");
      result = Set_VCC_noise_amplitude(slot_.number(), bank_, amplitude);
    }
    slot_.require(result, "Set_VCC_noise_amplitude");
    written_.noiseAmplitudeMillivolts = amplitude;
    record();
  };
  const auto writeFrequency = [this](std::uint32_t frequency) {
    std::uint8_t result = 0;
    {
      const WaitScope wait(slot_.waitNotice(), "Set_VCC_noise_frequency");
      result = Set_VCC_noise_frequency(slot_.number(), bank_, frequency);
    }
    slot_.require(result, "Set_VCC_noise_frequency");
    written_.noiseFrequencyHz = frequency;
    record();
  };
  if (amplitudeMillivolts == 0) {
    writeAmplitude(0);
    writeFrequency(frequencyHz);
  } else {
    writeFrequency(frequencyHz);
    writeAmplitude(amplitudeMillivolts);
  }
}

void StressWriter::set(const StressSettings& settings) {
  setSupply(settings.supplyMillivolts);
  setNoise(settings.noiseAmplitudeMillivolts, settings.noiseFrequencyHz);
}

}  // namespace bravik::cli
