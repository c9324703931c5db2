/*
 * Reads the style sheet and font table, and works out the character and paragraph properties in
 * force at a place in the text. Properties build up in layers: the defaults, then the chain of
 * styles from the outermost base inwards, then the direct modifiers, each applied over the last.
 * PropertyResolver gives the same results as the plain resolve functions but keeps each style's
 * finished chain for later calls. The last two functions turn resolved properties into a colour
 * string and JSON values for output.
 */
#include "parser/doc/styles.h"

#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "parser/doc/fkp.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

// Leaves out fSpec, fObj and fcPic: runs that differ only in those compare equal.
bool chpEqual(const Chp& a, const Chp& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
         a.hps == b.hps && a.ico == b.ico && a.cv == b.cv && a.ftcAscii == b.ftcAscii && a.ftcFE == b.ftcFE;
}

namespace {

// Position of the next entry or group: after `size` bytes and the 16-bit
// size itself, padded to an even position.
std::size_t nextEven(std::size_t start, std::size_t size) {
  // An entry at 10 with 5 bytes ends at 17, so the next one starts at 18.
  std::size_t n = start + 2 + size;
  return n + (n & 1);
}

// UTF-16 units from `units` up to a NUL unit or their end, as UTF-8.
std::string utf16Name(ByteView units) {
  std::size_t n = 0;
  while (units.has(2 * n, 2) && units.u16(2 * n) != 0) ++n;
  return utf16leToString(units.bytes().substr(0, 2 * n));
}

}  // namespace

StyleSheet parseStyles(ByteView table, FcLcb stshf) {
  StyleSheet sheet;
  if (stshf.lcb <= 5 || !table.has(stshf.fc, stshf.lcb)) return sheet;
  ByteView st = table.sub(stshf.fc, stshf.lcb);
  std::size_t cbStshi = st.u16(0);
  // The header must hold at least the two 16-bit values read next: the style count and the size of
  // the fixed part of each entry.
  if (cbStshi <= 3 || st.size() < cbStshi + 2) return sheet;
  ByteView stshi = st.sub(2, cbStshi);
  std::size_t cstd = stshi.u16(0);
  std::size_t cbBase = stshi.u16(2);
  // A size outside 8 to 32 is replaced by 10. The lower bound also covers the fields read from an
  // entry at 2 and 4.
  if (cbBase < 8 || cbBase > 32) cbBase = 10;
  // Each default font is read only if the header is long enough to hold it; -1 stands for none.
  sheet.defaultChp.ftcAscii = cbStshi >= 14 ? stshi.u16(12) : -1;
  sheet.defaultChp.ftcFE = cbStshi >= 16 ? stshi.u16(14) : -1;

  // A style's index is its slot number, so empty or short entries keep a default slot instead of
  // being left out.
  sheet.styles.resize(cstd);
  std::size_t pos = 2 + cbStshi;
  for (std::size_t j = 0; j < cstd; ++j) {
    if (!st.has(pos, 2)) break;
    std::size_t s = st.u16(pos);
    if (s == 0) {
      pos += 2;
      continue;
    }
    if (!st.has(pos + 2, s)) break;
    ByteView e = st.sub(pos + 2, s);
    // Moved on before the entry is judged, so a short entry does not stop the walk.
    pos = nextEven(pos, s);
    if (s < cbBase) continue;

    StyleDef def;
    std::uint16_t kindBase = e.u16(2);
    bool paragraphStyle = (kindBase & 0xF) == 1;
    // The low 4 bits are the kind and the upper 12 the base style: 0x0021 is a paragraph style
    // based on style 2.
    def.istdBase = kindBase >> 4;
    std::size_t groups = e.u16(4) & 0xF;
    std::size_t groupsAt = cbBase;
    if (s >= cbBase + 2) {
      std::size_t n = e.u16(cbBase);
      if (n != 0 && s >= cbBase + 2 * n + 2) {
        std::string name = utf16leToString(e.bytes().substr(cbBase + 2, 2 * n));
        while (!name.empty() && name.back() == '\0') name.pop_back();
        def.name = std::move(name);
      }
      // Past the name's 16-bit length, its n units and the closing NUL unit, to an even offset.
      // With cbBase 10 and n 6 that is 10 + 12 + 4 = 26.
      groupsAt = cbBase + 2 * n + 4 + (cbBase & 1);
    }
    std::size_t g = groupsAt;
    for (std::size_t k = 0; k < groups; ++k) {
      if (!e.has(g, 2)) break;
      std::size_t len = e.u16(g);
      if (!e.has(g + 2, len)) break;
      ByteView group = e.sub(g + 2, len);
      if (paragraphStyle && k == 0) {
        // The first group of a paragraph style begins with a 2-byte style index, which is not a
        // modifier.
        if (len > 2) def.papx = group.from(2);
      } else {
        // If several groups get here, the last one stays.
        def.chpx = group;
      }
      g = nextEven(g, len);
    }
    sheet.styles[j] = std::move(def);
  }
  return sheet;
}

