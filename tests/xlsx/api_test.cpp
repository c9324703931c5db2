// /api/xlsx/read through the real server on loopback with the real reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../app/temp_dir.h"
#include "../server/client.h"
#include "helpers.h"
#include "app/app.h"
#include "base/files.h"
#include "parser/registry.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/xlsx_parser.h"
#include "server/api/routes.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

// QM_SOURCE_DIR is a string literal supplied by the build, and the trailing slash lets tests
// append a fixture's name directly.
const std::string kDir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx/";

// Each test gets a fresh registry, server and scratch directory. The handler keeps only a raw
// pointer to the registry, so registry_ must outlive server_: it is declared earlier, hence
// destroyed later, and TearDown drops the server explicitly first.
class XlsxApi : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = quillmere::parser::NewRegistry();
    handler_.Parsers = registry_.get();
    auto s = quillmere::server::api::StartServer(handler_);
    ASSERT_TRUE(s.ok()) << s.error();
    server_ = std::move(s).value();
    // mkdtemp writes the chosen name over the X's in place, so the template has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/qm-xlsx-api-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    tmp_ = tmpl;
  }
  void TearDown() override {
    // The server goes before the directory, so it is gone by the time the files it was asked to
    // read are removed.
    server_.reset();
    std::system(("rm -rf '" + tmp_ + "'").c_str());
  }
  // An empty path sends no query string at all, which is how a test reaches the "missing path"
  // answer; any other path is percent-encoded into ?path=.
  qmtest::Reply get(const std::string& path) {
    qmtest::Req q;
    q.target = "/api/xlsx/read" + (path.empty() ? std::string() : "?path=" + qmtest::percentEncode(path));
    return qmtest::request(server_->port(), q);
  }

  std::shared_ptr<quillmere::parser::Registry> registry_;
  quillmere::server::api::Handler handler_;
  std::unique_ptr<quillmere::server::api::Server> server_;
  std::string tmp_;
};

TEST_F(XlsxApi, AnswersTheWorkbookJson) {
  const std::string path = kDir + "lo/layout.xlsx";
  auto direct = quillmere::parser::xlsx::ReadXLSX(path);
  ASSERT_TRUE(direct.ok()) << direct.error();
  auto r = get(path);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole workbook texts, as
  // EXPECT_EQ would.
  EXPECT_TRUE(r.body == *direct);
  EXPECT_EQ(json::parse(r.body)["sheets"].size(), 4u);
}

// The status tells three failures apart: 400 when no path is given, 404 when the file does not
// exist, and 422 when it exists but cannot be opened as an xlsx.
TEST_F(XlsxApi, RefusesWhatIsNoWorkbook) {
  auto missing = get("");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(json::parse(missing.body)["error"], "missing path");

  auto gone = get(tmp_ + "/none.xlsx");
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(json::parse(gone.body)["error"], "stat " + tmp_ + "/none.xlsx: no such file or directory");

  auto whole = quillmere::base::readFile(kDir + "layout.xlsx");
  ASSERT_TRUE(whole.ok());
  // A zip's central directory lies at the end of the file, so keeping only the first half leaves
  // the package without its index.
  ASSERT_TRUE(quillmere::base::writeFile(tmp_ + "/cut.xlsx", whole->substr(0, whole->size() / 2)).ok());
  ASSERT_TRUE(quillmere::base::writeFile(tmp_ + "/table.csv", "a,b\n1,2\n").ok());
  for (const std::string& p : {kDir + "lo/formats.xls", tmp_ + "/table.csv", tmp_ + "/cut.xlsx"}) {
    auto r = get(p);
    EXPECT_EQ(r.status, 422) << p;
    std::string err = json::parse(r.body)["error"];
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message free to differ by file.
    EXPECT_EQ(err.rfind("open xlsx: ", 0), 0u) << p << ": " << err;
  }
}

