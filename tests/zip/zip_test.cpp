/*
 * Checks reading, writing and part-name resolution for zip packages with GoogleTest. Reader tests
 * take prebuilt fixture archives, open them under chosen limits and compare contents and exact
 * error texts. Writer tests add entries, call finish or writeTo, then feed the result back through
 * Reader. One of them also walks the raw headers byte by byte, so a mistake shared by Writer and
 * Reader would still show. The remaining tests throw damaged input at Reader, resolve relative
 * targets, and count page faults over a thousand entries.
 */
#include "zip/zip.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"

namespace quillmere::zip {
namespace {

// A fixture that can't be read records a failure and yields an empty string, so the caller goes on
// to its own checks. EXPECT is needed here because ASSERT returns without a value and can't be
// used in a function that returns a string.
std::string fixture(const std::string& name) {
  auto r = base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/zip/" + name);
  EXPECT_TRUE(r.ok()) << name;
  return r.ok() ? *r : std::string();
}

// Reads two bytes, low byte first, so "PK" (0x50, 0x4b) gives 0x4b50. The casts to unsigned char
// keep bytes of 0x80 and above from being sign-extended into the high bits. There is no bounds
// check: at + 1 must lie inside b.
uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// The upper half is widened to uint32_t before the shift; left as uint16_t it would be promoted to
// int, and values from 0x8000 up would overflow it.
uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | static_cast<uint32_t>(u16(b, at + 2)) << 16; }

std::vector<std::string> names(const Reader& r) {
  std::vector<std::string> out;
  for (const auto& e : r.entries()) out.push_back(e.name);
  return out;
}

TEST(ZipReader, ReadsPythonZipfilePackage) {
  std::string bytes = fixture("python.zip");
  auto r = Reader::open(bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(names(*r), (std::vector<std::string>{"mimetype", "a/deflated.xml", "dir/", "dir/na\xc3\xafve \xe4\xb8\xad.txt",
                                                 "empty.txt"}));
  EXPECT_TRUE(r->entries()[2].isDir());
  EXPECT_FALSE(r->entries()[1].isDir());
  // The size follows from the text built below: 3 bytes of opening tag, 200 times 6 bytes, and 4
  // bytes of closing tag make 1207.
  EXPECT_EQ(r->entries()[1].size, 1207u);

  auto stored = r->read("mimetype");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, "application/x-test");
  std::string want = "<a>";
  for (int i = 0; i < 200; ++i) want += "hello ";
  want += "</a>";
  auto deflated = r->read("a/deflated.xml");
  ASSERT_TRUE(deflated.ok()) << deflated.error();
  EXPECT_EQ(*deflated, want);
  auto utf8 = r->read("dir/na\xc3\xafve \xe4\xb8\xad.txt");
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(*utf8, "utf-8 name");
  auto empty = r->read("empty.txt");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  // The total counts uncompressed bytes over the successful reads so far: 18 for mimetype, 1207,
  // 10 for the UTF-8 name, and nothing for the empty file.
  EXPECT_EQ(r->totalRead(), 18u + 1207u + 10u);

  // Names are exact: no case folding, no leading slash.
  EXPECT_FALSE(r->contains("MIMETYPE"));
  EXPECT_FALSE(r->contains("/mimetype"));
  auto missing = r->read("word/document.xml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "entry not found: word/document.xml");
}

TEST(ZipReader, DuplicateNamesGiveTheFirst) {
  std::string bytes = fixture("dup.zip");
  auto r = Reader::open(bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->entries().size(), 2u);
  // Comparing addresses shows that find returns the element inside entries() itself, which a
  // comparison of the two equal names could not tell apart.
  EXPECT_EQ(r->find("a.xml"), &r->entries()[0]);
  EXPECT_EQ(*r->read("a.xml"), "first");
  // Reading by entry instead of by name is what reaches the second of two entries with the same
  // name.
  EXPECT_EQ(*r->read(r->entries()[1]), "second");
}

TEST(ZipReader, RefusesWhatIsNotAZip) {
  for (std::string bytes : {std::string(), std::string("hello, not a zip"), std::string("PK\x03\x04garbage", 11)}) {
    auto r = Reader::open(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "not a zip archive") << bytes.size();
  }
  // Cut short: the central directory is gone.
  std::string cut = fixture("python.zip").substr(0, 300);
  EXPECT_FALSE(Reader::open(cut).ok());
}

TEST(ZipReader, CapsGiveErrorsNotCrashes) {
  // Declared 300 MiB: over the default entry cap before anything inflates.
  std::string huge = fixture("huge.zip");
  // Opening succeeds although the entry is over the cap, since entry sizes are judged on reading.
  // The default cap in the message, 268435456 bytes, is 256 MiB.
  auto h = Reader::open(huge);
  ASSERT_TRUE(h.ok()) << h.error();
  auto big = h->read("huge.bin");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "entry too large: huge.bin (more than 268435456 bytes)");

  // Declared 100 bytes but inflates to 1 MiB: the cap holds while inflating.
  std::string bomb = fixture("bomb.zip");
  Limits small;
  small.maxEntrySize = 64 * 1024;
  auto b = Reader::open(bomb, small);
  ASSERT_TRUE(b.ok()) << b.error();
  // The reader reports the declared 100 bytes, which is well under the 65536 cap, so a check of
  // the declared size alone would let this entry through.
  EXPECT_EQ(b->entries()[0].size, 100u);
  auto inflated = b->read("big.bin");
  ASSERT_FALSE(inflated.ok());
  EXPECT_EQ(inflated.error(), "entry too large: big.bin (more than 65536 bytes)");
  // Under the default caps the real content comes out, not 100 bytes of it.
  auto d = Reader::open(bomb);
  ASSERT_TRUE(d.ok());
  auto lied = d->read("big.bin");
  ASSERT_TRUE(lied.ok()) << lied.error();
  EXPECT_EQ(*lied, std::string(1u << 20, '\0'));

  std::string py = fixture("python.zip");
  Limits few;
  // The fixture holds five entries, one more than allowed, and this limit already refuses the
  // archive at open.
  few.maxEntries = 4;
  auto f = Reader::open(py, few);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "too many entries (more than 4)");

