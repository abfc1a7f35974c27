// A JSON object written member by member: enough JSON for the tool's reports, no library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bravik::cli {

// The text as a JSON string: quoted, with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string jsonString(std::string_view text);

// The shortest text that reads back as the same double; null for NaN and infinities, which
// JSON has no numbers for.
[[nodiscard]] std::string jsonNumber(double value);

class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, double value);
  JsonObject& integer(std::string_view key, std::int64_t value);
  JsonObject& object(std::string_view key, const JsonObject& value);

  // One line: {"key": value, ...}
  [[nodiscard]] std::string str() const;

 private:
  JsonObject& member(std::string_view key, std::string_view valueJson);

  std::string members_;
};

}  // namespace bravik::cli
