// The exporter's log on standard error, as Prometheus exporters write theirs: one line an event,
// with its time (UTC, milliseconds) and level, in logfmt or JSON. Lines below the chosen level
// are dropped. Safe from any thread: each line is one write.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bravik::exporter {

enum class LogLevel { debug, info, warn, error };
enum class LogFormat { logfmt, json };

// "debug", "info", "warn", "error"; "logfmt", "json". Nothing for other text.
[[nodiscard]] std::optional<LogLevel> parseLogLevel(std::string_view text);
[[nodiscard]] std::optional<LogFormat> parseLogFormat(std::string_view text);

// Applies to the lines logged afterwards; info and logfmt until called.
void configureLog(LogLevel level, LogFormat format);

using LogField = std::pair<std::string_view, std::string>;

// "ts=... level=warn msg=\"...\" board=a" or {"ts":"...","level":"warn","msg":"...","board":"a"}.
void logLine(LogLevel level, std::string_view message, std::initializer_list<LogField> fields = {});

// The line logLine writes, without the time: for the tests.
[[nodiscard]] std::string formatLogLine(LogFormat format, std::string_view time, LogLevel level,
                                        std::string_view message, std::initializer_list<LogField> fields);

}  // namespace bravik::exporter
