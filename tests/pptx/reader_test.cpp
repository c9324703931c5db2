// The package walk: slide order, page size, document properties, blocks,
// masters, notes, the errors and warnings, and the caps on what a package
// may inflate.
#include <gtest/gtest.h>

#include "helpers.h"
#include "parser/pptx/pptx_parser.h"

namespace pptx = quillmere::parser::pptx;
using namespace pptxtest;
using nlohmann::json;

namespace {

// Sends whole packages through the reader and checks the document, warnings or error that come
// back. The local builders write the presentation part and its slide list, which names slides only
// by relationship id, so a test of the show order needs a matching relationships part as well.
// Many tests look only at the encoded slide data. Those about limits call readPptx themselves,
// because they pass their own caps or expect a failure that the shared read helper would report as
// a test failure.
std::string presentationXml(const std::string& inner) {
  return "<p:presentation " + kNs + ">" + inner + "</p:presentation>";
}

// The order of `ids` is the show order being asked for. The numeric ids just count up from 256 to
// stay distinct and play no part in the expected order.
std::string slideList(const std::vector<std::string>& ids) {
  std::string s = "<p:sldIdLst>";
  int n = 256;
  for (const auto& id : ids) s += "<p:sldId id=\"" + std::to_string(n++) + "\" r:id=\"" + id + "\"/>";
  return s + "</p:sldIdLst>";
}

// The title works as a label for the slide: each slide in the order test has a single text shape,
// and its text becomes the title.
std::vector<std::string> order(const Entries& entries) {
  std::vector<std::string> out;
  for (const auto& d : slideData(entries)) out.push_back(d["title"]);
  return out;
}

TEST(PptxReader, SlideNumbers) {
  struct Case {
    std::string name;
    int64_t num;
  } cases[] = {{"ppt/slides/slide12.xml", 12}, {"ppt/slides/slide3b.xml", 3}, {"ppt/slides/slideA.xml", 0},
               {"ppt/slides/slide.xml", 0},    {"slide7.xml", 0},           {"ppt/slides/slide007.xml", 7}};
  // Only digits directly after "ppt/slides/slide" count, up to the first other character, so
  // slide3b.xml gives 3. A name without digits there, or outside that folder, gives 0, and leading
  // zeros are dropped.
  for (const auto& c : cases) EXPECT_EQ(pptx::extractSlideNum(c.name), c.num) << c.name;
}

TEST(PptxReader, ShowOrder) {
  // The entries are stored as 1, 10, 2, which is also their order as text. Only a sort by number
  // gives one, two, ten.
  Entries three{{"ppt/slides/slide1.xml", slideXml(textShape("one"))},
                {"ppt/slides/slide10.xml", slideXml(textShape("ten"))},
                {"ppt/slides/slide2.xml", slideXml(textShape("two"))}};
  // An empty argument leaves its part out of the package altogether, which is not the same case as
  // a part that is present but has nothing in it.
  auto with = [&](const std::string& list, const std::vector<RelSpec>& rels) {
    Entries e = three;
    if (!list.empty()) e.emplace_back("ppt/presentation.xml", presentationXml(list));
    if (!rels.empty()) e.emplace_back("ppt/_rels/presentation.xml.rels", relsXml(rels));
    return e;
  };
  // The targets mix relative and absolute forms, one points at a part that is not in the package,
  // and one is no slide at all.
  const std::vector<RelSpec> rels{{"rId1", "slide", "slides/slide10.xml"},
                                  {"rId2", "slide", "/ppt/slides/slide1.xml"},
                                  {"rId3", "slide", "slides/slide2.xml"},
                                  {"rId4", "slide", "slides/missing.xml"},
                                  {"rId5", "slideMaster", "slideMasters/slideMaster1.xml"}};
  struct Case {
    std::string what;
    Entries entries;
    std::vector<std::string> want;
  } cases[] = {
      {"no presentation part: by number", three, {"one", "two", "ten"}},
      {"the list", with(slideList({"rId1", "rId3", "rId2"}), rels), {"ten", "two", "one"}},
      {"missing parts and repeats passed over", with(slideList({"rId4", "rId3", "rId3", "rId9"}), rels),
       {"two", "one", "ten"}},
      {"a list naming no existing part: by number", with(slideList({"rId4", "rId9"}), rels), {"one", "two", "ten"}},
      {"a non-slide relationship is no slide", with(slideList({"rId5", "rId1"}), rels), {"ten", "one", "two"}},
      {"no relationships part: by number", with(slideList({"rId1"}), {}), {"one", "two", "ten"}},
      {"no list: by number", with("<p:sldSz cx=\"1\" cy=\"1\"/>", rels), {"one", "two", "ten"}},
  };
  // Slides the list does not reach are appended by number, so none is lost. In the list rId4,
  // rId3, rId3, rId9 the first has no part, the third is a repeat and the last has no
  // relationship. That leaves "two" in front, followed by "one" and "ten".
  for (const auto& c : cases) EXPECT_EQ(order(c.entries), c.want) << c.what;
}

TEST(PptxReader, PageSize) {
  struct Case {
    std::string xml;
    int64_t w, h;
  } cases[] = {
      {presentationXml("<p:sldSz cx=\"9144000\" cy=\"5143500\"/>"), 9144000, 5143500},
      {presentationXml("<p:sldSz cx=\"9144000\"/>"), 9144000, 6858000},
      {presentationXml("<p:sldSz cx=\"-5\" cy=\"12abc\"/>"), 0, 12},
      {presentationXml("<p:notesSz cx=\"1\" cy=\"2\"/>"), 12192000, 6858000},
      {"<p:presentation><p:sldMasterIdLst", 12192000, 6858000},
      {presentationXml("<p:sldSz cx=\"1\" cy=\"2\"/><p:sldSz cx=\"3\" cy=\"4\"/>"), 1, 2},
  };
  // Width and height fall back separately: a missing cy takes 6858000 while the given cx stays. A
  // value that is present but malformed does not fall back; "-5" reads as 0 and "12abc" as 12. Of
  // two size elements the first counts, and a part that breaks off before any size gives both
  // defaults.
  for (const auto& c : cases) {
    auto data = slideData(slides({slideXml("")}, {{"ppt/presentation.xml", c.xml}}));
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["pageW"], c.w) << c.xml;
    EXPECT_EQ(data[0]["pageH"], c.h) << c.xml;
  }
  // Here the presentation part is missing entirely, and the same defaults apply.
  auto bare = slideData(slides({slideXml("")}));
  EXPECT_EQ(bare[0]["pageW"], 12192000);
  EXPECT_EQ(bare[0]["pageH"], 6858000);
}

