// The request records: strict decoding with the model decoder's key rules,
// and the example encoding.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "officelib/examples.h"
#include "officelib/records.h"

using namespace quillmere::officelib;

namespace {

// Each body must be refused with a message that contains its needle. The syntax cases expect the
// "json: " prefix, and the type cases expect the record, the field and the wanted type.
TEST(Records, BadBodiesAreErrorsWithAMessage) {
  struct Case {
    const char* body;
    // Just a part of the message, so the wording around it may change freely.
    const char* needle;
  } cases[] = {
      {"", "empty request body"},
      {" \r\n\t", "empty request body"},
      {"{", "json: "},
      {"{\"title\": }", "json: "},
      {"[]", "DocSpec"},
      {"\"text\"", "DocSpec"},
      {R"({"title": 5})", "DocSpec.title of type string"},
      {R"({"pageNum": "true"})", "DocSpec.pageNum of type bool"},
      {R"({"elements": {}})", "DocSpec.elements of type list"},
      {R"({"elements": [{"type": "heading", "level": "2"}]})", "string into DocElement.level of type int"},
      {R"({"elements": [{"type": "heading", "level": 1.5}]})", "number 1.5 into DocElement.level of type int"},
      {R"({"elements": [{"type": "heading", "level": 2.0}]})", "DocElement.level of type int"},
      {R"({"elements": [{"type": "heading", "level": 1e3}]})", "DocElement.level of type int"},
      {R"({"elements": [{"level": 9223372036854775808}]})", "DocElement.level of type int"},
      {R"({"elements": [{"runs": [{"size": 0.5}]}]})", "DocRun.size of type int"},
      {R"({"elements": [{"lineSpacing": "1.5"}]})", "DocElement.lineSpacing of type float"},
      {R"({"pageMargins": []})", "DocSpec.pageMargins of type object"},
      {R"({"elements": [{"rows": [["a", 1]]}]})", "DocElement.rows of type string"},
  };
  // An integer field goes by how the number is spelled: 2.0 and 1e3 are whole but still refused.
  // 9223372036854775808 is one more than the largest 64-bit signed integer.
  for (const auto& c : cases) {
    auto r = Decode<DocSpec>(c.body);
    // Stops the test here, because reading the error of a successful result would make no sense.
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_NE(r.error().find(c.needle), std::string::npos) << c.body << " -> " << r.error();
  }
  // Nesting is bounded also where the keys are not ours.
  std::string deep = "{\"unknown\": " + std::string(300, '[') + std::string(300, ']') + "}";
  // 300 nested arrays are too many and 100 are accepted below, even though "unknown" is no field
  // of the record and its value is skipped.
  auto d = Decode<DocSpec>(deep);
  ASSERT_FALSE(d.ok());
  EXPECT_NE(d.error().find("nesting deeper than"), std::string::npos) << d.error();
  EXPECT_TRUE(Decode<DocSpec>("{\"unknown\": " + std::string(100, '[') + std::string(100, ']') + "}").ok());

  // The widths are integers, so 1.5 is refused. The message names the field that holds the map.
  auto x = Decode<XlsSpec>(R"({"sheets": [{"colWidths": {"A": 1.5}}]})");
  ASSERT_FALSE(x.ok());
  EXPECT_NE(x.error().find("XlsSheetSpec.colWidths"), std::string::npos) << x.error();
}

TEST(Records, KeysMatchLikeTheModelDecoder) {
  // Keys match without regard to case, and a later key overwrites an earlier one, so "TITLE"
  // followed by "title" leaves "second". Unknown keys are passed over together with their whole
  // value.
  auto r = Decode<DocSpec>(R"({
    "TITLE": "first", "title": "second", "Author": "a", "author": null, "unknown": {"deep": [1, 2]},
    "pageNum": null, "govdoc": true,
    "elements": [{"TYPE": "heading", "Level": 7, "text": "t"}, null,
                 {"type": "list", "items": ["x", null, "z"], "ordered": true}],
    "docGrid": {"charsPerLine": 3}, "DOCGRID": {"linesPerPage": 4},
    "pageMargins": {"top": 2, "left": 1}
  })");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->title, "second");
  EXPECT_EQ(r->author, "a");  // null leaves the value
  // null for a bool leaves the default, false.
  EXPECT_FALSE(r->pageNum);
  EXPECT_TRUE(r->govDoc);
  // The null between the two objects counts as an element with default values; it is not dropped,
  // so the positions of the others hold.
  ASSERT_EQ(r->elements.size(), 3u);
  EXPECT_EQ(r->elements[0].type, "heading");
  EXPECT_EQ(r->elements[0].level, 7);  // clamping is the builder's
  EXPECT_EQ(r->elements[1].type, "");
  // In a list of strings null likewise becomes an empty string and keeps its place.
  EXPECT_EQ(r->elements[2].items, (std::vector<std::string>{"x", "", "z"}));
  ASSERT_TRUE(r->docGrid);
  EXPECT_EQ(r->docGrid->charsPerLine, 3);  // a repeated record adds to the first
  EXPECT_EQ(r->docGrid->linesPerPage, 4);
  ASSERT_TRUE(r->pageMargins);
  EXPECT_EQ(r->pageMargins->top, 2.0);
  // A margin missing from a given record is 0.0; the decoder fills in no page default.
  EXPECT_EQ(r->pageMargins->bottom, 0.0);

