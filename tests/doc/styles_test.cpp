// Property modifiers, toggles, colours and paragraph-format keys, resolved
// through style sheets the Word-style builder lays out.
#include <gtest/gtest.h>

#include "parser/doc/fkp.h"
#include "parser/doc/styles.h"
#include "word_builder.h"

using namespace doctest;
namespace doc = quillmere::parser::doc;
using nlohmann::json;

namespace {

// Callers often pass a temporary string built from several modifiers. It lives until the end of
// the full expression, so a view of it is good for that one call and must not be stored.
doc::ByteView view(const std::string& s) { return doc::ByteView(s); }

// The walk finds each modifier only by knowing the operand size of the one before, so a single
// wrong size shifts everything after it. The top three bits of the sprm give the size: 0x0835 has
// 0 there for one byte, 0x4A43 has 2 for two bytes, 0x6870 has 3 for four, and 0xD634 has 6 for a
// variable length. For defTable({0, 100}, {}) the data is 1 + 4 + 20 = 25 bytes, and the two count
// bytes make 27.
TEST(DocStyles, SprmOperandSizes) {
  struct Case {
    std::string grpprl;
    std::vector<std::pair<std::uint16_t, std::size_t>> want;  // sprm, operand size
  } cases[] = {
      {bold() + hps(24) + sprmD(0x6870, 0x00563412), {{0x0835, 1}, {0x4A43, 2}, {0x6870, 4}}},
      {sprmW(0x840F, 100) + sprm(0xF614, "\x01\x02\x03"), {{0x840F, 2}, {0xF614, 3}}},
      // Variable: a length byte counted in; sprmTDefTable: a 16-bit count.
      {sprm(0xD634, std::string("\x02\xAA\xBB", 3)) + defTable({0, 100}, {}), {{0xD634, 3}, {0xD608, 27}}},
      // A modifier whose operand runs past the end stops the walk.
      {bold() + sprmW(0x4A43, 1).substr(0, 3), {{0x0835, 1}}},
      {sprm(0xD608, std::string("\x00\x00", 2)), {}},  // a count of 0
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::uint16_t, std::size_t>> got;
    // Only the size is kept, not the operand view, so nothing refers to the modifier bytes after
    // the walk.
    doc::iterSprms(view(c.grpprl), [&](std::uint16_t s, doc::ByteView op) { got.emplace_back(s, op.size()); });
    EXPECT_EQ(got, c.want);
  }
}

// A sheet whose style 1 is bold, 12 pt and red, based on Normal (0).
doc::StyleSheet sheetOf(const std::vector<std::optional<WStyle>>& styles, int ascii = -1, int fe = -1,
                        std::string* keep = nullptr) {
  // One short paragraph gives the builder a text to lay out; only the style sheet and the default
  // fonts matter to the tests.
  WordDoc d;
  d.main.para({{"x"}});
  d.styles = styles;
  d.ftcAsciiDefault = ascii;
  d.ftcFEDefault = fe;
  Built b = buildWord(d);
  *keep = b.table;
  // The FIB supplies the sheet's place in the table stream. The WordDocument bytes end with this
  // function, while the table bytes live on in the caller's string.
  doc::ByteView wd(b.wordDocument);
  return doc::parseStyles(view(*keep), doc::readFib(wd).stshf);
}

TEST(DocStyles, CharacterModifiersAndToggles) {
  std::string table;
  // Base 4095 means no parent. Strong inherits 24 half-points from Normal and adds bold and colour
  // index 6, so the cases can tell inherited values from own ones.
  auto sheet = sheetOf({WStyle{"Normal", 4095, true, "", hps(24)},
                        WStyle{"Strong", 0, true, "", bold() + ico(6)}},
                       3, 5, &table);
  // An assertion, because the lines below index the styles and would read past the end of a
  // shorter sheet.
  ASSERT_EQ(sheet.styles.size(), 2u);
  EXPECT_EQ(sheet.styles[1]->name, "Strong");
  EXPECT_EQ(sheet.styles[1]->istdBase, 0);
  EXPECT_EQ(sheet.defaultChp.ftcAscii, 3);
  EXPECT_EQ(sheet.defaultChp.ftcFE, 5);

  struct Case {
    const char* name;
    int istd;
    std::string grpprl;
    bool bold;
    int hps;
    // Six hex digits in RGB order, or empty for automatic. The operand 0x00563412 is stored as the
    // bytes 12 34 56 00, which read as 123456.
    std::string color;
  } cases[] = {
      {"style chain", 1, "", true, 24, "FF0000"},
      {"0x81 inverts the style's bold", 1, bold(0x81), false, 24, "FF0000"},
      {"0x80 keeps it", 1, bold(0x80), true, 24, "FF0000"},
      {"0 turns it off", 1, bold(0), false, 24, "FF0000"},
      {"0x81 over a plain style turns it on", 0, bold(0x81), true, 24, ""},
      {"RGB colour after the index", 1, sprmD(0x6870, 0x00563412), true, 24, "123456"},
      {"an index after the RGB clears it", 1, sprmD(0x6870, 0x00563412) + ico(2), true, 24, "0000FF"},
      {"index 0 is automatic", 1, ico(0), true, 24, ""},
      {"index 17 has no colour", 1, ico(17), true, 24, ""},
      {"half-points", 0, hps(21), false, 21, ""},
      {"no style: the defaults", -1, "", false, 20, ""},
      {"bidi size only while there is none", 0, sprmW(0x4A61, 30), false, 24, ""},
  };
  for (const auto& c : cases) {
    doc::Chp chp = doc::resolveCHP(c.istd, view(c.grpprl), sheet);
    EXPECT_EQ(chp.bold, c.bold) << c.name;
    EXPECT_EQ(chp.hps, c.hps) << c.name;
    EXPECT_EQ(doc::chpColorHex(chp), c.color) << c.name;
    // The resolver that remembers chains agrees.
    doc::PropertyResolver r(sheet);
    // The resolver is built anew for each case, so no result depends on chains remembered from an
    // earlier one.
    EXPECT_TRUE(doc::chpEqual(r.chp(c.istd, view(c.grpprl)), chp)) << c.name;
  }
  // The remaining switches and fields.
  doc::Chp c = doc::resolveCHP(0, view(italic() + sprmB(0x0837, 1) + sprmB(0x2A3E, 3) + ftcAscii(7) + ftcFE(8) +
                                      picAt(0x40) + sprmB(0x0856, 1)),
                               sheet);
  // Underline operand 3 is a kind of line, and a kind other than 0 sets the flag. fSpec comes from
  // picAt, which writes the special-character modifier before the picture offset.
  EXPECT_TRUE(c.italic && c.strike && c.underline && c.fSpec && c.fObj);
  EXPECT_EQ(c.ftcAscii, 7);
  EXPECT_EQ(c.ftcFE, 8);
  EXPECT_EQ(c.fcPic, 0x40);
  doc::Chp d = doc::resolveCHP(0, view(bold(1) + sprmB(0x2A3E, 0)), sheet);
  EXPECT_TRUE(d.bold);
  EXPECT_FALSE(d.underline);
  // 16 + 1 colours of the index table.
  const char* colors[] = {"",       "000000", "0000FF", "00FFFF", "00FF00", "FF00FF", "FF0000", "FFFF00", "FFFFFF",
                          "000080", "008080", "008000", "800080", "800000", "808000", "808080", "C0C0C0"};
  for (int i = 0; i <= 16; ++i) {
    doc::Chp k;
    // Only the index is set on a default Chp, so no RGB colour can take its place.
    k.ico = i;
    EXPECT_EQ(doc::chpColorHex(k), colors[i]) << i;
  }
}

TEST(DocStyles, ParagraphProps) {
  std::string table;
  // Normal carries a left indent of 480. That is why the cases on style 0 begin by setting the
  // left indent to 0: otherwise indentLeft would appear in each result.
  auto sheet = sheetOf({WStyle{"Normal", 4095, true, sprmW(0x845E, 480), ""},
                        WStyle{"Indented", 0, true, sprmW(0xA413, 240), ""}},
                       -1, -1, &table);
  struct Case {
    const char* name;
    int istd;
    std::string grpprl;
    // Indents are divided by 240 (420 gives 1.75) and spacing by 20 (240 gives 12); zero values
    // leave no key. For line height, a high half of 1 makes the low half a multiple in 240ths, so
    // 276 gives 1.15. With a high half of 0 it is a height in twips whose sign marks an exact one:
    // 0xFE98 is -360, giving 18pt. With no key at all the result is JSON null.
    json props;
  } cases[] = {
      {"style chain", 1, "", {{"indentLeft", 2}, {"spaceBefore", 12}}},
      {"direct overrides", 1, sprmW(0x845E, 0) + sprmW(0xA414, 120), {{"spaceBefore", 12}, {"spaceAfter", 6}}},
      {"hanging", 0, sprmW(0x845E, 0) + sprmW(0x8460, static_cast<std::uint16_t>(-420)), {{"hanging", 1.75}}},
      {"first line (old sprm)", 0, sprmW(0x845E, 0) + sprmW(0x8411, 480), {{"firstLine", 2}}},
      {"right indent", 0, sprmW(0x840F, 0) + sprmW(0x840E, 360), {{"indentRight", 1.5}}},
      {"multiple 1", 0, sprmW(0x845E, 0) + sprmD(0x6412, 240 | (1u << 16)), {{"lineHeight", "1"}}},
      {"multiple 1.5", 0, sprmW(0x845E, 0) + sprmD(0x6412, 360 | (1u << 16)), {{"lineHeight", "1.5"}}},
      {"multiple 1.15", 0, sprmW(0x845E, 0) + sprmD(0x6412, 276 | (1u << 16)), {{"lineHeight", "1.15"}}},
      {"exact", 0, sprmW(0x845E, 0) + sprmD(0x6412, 0xFE98), {{"lineHeight", "18pt"}}},
      {"at least", 0, sprmW(0x845E, 0) + sprmD(0x6412, 360), {{"lineHeight", "18pt"}}},
      {"negative multiple: none", 0, sprmW(0x845E, 0) + sprmD(0x6412, 0xFE98 | (1u << 16)), nullptr},
      {"nothing set", 0, sprmW(0x845E, 0), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(doc::papProps(doc::resolvePAP(c.istd, view(c.grpprl), sheet)), c.props) << c.name;

  doc::Pap p = doc::resolvePAP(1, view(jc(1) + outline(2) + inTable() + sprmB(0x2417, 1) + ilfo(3, 2) +
                                       breakBefore() + sprmW(0x4600, 0)),
                               sheet);
  EXPECT_EQ(p.jc, 1);
  EXPECT_EQ(p.outlineLevel, 2);
  EXPECT_TRUE(p.fInTable && p.fTtp && p.pageBreakBefore);
  EXPECT_EQ(p.ilfo, 3);
  EXPECT_EQ(p.ilvl, 2);
  // The modifier replaces the style index that was passed in, here 1.
  EXPECT_EQ(p.istd, 0);  // sprmPIstd
  // A second sprm, 0x2461, writes the same alignment field as 0x2403.
  EXPECT_EQ(doc::resolvePAP(1, view(sprmB(0x2461, 2)), sheet).jc, 2);
}

TEST(DocStyles, StyleChainsThatLoopEnd) {
  std::string table;
  // 0 is based on itself; 1 and 2 on each other.
  auto sheet = sheetOf({WStyle{"Self", 0, true, "", bold(0x81)}, WStyle{"A", 2, true, "", italic(0x81)},
                        WStyle{"B", 1, true, "", italic(0x81)}},
                       -1, -1, &table);
  // Thirteen styles of the chain apply: an odd number of inversions.
  EXPECT_TRUE(doc::resolveCHP(0, {}, sheet).bold);
  // Thirteen steps alternating between the two styles also invert an odd number of times. Stopping
  // at the first repeated style would invert twice and leave italic off, so this line depends on
  // the exact depth limit.
  EXPECT_TRUE(doc::resolveCHP(1, {}, sheet).italic);
  // The paragraph chain must end as well; the style has no paragraph modifiers, so the alignment
  // stays at its default.
  EXPECT_EQ(doc::styleChainPAP(0, sheet, 0, doc::Pap{}).jc, 0);
}

TEST(DocStyles, SheetAndFontTableEdges) {
  // Empty slots keep their index; an entry shorter than the base is skipped.
  std::string table;
  // The missing style is written as an entry of length 0. Styles refer to each other by index, so
  // dropping it would move Third from 2 to 1.
  auto sheet = sheetOf({WStyle{"Normal", 4095, true, "", ""}, std::nullopt, WStyle{"Third", 0, false, "", bold()}},
                       -1, -1, &table);
  ASSERT_EQ(sheet.styles.size(), 3u);
  EXPECT_FALSE(sheet.styles[1].has_value());
  EXPECT_EQ(sheet.styles[2]->name, "Third");
  EXPECT_EQ(sheet.defaultChp.ftcAscii, 0xFFFF);  // written as -1, read as 16 bits
  // A paragraph style stores its paragraph group first and its character group second, while a
  // character style has just the latter. Reading by position alone would miss this bold.
  EXPECT_TRUE(doc::resolveCHP(2, {}, sheet).bold);  // a character style's only group

  WordDoc d;
  d.main.para({{"x"}});
  d.fonts = {"Times New Roman", "", "  宋体 "};
  Built b = buildWord(d);
  auto fonts = doc::parseFontTable(view(b.table), doc::readFib(view(b.wordDocument)).sttbfFfn);
  // Runs name fonts by index, so the empty name must keep its slot; spaces around a name are
  // trimmed.
  EXPECT_EQ(fonts, (std::vector<std::string>{"Times New Roman", "", "宋体"}));
  // An empty offset and size pair means no sheet, even though the table stream itself holds bytes.
  EXPECT_TRUE(doc::parseStyles(view(b.table), {}).styles.empty());
}

}  // namespace
