// The body walk: paragraphs, runs, list grouping, numbering, styles and
// pictures of the main part.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/base64.h"
#include "parser/docx/internal.h"
#include "parser/docx/omml.h"
#include "parser/docx/util.h"

namespace quillmere::parser::docx {
namespace {

using core::Block;
using core::Inline;

bool isBreakType(std::string_view type, std::string_view want) { return base::equalsFoldAscii(type, want); }

// Ends when the end tag that closes the element opened at `depth` arrives.
bool closes(const xml::Tokenizer& tz, const xml::Token& tok, size_t depth) {
  return tok.kind == xml::TokenKind::EndElement && tz.depth() < depth;
}

void setProp(core::Json& props, const char* key, core::Json value) { props[key] = std::move(value); }

// The kind of change a revision element holds, else null.
const char* revisionKind(std::string_view local) {
  if (local == "ins" || local == "moveTo") return "insert";
  if (local == "del" || local == "moveFrom") return "delete";
  return nullptr;
}

// `keepZero`: an attribute present with the value 0 is stored too (a style's
// zero overrides what it is based on).
void readIndent(const xml::Token& el, core::Json& props, bool keepZero) {
  auto has = [&](std::string_view a, double& v) {
    v = parseNumber(el.attr(a));
    return v != 0 || (keepZero && el.hasAttr(a));
  };
  double v = 0;
  if (has("leftChars", v) && v != 0) setProp(props, "indentLeft", v / 100);
  else if (has("left", v)) setProp(props, "indentLeft", v / 240);
  if (has("right", v)) setProp(props, "indentRight", v / 240);
  if (has("firstLineChars", v) && v != 0) setProp(props, "firstLine", v / 100);
  else if (has("firstLine", v)) setProp(props, "firstLine", v / 240);
  if (has("hangingChars", v) && v != 0) setProp(props, "hanging", v / 100);
  else if (has("hanging", v)) setProp(props, "hanging", v / 240);
}

void readSpacing(const xml::Token& el, core::Json& props, bool keepZero) {
  auto has = [&](std::string_view a, double& v) {
    v = parseNumber(el.attr(a));
    return v != 0 || (keepZero && el.hasAttr(a));
  };
  double v = 0;
  if (has("before", v)) setProp(props, "spaceBefore", v / 20);
  if (has("after", v)) setProp(props, "spaceAfter", v / 20);
  if (double line = parseNumber(el.attr("line")); line != 0)
    setProp(props, "lineHeight", lineHeightText(line, el.attr("lineRule")));
}

// Per (definition, level): the number of the next item.
class ListCounters {
 public:
  explicit ListCounters(const Numbering& n) : n_(n) {}

  // The number of an item of `numId` at `ilvl`; counts it.
  int64_t next(int64_t numId, int64_t ilvl) {
    auto abs = n_.abstractOf.find(numId);
    // Without a definition the instance counts alone (negative keys keep it apart).
    int64_t def = abs != n_.abstractOf.end() ? abs->second : -1 - numId;
    std::pair<int64_t, int64_t> key{def, ilvl};
    auto it = next_.find(key);
    if (it == next_.end()) {
      auto start = abs != n_.abstractOf.end() ? n_.levelStart.find(key) : n_.levelStart.end();
      it = next_.emplace(key, start != n_.levelStart.end() ? start->second : 1).first;
    }
    if (started_.insert({numId, ilvl}).second) {
      auto ov = n_.startOverride.find(numId);
      if (ov != n_.startOverride.end()) {
        auto lvl = ov->second.find(ilvl);
        if (lvl != ov->second.end()) it->second = lvl->second;
      }
    }
    int64_t number = it->second++;
    // Deeper levels of the same definition start again.
    for (auto d = next_.upper_bound(key); d != next_.end() && d->first.first == def;) d = next_.erase(d);
    return number;
  }

