// The formatted pass over Word-style files: runs, headings, lists, page
// breaks, tables, pictures, notes and the page-number record, each as a
// table of files and the blocks they give.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "base/base64.h"
#include "core/json.h"
#include "parser/doc/doc_parser.h"
#include "parser/doc/formatted.h"
#include "parser/doc/lists.h"
#include "parser/doc/pictures.h"
#include "word_builder.h"

using namespace doctest;
namespace doc = quillmere::parser::doc;
using nlohmann::json;

namespace {

// A document with Word's built-in styles and a font table.
WordDoc wordDoc() {
  WordDoc d;
  d.styles = builtInStyles();
  d.fonts = {"Times New Roman", "SimSun", "Arial"};
  d.ftcAsciiDefault = 0;
  d.ftcFEDefault = 1;
  return d;
}

// The model, after checking that the JSON written as the blocks are
// finished is the model's, byte for byte.
quillmere::parser::ParseResult parseChecked(const std::string& bytes) {
  auto r = parse(bytes);
  std::string written;
  auto w = doc::writeDocJson(bytes, [&](std::string_view p) { written += p; });
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(written, quillmere::core::EncodeDocument(r.document));
  return r;
}

json read(const WordDoc& d) { return toJson(parseChecked(wordFile(d))); }
json blocksOf(const WordDoc& d) { return read(d)["blocks"]; }

// A plain page break as the model writes it.
const json kPageBreak = {{"restart", false}};

json text(const std::string& s, json extra = json::object()) {
  json t = {{"content", s}, {"font", "Times New Roman"}, {"fontSize", 10}};
  t.update(extra);
  return t;
}
json para(json inlines, json extra = {{"style", "Normal"}}) {
  json p = {{"inline", inlines}};
  if (extra.is_object()) p.update(extra);
  return p;
}
json plain(const std::string& s) { return para({text(s)}); }

TEST(DocFormatted, RunsTakeTheirCharacterProperties) {
  WordDoc d = wordDoc();
  d.main.para({{"Plain "}, {"bold", bold()}, {" red", ico(6) + bold()}, {" rgb", sprmD(0x6870, 0x00563412)},
               {" big", hps(21)}, {" 中文", ""}, {" latin", ftcAscii(2)}});
  json b = blocksOf(d);
  ASSERT_EQ(b.size(), 1u) << b.dump();
  json want = {text("Plain "),
               text("bold", {{"bold", true}}),
               text(" red", {{"bold", true}, {"color", "FF0000"}}),
               text(" rgb", {{"color", "123456"}}),
               text(" big", {{"fontSize", 10.5}}),
               text(" 中文", {{"font", "SimSun"}}),
               text(" latin", {{"font", "Arial"}})};
  EXPECT_EQ(b[0]["inline"], want);
}

TEST(DocFormatted, HeadingsAndParagraphs) {
  WordDoc d = wordDoc();
  d.lists = {{1, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {2, false, std::vector<std::uint8_t>(9, doc::kNfcNone)}};
  d.lfos = {1, 2};
  d.main.para({{"Top"}}, "", 1);                       // heading 1's outline level 0
  d.main.para({{"Second"}}, jc(1), 2);                 // centred level 2
  d.main.para({{"Numbered heading"}}, ilfo(1), 3);     // a heading even with a list override
  d.main.para({{"Outline list"}}, ilfo(2));            // number format none: no list
  d.main.para({{"Body"}}, outline(9));                 // outline level 9 is body text
  d.main.para({{"Level 8"}}, outline(8));
  json b = blocksOf(d);
  json want = {
      {{"level", 1}, {"inline", {text("Top", {{"bold", true}})}}},
      {{"level", 2}, {"inline", {text("Second", {{"bold", true}})}}, {"align", "center"}},
      {{"level", 3}, {"inline", {text("Numbered heading", {{"bold", true}})}}},
      plain("Outline list"),
      plain("Body"),
      {{"level", 9}, {"inline", {text("Level 8")}}},
  };
  EXPECT_EQ(b, want);
}

TEST(DocFormatted, ListKindsAndNumbering) {
  struct Case {
    const char* name;
    std::uint8_t nfc;
    bool simple;
    json list;  // ordered, style
  } cases[] = {
      {"bullets", 23, false, {{"ordered", false}}},
      {"decimal", 0, false, {{"ordered", true}, {"start", 1}, {"style", "decimal"}}},
      {"upper roman", 1, true, {{"ordered", true}, {"start", 1}, {"style", "upper-roman"}}},
      {"lower roman", 2, false, {{"ordered", true}, {"start", 1}, {"style", "lower-roman"}}},
      {"upper alpha", 3, false, {{"ordered", true}, {"start", 1}, {"style", "upper-alpha"}}},
      {"lower alpha", 4, false, {{"ordered", true}, {"start", 1}, {"style", "lower-alpha"}}},
      {"ordinal reads decimal", 5, false, {{"ordered", true}, {"start", 1}, {"style", "decimal"}}},
      {"ideographic", 22, false, {{"ordered", true}, {"start", 1}, {"style", "cjk-ideographic"}}},
      {"chinese counting", 37, true, {{"ordered", true}, {"start", 1}, {"style", "cjk-ideographic"}}},
  };
  for (const auto& c : cases) {
    WordDoc d = wordDoc();
    d.lists = {{7, c.simple, c.simple ? std::vector<std::uint8_t>{c.nfc} : std::vector<std::uint8_t>(9, c.nfc)}};
    d.lfos = {7};
    d.main.para({{"one"}}, ilfo(1));
    d.main.para({{"two"}}, ilfo(1, 3));  // a deeper level: a list inside the item
    json nested = c.list;
    nested["items"] = {{{{"inline", {text("two")}}}}};
    json want = c.list;
    want["items"] = {{{{"inline", {text("one")}}}, nested}};
    EXPECT_EQ(blocksOf(d), json::array({want})) << c.name;
  }

  // Numbers go on across an interruption; another override starts its own.
  WordDoc d = wordDoc();
  d.lists = {{7, true, {0}}, {8, true, {0}}};
  d.lfos = {7, 8};
  d.main.para({{"a"}}, ilfo(1));
  d.main.para({{"b"}}, ilfo(1));
  d.main.para({{""}}, "");  // an empty paragraph adds nothing and splits nothing
  d.main.para({{"c"}}, ilfo(1));
  d.main.para({{"between"}});
  d.main.para({{"d"}}, ilfo(1));
  d.main.para({{"e"}}, ilfo(2));
  d.main.para({{"unknown override"}}, ilfo(9));
  json b = blocksOf(d);
  ASSERT_EQ(b.size(), 5u) << b.dump();
  EXPECT_EQ(b[0]["start"], 1);
  EXPECT_EQ(b[0]["items"].size(), 3u);
  EXPECT_EQ(b[2]["start"], 4);
  EXPECT_EQ(b[3]["start"], 1);
  EXPECT_EQ(b[3]["items"][0][0]["inline"][0]["content"], "e");
  EXPECT_EQ(b[4], plain("unknown override"));

  // After a references heading or paragraph, any list is "references".
  for (const char* title : {"参考文献", "Selected REFERENCES"})
    for (std::uint8_t nfc : {0, 23}) {
      WordDoc r = wordDoc();
      r.lists = {{7, true, {nfc}}};
      r.lfos = {7};
      r.main.para({{title}}, "", 1);
      r.main.para({{"[1] A paper."}}, ilfo(1));
      EXPECT_EQ(blocksOf(r)[1]["style"], "references") << title << int(nfc);
    }
}

// A list's items by depth, one a line: "<depth> <start>: text" for an item
// opening a list, "<depth>: text" for the others.
std::string outline(const json& blocks) {
  std::string out;
  std::function<void(const json&, int)> list = [&](const json& l, int depth) {
    bool first = true;
    for (const auto& item : l["items"]) {
      for (const auto& b : item) {
        if (b.contains("items")) {
          list(b, depth + 1);
          continue;
        }
        out += std::to_string(depth);
        if (first) out += " " + std::to_string(l.value("start", 0));
        out += ": " + b["inline"][0]["content"].get<std::string>() + "\n";
        first = false;
      }
    }
  };
  for (const auto& b : blocks) {
    if (b.contains("items")) list(b, 0);
    else out += "- " + b["inline"][0]["content"].get<std::string>() + "\n";
  }
  return out;
}

TEST(DocFormatted, ListLevelsNest) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> items;  // text, level (-1: a plain paragraph)
    std::string want;
  } cases[] = {
      {"five levels and back",
       {{"one", 0}, {"one a", 1}, {"deep", 2}, {"four", 3}, {"five", 4}, {"one b", 1}, {"two", 0}},
       "0 1: one\n1 1: one a\n2 1: deep\n3 1: four\n4 1: five\n1: one b\n0: two\n"},
      {"a level's numbers start again after an item above it",
       {{"a", 0}, {"a.1", 1}, {"a.2", 1}, {"b", 0}, {"b.1", 1}},
       "0 1: a\n1 1: a.1\n1: a.2\n0: b\n1 1: b.1\n"},
      {"a skipped level is one list deeper", {{"a", 0}, {"a deep", 3}, {"b", 0}}, "0 1: a\n1 1: a deep\n0: b\n"},
      {"an interruption keeps each level's count",
       {{"a", 0}, {"a.1", 1}, {"between", -1}, {"a.2", 1}, {"b", 0}},
       "0 1: a\n1 1: a.1\n- between\n0 2: a.2\n0 2: b\n"},
      {"a list begun deeper, then the top level", {{"deep", 2}, {"top", 0}}, "0 1: deep\n0 1: top\n"},
  };
  for (const auto& c : cases) {
    WordDoc d = wordDoc();
    d.lists = {{7, false, std::vector<std::uint8_t>(9, 0)}};
    d.lfos = {7};
    for (const auto& [t, level] : c.items) {
      if (level < 0) d.main.para({{t}});
      else d.main.para({{t}}, ilfo(1, static_cast<std::uint8_t>(level)));
    }
    EXPECT_EQ(outline(blocksOf(d)), c.want) << c.name;
  }
}

