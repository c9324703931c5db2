#include <gtest/gtest.h>

#include "base/files.h"
#include "core/json.h"
#include "parser/csv/csv_parser.h"

namespace {

// The cells' texts, row by row.
std::vector<std::vector<std::string>> cells(const quillmere::core::Document& d) {
  std::vector<std::vector<std::string>> out;
  const auto* t = d.blocks.at(0).as<quillmere::core::Table>();
  if (!t) return out;
  for (const auto& row : t->rows) {
    out.emplace_back();
    for (const auto& c : row) {
      EXPECT_EQ(c.inlines.size(), 1u);
      out.back().push_back(c.inlines.at(0).as<quillmere::core::Text>()->content);
    }
  }
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

// What WriteJson hands on, joined; "error: ..." when it refuses.
std::string written(const quillmere::parser::csv::CsvParser& p, std::string_view in, size_t* pieces = nullptr) {
  std::string out;
  auto w = p.WriteJson(in, [&](std::string_view piece) {
    out.append(piece);
    if (pieces) ++*pieces;
  });
  if (!w.ok()) return "error: " + w.error() + (out.empty() ? "" : " after output");
  EXPECT_TRUE(w->empty());
  return out;
}

TEST(Csv, RecordsAndFields) {
  struct {
    const char* name;
    std::string in;
    Rows want;
  } cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"ragged and no final newline", "a,b,c\n1\n,", {{"a", "b", "c"}, {"1"}, {"", ""}}},
      {"tab when the first line has one", "a\tb,c\n1\t2", {{"a", "b,c"}, {"1", "2"}}},
      {"tab only later stays comma", "a,b\nc\td", {{"a", "b"}, {"c\td"}}},
      {"quotes, doubled quotes, separators inside", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
      {"quoted field over lines", "\"line1\nline2\",x\n", {{"line1\nline2", "x"}}},
      {"crlf lines", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"crlf inside quotes becomes lf", "\"a\r\nb\"\r\n", {{"a\nb"}}},
      {"empty lines skipped", "\n\na\n\n\nb\n", {{"a"}, {"b"}}},
      {"stray quote in a bare field is text", "a\"b,c\n", {{"a\"b", "c"}}},
      {"stray quote after a quoted part keeps the field open", "\"a\"b,c\n\"x", {{"a\"b,c\n\"x"}}},
      {"unterminated quote runs to the end", "\"abc\ndef", {{"abc\ndef"}}},
      {"spaces kept", " a , b \n", {{" a ", " b "}}},
      {"byte-order mark dropped", "\xEF\xBB\xBFname,age\n", {{"name", "age"}}},
      {"lone cr is text", "a\rb,c\n", {{"a\rb", "c"}}},
      {"utf-8", "名字,年龄\n张三,30\n", {{"名字", "年龄"}, {"张三", "30"}}},
  };
  quillmere::parser::csv::CsvParser p;
  for (const auto& c : cases) {
    auto r = p.Parse(c.in);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(cells(r->document), c.want) << c.name;
    EXPECT_EQ(written(p, c.in), quillmere::core::EncodeDocument(r->document)) << c.name;
  }
}

TEST(Csv, DocumentShape) {
  quillmere::parser::csv::CsvParser p;
  auto r = p.Parse("a,b\n");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_EQ(quillmere::core::EncodeDocument(r->document),
            R"({"meta":{"title":"Sheet1"},"blocks":[{"rows":[[{"inline":[{"content":"a"}]},{"inline":[{"content":"b"}]}]],"style":"Sheet1"}]})");
  // No records: one empty row.
  for (const char* empty : {"", "\n\n", "\r\n"}) {
    auto e = p.Parse(empty);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(quillmere::core::EncodeDocument(e->document),
              R"({"meta":{"title":"Sheet1"},"blocks":[{"rows":[[]],"style":"Sheet1"}]})")
        << empty;
    EXPECT_EQ(written(p, empty), quillmere::core::EncodeDocument(e->document)) << empty;
  }
}

}  // namespace

namespace {

// Files written by Python's csv module read back as Python reads them.
TEST(Csv, FilesWrittenByPythonCsv) {
  const std::string dir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/csv/";
  quillmere::parser::csv::CsvParser p;
  for (const char* name : {"excel.csv", "excel-tab.tsv"}) {
    auto data = quillmere::base::readFile(dir + name);
    auto want = quillmere::base::readFile(dir + name + ".json");
    ASSERT_TRUE(data.ok() && want.ok()) << name;
    auto r = p.Parse(*data);
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(cells(r->document), nlohmann::json::parse(*want).get<Rows>()) << name;
  }
}

}  // namespace

namespace {

// Files from Chinese locales are GB18030 as a whole; UTF-8 stays as it is,
// and bytes that are neither keep their UTF-8 reading.
TEST(Csv, LegacyChineseBytesAreDecodedOncePerFile) {
  quillmere::parser::csv::CsvParser p;
  auto gb = quillmere::base::readFile(std::string(QM_SOURCE_DIR) + "/tests/fixtures/csv/gb18030.csv");
  ASSERT_TRUE(gb.ok());
  auto r = p.Parse(*gb);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(cells(r->document), (Rows{{"姓名", "城市", "金额"}, {"张三", "北京", "12.5"}, {"李四", "上海", "1,000"}}));
  EXPECT_EQ(written(p, *gb), quillmere::core::EncodeDocument(r->document));

  auto utf8 = p.Parse("名,值\n张三,1\n");
  ASSERT_TRUE(utf8.ok());
  EXPECT_EQ(cells(utf8->document), (Rows{{"名", "值"}, {"张三", "1"}}));

  // A lone 0xFF is no GB18030 either: the file is read as before.
  auto neither = p.Parse("a,\xFF\n");
  ASSERT_TRUE(neither.ok());
  EXPECT_EQ(cells(neither->document)[0][0], "a");
}

}  // namespace

namespace {

// The reader is bounded by the text of its model, not by a count of cells:
// 100 000 records of 20 short fields open (written as read, in pieces); a
// file whose model text is past the cap is refused before any of it.
TEST(Csv, BoundedByTheTextOfItsModel) {
  std::string line;
  for (int c = 0; c < 20; ++c) line += (c ? ",v" : "v") + std::to_string(c);
  line += '\n';
  std::string big;
  big.reserve(line.size() * 100000);
  for (int r = 0; r < 100000; ++r) big += line;
  quillmere::parser::csv::CsvParser p;
  size_t pieces = 0;
  const std::string json = written(p, big, &pieces);
  ASSERT_EQ(json.rfind("{\"meta\"", 0), 0u) << json.substr(0, 200);
  EXPECT_GT(pieces, 1u);
  size_t rows = 1;
  for (size_t at = json.find("]},{\"inline\":[{\"content\":\"v19\"}]}],["); at != std::string::npos;
       at = json.find("]},{\"inline\":[{\"content\":\"v19\"}]}],[", at + 1))
    ++rows;
  EXPECT_EQ(rows, 100000u);

  const std::string small = "name,text\nx," + std::string(3000, 'y') + "\n";
  quillmere::parser::csv::CsvParser capped(2048);
  auto refused = capped.Parse(small);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "document too large");
  EXPECT_EQ(written(capped, small), "error: document too large");
  EXPECT_TRUE(capped.Parse("name,text\nx,y\n").ok());
}

}  // namespace
