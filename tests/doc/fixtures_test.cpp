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

#include "base/base64.h"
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
  for (std::string name : {"lo.doc", "format.doc", "pandoc.doc", "keeps.doc", "word6.doc", "lo.rtf"}) {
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
  std::function<void(const json&)> runs = [&](const json& list) {
    for (const auto& in : list) {
      if (in.value("type", "") == "footnote") {
        std::string n = std::to_string(in["num"].get<int>());
        out += antiwordStyle ? std::string("[") + n + "]" : n;
      } else if (in.contains("url")) {
        runs(in["text"]);
      } else if (in.contains("content")) {
        out += in["content"].get<std::string>();
      }
    }
  };
  auto inlines = [&](const json& list) {
    runs(list);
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
          for (const auto& cell : row) {
            if (cell.contains("blocks")) blocks(cell["blocks"]);
            else inlines(cell.value("inline", json::array()));
          }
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
  EXPECT_EQ(b[13]["inline"][0]["content"], "Hanging paragraph with exact spacing.\nIts second line.");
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

namespace {

// ---- What a save must keep (tests/fixtures/make-doc-keeps.sh) ---------------

// Every list item as "<depth> text", depth-first.
void listItems(const json& blocks, int depth, std::vector<std::string>& out) {
  for (const auto& b : blocks) {
    if (!b.contains("items")) continue;
    for (const auto& item : b["items"])
      for (const auto& x : item) {
        if (x.contains("items")) listItems(json::array({x}), depth + 1, out);
        else out.push_back(std::to_string(depth) + " " + x["inline"][0]["content"].get<std::string>());
      }
  }
}

// The PNG's width and height from its header.
std::pair<int, int> pngSize(const json& image) {
  std::string src = image["src"];
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(src.rfind(prefix, 0), 0u) << src.substr(0, 40);
  auto bytes = quillmere::base::base64Decode(src.substr(prefix.size()));
  if (!bytes.ok() || bytes->size() < 24 || bytes->substr(1, 3) != "PNG") return {0, 0};
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>((*bytes)[at]) << 24) | (static_cast<unsigned char>((*bytes)[at + 1]) << 16) |
           (static_cast<unsigned char>((*bytes)[at + 2]) << 8) | static_cast<unsigned char>((*bytes)[at + 3]);
  };
  return {be32(16), be32(20)};
}

// LibreOffice's Word 97 file (keeps.fodt): links to an address and to a
// place, a tab and a line break, five list levels, cells of several
// paragraphs, two PNG pictures (their images kept in the picture store in
// the WordDocument stream), a seven-column table whose row end LibreOffice
// writes through sprmPHugePapx, and no page field.
TEST(DocFixtures, KeptFileGivesLinksLevelsCellsPicturesAndRows) {
  json doc = readerOutput("keeps")["document"];
  json b = doc["blocks"];
  ASSERT_EQ(b.size(), 9u) << b.dump();
  json visit = b[1]["inline"];
  ASSERT_EQ(visit.size(), 5u) << visit.dump();
  EXPECT_EQ(visit[1]["url"], "https://example.org/report");
  EXPECT_EQ(visit[1]["text"][0]["content"], "the report");
  EXPECT_EQ(visit[3]["url"], "#results");
  EXPECT_EQ(visit[3]["text"][0]["content"], "to the results");
  EXPECT_EQ(b[2]["inline"][0]["content"], "Name\tValue\nsecond line");

  std::vector<std::string> items;
  listItems(json::array({b[3]}), 0, items);
  EXPECT_EQ(items, (std::vector<std::string>{"0 One", "1 One a", "2 One a deep", "3 Level four", "4 Level five",
                                             "1 One b", "0 Two"}));
  EXPECT_EQ(b[3]["style"], "decimal");
  EXPECT_EQ(b[3]["items"][0][1]["style"], "lower-alpha");

  // The pictures at their own sizes (2.54 x 1.27 cm, 1.27 cm square).
  json picture = b[4]["inline"][1];
  EXPECT_EQ(pngSize(picture), std::make_pair(48, 24));
  EXPECT_NEAR(picture["width"].get<double>(), 96, 0.2);
  EXPECT_NEAR(picture["height"].get<double>(), 48, 0.2);

  json rows = b[5]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  auto paragraphs = [](const json& cell) {
    std::vector<std::string> out;
    for (const auto& p : cell["blocks"]) out.push_back(p["inline"][0]["content"]);
    return out;
  };
  EXPECT_EQ(paragraphs(rows[0][0]), (std::vector<std::string>{"Simple", "Multiparagraph"}));
  EXPECT_EQ(paragraphs(rows[0][1]), (std::vector<std::string>{"€17,542", "34,000", "3,508"}));
  EXPECT_EQ(rows[1][0]["inline"][0]["content"], "One line");
  EXPECT_EQ(pngSize(rows[1][1]["inline"][0]), std::make_pair(32, 32));
  EXPECT_NEAR(rows[1][1]["inline"][0]["width"].get<double>(), 48, 0.2);

  EXPECT_EQ(b[6]["inline"][0]["content"], "Seven columns:");
  ASSERT_EQ(b[7]["rows"].size(), 1u);
  EXPECT_EQ(b[7]["rows"][0].size(), 7u);
  EXPECT_EQ(b[7]["width"].size(), 7u);
  EXPECT_EQ(b[8]["inline"][0]["content"], "The end.");
  EXPECT_FALSE(doc.contains("pageNumber"));
}

// A Word 6.0 file (tests/fixtures/doc/make_word6.py): its paragraphs are
// LibreOffice's lines, Cyrillic from code page 1251, with a warning that
// names the version; no page numbers.
TEST(DocFixtures, Word6FileReadsInItsCodePage) {
  auto r = parse(fixture("word6.doc"));
  json doc = toJson(r);
  std::string text;
  for (const auto& b : doc["blocks"]) text += b["inline"][0]["content"].get<std::string>() + "\n";
  std::string lo = fixture("word6.doc.txt");
  if (lo.rfind("\xEF\xBB\xBF", 0) == 0) lo.erase(0, 3);
  EXPECT_EQ(text, lo);
  EXPECT_EQ(doc["blocks"][0]["inline"][0]["content"], "Отчёт о полевых работах");
  EXPECT_FALSE(doc.contains("pageNumber"));
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].level, "warn");
  EXPECT_NE(r.warnings[0].message.find("Word 6.0/95"), std::string::npos) << r.warnings[0].message;
  EXPECT_NE(r.warnings[0].message.find("nFib 101"), std::string::npos);
  EXPECT_NE(r.warnings[0].message.find("1251"), std::string::npos);
}

