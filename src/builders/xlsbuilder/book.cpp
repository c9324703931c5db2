/*
 * Collects sheets of cells, styles, tables, pictures and names in memory and writes them as a
 * spreadsheet package. Each cell write is a small record in its sheet; texts go once into a shared
 * string table, formulas into a list of their sheet, and styles become numbers of ready-made XML
 * pieces. Cells are not sorted as they arrive: later writes get higher sequence numbers, and
 * sheetXml orders and joins the records when the package is built. Positions and style numbers are
 * checked when stored, so the writers use them unchecked. addStyle has to come before the setStyle
 * that uses its number.
 */
#include "builders/xlsbuilder/book.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "base/files.h"
#include "base/memory.h"
#include "base/utf8.h"
#include "builders/xlsbuilder/workbook.h"
#include "core/json.h"
#include "parser/xlsx/cellref.h"
#include "parser/xlsx/numfmt.h"
#include "xml/writer.h"
#include "zip/zip.h"

namespace quillmere::builders::xlsbuilder {

namespace {

namespace px = parser::xlsx;

// The kind says where a record keeps its value: a number in number, a bool there as 1 or 0, a text
// in text as an id of the string table, a formula in text as an index into the sheet's formulas,
// an error in text as an index into kErrorValues. kBlank is the kind of a record that brings only
// a style.
enum CellKind : uint8_t { kBlank, kNumber, kText, kFormula, kBool, kError };

// The error values, by the index an error cell keeps.
constexpr std::string_view kErrorValues[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",  "#NAME?",
                                             "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!", "#CALC!"};
// Separate bits, so one record can carry a value, a style or both, and joining two writes touches
// just the halves the later one has.
constexpr uint8_t kHasValue = 1, kHasStyle = 2;

// Counted in UTF-16 units, as spreadsheet programs measure cell text. Longer text is cut, not
// refused.
constexpr size_t kMaxCellChars = 32767;
// An inch has 914400 EMU, so this is a pixel at 96 to the inch: a picture 100 pixels wide is
// 952500 EMU wide.
constexpr long long kEmuPerPixel = 9525;

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// The common start of the short relationship types; relsXml puts it in front of names such as
// "styles" or "worksheet".
constexpr std::string_view kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kXlsxMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// An empty result means the type is not supported, which is how addPicture refuses a picture. The
// match is exact, lower case and without a dot: "jpeg" is found, "jpg" and "PNG" are not.
std::string_view pictureContentType(std::string_view ext) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"png", "image/png"},     {"jpeg", "image/jpeg"},    {"gif", "image/gif"},       {"bmp", "image/bmp"},
      {"emf", "image/x-emf"},   {"emz", "image/x-emz"},    {"ico", "image/x-icon"},    {"svg", "image/svg+xml"},
      {"tif", "image/tiff"},    {"tiff", "image/tiff"},    {"wmf", "image/x-wmf"},     {"wmz", "image/x-wmz"}};
  for (const auto& [e, t] : kTypes)
    if (e == ext) return t;
  return {};
}

// The text cut to at most `max` UTF-16 units, at a character boundary.
std::string_view cutUtf16(std::string_view s, size_t max) {
  // A UTF-8 text never has fewer bytes than UTF-16 units, so one this short in bytes fits without
  // being decoded.
  if (s.size() <= max) return s;
  size_t units = 0, pos = 0;
  while (pos < s.size()) {
    size_t at = pos;
    char32_t cp = base::decodeUtf8At(s, pos);
    // Characters above U+FFFF take two units. With max 3, "ab" and an emoji count 1, 2, 4, so the
    // cut falls before the emoji and the result is "ab", not half of a pair.
    units += cp > 0xFFFF ? 2 : 1;
    if (units > max) return s.substr(0, at);
  }
  return s;
}

// The limits on formulas, font names, number formats and lists are checked with this, so an emoji
// counts as two.
size_t utf16Length(std::string_view s) { return base::utf8ToUtf16(s).size(); }

std::string num(double v) { return px::shortestNumber(v); }

// A later write to a position over an earlier one: its value and its style,
// each when it has one, replace the earlier.
void joinRecord(Book::CellRec& m, const Book::CellRec& later) {
  // Kind, number and text move together, since the kind decides which of the two is read. A record
  // with only a style has kind kBlank but no kHasValue, so it cannot wipe a value: 5 followed by
  // style 3 gives 5 in style 3.
  if (later.flags & kHasValue) {
    m.kind = later.kind;
    m.number = later.number;
    m.text = later.text;
    m.flags |= kHasValue;
  }
  if (later.flags & kHasStyle) {
    m.style = later.style;
    m.flags |= kHasStyle;
  }
}

