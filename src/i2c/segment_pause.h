// The pause after every full segment of an I2C write, so that the device behind the board keeps up.
#pragma once

#include <chrono>

namespace bravik::i2c {

inline constexpr std::chrono::milliseconds kFullSegmentPause{10};

[[nodiscard]] std::chrono::milliseconds fullSegmentPause() noexcept;

// Internal test hook, not exported: lengthens the pause, so that a pause and its absence are far
// apart in time even on a loaded machine.
void setFullSegmentPauseForTesting(std::chrono::milliseconds pause) noexcept;

}  // namespace bravik::i2c