TEST(PptxReader, DocumentProperties) {
  const std::string open =
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">";
  // An empty title element stays an empty title, while an absent one becomes "Presentation".
  // Surrounding spaces are trimmed, a title nested in another element is not picked up, and the
  // created date has no place in the expected metadata.
  struct Case {
    std::string inner;
    json meta;
  } cases[] = {
      {"<dc:title>  Tides  </dc:title><dc:creator>Ada</dc:creator><dc:subject>S</dc:subject>"
       "<dc:language>de</dc:language><dc:description>D</dc:description><dcterms:created>2024</dcterms:created>",
       json::parse(R"({"title":"Tides","author":"Ada","subject":"S","language":"de","description":"D"})")},
      {"<dc:title></dc:title>", json::parse(R"({"title":""})")},
      {"<dc:creator>Ada</dc:creator>", json::parse(R"({"title":"Presentation","author":"Ada"})")},
      {"<x:wrap><dc:title>nested</dc:title></x:wrap>", json::parse(R"({"title":"Presentation"})")},
      {"<dc:creator>Ada</dc:creator><dc:title>bro", json::parse(R"({"title":"Presentation","author":"Ada"})")},
  };
  for (const auto& c : cases) {
    // The row cut off at "bro" gets no closing tag, so the XML really ends inside the title. The
    // creator read before the break is kept and the half title is dropped.
    std::string xml = open + c.inner + (c.inner.find("bro") == std::string::npos ? "</cp:coreProperties>" : "");
    json doc = documentOf(slides({slideXml("")}, {{"docProps/core.xml", xml}}));
    EXPECT_EQ(doc["meta"], c.meta) << c.inner;
  }
}

