// Table rows of a .doc file: the row definition at each row end (cell
// widths, merges, border) and the grid that turns widths into column weights
// and spans.
#pragma once
#include <optional>
#include <vector>

#include "core/document.h"
#include "parser/doc/bytes.h"

namespace quillmere::parser::doc {

struct TapDef {
  std::vector<int> widths;  // twips
  std::vector<int> hmerge;  // 0-3 per cell
  std::vector<int> vmerge;  // 0-3 per cell
  double border = 0;        // points, 0 when none
};

// The last valid sprmTDefTable of a row end's modifiers, or none.
std::optional<TapDef> parseTAP(ByteView grpprl);
// The widest sprmTSetBrc80 border in points, or none.
std::optional<double> scanTableBorder(ByteView grpprl);
// Applies the row definition: vertical-merge marks, horizontally merged cells
// folded into the cell they continue (the definition's widths follow).
std::optional<TapDef> applyTapToRow(core::List<core::TableCell>& row, ByteView grpprl);
// Column weights in per cent and column spans from the row definitions (in
// row order, none for rows without one); cells continuing a vertical merge
// lose their content.
void applyTableGrid(core::Table& table, const std::vector<std::optional<TapDef>>& defs);

}  // namespace quillmere::parser::doc
