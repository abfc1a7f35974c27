// Numbers in hexadecimal for people: "0x0CE4".
#pragma once

#include <cstdint>
#include <string>

namespace bravik::cli {

// 0x and at least `digits` upper-case digits.
[[nodiscard]] std::string hexText(std::uint32_t value, unsigned digits);

// "3300 (0x0CE4)": decimal, then hexadecimal with `digits` digits.
[[nodiscard]] std::string decimalAndHex(std::uint32_t value, unsigned digits);

}  // namespace bravik::cli
