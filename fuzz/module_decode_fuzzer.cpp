// Fuzzes the module decoder with any bytes as an image: the text it writes is the length it
// reports, NUL-terminated, valid JSON, an error exactly for what it cannot decode (an unknown
// identifier, or a length that is none of its standard's layouts nor one cut short at a page); no
// optical power below 0; a buffer one byte short gets nothing; the read plan names only pages of
// the standards.
#include <BravikModule.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "support/oracle.h"

namespace {

using bravik::fuzz::require;

constexpr std::size_t kFirstBytes = 256;

// The layouts' lengths per standard, as docs/modules.md gives them, told by the identifier; a
// paged standard's also cut short at any page boundary below its longest (a partial read).
bool isLayoutLength(std::uint8_t identifier, std::size_t size) {
  const bool pageBoundary = size >= 256 && size % 128 == 0;
  switch (identifier) {
    case 0x02:
    case 0x03: return size == 256 || size == 512;
    case 0x0C:
    case 0x0D:
    case 0x11: return pageBoundary && size <= 640;
    case 0x18:
    case 0x19:
    case 0x1B:
    case 0x1E: return pageBoundary && size <= 768;
    default: return false;
  }
}

// Every member whose name ends in "_mw" (a power, or a set of power thresholds) is null or at
// least 0.
void checkPowers(const nlohmann::json& value, bool power) {
  if (value.is_number()) require(!power || value.get<double>() >= 0.0, "no optical power is negative");
  if (value.is_array()) {
    for (const auto& item : value) checkPowers(item, false);
  }
  if (!value.is_object()) return;
  for (const auto& [name, member] : value.items()) {
    checkPowers(member, power || (name.size() > 3 && name.ends_with("_mw")));
  }
}

bool isKnownPage(std::uint8_t page) {
  return page == 0x01 || page == 0x02 || page == 0x03 || page == 0x10 || page == 0x11;
}

void checkPlan(const std::uint8_t* data, std::uint32_t length) {
  std::uint8_t pages[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0xEE};
  std::uint8_t readDiagnostics = 0xEE;
  const int32_t count = BravikModule_PlanRead(data, length, pages, 8, &readDiagnostics);
  require(count >= -1 && count <= 4, "the plan has at most four pages");
  require(pages[8] == 0xEE, "the plan stays inside its buffer");
  if (count < 0) {
    require(readDiagnostics == 0xEE, "a refused plan writes nothing");
    return;
  }
  require(length >= kFirstBytes, "a plan needs 256 bytes");
  require(readDiagnostics <= 1, "the diagnostics answer is 0 or 1");
  require(count == 0 || readDiagnostics == 0, "pages and the diagnostics device never both follow");
  for (int32_t at = 0; at < count; ++at) require(isKnownPage(pages[at]), "a planned page is one of the standards'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto length = static_cast<std::uint32_t>(size);
  const std::uint32_t needed = BravikModule_Decode(data, length, nullptr, 0);
  std::string text(needed + 1, '#');
  require(BravikModule_Decode(data, length, text.data(), needed + 1) == needed, "the same length twice");
  require(text[needed] == '\0' && std::strlen(text.c_str()) == needed, "the text is as long as reported");

  std::string shortBuffer(needed, '#');
  require(BravikModule_Decode(data, length, shortBuffer.data(), needed) == needed, "a short buffer gets the length");
  require(needed == 0 || (shortBuffer[0] == '\0' && shortBuffer.find_first_not_of('#', 1) == std::string::npos),
          "a short buffer gets nothing but a NUL");

  text.resize(needed);
  const auto decoded = nlohmann::json::parse(text, nullptr, false);
  require(decoded.is_object(), "the text is a JSON object");
  const bool failed = decoded.contains("error");
  require(failed != decoded.contains("type"), "either an error or a decoded module");
  require(!(size < kFirstBytes) || failed, "fewer than 256 bytes cannot be decoded");
  std::uint8_t pages[8];
  std::uint8_t readDiagnostics = 0;
  const bool known = size >= kFirstBytes && BravikModule_PlanRead(data, length, pages, 8, &readDiagnostics) >= 0;
  require((known && isLayoutLength(data[0], size)) == !failed,
          "the decoder decodes what the plan knows, in a layout of its standard");
  if (!failed) checkPowers(decoded, false);

  checkPlan(data, length);
  return 0;
}
