// Fixtures of the .docx writer tests: model JSON in tests/fixtures/docxwriter,
// the expected parts under golden/<fixture>/ (regenerate with
// QM_UPDATE_GOLDENS=1 and review the diff).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "core/json.h"
#include "renderer/docx/writer.h"
#include "zip/zip.h"

namespace quillmere::renderer::docx::testing {

// Built once on the first call and handed out by reference, so callers can hold on to it. Each
// name is the stem of a JSON file: loadFixture turns "lists" into fixtureDir() + "/lists.json", so
// a name added here needs its file.
inline const std::vector<std::string>& fixtureNames() {
  static const std::vector<std::string> names = {
      "empty",    "parapr",    "runs",      "comments",  "footnotes",     "lists",
      "tables",   "pictures",  "textboxes", "math",      "sections",      "firstpage",
      "numberformats", "numberplain", "numberdefault", "footeronly", "headerfooter"};
  return names;
}

inline std::string fixtureDir() { return std::string(QM_SOURCE_DIR) + "/tests/fixtures/docxwriter"; }

inline const char* kFixedClock = "2026-01-02T03:04:05Z";

// Failures are reported with EXPECT because a fatal ASSERT needs a function that returns void.
// After a failed read or decode the caller gets an empty document and carries on; the test still
// fails.
inline core::Document loadFixture(const std::string& name) {
  auto text = base::readFile(fixtureDir() + "/" + name + ".json");
  EXPECT_TRUE(text.ok()) << name;
  if (!text.ok()) return {};
  auto doc = core::DecodeDocument(text.value());
  EXPECT_TRUE(doc.ok()) << name << ": " << (doc.ok() ? "" : doc.error());
  return doc.ok() ? std::move(doc).value() : core::Document{};
}

inline Options fixedOptions() {
  Options o;
  // A constant clock keeps the time of the run out of the rendered bytes.
  o.clock = [] { return std::string(kFixedClock); };
  return o;
}

inline std::string renderFixture(const std::string& name) {
  auto bytes = Renderer{}.Render(loadFixture(name), fixedOptions());
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? std::move(bytes).value() : std::string();
}

using Parts = std::vector<std::pair<std::string, std::string>>;

inline Parts unzipAll(const std::string& bytes) {
  Parts parts;
  auto zr = zip::Reader::open(bytes);
  EXPECT_TRUE(zr.ok()) << (zr.ok() ? "" : zr.error());
  if (!zr.ok()) return parts;
  for (const auto& e : zr->entries()) {
    auto data = zr->read(e);
    EXPECT_TRUE(data.ok()) << e.name;
    // The vector keeps the order of entries() and any repeated names, which a map would lose. An
    // unreadable entry stays in the list with empty text.
    parts.emplace_back(e.name, data.ok() ? data.value() : std::string());
  }
  return parts;
}

inline bool isXmlPart(const std::string& name) {
  return name.size() > 4 && (name.ends_with(".xml") || name.ends_with(".rels"));
}

}  // namespace quillmere::renderer::docx::testing
