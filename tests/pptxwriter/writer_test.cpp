// The presentation writer on requests built here: decoding, the package's
// parts, relationships, pictures, links, transitions, notes and the shape tree.
#include <sys/stat.h>

#include "base/base64.h"
#include "helpers.h"

namespace rp = quillmere::renderer::pptx;
using namespace pptxw;

namespace {

// An empty type gives "data:;base64,...", which the table of picture types uses to have the type
// found from the bytes.
std::string dataUrl(const std::string& type, const std::string& bytes) {
  return "data:" + type + ";base64," + quillmere::base::base64Encode(bytes);
}

// Parts is a std::map, so indexing a name it lacks adds an empty string. A search for wanted text
// then fails as it should, but a check that something is absent would pass, so it belongs next to
// one that finds something.
const std::string kSlide1 = "ppt/slides/slide1.xml";
const std::string kRels1 = "ppt/slides/_rels/slide1.xml.rels";

}  // namespace

// Each bad request is tried on two targets: a path with no file, where none may appear, and a file
// with other content, which must keep it. Neither path goes into written(), since no deck is there
// to check.
TEST(PptxWriterDecode, RefusedRequestsLeaveTheTargetAlone) {
  struct Case {
    const char* name;
    std::string request;
    // Only the start has to match, so the parser's own wording may follow. The path in the message
    // counts slides, shapes and stops from 0.
    std::string error;  // prefix
  };
  // The rows cover a wrong type at each level (shape, slide, gradient, stop), text that is not a
  // JSON object, and a request without slides. The last is an error of its own, without the "parse
  // pptx json" prefix, whether the list is empty or missing.
  const std::vector<Case> cases = {
      {"fractional sizePt", oneSlide({box({{"sizePt", 12.5}})}).dump(), "parse pptx json: slides[0].shapes[0].sizePt"},
      {"x as text", oneSlide({box({{"x", "10"}})}).dump(), "parse pptx json: slides[0].shapes[0].x"},
      {"bold as a number", oneSlide({box({{"bold", 1}})}).dump(), "parse pptx json: slides[0].shapes[0].bold"},
      {"runs not a list", oneSlide({box({{"paras", {{{"runs", "x"}}}}})}).dump(), "parse pptx json: "},
      {"not JSON", "{\"slides\": [", "parse pptx json: "},
      {"not an object", "[1,2]", "parse pptx json: "},
      {"hidden as text", R"({"slides":[{"hidden":"yes"}]})", "parse pptx json: slides[0].hidden"},
      {"gradient not an object", R"({"slides":[{"bgGradient":[1]}]})", "parse pptx json: slides[0].bgGradient"},
      {"gradient stop position as text", R"({"slides":[{"bgGradient":{"stops":[{"pos":"0"}]}}]})",
       "parse pptx json: slides[0].bgGradient.stops[0].pos"},
      {"no slides", R"({"slides":[]})", "no slides to write"},
      {"slides missing", R"({"pageW":100})", "no slides to write"},
  };
  for (const auto& c : cases) {
    std::string fresh = newDeckPath();
    auto st = rp::WritePPTX(fresh, c.request);
    ASSERT_FALSE(st.ok()) << c.name;
    EXPECT_EQ(st.error().rfind(c.error, 0), 0u) << c.name << ": " << st.error();
    EXPECT_FALSE(fs::exists(fresh)) << c.name;

    // The second target holds bytes that are no deck, so even a partial write would show.
    std::string existing = newDeckPath();
    ASSERT_TRUE(quillmere::base::writeFile(existing, "old bytes").ok());
    EXPECT_FALSE(rp::WritePPTX(existing, c.request).ok());
    EXPECT_EQ(*quillmere::base::readFile(existing), "old bytes") << c.name;
  }
}

TEST(PptxWriterDecode, UnknownKeysNullsAndWholeFloatsAreAccepted) {
  // A null colour counts as not given, and 20.0 passes as a whole number where the 12.5 of the
  // test above is refused.
  json req = oneSlide({box({{"geom", "ellipse"}, {"ph", "title"}, {"noDecor", true}, {"media", {{"type", "video"}}},
                            {"sizePt", 20.0}, {"color", nullptr}, {"text", "t"}})});
  req["slides"][0]["title"] = "ignored";
  // A number where a layout name might be expected does no harm, because the type of a key that is
  // not read is not looked at.
  req["slides"][0]["layout"] = 7;
  req["extra"] = {1, 2};
  auto parts = deck(req);
  // Sizes are written in hundredths of a point: 20 * 100 = 2000.
  EXPECT_NE(parts[kSlide1].find("sz=\"2000\""), std::string::npos);
  EXPECT_NE(parts[kSlide1].find("prst=\"rect\""), std::string::npos) << "geom is not read";
}

TEST(PptxWriterPackage, PageSizesDefaultAndStayInTheFormatsRange) {
  // Zero and negative sizes give the default page, 12192000 by 6858000. Other values are moved to
  // the nearest limit: 100 rises to 914400 and 99999999999 falls to 51206400. In the null row the
  // keys are left out of the request altogether.
  struct Case {
    json w, h;
    std::string want;
  } cases[] = {
      {0, -5, "cx=\"12192000\" cy=\"6858000\""},
      {9144000, 6858000, "cx=\"9144000\" cy=\"6858000\""},
      {100, 99999999999LL, "cx=\"914400\" cy=\"51206400\""},
      {nullptr, nullptr, "cx=\"12192000\" cy=\"6858000\""},
  };
  for (const auto& c : cases) {
    json req = oneSlide(json::array());
    // The comma makes this one statement, so both keys are set or neither; a row must have both
    // values null or none.
    if (!c.w.is_null()) req["pageW"] = c.w, req["pageH"] = c.h;
    auto pres = deck(req)["ppt/presentation.xml"];
    EXPECT_NE(pres.find("<p:sldSz " + c.want + "/>"), std::string::npos) << pres;
  }
}

