// Structured logger: one JSON record per line on standard error
// {"time":..., "level":..., "msg":..., fields...}, plus plain timestamped lines
// for the dictionary loader's progress.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmere::base {

using LogValue = std::variant<std::int64_t, double, bool, std::string>;
struct LogField {
  std::string key;
  LogValue value;
  LogField(std::string k, int v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  LogField(std::string k, long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  LogField(std::string k, long long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  LogField(std::string k, unsigned long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  LogField(std::string k, double v) : key(std::move(k)), value(v) {}
  LogField(std::string k, bool v) : key(std::move(k)), value(v) {}
  LogField(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  LogField(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  LogField(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
};
using LogFields = std::vector<LogField>;

enum class LogLevel { Debug, Info, Warn, Error };

// Formats one record (no trailing newline); exposed for tests.
std::string formatLogRecord(LogLevel level, std::string_view msg, const LogFields& fields);
void logRecord(LogLevel level, std::string_view msg, const LogFields& fields = {});
inline void logInfo(std::string_view msg, const LogFields& f = {}) { logRecord(LogLevel::Info, msg, f); }
inline void logWarn(std::string_view msg, const LogFields& f = {}) { logRecord(LogLevel::Warn, msg, f); }
inline void logError(std::string_view msg, const LogFields& f = {}) { logRecord(LogLevel::Error, msg, f); }
// "2026/12/15 08:00:00 text" on standard error.
void logLine(std::string_view text);

// RFC 3339 local time with seconds and zone offset, e.g. 2026-12-15T08:00:00+01:00.
std::string rfc3339Now();
std::int64_t unixMillisNow();

// Redirects output (tests). nullptr restores standard error.
void setLogSinkForTest(std::string* sink);

}  // namespace quillmere::base
