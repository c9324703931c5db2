// Builds small .docx packages in memory for the reader's tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/packages.h"
#include "core/json.h"
#include "parser/docx/reader.h"
#include "zip/zip.h"

namespace docxtest {

using qmtest::Entries;

inline const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

using qmtest::zipOf;

// A main part whose body is `body`, in the transitional namespace.
inline std::string documentXml(const std::string& body, const std::string& ns = kW) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"" + ns + "\" xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><w:body>" + body + "</w:body></w:document>";
}

// The part "word/<name>" wrapped in a root element with the w namespace.
inline std::string wPart(const std::string& root, const std::string& inner) {
  return "<w:" + root + " xmlns:w=\"" + std::string(kW) + "\">" + inner + "</w:" + root + ">";
}

inline quillmere::parser::ParseResult read(const Entries& entries) {
  auto r = quillmere::parser::docx::readDocx(zipOf(entries));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(*r) : quillmere::parser::ParseResult{};
}

// Reads a package made of the body (plus extra parts) and returns the
// document's JSON.
inline nlohmann::json readJson(const std::string& body, Entries extra = {}) {
  extra.insert(extra.begin(), {"word/document.xml", documentXml(body)});
  auto res = read(extra);
  return nlohmann::json::parse(quillmere::core::EncodeDocument(res.document));
}

inline nlohmann::json blocksOf(const std::string& body, Entries extra = {}) {
  return readJson(body, std::move(extra))["blocks"];
}

inline std::string para(const std::string& inner, const std::string& pPr = "") {
  return "<w:p>" + (pPr.empty() ? "" : "<w:pPr>" + pPr + "</w:pPr>") + inner + "</w:p>";
}
inline std::string run(const std::string& text, const std::string& rPr = "") {
  return "<w:r>" + (rPr.empty() ? "" : "<w:rPr>" + rPr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}

}  // namespace docxtest