void appendUint(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendRef(std::string& out, uint32_t row0, uint32_t col0) {
  char letters[4];
  int n = 0;
  // Column letters are a base 26 count without a zero, which is why 1 is taken off before each
  // division. They come out last letter first and are reversed below: col0 27 gives c = 28 and B,
  // then c = 1 and A, written as AB. Four letters are enough for any 16-bit column.
  for (uint32_t c = col0 + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out += letters[--n];
  appendUint(out, uint64_t(row0) + 1);
}

void appendNumber(std::string& out, double v) {
  // Negative zero also compares equal to 0, so it is written as 0 and not as -0.
  if (v == 0) out += '0';
  else core::AppendFloat(out, v);
}

// Gives equal XML one shared id, its position in list, which is the index the style sheet uses.
// list and ids must change together, and entries must not be removed or reordered, or ids already
// handed out would point at another piece.
int intern(std::vector<std::string>& list, std::unordered_map<std::string, int>& ids, std::string xml) {
  auto it = ids.find(xml);
  if (it != ids.end()) return it->second;
  int id = static_cast<int>(list.size());
  // The map takes a copy first, because the text is moved away on the following line.
  ids.emplace(xml, id);
  list.push_back(std::move(xml));
  return id;
}

// Element text with carriage returns as references: a reader turns a
// literal CR LF into a bare LF.
void appendCellText(std::string& out, std::string_view s) {
  // The stretches between carriage returns go through the escaper, while the reference is added
  // directly, since the escaper would escape its ampersand as well.
  size_t start = 0;
  for (size_t cr = s.find('\r'); cr != std::string_view::npos; cr = s.find('\r', start)) {
    xml::appendText(out, s.substr(start, cr - start));
    out += "&#13;";
    start = cr + 1;
  }
  xml::appendText(out, s.substr(start));
}

std::string colorAttr(std::string_view argb) {
  std::string out = "<color rgb=\"";
  xml::appendAttr(out, argb);
  out += "\"/>";
  return out;
}

}  // namespace

// Exact and case-sensitive: "#N/A" is an error value, "#n/a" is not. setError accepts the same
// texts.
bool isErrorValue(std::string_view text) {
  for (auto e : kErrorValues)
    if (e == text) return true;
  return false;
}

// A new book already has a sheet and deleteSheet refuses to remove the last one, so the writers
// can count on at least one.
Book::Book() {
  sheets_.emplace_back();
  sheets_.back().name = "Sheet1";
  // The fixed pieces every style sheet starts with.
  intern(fonts_, fontIds_, "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
                           "<scheme val=\"minor\"/></font>");
  // Spreadsheet programs expect the first two fills to be none and gray125. They take ids 0 and 1
  // here, so the first new fill a style brings gets 2.
  intern(fills_, fillIds_, "<fill><patternFill patternType=\"none\"/></fill>");
  intern(fills_, fillIds_, "<fill><patternFill patternType=\"gray125\"/></fill>");
  intern(borders_, borderIds_, "<border><left/><right/><top/><bottom/><diagonal/></border>");
  // Style 0, the default look, built from the first font, fill and border interned above. Cells
  // with this style are written without a style number.
  intern(xfs_, xfIds_, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
}

std::vector<std::string> Book::sheetNames() const {
  std::vector<std::string> out;
  out.reserve(sheets_.size());
  for (const auto& s : sheets_) out.push_back(s.name);
  return out;
}

// The first match wins. addSheet and renameSheet ask here first, which keeps two sheets from
// having the same name.
std::optional<size_t> Book::findSheet(std::string_view name) const {
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sameSheetName(sheets_[i].name, name)) return i;
  return std::nullopt;
}

Status Book::renameSheet(size_t sheet, std::string_view name) {
  if (sheet >= sheets_.size()) return makeError("no sheet at position " + std::to_string(sheet));
  if (auto why = sheetNameProblem(name)) return makeError(*why);
  // Finding the sheet itself is no clash, so renaming a sheet to the name it already has succeeds.
  if (auto other = findSheet(name); other && *other != sheet)
    return makeError("a sheet named \"" + std::string(name) + "\" already exists");
  sheets_[sheet].name = std::string(name);
  return {};
}

Result<size_t> Book::addSheet(std::string_view name) {
  // A known name is not an error: the caller gets the position of the sheet that has it. A new
  // name still has to pass sheetNameProblem.
  if (auto at = findSheet(name)) return *at;
  if (auto why = sheetNameProblem(name)) return makeError(*why);
  sheets_.emplace_back();
  sheets_.back().name = std::string(name);
  return sheets_.size() - 1;
}

Status Book::deleteSheet(size_t sheet) {
  if (sheet >= sheets_.size()) return makeError("no sheet at position " + std::to_string(sheet));
  if (sheets_.size() == 1) return makeError("a workbook keeps at least one sheet");
  // The sheets after this one move down by one, so a position the caller kept for one of them now
  // means its neighbour.
  sheets_.erase(sheets_.begin() + static_cast<ptrdiff_t>(sheet));
  return {};
}

// The pointer leads into sheets_, so it is meant for use within one call and must not be kept
// while sheets are deleted.
Result<Book::SheetData*> Book::sheetAt(size_t sheet) {
  if (sheet >= sheets_.size()) return makeError("no sheet at position " + std::to_string(sheet));
  return &sheets_[sheet];
}

Status Book::put(size_t sheet, uint32_t row, uint32_t col, CellRec rec) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  // Tested before the column is narrowed to 16 bits below, where one that is too large could wrap
  // round to a column inside the sheet. The cell setters all end in put, so this is their common
  // range check.
  if (row >= px::kMaxRows || col >= px::kMaxColumns) return makeError("cell outside the sheet");
  rec.row = row;
  rec.col = static_cast<uint16_t>(col);
  // One counter for the whole book puts the writes in order. sheetXml uses it to let the later of
  // two writes to a cell win, and textsAt to find the last value.
  rec.seq = seq_++;
  auto& cells = (*s)->cells;
  // A style (or value) for the position written last joins its record, so
  // a styled cell takes one record, not two.
  if (!cells.empty() && cells.back().row == row && cells.back().col == col) {
    joinRecord(cells.back(), rec);
    // The joined record counts as written now, so it still ranks above older records of the same
    // cell elsewhere in the list.
    cells.back().seq = rec.seq;
    return {};
  }
  cells.push_back(rec);
  return {};
}

void Book::reserveCells(size_t sheet, size_t cells) {
  // Only a hint about size: a sheet that does not exist, or one with enough room already, is
  // passed over in silence.
  if (sheet < sheets_.size() && sheets_[sheet].cells.capacity() < cells) {
    auto& v = sheets_[sheet].cells;
    v.reserve(cells);
    // The advice is for the newly allocated block, so it has to follow the reserve.
    base::adviseHugePages(v.data(), v.capacity() * sizeof(CellRec));
  }
}

Status Book::setNumber(size_t sheet, uint32_t row, uint32_t col, double v) {
  // NaN and the infinities cannot be written in a number cell, so they are refused before a record
  // is made.
  if (!std::isfinite(v)) return makeError("not a finite number");
  CellRec r;
  r.kind = kNumber;
  r.flags = kHasValue;
  r.number = v;
  return put(sheet, row, col, r);
}

// A hash table with open addressing over one pool of text. Slots hold id + 1, so that 0 can mean
// empty; the texts lie end to end in stringPool_, and the end of each is pushed to stringStarts_.
// Ids run from 0 in the order texts first appear. The shared strings are written in that order, so
// an id is also the index a cell refers to.
uint32_t Book::internString(std::string_view t) {
  const size_t h = std::hash<std::string_view>{}(t);
  // With 1024 slots the table takes 512 texts; the call after that finds 2 * 513 above 1024 and
  // doubles it to 2048. Empty slots therefore always remain, and they are what ends the probing
  // loops.
  if (stringSlots_.empty() || 2 * (stringCount() + 1) > stringSlots_.size()) {
    // Kept at most half full; the hashes are kept, so growing reads no text.
    std::vector<uint32_t> slots(stringSlots_.empty() ? 1024 : 2 * stringSlots_.size(), 0);
    // The size starts at 1024 and only doubles, so it stays a power of two and the mask works like
    // a remainder.
    const size_t mask = slots.size() - 1;
    for (size_t id = 0; id < stringCount(); ++id) {
      size_t at = stringHashes_[id] & mask;
      while (slots[at] != 0) at = (at + 1) & mask;
      slots[at] = static_cast<uint32_t>(id + 1);
    }
    stringSlots_ = std::move(slots);
  }
  const size_t mask = stringSlots_.size() - 1;
  size_t at = h & mask;
  for (; stringSlots_[at] != 0; at = (at + 1) & mask) {
    const size_t id = stringSlots_[at] - 1;
    // Comparing hashes first avoids most reads of the pool. The texts must still be compared,
    // because different texts can have the same hash.
    if (stringHashes_[id] == h && stringAt(id) == t) return static_cast<uint32_t>(id);
  }
  const auto id = static_cast<uint32_t>(stringCount());
  // at is the empty slot where the search ended, so a later search for this text follows the same
  // path and finds it.
  stringSlots_[at] = id + 1;
  stringPool_.append(t);
  stringStarts_.push_back(stringPool_.size());
  stringHashes_.push_back(h);
  return id;
}

Status Book::setText(size_t sheet, uint32_t row, uint32_t col, std::string_view text) {
  // The cut comes before the cleaning, so a character that is dropped afterwards still counts
  // towards the limit.
  text = cutUtf16(text, kMaxCellChars);
  // Most texts hold nothing to drop or repair, and are interned as they are.
  const uint32_t id = xml::isClean(text) ? internString(text) : internString(xml::dropForbidden(text));
  CellRec r;
  r.kind = kText;
  r.flags = kHasValue;
  r.text = id;
  return put(sheet, row, col, r);
}