TEST(PptxWriterPackage, SlideIdsRelationshipsAndFixedParts) {
  // An empty brace makes the shapes null, so this also shows that a slide without a shape list is
  // accepted.
  json req = {{"slides", json::array({slideWith({}), slideWith({}), slideWith({})})}};
  auto parts = deck(req);
  const auto& pres = parts["ppt/presentation.xml"];
  // Slide ids start at 256, the lowest the format allows, and relationship ids at rId4: slide n
  // gets id 255 + n and rId 3 + n, so slide 3 has 258 and rId6.
  EXPECT_NE(pres.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId4\"/><p:sldId id=\"257\" r:id=\"rId5\"/>"
                      "<p:sldId id=\"258\" r:id=\"rId6\"/></p:sldIdLst>"),
            std::string::npos);
  EXPECT_EQ(pres.find("notesMaster"), std::string::npos) << "no notes, no notes master";
  const auto& rels = parts["ppt/_rels/presentation.xml.rels"];
  EXPECT_NE(rels.find("Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" "
                      "Target=\"slides/slide3.xml\""),
            std::string::npos);
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                           "ppt/theme/theme1.xml", "ppt/slideMasters/slideMaster1.xml",
                           "ppt/slideLayouts/slideLayout1.xml", "ppt/slides/slide3.xml"})
    EXPECT_TRUE(parts.count(name)) << name;
  // A prefix test: the root element must follow the XML declaration directly, with no line break
  // between them.
  EXPECT_EQ(parts["ppt/slides/slide1.xml"].rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><p:sld ", 0),
            0u);
  EXPECT_NE(parts["ppt/theme/theme1.xml"].find("<a:accent1><a:srgbClr val=\"4F46E5\"/>"), std::string::npos);
}

TEST(PptxWriterPackage, Backgrounds) {
  // This url() has quotes around its address; the test of picture numbering uses one without, and
  // both forms are read.
  std::string jpeg = "url(\"" + dataUrl("image/jpeg", kJpeg) + "\")";
  // White in any spelling writes no background, and neither does a colour that cannot be read or a
  // picture given by a web address. Three digits are doubled, so #abc becomes AABBCC.
  struct Case {
    std::string bg, want;  // "" = no p:bg
  } cases[] = {
      {"#FFF", ""},
      {"ffffff", ""},
      {"  #ffffff  ", ""},
      {"red", ""},
      {"#12345g", ""},
      {"url(https://example.com/a.png)", ""},
      {"#1e293b", "<a:srgbClr val=\"1E293B\"/>"},
      {"#abc", "<a:srgbClr val=\"AABBCC\"/>"},
      {jpeg, "<a:blip r:embed=\"rIdM1\"/>"},
  };
  for (const auto& c : cases) {
    json slide = {{"bg", c.bg}};
    auto parts = deck({{"slides", {slide}}});
    const auto& xml = parts[kSlide1];
    if (c.want.empty()) {
      EXPECT_EQ(xml.find("<p:bg>"), std::string::npos) << c.bg;
    } else {
      // The background has to be the first child of p:cSld; the format fixes that order.
      EXPECT_NE(xml.find("<p:cSld><p:bg><p:bgPr>"), std::string::npos) << c.bg;
      EXPECT_NE(xml.find(c.want), std::string::npos) << c.bg;
    }
  }
  auto parts = deck({{"slides", {{{"bg", jpeg}}}}});
  EXPECT_TRUE(parts.count("ppt/media/image1.jpeg"));
  // The picture is stored byte for byte, not encoded again.
  EXPECT_EQ(parts["ppt/media/image1.jpeg"], kJpeg);
}

