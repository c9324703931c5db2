// The workbook read module: a whole .xlsx package opened from memory, with
// the sheet list, shared strings, style sheet, style context, worksheets and
// their pictures. Nothing is kept between workbooks; one Workbook belongs to
// one read.
//
//   auto wb = xlsx::Workbook::open(bytes);        // bytes outlive wb
//   if (!wb) return makeError("open xlsx: " + wb.error());
//   for (size_t i = 0; i < wb->sheets().size(); ++i) {
//     auto sheet = wb->readSheet(i);              // Result<Sheet>
//     ...
//   }
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parser/xlsx/drawing.h"
#include "parser/xlsx/package.h"
#include "parser/xlsx/sheet.h"
#include "parser/xlsx/strings.h"
#include "parser/xlsx/style_context.h"
#include "parser/xlsx/styles.h"

namespace quillmere::parser::xlsx {

struct SheetEntry {
  std::string name;
  std::string state;  // "" (visible), "hidden", "veryHidden"
  std::string part;   // resolved part name, "" when its relationship is missing
};

// A picture of a sheet with its bytes.
struct SheetPicture {
  DrawingPicture placement;
  std::string part;   // media part name
  std::string ext;    // lower-case extension without the dot, "jpg" as "jpeg"
  std::string bytes;
};

// A defined name of the workbook as the file writes it.
struct DefinedName {
  std::string name;
  std::string formula;  // without "=", as written
  std::string sheet;    // the scope sheet's name, "" for the whole workbook
  bool hidden = false;
};

// A table of a sheet (xl/tables/tableN.xml).
struct TableDef {
  std::string name;  // its display name, the one formulas use
  std::string ref;   // "A1:C10", header row included
  std::vector<std::string> columns;
  // A plain table a save writes back: a header row, no totals row, one
  // named column per column of its range, names distinct.
  bool keepable = false;
};

struct WorkbookLimits {
  zip::Limits zip;
  SheetLimits sheet;
  // Picture bytes handed out by one workbook, repeats of one picture counted
  // each time; pictures past it are left out.
  uint64_t maxPictureBytes = 256u << 20;
  size_t maxPicturesPerSheet = 10000;
};

class Workbook {
 public:
  // Errors without a step prefix: "not a zip archive", "entry not found:
  // xl/workbook.xml", "read xl/sharedStrings.xml: ...".
  static Result<Workbook> open(std::string_view bytes, WorkbookLimits limits = {});
  // Over a package already open (or built from parts); the zip caps of
  // `limits` apply only to the bytes form.
  static Result<Workbook> open(Package package, WorkbookLimits limits = {});

  const std::vector<SheetEntry>& sheets() const { return sheets_; }
  // In the file's order; names whose scope sheet does not exist are left out.
  const std::vector<DefinedName>& names() const { return names_; }
  const std::string& workbookPart() const { return workbookPart_; }
  // Whether the workbook part locks the workbook's structure or windows.
  bool protectedStructure() const { return protected_; }
  bool date1904() const { return date1904_; }
  const StyleSheet& styles() const { return styles_; }
  const StyleContext& styleContext() const { return context_; }
  const SharedStrings& sharedStrings() const { return strings_; }

  // The worksheet at that position; errors when its part is missing, past
  // the caps or broken.
  Result<Sheet> readSheet(size_t index);
  // The pictures of a sheet read before, in drawing order, with bytes (those
  // whose bytes cannot be read, and those past the picture cap, are left out).
  std::vector<SheetPicture> pictures(size_t index, const Sheet& sheet);
  // The tables of a sheet read before, in the order the sheet lists them;
  // those whose part cannot be read are left out.
  std::vector<TableDef> tables(size_t index, const Sheet& sheet);

  Package& package() { return pkg_; }

 private:
  explicit Workbook(Package pkg) : pkg_(std::move(pkg)) {}
  Package pkg_;
  WorkbookLimits limits_;
  std::string workbookPart_;
  std::vector<SheetEntry> sheets_;
  std::vector<DefinedName> names_;
  bool protected_ = false;
  bool date1904_ = false;
  StyleSheet styles_;
  StyleContext context_;
  SharedStrings strings_;
  uint64_t pictureBytes_ = 0;
};

// Lower-case extension of a part name without the dot, "jpg" given as "jpeg".
std::string pictureExt(std::string_view part);

}  // namespace quillmere::parser::xlsx
