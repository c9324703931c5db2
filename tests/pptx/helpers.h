// Builds small .pptx packages in memory for the reader's tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../support/packages.h"
#include "core/json.h"
#include "parser/pptx/reader.h"
#include "zip/zip.h"

namespace pptxtest {

using qmtest::Entries;
using nlohmann::json;

// Writes part XML by joining strings, zips the named parts and reads the archive back. The
// builders nest: runs go into paragraphs, paragraphs into a shape, shapes into a slide tree, and
// finished slides into package entries. One more chain turns entries into a parse result, then the
// encoded document as JSON, then the slide data or shapes a test looks at. Arguments are pasted in
// without escaping, so a caller passes text that is already valid XML, or breaks it on purpose.
inline const std::string kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
// The trailing slash lets relsXml append a bare type name, so "image" becomes the full
// relationship type.
inline const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

using qmtest::zipOf;

// A slide (or master, layout, notes slide: the root name) with this shape tree.
inline std::string slideXml(const std::string& shapes, const std::string& root = "sld") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:" + root + " " + kNs + "><p:cSld><p:spTree>" + shapes +
         "</p:spTree></p:cSld></p:" + root + ">";
}

// A non-empty `attrs` must begin with a space, because it is pasted directly behind the tag name.
inline std::string xfrm(long long x, long long y, long long cx, long long cy, const std::string& attrs = "") {
  return "<a:xfrm" + attrs + "><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}
inline std::string run(const std::string& text, const std::string& rPrAttrs = "") {
  return "<a:r><a:rPr lang=\"en-US\"" + rPrAttrs + "/><a:t>" + text + "</a:t></a:r>";
}
inline std::string para(const std::string& inner, const std::string& pPr = "") {
  return "<a:p>" + pPr + inner + "</a:p>";
}
// A shape: nvPr holds `ph` (a whole <p:ph .../> or nothing), spPr `geometry`.
inline std::string shape(const std::string& paras, const std::string& geometry = xfrm(0, 0, 100, 100),
                         const std::string& ph = "", const std::string& bodyPr = "<a:bodyPr/>") {
  // With an empty `geometry` the shape has no box of its own, which is how tests make the reader
  // fall back to a layout's or master's placeholder.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr/><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" +
         geometry + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody>" + bodyPr + paras +
         "</p:txBody></p:sp>";
}
inline std::string textShape(const std::string& text, const std::string& geometry = xfrm(0, 0, 100, 100)) {
  return shape(para(run(text)), geometry);
}

struct RelSpec {
  std::string id, type, target;
};
inline std::string relsXml(const std::vector<RelSpec>& rels) {
  std::string s = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Duplicate ids and empty ids or targets are written as given; the relationship table test
  // depends on that.
  for (const auto& r : rels)
    s += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRelNs + r.type + "\" Target=\"" + r.target + "\"/>";
  return s + "</Relationships>";
}

// One entry ppt/slides/slideN.xml per slide, numbered from 1, before `extra`.
inline Entries slides(const std::vector<std::string>& slideXmls, Entries extra = {}) {
  Entries e;
  for (size_t i = 0; i < slideXmls.size(); ++i) e.emplace_back("ppt/slides/slide" + std::to_string(i + 1) + ".xml", slideXmls[i]);
  e.insert(e.end(), extra.begin(), extra.end());
  return e;
}

inline quillmere::parser::ParseResult read(const Entries& entries) {
  auto r = quillmere::parser::pptx::readPptx(zipOf(entries));
  // An expectation rather than an assertion, since gtest's fatal assertions cannot be used in a
  // function that returns a value. After a failure the caller goes on with an empty result.
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(*r) : quillmere::parser::ParseResult{};
}

inline json documentOf(const Entries& entries) {
  return json::parse(quillmere::core::EncodeDocument(read(entries).document));
}

// The `data` of every slide block, in order.
inline std::vector<json> slideData(const Entries& entries) {
  std::vector<json> out;
  const json doc = documentOf(entries);
  for (const auto& b : doc["blocks"])
    if (b.value("kind", "") == "slide") out.push_back(b["data"]);
  return out;
}

// The shapes of the only slide of a package made of this shape tree.
inline json shapesOf(const std::string& shapeTree, Entries extra = {}) {
  auto data = slideData(slides({slideXml(shapeTree)}, std::move(extra)));
  EXPECT_EQ(data.size(), 1u);
  return data.empty() ? json() : data[0]["shapes"];
}

}  // namespace pptxtest
