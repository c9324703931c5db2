// The example requests of GET /api/lib/examples: one complete record per
// route, so scripts can start from something that works.
#pragma once
#include <string>

#include "officelib/records.h"

namespace quillmere::officelib {

DocSpec ExampleDocSpec();
XlsSpec ExampleXlsSpec();
PdfSpec ExamplePdfSpec();
PptSpec ExamplePptSpec();
DocPrintRequest ExampleDocPrint();
PptPrintRequest ExamplePptPrint();
XlsPrintRequest ExampleXlsPrint();

// The whole answer: {"doc", "pdf", "ppt", "print_doc", "print_ppt",
// "print_xls", "xls"} in that order; the same bytes on every call.
const std::string& ExamplesJSON();

}  // namespace quillmere::officelib
