// The generation routes through the real server on loopback: the shared
// conventions (400s, headers), the examples, and the workbook route's checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cctype>
#include <cstdio>
#include <set>

#include "builders/xlsbuilder/workbook.h"
#include "parser/xlsx/workbook_json.h"
#include "fake_library.h"
#include "support.h"

namespace {

using nlohmann::ordered_json;

// The shape shared by the refusals: a JSON object whose "error" is a non-empty string, and no
// download header. `needle` is a case-sensitive substring of the message; an empty one skips that
// check. A failed ASSERT returns from this helper only, so the calling test goes on to its next
// case.
void expectError(const qmtest::Reply& r, int status, const std::string& needle = "") {
  EXPECT_EQ(r.status, status) << r.body;
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
  // With exceptions turned off, a body that is not JSON becomes a discarded value, so the next
  // check fails and prints the body instead of throwing.
  auto j = ordered_json::parse(r.body, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r.body;
  // On an object without "error", operator[] adds a null, which fails this check. On an array or a
  // string it would throw, so is_object() has to be asserted first.
  ASSERT_TRUE(j["error"].is_string()) << r.body;
  EXPECT_FALSE(j["error"].get<std::string>().empty());
  if (!needle.empty()) {
    EXPECT_NE(j["error"].get<std::string>().find(needle), std::string::npos) << r.body;
  }
  EXPECT_FALSE(r.hasHeader("Content-Disposition"));
}

// Three kinds of bad body: nothing at all, text that does not parse, and JSON with a value of the
// wrong type. For the last kind the message must name the struct and field: level "1" is not
// converted to a number, and 1.5 is not cut down to 1.
TEST(GenerationRoutes, BadRequestsAre400WithAnError) {
  struct Case {
    const char* body;
    const char* needle;
  } cases[] = {
      {"", "empty request body"},
      {"{\"title\": \"x\"", "json"},
      {"not json", "json"},
      {R"({"elements": [{"type": "heading", "level": "1"}]})", "DocElement.level"},
      {R"({"elements": [{"type": "heading", "level": 1.5}]})", "DocElement.level"},
      {R"({"pageNum": 1})", "DocSpec.pageNum"},
  };
  for (const auto& c : cases) {
    // Failures are reported at lines inside expectError, so the trace is what tells which body was
    // sent.
    SCOPED_TRACE(c.body);
    expectError(qmgen::post("/api/lib/doc/create", c.body), 400, c.needle);
  }
  expectError(qmgen::post("/api/lib/xls/create", ""), 400, "empty request body");
  // One sheet with one row whose only cell is an object. The message names the whole `rows` field.
  expectError(qmgen::post("/api/lib/xls/create", R"({"sheets": [{"rows": [[{}]]}]})"), 400, "XlsSheetSpec.rows");
  expectError(qmgen::post("/api/lib/xls/create", R"({"sheets": [{"colWidths": {"A": 1.5}}]})"), 400,
              "XlsSheetSpec.colWidths");
}

// The title reaches the reply in three places, each with its own rules. In the third case the
// plain filename drops the quote, CR and LF and turns the backslash into "_". The filename* form
// drops the backslash too and writes ": " as %3A%20. The four Chinese characters become four
// underscores in the plain form and twelve encoded bytes in the other.
TEST(GenerationRoutes, DownloadNamesCannotAddHeaders) {
  struct Case {
    std::string title;
    std::string disposition;
  } cases[] = {
      {"", "attachment; filename=\"untitled.docx\"; filename*=UTF-8''untitled.docx"},
      {"Report", "attachment; filename=\"Report.docx\"; filename*=UTF-8''Report.docx"},
      {"a\"b\r\nX-Injected: 1\\c", "attachment; filename=\"abX-Injected: 1_c.docx\"; filename*=UTF-8''abX-Injected%3A%201c.docx"},
      {"季度报告", "attachment; filename=\"____.docx\"; filename*=UTF-8''%E5%AD%A3%E5%BA%A6%E6%8A%A5%E5%91%8A.docx"},
      {"Q1/Q2\\draft", "attachment; filename=\"Q1_Q2_draft.docx\"; filename*=UTF-8''Q1%2FQ2draft.docx"},
  };
  for (const auto& c : cases) {
    // Building the request through the JSON library escapes the quotes, line breaks and
    // backslashes, so the server receives the title exactly as the table has it.
    ordered_json spec = {{"title", c.title}};
    auto r = qmgen::post("/api/lib/doc/create", spec.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("Content-Disposition"), c.disposition);
    // If the CR LF of the third title got into the header block, the rest of the title would be
    // read as a header of this name.
    EXPECT_FALSE(r.hasHeader("X-Injected"));
    EXPECT_EQ(r.header("Content-Type"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    // The document's own title property keeps the characters that the file name loses, and an
    // empty title becomes "Untitled" with a capital, unlike the file name.
    auto core = qmgen::parse(qmgen::unzip(r.body).at("docProps/core.xml"));
    // XML readers turn a CR LF in text into one LF.
    std::string title = c.title.empty() ? "Untitled" : c.title;
    if (auto cr = title.find("\r\n"); cr != std::string::npos) title.erase(cr, 1);
    EXPECT_EQ(qmgen::first(core, "dc:title")->text, title);
  }
}

TEST(GenerationRoutes, ExamplesAreTheSameBytesInSortedOrder) {
  auto a = qmgen::get("/api/lib/examples");
  auto b = qmgen::get("/api/lib/examples");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(a.body, b.body);
  // ordered_json keeps the keys as the body lists them. Plain nlohmann::json would sort them
  // itself, and the order check below could not fail.
  auto j = ordered_json::parse(a.body);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"doc", "pdf", "ppt", "print_doc", "print_ppt", "print_xls", "xls"}));
}

// A file name as the filename* parameter writes it.
static std::string percentEncoded(const std::string& name) {
  std::string out;
  // The bytes must be unsigned: isalnum is undefined for negative values, and a signed byte would
  // print as more than two hex digits. 季 has the bytes E5 AD A3 and gives %E5%AD%A3.
  for (unsigned char c : name) {
    if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for "%", two hex digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Every example goes to its route. Routes still waiting for their builder
// answer 501; each leaves `pending` when it lands and must then give a file.
TEST(GenerationRoutes, EveryExamplePostedToItsRoute) {
  // While this set is empty, each route in the table must answer 200 with a file.
  const std::set<std::string> pending = {};
  struct Route {
    const char* key;
    const char* path;
    const char* contentType;
    const char* fileName;
  } routes[] = {
      {"doc", "/api/lib/doc/create", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "示例报告.docx"},
      {"xls", "/api/lib/xls/create", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       "spreadsheet.xlsx"},
      {"ppt", "/api/lib/ppt/create", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
       "示例演示.pptx"},
      {"pdf", "/api/lib/pdf/create", "application/pdf", "示例 PDF 报告.pdf"},
      {"print_doc", "/api/lib/doc/print", "application/pdf", "打印报告_print.pdf"},
      {"print_ppt", "/api/lib/ppt/print", "application/pdf", "打印演示_print.pdf"},
      {"print_xls", "/api/lib/xls/print", "application/pdf", "spreadsheet_print.pdf"},
  };
  auto examples = ordered_json::parse(qmgen::get("/api/lib/examples").body);
  for (const auto& r : routes) {
    SCOPED_TRACE(r.key);
    const auto& ex = examples[r.key];
    // An entry is either a wrapper with the request under "example" or the request itself.
    const auto& body = ex.contains("example") ? ex["example"] : ex;
    if (ex.contains("endpoint")) {
      EXPECT_EQ(ex["endpoint"], std::string("POST ") + r.path);
    }
    auto reply = qmgen::post(r.path, body.dump());
    if (pending.count(r.key)) {
      EXPECT_EQ(reply.status, 501) << reply.body;
      continue;
    }
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), r.contentType);
    // Only the filename* part is compared, since it carries the full name even when it is not
    // ASCII. Print routes put "_print" before the extension.
    EXPECT_NE(reply.header("Content-Disposition").find("filename*=UTF-8''" + percentEncoded(r.fileName)),
              std::string::npos)
        << reply.header("Content-Disposition");
    if (std::string(r.contentType) == "application/pdf") {
      EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
    } else {
      // Office files are zip packages. parse() reports a part that is not well-formed through its
      // own checks, so its result is not needed here.
      for (const auto& [name, text] : qmgen::unzip(reply.body))
        if (name.ends_with(".xml") || name.ends_with(".rels")) qmgen::parse(text);
    }
  }
}

// Each body is well-typed JSON, so it gets past the field checks of the earlier test and is
// refused for what a workbook can hold. Sheet names are compared without regard to case, the long
// name has 34 characters, and XFE is the column just after XFD, the last one.
TEST(GenerationRoutes, WorkbookRequestsAreCheckedBeforeAnythingIsBuilt) {
  struct Case {
    const char* body;
    const char* needle;
  } cases[] = {
      {R"({"sheets": [{"name": "Q1/Q2"}]})", "\"Q1/Q2\""},
      {R"({"sheets": [{"name": "Data"}, {"name": "data"}]})", "repeats sheet 1"},
      {R"({"sheets": [{"name": "0123456789012345678901234567890123"}]})", "at most 31 characters"},
      {R"({"sheets": [{"name": "S", "freeze": "XFE2"}]})", "freeze \"XFE2\""},
      {R"({"sheets": [{"name": "S", "colWidths": {"AAAA": 3}}]})", "colWidths key \"AAAA\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    expectError(qmgen::post("/api/lib/xls/create", c.body), 400, c.needle);
  }
  // A valid request is answered with a workbook of the in-memory library.
  auto real = qmgen::post("/api/lib/xls/create", R"({"sheets": [{"name": "S", "headers": ["a"]}]})");
  ASSERT_EQ(real.status, 200) << real.body;
  auto back = quillmere::parser::xlsx::ReadXLSXBytes(real.body);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_NE(back->find(R"("name":"S")"), std::string::npos) << *back;
  // "0-0" is the first row and first column counted from zero. The header cell comes back bold
  // although the request asked for no style.
  EXPECT_NE(back->find(R"("0-0":{"value":"a","bold":true)"), std::string::npos) << *back;

  // With a library behind the layer, the route answers with its bytes.
  quillmere::builders::xlsbuilder::SetLibraryFactoryForTest([] { return std::make_unique<qmgen::FakeLibrary>(); });
  auto r = qmgen::post("/api/lib/xls/create",
                       R"({"sheets": [{"name": "Sales", "headers": ["n"], "rows": [["007"]], "freeze": "A2"},
                                      {"name": "Costs"}]})");
  // The factory is shared by the whole process, so it is reset before the first ASSERT: a failed
  // ASSERT leaves the test at once and would keep the fake in place for later tests.
  quillmere::builders::xlsbuilder::SetLibraryFactoryForTest(nullptr);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"spreadsheet.xlsx\"; filename*=UTF-8''spreadsheet.xlsx");
  // The fake's bytes are its call log. The header takes row 1, so "007" lands in R2C1 with its
  // zeros kept, and freezing at A2 holds one row (y=1) and no column (x=0).
  EXPECT_EQ(r.body,
            "rename 0 Sales\ntext 0 R1C1 n\nstyle 1 bold=1 pattern/1 #EEEEEE\napply 0 R1C1 1\ntext 0 R2C1 007\n"
            "panes 0 frozen x=0 y=1 A2 bottomLeft\nadd Costs\n");
}

}  // namespace
