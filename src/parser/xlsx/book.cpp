/*
 * Opens a spreadsheet package and gives access to its sheets, pictures and tables. Opening walks
 * the workbook part once for sheets, names and flags, resolves each sheet through the
 * relationships, then loads strings and styles for the later calls to use. Pictures and tables
 * need the Sheet that was read at the same index, because the ids it carries are looked up in that
 * sheet's own relationships. The count of picture bytes runs across calls, so the order in which
 * sheets are asked for decides which pictures still fit.
 */
#include "parser/xlsx/book.h"

#include <map>
#include <optional>

#include "base/ascii.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/values.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {


// The dot is searched for only after the last slash, so one in a folder name does not count:
// "xl/media.d/image1" gives "", and "xl/media/Photo.JPG" gives "jpeg".
std::string pictureExt(std::string_view part) {
  size_t slash = part.rfind('/');
  std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : base::toLowerAscii(name.substr(dot + 1));
  if (ext == "jpg") ext = "jpeg";
  return ext;
}

Result<Workbook> Workbook::open(std::string_view bytes, WorkbookLimits limits) {
  auto pkg = Package::open(bytes, limits.zip);
  if (!pkg.ok()) return pkg.takeError();
  return open(std::move(pkg).value(), limits);
}

Result<Workbook> Workbook::open(Package package, WorkbookLimits limits) {
  Workbook wb(std::move(package));
  wb.limits_ = limits;
  Package& p = wb.pkg_;

  auto rootRels = p.relationships("");
  const Relationship* main = Package::firstOfType(rootRels, "officeDocument");
  // A main relationship that is absent or points at a part the package lacks falls back to the
  // usual name, and the read below reports the error if that is missing too.
  wb.workbookPart_ = main && p.contains(main->target) ? main->target : "xl/workbook.xml";
  auto xml = p.read(wb.workbookPart_);
  if (!xml.ok()) return xml.takeError();

  // Runs parallel to sheets_: each sheet element adds one entry to both, so ids[i] belongs to
  // sheets_[i] when the parts are resolved.
  std::vector<std::string> ids;
  struct ScopedName {
    DefinedName name;
    std::optional<size_t> localSheetId;
  };
  // Held back until the whole part is read, because a local scope is a position in the sheet list
  // and can be checked only once that list is complete.
  std::vector<ScopedName> names;
  {
    xml::Tokenizer tz(*xml);
    xml::Token tok, text;
    while (tz.next(tok)) {
      if (tok.isStart("definedName")) {
        ScopedName n;
        n.name.name = std::string(tok.attr("name"));
        n.name.hidden = xmlBool(tok.attr("hidden"), false);
        n.localSheetId = xmlNumber<size_t>(tok.attr("localSheetId"));
        // A self-closing element has no text to collect, so its formula stays empty.
        if (!tok.selfClosing) n.name.formula = tz.collectText(text);
        if (!n.name.name.empty()) names.push_back(std::move(n));
      } else if (tok.isStart("workbookProtection")) {
        wb.protected_ = xmlBool(tok.attr("lockStructure"), false) || xmlBool(tok.attr("lockWindows"), false);
      } else if (tok.isStart("sheet")) {
        SheetEntry e;
        e.name = std::string(tok.attr("name"));
        e.state = std::string(tok.attr("state"));
        ids.emplace_back(tok.attr("id"));
        wb.sheets_.push_back(std::move(e));
      } else if (tok.isStart("workbookPr")) {
        wb.date1904_ = xmlBool(tok.attr("date1904"), false);
      }
    }
  }
  // With sheets "Jan" and "Feb", a local id of 1 gives the scope "Feb", an id of 2 drops the name,
  // and no id leaves the scope empty for the whole workbook.
  for (auto& n : names) {
    if (n.localSheetId) {
      if (*n.localSheetId >= wb.sheets_.size()) continue;  // a scope that is not there
      n.name.sheet = wb.sheets_[*n.localSheetId].name;
    }
    wb.names_.push_back(std::move(n.name));
  }
  auto rels = p.relationships(wb.workbookPart_);
  // A sheet whose id does not resolve, or resolves outside the package, keeps its place with an
  // empty part. Positions stay as the file lists them, and readSheet returns an error for that one
  // sheet.
  for (size_t i = 0; i < wb.sheets_.size(); ++i)
    if (const auto* r = Package::byId(rels, ids[i]); r && !r->external) wb.sheets_[i].part = r->target;

  auto partOf = [&](std::string_view kind, std::string_view fallback) {
    const Relationship* r = Package::firstOfType(rels, kind);
    return r && p.contains(r->target) ? r->target : std::string(fallback);
  };
  const std::string stringsPart = partOf("sharedStrings", "xl/sharedStrings.xml");
  const std::string stylesPart = partOf("styles", "xl/styles.xml");
  const std::string themePart = partOf("theme", "xl/theme/theme1.xml");

  // A workbook without this part opens with an empty table, but a part that is present and cannot
  // be read fails the whole open, unlike the styles below.
  if (p.contains(stringsPart)) {
    // Read as it inflates, like a sheet: a large table is never held as XML.
    auto part = p.stream(stringsPart);
    if (!part.ok()) return makeError("read " + stringsPart + ": " + part.error());
    // The lambda refers to `part`, so `part` must live until the strings are read; `ahead` is
    // declared at this level to last through that call too.
    const PieceSource direct = [&](char* dst, size_t n) { return part->read(dst, n); };
    std::optional<ReadAhead> ahead;
    auto s = readSharedStrings(readAheadIfLarge(direct, part->declaredSize(), ahead), part->declaredSize());
    if (!s.ok()) return makeError("read " + stringsPart + ": " + s.error());
    wb.strings_ = std::move(s).value();
  }
  if (p.contains(stylesPart)) {
    auto s = p.read(stylesPart);
    // A failed read is passed over: the workbook still opens, with the default style sheet.
    if (s.ok()) wb.styles_ = parseStyleSheet(*s);
  }
  const std::string* se = p.find(stylesPart);
  const std::string* te = p.find(themePart);
  wb.context_ = loadStyleCaches(p, se ? std::string_view(*se) : std::string_view(stylesPart),
                                te ? std::string_view(*te) : std::string_view(themePart));
  return wb;
}