TEST(PptxReader, BlocksPerSlide) {
  json doc = documentOf(slides({slideXml(textShape("Title T") + textShape("A") + textShape("B")), slideXml("")}));
  json blocks = doc["blocks"];
  // The first slide gives four blocks: its title as a heading, one list for each of the two other
  // shapes, and the raw slide block. The empty second slide adds one more. The check must be
  // fatal, since the lines below index into the array.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0], json::parse(R"({"level":2,"inline":[{"content":"Title T","bold":true}]})"));
  EXPECT_EQ(blocks[1], json::parse(R"({"items":[[{"inline":[{"content":"A"}]}]],"ordered":false})"));
  EXPECT_EQ(blocks[2]["items"][0][0]["inline"][0]["content"], "B");
  EXPECT_EQ(blocks[3]["kind"], "slide");
  // The raw block repeats the text of both lists as one flat array without the title, so the same
  // words appear in two forms.
  EXPECT_EQ(blocks[3]["data"]["bullets"], json::parse(R"(["A","B"])"));
  // A slide without text: the raw block alone, with every key.
  EXPECT_EQ(blocks[4], json::parse(R"({"kind":"slide","data":{"slideNum":2,"slideName":"ppt/slides/slide2.xml",
      "title":"","bullets":null,"notes":"","bg":"","transition":"","shapes":null,"masterShapes":null,
      "pageW":12192000,"pageH":6858000}})"));
  EXPECT_EQ(doc["meta"]["title"], "Presentation");
}

TEST(PptxReader, TheFirstMasterByNameGivesTheShapes) {
  // A master's text names the part it came from, and its placeholder type differs from the other
  // masters', so both the shapes and the boxes can be traced to their source.
  auto master = [](const std::string& prompt, const std::string& ph) {
    return slideXml(shape(para(run(prompt)), xfrm(1, 1, 1, 1), ph), "sldMaster");
  };
  // Neither slide shape has a geometry, so its size has to come from a placeholder. The masters
  // are stored as 2, 10, 1, which means that taking the first entry in the archive would give
  // "two" instead of "one".
  Entries e = slides({slideXml(shape(para(run("x")), "", "<p:ph type=\"dt\"/>")),
                      slideXml(shape(para(run("y")), "", "<p:ph type=\"ftr\"/>"))},
                     {{"ppt/slideMasters/slideMaster2.xml", master("two", "<p:ph type=\"ftr\"/>")},
                      {"ppt/slideMasters/slideMaster10.xml", master("ten", "<p:ph type=\"dt\"/>")},
                      {"ppt/slideMasters/slideMaster1.xml", master("one", "<p:ph type=\"title\"/>")}});
  auto data = slideData(e);
  ASSERT_EQ(data.size(), 2u);
  for (const auto& d : data) {
    ASSERT_EQ(d["masterShapes"].size(), 1u);
    EXPECT_EQ(d["masterShapes"][0]["text"], "one");
  }
  // Every master's placeholders serve the slides.
  EXPECT_EQ(data[0]["shapes"][0]["cx"], 1);
  // The footer box exists only in slideMaster2, and the date box of the first slide only in
  // slideMaster10, so both sizes come from masters whose shapes are not used.
  EXPECT_EQ(data[1]["shapes"][0]["cx"], 1);
}

