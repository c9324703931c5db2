/*
 * Writes log lines to stderr, as one JSON object per record or as plain text after a local
 * timestamp. logRecord and logLine build the whole line first and hand it to emit, which holds
 * g_mu during output so that lines from several threads do not mix.
 */
#include "base/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

namespace quillmere::base {

namespace {
std::mutex g_mu;
// Guarded by g_mu and not owned: the string must stay alive until another sink, or null for
// stderr, is set.
std::string* g_sink = nullptr;

void emit(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_sink) {
    g_sink->append(line);
    g_sink->push_back('\n');
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}
}  // namespace

std::string rfc3339Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  long off = tm.tm_gmtoff;
  std::string out = buf;
  if (off == 0) return out + "Z";
  char z[32];
  char sign = off < 0 ? '-' : '+';
  // The sign is split off first so the parts below stay positive: -12600 seconds gives "-03:30".
  if (off < 0) off = -off;
  std::snprintf(z, sizeof z, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return out + z;
}

std::int64_t unixMillisNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatLogRecord(LogLevel level, std::string_view msg, const LogFields& fields) {
  nlohmann::ordered_json j;
  j["time"] = rfc3339Now();
  j["level"] = levelName(level);
  j["msg"] = std::string(msg);
  for (const auto& f : fields) {
    // Each value keeps its own type in the JSON; a field whose key is already present overwrites
    // it.
    std::visit([&](const auto& v) { j[f.key] = v; }, f.value);
  }
  // Invalid UTF-8 is replaced, where the library's default would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void logRecord(LogLevel level, std::string_view msg, const LogFields& fields) {
  emit(formatLogRecord(level, msg, fields));
}

void logLine(std::string_view text) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  emit(std::string(buf) + std::string(text));
}

void setLogSinkForTest(std::string* sink) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_sink = sink;
}

}  // namespace quillmere::base
