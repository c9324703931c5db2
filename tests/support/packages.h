// Shared by the package readers' tests: zip packages built in memory, a
// reader's answer as JSON, and goldens compared (QM_UPDATE_GOLDEN=1 rewrites
// them; review the difference before committing it).
#pragma once
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/result.h"
#include "core/json.h"
#include "parser/parser.h"
#include "zip/zip.h"

namespace qmtest {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline std::string zipOf(const Entries& entries) {
  quillmere::zip::Writer w;
  for (const auto& [name, data] : entries) EXPECT_TRUE(w.add(name, data).ok()) << name;
  auto bytes = w.finish();
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? *bytes : std::string();
}

// {document, warnings}, or {error} when the read failed.
inline nlohmann::json modelJson(const quillmere::Result<quillmere::parser::ParseResult>& r) {
  if (!r.ok()) return {{"error", r.error()}};
  return {{"document", nlohmann::json::parse(quillmere::core::EncodeDocument(r->document))},
          {"warnings", nlohmann::json::parse(quillmere::core::EncodeWarnings(r->warnings))}};
}

inline void expectGolden(const nlohmann::json& got, const std::string& goldenPath) {
  if (const char* u = std::getenv("QM_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(quillmere::base::writeFile(goldenPath, got.dump(1) + "\n").ok());
  }
  auto golden = quillmere::base::readFile(goldenPath);
  ASSERT_TRUE(golden.ok()) << goldenPath;
  EXPECT_EQ(got, nlohmann::json::parse(*golden)) << "run with QM_UPDATE_GOLDEN=1 and review the difference";
}

}  // namespace qmtest
