// Character and paragraph properties of a .doc file: the style sheet (STSH),
// the font table, the property modifiers that set them and the resolution of
// a run's or a paragraph's properties through its style chain.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"
#include "parser/doc/bytes.h"
#include "parser/doc/fib.h"

namespace quillmere::parser::doc {

// Resolved character properties.
struct Chp {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int hps = 20;       // half-points
  int ico = 0;        // 16-colour table index, 0 = automatic
  std::int32_t cv = -1;  // 0xRRGGBB, -1 = none
  int ftcAscii = -1;
  int ftcFE = -1;
  bool fSpec = false;  // special character (picture, note mark, field mark)
  bool fObj = false;   // embedded object
  std::int32_t fcPic = -1;  // picture position in the Data stream
};

// Whether two runs look alike (the properties a Text carries).
bool chpEqual(const Chp& a, const Chp& b);

// Resolved paragraph properties.
struct Pap {
  int jc = 0;
  int outlineLevel = -1;
  int istd = 0;
  bool fInTable = false;
  bool fTtp = false;  // table row end
  int dxaLeft = 0;
  int dxaLeft1 = 0;
  int dxaRight = 0;
  int dyaLine = 0;
  bool fMultLinespace = false;
  unsigned dyaBefore = 0;
  unsigned dyaAfter = 0;
  int ilfo = 0;  // list override, 1-based
  int ilvl = 0;
  bool pageBreakBefore = false;
};

struct StyleDef {
  std::string name;
  int istdBase = 4095;  // none
  ByteView chpx;
  ByteView papx;  // without the leading style index
};

// Styles by index (their place in the sheet) and the document's default
// character properties. The views point into the table stream.
struct StyleSheet {
  std::vector<std::optional<StyleDef>> styles;
  Chp defaultChp;
  const StyleDef* find(int istd) const {
    if (istd < 0 || static_cast<std::size_t>(istd) >= styles.size() || !styles[istd]) return nullptr;
    return &*styles[istd];
  }
};

StyleSheet parseStyles(ByteView table, FcLcb stshf);
// Font names in font-table order (the position is the font index).
std::vector<std::string> parseFontTable(ByteView table, FcLcb sttbfFfn);

void applyCHP(Chp& chp, std::uint16_t sprm, ByteView operand);
void applyPAP(Pap& pap, std::uint16_t sprm, ByteView operand);

// A style chain is followed through at most 13 styles, so a style based on
// itself (or a loop of styles) ends.
Chp styleChainCHP(int istd, const StyleSheet& sheet, int depth, Chp start);
Pap styleChainPAP(int istd, const StyleSheet& sheet, int depth, Pap start);
Chp resolveCHP(int istd, ByteView grpprl, const StyleSheet& sheet);
Pap resolvePAP(int istd, ByteView grpprl, const StyleSheet& sheet);

// Remembers each style's chain, so a document's runs resolve their style
// once; the results equal resolveCHP / resolvePAP.
class PropertyResolver {
 public:
  explicit PropertyResolver(const StyleSheet& sheet) : sheet_(sheet) {}
  Chp chp(int istd, ByteView grpprl);
  Pap pap(int istd, ByteView grpprl);
  const StyleSheet& sheet() const { return sheet_; }

 private:
  const StyleSheet& sheet_;
  std::vector<std::optional<Chp>> chpChains_;
  std::vector<std::optional<Pap>> papChains_;
};

// Six upper-case hexadecimal digits, no "#" (the RGB colour, else the
// 16-colour table's), or empty.
std::string chpColorHex(const Chp& chp);
// The paragraph-format keys, or null when none is set.
core::Json papProps(const Pap& pap);

}  // namespace quillmere::parser::doc
