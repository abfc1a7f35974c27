#include "command_line/validators.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "parsing/board_endpoint.h"
#include "parsing/number_text.h"
#include "parsing/strict_ipv4.h"

namespace bravik::common {

CLI::Validator numberInRange(std::uint64_t minimum, std::uint64_t maximum) {
  return CLI::Validator(
      [minimum, maximum](std::string& text) {
        const ParsedNumber number = parseNumber(text, maximum);
        if (!number.ok()) return number.problem;
        if (number.value < minimum) return "'" + text + "' is below the smallest value, " + std::to_string(minimum);
        text = std::to_string(number.value);
        return std::string();
      },
      std::to_string(minimum) + ".." + std::to_string(maximum));
}

CLI::Validator numberUpTo(std::uint64_t maximum) { return numberInRange(0, maximum); }

std::string shortestDecimal(double value) {
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} ? std::string(text.data(), end) : std::to_string(value);
}

CLI::Validator strictIpv4() {
  return CLI::Validator([](std::string& text) { return parseStrictIpv4(text).problem; }, "", "dotted IPv4 address");
}

CLI::Validator positiveSeconds(double maximum) {
  return CLI::Validator(
      [maximum](std::string& text) {
        char* end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        const bool number = !text.empty() && end == text.c_str() + text.size() && std::isfinite(seconds);
        if (!number || seconds <= 0.0 || seconds > maximum) {
          return "'" + text + "' is not a number of seconds above 0 and at most " + shortestDecimal(maximum);
        }
        return std::string();
      },
      "", "seconds");
}

CLI::Validator boardEndpoint() {
  return CLI::Validator([](std::string& text) { return parseBoardEndpoint(text).problem; }, "", "HOST:PORT");
}

CLI::Option* addNumber(CLI::App& app, const std::string& name, std::uint32_t& target, std::uint64_t maximum,
                       const std::string& description) {
  return addNumber(app, name, target, 0, maximum, description);
}

CLI::Option* addNumber(CLI::App& app, const std::string& name, std::uint32_t& target, std::uint64_t minimum,
                       std::uint64_t maximum, const std::string& description) {
  return app.add_option(name, target, description)->transform(numberInRange(minimum, maximum))->type_name("N");
}

}  // namespace bravik::common