// Word 6.0/95 text in the code page of the document's language.
TEST(DocFixtures, Word6TextByLanguage) {
  struct Case {
    std::uint16_t lid;
    std::string bytes, text;
  } cases[] = {
      {0x0419, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},       // Russian, 1251
      {0x0408, "\xC1\xE8\xDE\xED\xE1", "Αθήνα"},           // Greek, 1253
      {0x0415, "\xB3\xF3\x64\x9F", "łódź"},                // Polish, 1250
      {0x040D, "\xF9\xEC\xE5\xED", "שלום"},                // Hebrew, 1255
      {0x0804, "\xD6\xD0\xCE\xC4", "中文"},                // Chinese (PRC), 936
      {0x0411, "\x93\xFA\x96\x7B", "日本"},                // Japanese, 932
      {0x0409, "caf\xE9", "café"},                         // English, 1252
      {0x0C1A, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},      // Serbian in Cyrillic
  };
  for (const auto& c : cases) {
    std::string wd(0x300, '\0');
    doctest::put16(wd, 0, 0xA5DC);
    doctest::put16(wd, 2, 104);  // Word 95
    doctest::put16(wd, 6, c.lid);
    doctest::put32(wd, 24, 0x300);
    std::string story = c.bytes + "\r\x13 PAGE \x14" "1\x15\r";
    doctest::put32(wd, 28, 0x300 + static_cast<std::uint32_t>(story.size()) + 9);  // the story, then other bytes
    doctest::put32(wd, 52, static_cast<std::uint32_t>(story.size()));
    wd += story + "trailing!";
    auto r = parse(oletest::buildCompoundFile({{"WordDocument", wd}}));
    EXPECT_EQ(bodyText(r), c.text + "|1") << std::hex << c.lid;
  }
}

}  // namespace
