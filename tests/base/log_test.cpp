/*
 * Captures three log records in a string and reads them back line by line, the first two as JSON
 * objects and the last as plain text behind a date.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

using namespace quillmere::base;

TEST(Log, RecordsAreJsonWithLevelTimeMessageAndFields) {
  std::string sink;
  setLogSinkForTest(&sink);
  logInfo("HTTP server started", {{"port", 43210}, {"ok", true}, {"name", "caf\xc3\xa9"}});
  logWarn("bad bytes", {{"text", std::string("a\xff")}});
  logLine("loaded 12 words");
  // The sink points at a local string, so it is reset before that string is destroyed.
  setLogSinkForTest(nullptr);

  std::istringstream in(sink);
  std::string line;
  std::getline(in, line);
  auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["level"], "INFO");
  EXPECT_EQ(j["msg"], "HTTP server started");
  EXPECT_EQ(j["port"], 43210);
  EXPECT_TRUE(j["port"].is_number_integer());
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["name"], "caf\xc3\xa9");
  EXPECT_TRUE(std::regex_match(j["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")));
  std::getline(in, line);
  auto w = nlohmann::json::parse(line);  // invalid UTF-8 is replaced, never thrown
  EXPECT_EQ(w["level"], "WARN");
  // The lone FF byte comes back as U+FFFD, three bytes long in UTF-8.
  EXPECT_EQ(w["text"], "a\xef\xbf\xbd");
  std::getline(in, line);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d loaded 12 words)"))) << line;
  // Present times have 13 digits in milliseconds but 10 in seconds.
  EXPECT_EQ(std::to_string(unixMillisNow()).size(), 13u);
}