  // For a list or an optional record null does clear what an earlier key had set, whereas a string
  // such as author above keeps its value.
  auto cleared = Decode<DocSpec>(R"({"elements": [{"type": "toc"}], "elements": null, "pageMargins": {}, "pageMargins": null})");
  ASSERT_TRUE(cleared.ok());
  EXPECT_TRUE(cleared->elements.empty());
  EXPECT_FALSE(cleared->pageMargins);

  // A body of null is valid and gives a record with its defaults, unlike an empty body, which is
  // an error.
  auto zero = Decode<DocSpec>("null");
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->title, "");

  // "A" and "a" are two separate entries here, while the repeated "B" ends as 2.
  auto x = Decode<XlsSpec>(R"({"sheets": [{"name": "S", "colWidths": {"A": 15, "a": 3, "B": 1, "B": 2}}]})");
  ASSERT_TRUE(x.ok()) << x.error();
  // Map keys are data: matched exactly, the last one wins.
  EXPECT_EQ(x->sheets[0].colWidths, (std::map<std::string, std::int64_t>{{"A", 15}, {"B", 2}, {"a", 3}}));

  auto print = Decode<DocPrintRequest>(R"({"print": {"paperSize": "A5", "marginTop": 10}, "spec": {"title": "T"}})");
  ASSERT_TRUE(print.ok()) << print.error();
  EXPECT_EQ(print->print.paperSize, "A5");
  EXPECT_EQ(print->print.marginTop, 10.0);
  EXPECT_EQ(print->spec.title, "T");
  // Both parts of a print request may be missing; the nested spec is then an empty one.
  auto bare = Decode<PptPrintRequest>("{}");
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->spec.slides.empty());
}

TEST(Records, EncodingKeepsTableOrderAndOmitsOnlyTheMarkedKeys) {
  // With nothing but its type set, this element must encode to that one key.
  DocElement heading;
  heading.type = "heading";
  DocSpec doc;
  doc.elements.push_back(heading);
  DocElement p;
  p.type = "paragraph";
  // The first run shows that an empty text is still written, while bold and size are left out at
  // false and 0.
  p.runs = {DocRun{.text = ""}, DocRun{.text = "b", .bold = true, .size = 12}};
  p.lineSpacing = 1.6;
  doc.elements.push_back(p);
  // The document's own keys are written even when empty, false or null. Within elements, the unset
  // fields are left out.
  EXPECT_EQ(Encode(doc),
            R"({"title":"","author":"","subject":"","header":"","footer":"","pageNum":false,)"
            R"("elements":[{"type":"heading"},{"type":"paragraph","runs":[{"text":""},{"text":"b","bold":true,"size":12}],"lineSpacing":1.6}],)"
            R"("govDoc":false,"docGrid":null,"pageMargins":null,"redHeaderLine":false})");

  XlsSpec xls;
  xls.sheets.emplace_back();
  // Empty headers and rows appear as [], but empty colWidths and freeze are omitted.
  EXPECT_EQ(Encode(xls), R"({"sheets":[{"name":"","headers":[],"rows":[]}]})");
  // B is given first and comes out second, because the widths sit in a std::map, which sorts its
  // keys.
  xls.sheets[0].colWidths = {{"B", 10}, {"A", 15}};
  xls.sheets[0].freeze = "A2";
  EXPECT_EQ(Encode(xls), R"({"sheets":[{"name":"","headers":[],"rows":[],"colWidths":{"A":15,"B":10},"freeze":"A2"}]})");

  PdfElement divider;
  divider.type = "divider";
  PdfSpec pdf;
  pdf.elements = {divider};
  // Unset numbers of the document are written as 0 and unset margins as null.
  EXPECT_EQ(Encode(pdf),
            R"({"title":"","author":"","subject":"","pageSize":"","margins":null,"pageNum":false,)"
            R"("fontSize":0,"lineHeight":0,"elements":[{"type":"divider"}]})");

  PptSpec deck;
  deck.slides.emplace_back();
  // ordered_json keeps the keys in the order of the text; plain json would sort them and hide a
  // wrong order.
  auto slide = nlohmann::ordered_json::parse(Encode(deck))["slides"][0];
  std::vector<std::string> keys;
  for (auto it = slide.begin(); it != slide.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"layout", "title", "subtitle", "bullets", "bgColor", "bgGradient",
                                            "bgAurora", "theme", "shapes", "cards", "kpiCards", "codeBlocks",
                                            "texts", "pills", "transition", "notes"}));
  EXPECT_TRUE(slide["bgAurora"].is_null());
  // A default PrintSpec writes its full set of keys, so a field added to the encoding changes this
  // count.
  EXPECT_EQ(nlohmann::ordered_json::parse(Encode(PrintSpec{})).size(), 18u);
}

