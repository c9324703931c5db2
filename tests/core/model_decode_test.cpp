/*
 * Pins down how JSON for blocks, inlines, cells and whole documents is decoded into the model and
 * written back. Two tables of cases drive parameterized tests that decode a text, check the kind
 * it was recognised as, encode the value again and compare the result and the number of skipped
 * elements. The other tests check cells, documents and the encoder directly. A wrong-typed field
 * fails the value that holds it, while a bad block, run, row or cell inside a list is dropped and
 * counted in the report. Expected texts often differ from the input, since the encoder has its own
 * key order and leaves out certain zero values.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json.h"

namespace qc = quillmere::core;

namespace {

// One row of a case table, used for inlines as well as blocks. The output is compared as exact
// text, so key order and number format matter. A row that omits the last value expects nothing to
// be skipped.
struct BlockCase {
  const char* name;
  const char* in;
  const char* kind;  // nullptr: the block fails
  const char* out;
  std::size_t skipped = 0;
};

// Mostly the keys present decide the kind, and null counts as absent: level 0 makes a heading,
// level null a paragraph. In the list case the outer 5 and the 5 inside [5,{}] are dropped, which
// makes 2 skips, while null and [] stay as they are and a single block is wrapped in a list. In
// the table case the row "x" and the cell 5 are dropped, again 2, but a null row becomes an empty
// one. Lists of plain numbers are stricter: one wrong element in width fails the table.
const BlockCase kBlockCases[] = {
    {"empty object is an empty paragraph", R"({})", "paragraph", R"({"inline":null})"},
    {"null is an empty paragraph", R"(null)", "paragraph", R"({"inline":null})"},
    {"restart false is a page break", R"({"restart":false})", "pageBreak", R"({"restart":false})"},
    {"a plain page break keeps its restart key", R"({"restart":false,"startNumber":0})", "pageBreak",
     R"({"restart":false})"},
    {"page break with restart", R"({"restart":true,"startNumber":3})", "pageBreak",
     R"({"restart":true,"startNumber":3})"},
    {"restart null falls through", R"({"restart":null})", "paragraph", R"({"inline":null})"},
    {"level 0 is a heading", R"({"level":0,"inline":[]})", "heading", R"({"level":0,"inline":[]})"},
    {"level null is a paragraph", R"({"level":null,"inline":[]})", "paragraph", R"({"inline":[]})"},
    {"heading keeps its keys",
     R"({"level":2,"inline":[{"content":"T"}],"style":"h2","align":"center","props":{"keepWithNext":true}})",
     "heading",
     R"({"level":2,"inline":[{"content":"T"}],"style":"h2","align":"center","props":{"keepWithNext":true}})"},
    {"empty items is a list", R"({"items":[]})", "bulletList", R"({"items":[],"ordered":false})"},
    {"items null falls through", R"({"items":null,"inline":[{"content":"a"}]})", "paragraph",
     R"({"inline":[{"content":"a"}]})"},
    {"list items: lists, one block, null, failures",
     R"({"items":[[{"inline":[{"content":"x"}]}],{"inline":[{"content":"y"}]},[],null,5,[5,{}]],"ordered":true,"start":3,"style":"cjk-ideographic"})",
     "bulletList",
     R"({"items":[[{"inline":[{"content":"x"}]}],[{"inline":[{"content":"y"}]}],[],null,[{"inline":null}]],"ordered":true,"start":3,"style":"cjk-ideographic"})",
     2},
    {"table rows and cells",
     R"({"rows":[[{"inline":[{"content":"a"}],"rowspan":2},{"rowSpan":0}],"x",null,[5],[]],"width":[1,2.5],"align":"center","rowHeights":[0,20.0],"style":"Sheet1","border":0.75})",
     "table",
     R"({"rows":[[{"inline":[{"content":"a"}],"rowSpan":2},{}],null,[],[]],"width":[1,2.5],"align":"center","rowHeights":[0,20],"style":"Sheet1","border":0.75})",
     2},
    {"width of the wrong type fails the table", R"({"rows":[],"width":["1"]})", nullptr, ""},
    {"code block", R"({"code":"x := 1\n","language":"go"})", "codeBlock", R"({"language":"go","code":"x := 1\n"})"},
    {"empty code without inline is an empty paragraph", R"({"code":""})", "paragraph", R"({"inline":null})"},
    {"math", R"({"formula":"x^2","inline":true})", "math", R"({"formula":"x^2","inline":true})"},
    {"image", R"({"src":"data:image/png;base64,AA","width":12.0,"height":7.5,"caption":[{"content":"c"}],"alt":"a","float":"left","align":"center"})",
     "image",
     R"({"src":"data:image/png;base64,AA","width":12,"height":7.5,"caption":[{"content":"c"}],"alt":"a","float":"left","align":"center"})"},
    {"src and kind is a raw block", R"({"src":"a.png","kind":"slide","data":{"b":1,"a":[1.0,2.5,"s"]}})", "raw",
     R"({"kind":"slide","data":{"a":[1,2.5,"s"],"b":1}})"},
    {"raw block without data", R"({"kind":"x"})", "raw", R"({"kind":"x","data":null})"},
    {"textbox",
     R"({"type":"textbox","inline":[{"inline":[{"content":"t"}]}],"w":9.525,"h":4.725,"x":1,"y":-2,"borderW":1,"lineStyle":"dash","borderColor":"#000000","bgColor":"#FFFFFF","shape":"roundRect","width":300,"float":"right","radius":4,"vAlign":"middle","textDirection":"vertical","rotation":90})",
     "textbox",
     R"({"type":"textbox","inline":[{"inline":[{"content":"t"}]}],"w":9.525,"h":4.725,"x":1,"y":-2,"borderW":1,"lineStyle":"dash","borderColor":"#000000","bgColor":"#FFFFFF","shape":"roundRect","width":300,"float":"right","radius":4,"vAlign":"middle","textDirection":"vertical","rotation":90})"},
    {"footnote section before list",
     R"({"type":"footnote_section","items":[{"num":1,"inline":[{"content":"n"}]},{"num":"x"},null,7]})",
     "footnote_section", R"({"type":"footnote_section","items":[{"num":1,"inline":[{"content":"n"}]},{"num":0,"inline":null}]})",
     2},
    {"keys match in any case, the last one wins",
     R"({"Level":2,"INLINE":[{"Content":"h","BOLD":true}],"level":3})", "heading",
     R"({"level":3,"inline":[{"content":"h","bold":true}]})"},
    {"float in an int field fails", R"({"level":1.5,"inline":[]})", nullptr, ""},
    {"integral float in an int field fails", R"({"level":1.0})", nullptr, ""},
    {"float start fails the list", R"({"items":[],"start":2.5})", nullptr, ""},
    {"wrong-typed inline element is skipped",
     R"({"inline":[{"content":"a"},{"bold":"yes"},7,{"content":"b"}],"style":"quote","align":"center","props":{"z":1,"a":{"y":true,"b":null}}})",
     "paragraph",
     R"({"inline":[{"content":"a"},{"content":"b"}],"style":"quote","align":"center","props":{"a":{"b":null,"y":true},"z":1}})",
     2},
    {"null inline element is an empty run", R"({"inline":[null]})", "paragraph", R"({"inline":[{"content":""}]})"},
    {"without inline no other key is read", R"({"style":"quote"})", "paragraph", R"({"inline":null})"},
    {"inline null still reads the rest", R"({"inline":null,"style":"quote"})", "paragraph",
     R"({"inline":null,"style":"quote"})"},
    {"inline of the wrong type fails", R"({"inline":"abc"})", nullptr, ""},
    {"props of the wrong type fails", R"({"inline":[],"props":[1]})", nullptr, ""},
    {"type of the wrong type fails", R"({"type":5})", nullptr, ""},
    {"a number is no block", R"(5)", nullptr, ""},
    {"a text is no block", R"("text")", nullptr, ""},
    {"unknown keys are ignored", R"({"inline":[],"zzz":{"deep":[1,2]}})", "paragraph", R"({"inline":[]})"},
    {"page-written type table is still a table", R"({"type":"table","rows":[[{"inline":[{"content":"v"}]}]]})", "table",
     R"({"rows":[[{"inline":[{"content":"v"}]}]]})"},
};

// Holds no state; it ties the parameter type to the test body and to the cases instantiated below.
class BlockDecode : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockDecode, RecognisesAndReencodes) {
  const auto& c = GetParam();
  qc::DecodeReport report;
  auto b = qc::DecodeBlock(c.in, &report);
  if (!c.kind) {
    // The message is built only if the expectation fails, which is when b holds a value, so
    // value() is not called on a failed result.
    EXPECT_FALSE(b.ok()) << qc::EncodeBlock(b.value());
    return;
  }
  // This must be an ASSERT, because the lines below dereference b.
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->BlockType(), c.kind);
  EXPECT_EQ(qc::EncodeBlock(*b), c.out);
  EXPECT_EQ(report.skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockDecode, testing::ValuesIn(kBlockCases),
                         [](const testing::TestParamInfo<BlockCase>& i) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so "restart
                           // false is a page break" becomes restart_false_is_a_page_break. Names
                           // must stay unique after this step; two that differ only in punctuation
                           // would clash. The cast keeps isalnum defined for bytes above 127.
                           for (const char* p = i.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
                           return n;
                         });

const BlockCase kInlineCases[] = {
    {"text with every key",
     R"({"content":"t","bold":true,"italic":true,"under":true,"strike":true,"style":"code","font":"Mono","color":"#FF0000","align":"right","bg":"#00FF00","fontSize":10.5,"fontFamily":"Arial","highlight":"#FFFF00","superscript":true,"subscript":true,"letterSpacing":"1px","commentId":"c1"})",
     "text",
     R"({"content":"t","bold":true,"italic":true,"under":true,"strike":true,"style":"code","font":"Mono","color":"#FF0000","align":"right","bg":"#00FF00","fontSize":10.5,"fontFamily":"Arial","highlight":"#FFFF00","superscript":true,"subscript":true,"letterSpacing":"1px","commentId":"c1"})"},
    {"footnote reference", R"({"type":"footnote","num":2,"content":"note"})", "footnote",
     R"({"type":"footnote","num":2,"content":"note"})"},
    {"tracked change, written with its kind name",
     R"({"type":"track","track":"delete","author":"A","content":"x","bold":true,"fontSize":12.0,"highlight":"#FFFF00"})",
     "track", R"({"type":"track","track":"delete","author":"A","content":"x","bold":true,"highlight":"#FFFF00","fontSize":12})"},
    {"tracked change known by its track key alone", R"({"track":"insert","content":"y"})", "track",
     R"({"type":"track","track":"insert","content":"y"})"},
    {"hyperlink skips a bad run", R"({"url":"http://x","text":[{"content":"l"},3]})", "hyperlink",
     R"({"url":"http://x","text":[{"content":"l"}]})", 1},
    {"hyperlink without text", R"({"url":"http://x"})", "hyperlink", R"({"url":"http://x","text":null})"},
    {"inline image", R"({"src":"data:x","width":10,"height":0})", "image", R"({"src":"data:x","width":10})"},
    {"raw inline", R"({"kind":"k","data":{"x":1}})", "raw", R"({"kind":"k","data":{"x":1}})"},
    {"footnote type wins over track", R"({"type":"footnote","track":"insert","num":1})", "footnote",
     R"({"type":"footnote","num":1,"content":""})"},
    {"null is an empty run", R"(null)", "text", R"({"content":""})"},
    {"empty object is an empty run", R"({})", "text", R"({"content":""})"},
    {"url of the wrong type fails", R"({"url":5})", nullptr, ""},
    {"fractional num fails", R"({"type":"footnote","num":1.5})", nullptr, ""},
    {"array is no inline", R"([])", nullptr, ""},
};

class InlineDecode : public testing::TestWithParam<BlockCase> {};

// Takes the same steps as the block test, with a null kind again meaning that decoding must fail.
TEST_P(InlineDecode, RecognisesAndReencodes) {
  const auto& c = GetParam();
  qc::DecodeReport report;
  auto in = qc::DecodeInline(c.in, &report);
  if (!c.kind) {
    EXPECT_FALSE(in.ok());
    return;
  }
  ASSERT_TRUE(in.ok()) << in.error();
  EXPECT_EQ(in->InlineType(), c.kind);
  EXPECT_EQ(qc::EncodeInline(*in), c.out);
  EXPECT_EQ(report.skipped, c.skipped);
}

// The case names contain spaces and commas here too, so they go through the same replacement.
INSTANTIATE_TEST_SUITE_P(Cases, InlineDecode, testing::ValuesIn(kInlineCases),
                         [](const testing::TestParamInfo<BlockCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
                           return n;
                         });

// Span keys match in any case, so rowspan, ROWSPAN and rowSpan fill one field. A span of 0 is left
// out but a span of 1 is kept. The long case starts with borderW and ends with it after encoding,
// which shows that the order of the input is not preserved.
TEST(CellDecode, SpanKeysAndOrder) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"rowspan":2})", R"({"rowSpan":2})"},
      {R"({"rowSpan":0})", R"({})"},
      {R"({"colspan":3,"ROWSPAN":2})", R"({"rowSpan":2,"colSpan":3})"},
      {R"({"borderW":0.5,"borderColor":"00FF00","borders":"1010","formula":"=A1","isHeader":true,"vAlign":"middle","align":"center","colSpan":2,"rowSpan":1,"blocks":[{"inline":[]}],"inline":[{"content":"i"}]})",
       R"({"inline":[{"content":"i"}],"blocks":[{"inline":[]}],"rowSpan":1,"colSpan":2,"align":"center","vAlign":"middle","isHeader":true,"formula":"=A1","borders":"1010","borderColor":"00FF00","borderW":0.5})"},
      {R"(null)", R"({})"},
  };
  for (const auto& c : cases) {
    auto cell = qc::DecodeCell(c.in);
    ASSERT_TRUE(cell.ok()) << c.in << ": " << cell.error();
    EXPECT_EQ(qc::EncodeCell(*cell), c.out) << c.in;
  }
  EXPECT_FALSE(qc::DecodeCell(R"({"rowSpan":"2"})").ok());
  // Decoded on its own, a number is an error. Inside a table row the same kind of value is dropped
  // and counted instead.
  EXPECT_FALSE(qc::DecodeCell(R"(3)").ok());
}

// Decoding yields an empty block list even where the key is absent, so the output has [] and not
// the null that a default-constructed Document gives.
TEST(DocumentDecode, EmptyObjectEncodesMinimal) {
  for (const char* in : {"{}", "null", " {} "}) {
    auto d = qc::DecodeDocument(in);
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_TRUE(d->blocks.empty());
    EXPECT_EQ(qc::EncodeDocument(*d), R"({"meta":{"title":""},"blocks":[]})");
  }
}

// Nothing is skipped at this level: one wrong type, even inside a record such as pageSetup or
// header, fails the whole document. 11906.5 fails because the field takes integers. The last
// inputs are no object at all, are cut short or empty, or have text after the value.
TEST(DocumentDecode, DocumentLevelTypeErrorsFail) {
  for (const char* in : {R"({"comments":{}})", R"({"meta":"x"})", R"({"pageNumber":5})", R"({"blocks":{}})",
                         R"({"styles":[1]})", R"({"warnings":[{"level":3}]})", R"({"raw":[]})",
                         R"({"pageSetup":{"widthTwips":11906.5}})", R"({"header":{"bold":"yes"}})",
                         R"({"protect":{"hash":1}})", R"([])", R"("doc")", R"({"blocks":[)", "", "{} x"}) {
    auto d = qc::DecodeDocument(in);
    EXPECT_FALSE(d.ok()) << in;
    if (!d.ok()) {
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(d.error().rfind("json: ", 0), 0u) << d.error();
    }
  }
}

TEST(DocumentDecode, SkippedElementsAreCounted) {
  qc::DecodeReport report;
  auto d = qc::DecodeDocument(
      R"({"blocks":[null,5,{"level":1.5},{"inline":[{"content":"a"},true]},{"rows":[["x",{}],7]}]})", &report);
  ASSERT_TRUE(d.ok()) << d.error();
  // The null block survives as an empty paragraph, next to the paragraph and the table. The table
  // keeps one row holding one empty cell.
  EXPECT_EQ(d->blocks.size(), 3u);
  // 5, the float level, the bool run, the "x" cell and the row 7.
  EXPECT_EQ(report.skipped, 5u);
  EXPECT_EQ(qc::EncodeDocument(*d),
            R"({"meta":{"title":""},"blocks":[{"inline":null},{"inline":[{"content":"a"}]},{"rows":[[{}]]}]})");
}

TEST(DocumentDecode, InnerSkipsOfADroppedElementCountOnce) {
  qc::DecodeReport report;
  // The paragraph is dropped for its bad style; its bad run is not counted again.
  auto d = qc::DecodeDocument(R"({"blocks":[{"inline":[1,2,3],"style":4}]})", &report);
  ASSERT_TRUE(d.ok());
  // Adding up each failure would give 4, three runs and the paragraph. Skips noted inside an
  // element must therefore be discarded when the element itself is dropped.
  EXPECT_EQ(report.skipped, 1u);
}

TEST(DocumentDecode, RecordsKeepAllThreeThroughRoundTrip) {
  const char* in =
      R"({"meta":{"title":"T"},"blocks":[],"pageNumber":{"enabled":true,"format":"{n}/{total}","fontSize":9},"header":{"text":"h","align":"center"},"footer":{}})";
  auto d = qc::DecodeDocument(in);
  ASSERT_TRUE(d.ok()) << d.error();
  ASSERT_TRUE(d->pageNumber && d->header && d->footer);
  // The empty footer comes back as {}, so whether a record is present is kept apart from whether
  // it has content.
  EXPECT_EQ(qc::EncodeDocument(*d), in);
  // null for a record gives none.
  auto n = qc::DecodeDocument(R"({"header":{"text":"h"},"Header":null})");
  ASSERT_TRUE(n.ok());
  // Header matches the same field as header, and the later null clears the record that the earlier
  // key had set.
  EXPECT_FALSE(n->header);
}

TEST(DocumentDecode, NestingDepthIsBounded) {
  // Puts the given number of arrays inside two objects, so a depth of 150 makes 152 levels, still
  // below the limit of 200.
  auto nested = [](int depth) {
    std::string s = R"({"raw":{"k":)";
    for (int i = 0; i < depth; ++i) s += '[';
    for (int i = 0; i < depth; ++i) s += ']';
    return s + "}}";
  };
  EXPECT_TRUE(qc::DecodeDocument(nested(150)).ok());
  // Without a bound, a recursive decoder could exhaust the stack on input this deep. The limit has
  // to turn that into an ordinary error.
  auto deep = qc::DecodeDocument(nested(100000));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "json: nesting deeper than 200 levels");
  // Deep block nesting through list items likewise.
  std::string items;
  // Each turn opens an object and an array, so 300 turns add 600 levels.
  for (int i = 0; i < 300; ++i) items += R"({"items":[)";
  for (int i = 0; i < 300; ++i) items += "]}";
  EXPECT_FALSE(qc::DecodeDocument(R"({"blocks":[)" + items + "]}").ok());
}

TEST(DocumentDecode, InvalidUtf8IsReplacedNotRejected) {
  // The literal is split after \xff because b is a hex digit and would otherwise be read as part
  // of the escape.
  auto d = qc::DecodeDocument("{\"meta\":{\"title\":\"a\xff" "b\"}}");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->meta.title, "a\xEF\xBF\xBD" "b");
}

TEST(DocumentDecode, LoneSurrogateEscapesBecomeReplacement) {
  auto d = qc::DecodeDocument(R"({"meta":{"title":"a\ud83d b\udc00 \\ud83d ok \ud83d\ude00"}})");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->meta.title, "a\xEF\xBF\xBD b\xEF\xBF\xBD \\ud83d ok \xF0\x9F\x98\x80");
}

TEST(Encode, ListsNeverFilledAreNullFilledEmptyAreEmpty) {
  qc::Paragraph never;
  qc::Paragraph filled;
  // A list remembers whether it was ever filled, apart from its size: both lists here are empty,
  // but only the marked one is written as [].
  filled.inlines.markFilled();
  EXPECT_EQ(qc::EncodeBlock(never), R"({"inline":null})");
  EXPECT_EQ(qc::EncodeBlock(filled), R"({"inline":[]})");
  qc::Document doc;
  EXPECT_EQ(qc::EncodeDocument(doc), R"({"meta":{"title":""},"blocks":null})");
  doc.blocks.push_back(qc::PageBreak{});
  doc.raw = qc::Json::object();  // empty map: left out
  EXPECT_EQ(qc::EncodeDocument(doc), R"({"meta":{"title":""},"blocks":[{"restart":false}]})");
}

TEST(Encode, StringsAreEscapedAndInvalidUtf8Replaced) {
  qc::Text t;
  t.content = "q\"b\\n\n\t\x01 \xE4\xB8\xAD \xC3(";
  EXPECT_EQ(qc::EncodeInline(t), "{\"content\":\"q\\\"b\\\\n\\n\\t\\u0001 \xE4\xB8\xAD \xEF\xBF\xBD(\"}");
}

// Whole values lose their decimal point. 1e20 is still written out in full, while 1e21 and 1e-7
// take an exponent.
TEST(Encode, NumbersInShortestForm) {
  struct {
    double v;
    const char* s;
  } cases[] = {{12.0, "12"},     {0.5, "0.5"},   {-3.25, "-3.25"}, {1e-7, "1e-7"},       {1e21, "1e+21"},
               {1e20, "100000000000000000000"}, {0.1, "0.1"}, {123456.789, "123456.789"}, {0, "0"}};
  for (const auto& c : cases) {
    // AppendFloat adds to the string it is given, so each case starts with a fresh one.
    std::string out;
    qc::AppendFloat(out, c.v);
    EXPECT_EQ(out, c.s) << c.v;
  }
  // The keys go in as i, f, u, n and come out sorted. The float 7.0 and the integer 7 give the
  // same text, and the largest unsigned 64-bit value must not pass through a double, which would
  // round it.
  qc::Json m = {{"i", 7}, {"f", 7.0}, {"u", 18446744073709551615ull}, {"n", -2}};
  std::string out;
  qc::AppendJsonValue(out, m);
  EXPECT_EQ(out, R"({"f":7,"i":7,"n":-2,"u":18446744073709551615})");
}

TEST(Model, KindNames) {
  EXPECT_EQ(qc::Block(qc::Paragraph{}).BlockType(), "paragraph");
  EXPECT_EQ(qc::Block(qc::FootnoteSection{}).BlockType(), "footnote_section");
  EXPECT_EQ(qc::Block(qc::RawBlock{}).BlockType(), "raw");
  EXPECT_EQ(qc::Inline(qc::InlineImage{}).InlineType(), "image");
  EXPECT_EQ(qc::Inline(qc::FootnoteRef{}).InlineType(), "footnote");
  // Decoding recognises these two by their type key, so a default-constructed value must already
  // carry the right name to survive a round trip.
  EXPECT_EQ(qc::FootnoteSection{}.type, "footnote_section");
  EXPECT_EQ(qc::Textbox{}.type, "textbox");
}

}  // namespace

namespace {

// This entry point takes a value that is already parsed, so a depth check made while reading text
// would not cover it.
TEST(DocumentDecode, ValueOverloadBoundsDepthToo) {
  nlohmann::ordered_json deep = nlohmann::ordered_json::array();
  // Each turn wraps the value in one more array, which ends with 1001 arrays nested in each other.
  for (int i = 0; i < 1000; ++i) deep = nlohmann::ordered_json::array({deep});
  nlohmann::ordered_json doc = {{"raw", {{"k", deep}}}};
  EXPECT_FALSE(qc::DecodeDocumentValue(doc).ok());
  // In nlohmann's brace lists, {1, 2.5} becomes an array because its elements are not pairs
  // starting with a string, while the lists of such pairs around it become objects.
  nlohmann::ordered_json ok = {{"raw", {{"k", {1, 2.5}}}}, {"blocks", nlohmann::ordered_json::array()}};
  auto d = qc::DecodeDocumentValue(ok);
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(qc::EncodeDocument(*d), R"({"meta":{"title":""},"blocks":[],"raw":{"k":[1,2.5]}})");
}

}  // namespace