Status Book::setBool(size_t sheet, uint32_t row, uint32_t col, bool v) {
  CellRec r;
  r.kind = kBool;
  r.flags = kHasValue;
  r.number = v ? 1 : 0;
  return put(sheet, row, col, r);
}

Status Book::setError(size_t sheet, uint32_t row, uint32_t col, std::string_view error) {
  for (uint32_t i = 0; i < std::size(kErrorValues); ++i)
    if (kErrorValues[i] == error) {
      CellRec r;
      r.kind = kError;
      r.flags = kHasValue;
      r.text = i;
      return put(sheet, row, col, r);
    }
  return makeError("not an error value: " + std::string(error));
}

// Gives for each asked position the text its last value write left there, or nothing if the cell
// has no value or its last value is not a text. The records are read once and compared with each
// position, so the work is cells times positions: meant for a short list.
std::vector<std::optional<std::string>> Book::textsAt(size_t sheet,
                                                      const std::vector<std::pair<uint32_t, uint32_t>>& at) const {
  std::vector<std::optional<std::string>> out(at.size());
  if (sheet >= sheets_.size() || at.empty()) return out;
  const auto& cells = sheets_[sheet].cells;
  std::vector<uint32_t> seq(at.size(), 0);
  for (const CellRec& c : cells) {
    // Styles have no say here. Without this test a style written later, with kind kBlank, would
    // clear the text found before it.
    if (!(c.flags & kHasValue)) continue;
    for (size_t i = 0; i < at.size(); ++i) {
      // The marks start at 0, so the first value found is taken; from then on a record with a
      // lower sequence number is older and is ignored.
      if (at[i].first != c.row || at[i].second != c.col || c.seq < seq[i]) continue;
      seq[i] = c.seq;
      if (c.kind == kText) out[i] = std::string(stringAt(c.text));
      else out[i].reset();
    }
  }
  return out;
}

Status Book::setFormula(size_t sheet, uint32_t row, uint32_t col, std::string_view formula, const CachedValue& cached) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  if (formula.empty()) return makeError("empty formula");
  if (utf16Length(formula) > 8192) return makeError("formula longer than 8192 characters");
  CellRec r;
  r.kind = kFormula;
  r.flags = kHasValue;
  // The index the formula will have once it is pushed. The push waits until put has succeeded, so
  // a position outside the sheet leaves no unused formula behind. Formulas that are overwritten
  // later stay in the list, because other records hold indexes into it.
  r.text = static_cast<uint32_t>((*s)->formulas.size());
  Formula f{std::string(formula), cached};
  // cutUtf16 returns a view of the very string being assigned, so a copy is made first.
  if (f.cached.kind == CachedValue::Kind::Text) f.cached.text = std::string(cutUtf16(f.cached.text, kMaxCellChars));
  // A result that is NaN or infinite cannot be written as a number, so the formula is kept without
  // a cached value.
  if (f.cached.kind == CachedValue::Kind::Number && !std::isfinite(f.cached.number)) f.cached.kind = CachedValue::Kind::None;
  Status st = put(sheet, row, col, r);
  if (st.ok()) (*s)->formulas.push_back(std::move(f));
  return st;
}

Status Book::setStyle(size_t sheet, uint32_t row, uint32_t col, int style) {
  // Numbers come from addStyle, with 0 for the default. Since they are tested here, emitSheet can
  // write them without looking them up.
  if (style < 0 || static_cast<size_t>(style) >= xfs_.size()) return makeError("no style " + std::to_string(style));
  CellRec r;
  r.kind = kBlank;
  r.flags = kHasStyle;
  r.style = style;
  return put(sheet, row, col, r);
}

// Turns each part of a style into XML, interns it, and combines the ids into one xf entry whose
// own id is the number setStyle takes. Equal styles give equal XML and therefore the same number,
// and a style with nothing set comes out as 0. An error can come only from the font, or from the
// length of a number format code.
Result<int> Book::addStyle(const BookStyle& st) {
  if (st.hasFont) {
    if (utf16Length(st.fontFamily) >= 32) return makeError("font name longer than 31 characters");
    if (st.fontSize > 409 || st.fontSize < 0) return makeError("font size outside 1 to 409 points");
  }
  int numFmt = 0;
  // An explicit format id wins over a format code and is used as given.
  if (st.numFmtId) {
    numFmt = static_cast<int>(*st.numFmtId);
  } else if (!st.numFmtCode.empty()) {
    if (utf16Length(st.numFmtCode) > 255) return makeError("number format longer than 255 characters");
    auto it = numFmtIds_.find(st.numFmtCode);
    if (it != numFmtIds_.end()) {
      numFmt = it->second;
    } else {
      // Codes are numbered as they arrive: the first gets kFirstCustomNumFmt, the second one more.
      // package works out the same ids from the positions in numFmts_, so codes must not be
      // removed or reordered.
      numFmt = static_cast<int>(px::kFirstCustomNumFmt + numFmts_.size());
      numFmtIds_.emplace(st.numFmtCode, numFmt);
      numFmts_.push_back(st.numFmtCode);
    }
  }
  int font = 0;
  if (st.hasFont) {
    std::string f = "<font>";
    if (st.bold) f += "<b/>";
    if (st.italic) f += "<i/>";
    if (st.strike) f += "<strike/>";
    if (st.underline) f += "<u/>";
    // Only what the cell sets: a size or a name it leaves open stays open.
    if (st.fontSize > 0) f += "<sz val=\"" + num(st.fontSize) + "\"/>";
    if (!st.fontColor.empty()) f += colorAttr(st.fontColor);
    if (!st.fontFamily.empty()) {
      f += "<name val=\"";
      xml::appendAttr(f, st.fontFamily);
      f += "\"/>";
    }
    f += "</font>";
    font = intern(fonts_, fontIds_, std::move(f));
  }
  int fill = 0;
  if (!st.fillColor.empty()) {
    // A solid pattern is painted in its foreground colour, which is why the fill colour goes there
    // and not into the background.
    std::string f = "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"";
    xml::appendAttr(f, st.fillColor);
    f += "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    fill = intern(fills_, fillIds_, std::move(f));
  }
  int border = 0;
  if (!st.borderStyle.empty()) {
    std::string side;
    // Holds everything that follows the name of a side, so the loop below gives all four sides the
    // same line and colour by putting the name before and after it.
    side += " style=\"" + st.borderStyle + "\">";
    // Without a colour of its own a border takes the automatic one, which
    // programs show black and readers give back as no colour.
    side += st.borderColor.empty() ? std::string("<color auto=\"1\"/>") : colorAttr(st.borderColor);
    std::string b = "<border>";
    for (std::string_view name : {"left", "right", "top", "bottom"}) {
      b += '<';
      b += name;
      b += side;
      b += "</";
      b += name;
      b += '>';
    }
    b += "<diagonal/></border>";
    border = intern(borders_, borderIds_, std::move(b));
  }
  std::string xf = "<xf numFmtId=\"" + std::to_string(numFmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
                   std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"";
  // Id 0 is the default piece, so a part with that id is not marked as applied.
  if (numFmt) xf += " applyNumberFormat=\"1\"";
  if (font) xf += " applyFont=\"1\"";
  if (fill) xf += " applyFill=\"1\"";
  if (border) xf += " applyBorder=\"1\"";
  // An alignment that sets nothing is left out. Otherwise its XML would differ from that of the
  // same style without alignment, and one look would get two numbers.
  const bool align = st.hasAlignment && (!st.horizontal.empty() || !st.vertical.empty() || st.wrap);
  if (align) {
    xf += " applyAlignment=\"1\"><alignment";
    if (!st.horizontal.empty()) xf += " horizontal=\"" + xml::escapeAttr(st.horizontal) + "\"";
    if (!st.vertical.empty()) xf += " vertical=\"" + xml::escapeAttr(st.vertical) + "\"";
    if (st.wrap) xf += " wrapText=\"1\"";
    xf += "/></xf>";
  } else {
    xf += "/>";
  }
  return intern(xfs_, xfIds_, std::move(xf));
}

Status Book::merge(size_t sheet, uint32_t row0, uint32_t col0, uint32_t row1, uint32_t col1) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  // The corners may come in any order. They are stored as top row, left column, bottom row, right
  // column, counted from 0, and the overlap tests here and in addTable rely on that order.
  if (row0 > row1) std::swap(row0, row1);
  if (col0 > col1) std::swap(col0, col1);
  if (row1 >= px::kMaxRows || col1 >= px::kMaxColumns) return makeError("merged area outside the sheet");
  if (row0 == row1 && col0 == col1) return makeError("a merged area spans more than one cell");
  // Two areas overlap when both their row spans and their column spans do. With A1:B2 stored,
  // B2:C3 is refused: for rows 1 <= 1 and 0 <= 2, and the same for columns, as both contain B2.
  for (const auto& m : (*s)->merges)
    if (row0 <= m[2] && m[0] <= row1 && col0 <= m[3] && m[1] <= col1)
      return makeError("merged area overlaps another");
  (*s)->merges.push_back({row0, col0, row1, col1});
  return {};
}