// The answer is streamed in pieces as the reader makes it, and a workbook
// past the JSON cap is refused before any piece: 422, never a 200 that
// breaks off. The first sheet alone is several pieces long, so a refusal
// found only at the second would come after output had begun.
TEST_F(XlsxApi, StreamsAndRefusesAWorkbookPastTheCapBeforeAnyOfIt) {
  xlsxtest::Book b;
  std::string rows;
  for (int r = 1; r <= 4000; ++r)
    rows += xlsxtest::row(r, "<c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>row " + std::to_string(r) +
                                   "</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c>");
  b.sheets = {{"First", xlsxtest::sheetXml(xlsxtest::sheetData(rows))},
              {"Second", xlsxtest::sheetXml(xlsxtest::sheetData(rows + rows))}};
  const std::string path = tmp_ + "/two.xlsx";
  ASSERT_TRUE(quillmere::base::writeFile(path, xlsxtest::package(b)).ok());
  auto whole = quillmere::parser::xlsx::ReadXLSX(path);
  ASSERT_TRUE(whole.ok()) << whole.error();
  // Parsing and dumping again sorts the keys, so this is not the reader's exact text; only its
  // length is used, as a measure of the first sheet's share.
  auto first = json::parse(*whole)["sheets"][0].dump();
  ASSERT_GT(first.size(), size_t(768) << 10) << "the first sheet must span several pieces";

  auto ok = get(path);
  ASSERT_EQ(ok.status, 200) << ok.body.substr(0, 200);
  EXPECT_EQ(ok.header("transfer-encoding"), "chunked");
  EXPECT_EQ(ok.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(ok.body == *whole);

  // The caps are one byte short of the whole, enough for the first sheet but not for both, and too
  // small for anything. The middle one would catch a reader that checks sizes only as it reaches
  // each sheet.
  for (size_t cap : {whole->size() - 1, first.size() + 100, size_t(10)}) {
    // The cap is set through a free function and not on server_, so it is put back right after the
    // request, before any check and before the next round.
    quillmere::server::api::setBackendsForTest({nullptr, nullptr, cap});
    auto refused = get(path);
    quillmere::server::api::setBackendsForTest({});
    EXPECT_EQ(refused.status, 422) << cap;
    // A chunked header here would mean that streaming had begun before the refusal.
    EXPECT_FALSE(refused.hasHeader("transfer-encoding")) << cap;
    EXPECT_EQ(json::parse(refused.body)["error"], "marshal: workbook JSON larger than " + std::to_string(cap) + " bytes");
  }
  // A cap the text just fits is no refusal.
  quillmere::server::api::setBackendsForTest({nullptr, nullptr, whole->size()});
  auto fits = get(path);
  quillmere::server::api::setBackendsForTest({});
  EXPECT_EQ(fits.status, 200);
  EXPECT_TRUE(fits.body == *whole);
}

// The workbook's JSON answers the additions (names, tables) too.
TEST_F(XlsxApi, AnswersNamesAndTables) {
  // The name entry is compared as a whole object, so an extra key in it fails the test, while for
  // the table only the name is checked.
  auto r = get(kDir + "kept/names.xlsx");
  ASSERT_EQ(r.status, 200) << r.body;
  json j = json::parse(r.body);
  // The raw string needs its own delimiter j because the formula ends in a bracket followed by a
  // quote, which would close a plain R"(...)" too early.
  EXPECT_EQ(j["names"][0], json::parse(R"j({"name":"TotalMonthlyIncome","formula":"SUM(tblIncome[Amount])"})j"));
  EXPECT_EQ(j["sheets"][0]["tables"][0]["name"], "tblIncome");
}

// One 4 KB text in 200 cells: a file of a few KB whose model tables hold
// 800 KB of text. Past the model's text budget both the local open and the
// window's open answer "document too large"; the workbook JSON has its own,
// larger cap and still answers.
TEST(XlsxModelBudget, LocalOpenAndWindowOpenRefuseAModelPastItsTextBudget) {
  xlsxtest::Book b;
  b.sharedStrings = "<sst xmlns=\"" + xlsxtest::kMain + "\"><si><t>" + std::string(4096, 'x') + "</t></si></sst>";
  std::string rows;
  for (int r = 1; r <= 20; ++r) {
    std::string cells;
    // Columns A to J over 20 rows make 200 cells, all pointing at shared string 0: 200 * 4096 =
    // 819,200 bytes of text once each cell is counted.
    for (char col = 'A'; col <= 'J'; ++col)
      cells += std::string("<c r=\"") + col + std::to_string(r) + "\" t=\"s\"><v>0</v></c>";
    rows += xlsxtest::row(r, cells);
  }
  b.sheets = {{"Big", xlsxtest::sheetXml(xlsxtest::sheetData(rows))}};
  qmtest::TempDir dir;
  const std::string path = dir.path("big.xlsx");
  ASSERT_TRUE(quillmere::base::writeFile(path, xlsxtest::package(b)).ok());

  // The first budget is 262,144 bytes, below the 819,200 the cells hold, so it must refuse; the
  // second is the parser's normal limit.
  for (size_t budget : {size_t(256) << 10, quillmere::parser::kMaxModelText}) {
    SCOPED_TRACE(budget);
    // The 1 MiB line only sorts the two budgets. It relies on kMaxModelText being above 1,048,576;
    // a lower limit would make the second round expect a refusal.
    const bool fits = budget > (size_t(1) << 20);
    // The registry is built by hand, not with NewRegistry(), so that its xlsx parser carries this
    // round's budget. The server and the app below share it, so both opens meet the same limit.
    auto registry = std::make_shared<quillmere::parser::Registry>(nullptr, nullptr);
    registry->Register(std::make_shared<quillmere::parser::xlsx::XlsxParser>(budget));
    quillmere::server::api::Handler handler;
    handler.Parsers = registry.get();
    auto server = quillmere::server::api::StartServer(handler);
    ASSERT_TRUE(server.ok()) << server.error();
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    auto local = qmtest::request((*server)->port(), q);
    q.target = "/api/xlsx/read?path=" + qmtest::percentEncode(path);
    auto workbook = qmtest::request((*server)->port(), q);
    EXPECT_EQ(workbook.status, 200);

    quillmere::app::AppOptions o;
    o.dataFolder = dir.path("data");
    o.registry = registry;
    quillmere::app::App app(o);
    auto opened = app.OpenFile(path);
    if (fits) {
      EXPECT_EQ(local.status, 200);
      EXPECT_EQ(json::parse(local.body)["document"]["blocks"][0]["rows"].size(), 20u);
      ASSERT_TRUE(opened.ok()) << opened.error();
    } else {
      EXPECT_EQ(local.status, 422);
      // The refusal must come as a plain answer, not after a chunked one has started.
      EXPECT_FALSE(local.hasHeader("transfer-encoding"));
      EXPECT_EQ(json::parse(local.body)["error"], "document too large");
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error(), "document too large");
    }
  }
}

