// The parts around the running text: core properties, protection, footnotes,
// comments, page setup, header and footer text, and page numbering.
#include <algorithm>

#include "base/ascii.h"
#include "parser/docx/internal.h"
#include "parser/docx/util.h"

namespace quillmere::parser::docx {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::trimAscii(s)); }

// Header and footer parts in archive order, by name prefix ("word/header").
std::vector<const zip::Entry*> partsNamed(zip::Reader& files, std::string_view prefix) {
  std::vector<const zip::Entry*> out;
  for (const auto& e : files.entries())
    if (base::startsWith(e.name, prefix) && base::endsWith(e.name, ".xml")) out.push_back(&e);
  return out;
}

// A br of type page is layout and not text, so it does not count; a br of another type or none
// does.
bool isBreakOrTab(const xml::Token& tok) {
  return tok.local == "tab" || tok.local == "cr" ||
         (tok.local == "br" && !base::equalsFoldAscii(tok.attr("type"), "page"));
}

}  // namespace

std::string collectRunText(xml::Tokenizer& tz, xml::Token& tok) {
  std::string text;
  // Depth right after the start tag. The end of a child brings it back to this value, and only the
  // element's own end goes below it, which stops the loop.
  size_t depth = tz.depth();
  // Tabs and breaks are text only inside a run; the tab elements of paragraph properties define
  // tab stops.
  int inRun = 0;
  bool paragraphs = false;  // a paragraph has ended: the next one starts a line
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (tz.depth() < depth) break;
      if (tok.local == "r" && inRun > 0) --inRun;
      else if (tok.local == "p") paragraphs = true;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    // The break is written when the next paragraph starts, so neither the last paragraph nor empty
    // ones at the front add one. Paragraphs "a", "" and "b" give "a\n\nb".
    if (tok.local == "p" && paragraphs && !text.empty()) text += '\n';
    if (tok.local == "p") paragraphs = false;
    else if (tok.local == "r") ++inRun;
    else if (tok.local == "t") text += tz.readCharData(tok);
    else if (inRun > 0 && tok.local == "tab") text += '\t';
    else if (inRun > 0 && isBreakOrTab(tok)) text += '\n';
  }
  return text;
}

void parseCoreProps(std::string_view coreXml, core::Meta& meta) {
  xml::Tokenizer tz(coreXml);
  xml::Token tok;
  while (tz.next(tok)) {
    // Depth 2 is a direct child of the root. A property that is absent leaves its field in meta
    // untouched, and a repeated one overwrites the earlier value.
    if (tok.kind != xml::TokenKind::StartElement || tz.depth() != 2) continue;
    std::string name(tok.local);
    std::string value = trimmed(tz.readCharData(tok));
    if (name == "title") meta.title = value;
    else if (name == "creator") meta.author = value;
    else if (name == "subject") meta.subject = value;
    else if (name == "description") meta.description = value;
    else if (name == "created") meta.createdAt = value;
    else if (name == "modified") meta.modifiedAt = value;
    else if (name == "language") meta.language = value;
  }
}

core::DocumentProtect parseProtect(std::string_view protectXml) {
  core::DocumentProtect p;
  xml::Options strict;
  strict.strict = true;
  xml::Tokenizer tz(protectXml, strict);
  xml::Token tok;
  bool enabledNext = false, hashNext = false;
  std::string hash;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::StartElement) {
      if (tok.local == "enabled") enabledNext = true;
      else if (tok.local == "hash") hashNext = true;
    } else if (tok.kind == xml::TokenKind::CharData) {
      if (enabledNext) p.enabled = base::equalsFoldAscii(base::trimAscii(tok.text), "true");
      if (hashNext) hash += tok.text;
      // One piece of text uses up the flags. Otherwise white space after the enabled element would
      // be read as its value and turn true back into false.
      enabledNext = hashNext = false;
    } else if (tok.isEnd("qmProtect")) {
      break;
    }
  }
  p.hash = trimmed(hash);
  return p;
}