Status Book::addListValidation(size_t sheet, std::string_view sqref, std::string_view joined) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  if (utf16Length(joined) >= 256) return makeError("list longer than 255 characters");
  std::string f;
  // A leading "=" marks a reference or formula, which is stored without the sign. Other text is
  // taken as the list itself and stored as a quoted string.
  if (!joined.empty() && joined[0] == '=') {
    f = std::string(joined.substr(1));
  } else {
    f = "\"";
    for (char c : joined) {
      // A quote inside a formula string is doubled: a"b,c is stored as "a""b,c".
      if (c == '"') f += '"';
      f += c;
    }
    f += '"';
  }
  (*s)->validations.emplace_back(std::string(sqref), std::move(f));
  return {};
}

Status Book::addListSource(size_t sheet, std::string_view sqref, std::string_view formula) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  // Here the source is a formula with or without "=", unlike in addListValidation, where a text
  // without the sign would become a literal list. It also gets the longer limit of a formula.
  if (!formula.empty() && formula[0] == '=') formula.remove_prefix(1);
  if (formula.empty()) return makeError("empty list source");
  if (utf16Length(formula) > 8192) return makeError("list source longer than 8192 characters");
  (*s)->validations.emplace_back(std::string(sqref), std::string(formula));
  return {};
}

Status Book::addTable(size_t sheet, const TableSpec& t) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  auto range = px::parseRange(t.ref);
  // A table needs its header row and at least one row below it: A1:C1 is refused, A1:C2 passes.
  if (!range || range->last.row <= range->first.row) return makeError("table range unreadable or without rows: " + t.ref);
  // The range counts both ends: A1:C5 has 3 - 1 + 1 = 3 columns and needs three names.
  if (t.columns.size() != range->last.col - range->first.col + 1)
    return makeError("table " + t.name + " has " + std::to_string(t.columns.size()) + " columns for " + t.ref);
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (t.columns[i].empty()) return makeError("table " + t.name + " has a column without a name");
    // Names that differ only in the case of ASCII letters clash, so "Total" and "total" cannot
    // both be columns.
    for (size_t j = 0; j < i; ++j)
      if (base::equalsFoldAscii(t.columns[i], t.columns[j])) return makeError("table " + t.name + " repeats a column");
  }
  // A name like AB12 would read as a cell in a formula, so whatever parseCellName accepts is
  // refused, as are names with blanks.
  if (t.name.empty() || t.name.find_first_of(" \t\r\n") != std::string::npos || px::parseCellName(t.name))
    return makeError("not a table name: " + t.name);
  // parseRange counts from 1; these count from 0 to match the stored merged areas.
  const uint32_t r0 = range->first.row - 1, c0 = range->first.col - 1, r1 = range->last.row - 1, c1 = range->last.col - 1;
  // A table name has to be unique in the whole book, so the tables of all sheets are searched,
  // while overlaps matter only on the table's own sheet.
  for (const auto& other : sheets_)
    for (const auto& o : other.tables)
      if (base::equalsFoldAscii(o.name, t.name)) return makeError("a table named " + t.name + " already exists");
  for (const auto& o : (*s)->tables) {
    auto r = px::parseRange(o.ref);
    // The other table is still counted from 1, hence the < against its last row and the - 1 on its
    // first: with last row 5, r0 < 5 says the same as r0 <= 4.
    if (r && r0 < r->last.row && r->first.row - 1 <= r1 && c0 < r->last.col && r->first.col - 1 <= c1)
      return makeError("table " + t.name + " overlaps table " + o.name);
  }
  for (const auto& m : (*s)->merges)
    if (r0 <= m[2] && m[0] <= r1 && c0 <= m[3] && m[1] <= c1) return makeError("table " + t.name + " overlaps a merged area");
  (*s)->tables.push_back(t);
  return {};
}

Status Book::addDefinedName(std::string_view name, std::string_view formula, std::optional<size_t> sheet, bool hidden) {
  if (!formula.empty() && formula[0] == '=') formula.remove_prefix(1);
  if (name.empty() || formula.empty()) return makeError("a defined name needs a name and a formula");
  if (sheet && *sheet >= sheets_.size()) return makeError("no sheet at position " + std::to_string(*sheet));
  // A name can be defined once for the whole workbook, where sheet is empty, and once for each
  // sheet. Only the same name in the same scope is a clash, with ASCII case ignored.
  for (const auto& n : names_)
    if (n.sheet == sheet && base::equalsFoldAscii(n.name, name))
      return makeError("the name " + std::string(name) + " is defined twice");
  names_.push_back(NameRec{std::string(name), std::string(formula), sheet, hidden});
  return {};
}

Status Book::setColumnWidth(size_t sheet, uint32_t col, double width) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  if (col >= px::kMaxColumns) return makeError("column outside the sheet");
  // Written as a negated test so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(width >= 0 && width <= 255)) return makeError("column width outside 0 to 255");
  auto& w = (*s)->widths;
  // A second width for a column replaces the first. Two entries would become two overlapping
  // column records in the file.
  auto it = std::find_if(w.begin(), w.end(), [&](const auto& p) { return p.first == col; });
  if (it != w.end())
    it->second = width;
  else
    w.emplace_back(col, width);
  return {};
}