  Limits total;
  total.maxTotalSize = 1300;
  auto t = Reader::open(py, total);
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(t->read("a/deflated.xml").ok());  // 1207 bytes
  auto over = t->read("a/deflated.xml");        // 2414 > 1300
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "archive too large (more than 1300 bytes uncompressed)");
  // This passes only if the refused read was not charged: 1207 + 18 is 1225, while 2414 + 18 would
  // be over 1300.
  EXPECT_TRUE(t->read("mimetype").ok());  // 1225 still fits
}

TEST(ZipWriter, WritesDeterministicPackageInOrder) {
  Writer w;
  std::string body(5000, 'x');
  // The image bytes carry an explicit length of 6 because they contain a NUL; without it the
  // string would end after 4 bytes.
  const std::vector<std::pair<std::string, std::string>> in = {
      {"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {"word/document.xml", body},
      {"word/media/image1.png", std::string("\x89PNG\0\x01", 6)}, {"a/empty", ""}, {"z/\xe4\xb8\xad.xml", "<x/>"}};
  for (const auto& [n, d] : in) ASSERT_TRUE(w.add(n, d).ok());
  // A repeated name and an empty name are refused. The entry count checked after reading back
  // shows that neither attempt left anything in the package.
  EXPECT_FALSE(w.add("_rels/.rels", "again").ok());
  EXPECT_FALSE(w.add("", "x").ok());
  auto bytes = w.finish();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto again = w.finish();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*bytes, *again);

  // Read back with our reader: same order, same contents.
  auto r = Reader::open(*bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->entries().size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(r->entries()[i].name, in[i].first);
    auto d = r->read(r->entries()[i]);
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(*d, in[i].second);
  }
  EXPECT_LT(r->entries()[2].compressedSize, 200u);  // deflated

  // The raw headers: deflate, zero DOS time and date, no extra fields, no comment.
  const std::string& b = *bytes;
  // The offset runs through the whole archive without being reset, so each record must start
  // exactly where the one before it ended.
  size_t at = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(u32(b, at), 0x04034b50u) << i;
    // Method 8 is deflate, expected here even for the empty entry and the ones of a few bytes.
    EXPECT_EQ(u16(b, at + 8), 8) << "method " << in[i].first;
    EXPECT_EQ(u16(b, at + 10), 0) << "time " << in[i].first;
    EXPECT_EQ(u16(b, at + 12), 0) << "date " << in[i].first;
    uint16_t nameLen = u16(b, at + 26), extraLen = u16(b, at + 28);
    EXPECT_EQ(b.substr(at + 30, nameLen), in[i].first);
    EXPECT_EQ(extraLen, 0) << in[i].first;
    // The step to the next header depends on this field holding the real compressed size, also
    // when flag bit 3 announces a descriptor after the data.
    uint32_t csize = u32(b, at + 18);
    uint16_t flags = u16(b, at + 6);
    at += 30 + nameLen + extraLen + csize;
    // The descriptor is a CRC and two 4-byte sizes, 12 bytes, or 16 when its optional signature
    // comes first.
    if (flags & 8) at += (u32(b, at) == 0x08074b50u) ? 16 : 12;  // data descriptor
  }
  // The central directory must follow the last entry's data directly and list the entries in the
  // order they were added. Its records have a fixed part of 46 bytes before the name.
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(u32(b, at), 0x02014b50u) << i;
    EXPECT_EQ(u16(b, at + 10), 8);
    EXPECT_EQ(u16(b, at + 12), 0);
    EXPECT_EQ(u16(b, at + 14), 0);
    uint16_t nameLen = u16(b, at + 28), extraLen = u16(b, at + 30), commentLen = u16(b, at + 32);
    EXPECT_EQ(b.substr(at + 46, nameLen), in[i].first);
    EXPECT_EQ(extraLen, 0);
    EXPECT_EQ(commentLen, 0);
    at += 46 + nameLen + extraLen + commentLen;
  }
  ASSERT_EQ(u32(b, at), 0x06054b50u);
  EXPECT_EQ(u16(b, at + 10), in.size());
  EXPECT_EQ(u16(b, at + 20), 0);  // archive comment length
  // The end record is 22 bytes when it has no comment, so this proves that nothing trails it.
  EXPECT_EQ(at + 22, b.size());
}

