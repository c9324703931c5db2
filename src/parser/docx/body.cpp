// The body walk: paragraphs, runs, list grouping, numbering, styles and
// pictures of the main part.
#include <algorithm>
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

// A note reference numbered by first mention: an id seen before keeps its number.
core::FootnoteRef noteReference(std::map<std::string, int64_t>& numberOf, std::map<int64_t, std::string>& idOf,
                                const std::map<std::string, std::string>& texts, const std::string& id) {
  core::FootnoteRef ref;
  auto it = numberOf.find(id);
  if (it != numberOf.end()) {
    ref.num = it->second;
  } else {
    ref.num = static_cast<int64_t>(numberOf.size()) + 1;
    numberOf.emplace(id, ref.num);
    idOf.emplace(ref.num, id);
  }
  auto text = texts.find(id);
  if (text != texts.end()) ref.content = text->second;
  return ref;
}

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
  // One captured element per formula, in order, with the number of inlines
  // before it: the paragraph is split there.
  struct Formula {
    std::string omml;
    size_t at;
    bool display;  // m:oMathPara: a formula of its own line
  };
  std::vector<Formula> formulas;
  size_t depth = tz.depth();

  // Inside w:ins or w:del (a move's two ends, w:moveTo and w:moveFrom, are
  // an insertion and a deletion): its runs are that change, by its author.
  // The innermost counts: text inserted and then deleted is deleted now.
  struct TrackScope {
    std::string kind, author;
    size_t depth;
  };
  std::vector<TrackScope> tracks;

  // Inside a w:hyperlink with a target: its runs gather in `link`. A picture,
  // a note mark or a formula ends the piece read so far (they stay outside
  // links), and the runs after it make a new piece with the same target.
  struct LinkScope {
    core::Hyperlink link;
    size_t depth;
  };
  std::optional<LinkScope> link;
  auto closeLinkPiece = [&] {
    if (!link || link->link.text.empty()) return;
    core::Hyperlink piece;
    piece.url = link->link.url;
    piece.text = std::move(link->link.text);
    link->link.text = core::List<Inline>{};
    para.inlines.push_back(Inline(std::move(piece)));
  };
  auto emit = [&](Inline in) {
    if (link && (in.is<core::Text>() || in.is<core::Track>())) {
      link->link.text.push_back(std::move(in));
      return;
    }
    closeLinkPiece();
    para.inlines.push_back(std::move(in));
  };

  auto pushRun = [&] {
    if (tracks.empty() || run.content.empty()) {
      emit(Inline(std::move(run)));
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
    emit(Inline(std::move(t)));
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
      } else if (n == "hyperlink" && link && tz.depth() < link->depth) {
        closeLinkPiece();
        link.reset();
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
    } else if (n == "hyperlink" && !inRun && !inPPr) {
      // The target: the relationship's (an address), a place in this
      // document (w:anchor, a bookmark's name), or both. A link without a
      // target is read as its runs, like an unknown wrapper; so is a link
      // inside a link.
      if (link) continue;
      std::string url;
      if (std::string_view id = tok.attr("id"); !id.empty()) {
        auto rel = ctx.media.rels.find(std::string(id));
        if (rel != ctx.media.rels.end()) url = rel->second;
      }
      if (std::string_view anchor = tok.attr("anchor"); !anchor.empty()) url += "#" + std::string(anchor);
      if (!url.empty()) {
        link.emplace();
        link->link.url = std::move(url);
        link->depth = tz.depth();
      }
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
      run.content += '\t';
    } else if (n == "footnoteReference") {
      flushRun();
      emit(Inline(noteReference(ctx.noteNumber, ctx.noteId, ctx.footnoteTexts, std::string(tok.attr("id")))));
    } else if (n == "endnoteReference") {
      flushRun();
      core::FootnoteRef ref =
          noteReference(ctx.endnoteIndex, ctx.endnoteId, ctx.endnoteTexts, std::string(tok.attr("id")));
      ref.num = -ref.num;  // numbered after the footnotes once the body is read
      emit(Inline(std::move(ref)));
    } else if (n == "drawing") {
      if (auto img = readDrawing(ctx.media, tz, tok)) {
        flushRun();
        emit(Inline(std::move(*img)));
      }
    } else if (n == "pict") {
      tz.skipElement(tok);
    } else if (n == "oMath" || n == "oMathPara") {
      flushRun();
      closeLinkPiece();
      Formula& f = formulas.emplace_back(Formula{serializeStart(tok), para.inlines.size(), n == "oMathPara"});
      collectElement(tz, tok, f.omml);
    } else if (n == "pPr") {
      inPPr = true;
    } else if (n == "pStyle") {
      para.style = std::string(tok.attr("val"));
    } else if (n == "jc") {
      para.align = std::string(tok.attr("val"));
    } else if (inPPr && n == "numPr") {
      inNumPr = true;
      result.hasNumPr = true;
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
      if (n == "ind") {
        std::string_view left = tok.hasAttr("left") ? tok.attr("left") : tok.attr("start");
        int64_t v = 0;
        if (parseIntWhole(left, v)) result.indLeft = v;
      }
      readParagraphProperty(tz, tok, para.props);
    }
  }
  if (inRun && (!run.content.empty() || !run.commentId.empty())) pushRun();
  closeLinkPiece();
  result.style = para.style;
  size_t inlineCount = para.inlines.size();
  for (const auto& in : para.inlines)
    if (const auto* h = in.as<core::Hyperlink>()) inlineCount += h->text.size();
  if (!ended) {
    // The part broke off inside the paragraph: keep what was read.
    ctx.elements += 1 + inlineCount;
    result.blocks.emplace_back(std::move(para));
    return result;
  }

  ctx.elements += 1 + inlineCount + formulas.size();
  if (breakBefore) result.blocks.emplace_back(core::PageBreak{});
  std::vector<std::pair<size_t, core::Math>> maths;
  for (const auto& f : formulas)
    if (std::string l = ommlToLatex(f.omml); !l.empty()) maths.emplace_back(f.at, core::Math{std::move(l), !f.display});
  if (!maths.empty()) {
    // Formulas keep their place: the text before each and after the last are
    // paragraphs of their own, in source order. The paragraph's page break
    // before stays with its first piece, a revision of its mark with its last.
    std::vector<core::Paragraph> pieces;
    std::vector<size_t> pieceBefore;  // per formula: the pieces written before it
    auto piece = [&](size_t from, size_t to) {
      bool blank = true;
      for (size_t i = from; i < to && blank; ++i) {
        const auto* t = para.inlines[i].as<core::Text>();
        blank = t && t->commentId.empty() && base::trimAscii(t->content).empty();
      }
      if (blank) return;
      core::Paragraph p;
      p.style = para.style;
      p.align = para.align;
      p.props = para.props;
      for (size_t i = from; i < to; ++i) p.inlines.push_back(std::move(para.inlines[i]));
      pieces.push_back(std::move(p));
    };
    size_t from = 0;
    for (const auto& [at, math] : maths) {
      piece(from, at);
      pieceBefore.push_back(pieces.size());
      from = at;
    }
    piece(from, para.inlines.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      core::Json& props = pieces[i].props;
      if (!props.is_object()) continue;
      if (i > 0) props.erase("pageBreakBefore");
      if (i + 1 < pieces.size()) {
        props.erase("trackMark");
        props.erase("trackMarkAuthor");
      }
      if (props.empty()) props = nullptr;
    }
    size_t next = 0;
    for (size_t k = 0; k < maths.size(); ++k) {
      for (; next < pieceBefore[k]; ++next) result.blocks.emplace_back(std::move(pieces[next]));
      result.blocks.emplace_back(std::move(maths[k].second));
    }
    for (; next < pieces.size(); ++next) result.blocks.emplace_back(std::move(pieces[next]));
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

namespace {

// Builds the body's lists from the list paragraphs as they come: an item at a
// deeper level opens a list inside the last item of the level above; a
// paragraph that continues an item (a list paragraph without a number)
// joins that item.
class ListBuilder {
 public:
  ListBuilder(const Numbering& n, core::List<Block>& body) : n_(n), body_(body), counters_(n) {}

  void take(ParagraphResult& pr, bool listStyle) {
    pr.ilvl = std::clamp<int64_t>(pr.ilvl, 0, kMaxLevel);
    int target = continuation(pr, listStyle);
    bool isItem = target < 0 && pr.numId > 0;
    bool joined = false;  // the pieces of this paragraph after its first go into the same item
    for (auto& b : pr.blocks) {
      if (!b.is<core::Paragraph>() && !b.is<core::Math>()) {
        closeAll();
        body_.push_back(std::move(b));
        joined = false;
        target = -1;
        continue;
      }
      if (joined) {
        open_.back().list.items.back().push_back(std::move(b));
      } else if (target >= 0 && !open_.empty()) {
        while (static_cast<int>(open_.size()) > target + 1) pop();
        if (auto* p = b.as<core::Paragraph>(); p && pr.indLeft >= 0 && p->props.is_object() &&
                                               pr.indLeft == n_.indentOf(open_.back().numId, open_.back().ilvl)) {
          // The indent is the level's, which the list gives it again.
          p->props.erase("indentLeft");
          if (p->props.empty()) p->props = nullptr;
        }
        open_.back().list.items.back().push_back(std::move(b));
      } else if (isItem) {
        openItem(pr.numId, pr.ilvl, std::move(b));
      } else {
        closeAll();
        body_.push_back(std::move(b));
        continue;
      }
      joined = true;
    }
  }

  void closeAll() {
    while (!open_.empty()) pop();
  }

 private:
  static constexpr int64_t kMaxLevel = 8;  // Word's nine levels

  struct Open {
    core::BulletList list;
    int64_t numId;
    int64_t ilvl;
  };

  // The open list (an index into open_) whose last item the paragraph
  // continues, or -1. A paragraph continues an item when it follows one and
  // is a list paragraph without a number of its own: numbering switched off
  // (numId 0, as LibreOffice writes it), or a level that shows no number in
  // another instance (as pandoc writes it), or the list paragraph style
  // without numbering (as Word and this program's writer write it).
  int continuation(const ParagraphResult& pr, bool listStyle) const {
    if (open_.empty()) return -1;
    int deepest = static_cast<int>(open_.size()) - 1;
    if (pr.numId > 0) {
      if (!n_.showsNoNumber(pr.numId, pr.ilvl)) return -1;
      for (int k = deepest; k >= 0; --k) {
        if (open_[k].ilvl > pr.ilvl) continue;
        if (open_[k].ilvl == pr.ilvl && open_[k].numId == pr.numId) return -1;  // a list without marks
        return k;
      }
      return -1;
    }
    if (!pr.hasNumPr && !listStyle) return -1;
    // The level by the paragraph's indent: the level whose text stands there,
    // else the deepest that stands before it; without an indent the item it follows.
    if (pr.indLeft < 0) return deepest;
    for (int k = deepest; k >= 0; --k)
      if (n_.indentOf(open_[k].numId, open_[k].ilvl) == pr.indLeft) return k;
    for (int k = deepest; k >= 0; --k)
      if (n_.indentOf(open_[k].numId, open_[k].ilvl) <= pr.indLeft) return k;
    return 0;
  }

  void openItem(int64_t numId, int64_t ilvl, Block first) {
    std::string fmt;
    auto num = n_.formats.find(numId);
    if (num != n_.formats.end()) {
      auto lvl = num->second.find(ilvl);
      if (lvl != num->second.end()) fmt = lvl->second;
    }
    if (fmt.empty()) fmt = "bullet";
    bool ordered = fmt != "bullet" && fmt != "none";
    while (!open_.empty() && open_.back().ilvl > ilvl) pop();
    if (!open_.empty() && open_.back().ilvl == ilvl && (open_.back().numId != numId || open_.back().list.ordered != ordered))
      pop();  // another list at the same level
    if (open_.empty() || open_.back().ilvl < ilvl) {
      Open o{core::BulletList{}, numId, ilvl};
      o.list.ordered = ordered;
      open_.push_back(std::move(o));
    }
    core::BulletList& list = open_.back().list;
    int64_t number = counters_.next(numId, ilvl);
    if (list.items.empty() && ordered && number != 1) list.start = number;
    core::List<Block> item;
    item.push_back(std::move(first));
    list.items.push_back(std::move(item));
  }

  // Ends the deepest open list: into the last item of the list around it, or the body.
  void pop() {
    Open top = std::move(open_.back());
    open_.pop_back();
    if (top.list.items.empty()) return;
    if (open_.empty()) body_.emplace_back(std::move(top.list));
    else open_.back().list.items.back().emplace_back(std::move(top.list));
  }

  const Numbering& n_;
  core::List<Block>& body_;
  ListCounters counters_;
  std::vector<Open> open_;
};

}  // namespace

int64_t Numbering::indentOf(int64_t numId, int64_t ilvl) const {
  auto abs = abstractOf.find(numId);
  if (abs != abstractOf.end()) {
    auto it = levelIndent.find({abs->second, ilvl});
    if (it != levelIndent.end()) return it->second;
  }
  return 720 * (ilvl + 1);
}

bool Numbering::showsNoNumber(int64_t numId, int64_t ilvl) const {
  auto abs = abstractOf.find(numId);
  return abs != abstractOf.end() && levelBlank.count({abs->second, ilvl}) > 0;
}

BodyResult parseDocumentXMLCtx(BodyContext& ctx, std::string_view documentXml) {
  BodyResult out;
  out.blocks.markFilled();
  xml::Tokenizer tz(documentXml, htmlLenient());
  xml::Token tok;
  // Numbers as Word counts them: on across whatever stands between two
  // paragraphs of one definition, from a start override where an instance
  // begins, and an item restarts the levels below its own.
  ListBuilder lists(ctx.numbering, out.blocks);

  while (tz.next(tok)) {
    if (ctx.elements > core::kMaxElements) {
      out.error = "document too large: more than " + std::to_string(core::kMaxElements) + " paragraphs and runs";
      return out;
    }
    if (tok.kind != xml::TokenKind::StartElement || !isWordNamespace(tok.ns)) continue;
    if (tok.local == "p") {
      ParagraphResult pr = parseParagraph(ctx, tz, tok);
      bool listStyle = pr.style == "ListParagraph" || ctx.listParagraphStyles.count(pr.style) > 0;
      lists.take(pr, listStyle);
    } else if (tok.local == "tbl") {
      core::Table t = parseTable(ctx, tz, tok);
      lists.closeAll();
      out.blocks.emplace_back(std::move(t));
    }
  }
  if (tz.failed())
    out.warnings.push_back(core::makeWarning("warn", "xml", "xml token error: " + tz.error()));
  lists.closeAll();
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
        if (tok.attr("val") == "none") out.levelBlank.insert({curAbs, curLvl});
      } else if (n == "lvlText" && curAbs >= 0 && curLvl >= 0) {
        if (tok.hasAttr("val") && base::trimAscii(tok.attr("val")).empty()) out.levelBlank.insert({curAbs, curLvl});
      } else if (n == "ind" && curAbs >= 0 && curLvl >= 0) {
        int64_t v = 0;
        if (parseIntWhole(tok.hasAttr("left") ? tok.attr("left") : tok.attr("start"), v))
          out.levelIndent[{curAbs, curLvl}] = v;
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

namespace {

// Calls visit(type, styleId, name) for each style of styles.xml that has both an id and a name.
template <typename Visit>
void forEachStyleName(std::string_view stylesXml, Visit visit) {
  xml::Tokenizer tz(stylesXml, htmlLenient());
  xml::Token tok;
  std::string id, type;
  bool inStyle = false;
  while (tz.next(tok)) {
    if (tok.isStart("style")) {
      inStyle = true;
      id = std::string(tok.attr("styleId"));
      type = std::string(tok.attr("type"));
    } else if (tok.isEnd("style")) {
      inStyle = false;
    } else if (inStyle && tok.isStart("name") && !id.empty()) {
      visit(std::string_view(type), id, tok.attr("val"));
    }
  }
}

}  // namespace

std::set<std::string> parseListParagraphStyles(std::string_view stylesXml) {
  std::set<std::string> out;
  forEachStyleName(stylesXml, [&](std::string_view type, const std::string& id, std::string_view name) {
    if (type == "paragraph" && base::equalsFoldAscii(name, "List Paragraph")) out.insert(id);
  });
  return out;
}

std::map<std::string, int> parseStyleHeadings(std::string_view stylesXml) {
  std::map<std::string, int> out;
  forEachStyleName(stylesXml, [&](std::string_view, const std::string& id, std::string_view name) {
    if (int lvl = headingLevelOfName(name); lvl > 0) out.emplace(id, lvl);
  });
  return out;
}

}  // namespace quillmere::parser::docx