Status Book::setPanes(size_t sheet, const Panes& p) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  // Only frozen panes are kept. Any other setting, or a freeze with no rows and no columns,
  // removes what an earlier call stored.
  if (!p.frozen || (p.xSplit <= 0 && p.ySplit <= 0)) {
    (*s)->paneXml.reset();
    return {};
  }
  // The pane is stored as finished XML, which emitSheet puts inside the sheet's view. A split that
  // is not above zero is left out, so freezing one row writes only ySplit.
  std::string x = "<pane";
  if (p.xSplit > 0) x += " xSplit=\"" + std::to_string(p.xSplit) + "\"";
  if (p.ySplit > 0) x += " ySplit=\"" + std::to_string(p.ySplit) + "\"";
  x += " topLeftCell=\"" + xml::escapeAttr(p.topLeftCell) + "\" activePane=\"" + xml::escapeAttr(p.activePane) +
       "\" state=\"frozen\"/><selection pane=\"" + xml::escapeAttr(p.activePane) + "\"/>";
  (*s)->paneXml = std::move(x);
  return {};
}

Status Book::setSheetState(size_t sheet, std::string_view state) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  // Visible is kept as an empty state: firstShownSheet tests for that, and package writes no
  // attribute for it.
  if (state.empty() || state == "visible") (*s)->state.clear();
  else if (state == "hidden" || state == "veryHidden") (*s)->state = std::string(state);
  else return makeError("unknown sheet state: " + std::string(state));
  return {};
}

namespace {

Status addHidden(std::vector<std::pair<uint32_t, uint32_t>>& ranges, uint32_t first, uint32_t last, uint32_t count) {
  // After the swap last is the larger end, so testing it alone covers both. The range is stored
  // even if it overlaps others; joinedRanges sorts that out when the sheet is written.
  if (first > last) std::swap(first, last);
  if (last >= count) return makeError("hidden range outside the sheet");
  ranges.emplace_back(first, last);
  return {};
}

// Sorted, overlapping and adjoining ranges joined.
std::vector<std::pair<uint32_t, uint32_t>> joinedRanges(std::vector<std::pair<uint32_t, uint32_t>> r) {
  std::sort(r.begin(), r.end());
  size_t n = 0;
  for (const auto& x : r) {
    // {2,4}, {5,7}, {10,12} become {2,7}, {10,12}, since 4 + 1 reaches 5. The sum is made in 64
    // bits so that it cannot wrap. Results go to the front of the same vector, which works because
    // n never passes the element being read.
    if (n > 0 && uint64_t(r[n - 1].second) + 1 >= x.first) r[n - 1].second = std::max(r[n - 1].second, x.second);
    else r[n++] = x;
  }
  r.resize(n);
  return r;
}

}  // namespace

Status Book::hideRows(size_t sheet, uint32_t first, uint32_t last) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  return addHidden((*s)->hiddenRows, first, last, px::kMaxRows);
}

Status Book::hideColumns(size_t sheet, uint32_t first, uint32_t last) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  return addHidden((*s)->hiddenCols, first, last, px::kMaxColumns);
}

Status Book::addPicture(size_t sheet, uint32_t row, uint32_t col, std::string bytes, std::string_view ext,
                        long long widthPx, long long heightPx) {
  auto s = sheetAt(sheet);
  if (!s.ok()) return s.takeError();
  if (pictureContentType(ext).empty()) return makeError("unsupported picture type: " + std::string(ext));
  if (bytes.empty()) return makeError("empty picture");
  // The upper bound also keeps the size in EMU, at most 9,525,000,000, far inside the range of a
  // long long.
  if (widthPx <= 0 || heightPx <= 0 || widthPx > 1'000'000 || heightPx > 1'000'000)
    return makeError("picture size out of range");
  if (row >= px::kMaxRows || col >= px::kMaxColumns) return makeError("picture outside the sheet");
  (*s)->pictures.push_back(Picture{row, col, std::move(bytes), std::string(ext), widthPx, heightPx});
  return {};
}

// --- the package ----------------------------------------------------------------

namespace {

// Parts are handed to the package in pieces of about this size as they are
// made, so a large sheet's XML is never held whole.
constexpr size_t kPiece = size_t(1) << 20;

void emitSheet(const std::vector<Book::CellRec>& cells, const Book::SheetData& s, bool first, bool hasDrawing,
               const zip::Writer::Emit& emit);

void sheetXml(const Book::SheetData& s, bool first, bool hasDrawing, const zip::Writer::Emit& emit) {
  // Cells in row-then-column order; of several writes to one position the
  // last value and the last style count. Cells written in that order (the
  // usual case) are used as they are, without a copy.
  bool ordered = true;
  // The order has to rise strictly, so a cell that was written twice also counts as unordered and
  // goes through the joining below.
  for (size_t i = 1; i < s.cells.size() && ordered; ++i) {
    const auto& a = s.cells[i - 1];
    const auto& b = s.cells[i];
    ordered = a.row < b.row || (a.row == b.row && a.col < b.col);
  }
  std::vector<Book::CellRec> copy;
  // For ordered cells copy stays empty, the sort and the join have nothing to do, and emitSheet
  // reads s.cells directly.
  if (!ordered) copy = s.cells;
  std::vector<Book::CellRec>& cells = copy;
  std::sort(cells.begin(), cells.end(), [](const Book::CellRec& a, const Book::CellRec& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.col != b.col) return a.col < b.col;
    // Within one cell the oldest write comes first, so joinRecord can lay the later ones over it
    // in turn.
    return a.seq < b.seq;
  });
  size_t n = 0;
  for (size_t i = 0; i < cells.size();) {
    // Value 5, then style 3, then value 7 for one cell end as 7 in style 3. Joined records are
    // written back to the front of the same vector; n never passes i, so no unread record is lost.
    Book::CellRec m = cells[i];
    size_t j = i + 1;
    for (; j < cells.size() && cells[j].row == m.row && cells[j].col == m.col; ++j) {
      joinRecord(m, cells[j]);
    }
    cells[n++] = m;
    i = j;
  }
  cells.resize(n);
  emitSheet(ordered ? s.cells : copy, s, first, hasDrawing, emit);
}

