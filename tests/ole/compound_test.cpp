// The compound-file module against containers written by libgsf's writer and
// by LibreOffice, with python3-olefile's listing as the oracle.
#include <gtest/gtest.h>

#include <sstream>

#include "base/files.h"
#include "ole/compound.h"
#include "ole_builder.h"

using quillmere::ole::CompoundFile;

namespace {

std::string listing(const CompoundFile& cf) {
  std::string out;
  for (const auto& e : cf.Entries())
    out += e.name + "\t" + std::to_string(e.size) + "\t" + (e.isStorage ? "storage" : "stream") + "\n";
  return out;
}

TEST(CompoundFile, ListsTheRootEntriesAsOlefileDoes) {
  auto bytes = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/lo.doc");
  auto oracle = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/lo.doc.entries");
  ASSERT_TRUE(bytes.ok() && oracle.ok());
  auto cf = CompoundFile::Open(*bytes);
  ASSERT_TRUE(cf.ok()) << cf.error();
  // Same entries; the order of a listing is the container's own business.
  auto lines = [](const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(lines(listing(*cf)), lines(*oracle));
  auto wd = cf->ReadStream("worddocument");  // names compare without case
  ASSERT_TRUE(wd.ok());
  EXPECT_EQ(wd->size(), cf->Find("WordDocument")->size);
  EXPECT_EQ(static_cast<unsigned char>((*wd)[0]), 0xEC);  // the FIB's magic, 0xA5EC
}

TEST(CompoundFile, ReadsRootStreamsOnly) {
  std::string big(10000, 'x');
  auto bytes = oletest::buildCompoundFile({
      {"Small", "tiny stream"},
      {"Big", big},
      {"ObjectPool/_1/Inner", "nested"},
  });
  auto cf = CompoundFile::Open(bytes);
  ASSERT_TRUE(cf.ok()) << cf.error();
  EXPECT_EQ(*cf->ReadStream("Small"), "tiny stream");
  EXPECT_EQ(*cf->ReadStream("Big"), big);
  for (const char* name : {"Small", "Big"}) {
    std::shared_ptr<void> hold;
    auto v = cf->ViewStream(name, hold);
    ASSERT_TRUE(v.ok()) << name;
    EXPECT_EQ(std::string(*v), *cf->ReadStream(name)) << name;
  }
  ASSERT_NE(cf->Find("ObjectPool"), nullptr);
  EXPECT_TRUE(cf->Find("ObjectPool")->isStorage);
  EXPECT_EQ(cf->Find("Inner"), nullptr);
  EXPECT_EQ(cf->ReadStream("Inner").error(), "no stream Inner");
  EXPECT_EQ(cf->ReadStream("ObjectPool").error(), "ObjectPool is a storage");
}

TEST(CompoundFile, RefusesWhatIsNotACompoundFile) {
  for (std::string bad : {std::string(), std::string("PK\3\4 not ole"), std::string(4096, '\0'),
                          std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\xFF')}) {
    auto cf = CompoundFile::Open(bad);
    EXPECT_FALSE(cf.ok()) << bad.size();
  }
}

TEST(CompoundFile, AStreamClaimingMoreThanTheFileIsAnError) {
  auto bytes = oletest::buildCompoundFile({{"Payload", std::string(8192, 'p')}, {"Other", "kept"}});
  oletest::setClaimedSize(bytes, "Payload", 0xFFFFFFF0u);  // about 4 GiB
  auto cf = CompoundFile::Open(bytes);
  if (!cf.ok()) return;  // refused whole: also an error, not an allocation
  // libgsf drops an entry whose chain cannot hold its size; whatever stays
  // listed claims no more than the file holds, and the read is refused.
  for (const auto& e : cf->Entries()) EXPECT_LE(e.size, bytes.size()) << e.name;
  auto s = cf->ReadStream("Payload");
  EXPECT_FALSE(s.ok());
}

}  // namespace