TEST(DocFormatted, PageBreaksWhereTheyAre) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> paras;  // text, paragraph modifiers
    json want;
  } cases[] = {
      {"break before the mark: after the paragraph", {{"A\f", ""}, {"B", ""}}, {plain("A"), kPageBreak, plain("B")}},
      {"break right after the mark: after the paragraph",
       {{"A", ""}, {"\fB", ""}},
       {plain("A"), kPageBreak, plain("B")}},
      {"a break alone", {{"A", ""}, {"\f", ""}, {"B", ""}}, {plain("A"), kPageBreak, plain("B")}},
      {"page break before", {{"A", ""}, {"B", breakBefore()}}, {plain("A"), kPageBreak, plain("B")}},
      {"a break inside the text is dropped", {{"A\fB", ""}}, {plain("AB")}},
  };
  for (const auto& c : cases) {
    WordDoc d = wordDoc();
    for (const auto& [t, papx] : c.paras) d.main.para({{t}}, papx);
    EXPECT_EQ(blocksOf(d), c.want) << c.name;
  }
}

TEST(DocFormatted, WordsStayApartAndFieldCodesStayOut) {
  WordDoc d = wordDoc();
  std::string pic = picf(1440, 720, 1000, 1000, std::string("\x89PNG\r\n\x1a\n", 8) + "IHDRdata");
  d.data = std::string(16, '\0') + pic;
  d.main.para({{"Gamma\x0bline two"}});
  d.main.para({{"See \x13 HYPERLINK \"http://x\" \x14"}, {"the site", ico(2)}, {"\x15 now."}});
  // A picture character inside an instruction is no picture; the one in the
  // field's result is.
  d.main.para({{"\x13 SHAPE "}, {"\x01", picAt(16)}, {" \x14"}, {"\x01", picAt(16)}, {"\x15"}});
  d.main.para({{"nb\x1Ehyphen"}});
  json b = blocksOf(d);
  ASSERT_EQ(b.size(), 4u) << b.dump();
  EXPECT_EQ(b[0], plain("Gamma\nline two"));  // a manual line break is a line feed
  EXPECT_EQ(b[1]["inline"], json({text("See "), {{"url", "http://x"}, {"text", {text("the site", {{"color", "0000FF"}})}}},
                                  text(" now.")}));
  ASSERT_EQ(b[2]["inline"].size(), 1u);
  EXPECT_EQ(b[2]["inline"][0]["width"], 96);
  EXPECT_EQ(b[3], plain("nb\u2011hyphen"));
}