// A large entry is deflated in slices on several threads: the stream joined
// from them inflates to the same bytes (the CRC checked on reading), other
// readers take it, and the package is the same on every run.
TEST(ZipWriter, LargeEntriesDeflatedInSlicesReadBack) {
  // The fixed seed makes the same text on every run, with enough variety that it doesn't shrink to
  // nothing. The unsigned product wraps modulo 2^32: the first step turns 7 into 3429651764,
  // giving row 13397077 with value 734.
  std::string big;
  big.reserve(9u << 20);
  uint32_t x = 7;
  while (big.size() < (9u << 20) + 12345) {
    x = x * 1103515245u + 12345u;
    big += "<row r=\"" + std::to_string(x >> 8) + "\"><c><v>" + std::to_string(x % 977) + "</v></c></row>";
  }
  Writer w;
  ASSERT_TRUE(w.add("small.xml", "<x/>").ok());
  ASSERT_TRUE(w.add("big.xml", big).ok());
  auto bytes = w.finish();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto again = w.finish();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*bytes, *again);
  // Made in pieces of odd sizes, small and large entries give the same bytes.
  Writer m;
  // The returned function holds only a view, so the text must outlive the addMade call; the
  // literals and big both do.
  auto pieces = [](std::string_view data) {
    return [data](const Writer::Emit& emit) {
      // Piece sizes run 1, 8, 57, 400, 2801 and so on, staying between 1 and 1000003, so the loop
      // always advances. The old k is added to at before k changes, and substr shortens the last
      // piece.
      for (size_t at = 0, k = 1; at < data.size(); at += k, k = k * 7 % 1000003 + 1) emit(data.substr(at, k));
    };
  };
  ASSERT_TRUE(m.addMade("small.xml", pieces("<x/>")).ok());
  ASSERT_TRUE(m.addMade("big.xml", pieces(big)).ok());
  EXPECT_FALSE(m.addMade("big.xml", pieces("again")).ok());
  auto made = m.finish();
  ASSERT_TRUE(made.ok()) << made.error();
  // EXPECT_TRUE on a comparison keeps a failure from printing megabytes of binary data, as
  // EXPECT_EQ would.
  EXPECT_TRUE(*made == *bytes);
  auto r = Reader::open(*bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  auto d = r->read("big.xml");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_TRUE(*d == big);
  EXPECT_LT(r->find("big.xml")->compressedSize, big.size() / 3);
  const std::string path = ::testing::TempDir() + "/qm-zip-large.zip";
  ASSERT_TRUE(base::writeFile(path, *bytes).ok());
  // The cross-check runs only where this Python starts and has zipfile. The script exits with 0
  // when testzip finds no bad entry and big.xml has the full length.
  if (std::system("/usr/bin/python3 -c 'import zipfile' 2>/dev/null") == 0) {
    const std::string cmd = "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                            "sys.exit(z.testzip() is not None or len(z.read('big.xml')) != " + std::to_string(big.size()) +
                            ")\" " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST(ZipWriter, EmptyPackageIsAValidZip) {
  Writer w;
  auto bytes = w.finish();
  ASSERT_TRUE(bytes.ok());
  // With no entries the package is the end record alone.
  EXPECT_EQ(bytes->size(), 22u);
  auto r = Reader::open(*bytes);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->entries().empty());
}

TEST(ZipWriter, WritesToPathAtomically) {
  // mkdtemp replaces the six X characters in place, so the template must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/qm_zip_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string path = dir + "/out.docx";
  Writer w;
  ASSERT_TRUE(w.add("a.txt", "one").ok());
  ASSERT_TRUE(w.writeTo(path, 0600).ok());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto bytes = base::readFile(path);
  ASSERT_TRUE(bytes.ok());
  auto r = Reader::open(*bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r->read("a.txt"), "one");

  // A failing write leaves the old package as it was.
  Writer w2;
  ASSERT_TRUE(w2.add("b.txt", std::string(100000, 'b')).ok());
  base::setAtomicWriteLimitForTest(10);
  Status s = w2.writeTo(path);
  // The limit stays in force across calls, so it is lifted before any check can leave the test
  // early and affect later writes.
  base::setAtomicWriteLimitForTest(-1);
  EXPECT_FALSE(s.ok());
  auto after = base::readFile(path);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(*after, *bytes);

  // A folder that does not exist: an error, no crash.
  EXPECT_FALSE(w.writeTo(dir + "/missing/out.docx").ok());
  // The file goes first because rmdir removes only empty folders.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace quillmere::zip

namespace quillmere::zip {
namespace {

// Truncated and damaged packages: errors or data, never a crash.
TEST(ZipReader, DamagedPackagesNeverCrash) {
  Writer w;
  ASSERT_TRUE(w.add("a.xml", std::string(3000, 'a')).ok());
  ASSERT_TRUE(w.add("b.bin", "0123456789").ok());
  std::string good = *w.finish();
  std::vector<std::string> inputs;
  // Prefixes of 0, 7, 14 and more bytes, each shorter than the whole package.
  for (size_t n = 0; n < good.size(); n += 7) inputs.push_back(good.substr(0, n));
  uint32_t seed = 99;
  // Steps the seed, then returns bits 16 to 30, a number from 0 to 32767. The fixed starting seed
  // makes a failing input come back on the next run.
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 500; ++i) {
    std::string s = good;
    // Overwrites one to three bytes; m is drawn once, before the loop starts.
    for (int k = 0, m = 1 + rnd() % 3; k < m; ++k) s[rnd() % s.size()] = static_cast<char>(rnd());
    inputs.push_back(s);
  }
  Limits limits;
  // Damaged size fields or data could ask for far more output than the 3010 bytes put in, so each
  // read is held to 1 MiB.
  limits.maxEntrySize = 1 << 20;
  size_t opened = 0;
  for (const auto& in : inputs) {
    auto r = Reader::open(in, limits);
    if (!r.ok()) {
      EXPECT_FALSE(r.error().empty());
      continue;
    }
    ++opened;
    for (const auto& e : r->entries()) {
      auto d = r->read(e);
      if (d.ok()) EXPECT_LE(d->size(), limits.maxEntrySize);
      else EXPECT_FALSE(d.error().empty());
    }
  }
  // If every input were refused at open, the read checks above would never run and the test would
  // pass without testing them.
  EXPECT_GT(opened, 0u);
}

TEST(PartNames, ResolvedAgainstTheFolder) {
  struct Case {
    const char* base;
    const char* target;
    const char* name;
  };
  const Case cases[] = {{"word", "media/a.png", "word/media/a.png"},
                        {"xl/worksheets", "../drawings/d1.xml", "xl/drawings/d1.xml"},
                        {"xl/worksheets", "/xl/media/a.png", "xl/media/a.png"},
                        {"", "xl/workbook.xml", "xl/workbook.xml"},
                        {"xl", "./styles.xml", "xl/styles.xml"},
                        {"xl", "../../../a.xml", "a.xml"},
                        {"xl//x", "b//c.xml", "xl/x/b/c.xml"}};
  // A target is joined to the base folder, and each ".." drops one folder: "xl/worksheets" with
  // "../drawings/d1.xml" gives "xl/drawings/d1.xml". A leading slash ignores the base, extra ".."
  // steps stop at the root, and "." and doubled slashes vanish.
  for (const auto& c : cases) EXPECT_EQ(resolvePartName(c.base, c.target), c.name) << c.base << " " << c.target;
}

}  // namespace
}  // namespace quillmere::zip

// Each entry's deflate state (about 270 KB) must not be handed back to the
// system and faulted in again: 1 000 entries once took some 70 000 page
// faults.
TEST(ZipWriter, ManySmallEntriesDoNotFaultTheirMemoryInEachTime) {
  // The count covers the whole process since it started, so only the difference between two calls
  // means anything.
  auto faults = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
  };
  auto write = [] {
    quillmere::zip::Writer w;
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(w.add("e" + std::to_string(i) + ".xml", "<a>" + std::to_string(i) + "</a>").ok());
    auto out = w.finish();
    EXPECT_TRUE(out.ok());
  };
  write();  // the first package may fault its memory in once
  long before = faults();
  write();
  // Allows about 7 faults an entry. Touching 270 KB afresh in 4 KB pages would cost some 67 an
  // entry, so the bound leaves room for noise yet catches the memory being returned each time.
  EXPECT_LT(faults() - before, 7000);
}