namespace {

// The notes of word/footnotes.xml or word/endnotes.xml (`element` "footnote"
// or "endnote"): id -> text, separators left out.
std::map<std::string, std::string> parseNotes(zip::Reader& files, const char* part, std::string_view element) {
  std::map<std::string, std::string> out;
  auto xmlPart = files.read(part);
  if (!xmlPart) return out;
  xml::Tokenizer tz(*xmlPart, htmlLenient());
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart(element)) continue;
    std::string id(tok.attr("id"));
    std::string_view type = tok.attr("type");
    // Settled before collectRunText, which reads on through the same tok that type came from.
    bool separator = type == "separator" || type == "continuationSeparator" || type == "continuationNotice";
    std::string text = collectRunText(tz, tok);
    // A read error leaves the note's text cut short, so it is dropped; the notes before it are
    // kept.
    if (tz.failed()) break;
    // Word gives -1 and 0 to its separator notes, so those ids are left out even without a type.
    if (id == "-1" || id == "0" || separator) continue;
    out[id] = trimmed(text);
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> parseFootnotes(zip::Reader& files) {
  return parseNotes(files, "word/footnotes.xml", "footnote");
}

std::map<std::string, std::string> parseEndnotes(zip::Reader& files) {
  return parseNotes(files, "word/endnotes.xml", "endnote");
}

std::vector<core::Comment> parseComments(zip::Reader& files) {
  std::vector<core::Comment> out;
  auto part = files.read("word/comments.xml");
  if (!part) return out;
  xml::Tokenizer tz(*part, htmlLenient());
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("comment")) continue;
    core::Comment c;
    c.id = std::string(tok.attr("id"));
    c.author = std::string(tok.attr("author"));
    std::string text = collectRunText(tz, tok);
    if (tz.failed()) break;
    c.content = trimmed(text);
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<core::PageSetup> parsePageSetup(std::string_view documentXml) {
  xml::Tokenizer tz(documentXml);
  xml::Token tok;
  core::PageSetup cur;
  bool any = false;
  size_t sectDepth = 0;  // 0: outside a sectPr
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (sectDepth && tz.depth() < sectDepth) sectDepth = 0;
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (isFormerProperties(tok.local)) {
      // Skipped whole, so that a sectPr held in it cannot replace the current one.
      tz.skipElement(tok);
    } else if (tok.local == "sectPr") {
      // Each section starts from blank values, so the last sectPr alone decides and takes nothing
      // over from earlier sections.
      cur = core::PageSetup{};
      any = true;
      sectDepth = tz.depth();
    } else if (sectDepth && tok.local == "pgSz") {
      cur.widthTwips = atoiSafe(tok.attr("w"));
      cur.heightTwips = atoiSafe(tok.attr("h"));
      cur.orientation = std::string(tok.attr("orient"));
    } else if (sectDepth && tok.local == "pgMar") {
      cur.marginTop = atoiSafe(tok.attr("top"));
      cur.marginLeft = atoiSafe(tok.attr("left"));
      cur.marginRight = atoiSafe(tok.attr("right"));
      cur.marginBottom = atoiSafe(tok.attr("bottom"));
    } else if (sectDepth && tok.local == "cols") {
      cur.cols = atoiSafe(tok.attr("num"));
    }
  }
  // One non-zero dimension is enough. A last section without a page size gives nothing, even when
  // it has margins or an earlier section had a size.
  if (!any || (cur.widthTwips == 0 && cur.heightTwips == 0)) return std::nullopt;
  return cur;
}

// Matches NUMPAGES as well as PAGE, in any letter case, so either field marks a paragraph as page
// numbering.
bool namesPageField(std::string_view instr) {
  return base::toUpperAscii(instr).find("PAGE") != std::string::npos;
}