json link(const std::string& url, json runs) { return {{"url", url}, {"text", runs}}; }

TEST(DocFormatted, HyperlinkFieldsAreLinks) {
  const json note = {{"type", "footnote"}, {"num", 1}, {"content", ""}};
  struct Case {
    const char* name;
    std::vector<std::string> paras;
    json want;  // the blocks' inlines
  } cases[] = {
      {"an address", {"See \x13 HYPERLINK \"http://e.com/a b\" \x14site\x15."},
       {{text("See "), link("http://e.com/a b", {text("site")}), text(".")}}},
      {"a place in the document", {"\x13 HYPERLINK \\l \"Results\" \x14results\x15"},
       {{link("#Results", {text("results")})}}},
      {"an address and a place, a tip", {"\x13 HYPERLINK \"http://e.com/\" \\l \"part\" \\o \"a tip\"\x14go\x15"},
       {{link("http://e.com/#part", {text("go")})}}},
      {"unquoted, the word in any case, an object anchor in the instruction",
       {"\x13 hyperlink mailto:a@b.org\x01\x14write\x15"}, {{link("mailto:a@b.org", {text("write")})}}},
      {"a doubled backslash in a path", {"\x13 HYPERLINK \"C:\\\\docs\\\\a.doc\" \x14" "file\x15"},
       {{link("C:\\docs\\a.doc", {text("file")})}}},
      {"a link to nothing is text", {"\x13 HYPERLINK \\o \"tip\" \x14just text\x15"}, {{text("just text")}}},
      {"other fields are text", {"\x13 PAGEREF _Toc1 \\h \x14" "7\x15"}, {{text("7")}}},
      {"a field in the result is the link's text",
       {"\x13 HYPERLINK \"http://x\" \x14p. \x13 PAGE \x14" "3\x15!\x15"}, {{link("http://x", {text("p. 3!")})}}},
      {"a link inside a link is its text",
       {"\x13 HYPERLINK \"http://out\" \x14" "a\x13 HYPERLINK \"http://in\" \x14" "b\x15" "c\x15"},
       {{link("http://out", {text("abc")})}}},
      {"a note mark stays outside, the link goes on after it", {"\x13 HYPERLINK \"http://x\" \x14" "a\x02" "b\x15"},
       {{link("http://x", {text("a")}), note, link("http://x", {text("b")})}}},
      {"across paragraphs", {"\x13 HYPERLINK \"http://x\" \x14one", "two\x15 after"},
       {{link("http://x", {text("one")})}, {link("http://x", {text("two")}), text(" after")}}},
      {"two links side by side", {"\x13 HYPERLINK \"http://a\" \x14" "a\x15\x13 HYPERLINK \"http://b\" \x14" "b\x15"},
       {{link("http://a", {text("a")}), link("http://b", {text("b")})}}},
  };
  for (const auto& c : cases) {
    WordDoc d = wordDoc();
    for (const auto& t : c.paras) d.main.para({{t}});
    json got = json::array();
    for (const auto& b : blocksOf(d)) got.push_back(b["inline"]);
    EXPECT_EQ(got, c.want) << c.name;
  }
  // In a cell, and in runs of their own formatting.
  WordDoc d = wordDoc();
  d.main.para({{"\x13 HYPERLINK \"http://x\" \x14"}, {"bold", bold()}, {" plain\x15"}}, inTable(), 0, u'\a');
  d.main.para({}, rowEnd() + defTable({0, 100}, {}), 0, u'\a');
  EXPECT_EQ(blocksOf(d)[0]["rows"][0][0]["inline"],
            json({link("http://x", {text("bold", {{"bold", true}}), text(" plain")})}));
}

