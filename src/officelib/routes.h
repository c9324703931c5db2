// The route handlers and the conventions they share (internal to officelib).
// A handler decodes its record with decodeBody (400 on failure), builds in
// memory, and answers with sendFile (200) or a 500 carrying the builder's
// message.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "builders/docbuilder/document.h"
#include "builders/pdfbuilder/document.h"
#include "builders/xlsbuilder/workbook.h"
#include "officelib/records.h"
#include "server/api/router.h"

namespace quillmere::officelib {

using server::api::Request;
using server::api::Response;

inline constexpr const char* kDocxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
inline constexpr const char* kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
inline constexpr const char* kPptxType = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
inline constexpr const char* kPdfType = "application/pdf";

// The body as a fresh record; on failure the 400 {error} is already answered.
template <class T>
std::optional<T> decodeBody(const Request& req, Response& res) {
  auto r = Decode<T>(req.body);
  if (!r.ok()) {
    res.error(400, r.error());
    return std::nullopt;
  }
  return std::move(r).value();
}

// 200 with the file: `Content-Disposition` names title + ext ("untitled" +
// ext for an empty title) in its safe form. The print routes pass the ext
// "_print.pdf", which gives title + "_print.pdf" and "untitled_print.pdf".
void sendFile(Response& res, std::string bytes, std::string_view title, std::string_view ext,
              const char* contentType);

// The DocSpec as a builder document (the create route's steps; tests read
// its parts).
builders::docbuilder::Document buildDocument(DocSpec spec);

// Why the workbook cannot hold what the XlsSpec asks for (a sheet name it
// refuses or repeats, a column beyond XFD, a row beyond 1048576, a width key
// or freeze cell that names no column or cell), or nothing.
std::optional<std::string> xlsSpecProblem(const XlsSpec& spec);
// Fills the workbook from a checked XlsSpec.
void fillWorkbook(builders::xlsbuilder::Workbook& wb, const XlsSpec& spec);

// The PdfSpec and the print requests as PDF builder documents (the routes'
// steps; tests read their layout). The print settings go through
// defaultPrintSpec first: a margin of exactly 0 is 25 mm, no paper size A4,
// no slide mode "full", 0 slides per page 1.
builders::pdfbuilder::Document buildPdf(PdfSpec spec);
PrintSpec defaultPrintSpec(PrintSpec p);
// Paper name (exact case) to points, A4 for any other; "landscape" swaps the sides.
builders::pdfbuilder::PageSize resolvePageSize(std::string_view paperSize, std::string_view orientation);
// Millimetres to points (x 2.835).
builders::pdfbuilder::Margins resolveMargins(const PrintSpec& p);
builders::pdfbuilder::Document buildDocPrint(DocPrintRequest r);
builders::pdfbuilder::Document buildPptPrint(PptPrintRequest r);
builders::pdfbuilder::Document buildXlsPrint(XlsPrintRequest r);

void handleDocCreate(const Request& req, Response& res);
void handleXlsCreate(const Request& req, Response& res);
void handlePptCreate(const Request& req, Response& res);
void handlePdfCreate(const Request& req, Response& res);
void handleDocPrint(const Request& req, Response& res);
void handlePptPrint(const Request& req, Response& res);
void handleXlsPrint(const Request& req, Response& res);
void handleExamples(const Request& req, Response& res);

}  // namespace quillmere::officelib