TEST(PptxReader, SpeakerNotes) {
  auto notesSlide = [](const std::string& tree) { return slideXml(tree, "notes"); };
  // The notes relationship comes after the layout's, so it has to be found by its type and not by
  // its position.
  auto slideWithNotes = [](int n) {
    return Entries{{"ppt/slides/_rels/slide" + std::to_string(n) + ".xml.rels",
                    relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                             {"rId2", "notesSlide", "../notesSlides/notesSlide" + std::to_string(n) + ".xml"}})}};
  };
  std::string image = shape("", xfrm(0, 0, 1, 1), "<p:ph type=\"sldImg\"/>");
  Entries e = slides({slideXml(textShape("s1")), slideXml(textShape("s2")), slideXml(textShape("s3"))});
  // The third slide gets no relationships part, which is why its notes are expected to be empty.
  for (int n : {1, 2}) {
    auto rel = slideWithNotes(n);
    e.insert(e.end(), rel.begin(), rel.end());
  }
  // With a body placeholder present, only its text counts and the loose "aside" box is left out.
  // Each paragraph becomes a line, the empty one a blank line, and the two runs of the last join
  // without a separator.
  e.emplace_back("ppt/notesSlides/notesSlide1.xml",
                 notesSlide(image + textShape("aside") +
                            shape(para(run("Say hello")) + para("") + para(run("then ") + run("go")), xfrm(0, 0, 1, 1),
                                  "<p:ph type=\"body\" idx=\"1\"/>")));
  // Without a body placeholder the other text boxes stand in. The slide number, date, header and
  // footer placeholders are left out, as is the box holding only a space. A single newline
  // separates boxes and paragraphs alike, giving "First box", "Second" and "box".
  e.emplace_back("ppt/notesSlides/notesSlide2.xml",
                 notesSlide(image + shape(para(run("3")), xfrm(0, 0, 1, 1), "<p:ph type=\"sldNum\" idx=\"4\"/>") +
                            shape(para(run("May")), xfrm(0, 0, 1, 1), "<p:ph type=\"dt\"/>") +
                            shape(para(run("Top")), xfrm(0, 0, 1, 1), "<p:ph type=\"hdr\"/>") +
                            shape(para(run("Foot")), xfrm(0, 0, 1, 1), "<p:ph type=\"ftr\"/>") + textShape("First box") +
                            textShape(" ") + shape(para(run("Second")) + para(run("box")))));
  auto data = slideData(e);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0]["notes"], "Say hello\n\nthen go");
  EXPECT_EQ(data[1]["notes"], "First box\nSecond\nbox");
  EXPECT_EQ(data[2]["notes"], "");
}

TEST(PptxReader, Errors) {
  pptx::PptxParser parser;
  // Finding the prefix at position 0 tests only how the message starts, so the wording after it
  // may change without breaking this test.
  EXPECT_EQ(parser.Parse("just some text, named .pptx").error().rfind("open zip: ", 0), 0u);
  EXPECT_EQ(parser.Parse("").error().rfind("open zip: ", 0), 0u);
  // The archive opens and its list points to slide1.xml, but that part does not exist and the one
  // entry in the slides folder is a text file. With no slide from either source the read fails
  // instead of giving an empty document.
  EXPECT_EQ(parser.Parse(zipOf({{"ppt/presentation.xml", presentationXml(slideList({"rId1"}))},
                                {"ppt/_rels/presentation.xml.rels", relsXml({{"rId1", "slide", "slides/slide1.xml"}})},
                                {"ppt/slides/notaslide.txt", "x"}}))
                .error(),
            "no slides found in pptx");
  // The extension is matched without regard to case, and a second argument of "PK" does not make a
  // .ppt file acceptable.
  EXPECT_TRUE(parser.CanParse("/x/Deck.PPTX", ""));
  EXPECT_FALSE(parser.CanParse("/x/deck.ppt", "PK"));
  EXPECT_EQ(parser.Supported(), std::vector<std::string>{".pptx"});
}

TEST(PptxReader, EntriesPastTheCapsAreWarningsOrErrors) {
  // Each slide inflates to more than the entry cap: both are left out with a
  // warning each, and the document stands without them.
  std::string big = slideXml(textShape(std::string(4000, ' ') + "big"));
  // The 4000 spaces alone put both slides over the 2000 byte cap set below.
  std::string zip = zipOf(slides({big, big}));
  quillmere::zip::Limits limits;
  limits.maxEntrySize = 2000;
  auto r = pptx::readPptx(zip, limits);
  // An oversized part costs only that part: the read still succeeds, here with no blocks at all.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->document.blocks.empty());
  ASSERT_EQ(r->warnings.size(), 2u);
  auto tooLarge = quillmere::core::makeWarning(
      "warn", "unzip", "open ppt/slides/slide1.xml: entry too large: ppt/slides/slide1.xml (more than 2000 bytes)");
  tooLarge.unkept = true;  // a save would not have the slide either
  // The first warning is compared whole, level and stage included; for the second the start of the
  // message and the flag are enough.
  EXPECT_EQ(r->warnings[0], tooLarge);
  EXPECT_EQ(r->warnings[1].message.rfind("open ppt/slides/slide2.xml: ", 0), 0u);
  EXPECT_TRUE(r->warnings[1].unkept);

  quillmere::zip::Limits few;
  // Two slides against a cap of one entry. Unlike an oversized part, too many entries stop the
  // archive from opening, so this is an error and not a warning.
  few.maxEntries = 1;
  EXPECT_EQ(pptx::readPptx(zip, few).error(), "open zip: too many entries (more than 1)");
}