Result<Sheet> Workbook::readSheet(size_t index) {
  if (index >= sheets_.size()) return makeError("no sheet " + std::to_string(index));
  const SheetEntry& e = sheets_[index];
  if (e.part.empty()) return makeError("sheet " + e.name + " has no part");
  // Read as it inflates: a large sheet part is never held whole.
  auto part = pkg_.stream(e.part);
  if (!part.ok()) return part.takeError();
  const PieceSource direct = [&](char* dst, size_t n) { return part->read(dst, n); };
  std::optional<ReadAhead> ahead;
  return xlsx::readSheet(readAheadIfLarge(direct, part->declaredSize(), ahead), part->declaredSize(), strings_,
                         limits_.sheet);
}

std::vector<SheetPicture> Workbook::pictures(size_t index, const Sheet& sheet) {
  std::vector<SheetPicture> out;
  if (index >= sheets_.size() || sheet.drawingId.empty()) return out;
  auto sheetRels = pkg_.relationships(sheets_[index].part);
  const Relationship* dr = Package::byId(sheetRels, sheet.drawingId);
  if (!dr || dr->external || !pkg_.contains(dr->target)) return out;
  auto xml = pkg_.read(dr->target);
  if (!xml.ok()) return out;
  auto placed = parseDrawing(*xml);
  if (placed.empty()) return out;
  // The cap counts placements before their bytes are looked at, so ones skipped further down use
  // up places as well.
  if (placed.size() > limits_.maxPicturesPerSheet) placed.resize(limits_.maxPicturesPerSheet);
  auto rels = pkg_.relationships(dr->target);
  std::map<std::string, std::string> cache;  // a picture placed many times is read once
  for (auto& pic : placed) {
    const Relationship* r = Package::byId(rels, pic.embed);
    if (!r || r->external || !pkg_.contains(r->target)) continue;
    auto it = cache.find(r->target);
    if (it == cache.end()) {
      auto bytes = pkg_.read(r->target);
      if (!bytes.ok()) continue;
      it = cache.emplace(r->target, std::move(bytes).value()).first;
    }
    // Each placement is charged in full, even when its bytes come from the cache. One that does
    // not fit is skipped without ending the loop: under a 256 MiB cap with 250 used, a 10 MiB
    // picture is left out and a later 5 MiB one is still taken.
    if (it->second.empty() || pictureBytes_ + it->second.size() > limits_.maxPictureBytes) continue;
    pictureBytes_ += it->second.size();
    SheetPicture sp;
    sp.placement = std::move(pic);
    sp.part = r->target;
    sp.ext = pictureExt(r->target);
    sp.bytes = it->second;
    out.push_back(std::move(sp));
  }
  return out;
}

std::vector<TableDef> Workbook::tables(size_t index, const Sheet& sheet) {
  std::vector<TableDef> out;
  if (index >= sheets_.size() || sheet.tablePartIds.empty()) return out;
  auto rels = pkg_.relationships(sheets_[index].part);
  for (const std::string& id : sheet.tablePartIds) {
    const Relationship* r = Package::byId(rels, id);
    if (!r || r->external || !pkg_.contains(r->target)) continue;
    auto xml = pkg_.read(r->target);
    if (!xml.ok()) continue;
    TableDef t;
    bool plain = true;
    xml::Tokenizer tz(*xml);
    xml::Token tok;
    while (tz.next(tok)) {
      if (tok.isStart("table")) {
        t.name = std::string(tok.attr("displayName"));
        if (t.name.empty()) t.name = std::string(tok.attr("name"));
        t.ref = std::string(tok.attr("ref"));
        const std::string_view type = tok.attr("tableType");
        // An absent header count means one header row and an absent totals count means none, so a
        // table with neither attribute is plain.
        plain = xmlNumber<uint32_t>(tok.attr("headerRowCount")).value_or(1) == 1 &&
                xmlNumber<uint32_t>(tok.attr("totalsRowCount")).value_or(0) == 0 &&
                (type.empty() || type == "worksheet");
      } else if (tok.isStart("tableColumn")) {
        t.columns.emplace_back(tok.attr("name"));
      }
    }
    // A tokenizer failure discards the table, since the columns gathered so far may be incomplete.
    if (tz.failed()) continue;
    auto range = parseRange(t.ref);
    // Names are compared without ASCII case, so "Total" and "TOTAL" clash; an empty name also
    // fails the test.
    bool distinct = !t.columns.empty();
    for (size_t i = 0; i < t.columns.size() && distinct; ++i) {
      if (t.columns[i].empty()) distinct = false;
      for (size_t j = 0; j < i && distinct; ++j)
        if (base::equalsFoldAscii(t.columns[i], t.columns[j])) distinct = false;
    }
    // The range must have a row below the header and exactly one column element per column:
    // "A1:C10" spans 2 + 1 = 3 columns and needs three names. A table that fails is still
    // returned, with the flag false.
    t.keepable = plain && !t.name.empty() && range && range->last.row > range->first.row &&
                 t.columns.size() == range->last.col - range->first.col + 1 && distinct;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace quillmere::parser::xlsx