TEST(PptxWriterPackage, GradientBackgroundsAndHiddenSlides) {
  auto stops = [](json list) { return json{{"angle", 90}, {"stops", std::move(list)}}; };
  // Used by two rows: the second gives the same stops in reverse with an unreadable one between
  // them, and must end up with the same list.
  const std::string two = "<a:gs pos=\"0\"><a:srgbClr val=\"112233\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
                          "val=\"AABBCC\"/></a:gs>";
  // Angles are written in 60000ths of a degree, brought into 0..360: 90 gives 5400000, and -45.5
  // becomes 314.5, which gives 18870000. Positions are in thousandths of a percent: 37.25 gives
  // 37250, -5 is raised to 0 and 250 lowered to 100000. A gradient needs two readable stops; with
  // fewer, the plain bg colour is used if there is one.
  struct Case {
    const char* name;
    json slide;
    std::string want;  // inside p:bgPr; "" = no p:bg
  } cases[] = {
      {"two stops", {{"bg", "#112233"}, {"bgGradient", stops({{{"pos", 0}, {"color", "#112233"}}, {{"pos", 100}, {"color", "#abc"}}})}},
       "<a:gradFill rotWithShape=\"1\"><a:gsLst>" + two + "</a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>"},
      {"in order of position, unreadable colours left out",
       {{"bgGradient", {{"angle", -45.5}, {"stops", {{{"pos", 100}, {"color", "#AABBCC"}}, {{"pos", 50}, {"color", "red"}},
                                                      {{"pos", 0}, {"color", "112233"}}}}}}},
       "<a:gsLst>" + two + "</a:gsLst><a:lin ang=\"18870000\" scaled=\"0\"/>"},
      {"positions kept inside 0..100 %", {{"bgGradient", stops({{{"pos", -5}, {"color", "#112233"}}, {{"pos", 37.25}, {"color", "#AABBCC"}},
                                                                  {{"pos", 250}, {"color", "#000000"}}})}},
       "<a:gs pos=\"0\"><a:srgbClr val=\"112233\"/></a:gs><a:gs pos=\"37250\"><a:srgbClr val=\"AABBCC\"/></a:gs>"
       "<a:gs pos=\"100000\">"},
      {"one readable stop: the colour", {{"bg", "#1e293b"}, {"bgGradient", stops({{{"pos", 0}, {"color", "#1e293b"}}, {{"pos", 100}}})}},
       "<a:solidFill><a:srgbClr val=\"1E293B\"/></a:solidFill>"},
      {"no stops, no colour", {{"bgGradient", stops(json::array())}}, ""},
  };
  for (const auto& c : cases) {
    auto xml = deck({{"slides", {c.slide}}})[kSlide1];
    if (c.want.empty()) {
      EXPECT_EQ(xml.find("<p:bg>"), std::string::npos) << c.name;
      continue;
    }
    EXPECT_NE(xml.find("<p:cSld><p:bg><p:bgPr>"), std::string::npos) << c.name;
    EXPECT_NE(xml.find(c.want), std::string::npos) << c.name << "\n" << xml.substr(0, 900);
  }
  // A picture background wins over a gradient.
  json picture = {{"bg", "url(\"" + dataUrl("image/png", kPng) + "\")"},
                  {"bgGradient", stops({{{"pos", 0}, {"color", "#112233"}}, {{"pos", 100}, {"color", "#AABBCC"}}})}};
  auto pic = deck({{"slides", {picture}}})[kSlide1];
  EXPECT_NE(pic.find("<a:blip r:embed=\"rIdM1\"/>"), std::string::npos);
  // The slide has no shapes, so a gradFill anywhere in it could only come from the background.
  EXPECT_EQ(pic.find("gradFill"), std::string::npos);

  // Hidden, not hidden and not stated: only the first may write the attribute, because a slide is
  // shown by default.
  auto parts = deck({{"slides", {{{"hidden", true}}, {{"hidden", false}}, json::object()}}});
  EXPECT_NE(parts[kSlide1].find("<p:sld xmlns:a"), std::string::npos);
  // show is the last attribute of the start tag, with p:cSld right behind it.
  EXPECT_NE(parts[kSlide1].find(" show=\"0\"><p:cSld>"), std::string::npos);
  EXPECT_EQ(parts["ppt/slides/slide2.xml"].find("show="), std::string::npos);
  EXPECT_EQ(parts["ppt/slides/slide3.xml"].find("show="), std::string::npos);
}

TEST(PptxWriterPackage, PicturesAreNumberedAcrossTheDeckBackgroundsLast) {
  json pic1 = {{"kind", "pic"}, {"x", 0}, {"y", 0}, {"cx", 10}, {"cy", 10}, {"img", dataUrl("image/png", kPng)}};
  json pic2 = pic1;
  pic2["img"] = dataUrl("image/jpeg", kJpeg);
  // The first slide holds a picture and a background picture, the second a picture only. Shape
  // pictures of both slides are numbered first, 1 and 2, and the background then gets 3, although
  // it belongs to slide 1.
  json s1 = slideWith({pic1});
  s1["bg"] = "url(" + dataUrl("image/png", kPng) + ")";
  json req = {{"slides", {s1, slideWith({pic2})}}};
  auto parts = deck(req);
  EXPECT_TRUE(parts.count("ppt/media/image1.png"));
  EXPECT_TRUE(parts.count("ppt/media/image2.jpeg"));
  EXPECT_TRUE(parts.count("ppt/media/image3.png"));
  const auto& rels1 = parts[kRels1];
  // The relationship id carries the deck-wide picture number, so slide 1 has rIdM1 and rIdM3 and
  // the gap is expected: number 2 belongs to slide 2.
  size_t m1 = rels1.find("Id=\"rIdM1\""), m3 = rels1.find("Id=\"rIdM3\"");
  ASSERT_NE(m1, std::string::npos);
  ASSERT_NE(m3, std::string::npos);
  EXPECT_LT(m1, m3);
  EXPECT_EQ(rels1.find("rIdM2"), std::string::npos);
  EXPECT_NE(rels1.find("Target=\"../media/image3.png\""), std::string::npos);
  EXPECT_NE(parts["ppt/slides/_rels/slide2.xml.rels"].find("Id=\"rIdM2\""), std::string::npos);
}

