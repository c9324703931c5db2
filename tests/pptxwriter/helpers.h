// Shared by the presentation writer's tests: requests rendered to packages,
// their parts by name, and every written package checked by the strict
// package checker when the test process ends.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "renderer/pptx/writer.h"
#include "zip/zip.h"

namespace pptxw {

using nlohmann::json;
namespace fs = std::filesystem;

inline fs::path scratchDir() {
  static fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "qm-pptxw-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    return fs::path(made ? made : "/tmp");
  }();
  return dir;
}

// Runs the package checker over every deck this process wrote.
class CheckWrittenDecks : public ::testing::Environment {
 public:
  static std::vector<std::string>& written() {
    static std::vector<std::string> w;
    return w;
  }
  void TearDown() override {
    if (!written().empty()) {
      std::string cmd = "/usr/bin/python3 " + std::string(QM_SOURCE_DIR) + "/tests/pptxwriter/check_package.py";
      for (const auto& p : written()) cmd += " '" + p + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << "the package checker found faults (printed above)";
    }
    if (std::getenv("QM_KEEP_TEST_FILES")) return;  // left for a look after a failure
    std::error_code ec;
    fs::remove_all(scratchDir(), ec);
  }
};
inline ::testing::Environment* const kCheckEnv = ::testing::AddGlobalTestEnvironment(new CheckWrittenDecks);

inline std::string newDeckPath() {
  static int n = 0;
  std::string p = (scratchDir() / ("deck" + std::to_string(++n) + ".pptx")).string();
  return p;
}

using Parts = std::map<std::string, std::string>;

inline Parts partsOf(const std::string& bytes) {
  Parts parts;
  auto r = quillmere::zip::Reader::open(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (!r.ok()) return parts;
  for (const auto& e : r->entries()) {
    auto data = r->read(e);
    EXPECT_TRUE(data.ok()) << e.name;
    if (data.ok()) parts[e.name] = *data;
  }
  return parts;
}

// The request written as a file (checked at the end) and read back as parts.
inline Parts deck(const json& request) {
  std::string path = newDeckPath();
  auto st = quillmere::renderer::pptx::WritePPTX(path, request.dump());
  EXPECT_TRUE(st.ok()) << st.error();
  if (!st.ok()) return {};
  CheckWrittenDecks::written().push_back(path);
  auto bytes = quillmere::base::readFile(path);
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? partsOf(*bytes) : Parts{};
}

inline json slideWith(json shapes) { return json{{"shapes", std::move(shapes)}}; }
inline json oneSlide(json shapes) { return json{{"slides", json::array({slideWith(std::move(shapes))})}}; }
inline json box(json extra = json::object()) {
  json s = {{"kind", "text"}, {"x", 100}, {"y", 200}, {"cx", 300}, {"cy", 400}};
  s.update(extra);
  return s;
}

inline size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// Small pictures for data URLs.
inline const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0');
inline const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(16, 'j');
inline std::string emfBytes() {
  std::string b(88, '\0');
  b[0] = 1;
  b.replace(40, 4, " EMF");
  return b;
}

}  // namespace pptxw