// Needs one record for each cell, rising by row and then column. Elements are written in the order
// the worksheet format prescribes: columns before cells, then merged areas, validations, margins,
// the drawing and the tables. Spreadsheet programs can reject a sheet that has them in another
// order, so a new element must go in its proper place.
void emitSheet(const std::vector<Book::CellRec>& cells, const Book::SheetData& s, bool first, bool hasDrawing,
               const zip::Writer::Emit& emit) {

  std::string out;
  // Twice the piece size, because the text is handed on only after it has grown to kPiece or
  // beyond.
  out.reserve(2 * kPiece);
  auto flush = [&] {
    // Called before each cell and each hidden row, so a piece can end between any two of them.
    // Clearing the text after emit lets its memory be used again.
    if (out.size() < kPiece) return;
    emit(out);
    out.clear();
  };
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"";
  out += kMainNs;
  out += "\" xmlns:r=\"";
  out += kRelNs;
  out += "\">";
  out += "<dimension ref=\"";
  if (cells.empty()) {
    out += "A1";
  } else {
    // The sorted cells give the first and last row at once, but the outermost columns can be in
    // any row and need a scan.
    uint32_t maxRow = cells.back().row, minCol = UINT32_MAX, maxCol = 0;
    for (const auto& c : cells) {
      minCol = std::min<uint32_t>(minCol, c.col);
      maxCol = std::max<uint32_t>(maxCol, c.col);
    }
    appendRef(out, cells.front().row, minCol);
    // A single used cell is written as B2, not as B2:B2.
    if (maxRow != cells.front().row || maxCol != minCol) {
      out += ':';
      appendRef(out, maxRow, maxCol);
    }
  }
  out += "\"/><sheetViews><sheetView";
  // first is true for the sheet the workbook opens on, which package finds with firstShownSheet;
  // it need not be the one at position 0.
  if (first) out += " tabSelected=\"1\"";
  out += " workbookViewId=\"0\"";
  if (s.paneXml) {
    out += '>';
    out += *s.paneXml;
    out += "</sheetView>";
  } else {
    out += "/>";
  }
  out += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  const auto hiddenCols = joinedRanges(s.hiddenCols);
  if (!s.widths.empty() || !hiddenCols.empty()) {
    auto widths = s.widths;
    std::sort(widths.begin(), widths.end());
    // Column records in order: each width column alone, hidden ranges split
    // around them.
    struct ColRec {
      uint32_t min, max;
      double width;  // < 0: none
      bool hidden;
    };
    std::vector<ColRec> recs;
    // The cursor h only moves forward, so hiddenAt has to be asked in rising column order, which
    // the sorted widths ensure.
    size_t h = 0;
    auto hiddenAt = [&](uint32_t c) {
      while (h < hiddenCols.size() && hiddenCols[h].second < c) ++h;
      return h < hiddenCols.size() && hiddenCols[h].first <= c;
    };
    for (const auto& [col, w] : widths) recs.push_back({col, col, w, hiddenAt(col)});
    // Column records must not overlap, so a hidden range is cut wherever a column has its own
    // width. With 1 to 5 hidden and a width on 3, that column has its record from above, and this
    // loop adds 1 to 2 and 4 to 5. Records from the two loops are mixed, hence the sort that
    // follows.
    for (const auto& [a, b] : hiddenCols) {
      uint32_t from = a;
      for (const auto& [col, w] : widths) {
        if (col < from || col > b) continue;
        if (col > from) recs.push_back({from, col - 1, -1, true});
        from = col + 1;
      }
      if (from <= b && from >= a) recs.push_back({from, b, -1, true});
    }
    std::sort(recs.begin(), recs.end(), [](const ColRec& x, const ColRec& y) { return x.min < y.min; });
    out += "<cols>";
    for (const auto& r : recs) {
      out += "<col min=\"" + std::to_string(r.min + 1) + "\" max=\"" + std::to_string(r.max + 1) + "\"";
      // customWidth marks a width that was set. A range that is merely hidden gets a fixed width
      // without that mark.
      if (r.width >= 0) out += " width=\"" + num(r.width) + "\" customWidth=\"1\"";
      else out += " width=\"9.140625\"";
      if (r.hidden) out += " hidden=\"1\"";
      out += "/>";
    }
    out += "</cols>";
  }
  out += "<sheetData>";
  // No cell can be in this row, so the first cell opens its row without closing one before it.
  uint32_t row = UINT32_MAX;
  // Hidden rows: those without cells are written as empty rows in their place.
  const auto hiddenRows = joinedRanges(s.hiddenRows);
  size_t hr = 0;
  // The next hidden row still to be written, or UINT64_MAX when there are none left.
  uint64_t nextHidden = hiddenRows.empty() ? UINT64_MAX : hiddenRows[0].first;
  auto advance = [&] {
    // Walks through a range and then jumps to the start of the next: in {2,7}, {10,12} the row
    // after 7 is 10.
    if (++nextHidden > hiddenRows[hr].second) nextHidden = ++hr < hiddenRows.size() ? hiddenRows[hr].first : UINT64_MAX;
  };
  auto hiddenBefore = [&](uint64_t limit) {
    // Hidden rows have an element each, so a long hidden range makes a lot of text; flushing here
    // keeps that in pieces too.
    while (nextHidden < limit) {
      flush();
      out += "<row r=\"" + std::to_string(nextHidden + 1) + "\" hidden=\"1\"/>";
      advance();
    }
  };
  for (const auto& c : cells) {
    flush();
    if (c.row != row) {
      if (row != UINT32_MAX) out += "</row>";
      // With rows 2 to 4 hidden, counted from 0, and cells only in row 3, row 2 is written empty
      // here, row 3 is marked hidden as it opens, and row 4 follows after the last cell. The rows
      // in the file keep rising that way.
      hiddenBefore(c.row);
      row = c.row;
      out += "<row r=\"";
      appendUint(out, uint64_t(row) + 1);
      out += '"';
      if (nextHidden == row) {
        out += " hidden=\"1\"";
        advance();
      }
      out += '>';
    }
    out += "<c r=\"";
    appendRef(out, c.row, c.col);
    out += '"';
    if ((c.flags & kHasStyle) && c.style > 0) {
      out += " s=\"";
      appendUint(out, static_cast<uint64_t>(c.style));
      out += '"';
    }
    const bool value = c.flags & kHasValue;
    // A cell with only a style is still written, as an empty cell, so that its look is kept.
    if (!value || c.kind == kBlank) {
      out += "/>";
      continue;
    }
    switch (c.kind) {
      case kNumber:
        out += "><v>";
        appendNumber(out, c.number);
        out += "</v></c>";
        break;
      case kBool:
        out += c.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
        break;
      case kError:
        out += " t=\"e\"><v>";
        xml::appendText(out, kErrorValues[c.text]);
        out += "</v></c>";
        break;
      case kText:
        out += " t=\"s\"><v>";
        // The string id is written as it is, because it equals the position of the text in the
        // shared strings.
        appendUint(out, c.text);
        out += "</v></c>";
        break;
      case kFormula: {
        const Book::Formula& f = s.formulas[c.text];
        using K = CachedValue::Kind;
        // The attribute names the type of the cached result; "str" is a text held in the cell
        // itself, not in the shared strings. A number needs no mark, and without a cached value no
        // result is written at all.
        if (f.cached.kind == K::Text) out += " t=\"str\"";
        if (f.cached.kind == K::Error) out += " t=\"e\"";
        if (f.cached.kind == K::Bool) out += " t=\"b\"";
        out += "><f>";
        xml::appendText(out, f.text);
        out += "</f>";
        if (f.cached.kind == K::Number) out += "<v>" + num(f.cached.number) + "</v>";
        if (f.cached.kind == K::Bool) out += f.cached.number != 0 ? "<v>1</v>" : "<v>0</v>";
        if (f.cached.kind == K::Text || f.cached.kind == K::Error) {
          out += "<v>";
          appendCellText(out, f.cached.text);
          out += "</v>";
        }
        out += "</c>";
        break;
      }
      default:
        out += "/>";
    }
  }
  if (row != UINT32_MAX) out += "</row>";
  // Writes the hidden rows below the last cell. The loop ends because nextHidden becomes
  // UINT64_MAX after the last range, which is not below the limit.
  hiddenBefore(UINT64_MAX);
  out += "</sheetData>";
  if (!s.merges.empty()) {
    out += "<mergeCells count=\"" + std::to_string(s.merges.size()) + "\">";
    for (const auto& m : s.merges) {
      out += "<mergeCell ref=\"";
      appendRef(out, m[0], m[1]);
      out += ':';
      appendRef(out, m[2], m[3]);
      out += "\"/>";
    }
    out += "</mergeCells>";
  }
  if (!s.validations.empty()) {
    out += "<dataValidations count=\"" + std::to_string(s.validations.size()) + "\">";
    for (const auto& [sqref, f1] : s.validations) {
      out += "<dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" sqref=\"";
      xml::appendAttr(out, sqref);
      out += "\"><formula1>";
      xml::appendText(out, f1);
      out += "</formula1></dataValidation>";
    }
    out += "</dataValidations>";
  }
  out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
  if (hasDrawing) out += "<drawing r:id=\"rId1\"/>";
  if (!s.tables.empty()) {
    // After the drawing's relationship, in the order the sheet lists them.
    out += "<tableParts count=\"" + std::to_string(s.tables.size()) + "\">";
    // Two tables are rId2 and rId3 on a sheet with a drawing, rId1 and rId2 on one without.
    for (size_t t = 0; t < s.tables.size(); ++t)
      out += "<tablePart r:id=\"rId" + std::to_string(t + (hasDrawing ? 2 : 1)) + "\"/>";
    out += "</tableParts>";
  }
  out += "</worksheet>";
  // The last piece goes out whatever its size, since flush holds back anything shorter than
  // kPiece.
  emit(out);
}

