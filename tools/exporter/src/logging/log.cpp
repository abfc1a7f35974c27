#include "logging/log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

namespace bravik::exporter {
namespace {

constexpr std::array<std::string_view, 4> kLevelNames = {"debug", "info", "warn", "error"};
constexpr std::array<std::string_view, 2> kFormatNames = {"logfmt", "json"};

std::atomic<LogLevel> gLevel{LogLevel::info};
std::atomic<LogFormat> gFormat{LogFormat::logfmt};

template <typename Value, std::size_t Count>
std::optional<Value> byName(const std::array<std::string_view, Count>& names, std::string_view text) {
  for (std::size_t index = 0; index < Count; ++index) {
    if (names[index] == text) return static_cast<Value>(index);
  }
  return std::nullopt;
}

// JSON string escaping, which logfmt's quoted values take too.
void appendQuoted(std::string& line, std::string_view text) {
  line += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      std::array<char, 8> escaped{};
      (void)std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
      line += escaped.data();
    } else {
      line += c;
    }
  }
  line += '"';
}

// logfmt quotes a value only when it needs it.
void appendLogfmtValue(std::string& line, std::string_view text) {
  const bool plain = !text.empty() && text.find_first_of(" =\"\\") == std::string_view::npos &&
                     std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
  if (plain) {
    line += text;
  } else {
    appendQuoted(line, text);
  }
}

void appendField(std::string& line, LogFormat format, std::string_view key, std::string_view value, bool first) {
  if (format == LogFormat::json) {
    line += first ? "" : ",";
    appendQuoted(line, key);
    line += ':';
    appendQuoted(line, value);
  } else {
    line += first ? "" : " ";
    line += key;
    line += '=';
    appendLogfmtValue(line, value);
  }
}

std::string nowText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
  (void)std::snprintf(text.data() + length, text.size() - length, ".%03dZ", static_cast<int>(milliseconds));
  return text.data();
}

}  // namespace

std::optional<LogLevel> parseLogLevel(std::string_view text) { return byName<LogLevel>(kLevelNames, text); }
std::optional<LogFormat> parseLogFormat(std::string_view text) { return byName<LogFormat>(kFormatNames, text); }

void configureLog(LogLevel level, LogFormat format) {
  gLevel.store(level);
  gFormat.store(format);
}

std::string formatLogLine(LogFormat format, std::string_view time, LogLevel level, std::string_view message,
                          std::initializer_list<LogField> fields) {
  std::string line = format == LogFormat::json ? "{" : "";
  appendField(line, format, "ts", time, true);
  appendField(line, format, "level", kLevelNames[static_cast<std::size_t>(level)], false);
  appendField(line, format, "msg", message, false);
  for (const LogField& field : fields) appendField(line, format, field.first, field.second, false);
  line += format == LogFormat::json ? "}\n" : "\n";
  return line;
}

void logLine(LogLevel level, std::string_view message, std::initializer_list<LogField> fields) {
  if (level < gLevel.load()) return;
  std::cerr << formatLogLine(gFormat.load(), nowText(), level, message, fields) << std::flush;
}

}  // namespace bravik::exporter
