// The decoder's C boundary: BravikModule_Decode and BravikModule_Version (the read plan has a
// file of its own). Nothing thrown inside crosses it.
#include <cstring>
#include <string>

#include "BravikModule.h"
#include "bravik_version.h"
#include "bravik_module/decode.h"

namespace {

// What a decode that could not even build its text (memory ran out) reports.
constexpr std::string_view kNoMemory = R"({"error":"out of memory","identifier":null})";

}  // namespace

extern "C" BRAVIK_MODULE_API uint32_t BravikModule_Decode(const uint8_t* image, uint32_t length, char* json,
                                                          uint32_t capacity) {
  std::string text;
  try {
    text = bravik::module::moduleJson(bravik::module::decodeModule(
        image == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(image, length)));
  } catch (...) {
    text = kNoMemory;
  }
  if (json == nullptr) return static_cast<uint32_t>(text.size());
  if (text.size() >= capacity) {
    if (capacity > 0) json[0] = '\0';
    return static_cast<uint32_t>(text.size());
  }
  std::memcpy(json, text.c_str(), text.size() + 1);
  return static_cast<uint32_t>(text.size());
}

extern "C" BRAVIK_MODULE_API const char* BravikModule_Version(void) { return bravik::kVersion; }