std::string drawingXml(const std::vector<Book::Picture>& pics) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr "
      "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  for (size_t i = 0; i < pics.size(); ++i) {
    const auto& p = pics[i];
    const std::string id = std::to_string(i + 1);
    // The picture is tied to one cell by its top left corner and has a size of its own, so it
    // moves with that cell but does not stretch when rows or columns are resized.
    out += "<xdr:oneCellAnchor><xdr:from><xdr:col>" + std::to_string(p.col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(p.row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>";
    const std::string cx = std::to_string(p.width * kEmuPerPixel), cy = std::to_string(p.height * kEmuPerPixel);
    out += "<xdr:ext cx=\"" + cx + "\" cy=\"" + cy + "\"/>";
    // Shape ids start at 2, names and relationship ids at 1: the first picture has id 2, the name
    // Picture 1 and the relationship rId1, which package gives to its image.
    out += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"Picture " + id +
           "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>";
    out += "<xdr:blipFill><a:blip xmlns:r=\"";
    out += kRelNs;
    out += "\" r:embed=\"rId" + id + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>";
    out += "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
           "</xdr:oneCellAnchor>";
  }
  out += "</xdr:wsDr>";
  return out;
}

std::string tableXml(const TableSpec& t, size_t id) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<table xmlns=\"";
  out += kMainNs;
  // The id must be unique in the whole workbook. package passes a number that runs on over all
  // sheets and also names the part.
  out += "\" id=\"" + std::to_string(id) + "\" name=\"";
  xml::appendAttr(out, t.name);
  out += "\" displayName=\"";
  xml::appendAttr(out, t.name);
  out += "\" ref=\"";
  xml::appendAttr(out, t.ref);
  // The filter covers the same range as the table, header row included.
  out += "\"><autoFilter ref=\"";
  xml::appendAttr(out, t.ref);
  out += "\"/><tableColumns count=\"" + std::to_string(t.columns.size()) + "\">";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    out += "<tableColumn id=\"" + std::to_string(i + 1) + "\" name=\"";
    xml::appendAttr(out, t.columns[i]);
    out += "\"/>";
  }
  out += "</tableColumns></table>";
  return out;
}

std::string relsXml(const std::vector<std::pair<std::string, std::string>>& rels) {  // type suffix, target
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"";
  out += kPkgRelNs;
  out += "\">";
  for (size_t i = 0; i < rels.size(); ++i) {
    // Ids follow the position in the list, starting at rId1, so the order in which a caller adds
    // entries must agree with the ids written in the part that refers to them.
    out += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"";
    // A type that is already a full address is written as it is; a short one gets the common
    // prefix.
    if (rels[i].first.find("://") == std::string::npos) out += kRelType;
    out += rels[i].first + "\" Target=\"";
    xml::appendAttr(out, rels[i].second);
    out += "\"/>";
  }
  out += "</Relationships>";
  return out;
}

}  // namespace

size_t Book::firstShownSheet() const {
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].state.empty()) return i;
  // With all sheets hidden the first one is chosen, and package then leaves out its hidden state,
  // because a workbook has to show at least one sheet.
  return 0;
}