// The bound operation as the page calls it: JSON arguments, the text back,
// and the error's message for a file that is no workbook.
TEST(XlsxBinding, ReadXLSXAnswersTheSameText) {
  qmtest::TempDir dir;
  quillmere::app::AppOptions o;
  o.dataFolder = dir.path("data");
  o.registry = quillmere::parser::NewRegistry();
  quillmere::app::App app(o);
  // Finds the operation by name and passes the arguments as the text of a JSON array. An unknown
  // name comes back as an error, so a missing binding fails the ok() check with a message.
  auto call = [&](const json& args) -> quillmere::Result<std::string> {
    for (auto& b : app.bindings())
      if (b.name == "ReadXLSX") return b.call(args.dump());
    return quillmere::makeError("no binding");
  };
  const std::string path = kDir + "formats.xlsx";
  auto direct = quillmere::parser::xlsx::ReadXLSX(path);
  ASSERT_TRUE(direct.ok());
  auto r = call(json::array({path}));
  ASSERT_TRUE(r.ok()) << r.error();
  // The workbook text is itself JSON and travels as a JSON string. Parsing once removes only that
  // outer layer, so both sides are strings and the inner text must match byte for byte, key order
  // included.
  EXPECT_EQ(json::parse(*r), json(*direct));  // a JSON text result
  auto bad = call(json::array({kDir + "lo/formats.xls"}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("open xlsx: ", 0), 0u) << bad.error();
}

}  // namespace
