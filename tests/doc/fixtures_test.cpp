// Files made by LibreOffice (see tests/fixtures/make-doc.sh): lo.doc and
// format.doc from hand-written .fodt files, pandoc.doc from Markdown through
// pandoc and LibreOffice, and lo.rtf. Each Word file's model is compared with
// its committed golden (QM_UPDATE_GOLDEN=1 rewrites them), and the golden's
// text with antiword's and with LibreOffice's own reading of the file. The
// raw pass is checked on lo.doc against antiword's words as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "base/files.h"
#include "doc_builder.h"
#include "parser/doc/container.h"
#include "parser/doc/fib.h"
#include "parser/doc/raw_pass.h"
#include "parser/registry.h"

using namespace doctest;
using nlohmann::json;

namespace {

const std::string kDir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/doc/";

std::string fixture(const std::string& name) {
  auto b = quillmere::base::readFile(kDir + name);
  EXPECT_TRUE(b.ok()) << name;
  return b.ok() ? *b : std::string();
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ---- The raw pass ---------------------------------------------------------

// Every Text run's content in reading order (cells included).
void collect(const json& blocks, std::string& out) {
  for (const auto& b : blocks) {
    if (b.contains("rows")) {
      for (const auto& row : b["rows"])
        for (const auto& cell : row) {
          for (const auto& in : cell.value("inline", json::array()))
            if (in.contains("content") && !in.contains("type")) out += in["content"].get<std::string>() + "\n";
        }
      continue;
    }
    for (const auto& in : b.value("inline", json::array()))
      if (in.contains("content") && !in.contains("type")) out += in["content"].get<std::string>();
    out += "\n";
  }
}

// antiword's body (its notes follow a rule line) with its table rules, picture
// and note marks and heading numbers taken away.
std::vector<std::string> antiwordWords() {
  std::string text = fixture("lo.doc.antiword");
  text = text.substr(0, text.find("-----------------------"));
  text = std::regex_replace(text, std::regex(R"(\[pic\]|\[\d+\]|\|)"), " ");
  text = std::regex_replace(text, std::regex(R"((^|\n)\d+(\.\d+)* )"), "$1");
  return words(text);
}

json rawPassBlocks(const std::string& bytes) {
  auto s = quillmere::parser::doc::readStreams(bytes);
  EXPECT_TRUE(s.ok());
  quillmere::parser::doc::ByteView wd(s->wordDocument), table(s->table);
  quillmere::core::Document d;
  d.blocks = quillmere::parser::doc::extractBlocks(wd, table, quillmere::parser::doc::readFib(wd));
  return json::parse(quillmere::core::EncodeDocument(d))["blocks"];
}

TEST(DocFixtures, WordFileThroughTheRawPass) {
  json blocks = rawPassBlocks(fixture("lo.doc"));
  std::string text;
  collect(blocks, text);
  EXPECT_EQ(words(text), antiwordWords());

  // Shape: paragraphs, the centred line, the table's three rows (the merged
  // cell one cell), the two note references, and nothing of the embedded
  // object, the field codes or the footer.
  ASSERT_EQ(blocks.size(), 10u) << blocks.dump();
  EXPECT_EQ(blocks[2]["align"], "center");
  EXPECT_EQ(blocks[4]["inline"][0]["content"], "这是一个中文段落，用于测试编码。调查覆盖了三个地区。");
  EXPECT_EQ(blocks[1]["inline"][1], json({{"type", "footnote"}, {"num", 1}, {"content", ""}}));
  EXPECT_EQ(blocks[4]["inline"][1]["num"], 2);
  EXPECT_EQ(blocks[5]["inline"][0]["content"], "See the online report for details.");
  json rows = blocks[6]["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[1].size(), 2u);
  EXPECT_EQ(rows[1][0]["inline"][0]["content"], "Merged north");
  EXPECT_TRUE(rows[0][2]["isHeader"]);
  EXPECT_FALSE(rows[1][0].contains("isHeader"));
  EXPECT_EQ(blocks[7]["inline"][0]["content"], "After the table.");
  for (const char* absent : {"Embedded object", "HYPERLINK", "PAGE", "Page 1 of"})
    EXPECT_EQ(blocks.dump().find(absent), std::string::npos) << absent;

  auto r = parse(fixture("lo.doc"));
  EXPECT_TRUE(toJson(r)["pageNumber"]["enabled"]);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].level, "info");
}

// ---- The formatted pass: goldens and the peers' text ----------------------

const char* const kWordFixtures[] = {"lo", "format", "pandoc"};

json readerOutput(const std::string& name) {
  auto r = parse(fixture(name + ".doc"));
  return {{"document", toJson(r)},
          {"warnings", json::parse(quillmere::core::EncodeWarnings(r.warnings))}};
}

TEST(DocFixtures, WordFilesMatchTheirGoldens) {
  for (const char* name : kWordFixtures) {
    json got = readerOutput(name);
    std::string path = kDir + name + ".doc.json";
    if (const char* u = std::getenv("QM_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      ASSERT_TRUE(quillmere::base::writeFile(path, got.dump(1) + "\n").ok());
    }
    auto golden = quillmere::base::readFile(path);
    ASSERT_TRUE(golden.ok()) << path;
    EXPECT_EQ(got, json::parse(*golden)) << name << ": run with QM_UPDATE_GOLDEN=1 and review the difference";
  }
}

// The JSON written as it is read, pictures' Base64 made while writing, is
// the model's JSON byte for byte, through the reader and through the
// registry's choice of it.
TEST(DocFixtures, WrittenJsonIsTheModelsJson) {
  auto registry = quillmere::parser::NewRegistry();
  for (std::string name : {"lo.doc", "format.doc", "pandoc.doc", "lo.rtf"}) {
    std::string bytes = fixture(name);
    auto model = quillmere::parser::doc::readDoc(bytes);
    ASSERT_TRUE(model.ok()) << name;
    const std::string want = quillmere::core::EncodeDocument(model->document);
    std::string got, viaRegistry;
    size_t pieces = 0;
    auto warnings = quillmere::parser::doc::writeDocJson(bytes, [&](std::string_view p) {
      got += p;
      ++pieces;
    });
    ASSERT_TRUE(warnings.ok()) << name;
    EXPECT_EQ(got, want) << name;
    EXPECT_GE(pieces, 1u) << name;
    EXPECT_EQ(quillmere::core::EncodeWarnings(*warnings), quillmere::core::EncodeWarnings(model->warnings)) << name;
    auto again = registry->WriteJson("/x/" + name.substr(0, name.find('.')) + ".doc", bytes,
                                     [&](std::string_view p) { viaRegistry += p; });
    ASSERT_TRUE(again.ok()) << name;
    EXPECT_EQ(viaRegistry, want) << name;
  }
  EXPECT_EQ(quillmere::parser::doc::writeDocJson("not a compound file", [](std::string_view) { ADD_FAILURE() << "a piece"; }).ok(), false);
}

// The model's text the way a peer prints it: note references as "[N]"
// (antiword) or "N" (LibreOffice) glued to the word before them, pictures as
// nothing, one block or cell a line; the note texts last, after a rule, as
// antiword prints them.
std::string modelText(const json& doc, bool antiwordStyle) {
  std::string out, notes;
  std::function<void(const json&)> inlines = [&](const json& list) {
    for (const auto& in : list) {
      if (in.value("type", "") == "footnote") {
        std::string n = std::to_string(in["num"].get<int>());
        out += antiwordStyle ? std::string("[") + n + "]" : n;
      } else if (in.contains("content")) {
        out += in["content"].get<std::string>();
      }
    }
    out += "\n";
  };
  std::function<void(const json&)> blocks = [&](const json& list) {
    for (const auto& b : list) {
      if (b.value("type", "") == "footnote_section") {
        for (const auto& item : b["items"]) {
          notes += '[';
          notes += std::to_string(item["num"].get<int>());
          notes += "] ";
          for (const auto& in : item["inline"]) notes += in["content"].get<std::string>();
          notes += "\n";
        }
      } else if (b.contains("rows")) {
        for (const auto& row : b["rows"])
          for (const auto& cell : row) inlines(cell.value("inline", json::array()));
      } else if (b.contains("items")) {
        for (const auto& item : b["items"]) blocks(item);
      } else {
        inlines(b.value("inline", json::array()));
      }
    }
  };
  blocks(doc["blocks"]);
  return antiwordStyle ? out + "-----------------------\n" + notes : out;
}

// antiword's text: table rules, picture marks and heading numbers away.
std::string antiwordText(const std::string& name) {
  std::string t = fixture(name + ".doc.antiword");
  t = std::regex_replace(t, std::regex(R"(\[pic\]|\|)"), " ");
  return std::regex_replace(t, std::regex(R"((^|\n)\d+(\.\d+)* )"), "$1");
}

// LibreOffice's text: the byte-order mark and the list labels away.
std::string libreOfficeText(const std::string& name) {
  std::string t = fixture(name + ".doc.txt");
  if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);
  return std::regex_replace(t, std::regex(R"((^|\n)[ \t]+\S+[ \t]+)"), "$1");
}

// Equal word lists, or the first place they differ. `anyOrder` compares them
// sorted: antiword lays a table out row by row, so the second paragraph of a
// cell comes after the first paragraphs of the row's other cells.
testing::AssertionResult sameWords(const std::string& a, const std::string& b, bool anyOrder = false) {
  auto x = words(a), y = words(b);
  if (anyOrder) {
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
  }
  if (x == y) return testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
  auto around = [&](const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t k = i >= 3 ? i - 3 : 0; k < v.size() && k < i + 6; ++k) s += (k == i ? ">>" : "") + v[k] + " ";
    return s;
  };
  return testing::AssertionFailure() << "word " << i << ": model \"" << around(x) << "\", peer \"" << around(y) << "\"";
}