TEST(PptxWriterPackage, PictureTypesComeFromTheirTypeOrTheirBytes) {
  // A picture type that is known decides the extension. For application/octet-stream or no type
  // the bytes decide, and bytes that match nothing are stored as .bin. Each extension used needs
  // its Default entry among the content types, or the package would not be valid.
  struct Case {
    std::string type, bytes, part, contentType;
  } cases[] = {
      {"image/x-emf", emfBytes(), "ppt/media/image1.emf", "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"},
      {"image/x-wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(20, 'w'), "ppt/media/image1.wmf",
       "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"},
      {"image/tiff", std::string("II*\0", 4) + "tiffdata", "ppt/media/image1.tiff",
       "<Default Extension=\"tiff\" ContentType=\"image/tiff\"/>"},
      {"application/octet-stream", emfBytes(), "ppt/media/image1.emf", "Extension=\"emf\""},
      {"application/octet-stream", kJpeg, "ppt/media/image1.jpeg", "Extension=\"jpeg\""},
      {"", kPng, "ppt/media/image1.png", "Extension=\"png\""},
      {"application/octet-stream", "not a picture at all", "ppt/media/image1.bin",
       "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>"},
      {"image/svg+xml", "<svg/>", "ppt/media/image1.svg", "Extension=\"svg\""},
  };
  for (const auto& c : cases) {
    json pic = {{"kind", "pic"}, {"x", 0}, {"y", 0}, {"cx", 10}, {"cy", 10}, {"img", dataUrl(c.type, c.bytes)}};
    auto parts = deck(oneSlide({pic}));
    ASSERT_TRUE(parts.count(c.part)) << c.type;
    EXPECT_EQ(parts[c.part], c.bytes) << c.type;
    EXPECT_NE(parts["[Content_Types].xml"].find(c.contentType), std::string::npos) << c.type;
    // The picture is placed on the slide even where its type was not recognised.
    EXPECT_NE(parts[kSlide1].find("<p:pic>"), std::string::npos) << c.type;
  }
}

TEST(PptxWriterPackage, DataUrlsDecodeUrlSafeAndWrappedPayloads) {
  std::string bytes = kPng + "\xfb\xff\xfe";  // "+" and "/" in the standard alphabet
  std::string std64 = quillmere::base::base64Encode(bytes);
  std::string url64 = std64;
  // Turns the standard alphabet into the URL-safe one, which differs only in these two characters.
  for (char& c : url64) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // The break comes after 10 characters, inside a group of four, so the decoder has to skip line
  // ends in the middle of a group and not just between groups.
  std::string wrapped = std64.substr(0, 10) + "\r\n" + std64.substr(10);
  for (const auto& payload : {std64, url64, wrapped, "  " + std64 + " "}) {
    auto pic = rp::decodeDataURL("data:image/png;base64," + payload);
    ASSERT_TRUE(pic.has_value()) << payload;
    EXPECT_EQ(pic->data, bytes);
    EXPECT_EQ(pic->ext, "png");
  }
  // Refused are an empty payload, characters outside the alphabet, a missing "data:", a capital in
  // the scheme and a URL without a payload. The result is then no value, not an empty picture.
  for (const char* bad : {"data:image/png;base64,", "data:image/png;base64,@@@@", "image/png;base64,AAAA",
                          "Data:image/png;base64,AAAA", "data:image/png"})
    EXPECT_FALSE(rp::decodeDataURL(bad).has_value()) << bad;
}

TEST(PptxWriterPackage, UndecodablePicturesAreLeftOutWithoutShiftingIds) {
  // The payload is no base64, so the shape is dropped while the rest of the slide is written.
  json bad = {{"kind", "pic"}, {"x", 0}, {"y", 0}, {"cx", 10}, {"cy", 10}, {"img", "data:image/png;base64,%%%"}};
  json req = oneSlide({box(), bad, box()});
  auto xml = deck(req)[kSlide1];
  EXPECT_EQ(xml.find("<p:pic>"), std::string::npos);
  // The shape at index i gets id 10 + i and the name "Shape i+1", counted over the request's list.
  // The dropped picture at index 1 would have had 11, so the third shape keeps 12 and "Shape 3".
  EXPECT_NE(xml.find("<p:cNvPr id=\"10\" name=\"Shape 1\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<p:cNvPr id=\"12\" name=\"Shape 3\"/>"), std::string::npos);
}

TEST(PptxWriterPackage, OneRelationshipPerLinkTarget) {
  // The first three links are one target once the spaces around the second are trimmed; the fourth
  // is another. Four linked shapes therefore need two relationships.
  json req = oneSlide({box({{"link", "https://a.example/?x=1&y=2"}, {"text", "one"}}),
                       box({{"link", " https://a.example/?x=1&y=2 "}, {"text", "two"}}),
                       box({{"link", "https://a.example/?x=1&y=2"}, {"text", "three"}}),
                       box({{"link", "mailto:b@example.com"}, {"text", "four"}})});
  auto parts = deck(req);
  const auto& rels = parts[kRels1];
  EXPECT_EQ(count(rels, "relationships/hyperlink"), 2u);
  // The ampersand is escaped in the XML attribute, and TargetMode marks the address as lying
  // outside the package.
  EXPECT_NE(rels.find("Id=\"rIdH1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                      "hyperlink\" Target=\"https://a.example/?x=1&amp;y=2\" TargetMode=\"External\""),
            std::string::npos)
      << rels;
  EXPECT_NE(rels.find("Id=\"rIdH2\""), std::string::npos);
  // Each shape still has its own link element; the three with the same target point to the same
  // id.
  EXPECT_EQ(count(parts[kSlide1], "<a:hlinkClick r:id=\"rIdH1\"/>"), 3u);
  EXPECT_EQ(count(parts[kSlide1], "<a:hlinkClick r:id=\"rIdH2\"/>"), 1u);
}

