// Lays out Word 97 files the way Word writes them, for the formatted pass's
// tests: the stories in pieces (UTF-16 or 8-bit), character and paragraph
// formatting pages (FKPs), the style sheet, the font table, list definitions
// and overrides, footnote and header/footer boundaries, and a Data stream for
// pictures; each structure is data the test spells out.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc_builder.h"

namespace doctest {

// ---- Property modifiers ------------------------------------------------------

inline std::string le16(std::uint32_t v) {
  std::string s(2, '\0');
  put16(s, 0, v);
  return s;
}
inline std::string sprm(std::uint16_t id, std::string operand) { return le16(id) + operand; }
inline std::string sprmB(std::uint16_t id, std::uint8_t v) { return sprm(id, std::string(1, static_cast<char>(v))); }
inline std::string sprmW(std::uint16_t id, std::uint16_t v) { return sprm(id, le16(v)); }
inline std::string sprmD(std::uint16_t id, std::uint32_t v) { return sprm(id, le32(v)); }

inline std::string bold(std::uint8_t v = 1) { return sprmB(0x0835, v); }
inline std::string italic(std::uint8_t v = 1) { return sprmB(0x0836, v); }
inline std::string ico(std::uint8_t v) { return sprmB(0x2A42, v); }
inline std::string hps(std::uint16_t v) { return sprmW(0x4A43, v); }
inline std::string ftcAscii(std::uint16_t v) { return sprmW(0x4A4F, v); }
inline std::string ftcFE(std::uint16_t v) { return sprmW(0x4A50, v); }
inline std::string special() { return sprmB(0x0855, 1); }
inline std::string picAt(std::uint32_t fc) { return special() + sprmD(0x6A03, fc); }
inline std::string jc(std::uint8_t v) { return sprmB(0x2403, v); }
inline std::string outline(std::uint8_t v) { return sprmB(0x2640, v); }
inline std::string ilfo(std::uint16_t v, std::uint8_t lvl = 0) { return sprmW(0x460B, v) + sprmB(0x260A, lvl); }
inline std::string inTable() { return sprmB(0x2416, 1); }
inline std::string rowEnd() { return inTable() + sprmB(0x2417, 1); }
inline std::string breakBefore() { return sprmB(0x2407, 1); }

// sprmTDefTable: cell boundaries (itcMac + 1 of them) and each cell's flags
// (horizontal merge in bits 0-1, vertical merge in bits 5-6).
inline std::string defTable(const std::vector<int>& centers, const std::vector<std::uint16_t>& flags) {
  std::string data(1, static_cast<char>(centers.size() - 1));
  for (int c : centers) data += le16(static_cast<std::uint16_t>(c));
  for (std::size_t i = 0; i + 1 < centers.size(); ++i) {
    std::string tc(20, '\0');
    put16(tc, 0, i < flags.size() ? flags[i] : 0);
    data += tc;
  }
  // The count covers the data and itself, less one.
  return le16(0xD608) + le16(static_cast<std::uint32_t>(data.size() + 1)) + data;
}

// A picture header (PICF, 68 bytes) and the bytes after it.
inline std::string picf(int dxaGoal, int dyaGoal, int mx, int my, const std::string& bytes) {
  std::string h(68, '\0');
  put32(h, 0, static_cast<std::uint32_t>(68 + bytes.size()));
  put16(h, 4, 68);
  put16(h, 28, static_cast<std::uint16_t>(dxaGoal));
  put16(h, 30, static_cast<std::uint16_t>(dyaGoal));
  put16(h, 32, static_cast<std::uint16_t>(mx));
  put16(h, 34, static_cast<std::uint16_t>(my));
  return h + bytes;
}

// ---- Drawings (OfficeArt records) ---------------------------------------------

// A record: version and instance, type, length, then the body.
inline std::string art(std::uint16_t type, std::uint16_t verInst, const std::string& body) {
  return le16(verInst) + le16(type) + le32(static_cast<std::uint32_t>(body.size())) + body;
}
inline std::string artContainer(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  return art(type, static_cast<std::uint16_t>(0xF | (instance << 4)), body);
}
// A PNG blip: one 16-byte identifier and the tag byte, then the image.
inline std::string pngBlip(const std::string& png) {
  return art(0xF01E, 0x6E0 << 4, std::string(16, '\x11') + '\xFF' + png);
}
// A blip store entry (FBSE): the blip written inside it, or (`delay`) where
// it lies in the WordDocument stream and its size there.
inline std::string fbse(const std::string& inside, std::uint32_t delay = 0xFFFFFFFFu, std::uint32_t size = 0) {
  std::string b(36, '\0');
  b[0] = b[1] = 6;  // PNG
  put32(b, 20, size);
  put32(b, 24, 1);
  put32(b, 28, delay);
  return art(0xF007, 2 | (6 << 4), b + inside);
}
// A shape: its id and, when not 0, the picture store entry it shows.
inline std::string shape(std::uint32_t spid, std::uint32_t pib) {
  std::string sp = art(0xF00A, 2 | (75 << 4), le32(spid) + le32(0xA00));
  if (pib) sp += art(0xF00B, 3 | (1 << 4), le16(0x4104) + le32(pib));
  return artContainer(0xF004, sp);
}
// The document's drawings (DggInfo): the blip store, then the main story's
// drawing with these shapes.
inline std::string drawings(const std::vector<std::string>& entries, const std::vector<std::string>& shapes) {
  std::string store, group;
  for (const auto& e : entries) store += e;
  for (const auto& sp : shapes) group += sp;
  std::string dgg = artContainer(0xF000, art(0xF006, 0, std::string(16, '\0')) +
                                             artContainer(0xF001, store, static_cast<std::uint16_t>(entries.size())));
  std::string dg = artContainer(0xF002, art(0xF008, 1 << 4, std::string(8, '\0')) + artContainer(0xF003, group));
  return dgg + '\0' + dg;
}
// Anchors of the main story's drawn objects (PlcfSpaMom): CP and shape id.
inline std::string anchors(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& at) {
  std::string cps, spas;
  for (const auto& [cp, spid] : at) {
    cps += le32(cp);
    std::string spa(26, '\0');
    put32(spa, 0, spid);
    spas += spa;
  }
  return cps + le32(at.empty() ? 0 : at.back().first + 1) + spas;
}

// ---- The file -------------------------------------------------------------------

struct WStyle {
  std::string name;
  std::uint16_t base = 4095;
  bool paragraph = true;
  std::string papx, chpx;
};

struct WList {
  std::uint32_t lsid = 0;
  bool simple = false;
  std::vector<std::uint8_t> nfc;  // one per level written (1 or 9)
};

struct Run {
  std::string text{};  // UTF-8; control characters as they are
  std::string chpx{};
};

// One story being written: its UTF-16 units and its runs by CP.
struct Story {
  std::u16string units;
  struct CharRun {
    std::uint32_t from, to;
    std::string grpprl;
  };
  struct ParaRun {
    std::uint32_t from, to;
    std::uint16_t istd;
    std::string grpprl;
  };
  std::vector<CharRun> chars;
  std::vector<ParaRun> paras;