TEST(Records, ExamplesComeInSortedOrderAndDecodeBackUnchanged) {
  const std::string& text = ExamplesJSON();
  // Equal addresses show that repeated calls return one and the same string and do not build a new
  // one.
  EXPECT_EQ(&text, &ExamplesJSON());
  auto j = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"doc", "pdf", "ppt", "print_doc", "print_ppt", "print_xls", "xls"}));

  // Encodes a record, decodes it and encodes it again, so that two texts can be compared without
  // an equality operator on the records. A failed decode returns an empty string, which fails the
  // caller's comparison as well.
  auto again = [](const auto& rec) {
    using T = std::decay_t<decltype(rec)>;
    auto back = Decode<T>(Encode(rec));
    EXPECT_TRUE(back.ok());
    return back.ok() ? Encode(*back) : std::string();
  };
  EXPECT_EQ(again(ExampleDocSpec()), Encode(ExampleDocSpec()));
  EXPECT_EQ(again(ExampleXlsSpec()), Encode(ExampleXlsSpec()));
  EXPECT_EQ(again(ExamplePdfSpec()), Encode(ExamplePdfSpec()));
  EXPECT_EQ(again(ExamplePptSpec()), Encode(ExamplePptSpec()));
  EXPECT_EQ(again(ExampleDocPrint()), Encode(ExampleDocPrint()));

  EXPECT_EQ(j["doc"]["title"], "示例报告");
  std::vector<std::string> types;
  for (const auto& e : j["doc"]["elements"]) types.push_back(e["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"heading", "paragraph", "list", "table", "code", "toc"}));
  // The run has no size key, as its size is 0.
  EXPECT_EQ(j["doc"]["elements"][1]["runs"][1], nlohmann::ordered_json::parse(R"({"text":"加粗","bold":true})"));
  EXPECT_EQ(j["xls"]["sheets"][0]["colWidths"], nlohmann::ordered_json::parse(R"({"A":15,"B":10})"));
  // Zero and null are kept here, which shows readers of the example that these fields exist.
  EXPECT_EQ(j["pdf"]["lineHeight"], 0);
  EXPECT_TRUE(j["pdf"]["margins"].is_null());
  EXPECT_EQ(j["pdf"]["elements"][1]["lineSpacing"], 1.6);
  EXPECT_EQ(j["print_doc"]["endpoint"], "POST /api/lib/doc/print");
  EXPECT_EQ(j["print_doc"]["example"]["print"]["copies"], 3);
  // The print settings come before the spec in the request, and key order is part of the example's
  // text.
  EXPECT_EQ(j["print_doc"]["example"].begin().key(), "print");
  EXPECT_EQ(j["print_ppt"]["example"]["print"]["pptContent"], "handout");
  EXPECT_EQ(j["print_xls"]["example"]["print"]["printGridlines"], true);
  EXPECT_EQ(j["ppt"]["slides"][1]["transition"], "fade");
}

}  // namespace
