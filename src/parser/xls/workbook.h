// The .xls reader: the workbook stream's BIFF8 (or BIFF5) records into one
// table per worksheet, with texts, fonts, fills, alignment, merged areas,
// cached values (dates as date text, their serials kept beside), number
// formats and decoded formulas.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>
#include <string_view>

#include "base/result.h"
#include "parser/parser.h"

namespace quillmere::parser::xls {

struct XlsLimits {
  // Cells the tables hold over the workbook: positions with a record or the
  // top-left of a merged area, not empty ones. A sheet past them keeps its
  // first rows, with a warning.
  size_t maxGridCells = 4'000'000;
  // Positions of the tables' rows, empty ones included (a row runs to its
  // last cell), over the workbook: as many as one whole sheet has, so that
  // a file of far cells on every row cannot make tables past that size.
  size_t maxGridPositions = size_t{65536} * 256;
};

// The records of a workbook stream. Warnings: the truncation one for a
// record cut off by the stream's end, the no-sheet one when no worksheet was
// found (or the workbook is encrypted).
ParseResult readWorkbookStream(std::string_view stream, XlsLimits limits = {});

// The whole read of an .xls file's bytes. Errors: "open ole container: ...",
// "missing Workbook stream".
Result<ParseResult> readXls(std::string_view bytes, XlsLimits limits = {});

// The same read written straight out as document JSON: byte for byte
// core::EncodeDocument of readXls's document, handed to `write` in pieces of
// about Parser::kJsonPiece as the rows are made, so neither the model nor
// the whole text is ever held. Returns readXls's warnings; the same errors.
Result<std::vector<core::Warning>> writeXlsJson(std::string_view bytes,
                                                const std::function<void(std::string_view)>& write,
                                                XlsLimits limits = {});

}  // namespace quillmere::parser::xls
