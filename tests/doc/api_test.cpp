// Through the local HTTP API: /api/doc/local on the Word fixtures and
// /api/doc/open with the RTF fixture uploaded as report.doc return the
// documents the reader gives when called directly (the committed goldens for
// the Word files); an opened .doc saved through /api/doc/save reads back in
// python-docx with its headings, table cells and footnote texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "../server/client.h"
#include "base/files.h"
#include "core/json.h"
#include "parser/doc/doc_parser.h"
#include "parser/registry.h"
#include "server/api/server.h"

using nlohmann::json;

namespace {

// What the reader returns when called without the server, in the JSON form the routes answer with.
struct Direct {
  json document, warnings;
};

// Encodes the result and parses it again, so that comparisons go by JSON value and not by key
// order or spacing.
Direct direct(const std::string& bytes) {
  auto r = quillmere::parser::doc::readDoc(bytes);
  EXPECT_TRUE(r.ok());
  return {json::parse(quillmere::core::EncodeDocument(r->document)),
          json::parse(quillmere::core::EncodeWarnings(r->warnings))};
}

// A list without entries may arrive as null. It is turned into an empty array so that it equals
// the lists of the reader and the goldens. The body must have the key, since a const lookup does
// not add a missing one.
json warningsOf(const json& body) { return body["warnings"].is_null() ? json::array() : body["warnings"]; }

// A running server with a temporary folder of its own. If the start fails, server stays null, so
// tests assert on it before they send a request.
struct Api {
  std::string tmp;
  std::shared_ptr<quillmere::parser::Registry> registry;
  std::unique_ptr<quillmere::server::api::Server> server;
  Api() {
    char tmpl[] = "/tmp/qm-doc-api-XXXXXX";
    tmp = ::mkdtemp(tmpl);
    ::setenv("TMPDIR", tmp.c_str(), 1);  // the upload copies go here
    registry = quillmere::parser::NewRegistry();
    quillmere::server::api::Handler handler;
    // The handler holds a plain pointer, so the registry must outlive the server. It is kept as a
    // member for that reason.
    handler.Parsers = registry.get();
    auto s = quillmere::server::api::StartServer(handler);
    EXPECT_TRUE(s.ok()) << s.error();
    if (s.ok()) server = std::move(*s);
  }
  ~Api() {
    // Stop the server first, so that it no longer uses the registry or the folder when they go.
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  // The path travels in the query string and is therefore percent-encoded. Parsing without
  // exceptions turns a bad body into a discarded value, so the test fails on a comparison instead
  // of a throw.
  json local(const std::string& path) {
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    auto r = qmtest::request(server->port(), q);
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false);
  }
  // Saves a model through the route as .docx under tmp; the path, or "" when the save fails.
  std::string save(const json& doc, const std::string& name) {
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/save";
    q.headers = {{"Content-Type", "application/json"}};
    q.body = doc.dump();
    auto r = qmtest::request(server->port(), q);
    EXPECT_EQ(r.status, 200) << r.body;
    std::string path = tmp + "/" + name + ".docx";
    // The response body is the .docx itself, so its bytes are written out unchanged.
    if (r.status != 200 || !quillmere::base::writeFile(path, r.body).ok()) return "";
    return path;
  }
};

// Starts from the source folder set at build time, so the tests do not depend on the working
// directory.
const std::string kFixtures = std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/";

// Collects only standard output. Callers add 2>&1 so that a Python error lands in the text, where
// it fails to parse as JSON and is printed with the failure.
std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(DocApi, LocalAndOpenRoutesReturnTheReadersDocuments) {
  char tmpl[] = "/tmp/qm-doc-api-XXXXXX";
  std::string tmp = ::mkdtemp(tmpl);
  ::setenv("TMPDIR", tmp.c_str(), 1);  // the upload copies go here
  auto registry = quillmere::parser::NewRegistry();
  quillmere::server::api::Handler handler;
  handler.Parsers = registry.get();
  auto server = quillmere::server::api::StartServer(handler);
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string dir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/";

  {
    std::string path = dir + "lo.doc";
    auto want = direct(*quillmere::base::readFile(path));
    qmtest::Req q;
    q.target = "/api/doc/local?path=" + qmtest::percentEncode(path);
    auto r = qmtest::request((*server)->port(), q);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = json::parse(r.body);
    EXPECT_EQ(body["document"], want.document);
    EXPECT_EQ(warningsOf(body), want.warnings);
    // A fixed text as well, because the comparison above would also hold if both sides had lost
    // the same content.
    EXPECT_EQ(body["document"]["blocks"][0]["inline"][0]["content"], "Quarterly Field Report");
  }
  {
    std::string rtf = *quillmere::base::readFile(dir + "lo.rtf");
    auto want = direct(rtf);
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/open";
    q.headers = {{"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}};
    // The RTF bytes carry a .doc name, so the name alone cannot tell the format. The line break
    // before the closing boundary belongs to the boundary and not to the file.
    q.body = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"report.doc\"\r\n"
             "Content-Type: application/msword\r\n\r\n" + rtf + "\r\n--XbOuNdArY--\r\n";
    auto r = qmtest::request((*server)->port(), q);
    ASSERT_EQ(r.status, 200) << r.body;
    json body = json::parse(r.body);
    EXPECT_EQ(body["document"], want.document);
    EXPECT_EQ(warningsOf(body), json::array());
    EXPECT_EQ(body["document"]["blocks"][4]["inline"][0]["content"], "这是一个中文段落，用于测试编码。调查覆盖了三个地区。");
    // contains is also true for a null value, so the key has to be absent altogether.
    EXPECT_FALSE(body["document"].contains("pageNumber"));
  }
  {
    // A damaged file is the reader's error, as 422.
    qmtest::Req q;
    q.method = "POST";
    q.target = "/api/doc/open";
    q.headers = {{"Content-Type", "multipart/form-data; boundary=XbOuNdArY"}};
    q.body = "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"broken.doc\"\r\n\r\n"
             "not a word file\r\n--XbOuNdArY--\r\n";
    auto r = qmtest::request((*server)->port(), q);
    EXPECT_EQ(r.status, 422) << r.body;
    // Bytes that are not RTF are taken for a Word container, so the message starts with that step.
    EXPECT_EQ(json::parse(r.body)["error"].get<std::string>().rfind("open ole container: ", 0), 0u) << r.body;
  }
  // The server goes before the folder it works in and before the registry, which is still in scope
  // here.
  server->reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
}

TEST(DocApi, LocalGivesTheGoldenDocuments) {
  Api api;
  ASSERT_TRUE(api.server);
  for (const char* name : {"lo", "format", "pandoc"}) {
    json golden = json::parse(*quillmere::base::readFile(kFixtures + name + ".doc.json"));
    json body = api.local(kFixtures + name + ".doc");
    EXPECT_EQ(body["document"], golden["document"]) << name;
    EXPECT_EQ(warningsOf(body), golden["warnings"]) << name;
  }
}

TEST(DocApi, SavedDocumentsKeepHeadingsCellsAndNotesInPythonDocx) {
  Api api;
  ASSERT_TRUE(api.server);
  std::vector<std::string> names = {"format", "pandoc"};
  std::map<std::string, json> opened;
  // Both saved files are passed to one run of the script, which answers with a single JSON object
  // keyed by file path. The single quotes keep the shell from splitting paths that hold spaces.
  std::string cmd = "/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) + "/tests/doc/read_saved_docx.py'";
  for (const auto& name : names) {
    json doc = api.local(kFixtures + name + ".doc")["document"];
    opened[name] = doc;
    std::string path = api.save(doc, name);
    ASSERT_FALSE(path.empty()) << name;
    cmd += " '" + path + "'";
  }
  std::string out = runCommand(cmd + " 2>&1");
  json all = json::parse(out, nullptr, false);
  ASSERT_FALSE(all.is_discarded()) << out;

  // Joins the plain runs of a paragraph. An inline that has a type is left out even when it has
  // content.
  auto text = [](const json& inlines) {
    std::string s;
    for (const auto& in : inlines)
      if (in.contains("content") && !in.contains("type")) s += in["content"].get<std::string>();
    return s;
  };
  for (const auto& name : names) {
    // Const, so a lookup cannot add a missing key; optional keys are therefore tested with
    // contains or read through value.
    const json& doc = opened[name];
    // The three lists are built from the opened model in the shape the script reports, so each can
    // be compared as a whole.
    json headings = json::array(), tables = json::array(), notes = json::array();
    for (const auto& b : doc["blocks"]) {
      // The .docx writer's heading styles stop at Heading 6.
      if (b.contains("level"))
        headings.push_back({"Heading " + std::to_string(std::min(6, b["level"].get<int>())), text(b["inline"])});
      if (b.contains("rows")) {
        json rows = json::array();
        for (const auto& row : b["rows"]) {
          json cells = json::array();
          // A cell is listed once for each column it spans, as python-docx lists merged cells:
          // with a colSpan of 3 its text appears three times. The lower bound of 1 keeps a cell
          // whose span is given as 0.
          for (const auto& cell : row)
            for (int k = 0; k < std::max(1, cell.value("colSpan", 1)); ++k) {
              // A cell's paragraphs, one a line.
              std::string t;
              for (const auto& p : cell.value("blocks", json::array())) t += (t.empty() ? "" : "\n") + text(p["inline"]);
              // Cells come in two forms, with blocks or with a plain inline list. Two paragraphs
              // "a" and "b" become one text with a line break between them.
              cells.push_back(cell.contains("blocks") ? t : text(cell.value("inline", json::array())));
            }
          rows.push_back(cells);
        }
        tables.push_back(rows);
      }
      if (b.value("type", "") == "footnote_section")
        for (const auto& item : b["items"]) notes.push_back(text(item["inline"]));
    }
    // A path missing from the output gives null here, which fails the comparisons below without
    // throwing.
    json got = all[api.tmp + "/" + name + ".docx"];
    EXPECT_EQ(got["headings"], headings) << name;
    EXPECT_EQ(got["tables"], tables) << name;
    EXPECT_EQ(got["footnotes"], notes) << name;
    // Guards against empty lists matching empty lists: each file must hold at least one heading,
    // one table and one note.
    EXPECT_FALSE(headings.empty() || tables.empty() || notes.empty()) << name;
  }
  EXPECT_EQ(all[api.tmp + "/format.docx"]["headings"].size(), 9u);
  EXPECT_EQ(all[api.tmp + "/format.docx"]["footnotes"], json({"First note text.", "第二个脚注。"}));
}

// What the content checker (frontend/e2e/lib/docx_facts.py) finds in a
// .docx, or in the flat ODF LibreOffice wrote of the .doc it read.
json contentFacts(const std::string& path) {
  std::string out = runCommand("/usr/bin/python3 '" + std::string(QM_SOURCE_DIR) +
                               "/frontend/e2e/lib/docx_facts.py' '" + path + "' 2>&1");
  json facts = json::parse(out, nullptr, false);
  EXPECT_FALSE(facts.is_discarded()) << path << ": " << out;
  // Output that does not parse gives an empty object, so the caller's lookups find null and fail
  // as ordinary checks.
  return facts.is_discarded() ? json::object() : facts["content"];
}

// LibreOffice's .doc opened and saved through the routes: the saved .docx
// holds every link (to an address and to a place), list level, cell
// paragraph and picture LibreOffice finds in the .doc, and the same text.
TEST(DocApi, SavedFileKeepsLinksLevelsCellsAndPictures) {
  Api api;
  ASSERT_TRUE(api.server);
  std::string path = api.save(api.local(kFixtures + "keeps.doc")["document"], "keeps");
  ASSERT_FALSE(path.empty());
  // The same checker reads both files, which brings .docx and flat ODF to one shape that can be
  // compared directly.
  json got = contentFacts(path), was = contentFacts(kFixtures + "keeps.doc.fodt");
  // A key missing on both sides would compare equal as null. The fixed values below rule that out
  // for links, list items, tables and pictures.
  for (const char* key : {"links", "listItems", "tables", "pictures", "flow"}) EXPECT_EQ(got[key], was[key]) << key;
  // Pairs that start with a string make a JSON object here, while the plain strings in the checks
  // below make arrays. A link to a place in the document has a target starting with #.
  EXPECT_EQ(got["links"][1], json({{"text", "to the results"}, {"target", "#results"}}));
  EXPECT_EQ(got["listItems"].size(), 7u);
  // The indexes are table, row and cell. The cell holds a list of paragraphs, so its three lines
  // must stay apart and not merge into one.
  EXPECT_EQ(got["tables"][0][0][1], json({"€17,542", "34,000", "3,508"}));
  EXPECT_EQ(got["tables"][1][0].size(), 7u);
  EXPECT_EQ(got["pictures"], json({"body", "cell"}));
}

}  // namespace