TEST(DocFormatted, CompressedPiecesAndTheirPositions) {
  WordDoc d = wordDoc();
  d.main.para({{"caf\xC3\xA9 "}, {"bold", bold()}});
  d.main.para({{"second "}, {"italic", italic()}}, jc(2));
  // The first paragraph 8-bit, the second in two pieces: 8-bit, then UTF-16.
  const std::uint32_t second = 10;  // "café bold" and its mark
  d.pieces = {{0, true}, {second, true}, {second + 9, false}};
  json b = blocksOf(d);
  json want = {para({text("café "), text("bold", {{"bold", true}})}),
               para({text("second "), text("italic", {{"italic", true}})}, {{"style", "Normal"}, {"align", "right"}})};
  EXPECT_EQ(b, want);
}

TEST(DocFormatted, TablesGridsAndMerges) {
  auto row = [](WordDoc& d, const std::vector<std::string>& cells, const std::string& tap) {
    for (const auto& c : cells) d.main.para({{c}}, inTable(), 0, u'\a');
    d.main.para({}, rowEnd() + tap, 0, u'\a');
  };
  auto cell = [](const std::string& s, json extra = json::object()) {
    json c = {{"inline", {text(s)}}};
    c.update(extra);
    return c;
  };
  {
    // Widths 2000, 2000, 5000 of 9000 twips.
    WordDoc d = wordDoc();
    row(d, {"a", "b", "c"}, defTable({0, 2000, 4000, 9000}, {}));
    d.main.para({{"after"}});
    json b = blocksOf(d);
    ASSERT_EQ(b.size(), 2u) << b.dump();
    ASSERT_EQ(b[0]["width"].size(), 3u);
    EXPECT_NEAR(b[0]["width"][0].get<double>(), 22.22, 0.01);
    EXPECT_NEAR(b[0]["width"][2].get<double>(), 55.56, 0.01);
    EXPECT_EQ(b[0]["rows"][0][0]["isHeader"], true);
    EXPECT_EQ(b[1], plain("after"));
  }
  {
    // A horizontal merge (code 2 on the second cell) keeps two cells; over a
    // row of three the first spans two columns. A vertical merge's
    // continuation keeps its place and loses its text.
    WordDoc d = wordDoc();
    row(d, {"wide", "gone", "x"}, defTable({0, 1000, 2000, 3000}, {0, 2, 0x20}));
    row(d, {"p", "q", "r"}, defTable({0, 1000, 2000, 3000}, {0, 0, 0x60}));
    json b = blocksOf(d);
    ASSERT_EQ(b.size(), 1u) << b.dump();
    json rows = b[0]["rows"];
    EXPECT_EQ(rows[0], json({cell("wide", {{"colSpan", 2}, {"isHeader", true}}), json({{"isHeader", true}})}));
    EXPECT_EQ(rows[1], json({cell("p"), cell("q"), cell("r")}));
  }
  {
    // itcMac 64 is no definition: cells stay, no widths. A border of
    // sprmTSetBrc80 (six 4-byte borders, width 12 eighths) gives 1.5 pt.
    WordDoc d = wordDoc();
    std::string brc;
    for (int i = 0; i < 6; ++i) brc += std::string("\x0C\x00\x01\x00", 4);
    brc += std::string(16, '\0');  // four-byte borders are read from 40 bytes on
    std::string bad = defTable({0, 1, 2}, {});
    bad[4] = 64;
    row(d, {"a", "b"}, bad + sprm(0xD620, std::string(1, static_cast<char>(brc.size())) + brc));
    json b = blocksOf(d);
    EXPECT_FALSE(b[0].contains("width"));
    EXPECT_EQ(b[0]["rows"][0].size(), 2u);
    EXPECT_FALSE(b[0].contains("border"));  // no definition, no border
    WordDoc e = wordDoc();
    row(e, {"a", "b"}, defTable({0, 100, 200}, {}) + sprm(0xD620, std::string(1, static_cast<char>(brc.size())) + brc));
    EXPECT_EQ(blocksOf(e)[0]["border"], 1.5);
  }
  {
    // Cells of several paragraphs keep them as the cell's blocks, each with
    // its own formatting; an empty paragraph adds none, and a cell of one
    // paragraph keeps its inlines.
    WordDoc d = wordDoc();
    d.main.para({{"one"}}, inTable());
    d.main.para({{"two"}}, inTable() + jc(2), 0, u'\a');
    d.main.para({{"three"}}, inTable());
    d.main.para({{""}}, inTable());
    d.main.para({{"four", bold()}}, inTable(), 0, u'\a');
    d.main.para({{""}}, inTable());
    d.main.para({{"alone"}}, inTable(), 0, u'\a');
    d.main.para({}, rowEnd() + defTable({0, 10, 20, 30}, {}), 0, u'\a');
    json rows = blocksOf(d)[0]["rows"];
    EXPECT_EQ(rows[0][0], json({{"blocks", {plain("one"), para({text("two")}, {{"style", "Normal"}, {"align", "right"}})}},
                                {"isHeader", true}}));
    EXPECT_EQ(rows[0][1]["blocks"], json({plain("three"), para({text("four", {{"bold", true}})})}));
    EXPECT_EQ(rows[0][2], json({{"inline", {text("alone")}}, {"isHeader", true}}));
  }
  {
    // A row end whose modifiers lie in the Data stream (sprmPHugePapx): the
    // row ends there, with the widths it gives, and the paragraph after it
    // follows the table.
    WordDoc d = wordDoc();
    std::string huge = rowEnd() + defTable({0, 100, 200, 300, 400, 500, 600, 700}, {});
    d.data = std::string(10, '\0') + le16(static_cast<std::uint32_t>(huge.size())) + huge;
    row(d, {"1", "2", "3", "4", "5", "6", "7"}, "");
    d.main.paras.back().grpprl = sprmD(0x6646, 10);
    d.main.para({{"after"}});
    json b = blocksOf(d);
    ASSERT_EQ(b.size(), 2u) << b.dump();
    EXPECT_EQ(b[0]["rows"][0].size(), 7u);
    EXPECT_EQ(b[0]["width"].size(), 7u);
    EXPECT_EQ(b[1], plain("after"));
  }
}

