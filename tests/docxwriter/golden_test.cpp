// The package, part by part, against reviewed goldens; the zip container's
// own properties; well-formedness of every part.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

// Only the exact value "1" switches the golden test to writing; unset, empty or "true" leaves it
// comparing.
bool updating() {
  const char* v = std::getenv("QM_UPDATE_GOLDENS");
  return v && std::string(v) == "1";
}

TEST(DocxGolden, EveryPartMatches) {
  for (const auto& name : fixtureNames()) {
    SCOPED_TRACE(name);
    Parts parts = unzipAll(renderFixture(name));
    std::string dir = fixtureDir() + "/golden/" + name;
    std::string entries;
    // Names go in package order, one a line, so a part that is added, dropped or moved fails the
    // test even when the contents still match.
    for (const auto& [part, data] : parts) entries += part + "\n";
    if (updating()) {
      ASSERT_TRUE(base::makeDirs(dir).ok());
      ASSERT_TRUE(base::writeFile(dir + "/entries.txt", entries).ok());
      for (const auto& [part, data] : parts) {
        std::string path = dir + "/" + part;
        ASSERT_TRUE(base::makeDirs(base::dirName(path)).ok());
        ASSERT_TRUE(base::writeFile(path, data).ok());
      }
      // Writing skips the comparison, so only a later run without the variable checks the output
      // against the goldens.
      continue;
    }
    auto want = base::readFile(dir + "/entries.txt");
    ASSERT_TRUE(want.ok()) << "missing goldens: run with QM_UPDATE_GOLDENS=1";
    EXPECT_EQ(entries, want.value());
    for (const auto& [part, data] : parts) {
      auto golden = base::readFile(dir + "/" + part);
      ASSERT_TRUE(golden.ok()) << part;
      EXPECT_EQ(data, golden.value()) << part;
    }
  }
}

// Copying the bytes avoids an unaligned read. They come out in host order, which fits the format's
// little-endian fields on a little-endian machine; the caller keeps at + 4 within the string.
std::uint32_t le32(const std::string& s, size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::uint16_t le16(const std::string& s, size_t at) {
  std::uint16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

// Reads the container's records directly: the zip reader hides them.
TEST(DocxGolden, ZipContainerIsDeterministic) {
  for (const auto& name : fixtureNames()) {
    SCOPED_TRACE(name);
    std::string bytes = renderFixture(name);
    ASSERT_GT(bytes.size(), 22u);
    EXPECT_EQ(bytes, renderFixture(name));  // same input, same bytes
    // The end record is 22 bytes long when its comment is empty, so its signature must sit exactly
    // here.
    size_t eocd = bytes.size() - 22;
    ASSERT_EQ(le32(bytes, eocd), 0x06054b50u) << "end record not last: a comment follows";
    EXPECT_EQ(le16(bytes, eocd + 20), 0) << "comment length";
    std::vector<std::string> names;
    size_t at = 0;
    while (le32(bytes, at) == 0x04034b50u) {
      EXPECT_EQ(le16(bytes, at + 8), 8) << "deflate";
      EXPECT_EQ(le16(bytes, at + 10), 0) << "time";
      EXPECT_EQ(le16(bytes, at + 12), 0) << "date";
      std::uint32_t csize = le32(bytes, at + 18);
      std::uint16_t nlen = le16(bytes, at + 26), xlen = le16(bytes, at + 28);
      EXPECT_EQ(xlen, 0) << "extra field";
      names.push_back(bytes.substr(at + 30, nlen));
      // A local header is 30 fixed bytes, then the name, extra field and data.
      // "[Content_Types].xml" has 19 characters, so the second header starts at 49 + csize. The
      // walk relies on csize being filled in the local header and ends at the first other
      // signature.
      at += 30 + nlen + xlen + csize;
    }
    ASSERT_FALSE(names.empty());
    std::vector<std::string> expected = {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], expected[i]);
    Parts parts = unzipAll(bytes);
    ASSERT_EQ(parts.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(parts[i].first, names[i]);
  }
}

TEST(DocxGolden, EveryPartIsWellFormed) {
  std::string dir = std::string(QM_BINARY_DIR) + "/docxwriter_xmllint";
  ASSERT_TRUE(base::makeDirs(dir).ok());
  std::string cmd = "xmllint --noout";
  int files = 0;
  for (const auto& name : fixtureNames()) {
    for (const auto& [part, data] : unzipAll(renderFixture(name))) {
      if (!isXmlPart(part)) continue;
      std::string flat = part;
      // "_rels/.rels" becomes "_rels_.rels", so the files share one flat folder; the fixture name
      // in front keeps equal part names apart.
      for (auto& c : flat)
        if (c == '/' || c == '[' || c == ']') c = '_';
      std::string path = dir + "/" + name + "__" + flat;
      ASSERT_TRUE(base::writeFile(path, data).ok());
      cmd += " '" + path + "'";
      ++files;
    }
  }
  // Without this floor, a filter that let almost no part through could go unnoticed.
  EXPECT_GT(files, 100);
  EXPECT_EQ(std::system((cmd + " 2>&1").c_str()), 0) << cmd;
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
