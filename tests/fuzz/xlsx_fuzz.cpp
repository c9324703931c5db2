// libFuzzer target for the workbook reader. The first byte picks what the
// rest is: a whole package, every part of a package built around it, a
// number-format code with a value, or a shared formula to move. Built and run
// by tests/fuzz/run-fuzz.sh xlsx.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "parser/xlsx/formula.h"
#include "parser/xlsx/numfmt.h"
#include "parser/xlsx/workbook_json.h"

namespace qx = quillmere::parser::xlsx;

namespace {

// Caps well below the defaults, so one input stays fast and small.
qx::ReadLimits limits() {
  qx::ReadLimits l;
  l.book.zip.maxEntrySize = 1u << 20;
  l.book.zip.maxTotalSize = 4u << 20;
  l.book.sheet.maxCells = 200000;
  l.book.sheet.maxText = 16u << 20;
  l.book.maxPictureBytes = 8u << 20;
  l.maxJson = 256u << 20;
  return l;
}

const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: (void)qx::ReadXLSXBytes(rest, limits()); break;
    case 1: {
      // The bytes serve as the sheet, the style sheet, the strings, the theme
      // and the drawing at once, in a package held in memory.
      const std::string r = std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRel;
      std::map<std::string, std::string> parts = {
          {"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", r + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
          {"xl/worksheets/_rels/sheet1.xml.rels", r + "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>"},
          {"xl/drawings/_rels/drawing1.xml.rels", r + "/image\" Target=\"../media/image1.png\"/></Relationships>"},
      };
      for (const char* name : {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml",
                               "xl/theme/theme1.xml", "xl/drawings/drawing1.xml", "xl/media/image1.png"})
        parts[name] = std::string(rest);
      auto wb = qx::Workbook::open(qx::Package::fromParts(parts), limits().book);
      if (!wb.ok()) break;
      auto whole = qx::workbookJSON(*wb, limits());
      if (!whole.ok()) break;
      // The cap is checked against a measure of the text made before it: the
      // measure must be exact, so a cap of the text's size passes and one
      // byte less refuses the same workbook.
      for (size_t cap : {whole->size(), whole->size() - 1}) {
        auto again = qx::Workbook::open(qx::Package::fromParts(parts), limits().book);
        qx::ReadLimits capped = limits();
        capped.maxJson = cap;
        auto r = again.ok() ? qx::workbookJSON(*again, capped) : quillmere::makeError("reopen");
        if (r.ok() != (cap == whole->size()) || (r.ok() && *r != *whole)) std::abort();
      }
      break;
    }
    case 2: {
      // A code, a newline, a number.
      auto nl = rest.find('\n');
      std::string_view code = rest.substr(0, nl);
      double v = 0;
      if (nl != std::string_view::npos) v = std::strtod(std::string(rest.substr(nl + 1)).c_str(), nullptr);
      qx::NumberFormat f(code);
      (void)f.format(v);
      (void)f.formatText(code);
      (void)qx::isDateFormatCode(code);
      (void)qx::isTimeOnlyFormatCode(code);
      (void)qx::pageFormatsToken(code);
      (void)qx::fmtTokenFromNumFmt(164, code);
      (void)qx::serialToDateText(v, false, false);
      break;
    }
    default: (void)qx::shiftFormula(rest, 3, -2); break;
  }
  return 0;
}
