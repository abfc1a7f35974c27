// Checks that CLI11 runs on arguments while parsing, so that out-of-range values are refused as
// bad usage before anything is sent.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace bravik::cli {

// A number from 0 to `maximum`, decimal or 0x hex; rewrites the text as decimal for CLI11,
// which would read a leading zero as octal.
[[nodiscard]] CLI::Validator numberUpTo(std::uint64_t maximum);

// Dotted IPv4 text, strictly (see parsing/dotted_address.h).
[[nodiscard]] CLI::Validator dottedAddress();

// A number of seconds above 0 and at most `maximum`.
[[nodiscard]] CLI::Validator positiveSeconds(double maximum);

// HOST:PORT.
[[nodiscard]] CLI::Validator boardEndpoint();

// An option or positional argument that takes a number from 0 to `maximum` into `target`.
CLI::Option* addNumber(CLI::App& app, const std::string& name, std::uint32_t& target, std::uint64_t maximum,
                       const std::string& description);

}  // namespace bravik::cli
