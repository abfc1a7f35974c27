// Checks that CLI11 runs on arguments while parsing, and the largest values the board and the
// library take, so that out-of-range values are refused as bad usage before anything is sent.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace bravik::common {

// A number from `minimum` to `maximum`, decimal or 0x hex; rewrites the text as decimal for
// CLI11, which would read a leading zero as octal. Its name in the help is "MINIMUM..MAXIMUM".
[[nodiscard]] CLI::Validator numberInRange(std::uint64_t minimum, std::uint64_t maximum);
[[nodiscard]] CLI::Validator numberUpTo(std::uint64_t maximum);

// Dotted IPv4 text, strictly (see parsing/strict_ipv4.h).
[[nodiscard]] CLI::Validator strictIpv4();

// A number of seconds above 0 and at most `maximum`.
[[nodiscard]] CLI::Validator positiveSeconds(double maximum);

// HOST:PORT.
[[nodiscard]] CLI::Validator boardEndpoint();

// An option or positional argument that takes a number from 0 (or `minimum`) to `maximum` into
// `target`; the help shows it as "N:MINIMUM..MAXIMUM".
CLI::Option* addNumber(CLI::App& app, const std::string& name, std::uint32_t& target, std::uint64_t maximum,
                       const std::string& description);
CLI::Option* addNumber(CLI::App& app, const std::string& name, std::uint32_t& target, std::uint64_t minimum,
                       std::uint64_t maximum, const std::string& description);

// `value` as the shortest decimal text that reads back as it: 86400, 0.5, 1e-05.
[[nodiscard]] std::string shortestDecimal(double value);

}  // namespace bravik::common

// The largest values the board and the library take.
namespace bravik::common::limits {

inline constexpr std::uint32_t kSlot = 1023;
inline constexpr std::uint32_t kBank = 15;
inline constexpr std::uint32_t kRegister = 2047;
inline constexpr std::uint32_t kWord = 0xFFFF;
inline constexpr std::uint32_t kByte = 0xFF;
inline constexpr std::uint32_t kEepromAddress = 0xFFFF;
inline constexpr std::uint32_t kEepromSize = kEepromAddress + 1;
inline constexpr std::uint32_t kI2cCount = 0xFF;

}  // namespace bravik::common::limits
