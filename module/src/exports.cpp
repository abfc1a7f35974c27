// The decoder's C boundary: BravikModule_Decode, BravikModule_DecodeRead and BravikModule_Version
// (the read plan and the reader have files of their own). Nothing thrown inside crosses it.
#include <cstring>
#include <string>

#include "BravikModule.h"
#include "bravik_module/decode.h"
#include "bravik_version.h"

namespace {

// What a decode that could not even build its text (memory ran out) reports.
constexpr std::string_view kNoMemory = R"({"error":"out of memory","identifier":null})";

// The decode's text into `json` as BravikModule.h describes it; its length.
uint32_t writeDecode(const uint8_t* image, uint32_t length, const bravik::module::ReadFacts& read, char* json,
                     uint32_t capacity) {
  std::string text;
  try {
    text = bravik::module::moduleJson(bravik::module::decodeModule(
        image == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(image, length), read));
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

}  // namespace

extern "C" BRAVIK_MODULE_API uint32_t BravikModule_Decode(const uint8_t* image, uint32_t length, char* json,
                                                          uint32_t capacity) {
  return writeDecode(image, length, {}, json, capacity);
}

extern "C" BRAVIK_MODULE_API uint32_t BravikModule_DecodeRead(const uint8_t* image, uint32_t length,
                                                              const uint8_t* missingPages, uint32_t missingCount,
                                                              uint8_t powered, char* json, uint32_t capacity) {
  bravik::module::ReadFacts read;
  read.powered = powered != 0;
  try {
    if (missingPages != nullptr) read.missingPages.assign(missingPages, missingPages + missingCount);
  } catch (...) {
    return writeDecode(nullptr, 0, {}, json, capacity);
  }
  return writeDecode(image, length, read, json, capacity);
}

extern "C" BRAVIK_MODULE_API const char* BravikModule_Version(void) { return bravik::kVersion; }