std::vector<std::string> parseFontTable(ByteView table, FcLcb ffn) {
  std::vector<std::string> fonts;
  if (ffn.lcb < 4 || !table.has(ffn.fc, ffn.lcb)) return fonts;
  ByteView t = table.sub(ffn.fc, ffn.lcb);
  std::size_t count = t.u16(0), pos = 4;
  while (fonts.size() < count && t.has(pos, 1)) {
    std::size_t len = t.u8(pos);
    if (!t.has(pos + 1, len)) break;
    ByteView entry = t.sub(pos + 1, len);
    // The name starts 39 bytes into the entry, so 41 is the least that holds one unit. A shorter
    // entry still adds an empty name, since fonts are looked up by position.
    fonts.push_back(len >= 41 ? std::string(base::trimAscii(utf16Name(entry.from(39)))) : std::string());
    pos += 1 + len;
  }
  return fonts;
}

namespace {

void toggle(bool& v, ByteView op) {
  if (op.empty()) return;
  switch (op.u8(0)) {
    case 0: v = false; break;
    case 1: v = true; break;
    // 0x81 inverts what the layers below have set: bold over a bold style becomes not bold. Values
    // other than 0, 1 and 0x81 leave the property alone.
    case 0x81: v = !v; break;
    default: break;
  }
}

}  // namespace

// Applies one modifier. Unknown codes and operands that are too short change nothing, so the value
// from the layer below stays.
void applyCHP(Chp& c, std::uint16_t sprm, ByteView op) {
  switch (sprm) {
    case 0x0835: toggle(c.bold, op); break;
    case 0x0836: toggle(c.italic, op); break;
    case 0x0837: toggle(c.strike, op); break;
    case 0x0855: toggle(c.fSpec, op); break;
    case 0x0856: toggle(c.fObj, op); break;
    case 0x2A3E:
      if (!op.empty()) c.underline = op.u8(0) != 0;
      break;
    case 0x2A42:
      if (!op.empty()) {
        c.ico = op.u8(0);
        // chpColorHex prefers cv, so an older one would hide the colour index set here.
        c.cv = -1;
      }
      break;
    case 0x4A43:
      if (op.has(0, 2)) c.hps = op.u16(0);
      break;
    case 0x4A61:
      // Counts only while no size has been set; it never replaces one.
      if (op.has(0, 2) && c.hps == 0) c.hps = op.u16(0);
      break;
    case 0x4A4F:
      if (op.has(0, 2)) c.ftcAscii = op.u16(0);
      break;
    case 0x4A50:
      if (op.has(0, 2)) c.ftcFE = op.u16(0);
      break;
    case 0x6870:
      // The bytes come as red, green, blue: FF 80 00 gives 0xFF8000.
      if (op.has(0, 3)) c.cv = (op.u8(0) << 16) | (op.u8(1) << 8) | op.u8(2);
      break;
    case 0x6A03:
      if (op.has(0, 4)) c.fcPic = op.s32(0);
      break;
    default: break;
  }
}

