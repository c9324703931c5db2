// The pieces of workbook JSON that the reader derives from a sheet: list
// validations, the column width rule, frozen panes and picture sizes. Kept
// apart from ReadXLSX so they can be checked one by one.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parser/xlsx/book.h"
#include "parser/xlsx/drawing.h"
#include "parser/xlsx/sheet.h"

namespace quillmere::parser::xlsx {

// The items of a list validation's first formula as one text ("Yes,No"), or
// nothing when the source is a reference or empty.
std::optional<std::string> literalList(std::string_view formula1);
// Contains "!", or is a cell name, optionally ":" and a second one.
bool isCellRangeRef(std::string_view text);
// The formula a list validation takes its items from when its first formula
// is not a literal list: a range ("$H$1:$H$5", "Sheet2!A1:A3"), one of the
// workbook's defined names, or a function, as written, without "=". Nothing
// for a literal list or an empty source.
std::optional<std::string> listSource(std::string_view formula1, const std::vector<DefinedName>& names);
// Calls `cell` (0-based row, column) for every cell of the ranges of `sqref`
// with row < rows and column < cols. Stops when `cell` returns false.
void expandSqref(std::string_view sqref, uint32_t rows, uint32_t cols,
                 const std::function<bool(uint32_t, uint32_t)>& cell);
// A width in character units as pixels: w * 7 + 5, to the nearest whole
// number (halves away from zero).
long long widthPixels(double w);
// The A1 name of the first scrolling cell of a frozen pane, or nothing.
std::optional<std::string> freezeName(const Pane& pane);
// Where a sheet's columns and rows lie, in pixels (columns by the width rule,
// rows at 96 pixels per 72 points), for placing pictures.
class SheetGeometry {
 public:
  explicit SheetGeometry(const SheetIndex& index);
  // Pixels from the left edge of column from0 to that of to0 (0-based).
  double columnsWidth(int64_t from0, int64_t to0) const;
  double rowsHeight(int64_t from0, int64_t to0) const;
  // The column and the row (0-based) under a point of the sheet.
  uint32_t columnAt(double x) const;
  uint32_t rowAt(double y) const;

 private:
  const SheetIndex& index_;
  std::vector<double> left_;  // left edge of each column, and the right edge of the last
};

// The size at which the sheet shows a picture, in pixels: the anchor's own
// extent, else the picture's, else a two-cell anchor's span over the columns
// and rows, else the file's own pixel size; 0 x 0 when none is known.
struct ShownSize {
  long long width = 0, height = 0;
};
ShownSize shownPictureSize(const DrawingPicture& pic, const SheetGeometry& geometry, std::string_view bytes);

struct ReadLimits {
  WorkbookLimits book;
  // Workbook JSON text beyond this is refused ("marshal: ...").
  size_t maxJson = size_t(3) << 30;
};

// Receives workbook JSON in pieces, in order; false stops the read.
using JsonSink = std::function<bool(std::string_view)>;

// ReadXLSX over bytes held in memory (errors "open xlsx: ...", "marshal: ...").
Result<std::string> ReadXLSXBytes(std::string_view bytes, const ReadLimits& limits = {});
// The workbook JSON of a workbook already open ("marshal: ..." only).
Result<std::string> workbookJSON(Workbook& wb, const ReadLimits& limits = {});
// The same text handed to `sink` in pieces of a few hundred KB as it is made,
// for callers that pass it on (a file, a socket) rather than hold it whole:
// a large sheet's JSON is several times the package. The pieces joined equal
// workbookJSON's text. Every sheet is read and measured before the first
// piece, so the size cap ("marshal: workbook JSON larger than ...") refuses a
// workbook before anything is handed on; only a sink that returns false
// leaves what it was given incomplete.
Status streamWorkbookJSON(Workbook& wb, const JsonSink& sink, const ReadLimits& limits = {});
Status StreamXLSXBytes(std::string_view bytes, const JsonSink& sink, const ReadLimits& limits = {});
// The file at `path` streamed so ("read file: ..." as ReadXLSX, and when the
// file changes while it is read).
Status StreamXLSX(const std::string& path, const JsonSink& sink, const ReadLimits& limits = {});

// A workbook handed over in pieces of a compact JSON form, for the page of
// the window, which shows the first rows while the rest are still coming and
// keeps a few hundred bytes per cell instead of a full record's text. Each
// piece is one JSON object:
//   the first: {"compact": 1, "sheets": [every sheet's object without its
//     "cells"], "names": [...], "unkept": [...] (each when ReadXLSX writes
//     it), "styles": [...], "cells": [...]};
//   the others: {"styles": [...], "cells": [...]}.
// "styles" lists the cell formats first used in the piece, numbered on from
// those of the pieces before: each an object of the cell keys ReadXLSX
// writes from a format ("bold" .. "borderColor", "valign", "wrap", "fmt",
// "fmtCode"), without those that are false, empty or 0. "cells" holds a
// list per row, in the order of ReadXLSX's keys: [sheet number, row, then
// per cell its column, its style's number and its value text, or in place
// of the text an object {"value", and the keys the cell has beyond its
// style: "formula", "mergeRange", "hiddenBy", "valid", "stored",
// "storedType", "validSource"}] (rows and columns 0-based). A piece ends at
// the end of a row. A cell so given is ReadXLSX's cell without the keys
// that are false, empty or 0 (its "value" is always there).
class CompactRead {
 public:
  struct Options {
    size_t firstPiece = 24 * 1024;  // bytes of cells in the first piece
    size_t piece = 512 * 1024;      // in the others
    ReadLimits limits;
  };
  // Errors as ReadXLSX's ("read file: ...", "open xlsx: ...").
  static Result<std::unique_ptr<CompactRead>> Open(const std::string& path, const Options& opts);
  static Result<std::unique_ptr<CompactRead>> OpenBytes(std::string_view bytes, const Options& opts);
  ~CompactRead();
  // The next piece; an error when the file changed under the read.
  Result<std::string> next();
  // The last piece was handed out.
  bool done() const;

  struct State;

 private:
  explicit CompactRead(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace quillmere::parser::xlsx
