// The reader's C boundary: BravikModule_ReadImage and BravikModule_ReadDiagnostics. Nothing
// thrown inside crosses it.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "BravikModule.h"
#include "module_reader.h"

namespace {

using bravik::module::ReadOutcome;
using bravik::module::ReadStatus;

constexpr std::string_view kNoMemory = "out of memory";

void writeMessage(std::string_view text, char* message, uint32_t capacity) {
  if (message == nullptr || capacity == 0) return;
  const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
  std::memcpy(message, text.data(), length);
  message[length] = '\0';
}

int32_t resultOf(ReadStatus status) {
  switch (status) {
    case ReadStatus::whole: return BravikModule_ReadWhole;
    case ReadStatus::partial: return BravikModule_ReadPartial;
    case ReadStatus::failed: break;
  }
  return BravikModule_ReadFailed;
}

}  // namespace

extern "C" BRAVIK_MODULE_API int32_t BravikModule_ReadImage(uint16_t connIndex, uint8_t memoryDevice,
                                                            uint8_t diagnosticsDevice, uint8_t supplyBank,
                                                            uint8_t* image, uint32_t capacity, uint32_t* length,
                                                            uint8_t* missingPages, uint32_t* missingCount,
                                                            uint8_t* powered, char* message, uint32_t messageCapacity) {
  if (image == nullptr || length == nullptr || capacity < BravikModule_LargestImage) {
    writeMessage("refused: a null image or length, or an image capacity below 768", message, messageCapacity);
    return BravikModule_ReadRefused;
  }
  *length = 0;
  if (missingCount != nullptr) *missingCount = 0;
  if (powered != nullptr) *powered = 0;
  try {
    const ReadOutcome outcome = bravik::module::readImage(connIndex, {memoryDevice, diagnosticsDevice, supplyBank});
    std::ranges::copy(outcome.image, image);
    *length = static_cast<uint32_t>(outcome.image.size());
    const std::size_t missing = std::min<std::size_t>(outcome.missingPages.size(), BravikModule_MostMissingPages);
    if (missingPages != nullptr) std::copy_n(outcome.missingPages.begin(), missing, missingPages);
    if (missingCount != nullptr) *missingCount = static_cast<uint32_t>(missing);
    if (powered != nullptr) *powered = outcome.powered ? 1 : 0;
    writeMessage(outcome.message, message, messageCapacity);
    return resultOf(outcome.status);
  } catch (...) {
    *length = 0;
    writeMessage(kNoMemory, message, messageCapacity);
    return BravikModule_ReadFailed;
  }
}

extern "C" BRAVIK_MODULE_API int32_t BravikModule_ReadDiagnostics(uint16_t connIndex, uint8_t memoryDevice,
                                                                  uint8_t diagnosticsDevice, uint8_t supplyBank,
                                                                  uint8_t* liveImage, uint32_t length, uint8_t* powered,
                                                                  char* message, uint32_t messageCapacity) {
  if (liveImage == nullptr || length < 2 * BravikModule_PageSize) {
    writeMessage("refused: a null image or one shorter than 256 bytes", message, messageCapacity);
    return BravikModule_ReadRefused;
  }
  if (powered != nullptr) *powered = 0;
  try {
    const ReadOutcome outcome = bravik::module::readDiagnostics(
        connIndex, {memoryDevice, diagnosticsDevice, supplyBank}, std::span(liveImage, length));
    if (powered != nullptr) *powered = outcome.powered ? 1 : 0;
    writeMessage(outcome.message, message, messageCapacity);
    return resultOf(outcome.status);
  } catch (...) {
    writeMessage(kNoMemory, message, messageCapacity);
    return BravikModule_ReadFailed;
  }
}