TEST(PptxWriterPackage, Transitions) {
  // Names match whatever their case and the spaces around them, as "Push" and " MORPH " show; an
  // unknown name gives "" and so no transition. Morph is an extension of the format, so it is
  // wrapped with a fade as the fallback for programs that do not know it.
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"cut", "<p:transition spd=\"med\"><p:cut/></p:transition>"},
      {"fade", "<p:transition spd=\"med\"><p:fade/></p:transition>"},
      {"Push", "<p:transition spd=\"med\"><p:push dir=\"u\"/></p:transition>"},
      {"wipe", "<p:transition spd=\"med\"><p:wipe dir=\"d\"/></p:transition>"},
      {"cover", "<p:transition spd=\"med\"><p:cover dir=\"d\"/></p:transition>"},
      {"zoom", "<p:transition spd=\"med\"><p:zoom/></p:transition>"},
      {" MORPH ", "<p159:morph option=\"byObject\"/></p:transition></mc:Choice><mc:Fallback>"
                  "<p:transition spd=\"med\"><p:fade/></p:transition></mc:Fallback>"},
      {"split", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto got = rp::transitionXML(c.name);
    if (c.want.empty())
      EXPECT_EQ(got, "") << c.name;
    else
      EXPECT_NE(got.find(c.want), std::string::npos) << c.name << ": " << got;
  }
  json s = slideWith({});
  s["transition"] = "morph";
  auto xml = deck({{"slides", {s}}})[kSlide1];
  // The transition has to come after p:clrMapOvr, in the order the format's schema sets for p:sld.
  EXPECT_NE(xml.find("</p:clrMapOvr><mc:AlternateContent"), std::string::npos);
}

TEST(PptxWriterPackage, SpeakerNotesGetANotesSlide) {
  json s1 = slideWith({});
  s1["notes"] = "First line & more\n\nthird <line>";
  json s2 = slideWith({});
  json s3 = slideWith({});
  s3["notes"] = "Slide three";
  // Slides 1 and 3 have notes and slide 2 has none. A notes slide takes the number of its slide,
  // not the next free one, so there is a notesSlide3 but no notesSlide2.
  auto parts = deck({{"slides", {s1, s2, s3}}});
  ASSERT_TRUE(parts.count("ppt/notesSlides/notesSlide1.xml"));
  EXPECT_FALSE(parts.count("ppt/notesSlides/notesSlide2.xml"));
  ASSERT_TRUE(parts.count("ppt/notesSlides/notesSlide3.xml"));
  const auto& notes = parts["ppt/notesSlides/notesSlide1.xml"];
  EXPECT_NE(notes.find("<p:ph type=\"body\" idx=\"1\"/>"), std::string::npos);
  // Each line of the notes is a paragraph. The blank line becomes an empty <a:p/> and is not
  // dropped, and & and < are escaped.
  EXPECT_NE(notes.find("<a:t>First line &amp; more</a:t></a:r></a:p><a:p/><a:p><a:r><a:rPr lang=\"en-US\"/>"
                       "<a:t>third &lt;line&gt;</a:t>"),
            std::string::npos)
      << notes;
  EXPECT_NE(parts[kRels1].find("Target=\"../notesSlides/notesSlide1.xml\""), std::string::npos);
  EXPECT_EQ(parts["ppt/slides/_rels/slide2.xml.rels"].find("notesSlide"), std::string::npos);
  // The link runs both ways: the slide names its notes slide, and the notes slide names its slide
  // and the notes master.
  const auto& back = parts["ppt/notesSlides/_rels/notesSlide3.xml.rels"];
  EXPECT_NE(back.find("Target=\"../slides/slide3.xml\""), std::string::npos);
  EXPECT_NE(back.find("Target=\"../notesMasters/notesMaster1.xml\""), std::string::npos);
  // The three slides use rId4 to rId6, so the notes master takes the next id, 7. With another
  // number of slides it would move.
  EXPECT_NE(parts["ppt/presentation.xml"].find("<p:notesMasterIdLst><p:notesMasterId r:id=\"rId7\"/>"),
            std::string::npos);
  EXPECT_NE(parts["ppt/_rels/presentation.xml.rels"].find("Id=\"rId7\""), std::string::npos);
  // The notes master needs a theme part of its own beside the slide master's theme1.xml.
  EXPECT_TRUE(parts.count("ppt/theme/theme2.xml"));
  const auto& types = parts["[Content_Types].xml"];
  EXPECT_NE(types.find("PartName=\"/ppt/notesSlides/notesSlide3.xml\""), std::string::npos);
  EXPECT_NE(types.find("PartName=\"/ppt/notesMasters/notesMaster1.xml\""), std::string::npos);
}

TEST(PptxWriterShapes, GroupsIdsAndBoundingBoxes) {
  auto at = [](int64_t x, int64_t y, int64_t cx, int64_t cy, const char* g) {
    return json{{"kind", "text"}, {"x", x}, {"y", y}, {"cx", cx}, {"cy", cy}, {"groupId", g}};
  };
  // Only neighbours with the same id are joined. The list g1, g1, none, g2, g1 gives three groups:
  // the first two shapes, the fourth and the fifth. The last g1 does not join the first, because
  // other shapes stand between them.
  json shapes = {at(100, 100, 200, 50, "g1"), at(400, 20, 100, 100, "g1"), at(0, 0, 5, 5, ""),
                 at(0, 0, 5, 5, "g2"), at(0, 0, 5, 5, "g1")};
  auto xml = deck(oneSlide(shapes))[kSlide1];
  // Ids must be unique within the slide. Shapes count up from 10, and the three groups have 1005
  // plus the index of their first member, 0, 3 and 4, so the two groups made from g1 do not share
  // one.
  for (const char* id : {"1005\" name=\"Group", "1008\" name=\"Group", "1009\" name=\"Group", "10\" name=\"Shape 1",
                         "11\" name=\"Shape 2", "12\" name=\"Shape 3", "13\" name=\"Shape 4", "14\" name=\"Shape 5"})
    EXPECT_NE(xml.find(std::string("<p:cNvPr id=\"") + id + "\"/>"), std::string::npos) << id;
  // The box around both members: x runs from 100 to max(300, 500) = 500, which is 400 wide, and y
  // from 20 to max(150, 120) = 150, which is 130 high. The child offset and extent equal the outer
  // ones, so members keep their slide coordinates unscaled.
  EXPECT_NE(xml.find("<a:xfrm><a:off x=\"100\" y=\"20\"/><a:ext cx=\"400\" cy=\"130\"/><a:chOff x=\"100\" y=\"20\"/>"
                     "<a:chExt cx=\"400\" cy=\"130\"/></a:xfrm>"),
            std::string::npos);
  EXPECT_EQ(count(xml, "<p:grpSp>"), 3u);
  // The group's members sit inside it, the plain shape between the groups outside.
  size_t firstEnd = xml.find("</p:grpSp>"), plain = xml.find("name=\"Shape 3\"");
  EXPECT_LT(xml.find("name=\"Shape 2\""), firstEnd);
  EXPECT_GT(plain, firstEnd);
}