// Gives the first paragraph that has text, with the format gathered up to its first formatted
// text, and stops there. Each p start clears rec and text, so nothing carries over from paragraphs
// passed by. Text within a complex field is left out; nullopt comes back when no paragraph
// qualifies.
std::optional<core::HeaderFooter> parseHeaderFooterText(std::string_view partXml, bool skipNumbering) {
  xml::Tokenizer tz(partXml, htmlLenient());
  xml::Token tok;
  core::HeaderFooter rec;
  std::string text;
  int fieldDepth = 0;
  // A footer paragraph holding a page field is the page numbering, read on its own.
  bool inPPr = false, fixed = false, numbering = false;
  int inRPr = 0, inRun = 0;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      std::string_view n = tok.local;
      if (n == "pPr") inPPr = false;
      else if (n == "rPr" && inRPr > 0) --inRPr;
      else if (n == "r" && inRun > 0) --inRun;
      else if (n == "fldSimple" && fieldDepth > 0) --fieldDepth;
      else if (n == "p") {
        std::string t = trimmed(text);
        if (!t.empty() && !(skipNumbering && numbering)) {
          rec.text = std::move(t);
          if (rec.align.empty()) rec.align = "center";
          return rec;
        }
        fixed = false;
      }
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    std::string_view n = tok.local;
    if (isFormerProperties(n)) {
      tz.skipElement(tok);
    } else if (n == "p") {
      rec = core::HeaderFooter{};
      text.clear();
      fixed = false;
      numbering = false;
    } else if (n == "pPr") {
      inPPr = true;
    } else if (n == "rPr") {
      ++inRPr;
    } else if (n == "r") {
      ++inRun;
    } else if (inPPr && n == "jc") {
      rec.align = std::string(tok.attr("val"));
    } else if (inRPr > 0 && !fixed && (n == "b" || n == "i")) {
      std::string_view v = tok.attr("val");
      (n == "b" ? rec.bold : rec.italic) = !(v == "0" || v == "false");
    } else if (inRPr > 0 && !fixed && n == "sz") {
      double v = 0;
      // w:sz counts half points, so 24 gives 12. Unreadable, zero or negative values leave the
      // size as it was.
      if (parseNumberStrict(tok.attr("val"), v) && v > 0) rec.fontSize = v / 2;
    } else if (inRPr > 0 && !fixed && n == "color") {
      std::string_view v = tok.attr("val");
      if (!v.empty() && v != "auto") rec.color = std::string(base::startsWith(v, "#") ? v.substr(1) : v);
    } else if (inRPr > 0 && !fixed && n == "rFonts") {
      rec.fontFamily = std::string(tok.attr("ascii"));
      if (rec.fontFamily.empty()) rec.fontFamily = std::string(tok.attr("eastAsia"));
    } else if (n == "t" && fieldDepth == 0) {
      text += tz.readCharData(tok);
      // Once text has been read under any format, later runs can no longer change it: a bold run
      // followed by an italic one gives bold only. Unformatted text at the start fixes nothing, so
      // a later run may still set the format.
      if (rec.bold || rec.italic || rec.fontSize > 0 || !rec.color.empty() || !rec.fontFamily.empty()) fixed = true;
    } else if (n == "fldChar") {
      std::string_view type = tok.attr("fldCharType");
      if (type == "begin") ++fieldDepth;
      else if (type == "end" && fieldDepth > 0) --fieldDepth;
    } else if (n == "instrText" && fieldDepth > 0) {
      if (namesPageField(tz.readCharData(tok))) numbering = true;
    } else if (n == "fldSimple") {
      // Other simple fields do not raise the depth, so their shown result, such as a title, stays
      // in the text. A page field's result is a stored number and is left out.
      if (namesPageField(tok.attr("instr"))) {
        ++fieldDepth;
        numbering = true;
      }
    } else if (inRun > 0 && fieldDepth == 0 && isBreakOrTab(tok)) {
      text += ' ';
    }
  }
  return std::nullopt;
}

std::pair<std::optional<core::HeaderFooter>, std::optional<core::HeaderFooter>> extractHeaderFooter(
    zip::Reader& files) {
  std::optional<core::HeaderFooter> header, footer;
  for (const zip::Entry* e : partsNamed(files, "word/header")) {
    auto part = files.read(*e);
    if (!part) continue;
    // The first part in archive order that yields text wins; a part without text lets the next one
    // try.
    if ((header = parseHeaderFooterText(*part, false))) break;
  }
  for (const zip::Entry* e : partsNamed(files, "word/footer")) {
    auto part = files.read(*e);
    if (!part) continue;
    if ((footer = parseHeaderFooterText(*part, true))) break;
  }
  return {header, footer};
}