 private:
  const Numbering& n_;
  std::map<std::pair<int64_t, int64_t>, int64_t> next_;
  std::set<std::pair<int64_t, int64_t>> started_;
};

}  // namespace

std::string readPBdr(xml::Tokenizer& tz, xml::Token& tok) {
  struct Side {
    bool present = false;
    std::string color;
    int64_t sz = 0;
  };
  Side sides[4];  // top, left, bottom, right
  static const std::string_view kNames[4] = {"top", "left", "bottom", "right"};
  size_t depth = tz.depth();
  while (tz.next(tok)) {
    if (closes(tz, tok, depth)) {
      int count = 0, only = -1;
      for (int i = 0; i < 4; ++i)
        if (sides[i].present) { ++count; only = i; }
      if (count == 1 && only == 2 && base::equalsFoldAscii(sides[2].color, "C00000") && sides[2].sz == 12)
        return "redBottom";
      std::string out;
      for (int i = 0; i < 4; ++i) {
        if (!sides[i].present) continue;
        if (!out.empty()) out += ' ';
        out += kNames[i];
      }
      return out;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    for (int i = 0; i < 4; ++i) {
      if (tok.local != kNames[i]) continue;
      if (base::equalsFoldAscii(tok.attr("val"), "none")) sides[i] = Side{};
      else sides[i] = Side{true, std::string(tok.attr("color")), atoiSafe(tok.attr("sz"))};
    }
  }
  return "";
}

bool readRunProperty(const xml::Token& tok, core::Text& run, bool& runHasSz) {
  std::string_view n = tok.local;
  if (n == "b" || n == "i" || n == "strike") {
    bool on = readOnOffAttr(tok);
    (n == "b" ? run.bold : n == "i" ? run.italic : run.strike) = on;
  } else if (n == "u") {
    std::string v = base::toLowerAscii(tok.attr("val"));
    run.under = !(v == "none" || v == "0" || v == "false");
  } else if (n == "sz" || n == "szCs") {
    // The complex-script size stands in only for a missing w:sz.
    double v = 0;
    if (parseNumberStrict(tok.attr("val"), v) && v > 0 && (n == "sz" || !runHasSz)) run.fontSize = v / 2;
    if (n == "sz" && v > 0) runHasSz = true;
  } else if (n == "color") {
    std::string_view v = tok.attr("val");
    if (!v.empty() && !base::equalsFoldAscii(v, "auto")) run.color = hashColour(v);
  } else if (n == "rFonts") {
    if (!tok.attr("eastAsia").empty()) {
      run.font = std::string(tok.attr("eastAsia"));
    } else if (run.font.empty()) {
      for (const auto& a : tok.attrs)
        if ((a.local == "ascii" || a.local == "hAnsi") && !a.value.empty()) {
          run.font = a.value;
          break;
        }
    }
  } else if (n == "highlight") {
    if (!tok.attr("val").empty()) run.highlight = wordHighlightHex(tok.attr("val"));
  } else if (n == "vertAlign") {
    std::string v = base::toLowerAscii(tok.attr("val"));
    if (v == "superscript") run.superscript = true;
    else if (v == "subscript") run.subscript = true;
  } else {
    return false;
  }
  return true;
}

bool readParagraphProperty(xml::Tokenizer& tz, xml::Token& tok, core::Json& props, bool keepZero) {
  std::string_view n = tok.local;
  if (n == "ind") {
    readIndent(tok, props, keepZero);
  } else if (n == "spacing") {
    readSpacing(tok, props, keepZero);
  } else if (n == "shd") {
    std::string_view fill = base::trimAscii(tok.attr("fill"));
    if (!fill.empty() && !base::equalsFoldAscii(fill, "auto")) setProp(props, "shading", hashColour(fill));
  } else if (n == "pBdr") {
    std::string b = readPBdr(tz, tok);
    if (!b.empty()) setProp(props, "border", b);
  } else if (n == "keepNext") {
    setProp(props, "keepWithNext", readOnOffAttr(tok));
  } else if (n == "keepLines") {
    setProp(props, "keepLines", readOnOffAttr(tok));
  } else if (n == "pageBreakBefore") {
    setProp(props, "pageBreakBefore", readOnOffAttr(tok));
  } else if (n == "outlineLvl") {
    int64_t lvl = 0;
    if (parseIntWhole(tok.attr("val"), lvl)) setProp(props, "outlineLevel", lvl + 1);
  } else {
    return false;
  }
  return true;
}

std::string docMedia::dataURI(const std::string& id) const {
  auto it = rels.find(id);
  if (it == rels.end() || !files) return "";
  const std::string& target = it->second;
  const std::string name = zip::resolvePartName(baseDir, target);
  if (auto hit = cache.find(name); hit != cache.end()) return hit->second;
  const zip::Entry* e = files->find(name);
  if (!e) return "";
  auto uri = readMediaFile(*files, *e);
  if (!uri) return "";
  return cache.emplace(name, std::move(*uri)).first->second;
}

std::optional<std::string> readMediaFile(zip::Reader& files, const zip::Entry& entry) {
  auto data = files.read(entry);
  if (!data) return std::nullopt;
  return "data:" + mediaMime(entry.name) + ";base64," + base::base64Encode(*data);
}

docMedia loadDocMedia(zip::Reader& files, const std::string& mainPart) {
  docMedia m;
  m.files = &files;
  size_t slash = mainPart.rfind('/');
  std::string fileName = mainPart;
  if (slash != std::string::npos) {
    m.baseDir = mainPart.substr(0, slash);
    fileName = mainPart.substr(slash + 1);
  }
  auto rels = files.read(m.baseDir + "/_rels/" + fileName + ".rels");
  if (!rels) return m;
  xml::Tokenizer tz(*rels);
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("Relationship")) continue;
    std::string id(tok.attr("Id")), target(tok.attr("Target"));
    if (!id.empty() && !target.empty()) m.rels.emplace(std::move(id), std::move(target));
  }
  return m;
}

