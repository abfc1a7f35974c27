// Layout of the I2C frame (request bytes 0-1 = 0xF1 0x07) and the segmenting of writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace bravik::i2c {

// Bytes 0 and 1 together, little-endian: command 0xF1, then 0x07.
inline constexpr std::uint16_t kI2cCommandWord = 0x07F1;

inline constexpr std::size_t kDirectionOffset = 2;
inline constexpr std::size_t kCountOffset = 3;
inline constexpr std::size_t kHeaderOffset = 4;
inline constexpr std::size_t kOpeningOffset = 5;
inline constexpr std::size_t kClosingOffset = 6;
inline constexpr std::size_t kCountAgainOffset = 7;
inline constexpr std::size_t kPrefixOffset = 8;
inline constexpr std::size_t kDataOffset = 9;

inline constexpr std::uint8_t kDirectionWrite = 0;
inline constexpr std::uint8_t kDirectionRead = 1;

// A write travels in segments of at most this many data bytes, one frame each.
inline constexpr std::size_t kSegmentSize = 64;

// The pause after every full segment, so that the device behind the board keeps up.
inline constexpr std::chrono::milliseconds kFullSegmentPause{10};

[[nodiscard]] std::chrono::milliseconds fullSegmentPause() noexcept;

// Internal test hook, not exported: lengthens the pause, so that a pause and its absence are far
// apart in time even on a loaded machine.
void setFullSegmentPauseForTesting(std::chrono::milliseconds pause) noexcept;

// Reply bytes that a write segment needs: only its arrival counts.
inline constexpr std::size_t kWriteReplyBytes = 1;

// The reply size an I2C frame gives before the board has shown another: its count, at least 1,
// for reads and write segments alike.
[[nodiscard]] constexpr std::size_t frameReplySize(std::size_t count) noexcept { return count > 0 ? count : 1; }

}  // namespace bravik::i2c
