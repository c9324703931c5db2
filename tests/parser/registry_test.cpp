/*
 * Checks how a registry chooses a reader for a file and what it hands on. Fake readers record the
 * bytes they receive and put their own name in the document title, so a test can tell from the
 * result which one ran. Selection goes by the lower-cased extension and the first registered
 * claim, except that .doc data is also looked at for a zip signature. The last two tests leave the
 * fakes and ask the real readers from NewRegistry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "parser/registry.h"

namespace qp = quillmere::parser;
using quillmere::Result;

namespace {

// A reader that records what reached it and names itself in the title.
class FakeReader : public qp::Parser {
 public:
  FakeReader(std::string name, std::vector<std::string> exts, std::string error = {})
      : name_(std::move(name)), exts_(std::move(exts)), error_(std::move(error)) {}
  // Accepts everything, so a registry that chose by CanParse instead of by extension would find a
  // reader for "page.mdx" and fail RefusesUnclaimedNames.
  bool CanParse(std::string_view, std::string_view) const override { return true; }
  Result<qp::ParseResult> Parse(std::string_view data) const override {
    // Counted before the error return, so a reader that fails still shows that it was reached.
    ++calls;
    last = std::string(data);
    if (!error_.empty()) return quillmere::makeError(error_);
    qp::ParseResult r;
    r.document.meta.title = name_;
    return r;
  }
  std::vector<std::string> Supported() const override { return exts_; }
  mutable std::atomic<int> calls{0};
  mutable std::string last;

 private:
  std::string name_;
  std::vector<std::string> exts_;
  std::string error_;
};

struct Fakes {
  std::shared_ptr<FakeReader> docx = std::make_shared<FakeReader>("docx", std::vector<std::string>{".docx"});
  std::shared_ptr<FakeReader> doc = std::make_shared<FakeReader>("doc", std::vector<std::string>{".doc"});
  std::shared_ptr<FakeReader> xlsx =
      std::make_shared<FakeReader>("xlsx", std::vector<std::string>{".xlsx"}, "open xlsx: zip: not a valid zip file");
  std::shared_ptr<FakeReader> md =
      std::make_shared<FakeReader>("markdown", std::vector<std::string>{".md", ".markdown"});
  std::shared_ptr<FakeReader> csv = std::make_shared<FakeReader>("csv", std::vector<std::string>{".csv", ".tsv"});
  // Must stay below docx and doc: members are initialised in declaration order, and this
  // initialiser uses both. They go in twice, here for the .doc rule and through Register for the
  // lookup by extension.
  qp::Registry reg{docx, doc};
  Fakes() {
    for (auto p : std::vector<std::shared_ptr<const qp::Parser>>{docx, doc, xlsx, md, csv}) reg.Register(p);
  }
  int total() const { return docx->calls + doc->calls + xlsx->calls + md->calls + csv->calls; }
};

// The result keeps its dot and is lower-cased. Both kinds of slash end a component, so the dot in
// "C:\old.dir\file" does not count; "trailing." gives a bare "." and ".hidden" is all extension.
TEST(Extension, LastDotOfTheLastComponent) {
  struct {
    const char* path;
    const char* ext;
  } cases[] = {{"REPORT.DOCX", ".docx"},       {"archive.tar.docx", ".docx"}, {"C:\\old.dir\\file", ""},
               {"/home/a.b/notes", ""},         {"noext", ""},                 {"trailing.", "."},
               {"/x/.hidden", ".hidden"},       {"a/b.Markdown", ".markdown"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(qp::Extension(c.path), c.ext) << c.path;
}

TEST(Registry, PicksByExtension) {
  Fakes f;
  struct {
    const char* path;
    const char* reader;
  } cases[] = {{"REPORT.DOCX", "docx"},      {"archive.tar.docx", "docx"}, {"/tmp/Notes.MD", "markdown"},
               {"read.me.markdown", "markdown"}, {"data.tsv", "csv"},       {"C:\\x\\DATA.CSV", "csv"},
               {"old.doc", "doc"}};
  for (const auto& c : cases) {
    auto r = f.reg.ParseBytes(c.path, "not a zip");
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error();
    EXPECT_EQ(r->document.meta.title, c.reader) << c.path;
  }
}

TEST(Registry, RefusesUnclaimedNames) {
  Fakes f;
  for (const char* path : {"page.mdx", "index.html", "index.htm", "notes.txt", "paper.pdf", "x.rtf", "x.qm",
                           "C:\\old.dir\\file", "noext", "/tmp/dir.docx/file"}) {
    // The data carries a zip signature, which the .docx reader could be guessed from; an unclaimed
    // name must be refused all the same, before any reader is called.
    auto r = f.reg.ParseBytes(path, "PK\x03\x04");
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), std::string("unsupported format: ") + path);
    EXPECT_EQ(f.reg.PickByPath(path), nullptr) << path;
  }
  EXPECT_EQ(f.total(), 0);
}

// All four signature bytes are needed to send a .doc to the .docx reader: three bytes "PK\x03"
// stay with doc, and so does "PK\x05\x06", the start of an empty zip. Empty data must not trip the
// check.
TEST(Registry, DocThatIsReallyAZipGoesToDocx) {
  Fakes f;
  struct {
    std::string data;
    const char* reader;
  } cases[] = {{std::string("PK\x03\x04rest", 8), "docx"},
               {std::string("PK\x03\x04", 4), "docx"},
               {std::string("PK\x03", 3), "doc"},
               {std::string("PK\x05\x06....", 8), "doc"},
               {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), "doc"},
               {"", "doc"}};
  for (const auto& c : cases) {
    auto r = f.reg.ParseBytes("Letter.DOC", c.data);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->document.meta.title, c.reader) << c.data.size();
    // The chosen reader must get the data whole, signature included. Wrapping "docx" in
    // std::string makes this compare text, not pointers.
    EXPECT_EQ((c.reader == std::string("docx") ? f.docx : f.doc)->last, c.data);
  }
  // A .docx that is not a zip still goes to the .docx reader.
  auto r = f.reg.ParseBytes("fake.docx", "plain text");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->document.meta.title, "docx");
}

TEST(Registry, DocRuleDoesNotConsultTheList) {
  // The list holds no .doc reader; the rule still reaches the given ones.
  auto docx = std::make_shared<FakeReader>("docx", std::vector<std::string>{".docx"});
  auto doc = std::make_shared<FakeReader>("doc", std::vector<std::string>{".doc"});
  auto other = std::make_shared<FakeReader>("other", std::vector<std::string>{".doc"});
  qp::Registry reg(docx, doc);
  // This is the one .doc claim in the list, so a lookup by extension would answer "other" and the
  // title check below would fail.
  reg.Register(other);
  auto r = reg.ParseBytes("a.doc", "x");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->document.meta.title, "doc");
  EXPECT_EQ(other->calls, 0);
}

TEST(Registry, ReaderErrorPassesThroughUnchanged) {
  Fakes f;
  auto r = f.reg.ParseBytes("book.xlsx", "garbage");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "open xlsx: zip: not a valid zip file");
  // One call: the failure is not followed by a second try.
  EXPECT_EQ(f.xlsx->calls, 1);
}

TEST(Registry, RegisterAppendsAndFirstClaimWins) {
  Fakes f;
  auto late = std::make_shared<FakeReader>("late", std::vector<std::string>{".docx", ".txt"});
  f.reg.Register(late);
  EXPECT_EQ(f.reg.PickByPath("a.docx"), f.docx);
  EXPECT_EQ(f.reg.PickByPath("a.TXT"), late);
  auto r = f.reg.ParseBytes("a.txt", "hello");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->document.meta.title, "late");
}

TEST(Registry, ParseReaderReadsEverythingFirst) {
  Fakes f;
  std::string big(200000, 'x');
  std::istringstream in(big);
  auto r = f.reg.ParseReader("big.csv", in);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(f.csv->last, big);

  std::size_t pos = 0;
  // A source that gives at most 7 bytes per call and 0 at the end. The 200000 bytes arrive as
  // 28571 full chunks and one of 3, so a short read must not be taken for the end of the data.
  auto chunks = [&](char* buf, std::size_t n) -> Result<std::size_t> {
    std::size_t k = std::min<std::size_t>({n, 7, big.size() - pos});
    std::copy_n(big.data() + pos, k, buf);
    pos += k;
    return k;
  };
  r = f.reg.ParseReader("big.md", chunks);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(f.md->last, big);

  auto failing = [](char*, std::size_t) -> Result<std::size_t> { return quillmere::makeError("read: boom"); };
  r = f.reg.ParseReader("x.md", failing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "read: boom");
  // The read error comes before the extension check.
  r = f.reg.ParseReader("x.txt", failing);
  EXPECT_EQ(r.error(), "read: boom");
}

TEST(Registry, ConcurrentParsesAndRegistration) {
  Fakes f;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (f.reg.ParseBytes("a.md", "x").ok()) ++ok;
    });
  }
  threads.emplace_back([&] {
    // Grows the list while the other threads look things up in it. The new readers claim ".n"
    // alone, so "a.md" keeps its reader and all 4 x 200 = 800 parses must succeed.
    for (int i = 0; i < 50; ++i) f.reg.Register(std::make_shared<FakeReader>("n", std::vector<std::string>{".n"}));
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 800);
}

TEST(NewRegistry, HoldsTheEightReadersInOrder) {
  auto reg = qp::NewRegistry();
  const std::vector<std::vector<std::string>> want = {{".docx"}, {".doc"}, {".xlsx"}, {".pptx"}, {".ppt"},
                                                      {".xls"},  {".md", ".markdown"}, {".csv", ".tsv"}};
  // Runs in step with want: paths[i] must pick the reader whose full extension list is want[i]. A
  // new reader needs an entry in both.
  const char* paths[] = {"a.docx", "a.doc", "a.xlsx", "a.pptx", "a.ppt", "a.xls", "a.md", "a.csv"};
  for (std::size_t i = 0; i < want.size(); ++i) {
    auto p = reg->PickByPath(paths[i]);
    ASSERT_TRUE(p) << paths[i];
    EXPECT_EQ(p->Supported(), want[i]);
  }
  EXPECT_EQ(reg->PickByPath("a.markdown"), reg->PickByPath("a.md"));
  EXPECT_EQ(reg->PickByPath("a.tsv"), reg->PickByPath("a.csv"));
  for (const char* path : {"a.mdx", "a.html", "a.htm", "a.txt", "a.pdf", "a.rtf", "a.qm"}) {
    EXPECT_EQ(reg->PickByPath(path), nullptr);
    EXPECT_EQ(reg->ParseBytes(path, "").error(), std::string("unsupported format: ") + path);
  }
}

TEST(NewRegistry, CanParseAnswers) {
  auto reg = qp::NewRegistry();
  const std::string zip("PK\x03\x04xxxx", 8), cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), text = "hello";
  // The reader column is a path that picks the reader; name and data are what CanParse is asked.
  // The .docx reader accepts a foreign name if the data is a zip. The .doc reader refuses the
  // 8-byte zip but accepts the bare 4-byte signature. For .ppt and .xls the right name with wrong
  // data is refused, while .xlsx, .pptx, .md and .csv names pass with no data.
  struct {
    const char* reader;
    const char* name;
    std::string data;
    bool want;
  } cases[] = {
      {"a.docx", "X.DOCX", text, true},   {"a.docx", "x.bin", zip, true},    {"a.docx", "x.bin", "PK", false},
      {"a.doc", "x.doc", cfb, true},      {"a.doc", "X.DOC", text, true},    {"a.doc", "x.doc", zip, false},
      {"a.doc", "x.doc", "PK\x03\x04", true},
      {"a.xlsx", "x.XLSX", "", true},     {"a.xlsx", "x.xls", "", false},    {"a.pptx", "x.pptx", "", true},
      {"a.ppt", "x.ppt", cfb, true},      {"a.ppt", "x.ppt", text, false},   {"a.ppt", "x.ppt", zip, false},
      {"a.xls", "x.XLS", cfb, true},      {"a.xls", "x.xls", "PK", false},   {"a.md", "x.Markdown", "", true},
      {"a.md", "x.mdx", "", false},       {"a.csv", "x.TSV", "", true},      {"a.csv", "x.txt", "", false},
  };
  for (const auto& c : cases) {
    auto p = reg->PickByPath(c.reader);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->CanParse(c.name, c.data), c.want) << c.reader << " " << c.name;
  }
}

}  // namespace