TEST(PptxWriterShapes, RotationOutlinesFillsAndEffects) {
  struct Case {
    const char* name;
    json shape;
    // Each string in want has to be found in the slide and none in absent; either list may be
    // empty.
    std::vector<std::string> want, absent;
  };
  // Rotation is in 60000ths of a degree and keeps its sign: -45.5 gives -2730000. A tiny angle
  // rounds to 0 but still writes the attribute, which an exact 0 does not. Line widths are in EMU,
  // 12700 to the point: 1.5 gives 19050, 0 counts as 1 pt and 5000 is cut to 1584 pt, 20116800.
  // RREEDD is what "red" would become if it were doubled like #abc. A shape gradient needs two
  // colours and ignores a third.
  const std::vector<Case> cases = {
      {"rot 90", box({{"rotation", 90}}), {"<a:xfrm rot=\"5400000\">"}, {}},
      {"rot -45.5", box({{"rotation", -45.5}}), {"<a:xfrm rot=\"-2730000\">"}, {}},
      {"rot tiny", box({{"rotation", 0.000001}}), {"<a:xfrm rot=\"0\">"}, {}},
      {"rot 0", box({{"rotation", 0}}), {"<a:xfrm><a:off"}, {"rot="}},
      {"line #000 w0", box({{"lineColor", "#000"}, {"lineWpt", 0}}),
       {"<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/>"}, {}},
      {"line 1.5", box({{"lineColor", "#000"}, {"lineWpt", 1.5}}), {"<a:ln w=\"19050\">"}, {}},
      {"line huge", box({{"lineColor", "#000"}, {"lineWpt", 5000}}), {"<a:ln w=\"20116800\">"}, {}},
      {"no line colour", box({{"lineWpt", 3}}), {"<a:ln><a:noFill/></a:ln>"}, {}},
      {"line red", box({{"lineColor", "red"}}), {"<a:ln><a:noFill/></a:ln>"}, {"RREEDD"}},
      {"fill", box({{"fill", "#ff0000"}}), {"</a:prstGeom><a:solidFill><a:srgbClr val=\"FF0000\"/>"}, {}},
      {"fill red", box({{"fill", "red"}}), {"</a:prstGeom><a:noFill/>"}, {"RREEDD"}},
      {"fill none", box({{"fill", "none"}}), {"</a:prstGeom><a:noFill/>"}, {}},
      {"gradient of one", box({{"fill", "#00ff00"}, {"gradient", "112233"}}), {"val=\"00FF00\""}, {"gradFill"}},
      {"gradient of three", box({{"gradient", "#abc, #def, 123456"}}),
       {"<a:gs pos=\"0\"><a:srgbClr val=\"AABBCC\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"DDEEFF\"/></a:gs>"
        "</a:gsLst><a:lin ang=\"5400000\" scaled=\"1\"/>"},
       {"123456"}},
      {"glow and shadow", box({{"glow", true}, {"shadow", true}}),
       {"<a:effectLst><a:glow rad=\"76200\"><a:srgbClr val=\"6366F1\"/></a:glow><a:outerShdw blurRad=\"50800\" "
        "dist=\"38100\" dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"40000\"/>"},
       {}},
      {"glow colour", box({{"glow", true}, {"glowColor", "#f00"}}), {"<a:glow rad=\"76200\"><a:srgbClr val=\"FF0000\"/>"},
       {"outerShdw"}},
      {"no effects", box(), {}, {"effectLst"}},
      {"anchors", box({{"vanchor", "b"}}), {"<a:bodyPr anchor=\"b\"/>"}, {}},
      {"anchor word", box({{"vanchor", "middle"}}), {"<a:bodyPr anchor=\"ctr\"/>"}, {}},
      {"type", box({{"type", "Rounded"}}), {"prst=\"roundRect\""}, {}},
  };
  for (const auto& c : cases) {
    // Each row gets a deck of its own with one shape, so the strings in absent can be searched for
    // in the whole slide.
    auto xml = deck(oneSlide({c.shape}))[kSlide1];
    for (const auto& w : c.want) EXPECT_NE(xml.find(w), std::string::npos) << c.name << ": " << w << "\n" << xml;
    for (const auto& a : c.absent) EXPECT_EQ(xml.find(a), std::string::npos) << c.name << ": " << a;
  }
}