  std::uint32_t size() const { return static_cast<std::uint32_t>(units.size()); }
  // Text with its own character modifiers.
  void run(const Run& r) {
    std::uint32_t from = size();
    units += quillmere::base::utf8ToUtf16(r.text);
    if (!r.chpx.empty()) chars.push_back({from, size(), r.chpx});
  }
  // A paragraph: its runs and the terminator (13, or 7 for a cell or row
  // end), one paragraph run over all of it.
  void para(const std::vector<Run>& runs, std::string papx = {}, std::uint16_t istd = 0, char16_t term = u'\r') {
    std::uint32_t from = size();
    for (const auto& r : runs) run(r);
    units += term;
    paras.push_back({from, size(), istd, std::move(papx)});
  }
};

struct WordDoc {
  Story main, notes, headers;
  // CPs at which a new piece starts, and whether each piece is 8-bit (its
  // characters must then be single bytes of cp1252).
  struct Split {
    std::uint32_t cp;
    bool compressed;
  };
  std::vector<Split> pieces{{0, false}};
  std::vector<std::optional<WStyle>> styles;
  int ftcAsciiDefault = -1, ftcFEDefault = -1;
  std::vector<std::string> fonts;
  std::vector<WList> lists;
  std::vector<std::uint32_t> lfos;
  std::vector<std::uint32_t> footnoteCps;  // PlcffndTxt, relative to the notes story
  std::vector<std::uint32_t> hddCps;       // PlcfHdd, relative to the header story
  std::string data;                        // the Data stream
  // Bytes of the WordDocument stream at kDelayAt, before the text: what the
  // picture store's entries point at (its delay stream).
  std::string delay;
  // The FIB's pair at `fcOffset` pointing at these bytes of the table stream.
  std::vector<std::pair<std::size_t, std::string>> extraPairs;
};

inline void putPair(std::string& wd, std::string& table, std::size_t fcOffset, const std::string& bytes) {
  if (bytes.empty()) return;
  put32(wd, fcOffset, static_cast<std::uint32_t>(table.size()));
  put32(wd, fcOffset + 4, static_cast<std::uint32_t>(bytes.size()));
  table += bytes;
}

inline constexpr std::uint32_t kDelayAt = 1024;

struct Built {
  std::string wordDocument, table, data;
};

inline Built buildWord(const WordDoc& d) {
  // All stories in CP order: main, notes, headers.
  std::u16string all = d.main.units + d.notes.units + d.headers.units;
  const std::uint32_t total = static_cast<std::uint32_t>(all.size());
  Built b;
  std::string& wd = b.wordDocument;
  wd.assign(1024, '\0');
  put16(wd, 0, 0xA5EC);
  put16(wd, 2, 0x00C1);
  put16(wd, 10, kWhich1Table);
  put32(wd, 24, 1024);
  put32(wd, 76, d.main.size());
  put32(wd, 80, d.notes.size());
  put32(wd, 84, d.headers.size());
  wd += d.delay;

  // Pieces: each written in its own form; fcOf maps a CP to its byte.
  struct P {
    std::uint32_t cpStart, cpEnd, at;
    bool compressed;
  };
  std::vector<P> pieces;
  for (std::size_t i = 0; i < d.pieces.size(); ++i) {
    std::uint32_t from = d.pieces[i].cp, to = i + 1 < d.pieces.size() ? d.pieces[i + 1].cp : total;
    if (from >= to) continue;
    P p{from, to, static_cast<std::uint32_t>(wd.size()), d.pieces[i].compressed};
    for (std::uint32_t cp = from; cp < to; ++cp) {
      char16_t u = all[cp];
      if (p.compressed) wd += static_cast<char>(u & 0xFF);
      else wd += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    }
    pieces.push_back(p);
  }
  auto fcOf = [&](std::uint32_t cp) -> std::uint32_t {
    for (const auto& p : pieces)
      if (cp >= p.cpStart && cp < p.cpEnd) return p.at + (p.compressed ? 1 : 2) * (cp - p.cpStart);
    const auto& last = pieces.back();
    return last.at + (last.compressed ? 1 : 2) * (last.cpEnd - last.cpStart);
  };

  std::string& table = b.table;
  table.assign(16, '\0');
  // Clx.
  std::string plc;
  for (const auto& p : pieces) plc += le32(p.cpStart);
  plc += le32(pieces.empty() ? 0 : pieces.back().cpEnd);
  for (const auto& p : pieces) {
    plc.append(2, '\0');
    plc += le32(p.compressed ? (p.at * 2) | 0x40000000u : p.at);
    plc.append(2, '\0');
  }
  std::string clx(1, '\x02');
  clx += le32(static_cast<std::uint32_t>(plc.size()));
  clx += plc;
  putPair(wd, table, 418, clx);

  // Runs by byte position, split at piece boundaries (a run of the FKP
  // covers contiguous bytes).
  struct ByteRun {
    std::uint32_t fcStart, fcEnd;
    std::uint16_t istd;
    std::string grpprl;
  };
  auto byteRuns = [&](std::uint32_t base, std::uint32_t from, std::uint32_t to, std::uint16_t istd,
                      const std::string& grpprl, std::vector<ByteRun>& out) {
    for (const auto& p : pieces) {
      std::uint32_t lo = std::max(base + from, p.cpStart), hi = std::min(base + to, p.cpEnd);
      if (lo < hi) out.push_back({fcOf(lo), fcOf(hi - 1) + (p.compressed ? 1u : 2u), istd, grpprl});
    }
  };
  std::vector<ByteRun> chpRuns, papRuns;
  std::uint32_t bases[3] = {0, d.main.size(), d.main.size() + d.notes.size()};
  const Story* stories[3] = {&d.main, &d.notes, &d.headers};
  for (int s = 0; s < 3; ++s) {
    for (const auto& r : stories[s]->chars) byteRuns(bases[s], r.from, r.to, 0, r.grpprl, chpRuns);
    for (const auto& r : stories[s]->paras) byteRuns(bases[s], r.from, r.to, r.istd, r.grpprl, papRuns);
  }
  auto byFc = [](const ByteRun& a, const ByteRun& c) { return a.fcStart < c.fcStart; };
  // A page's runs follow each other without gaps (each ends where the next
  // starts): runs without modifiers fill the gaps.
  auto contiguous = [&](std::vector<ByteRun>& runs) {
    std::sort(runs.begin(), runs.end(), byFc);
    std::vector<ByteRun> out;
    for (auto& r : runs) {
      if (!out.empty() && out.back().fcEnd < r.fcStart) out.push_back({out.back().fcEnd, r.fcStart, 0, {}});
      out.push_back(std::move(r));
    }
    runs = std::move(out);
  };
  contiguous(chpRuns);
  contiguous(papRuns);

  // FKP pages at 512-byte boundaries after the text, filled while the runs'
  // modifiers fit (they go down from the page's end, at even positions).
  auto pages = [&](const std::vector<ByteRun>& runs, bool paragraphs, std::size_t bteOffset) {
    auto bodyOf = [&](const ByteRun& r) {
      if (paragraphs) {
        std::string bytes = le16(r.istd) + r.grpprl;
        if (bytes.size() % 2 == 1) return std::string(1, static_cast<char>((bytes.size() + 1) / 2)) + bytes;
        return std::string(1, '\0') + std::string(1, static_cast<char>(bytes.size() / 2)) + bytes;
      }
      return r.grpprl.empty() ? std::string() : std::string(1, static_cast<char>(r.grpprl.size())) + r.grpprl;
    };
    const std::size_t entry = paragraphs ? 13 : 1;
    std::vector<std::uint32_t> firsts, pns;
    std::uint32_t lastEnd = 0;
    std::size_t at = 0;
    while (at < runs.size()) {
      // How many runs fit on this page.
      std::size_t n = 0, used = 0;
      while (at + n < runs.size()) {
        std::size_t body = bodyOf(runs[at + n]).size();
        std::size_t need = used + body + (body % 2) + 1;
        if (4 * (n + 2) + entry * (n + 1) + need > 511 || n == (paragraphs ? 29u : 101u)) break;
        used = need;
        ++n;
      }
      if (n == 0) n = 1;  // an oversized run still gets a page (its modifiers are then cut)
      wd.resize((wd.size() + 511) / 512 * 512, '\0');
      std::string page(512, '\0');
      std::size_t top = 511;
      for (std::size_t k = 0; k < n; ++k) {
        const ByteRun& r = runs[at + k];
        put32(page, 4 * k, r.fcStart);
        put32(page, 4 * (k + 1), r.fcEnd);
        std::string body = bodyOf(r);
        if (!body.empty() && body.size() < top) {
          top = (top - body.size()) & ~std::size_t(1);
          page.replace(top, body.size(), body);
          page[4 * (n + 1) + entry * k] = static_cast<char>(top / 2);
        }
      }
      page[511] = static_cast<char>(n);
      firsts.push_back(runs[at].fcStart);
      lastEnd = runs[at + n - 1].fcEnd;
      pns.push_back(static_cast<std::uint32_t>(wd.size() / 512));
      wd += page;
      at += n;
    }
    if (firsts.empty()) return;
    std::string bte;
    for (auto f : firsts) bte += le32(f);
    bte += le32(lastEnd);
    for (auto pn : pns) bte += le32(pn);
    putPair(wd, table, bteOffset, bte);
  };
  pages(chpRuns, false, 250);
  pages(papRuns, true, 258);

  // Style sheet.
  if (!d.styles.empty()) {
    std::string stshi(18, '\0');
    put16(stshi, 0, static_cast<std::uint32_t>(d.styles.size()));
    put16(stshi, 2, 10);
    put16(stshi, 12, static_cast<std::uint16_t>(d.ftcAsciiDefault));
    put16(stshi, 14, static_cast<std::uint16_t>(d.ftcFEDefault));
    std::string st = le16(static_cast<std::uint32_t>(stshi.size())) + stshi;
    for (const auto& s : d.styles) {
      if (!s) {
        st += le16(0);
        continue;
      }
      std::string e(10, '\0');
      put16(e, 2, (s->paragraph ? 1 : 2) | (s->base << 4));
      put16(e, 4, s->paragraph ? 2 : 1);
      std::u16string name = quillmere::base::utf8ToUtf16(s->name);
      e += le16(static_cast<std::uint32_t>(name.size()));
      for (char16_t u : name) e += le16(u);
      e += le16(0);
      auto group = [&](const std::string& g) {
        e += le16(static_cast<std::uint32_t>(g.size())) + g;
        if (e.size() % 2) e += '\0';
      };
      if (s->paragraph) group(le16(0) + s->papx);
      group(s->chpx);
      st += le16(static_cast<std::uint32_t>(e.size())) + e;
      if (st.size() % 2) st += '\0';
    }
    putPair(wd, table, 162, st);
  }

  // Font table: 39 bytes of fixed fields before each name.
  if (!d.fonts.empty()) {
    std::string t = le16(static_cast<std::uint32_t>(d.fonts.size())) + le16(0);
    for (const auto& f : d.fonts) {
      std::string e(39, '\0');
      for (char16_t u : quillmere::base::utf8ToUtf16(f)) e += le16(u);
      e += le16(0);
      t += std::string(1, static_cast<char>(e.size())) + e;
    }
    putPair(wd, table, 274, t);
  }

  // Lists: 28-byte entries, then the levels (28 bytes each, no property
  // lists, a one-unit number text); overrides of 16 bytes.
  if (!d.lists.empty()) {
    std::string t = le16(static_cast<std::uint32_t>(d.lists.size()));
    for (const auto& l : d.lists) {
      std::string e(28, '\0');
      put32(e, 0, l.lsid);
      e[26] = l.simple ? 1 : 0;
      t += e;
    }
    for (const auto& l : d.lists)
      for (std::uint8_t nfc : l.nfc) {
        std::string lvl(28, '\0');
        lvl[4] = static_cast<char>(nfc);
        t += lvl + le16(1) + le16('.');
      }
    putPair(wd, table, 738, t);
    std::string lfo = le32(static_cast<std::uint32_t>(d.lfos.size()));
    for (auto lsid : d.lfos) {
      std::string e(16, '\0');
      put32(e, 0, lsid);
      lfo += e;
    }
    putPair(wd, table, 746, lfo);
  }
  auto cpPlc = [](const std::vector<std::uint32_t>& cps) {
    std::string s;
    for (auto cp : cps) s += le32(cp);
    return s;
  };
  putPair(wd, table, 178, cpPlc(d.footnoteCps));
  putPair(wd, table, 242, cpPlc(d.hddCps));
  for (const auto& [at, bytes] : d.extraPairs) putPair(wd, table, at, bytes);
  b.data = d.data;
  return b;
}

inline std::string wordFile(const WordDoc& d) {
  Built b = buildWord(d);
  std::vector<oletest::Stream> streams{{"WordDocument", b.wordDocument}, {"1Table", b.table}};
  if (!b.data.empty()) streams.push_back({"Data", b.data});
  return oletest::buildCompoundFile(streams);
}

// A style sheet of Normal (0) and the nine headings (1-9, outline levels
// 0-8), as Word's built-in styles.
inline std::vector<std::optional<WStyle>> builtInStyles() {
  std::vector<std::optional<WStyle>> s;
  s.push_back(WStyle{"Normal", 4095, true, "", ""});
  for (int i = 1; i <= 9; ++i)
    s.push_back(WStyle{"heading " + std::to_string(i), 0, true, outline(static_cast<std::uint8_t>(i - 1)), bold()});
  return s;
}

}  // namespace doctest
