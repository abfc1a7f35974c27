#include "board/module_memory.h"

#include <array>
#include <string>

#include <CLI/CLI.hpp>

#include "BravikModule.h"
#include "command_line/validators.h"

namespace bravik::cli {
namespace {

// The module sits in the position of bank 0: its VCC is the module's supply.
constexpr std::uint8_t kSupplyBank = 0;
constexpr std::size_t kMessageCapacity = 256;
constexpr std::size_t kInitialJsonCapacity = 4096;

// Every value null, the objects and lanes kept: an unpowered module keeps its lane count and
// columns, and shows no measurement.
void withoutValues(nlohmann::ordered_json& values) {
  if (!values.is_structured()) {
    values = nullptr;
    return;
  }
  for (auto& value : values) withoutValues(value);
}

std::string onBoard(const ConnectedSlot& slot) {
  return " on board " + slot.board() + " (slot " + std::to_string(slot.number()) + ")";
}

}  // namespace

void addModuleDeviceOptions(CLI::App& command, ModuleDeviceOptions& options, const std::string& lead) {
  addNumber(command, "--device", options.memory, limits::kByte, lead + "Address byte of the module's memory")
      ->capture_default_str();
  addNumber(command, "--diagnostics-device", options.diagnostics, limits::kByte,
            lead + "Address byte of an SFP's diagnostics memory")
      ->capture_default_str();
}

ModuleMemory::ModuleMemory(const ConnectedSlot& slot, const ModuleDeviceOptions& devices)
    : slot_(slot),
      memoryDevice_(static_cast<std::uint8_t>(devices.memory)),
      diagnosticsDevice_(static_cast<std::uint8_t>(devices.diagnostics)) {
  image_.resize(BravikModule_LargestImage);
  missingPages_.resize(BravikModule_MostMissingPages);
  std::array<char, kMessageCapacity> message{};
  std::uint32_t length = 0;
  std::uint32_t missing = 0;
  std::uint8_t powered = 0;
  const std::int32_t result =
      BravikModule_ReadImage(slot_.number(), memoryDevice_, diagnosticsDevice_, kSupplyBank, image_.data(),
                             static_cast<std::uint32_t>(image_.size()), &length, missingPages_.data(), &missing,
                             &powered, message.data(), static_cast<std::uint32_t>(message.size()));
  if (result != BravikModule_ReadWhole && result != BravikModule_ReadPartial) {
    throw BoardError(std::string(message.data()) + onBoard(slot_));
  }
  image_.resize(length);
  missingPages_.resize(missing);
  message_ = message.data();
  partial_ = result == BravikModule_ReadPartial;
  powered_ = powered != 0;
}

void ModuleMemory::refresh() {
  std::array<char, kMessageCapacity> message{};
  std::uint8_t powered = 0;
  const std::int32_t result = BravikModule_ReadDiagnostics(
      slot_.number(), memoryDevice_, diagnosticsDevice_, kSupplyBank, image_.data(),
      static_cast<std::uint32_t>(image_.size()), &powered, message.data(), static_cast<std::uint32_t>(message.size()));
  if (result != BravikModule_ReadWhole) throw BoardError(std::string(message.data()) + onBoard(slot_));
  powered_ = powered != 0;
}

std::string ModuleMemory::problem() const { return partial_ ? "module " + message_ + onBoard(slot_) : std::string{}; }

std::string ModuleMemory::json() const {
  std::string json(kInitialJsonCapacity, '\0');
  for (;;) {
    const std::uint32_t length = BravikModule_Decode(image_.data(), static_cast<std::uint32_t>(image_.size()),
                                                     json.data(), static_cast<std::uint32_t>(json.size()));
    if (length < json.size()) {
      json.resize(length);
      return json;
    }
    json.assign(static_cast<std::size_t>(length) + 1, '\0');
  }
}

std::string ModuleMemory::outcomeJson() const {
  std::string text = json();
  // Ordered: the decoder's members keep the decoder's order.
  nlohmann::ordered_json decoded = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!decoded.is_object() || decoded.contains("error")) return text;
  if (powered_) {
    // The decoder's text as it stands, the read's members after its own.
    text.pop_back();
    return text + R"(,"missing_pages":)" + nlohmann::json(missingPages_).dump() + R"(,"powered":true})";
  }
  decoded["missing_pages"] = missingPages_;
  decoded["powered"] = false;
  if (const auto diagnostics = decoded.find("diagnostics"); diagnostics != decoded.end()) {
    withoutValues(*diagnostics);
  }
  decoded["flags"] = nullptr;
  return decoded.dump();
}

nlohmann::json ModuleMemory::decoded() const {
  // The decoder writes valid JSON; a broken text would show as a decode error, never as values.
  return nlohmann::json::parse(outcomeJson(), nullptr, false);
}

}  // namespace bravik::cli