TEST(PptxWriterShapes, TextPathOneParagraphPerLine) {
  // Text is split at "\n" and an empty line keeps its paragraph but gets no run: "A\n\nB" gives 3
  // paragraphs and 2 runs, and the newline at the end of "x\n" opens a second, empty one. Empty
  // text still has one paragraph, as the format requires in a text body.
  struct Case {
    std::string text;
    size_t paragraphs, runs;
  } cases[] = {{"", 1, 0}, {"one", 1, 1}, {"one\ntwo", 2, 2}, {"A\n\nB", 3, 2}, {"x\n", 2, 1}};
  for (const auto& c : cases) {
    auto xml = deck(oneSlide({box({{"text", c.text}})}))[kSlide1];
    // The closing ">" in the search text keeps <a:pPr> from being counted as a paragraph.
    EXPECT_EQ(count(xml, "<a:p>"), c.paragraphs) << c.text;
    EXPECT_EQ(count(xml, "<a:r>"), c.runs) << c.text;
  }
  auto xml = deck(oneSlide({box({{"text", "a<b & c"}, {"bold", true}, {"italic", true}, {"underline", true},
                                 {"color", "#abc"}, {"align", "r"}})}))[kSlide1];
  // The shape gives no size, so the default of 18 pt is written as 1800.
  EXPECT_NE(xml.find("<a:p><a:pPr algn=\"r\"/><a:r><a:rPr lang=\"en-US\" sz=\"1800\" b=\"1\" i=\"1\" u=\"sng\">"
                     "<a:solidFill><a:srgbClr val=\"AABBCC\"/></a:solidFill></a:rPr><a:t>a&lt;b &amp; c</a:t>"),
            std::string::npos)
      << xml;
}

