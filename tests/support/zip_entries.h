// Packages built in memory for the readers' tests: entries in the order given.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace qmtest