// Turns the first paragraph with a page field into a format string. The text "Page ", a PAGE
// field, the text " of " and a NUMPAGES field are collected as kText, kPage, kText, kTotal and
// come out as "Page {n} of {total}". The number stored in a field is skipped, since t counts only
// at field depth 0.
std::optional<core::PageNumberConfig> parseFooterPageNumber(std::string_view partXml) {
  enum Kind { kText, kPage, kTotal };
  // The first paragraph holding a page field gives the format; the text of
  // other paragraphs is the footer's own.
  std::vector<std::pair<Kind, std::string>> toks;
  xml::Tokenizer tz(partXml, htmlLenient());
  xml::Token tok;
  int fieldDepth = 0, inRun = 0;
  bool inPPr = false;
  std::string align;
  auto hasPage = [&] { return std::any_of(toks.begin(), toks.end(), [](const auto& t) { return t.first == kPage; }); };
  auto fieldTok = [&](std::string_view instr) {
    std::string up = base::toUpperAscii(base::trimAscii(instr));
    // NUMPAGES contains PAGE and must be tested first, or the total would become the page number.
    if (up.find("NUMPAGES") != std::string::npos) toks.emplace_back(kTotal, "");
    else if (up.find("PAGE") != std::string::npos) toks.emplace_back(kPage, "");
  };
  bool found = false;
  // found is tested before the next token is read, so toks and align still belong to the matching
  // paragraph; a new p would clear them.
  while (!found && tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement) {
      if (tok.local == "pPr") inPPr = false;
      else if (tok.local == "r" && inRun > 0) --inRun;
      else if (tok.local == "fldSimple" && fieldDepth > 0) --fieldDepth;
      else if (tok.local == "p") found = hasPage();
      continue;
    }
    if (tok.kind != xml::TokenKind::StartElement) continue;
    std::string_view n = tok.local;
    if (n == "p") {
      toks.clear();
      align.clear();
      // A field left open in one paragraph must not hide the text of the next.
      fieldDepth = 0;
    } else if (n == "pPr") inPPr = true;
    else if (n == "r") ++inRun;
    else if (inPPr && n == "jc") align = std::string(tok.attr("val"));
    else if (n == "t" && fieldDepth == 0) toks.emplace_back(kText, tz.readCharData(tok));
    else if (n == "fldChar") {
      std::string_view type = tok.attr("fldCharType");
      if (type == "begin") ++fieldDepth;
      else if (type == "end" && fieldDepth > 0) --fieldDepth;
    } else if (n == "instrText" && fieldDepth >= 1) {
      fieldTok(tz.readCharData(tok));
    } else if (n == "fldSimple") {
      fieldTok(tok.attr("instr"));
      // Here a simple field of any kind raises the depth, not just a page field, so its stored
      // result stays out of the format.
      ++fieldDepth;
    } else if (inRun > 0 && fieldDepth == 0 && isBreakOrTab(tok)) {
      toks.emplace_back(kText, " ");
    }
  }
  // A part that breaks off inside a paragraph still counts when a page field was already
  // collected.
  if (!found && !hasPage()) return std::nullopt;
  core::PageNumberConfig cfg;
  cfg.enabled = true;
  for (const auto& [kind, text] : toks) cfg.format += kind == kPage ? "{n}" : kind == kTotal ? "{total}" : text;
  cfg.align = align.empty() ? "center" : align;
  return cfg;
}

bool parseTitlePage(std::string_view documentXml) {
  xml::Tokenizer tz(documentXml);
  xml::Token tok;
  bool titlePg = false;
  while (tz.next(tok)) {
    if (tok.kind != xml::TokenKind::StartElement) continue;
    if (tok.local == "sectPr") titlePg = false;  // the last section counts
    else if (tok.local == "titlePg") {
      std::string_view v = tok.attr("val");
      // The element's presence is enough; only these three values switch it off.
      titlePg = !(v == "0" || v == "false" || v == "off");
    }
  }
  return titlePg;
}

// Footers go first, so a page number in a header counts only when no footer part gives one.
std::optional<core::PageNumberConfig> extractPageNumber(zip::Reader& files) {
  for (std::string_view prefix : {"word/footer", "word/header"})
    for (const zip::Entry* e : partsNamed(files, prefix)) {
      auto part = files.read(*e);
      if (!part) continue;
      if (auto cfg = parseFooterPageNumber(*part)) return cfg;
    }
  return std::nullopt;
}

}  // namespace quillmere::parser::docx