void applyPAP(Pap& p, std::uint16_t sprm, ByteView op) {
  switch (sprm) {
    case 0x2403: case 0x2461:
      if (!op.empty()) p.jc = op.u8(0);
      break;
    case 0x2407:
      if (!op.empty()) p.pageBreakBefore = op.u8(0) != 0;
      break;
    case 0x2416:
      if (!op.empty()) p.fInTable = op.u8(0) != 0;
      break;
    case 0x2417:
      if (!op.empty()) p.fTtp = op.u8(0) != 0;
      break;
    case 0x260A:
      if (!op.empty()) p.ilvl = op.u8(0);
      break;
    case 0x2640:
      if (!op.empty()) p.outlineLevel = op.u8(0);
      break;
    case 0x4600:
      if (op.has(0, 2)) p.istd = op.u16(0);
      break;
    case 0x460B:
      if (op.has(0, 2)) p.ilfo = op.s16(0);
      break;
    case 0x6412:
      if (op.has(0, 4)) {
        p.dyaLine = op.s16(0);
        // The second word tells whether dyaLine is a multiple of a line or a distance; papProps
        // formats the two differently.
        p.fMultLinespace = op.u16(2) == 1;
      }
      break;
    case 0x840E: case 0x845D:
      if (op.has(0, 2)) p.dxaRight = op.s16(0);
      break;
    case 0x840F: case 0x845E:
      if (op.has(0, 2)) p.dxaLeft = op.s16(0);
      break;
    case 0x8411: case 0x8460:
      if (op.has(0, 2)) p.dxaLeft1 = op.s16(0);
      break;
    case 0xA413:
      if (op.has(0, 2)) p.dyaBefore = op.u16(0);
      break;
    case 0xA414:
      if (op.has(0, 2)) p.dyaAfter = op.u16(0);
      break;
    default: break;
  }
}

namespace {

// A style's chain: its base's chain first (at most 13 styles deep), then its
// own modifiers of one kind.
template <class T, class Apply>
T styleChain(int istd, const StyleSheet& sheet, int depth, T start, ByteView StyleDef::*group, Apply apply) {
  // A base index of 4095, the largest that 12 bits hold, means no base and ends the chain. The
  // depth limit ends chains that loop back on themselves.
  const StyleDef* s = (depth <= 12 && istd >= 0 && istd < 4095) ? sheet.find(istd) : nullptr;
  if (!s) return start;
  // The base is applied first, so that the style's own modifiers override it.
  T v = styleChain(s->istdBase, sheet, depth + 1, start, group, apply);
  iterSprms(s->*group, [&](std::uint16_t sprm, ByteView op) { apply(v, sprm, op); });
  return v;
}

Pap papStart(int istd) {
  Pap p;
  p.istd = istd;
  return p;
}

// The chain of a style, worked out once per style; `outside` for indexes
// that name no style.
template <class T, class Chain>
T remembered(std::vector<std::optional<T>>& slots, int istd, Chain&& chain, T outside) {
  if (istd < 0 || istd >= 4095) return outside;
  if (slots.size() <= static_cast<std::size_t>(istd)) slots.resize(istd + 1);
  auto& slot = slots[istd];
  // Worked out on first use only; the callers get a copy, so their direct modifiers never reach
  // the stored chain.
  if (!slot) slot = chain();
  return *slot;
}

}  // namespace

Chp styleChainCHP(int istd, const StyleSheet& sheet, int depth, Chp start) {
  return styleChain(istd, sheet, depth, start, &StyleDef::chpx, applyCHP);
}

Pap styleChainPAP(int istd, const StyleSheet& sheet, int depth, Pap start) {
  return styleChain(istd, sheet, depth, start, &StyleDef::papx, applyPAP);
}