TEST(PptxReader, EachPartIsInflatedOnce) {
  // Twenty slides share one large layout and its master. Under a total cap
  // of the package's own uncompressed size the read only succeeds when no
  // part is inflated twice.
  std::string padding = "<!--" + std::string(50000, 'x') + "-->";
  // The padding sits in an XML comment, so it adds 50000 bytes to the part without adding a shape.
  // The master and the picture carry the same padding.
  std::string layout = slideXml(padding + shape("", xfrm(1, 2, 3, 4), "<p:ph type=\"title\"/>"), "sldLayout");
  std::string master = slideXml(padding + shape(para(run("M")), xfrm(5, 6, 7, 8), "<p:ph type=\"body\"/>"), "sldMaster");
  std::vector<std::string> slideXmls;
  Entries extra{{"ppt/slideLayouts/slideLayout1.xml", layout}, {"ppt/slideMasters/slideMaster1.xml", master},
                {"ppt/media/pic.png", padding}};
  std::string pic = "<p:pic><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr>" + xfrm(0, 0, 1, 1) +
                    "</p:spPr></p:pic>";
  for (int i = 1; i <= 20; ++i) {
    // The title shape has no box and so needs the layout on every slide, and the picture points to
    // the same media part each time. A reader that did not keep what it had inflated would load
    // both twenty times.
    slideXmls.push_back(slideXml(shape(para(run("t")), "", "<p:ph type=\"title\"/>") + pic));
    extra.emplace_back("ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels",
                       relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                {"rId2", "image", "../media/pic.png"}}));
  }
  Entries entries = slides(slideXmls, extra);
  uint64_t total = 0;
  // The cap is exactly the sum of the parts' sizes, so there is no slack for a second copy of a
  // padded part. Adding a part to the test raises the cap with it.
  for (const auto& [name, data] : entries) total += data.size();
  quillmere::zip::Limits limits;
  limits.maxTotalSize = total;
  auto r = pptx::readPptx(zipOf(entries), limits);
  ASSERT_TRUE(r.ok()) << r.error();
  // A part inflated twice would be a warning of its own; the layout is named as not kept.
  for (const auto& w : r->warnings) EXPECT_TRUE(w.unkept) << w.message;
  // Twenty slides with two blocks each: the title's heading and the raw slide block.
  ASSERT_EQ(r->document.blocks.size(), 40u);
  const auto* last = r->document.blocks.back().as<quillmere::core::RawBlock>();
  ASSERT_NE(last, nullptr);
  // The last slide is checked because it would be the first to suffer from a used-up total. A cx
  // of 3 comes from the layout's box, and the next line shows that the shared picture still
  // arrives.
  EXPECT_EQ(last->data["shapes"][0]["cx"], 3);
  EXPECT_EQ(last->data["shapes"][1].value("img", "").rfind("data:image/png;base64,", 0), 0u);
}

}  // namespace

