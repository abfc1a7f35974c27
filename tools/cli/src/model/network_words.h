// A network setting as the board stores it: two register words, each holding two octets with
// the earlier octet in the low byte.
#pragma once

#include <cstdint>
#include <string>

namespace bravik::cli {

// "a.b.c.d" from the word of octets a and b and the word of octets c and d.
[[nodiscard]] std::string dottedTextFromWords(std::uint16_t firstOctets, std::uint16_t lastOctets);

}  // namespace bravik::cli