std::string jpegBytes() { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF jpeg body"; }
std::string gifBytes() { return "GIF89a gif body"; }
std::string pngBytes() { return std::string("\x89PNG\r\n\x1a\n", 8) + "png body"; }

TEST(DocFormatted, Pictures) {
  struct Case {
    const char* name;
    std::string data;  // the Data stream; the picture at 0
    json want;         // the inline, or null for none
  } cases[] = {
      // Sizes in pixels: points (twips / 20, scaled) times 96 / 72.
      {"JPEG 16 bytes in, half scale",
       picf(2880, 1440, 500, 1000, std::string(16, 'x') + jpegBytes()),
       {{"src", "data:image/jpeg;base64," + quillmere::base::base64Encode(jpegBytes())}, {"width", 96}, {"height", 96}}},
      {"PNG", picf(450, 225, 0, 0, pngBytes()),
       {{"src", "data:image/png;base64," + quillmere::base::base64Encode(pngBytes())}, {"width", 30}, {"height", 15}}},
      {"GIF, no goals", picf(0, 0, 1000, 1000, gifBytes()),
       {{"src", "data:image/gif;base64," + quillmere::base::base64Encode(gifBytes())}}},
      {"no signature, no goals: the placeholder", picf(0, 0, 1000, 1000, "metafile bytes"),
       {{"src", doc::kPlaceholderPng}, {"width", 100}, {"height", 40}}},
      {"no signature: the placeholder at the goal size", picf(1500, 750, 50, 50, "metafile bytes"),
       {{"src", doc::kPlaceholderPng}, {"width", 100}, {"height", 50}}},
      {"header too short", picf(0, 0, 1, 1, "x").substr(0, 60), nullptr},
      {"lcb past the stream", picf(0, 0, 1, 1, "x").replace(0, 1, "\x7F"), nullptr},
  };
  for (const auto& c : cases) {
    WordDoc d = wordDoc();
    d.data = c.data;
    d.main.para({{"["}, {"\x01", picAt(0)}, {"]"}});
    json want = c.want.is_null() ? json({text("[]")}) : json({text("["), c.want, text("]")});
    EXPECT_EQ(blocksOf(d)[0]["inline"], want) << c.name;
  }
  // Without a Data stream, or for an object or a character that is not
  // special, there is no picture.
  for (std::string chpx : {picAt(0), picAt(0) + sprmB(0x0856, 1), sprmD(0x6A03, 0)}) {
    WordDoc d = wordDoc();
    if (chpx != picAt(0)) d.data = picf(100, 100, 1000, 1000, pngBytes());
    d.main.para({{"a"}, {"\x01", chpx}, {"b"}});
    EXPECT_EQ(blocksOf(d)[0]["inline"], json({text("ab")}));
  }
}

TEST(DocFormatted, PicturesFromThePictureStore) {
  const std::string png = pngBytes();
  const std::string blip = pngBlip(png);
  const std::uint32_t size = static_cast<std::uint32_t>(blip.size());
  const json real = {{"src", "data:image/png;base64," + quillmere::base::base64Encode(png)}, {"width", 96}, {"height", 48}};
  const json placeholder = {{"src", doc::kPlaceholderPng}, {"width", 96}, {"height", 48}};
  struct Case {
    const char* name;
    std::string afterHeader;  // the picture's own records
    std::string dggInfo;      // the document's drawings
    std::string spa;          // anchors of drawn objects
    bool anchored;            // a drawn object's anchor right before the picture
    json want;
  } cases[] = {
      {"an entry after the shape, its image in the delay stream", shape(1025, 0) + fbse("", kDelayAt, size), "", "",
       false, real},
      {"the store entry the shape names (the second)", shape(1025, 2),
       drawings({fbse("", 7, 1), fbse("", kDelayAt, size)}, {}), "", false, real},
      {"the store entry of the shape anchored before it, as LibreOffice writes",
       shape(1025, 0), drawings({fbse("", kDelayAt, size)}, {shape(1026, 1)}), anchors({{1, 1026}}), true, real},
      {"an anchor elsewhere names nothing", shape(1025, 0), drawings({fbse("", kDelayAt, size)}, {shape(1026, 1)}),
       anchors({{0, 1026}}), true, placeholder},
      {"an entry holding its blip", shape(1025, 0) + fbse(blip), "", "", false, real},
      {"a metafile is no picture", shape(1025, 0) + fbse(art(0xF01A, 0x3D4 << 4, std::string(60, 'w'))), "", "",
       false, placeholder},
      {"an entry pointing outside the stream", shape(1025, 0) + fbse("", 1u << 30, size), "", "", false, placeholder},
  };
  for (const auto& c : cases) {
    WordDoc d = wordDoc();
    d.delay = blip;
    d.data = picf(1440, 720, 1000, 1000, c.afterHeader);
    if (!c.dggInfo.empty()) d.extraPairs.push_back({554, c.dggInfo});
    if (!c.spa.empty()) d.extraPairs.push_back({474, c.spa});
    if (c.anchored) d.main.para({{"["}, {"\x08"}, {"\x01", picAt(0)}, {"]"}});
    else d.main.para({{"["}, {"\x01", picAt(0)}, {"]"}});
    EXPECT_EQ(blocksOf(d)[0]["inline"], json({text("["), c.want, text("]")})) << c.name;
  }
}

WordDoc notesDoc(const std::vector<std::string>& bodies, const std::vector<std::string>& notes) {
  WordDoc d = wordDoc();
  for (const auto& b : bodies) d.main.para({{b}});
  std::uint32_t cp = 0;
  for (const auto& n : notes) {
    d.footnoteCps.push_back(cp);
    d.notes.para({{"\x02", special()}, {" " + n}});
    cp = d.notes.size();
  }
  if (!notes.empty()) {
    d.footnoteCps.push_back(cp);
    d.notes.para({});  // the story's closing mark
    d.footnoteCps.push_back(d.notes.size());
  }
  return d;
}

json section(const std::vector<std::string>& texts) {
  json items = json::array();
  for (std::size_t i = 0; i < texts.size(); ++i)
    items.push_back({{"num", i + 1}, {"inline", {{{"content", texts[i]}}}}});
  return {{"type", "footnote_section"}, {"items", items}};
}

TEST(DocFormatted, FootnotesFromTheirBoundaries) {
  // Two notes; the second repeats a sentence of the body and is kept.
  WordDoc d = notesDoc({"Body one\x02.", "The survey covered three districts.\x02"},
                       {"First note.", "The survey covered three districts."});
  json b = blocksOf(d);
  ASSERT_EQ(b.size(), 3u) << b.dump();
  EXPECT_EQ(b[0]["inline"][1], json({{"type", "footnote"}, {"num", 1}, {"content", "First note."}}));
  EXPECT_EQ(b[1]["inline"][1]["content"], "The survey covered three districts.");
  EXPECT_EQ(b[2], section({"First note.", "The survey covered three districts."}));

  // More references than notes: the section holds the notes there are.
  WordDoc e = notesDoc({"a\x02 b\x02 c\x02"}, {"only"});
  EXPECT_EQ(blocksOf(e).back(), section({"only"}));
}

TEST(DocFormatted, FootnoteFallbacksAndAuthorInformation) {
  // No boundaries: the story split at cell-mark pairs. A guessed note that
  // copies the body gives way to the author information.
  auto blob = [](const std::vector<std::string>& bodies, const std::string& story) {
    WordDoc d = wordDoc();
    for (const auto& b : bodies) d.main.para({{b}});
    d.notes.run({story});
    return d;
  };
  {
    WordDoc d = blob({"Report\x02", "Notes\x02"}, "First guess\a\aSecond guess");
    EXPECT_EQ(blocksOf(d).back(), section({"First guess", "Second guess"}));
  }
  {
    WordDoc d = blob({"(某某市人民政府办公室)", "作者简介：张三，研究员。\x02", "Body sentence repeated here\x02"},
                     "Body sentence repeated here\a\a");
    json s = blocksOf(d).back();
    EXPECT_EQ(s, section({"(某某市人民政府办公室)； 张三，研究员。", "张三，研究员。"})) << s.dump();
  }
  {
    // Two references, no note text, no author information: no section.
    WordDoc d = blob({"a\x02 b\x02"}, "");
    d.notes.run({"\a\a"});
    json b = blocksOf(d);
    EXPECT_FALSE(b.back().contains("items")) << b.dump();
    // With author information, it stands in for the first of them.
    WordDoc e = blob({"作者简介：李四", "a\x02 b\x02"}, "\a\a");
    EXPECT_EQ(blocksOf(e).back(), section({"李四"}));
  }
}

TEST(DocFormatted, PageNumberRecord) {
  // Stories of the header story: six separators, then one section's six.
  auto withStories = [](const std::vector<std::pair<int, std::string>>& stories, const std::string& papx = "") {
    WordDoc d = wordDoc();
    d.main.para({{"Body"}});
    std::vector<std::string> byClass(6);
    for (const auto& [cls, text] : stories) byClass[cls] = text;
    d.hddCps.assign(7, 0);
    for (const auto& t : byClass) {
      if (!t.empty()) d.headers.para({{t}}, papx);
      d.hddCps.push_back(d.headers.size());
    }
    d.headers.para({});
    d.hddCps.push_back(d.headers.size());
    return d;
  };
  enum { EvenHeader, OddHeader, EvenFooter, OddFooter, FirstHeader, FirstFooter };
  const std::string page = "\x13 PAGE \x14" "3\x15";
  const std::string pages = "\x13 NUMPAGES \x14" "9\x15";
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> stories;
    std::string papx;
    json want;  // format and align, or null for none
  } cases[] = {
      {"odd footer", {{OddFooter, "第 " + page + " 页"}}, jc(1), {{"format", "第 {n} 页"}, {"align", "center"}}},
      {"with the page count, right", {{OddFooter, "Page " + page + " of " + pages}}, jc(2),
       {{"format", "Page {n} of {total}"}, {"align", "right"}}},
      {"the page count alone is no record", {{OddFooter, pages}}, "", nullptr},
      {"other fields", {{OddFooter, "\x13 DATE \x14x\x15 " + page}}, "", {{"format", "« {n}"}, {"align", "center"}}},
      {"a bare number", {{OddFooter, page}}, jc(3), {{"format", "{n}"}, {"align", "justify"}}},
      {"footers before headers", {{OddHeader, "H " + page}, {EvenFooter, "E " + page}}, "",
       {{"format", "E {n}"}, {"align", "center"}}},
      {"odd before first", {{FirstFooter, "F " + page}, {OddFooter, "O " + page}}, "",
       {{"format", "O {n}"}, {"align", "center"}}},
      {"first before even", {{FirstFooter, "F " + page}, {EvenFooter, "E " + page}}, "",
       {{"format", "F {n}"}, {"align", "center"}}},
      {"a header when no footer numbers", {{OddFooter, "Company"}, {FirstHeader, "H " + page}}, "",
       {{"format", "H {n}"}, {"align", "center"}}},
  };
  for (const auto& c : cases) {
    json doc = read(withStories(c.stories, c.papx));
    // Without a page field the document has no page numbers.
    if (c.want.is_null()) {
      EXPECT_FALSE(doc.contains("pageNumber")) << c.name;
      continue;
    }
    EXPECT_EQ(doc["pageNumber"], json({{"enabled", true}, {"format", c.want["format"]}, {"align", c.want["align"]}}))
        << c.name;
  }
}