TEST(PptxReader, WhatASaveCannotKeepIsNamed) {
  // Each frame has the same box and differs only in its `uri`, which says what kind of object it
  // holds, and in its content.
  auto frame = [](const std::string& uri, const std::string& inner = "") {
    return "<p:graphicFrame><p:nvGraphicFramePr/><p:xfrm><a:off x=\"10\" y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/>"
           "</p:xfrm><a:graphic><a:graphicData uri=\"" + uri + "\">" + inner + "</a:graphicData></a:graphic></p:graphicFrame>";
  };
  const std::string dml = "http://schemas.openxmlformats.org/drawingml/2006/";
  // An object offered twice: its picture is read once, in the frame's place.
  const std::string ole = frame("http://schemas.openxmlformats.org/presentationml/2006/ole",
                                "<mc:AlternateContent><mc:Choice Requires=\"v\"><p:oleObj/></mc:Choice><mc:Fallback>"
                                "<p:oleObj><p:pic><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr>" +
                                    xfrm(10, 20, 30, 40) + "</p:spPr></p:pic></p:oleObj></mc:Fallback></mc:AlternateContent>");
  // The tree holds two tables, one chart and one embedded object. The unknown 3d-model frame and
  // the content part together make the two "other objects" expected below, and the plain text
  // shape shows that reading goes on after them.
  std::string tree = frame(dml + "table", "<a:tbl/>") + frame(dml + "table") + frame(dml + "chart") + ole +
                     frame("http://example.org/3d-model") + "<p:contentPart r:id=\"rId9\"/>" + textShape("kept");
  // Three timing nodes are present, but only two have a presetClass, and the expected count is two
  // animations. The root node is not one of them.
  std::string timing = "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" nodeType=\"tmRoot\"><p:childTnLst><p:par><p:cTn "
                       "id=\"2\" presetClass=\"entr\"/></p:par><p:par><p:cTn id=\"3\" presetClass=\"emph\"/></p:par>"
                       "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
  std::string slide = slideXml(tree);
  // slideXml has no argument for content after the shape tree, so the timing is inserted before
  // the closing tag.
  slide.insert(slide.find("</p:sld>"), timing);
  std::string layout = slideXml(shape(para(run("prompt")), xfrm(1, 1, 1, 1), "<p:ph type=\"title\"/>"), "sldLayout");
  // This master sets off two separate messages: its picture counts as decoration, and the level
  // inside titleStyle counts as a text style. The plain package at the end has a master with empty
  // style elements, which are not reported.
  std::string master = "<?xml version=\"1.0\"?><p:sldMaster " + kNs + "><p:cSld><p:spTree><p:pic><p:blipFill><a:blip "
                       "r:embed=\"rId1\"/></p:blipFill><p:spPr>" + xfrm(0, 0, 5, 5) + "</p:spPr></p:pic></p:spTree></p:cSld>"
                       "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"ctr\"/></p:titleStyle></p:txStyles></p:sldMaster>";
  // The counts are not simply numbers of files. The single comments part holds two comments and is
  // reported as two, while the .xml and .bin of activeX1 make one control. Of the four media files
  // only the fill and the video are reported. The empty second layout is not counted either.
  Entries extra{
      {"ppt/slides/_rels/slide1.xml.rels", relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                    {"rId2", "image", "../media/preview.png"},
                                                    {"rId3", "image", "../media/fill.png"}})},
      {"ppt/slideLayouts/slideLayout1.xml", layout},
      {"ppt/slideLayouts/slideLayout2.xml", slideXml("", "sldLayout")},  // draws nothing
      {"ppt/slideMasters/slideMaster1.xml", master},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels", relsXml({{"rId1", "image", "../media/logo.png"}})},
      {"ppt/media/preview.png", "PNG"},  // the object's picture: taken
      {"ppt/media/logo.png", "PNG"},     // the master's: its own message
      {"ppt/media/fill.png", "PNG"},     // a picture fill, not read
      {"ppt/media/media1.mp4", "MP4"},
      {"ppt/comments/comment1.xml", "<p:cmLst " + kNs + "><p:cm authorId=\"0\"/><p:cm authorId=\"1\"/></p:cmLst>"},
      {"ppt/commentAuthors.xml", "<p:cmAuthorLst " + kNs + "/>"},
      {"ppt/fonts/font1.fntdata", "F"},
      {"ppt/vbaProject.bin", "V"},
      {"ppt/activeX/activeX1.xml", "<ax/>"},
      {"ppt/activeX/activeX1.bin", "B"},
      {"customXml/item1.xml", "<x/>"},
      {"ppt/tags/tag1.xml", "<x/>"},
      {"ppt/presProps.xml", "<x/>"},
      {"ppt/viewProps.xml", "<x/>"},
      {"docProps/app.xml", "<x/>"},
  };
  auto r = read(slides({slide}, extra));
  std::vector<std::string> got;
  for (const auto& w : r.warnings) {
    EXPECT_TRUE(w.unkept) << w.message;
    EXPECT_EQ(w.level, "warn");
    EXPECT_EQ(w.stage, "map");
    got.push_back(w.message);
  }
  // Comparing the whole list fixes the order and wording of the messages as well as their counts,
  // so an extra, missing or moved warning fails here.
  EXPECT_EQ(got, (std::vector<std::string>{"tables (2) are not kept", "charts (1) are not kept",
                                           "embedded objects (1) are not kept", "other objects (2) are not kept",
                                           "animations (2) are not kept",
                                           "layouts (1) are not kept: only the slides' own look is saved",
                                           "master decoration (shapes, pictures) is not kept",
                                           "master text styles are not kept", "media (2) are not kept",
                                           "comments (2) are not kept", "embedded fonts (1) are not kept",
                                           "macros are not kept", "controls (1) are not kept",
                                           "other parts (2) are not kept"}));
  const auto* block = r.document.blocks.back().as<quillmere::core::RawBlock>();
  ASSERT_NE(block, nullptr);
  const auto& shapes = block->data["shapes"];
  // Two shapes remain from seven items in the tree: the embedded object's picture and the text.
  // Tables, charts and unknown objects leave no placeholder shape behind, and the picture must not
  // appear twice.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]["kind"], "pic");
  EXPECT_EQ(std::vector<int64_t>({shapes[0]["x"], shapes[0]["y"], shapes[0]["cx"], shapes[0]["cy"]}),
            (std::vector<int64_t>{10, 20, 30, 40}));
  EXPECT_EQ(shapes[1]["text"], "kept");

  // What the read carries gives no word: slides with their pictures and
  // notes, an empty layout, a master of shapes only, the package's plumbing.
  auto plain = read(slides({slideXml(textShape("a") + "<p:pic><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill>"
                                                    "<p:spPr>" + xfrm(0, 0, 1, 1) + "</p:spPr></p:pic>")},
                           {{"ppt/slides/_rels/slide1.xml.rels", relsXml({{"rId2", "image", "../media/a.png"}})},
                            {"ppt/media/a.png", "PNG"},
                            {"ppt/slideLayouts/slideLayout1.xml", slideXml("", "sldLayout")},
                            {"ppt/slideMasters/slideMaster1.xml",
                             "<p:sldMaster " + kNs + "><p:cSld><p:spTree>" + textShape("Board") +
                                 "</p:spTree></p:cSld><p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/>"
                                 "</p:txStyles></p:sldMaster>"},
                            {"ppt/presentation.xml", presentationXml("")},
                            {"[Content_Types].xml", "<Types/>"},
                            {"docProps/core.xml", "<x/>"},
                            {"ppt/theme/theme1.xml", "<a:theme " + kNs + "/>"}}));
  // Reports each unexpected warning with its own text, which tells more than a failed check that
  // the list is empty.
  for (const auto& w : plain.warnings) ADD_FAILURE() << w.message;
}