TEST(PptxWriterShapes, RunsAndParagraphProperties) {
  // The shape's size and colour serve runs that have none of their own. The paragraphs cover own
  // and inherited values, a run with empty text, a paragraph whose runs are null, and a size far
  // out of range.
  json shape = box({{"sizePt", 12},
                    {"color", "#111111"},
                    {"font", "Arial"},
                    {"paras",
                     {{{"align", "c"},
                       {"runs",
                        {{{"text", "big"}, {"sizePt", 24}, {"font", "'Noto Serif'"}, {"bold", true}},
                         {{"text", "plain"}, {"color", "#f00"}, {"font", "+mn-lt"}},
                         {{"text", ""}}}}},
                      {{"align", "center"}, {"runs", nullptr}},
                      {{"runs", {{{"text", "huge"}, {"sizePt", 5000}}, {{"text", "line\nbreak"}}}}}}}});
  auto xml = deck(oneSlide({shape}))[kSlide1];
  // "big" has its own size but no colour, so it takes the shape's 111111; the quotes around its
  // font name are removed.
  EXPECT_NE(xml.find("<a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" sz=\"2400\" b=\"1\"><a:solidFill><a:srgbClr "
                     "val=\"111111\"/></a:solidFill><a:latin typeface=\"Noto Serif\"/></a:rPr><a:t>big</a:t>"),
            std::string::npos)
      << xml;
  // "plain" is the reverse case: its own colour, and the shape's 12 pt as 1200.
  EXPECT_NE(xml.find("<a:rPr lang=\"en-US\" sz=\"1200\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                     "</a:rPr><a:t>plain</a:t>"),
            std::string::npos);
  EXPECT_NE(xml.find("<a:p><a:pPr/></a:p>"), std::string::npos)
      << "a paragraph without runs stays, and an alignment word not known is none";
  // 5000 pt is cut to 4000 pt, which is 400000 in hundredths.
  EXPECT_NE(xml.find("sz=\"400000\""), std::string::npos) << "run sizes stay in range";
  // A newline inside a run stays in its text; only the shape's plain "text" is split into
  // paragraphs.
  EXPECT_NE(xml.find("<a:t>line\nbreak</a:t>"), std::string::npos);
  // Five runs are given and four are written: the one with empty text is left out.
  EXPECT_EQ(count(xml, "<a:r>"), 4u);
  EXPECT_EQ(count(xml, "<a:latin"), 1u) << "theme fonts and the shape font are not written";

  // A size of 0 counts as not given, so the default size and colour are used.
  auto def = deck(oneSlide({box({{"text", "x"}, {"sizePt", 0}})}))[kSlide1];
  EXPECT_NE(def.find("sz=\"1800\"><a:solidFill><a:srgbClr val=\"1F2937\"/>"), std::string::npos);
}

TEST(PptxWriterShapes, ParagraphPropertiesTable) {
  // The left margin is 285750 for each level, counted from 1: indent 2 gives 3 * 285750 = 857250,
  // and a negative indent counts as 0. numbered alone is enough to make a list, and with both
  // flags set the number wins over the bullet. A line height of 1.5 is written as 150000, while 0
  // and 1 write no spacing at all.
  struct Case {
    const char* align;
    bool bullet, numbered;
    int64_t indent;
    double lineHeight;
    std::string want;
  } cases[] = {
      {"l", false, false, 0, 1, "<a:pPr algn=\"l\"/>"},
      {"c", false, false, 0, 0, "<a:pPr algn=\"ctr\"/>"},
      {"center", false, false, 0, 0, "<a:pPr/>"},
      {"", false, false, 0, 0, "<a:pPr/>"},  // inherited: the master's text styles are empty, so left
      {"", true, false, 0, 0, "<a:pPr marL=\"285750\" indent=\"-285750\"><a:buFont"},
      {"r", false, false, 0, 1.5, "<a:pPr algn=\"r\"><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc></a:pPr>"},
      {"l", true, false, 2, 0,
       "<a:pPr marL=\"857250\" indent=\"-285750\" algn=\"l\"><a:buFont typeface=\"Arial\"/><a:buChar "
       "char=\"\u2022\"/></a:pPr>"},
      {"l", true, true, 0, 0,
       "<a:pPr marL=\"285750\" indent=\"-285750\" algn=\"l\"><a:buFont typeface=\"Arial\"/><a:buAutoNum "
       "type=\"arabicPeriod\"/></a:pPr>"},
      {"l", false, true, -3, 0, "<a:pPr marL=\"285750\" indent=\"-285750\" algn=\"l\">"},
  };
  for (const auto& c : cases) {
    auto got = rp::paraPrXML(c.align, c.bullet, c.numbered, c.indent, c.lineHeight);
    // Only the start is compared, so a row may stop at the part it is about, as the one ending in
    // <a:buFont does.
    EXPECT_EQ(got.rfind(c.want, 0), 0u) << got;
  }
}

TEST(PptxWriterShapes, NamesColoursAndFonts) {
  // Shape names match in any case. One that is not known, or is empty, gives a plain rectangle, so
  // a shape is not lost for its name.
  const std::vector<std::pair<std::string, std::string>> geoms = {
      {"rounded", "roundRect"}, {"ROUNDRECT", "roundRect"}, {"FlowOffPage", "flowChartOffpageConnector"},
      {"rect", "rect"},         {"octagon", "rect"},        {"", "rect"},
      {"star", "star5"},        {"callout", "wedgeRectCallout"}, {"cylinder", "can"},
      {"lightning", "lightningBolt"}, {"upDownArrow", "upDownArrow"}, {"flowdoc", "flowChartDocument"}};
  for (const auto& [in, out] : geoms) EXPECT_EQ(rp::prstGeom(in), out) << in;
  // Accepted are three or six hex digits with at most one "#" and spaces around them; the result
  // is six capitals without the "#". Anything else gives "", which callers treat as no colour.
  const std::vector<std::pair<std::string, std::string>> colours = {
      {"#abc", "AABBCC"}, {" ff0000 ", "FF0000"}, {"#1e293b", "1E293B"}, {"red", ""}, {"##abc", ""},
      {"12345g", ""},     {"#abcd", ""},          {"", ""},               {"none", ""}};
  for (const auto& [in, out] : colours) EXPECT_EQ(rp::normColor(in), out) << in;
  // Theme references and generic families such as sans-serif give "", so no font is written for
  // them. Quotes and outer spaces are removed, and a name with nothing left is also "".
  const std::vector<std::pair<std::string, std::string>> fonts = {
      {"+mn-lt", ""}, {"sans-serif", ""}, {"Serif", ""}, {"'Noto Serif'", "Noto Serif"}, {" \"Arial\" ", "Arial"},
      {"\"\"", ""}};
  for (const auto& [in, out] : fonts) EXPECT_EQ(rp::normFont(in), out) << in;
}

TEST(PptxWriterPackage, MasterShapesWithoutPictures) {
  json title = box({{"text", "On every slide"}});
  json pic = {{"kind", "pic"}, {"x", 0}, {"y", 0}, {"cx", 10}, {"cy", 10}, {"img", dataUrl("image/png", kPng)}};
  json s = slideWith({});
  s["masterShapes"] = {title, pic};
  auto parts = deck({{"slides", {s}}});
  const auto& master = parts["ppt/slideMasters/slideMaster1.xml"];
  // Shapes on the master are numbered from 90000, well away from the 10 and up used on slides.
  EXPECT_NE(master.find("<p:cNvPr id=\"90000\" name=\"Shape 1\"/>"), std::string::npos);
  EXPECT_NE(master.find("<a:t>On every slide</a:t>"), std::string::npos);
  EXPECT_EQ(master.find("<p:pic>"), std::string::npos);
  // The picture is left out of the package as well, so no media part is stored that nothing refers
  // to.
  EXPECT_FALSE(parts.count("ppt/media/image1.png"));

  // The slide still has its own list here; the one at the top level of the request replaces it and
  // is not added to it.
  json top = {{"slides", {s}}, {"masterShapes", {box({{"text", "Top level"}})}}};
  auto topMaster = deck(top)["ppt/slideMasters/slideMaster1.xml"];
  EXPECT_NE(topMaster.find("Top level"), std::string::npos);
  EXPECT_EQ(topMaster.find("On every slide"), std::string::npos);
}

TEST(PptxWriterSave, AFailedWriteKeepsThePreviousFile) {
  std::string path = newDeckPath();
  // A good deck has to be there first, because the test is about what a later failed write does to
  // it.
  ASSERT_TRUE(rp::WritePPTX(path, oneSlide({box({{"text", "first"}})}).dump()).ok());
  auto before = quillmere::base::readFile(path);
  ASSERT_TRUE(before.ok());
  // The limit makes the next save fail partway. It is set outside the writer and outlasts the
  // call, so it is lifted right after the save; otherwise later writes in this process would fail
  // too.
  quillmere::base::setAtomicWriteLimitForTest(100);
  auto st = rp::WritePPTX(path, oneSlide({box({{"text", "second"}})}).dump());
  quillmere::base::setAtomicWriteLimitForTest(-1);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(*quillmere::base::readFile(path), *before);
  // The directory is shared with the decks of other tests, so a temporary file left by any of them
  // fails here as well.
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "no temporary file left: " << e.path();

  // A missing directory is an error; the writer does not create it.
  EXPECT_FALSE(rp::WritePPTX("/nonexistent-dir/x.pptx", oneSlide({}).dump()).ok());
  // Listed only now, when the file is known to hold the first deck unchanged, so the checker also
  // confirms that it is still a whole package.
  CheckWrittenDecks::written().push_back(path);
}