std::optional<core::InlineImage> readDrawing(const docMedia& media, xml::Tokenizer& tz, xml::Token& tok) {
  std::string id, cx, cy;
  bool haveExtent = false;
  size_t depth = tz.depth();
  while (tz.next(tok)) {
    if (closes(tz, tok, depth)) {
      if (id.empty()) return std::nullopt;
      std::string src = media.dataURI(id);
      if (src.empty()) return std::nullopt;
      core::InlineImage img;
      img.src = std::move(src);
      img.width = emuToPx(cx);
      img.height = emuToPx(cy);
      return img;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (id.empty() && tok.local == "blip" && tok.hasAttr("embed")) id = std::string(tok.attr("embed"));
    if (!haveExtent && tok.local == "extent") {
      haveExtent = true;
      cx = std::string(tok.attr("cx"));
      cy = std::string(tok.attr("cy"));
    }
  }
  return std::nullopt;
}

ParagraphResult parseParagraph(BodyContext& ctx, xml::Tokenizer& tz, xml::Token& tok) {
  ParagraphResult result;
  core::Paragraph para;
  core::Text run;
  bool inRun = false, runHasSz = false;
  bool inPPr = false, inNumPr = false;
  int64_t pendingNum = 0, pendingLvl = 0;
  bool breakAfter = false, breakBefore = false;
  std::vector<std::string> formulas;  // one captured element per formula, in order
  size_t depth = tz.depth();

  // Inside w:ins or w:del (a move's two ends, w:moveTo and w:moveFrom, are
  // an insertion and a deletion): its runs are that change, by its author.
  // The innermost counts: text inserted and then deleted is deleted now.
  struct TrackScope {
    std::string kind, author;
    size_t depth;
  };
  std::vector<TrackScope> tracks;
  auto pushRun = [&] {
    if (tracks.empty() || run.content.empty()) {
      para.inlines.push_back(Inline(std::move(run)));
      return;
    }
    core::Track t;
    t.track = tracks.back().kind;
    t.author = tracks.back().author;
    t.content = std::move(run.content);
    t.bold = run.bold;
    t.italic = run.italic;
    t.under = run.under;
    t.strike = run.strike;
    t.font = std::move(run.font);
    t.color = std::move(run.color);
    t.highlight = std::move(run.highlight);
    t.fontSize = run.fontSize;
    t.superscript = run.superscript;
    t.subscript = run.subscript;
    para.inlines.push_back(Inline(std::move(t)));
  };

  // Text before a note mark or a picture goes first; the run goes on unformatted.
  auto flushRun = [&] {
    if (run.content.empty()) return;
    pushRun();
    run = core::Text{};
    runHasSz = false;
  };

  bool ended = false;
  while (tz.next(tok)) {
    if (closes(tz, tok, depth)) {
      ended = true;
      break;
    }
    if (tok.kind == xml::TokenKind::EndElement) {
      std::string_view n = tok.local;
      if (n == "pPr") inPPr = false;
      else if (n == "numPr" && inNumPr) {
        result.numId = pendingNum;
        result.ilvl = pendingLvl;
        inNumPr = false;
      } else if (n == "r" && inRun) {
        if (!run.content.empty() || !run.commentId.empty()) pushRun();
        run = core::Text{};
        inRun = false;
      } else if (revisionKind(n) && !tracks.empty() && tz.depth() < tracks.back().depth) {
        tracks.pop_back();
      }
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    std::string_view n = tok.local;

    if (isFormerProperties(n)) {
      tz.skipElement(tok);
    } else if (n == "r") {
      run = core::Text{};
      runHasSz = false;
      inRun = true;
    } else if (inRun && (n == "t" || (n == "delText" && !tracks.empty() && tracks.back().kind == "delete"))) {
      run.content += tz.readCharData(tok);
    } else if (const char* kind = revisionKind(n); kind && !inRun && !inPPr && !tok.selfClosing) {
      tracks.push_back({kind, std::string(tok.attr("author")), tz.depth()});
    } else if (inRun && readRunProperty(tok, run, runHasSz)) {
    } else if (inRun && n == "commentReference") {
      if (!tok.attr("id").empty()) run.commentId = std::string(tok.attr("id"));
    } else if (inRun && n == "br") {
      if (isBreakType(tok.attr("type"), "page")) breakAfter = true;
      else run.content += '\n';
    } else if (inRun && n == "cr") {
      run.content += '\n';
    } else if (inRun && n == "tab") {
      run.content += ' ';
    } else if (n == "footnoteReference") {
      flushRun();
      std::string id(tok.attr("id"));
      int64_t num;
      auto it = ctx.noteNumber.find(id);
      if (it != ctx.noteNumber.end()) {
        num = it->second;
      } else {
        num = static_cast<int64_t>(ctx.noteNumber.size()) + 1;
        ctx.noteNumber.emplace(id, num);
        ctx.noteId.emplace(num, id);
      }
      core::FootnoteRef ref;
      ref.num = num;
      auto text = ctx.footnoteTexts.find(id);
      if (text != ctx.footnoteTexts.end()) ref.content = text->second;
      para.inlines.push_back(Inline(std::move(ref)));
    } else if (n == "drawing") {
      if (auto img = readDrawing(ctx.media, tz, tok)) {
        flushRun();
        para.inlines.push_back(Inline(std::move(*img)));
      }
    } else if (n == "pict") {
      tz.skipElement(tok);
    } else if (n == "oMath" || n == "oMathPara") {
      std::string& math = formulas.emplace_back(serializeStart(tok));
      collectElement(tz, tok, math);
    } else if (n == "pPr") {
      inPPr = true;
    } else if (n == "pStyle") {
      para.style = std::string(tok.attr("val"));
    } else if (n == "jc") {
      para.align = std::string(tok.attr("val"));
    } else if (inPPr && n == "numPr") {
      inNumPr = true;
      pendingNum = pendingLvl = 0;
    } else if (inNumPr && n == "numId") {
      pendingNum = atoiSafe(tok.attr("val"));
    } else if (inNumPr && n == "ilvl") {
      pendingLvl = atoiSafe(tok.attr("val"));
    } else if (const char* kind = inPPr ? revisionKind(n) : nullptr) {
      // In the mark's run properties: the paragraph mark itself was inserted or deleted.
      setProp(para.props, "trackMark", kind);
      std::string_view author = tok.attr("author");
      if (!author.empty()) setProp(para.props, "trackMarkAuthor", std::string(author));
    } else if (inPPr) {
      if (n == "pageBreakBefore" && readOnOffAttr(tok)) breakBefore = true;
      readParagraphProperty(tz, tok, para.props);
    }
  }
  if (!ended) {
    // The part broke off inside the paragraph: keep what was read.
    if (inRun && (!run.content.empty() || !run.commentId.empty())) pushRun();
    ctx.elements += 1 + para.inlines.size();
    result.blocks.emplace_back(std::move(para));
    return result;
  }

  ctx.elements += 1 + para.inlines.size() + formulas.size();
  if (breakBefore) result.blocks.emplace_back(core::PageBreak{});
  std::vector<std::string> latex;
  for (const auto& f : formulas)
    if (std::string l = ommlToLatex(f); !l.empty()) latex.push_back(std::move(l));
  if (!latex.empty()) {
    if (!para.inlines.empty()) result.blocks.emplace_back(std::move(para));
    for (auto& l : latex) result.blocks.emplace_back(core::Math{std::move(l), false});
    if (breakAfter) result.blocks.emplace_back(core::PageBreak{});
    return result;
  }
  // A paragraph that holds nothing but a page break is how Word (and the
  // writer) carries a break: it is the break, not an empty paragraph too, or
  // every save would add one.
  if (breakAfter && para.inlines.empty()) {
    result.blocks.emplace_back(core::PageBreak{});
    return result;
  }
  int level = headingLevel(para.style);
  if (level == 0) {
    auto it = ctx.styleHeadings.find(para.style);
    if (it != ctx.styleHeadings.end()) level = it->second;
  }
  if (level >= 1 && level <= 9) {
    core::Heading h;
    h.level = level;
    h.inlines = std::move(para.inlines);
    h.style = std::move(para.style);
    h.align = std::move(para.align);
    h.props = std::move(para.props);
    result.blocks.emplace_back(std::move(h));
  } else {
    result.blocks.emplace_back(std::move(para));
  }
  if (breakAfter) result.blocks.emplace_back(core::PageBreak{});
  return result;
}

BodyResult parseDocumentXMLCtx(BodyContext& ctx, std::string_view documentXml) {
  BodyResult out;
  out.blocks.markFilled();
  xml::Tokenizer tz(documentXml, htmlLenient());
  xml::Token tok;

  std::optional<core::BulletList> open;
  int64_t openNum = 0, openLvl = 0;
  // The number the next item of each counter would show, as Word counts: on
  // across whatever stands between two paragraphs of one definition, from a
  // start override where an instance begins, and an item restarts the levels
  // below its own.
  ListCounters counters(ctx.numbering);
  auto closeList = [&] {
    if (open && !open->items.empty()) out.blocks.emplace_back(std::move(*open));
    open.reset();
  };

  while (tz.next(tok)) {
    if (ctx.elements > core::kMaxElements) {
      out.error = "document too large: more than " + std::to_string(core::kMaxElements) + " paragraphs and runs";
      return out;
    }
    if (tok.kind != xml::TokenKind::StartElement || !isWordNamespace(tok.ns)) continue;
    if (tok.local == "p") {
      ParagraphResult pr = parseParagraph(ctx, tz, tok);
      for (auto& b : pr.blocks) {
        if (b.is<core::Paragraph>() && pr.numId > 0) {
          std::string fmt;
          auto num = ctx.numbering.formats.find(pr.numId);
          if (num != ctx.numbering.formats.end()) {
            auto lvl = num->second.find(pr.ilvl);
            if (lvl != num->second.end()) fmt = lvl->second;
          }
          if (fmt.empty()) fmt = "bullet";
          bool ordered = fmt != "bullet" && fmt != "none";
          if (!open || openNum != pr.numId || openLvl != pr.ilvl || open->ordered != ordered) {
            closeList();
            open.emplace();
            open->ordered = ordered;
            openNum = pr.numId;
            openLvl = pr.ilvl;
          }
          int64_t number = counters.next(pr.numId, pr.ilvl);
          if (open->items.empty() && ordered && number != 1) open->start = number;
          core::List<Block> item;
          item.push_back(std::move(b));
          open->items.push_back(std::move(item));
        } else {
          closeList();
          out.blocks.push_back(std::move(b));
        }
      }
    } else if (tok.local == "tbl") {
      core::Table t = parseTable(ctx, tz, tok);
      closeList();
      out.blocks.emplace_back(std::move(t));
    }
  }
  if (tz.failed())
    out.warnings.push_back(core::makeWarning("warn", "xml", "xml token error: " + tz.error()));
  closeList();
  return out;
}

Numbering parseNumbering(std::string_view numberingXml) {
  std::map<int64_t, std::map<int64_t, std::string>> abstractLevels;
  Numbering out;
  int64_t curAbs = -1, curLvl = -1, curNum = -1, overrideLvl = -1;
  xml::Tokenizer tz(numberingXml, htmlLenient());
  xml::Token tok;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::StartElement) {
      std::string_view n = tok.local;
      if (n == "abstractNum") {
        curAbs = atoiSafe(tok.attr("abstractNumId"));
        curLvl = curNum = -1;
      } else if (n == "lvl" && curAbs >= 0) {
        curLvl = atoiSafe(tok.attr("ilvl"));
      } else if (n == "numFmt" && curAbs >= 0 && curLvl >= 0) {
        abstractLevels[curAbs][curLvl] = std::string(tok.attr("val"));
      } else if (n == "start" && curAbs >= 0 && curLvl >= 0) {
        int64_t v = 0;
        if (parseIntWhole(tok.attr("val"), v)) out.levelStart[{curAbs, curLvl}] = v;
      } else if (n == "num") {
        curNum = atoiSafe(tok.attr("numId"));
        curAbs = curLvl = -1;
      } else if (n == "abstractNumId" && curNum >= 0) {
        out.abstractOf[curNum] = atoiSafe(tok.attr("val"));
      } else if (n == "lvlOverride" && curNum >= 0) {
        overrideLvl = atoiSafe(tok.attr("ilvl"));
      } else if (n == "startOverride" && curNum >= 0 && overrideLvl >= 0) {
        int64_t v = 0;
        if (parseIntWhole(tok.attr("val"), v)) out.startOverride[curNum][overrideLvl] = v;
      }
    } else if (tok.kind == xml::TokenKind::EndElement) {
      if (tok.local == "lvl") curLvl = -1;
      else if (tok.local == "num") curNum = -1;
      else if (tok.local == "abstractNum") curAbs = -1;
      else if (tok.local == "lvlOverride") overrideLvl = -1;
    }
  }
  for (const auto& [num, abs] : out.abstractOf) {
    auto it = abstractLevels.find(abs);
    if (it != abstractLevels.end() && !it->second.empty()) out.formats[num] = it->second;
  }
  return out;
}

std::map<std::string, int> parseStyleHeadings(std::string_view stylesXml) {
  std::map<std::string, int> out;
  xml::Tokenizer tz(stylesXml, htmlLenient());
  xml::Token tok;
  std::string id;
  bool inStyle = false;
  while (tz.next(tok)) {
    if (tok.isStart("style")) {
      inStyle = true;
      id = std::string(tok.attr("styleId"));
    } else if (tok.isEnd("style")) {
      inStyle = false;
    } else if (inStyle && tok.isStart("name") && !id.empty()) {
      if (int lvl = headingLevelOfName(tok.attr("val")); lvl > 0) out.emplace(id, lvl);
    }
  }
  return out;
}

}  // namespace quillmere::parser::docx
