#include "module_json.h"

#include <array>

namespace bravik::module {

namespace {

constexpr std::size_t kNameLength = 16;
constexpr std::size_t kPartNumberLength = 16;
constexpr std::size_t kSerialNumberLength = 16;
constexpr std::size_t kDateCodeLength = 8;

}  // namespace

Json vendorJson(const MemoryPage& page, const VendorFields& fields) {
  Json vendor = Json::object();
  vendor["name"] = page.text(fields.nameAddress, kNameLength);
  vendor["oui"] = ouiJson(page, fields.ouiAddress);
  vendor["part_number"] = page.text(fields.partNumberAddress, kPartNumberLength);
  vendor["revision"] = page.text(fields.revisionAddress, fields.revisionLength);
  vendor["serial_number"] = page.text(fields.serialNumberAddress, kSerialNumberLength);
  vendor["date_code"] = page.text(fields.dateCodeAddress, kDateCodeLength);
  return vendor;
}

Json ouiJson(const MemoryPage& page, std::size_t address) {
  const std::array<std::uint8_t, 3> oui{page.byte(address), page.byte(address + 1), page.byte(address + 2)};
  if (oui[0] == 0 && oui[1] == 0 && oui[2] == 0) return nullptr;
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t octet : oui) {
    if (!text.empty()) text.push_back(':');
    text.push_back(kDigits[octet >> 4U]);
    text.push_back(kDigits[octet & 0x0FU]);
  }
  return text;
}

Json nominalBitRateJson(std::uint8_t nominal, std::uint8_t extended) {
  constexpr std::uint8_t kInExtendedField = 0xFF;
  constexpr unsigned kUnit = 100;          // MBd
  constexpr unsigned kExtendedUnit = 250;  // MBd
  if (nominal == kInExtendedField) return extended == 0 ? Json(nullptr) : Json(extended * kExtendedUnit);
  return nominal == 0 ? Json(nullptr) : Json(nominal * kUnit);
}

Json moduleHead(const ModuleKind& kind, std::uint8_t identifier) {
  Json module = Json::object();
  module["type"] = standardName(kind.standard);
  module["identifier"] = identifier;
  module["description"] = kind.description;
  return module;
}

void addChecksums(Json& module, std::span<const ChecksumResult> checks) {
  if (checks.empty()) {
    module["checksums_ok"] = nullptr;
    module["checksums"] = nullptr;
    return;
  }
  bool allMatch = true;
  Json detail = Json::object();
  for (const auto& check : checks) {
    detail[std::string(check.name)] = check.matches;
    allMatch = allMatch && check.matches;
  }
  module["checksums_ok"] = allMatch;
  module["checksums"] = detail;
}

Json errorJson(const std::string& error, const std::optional<std::uint8_t>& identifier) {
  Json json = Json::object();
  json["error"] = error;
  json["identifier"] = identifier ? Json(*identifier) : Json(nullptr);
  return json;
}

}  // namespace bravik::module