// Goes over the sheets twice: first to declare the parts in the content types, then to write them.
// Both passes number drawings and tables in the same order, so a part has the name it was declared
// with, and a change to one pass needs the same change in the other. The result is empty if the
// zip writer cannot finish.
std::string Book::package(std::string_view mainType) const {
  zip::Writer w;
  // Picture parts first, so the content types know their extensions.
  std::vector<std::string> exts;
  std::vector<std::pair<std::string, std::string>> wbRels;
  std::string ct = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // An extension is declared once however many pictures use it, since the package format allows
  // one default for each.
  for (const auto& s : sheets_)
    for (const auto& p : s.pictures)
      if (std::find(exts.begin(), exts.end(), p.ext) == exts.end()) exts.push_back(p.ext);
  for (const auto& e : exts)
    ct += "<Default Extension=\"" + e + "\" ContentType=\"" + std::string(pictureContentType(e)) + "\"/>";
  ct += "<Override PartName=\"/xl/workbook.xml\" ContentType=\"";
  ct += mainType;
  ct += "\"/>";
  // Drawings are numbered apart from sheets: if only sheets 1 and 3 have pictures, their drawings
  // are 1 and 2.
  size_t drawings = 0, tables = 0;
  for (size_t i = 0; i < sheets_.size(); ++i) {
    ct += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) +
          ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    if (!sheets_[i].pictures.empty())
      ct += "<Override PartName=\"/xl/drawings/drawing" + std::to_string(++drawings) +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
    for (size_t t = 0; t < sheets_[i].tables.size(); ++t)
      ct += "<Override PartName=\"/xl/tables/table" + std::to_string(++tables) +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>";
  }
  ct += "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>";
  (void)w.addOwned("[Content_Types].xml", std::move(ct));
  (void)w.addOwned("_rels/.rels",
                   relsXml({{"officeDocument", "xl/workbook.xml"},
                            {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                             "docProps/core.xml"},
                            {"extended-properties", "docProps/app.xml"}}));
  (void)w.add("docProps/app.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties "
              "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
              "<Application>Quillmere</Application></Properties>");
  (void)w.add("docProps/core.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<cp:coreProperties "
              "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Quillmere</dc:creator></cp:coreProperties>");

  std::string wb = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"";
  wb += kMainNs;
  wb += "\" xmlns:r=\"";
  wb += kRelNs;
  const size_t shown = firstShownSheet();
  wb += "\"><bookViews><workbookView";
  // The position counts from 0 and is left out for the first sheet, as 0 is the default.
  if (shown > 0) wb += " activeTab=\"" + std::to_string(shown) + "\"";
  wb += "/></bookViews><sheets>";
  for (size_t i = 0; i < sheets_.size(); ++i) {
    wb += "<sheet name=\"";
    xml::appendAttr(wb, sheets_[i].name);
    wb += "\" sheetId=\"" + std::to_string(i + 1) + "\"";
    if (i != shown && !sheets_[i].state.empty()) wb += " state=\"" + sheets_[i].state + "\"";
    wb += " r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    // Sheets are the first relationships added, so the sheet at position i gets rId i + 1, the id
    // written for it just above. Styles and shared strings must be added after them.
    wbRels.emplace_back("worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
  }
  wb += "</sheets>";
  if (!names_.empty()) {
    wb += "<definedNames>";
    for (const auto& n : names_) {
      wb += "<definedName name=\"";
      xml::appendAttr(wb, n.name);
      wb += '"';
      // This is the position counted from 0, unlike sheetId, which starts at 1.
      if (n.sheet) wb += " localSheetId=\"" + std::to_string(*n.sheet) + "\"";
      if (n.hidden) wb += " hidden=\"1\"";
      wb += '>';
      xml::appendText(wb, n.formula);
      wb += "</definedName>";
    }
    wb += "</definedNames>";
  }
  // Asks the program to recalculate on opening, so formulas stored without a cached value get
  // their result then.
  wb += "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>";
  wbRels.emplace_back("styles", "styles.xml");
  wbRels.emplace_back("sharedStrings", "sharedStrings.xml");
  (void)w.addOwned("xl/workbook.xml", std::move(wb));
  (void)w.addOwned("xl/_rels/workbook.xml.rels", relsXml(wbRels));

  std::string st = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"";
  st += kMainNs;
  st += "\">";
  if (!numFmts_.empty()) {
    st += "<numFmts count=\"" + std::to_string(numFmts_.size()) + "\">";
    for (size_t i = 0; i < numFmts_.size(); ++i) {
      st += "<numFmt numFmtId=\"" + std::to_string(px::kFirstCustomNumFmt + i) + "\" formatCode=\"";
      xml::appendAttr(st, numFmts_[i]);
      st += "\"/>";
    }
    st += "</numFmts>";
  }
  // The items are finished XML and are joined unchanged. Their order gives them their ids, so it
  // must be the order in which they were interned.
  auto list = [&](std::string_view tag, const std::vector<std::string>& items) {
    st += '<';
    st += tag;
    st += " count=\"" + std::to_string(items.size()) + "\">";
    for (const auto& x : items) st += x;
    st += "</";
    st += tag;
    st += '>';
  };
  list("fonts", fonts_);
  list("fills", fills_);
  list("borders", borders_);
  st += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  list("cellXfs", xfs_);
  st += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
  (void)w.addOwned("xl/styles.xml", std::move(st));

  auto sharedStrings = [&](const zip::Writer::Emit& emit) {
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"";
    sst.reserve(2 * kPiece);
    sst += kMainNs;
    sst += "\" count=\"" + std::to_string(stringCount()) + "\" uniqueCount=\"" + std::to_string(stringCount()) + "\">";
    for (size_t id = 0; id < stringCount(); ++id) {
      const std::string_view s = stringAt(id);
      if (sst.size() >= kPiece) {
        emit(sst);
        sst.clear();
      }
      // Spaces at the ends of a text can be lost in reading unless they are marked to be kept: "
      // a" gets the mark, "a b" does not.
      const bool keepSpace = base::trimAscii(s).size() != s.size();
      sst += keepSpace ? "<si><t xml:space=\"preserve\">" : "<si><t>";
      appendCellText(sst, s);
      sst += "</t></si>";
    }
    sst += "</sst>";
    emit(sst);
  };

  // Counting starts again from zero, so the parts written below get the numbers declared in the
  // content types above.
  drawings = 0;
  tables = 0;
  size_t media = 0;
  for (size_t i = 0; i < sheets_.size(); ++i) {
    const auto& s = sheets_[i];
    const bool hasDrawing = !s.pictures.empty();
    const std::string sheetPart = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    (void)w.addMade(sheetPart, [&](const zip::Writer::Emit& emit) { sheetXml(s, i == shown, hasDrawing, emit); });
    if (!hasDrawing && s.tables.empty()) continue;
    // The sheet's relationships: its drawing first, then its tables.
    std::vector<std::pair<std::string, std::string>> sheetRels;
    // The number this sheet's drawing would have. The count itself goes up only further down, once
    // the sheet is known to have pictures.
    const std::string d = std::to_string(drawings + 1);
    if (hasDrawing) sheetRels.emplace_back("drawing", "../drawings/drawing" + d + ".xml");
    for (const auto& t : s.tables) {
      const size_t id = ++tables;
      sheetRels.emplace_back("table", "../tables/table" + std::to_string(id) + ".xml");
      (void)w.addOwned("xl/tables/table" + std::to_string(id) + ".xml", tableXml(t, id));
    }
    (void)w.addOwned("xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels", relsXml(sheetRels));
    if (!hasDrawing) continue;
    ++drawings;
    (void)w.addOwned("xl/drawings/drawing" + d + ".xml", drawingXml(s.pictures));
    std::vector<std::pair<std::string, std::string>> rels;
    for (const auto& p : s.pictures) {
      // Pictures are numbered through the whole book, so two sheets never use the same file name.
      // A picture added twice is stored twice.
      const std::string name = "image" + std::to_string(++media) + "." + p.ext;
      (void)w.add("xl/media/" + name, p.bytes);
      rels.emplace_back("image", "../media/" + name);
    }
    (void)w.addOwned("xl/drawings/_rels/drawing" + d + ".xml.rels", relsXml(rels));
  }
  (void)w.addMade("xl/sharedStrings.xml", sharedStrings);
  auto bytes = w.finish();
  return bytes.ok() ? std::move(bytes).value() : std::string();
}

Result<std::string> Book::bytes() const {
  std::string b = package(kXlsxMain);
  // A finished package has several parts and so is never empty, which lets an empty string stand
  // for failure.
  if (b.empty()) return makeError("workbook package could not be built");
  return b;
}

Status Book::save(const std::string& path) const {
  // The extension alone picks the main content type, the one thing that differs between the five
  // formats. It is looked at first, so an unknown one is refused before any package is built.
  const std::string ext = base::extLower(path);
  std::string_view type;
  if (ext == ".xlsx") type = kXlsxMain;
  else if (ext == ".xlsm") type = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
  else if (ext == ".xltx") type = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
  else if (ext == ".xltm") type = "application/vnd.ms-excel.template.macroEnabled.main+xml";
  else if (ext == ".xlam") type = "application/vnd.ms-excel.addin.macroEnabled.main+xml";
  else return makeError("unsupported workbook file format");
  std::string b = package(type);
  if (b.empty()) return makeError("workbook package could not be built");
  // The package is complete in memory before the file is touched, so a failed build leaves an
  // existing file as it was.
  return base::atomicReplace(path, b);
}

}  // namespace quillmere::builders::xlsbuilder