TEST(DocFixtures, GoldenTextsAgreeWithAntiwordAndLibreOffice) {
  for (const char* name : kWordFixtures) {
    auto golden = quillmere::base::readFile(kDir + name + ".doc.json");
    ASSERT_TRUE(golden.ok()) << name;
    json doc = json::parse(*golden)["document"];
    // format.doc has a cell of two paragraphs.
    bool anyOrder = std::string(name) == "format";
    EXPECT_TRUE(sameWords(modelText(doc, true), antiwordText(name), anyOrder)) << name << " against antiword";
    EXPECT_TRUE(sameWords(modelText(doc, false), libreOfficeText(name))) << name << " against LibreOffice";
  }
}

TEST(DocFixtures, FormattedFileKeepsWhatItWasWrittenWith) {
  json doc = readerOutput("format")["document"];
  json b = doc["blocks"];
  // A heading of every level; LibreOffice's outline numbering (nfc 255)
  // makes no list of them.
  for (int level = 1; level <= 9; ++level) EXPECT_EQ(b[level - 1]["level"], level) << level;
  json runs = b[9]["inline"];
  EXPECT_EQ(runs[1]["content"], "bold red words");
  EXPECT_EQ(runs[1]["bold"], true);
  EXPECT_EQ(runs[1]["color"], "FF0000");
  EXPECT_EQ(runs[3]["italic"], true);
  EXPECT_EQ(b[10]["inline"][1]["font"], "Noto Sans CJK SC");
  EXPECT_EQ(b[11]["align"], "center");
  EXPECT_EQ(b[12]["props"], json({{"firstLine", 1.5}, {"indentLeft", 3}, {"indentRight", 1.5},
                                  {"lineHeight", "1.5"}, {"spaceAfter", 6}, {"spaceBefore", 12}}));
  EXPECT_EQ(b[13]["inline"][0]["content"], "Hanging paragraph with exact spacing. Its second line.");
  EXPECT_EQ(b[13]["props"]["lineHeight"], "18pt");
  EXPECT_EQ(doc["pageNumber"], json({{"enabled", true}, {"format", "第 {n} 页 共 {total} 页"}, {"align", "center"}}));
  EXPECT_EQ(b.back()["items"].size(), 2u);
}

TEST(DocFixtures, RtfSavedAsDoc) {
  auto r = parse(fixture("lo.rtf"));
  json j = toJson(r);
  std::vector<std::string> texts;
  for (const auto& b : j["blocks"])
    texts.push_back(b["inline"].empty() ? "" : b["inline"][0]["content"].get<std::string>());
  std::vector<std::string> want = {
      "Quarterly Field Report",
      "The survey covered three districts along the river. Samples were taken weekly.",
      "Centred summary line.",
      "中文部分",
      "这是一个中文段落，用于测试编码。调查覆盖了三个地区。",
      "See the online report for details.",
      "Name Count Note",
      "Merged north wide",
      "South 42 dry",
      "After the table.",
      "Second page text with an embedded object below.",
      "",
      "Closing paragraph.",
      "",
  };
  EXPECT_EQ(texts, want);
  // The heading's bold is its own, and does not leak into the body.
  EXPECT_EQ(j["blocks"][0]["inline"][0].value("bold", false), true);
  EXPECT_EQ(j["blocks"][1]["inline"][0].value("bold", false), false);
  EXPECT_FALSE(j.contains("pageNumber"));
  EXPECT_TRUE(r.warnings.empty());
}

}  // namespace