Chp resolveCHP(int istd, ByteView grpprl, const StyleSheet& sheet) {
  Chp c = styleChainCHP(istd, sheet, 0, sheet.defaultChp);
  iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) { applyCHP(c, sprm, op); });
  return c;
}

Pap resolvePAP(int istd, ByteView grpprl, const StyleSheet& sheet) {
  Pap p = styleChainPAP(istd, sheet, 0, papStart(istd));
  // A modifier in the chain may have changed the index. It is set back to the paragraph's own
  // style before the direct modifiers, which may still change it.
  p.istd = istd;
  iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) { applyPAP(p, sprm, op); });
  return p;
}

Chp PropertyResolver::chp(int istd, ByteView grpprl) {
  Chp c = remembered(
      chpChains_, istd, [&] { return styleChainCHP(istd, sheet_, 0, sheet_.defaultChp); }, sheet_.defaultChp);
  iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) { applyCHP(c, sprm, op); });
  return c;
}

Pap PropertyResolver::pap(int istd, ByteView grpprl) {
  Pap p = remembered(
      papChains_, istd, [&] { return styleChainPAP(istd, sheet_, 0, papStart(istd)); }, papStart(istd));
  p.istd = istd;
  iterSprms(grpprl, [&](std::uint16_t sprm, ByteView op) { applyPAP(p, sprm, op); });
  return p;
}

namespace {

constexpr const char* kIcoColors[17] = {"",       "000000", "0000FF", "00FFFF", "00FF00", "FF00FF",
                                        "FF0000", "FFFF00", "FFFFFF", "000080", "008080", "008000",
                                        "800080", "800000", "808000", "808080", "C0C0C0"};

}  // namespace

std::string chpColorHex(const Chp& c) {
  // An explicit RGB value goes before the colour index. Index 0 and indexes above 16 give an empty
  // string, meaning no colour of its own.
  if (c.cv >= 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c.cv) & 0xFFFFFFu);
    return buf;
  }
  if (c.ico >= 1 && c.ico <= 16) return kIcoColors[c.ico];
  return {};
}

core::Json papProps(const Pap& p) {
  core::Json props;
  auto set = [&](const char* key, core::Json v) {
    // The object is created with the first property, so a paragraph with nothing to report returns
    // null.
    if (props.is_null()) props = core::Json::object();
    props[key] = std::move(v);
  };
  // Indents are divided by 240: a value of 480 becomes 2.
  if (p.dxaLeft != 0) set("indentLeft", p.dxaLeft / 240.0);
  if (p.dxaRight != 0) set("indentRight", p.dxaRight / 240.0);
  if (p.dxaLeft1 > 0) set("firstLine", p.dxaLeft1 / 240.0);
  // A negative first-line value is reported as a positive hanging indent: -480 gives 2.
  if (p.dxaLeft1 < 0) set("hanging", -p.dxaLeft1 / 240.0);
  if (p.dyaBefore > 0) set("spaceBefore", p.dyaBefore / 20.0);
  if (p.dyaAfter > 0) set("spaceAfter", p.dyaAfter / 20.0);
  if (p.dyaLine != 0) {
    char buf[32];
    if (!p.fMultLinespace) {
      // A distance is in twentieths of a point and its sign is dropped: -360 gives "18pt".
      std::snprintf(buf, sizeof buf, "%.0fpt", std::abs(p.dyaLine) / 20.0);
      set("lineHeight", buf);
    } else if (p.dyaLine / 240.0 > 0) {
      // A multiple counts 240 as one line. 360 prints as "1.50" and is trimmed to "1.5"; 240
      // prints as "1.00" and loses its point as well, leaving "1".
      std::snprintf(buf, sizeof buf, "%.2f", p.dyaLine / 240.0);
      std::string s = buf;
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
      set("lineHeight", s);
    }
  }
  return props;
}

}  // namespace quillmere::parser::doc
