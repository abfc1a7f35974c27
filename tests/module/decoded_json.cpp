#include "decoded_json.h"

#include <cmath>
#include <string>

#include "BravikModule.h"

namespace bravik::test {

nlohmann::json decodedJson(const ModuleImage& image) {
  const auto length = static_cast<std::uint32_t>(image.size());
  const std::uint32_t needed = BravikModule_Decode(image.data(), length, nullptr, 0);
  std::string text(needed + 1, 'x');
  const std::uint32_t written =
      BravikModule_Decode(image.data(), length, text.data(), static_cast<std::uint32_t>(text.size()));
  EXPECT_EQ(written, needed);
  EXPECT_EQ(text[needed], '\0');
  text.resize(written);
  return nlohmann::json::parse(text);
}

::testing::AssertionResult matchesJson(const nlohmann::json& expected, const nlohmann::json& actual,
                                       const std::string& where) {
  if (expected.is_number() && actual.is_number()) {
    const double wanted = expected.get<double>();
    const double got = actual.get<double>();
    if (std::fabs(wanted - got) <= 1e-9 * std::fmax(1.0, std::fabs(wanted))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": " << got << " where " << wanted << " was expected";
  }
  if (expected.is_object() && actual.is_object()) {
    for (const auto& [key, value] : expected.items()) {
      if (!actual.contains(key)) return ::testing::AssertionFailure() << where << "/" << key << " is missing";
      auto result = matchesJson(value, actual.at(key), where + "/" + key);
      if (!result) return result;
    }
    return ::testing::AssertionSuccess();
  }
  if (expected.is_array() && actual.is_array()) {
    if (expected.size() != actual.size()) {
      return ::testing::AssertionFailure()
             << where << ": " << actual.size() << " elements where " << expected.size() << " were expected";
    }
    for (std::size_t index = 0; index < expected.size(); ++index) {
      auto result = matchesJson(expected[index], actual[index], where + "/" + std::to_string(index));
      if (!result) return result;
    }
    return ::testing::AssertionSuccess();
  }
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where << ": " << actual.dump() << " where " << expected.dump()
                                       << " was expected";
}

}  // namespace bravik::test