TEST(DocFormatted, DamagedFormattingFallsBackAndNeverCrashes) {
  // A full document, then random bytes over its formatting records.
  WordDoc d = notesDoc({"Heading", "Body text\x02 with a note."}, {"Note."});
  d.main.paras[0].istd = 1;
  d.lists = {{7, true, {0}}};
  d.lfos = {7};
  d.main.para({{"item"}}, ilfo(1));
  d.main.para({{"cell"}}, inTable(), 0, u'\a');
  d.main.para({}, rowEnd() + defTable({0, 500}, {}), 0, u'\a');
  d.data = picf(100, 100, 1000, 1000, pngBytes());
  d.main.para({{"\x01", picAt(0)}});
  Built base = buildWord(d);
  // The piece table and the text stay whole: the formatting pages after the
  // text, the style sheet, font table, lists and PLCs after the Clx.
  doc::Fib fib = doc::readFib(doc::ByteView(base.wordDocument));
  const std::size_t textEnd = 1024 + 2 * (fib.ccpText + fib.ccpFtn + fib.ccpHdd);
  const std::size_t clxEnd = fib.clx.fc + fib.clx.lcb;
  std::mt19937 rng(20261215);
  int formatted = 0;
  for (int iter = 0; iter < 300; ++iter) {
    Built b = base;
    std::string& target = iter % 2 ? b.table : b.wordDocument;
    std::size_t from = iter % 2 ? clxEnd : textEnd;
    for (int k = 0; k < 1 + iter % 16; ++k) {
      std::size_t at = from + rng() % (target.size() - from);
      target[at] = static_cast<char>(rng());
    }
    auto r = parseChecked(oletest::buildCompoundFile(
        {{"WordDocument", b.wordDocument}, {"1Table", b.table}, {"Data", b.data}}));
    // The text is intact, so one of the passes always gives blocks.
    EXPECT_FALSE(r.document.blocks.empty()) << iter;
    doc::Streams s;
    s.wordDocument = b.wordDocument;
    s.table = b.table;
    s.data = b.data;
    try {
      auto f = doc::extractFormattedBlocks(s, doc::readFib(doc::ByteView(b.wordDocument)));
      if (f && !f->blocks.empty()) ++formatted;
    } catch (const doc::ByteFault&) {
    }
  }
  EXPECT_GT(formatted, 100);  // most damage leaves the formatted pass working
}

}  // namespace
