// Whole-workbook exchange with the spreadsheet editor as workbook JSON text
// (an object whose `sheets` list has one entry per sheet).
#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillmere::parser::xlsx {

// Reads the file and returns the workbook JSON. Errors: "read file: " +
// cause, "open xlsx: " + cause, "marshal: " + cause.
Result<std::string> ReadXLSX(const std::string& path);

// Decodes {"sheets": [...]} ("unmarshal: " + cause), refuses a workbook with
// no sheets ("empty workbook"), builds it and only then saves it ("save: " +
// cause); on any error nothing is written.
Status WriteXLSX(const std::string& path, std::string_view workbookJson);

}  // namespace quillmere::parser::xlsx