TEST(PptxReader, HiddenSlides) {
  auto withShow = [](const std::string& show) {
    std::string s = slideXml(textShape("t"));
    // The offset 6 is the length of "<p:sld", so the attribute lands between the tag name and the
    // space that follows it, and therefore brings its own leading space.
    return s.replace(s.find("<p:sld ") + 6, 0, " show=\"" + show + "\"");
  };
  auto data = slideData(slides({withShow("0"), withShow("1"), slideXml(textShape("t")), withShow("false")}));
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[0]["hidden"], true);
  // A visible slide has no `hidden` key at all, whether show="1" is written out or the attribute
  // is absent. Both "0" and "false" count as hidden.
  EXPECT_FALSE(data[1].contains("hidden"));
  EXPECT_FALSE(data[2].contains("hidden"));
  EXPECT_EQ(data[3]["hidden"], true);
}

TEST(PptxReader, ADeckPastTheElementCapIsRefused) {
  // Every slide carries a copy of the master's shapes: a thousand of them
  // under 500 empty slides is half a million model objects from a small
  // package.
  std::string shapes;
  // 1001 shapes copied to 500 slides make 500500, just past the limit of 500000. Changing either
  // number means checking that the product still exceeds it.
  for (int i = 0; i < 1001; ++i) shapes += shape(para(run("m")), xfrm(1, 1, 1, 1));
  std::vector<std::string> empty(500, slideXml(""));
  // The slides themselves are empty, so the whole count comes from the master's copies. A cap that
  // looked only at the shapes written in each slide would let this deck through.
  auto r = pptx::readPptx(zipOf(slides(empty, {{"ppt/slideMasters/slideMaster1.xml", slideXml(shapes, "sldMaster")}})));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "presentation too large: more than 500000 shapes");
}
