// The .pptx builder: the parts it writes, read back through the strict
// tokenizer, case by case (ids, boxes, presets, fills, effects, glows,
// transitions, notes, themes and the ready-made visuals), and the values it
// keeps valid whatever the caller stores.
#include <gtest/gtest.h>

#include <set>

#include "builders/pptbuilder/presentation.h"
#include "support.h"

namespace {

namespace pb = quillmere::builders::pptbuilder;
using qmgen::all;
using qmgen::attr;
using qmgen::first;
using qmgen::Node;

// Builds decks in memory, unzips the package and checks the parsed XML of its parts. Most tests go
// through oneSlide, which lets a lambda fill one slide and returns the parsed tree; shapes, box
// and fillColor then read from that tree. Shapes come in document order, so tests address them by
// the order in which the lambda added them. When Bytes fails, this helper reports it and returns
// no parts, and the calling test carries on.
qmgen::Parts partsOf(const pb::Presentation& deck) {
  auto bytes = deck.Bytes();
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error());
  return bytes.ok() ? qmgen::unzip(*bytes) : qmgen::Parts{};
}

// The first slide's part of a deck with one slide set up by `fill`.
template <class F>
Node oneSlide(F fill) {
  // The lambdas take the slide by reference, so what they set lands in the deck itself before it
  // is written.
  auto deck = pb::New();
  fill(deck.AddSlide());
  auto parts = partsOf(deck);
  // The tree is returned by value; callers must keep it in a variable for as long as they use
  // pointers found in it.
  return qmgen::parse(parts["ppt/slides/slide1.xml"]);
}

// The shapes of a slide's tree (the root's own properties left out).
std::vector<const Node*> shapes(const Node& slide) {
  // The pointers lead into the slide passed in and are valid only while it lives. Used on a
  // temporary, they last to the end of that one expression.
  return all(slide, "p:sp");
}

// Gives x, y, width and height in EMU, of which 914400 make an inch. A shape without a position
// gives an empty vector, which fails the comparison instead of crashing.
std::vector<std::int64_t> box(const Node& sp) {
  const Node* off = first(sp, "a:off");
  const Node* ext = first(sp, "a:ext");
  if (!off || !ext) return {};
  return {std::stoll(attr(*off, "x")), std::stoll(attr(*off, "y")), std::stoll(attr(*ext, "cx")),
          std::stoll(attr(*ext, "cy"))};
}

// Looks only at the direct children of p:spPr. A search through the whole shape could return the
// colour of the outline or of the text, for example when the shape has a gradient. Without a
// direct solid fill the result is an empty string.
std::string fillColor(const Node& sp) {
  const Node* spPr = first(sp, "p:spPr");
  for (const auto& k : spPr->kids)
    if (k.name == "a:solidFill") return attr(k.kids.at(0), "val");
  return "";
}

TEST(PptBuilder, PackagePartsIdsAndRelationships) {
  auto deck = pb::New();
  deck.SetTitle("Q3 <review>").SetAuthor("Ana & Bo");
  for (int i = 0; i < 3; ++i) deck.AddSlide();
  // Only the middle slide has notes, which shows that a notes part takes its slide's number:
  // notesSlide2 exists without a notesSlide1.
  deck.slides[1].SetNotes("say hi");
  auto bytes = deck.Bytes();
  ASSERT_TRUE(bytes.ok());
  // Compares the order of the entries as well as their names. The notes master and theme2 close
  // the list; the next test shows that a deck without notes has no notes master.
  EXPECT_EQ(qmgen::entryNames(*bytes),
            (std::vector<std::string>{
                "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "ppt/presentation.xml",
                "ppt/_rels/presentation.xml.rels", "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels",
                "ppt/slides/slide2.xml", "ppt/slides/_rels/slide2.xml.rels", "ppt/notesSlides/notesSlide2.xml",
                "ppt/notesSlides/_rels/notesSlide2.xml.rels", "ppt/slides/slide3.xml",
                "ppt/slides/_rels/slide3.xml.rels", "ppt/slideMasters/slideMaster1.xml",
                "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
                "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/theme/theme1.xml",
                "ppt/notesMasters/notesMaster1.xml", "ppt/notesMasters/_rels/notesMaster1.xml.rels",
                "ppt/theme/theme2.xml"}));
  auto parts = qmgen::unzip(*bytes);
  // rfind with position 0 is a prefix test: the declaration must be the very first thing in each
  // part.
  for (const auto& [name, text] : parts)
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u) << name;

  Node pres = qmgen::parse(parts["ppt/presentation.xml"]);
  // The schema fixes the order of these children, so the comparison is strict.
  EXPECT_EQ(qmgen::childNames(pres), (std::vector<std::string>{"p:sldMasterIdLst", "p:notesMasterIdLst",
                                                               "p:sldIdLst", "p:sldSz", "p:notesSz"}));
  std::vector<std::pair<std::string, std::string>> ids;
  for (const Node* s : all(pres, "p:sldId")) ids.emplace_back(attr(*s, "id"), attr(*s, "r:id"));
  // Slide ids start at 256, the lowest the format allows, and relationship ids for slides start at
  // rId2. The second slide thus has 257 and rId3.
  EXPECT_EQ(ids, (std::vector<std::pair<std::string, std::string>>{{"256", "rId2"}, {"257", "rId3"}, {"258", "rId4"}}));
  const Node* sz = first(pres, "p:sldSz");
  // 13.333 by 7.5 inches in EMU, which is the 16:9 format named in the type.
  EXPECT_EQ(attr(*sz, "cx"), "12192000");
  EXPECT_EQ(attr(*sz, "cy"), "6858000");
  EXPECT_EQ(attr(*sz, "type"), "screen16x9");
  EXPECT_EQ(attr(*first(pres, "p:notesSz"), "cx"), "6858000");

  std::map<std::string, std::string> rels;
  Node presRels = qmgen::parse(parts["ppt/_rels/presentation.xml.rels"]);
  for (const Node* r : all(presRels, "Relationship"))
    rels[attr(*r, "Id")] = attr(*r, "Target");
  // The ids go on after the slides: three slides take rId2 to rId4, so the master gets rId5, the
  // theme rId6 and the notes master rId7. With another number of slides these would shift.
  EXPECT_EQ(rels, (std::map<std::string, std::string>{{"rId2", "slides/slide1.xml"},
                                                       {"rId3", "slides/slide2.xml"},
                                                       {"rId4", "slides/slide3.xml"},
                                                       {"rId5", "slideMasters/slideMaster1.xml"},
                                                       {"rId6", "theme/theme1.xml"},
                                                       {"rId7", "notesMasters/notesMaster1.xml"}}));
  // The references in presentation.xml must use the same shifted ids as the relationships part, or
  // the masters cannot be found.
  EXPECT_EQ(attr(*first(pres, "p:sldMasterId"), "r:id"), "rId5");
  EXPECT_EQ(attr(*first(pres, "p:notesMasterId"), "r:id"), "rId7");

  Node root = qmgen::parse(parts["_rels/.rels"]);
  EXPECT_EQ(attr(*all(root, "Relationship")[0], "Target"), "ppt/presentation.xml");
  EXPECT_EQ(attr(*all(root, "Relationship")[1], "Id"), "rId2");

  // One element a line, two spaces in; every part has its own type.
  const std::string& types = parts["[Content_Types].xml"];
  EXPECT_NE(types.find("\n  <Default Extension=\"png\" ContentType=\"image/png\"/>\n"), std::string::npos);
  for (const char* o : {"/ppt/slides/slide3.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                        "presentationml.slide+xml\"",
                        "/ppt/notesSlides/notesSlide2.xml\" ContentType=\"application/vnd.openxmlformats-"
                        "officedocument.presentationml.notesSlide+xml\""})
    EXPECT_NE(types.find(o), std::string::npos) << o;

  Node core = qmgen::parse(parts["docProps/core.xml"]);
  // The parser decodes entities, so getting the original characters back shows that they were
  // escaped in the part.
  EXPECT_EQ(first(core, "dc:title")->text, "Q3 <review>");
  EXPECT_EQ(first(core, "dc:creator")->text, "Ana & Bo");
  EXPECT_EQ(first(core, "dc:subject")->text, "");
  EXPECT_EQ(first(core, "dcterms:created")->text, first(core, "dcterms:modified")->text);
  EXPECT_EQ(attr(*first(core, "dcterms:created"), "xsi:type"), "dcterms:W3CDTF");

  // Slide -> notes slide -> notes master and back; every slide names the layout.
  EXPECT_NE(parts["ppt/slides/_rels/slide1.xml.rels"].find("Target=\"../slideLayouts/slideLayout1.xml\""),
            std::string::npos);
  // Targets are relative to the folder of the part that owns the relationships: from ppt/slides,
  // "../notesSlides" leads to ppt/notesSlides.
  EXPECT_NE(parts["ppt/slides/_rels/slide2.xml.rels"].find("Target=\"../notesSlides/notesSlide2.xml\""),
            std::string::npos);
  EXPECT_NE(parts["ppt/notesSlides/_rels/notesSlide2.xml.rels"].find("Target=\"../slides/slide2.xml\""),
            std::string::npos);
}

TEST(PptBuilder, EmptyDeckAndPlainSlides) {
  auto parts = partsOf(pb::New());
  EXPECT_FALSE(parts.count("ppt/notesMasters/notesMaster1.xml"));
  Node pres = qmgen::parse(parts["ppt/presentation.xml"]);
  EXPECT_TRUE(all(pres, "p:sldId").empty());
  // SetTitle was not called, so the default title is written.
  EXPECT_EQ(qmgen::first(qmgen::parse(parts["docProps/core.xml"]), "dc:title")->text, "Untitled Presentation");

  // The white of AddSlide is written; exactly "#ffffff" is not.
  Node plain = oneSlide([](pb::Slide&) {});
  EXPECT_EQ(attr(*first(*first(plain, "p:bg"), "a:srgbClr"), "val"), "FFFFFF");
  const Node* tree = first(plain, "p:spTree");
  // Only the group's own properties remain: a slide without content gets no empty title or body
  // shapes.
  EXPECT_EQ(qmgen::childNames(*tree), (std::vector<std::string>{"p:nvGrpSpPr", "p:grpSpPr"}));
  EXPECT_EQ(first(plain, "p:transition"), nullptr);
  // The slide is a temporary, so the pointer is only compared with null and never followed later.
  EXPECT_EQ(first(oneSlide([](pb::Slide& s) { s.SetBgColor("#ffffff"); }), "p:bg"), nullptr);
  // The leading # is removed and the case of the digits is kept.
  EXPECT_EQ(attr(*first(oneSlide([](pb::Slide& s) { s.SetBgColor("#1e293b"); }), "a:srgbClr"), "val"), "1e293b");
}

TEST(PptBuilder, TitleSubtitleAndBulletBoxesByLayout) {
  // Boxes are x, y, width and height. Both layouts are centred on the 12192000 wide slide: 2 x
  // 1838400 + 8515200 and 2 x 914400 + 10363200 each give the full width. On the title layout the
  // subtitle starts where the title ends, 2286000 + 1828800 = 4114800. Sizes are in hundredths of
  // a point, so 4000 is 40 points.
  struct Case {
    pb::Layout layout;
    std::vector<std::int64_t> title, subtitle;
    std::string titleAnchor, titleAlign, titleSize;
  } cases[] = {
      {pb::LayoutTitle, {1838400, 2286000, 8515200, 1828800}, {1838400, 4114800, 8515200, 1143000}, "ctr", "ctr", "4000"},
      {pb::LayoutContent, {914400, 457200, 10363200, 1143000}, {914400, 1828800, 10363200, 1143000}, "t", "l", "2800"},
      {pb::LayoutBlank, {914400, 457200, 10363200, 1143000}, {914400, 1828800, 10363200, 1143000}, "t", "l", "2800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Node s = oneSlide([&](pb::Slide& sl) {
      // The second AddBullets call adds to the first: the slide ends up with three shapes, and the
      // last holds all three bullets.
      sl.SetLayout(c.layout).AddTitle("T & 'q'").AddSubtitle("S").AddBullets({"one", "two"}).AddBullets({"three"});
    });
    auto sps = shapes(s);
    ASSERT_EQ(sps.size(), 3u);
    const Node& t = *sps[0];
    // Title, subtitle and body have the ids 1, 2 and 3; added shapes start at 101, so the two
    // ranges stay apart.
    EXPECT_EQ(attr(*first(t, "p:cNvPr"), "id"), "1");
    EXPECT_EQ(box(t), c.title);
    EXPECT_EQ(attr(*first(t, "a:bodyPr"), "anchor"), c.titleAnchor);
    EXPECT_EQ(attr(*first(t, "a:bodyPr"), "wrap"), "square");
    EXPECT_EQ(attr(*first(t, "a:pPr"), "algn"), c.titleAlign);
    EXPECT_EQ(attr(*first(t, "a:rPr"), "sz"), c.titleSize);
    EXPECT_EQ(attr(*first(t, "a:rPr"), "b"), "1");
    EXPECT_EQ(attr(*first(t, "a:rPr"), "lang"), "zh-CN");
    EXPECT_EQ(first(t, "a:t")->text, "T & 'q'");
    // The search covers the text run too, so this also shows that the title sets no text colour of
    // its own.
    EXPECT_EQ(first(t, "a:solidFill"), nullptr) << "no fill";
    EXPECT_EQ(first(t, "a:ln"), nullptr) << "no outline";

    const Node& sub = *sps[1];
    EXPECT_EQ(attr(*first(sub, "p:cNvPr"), "id"), "2");
    EXPECT_EQ(attr(*first(sub, "p:cNvPr"), "name"), "Subtitle");
    EXPECT_EQ(box(sub), c.subtitle);
    EXPECT_EQ(attr(*first(sub, "a:bodyPr"), "anchor"), "ctr");
    EXPECT_EQ(attr(*first(sub, "a:pPr"), "algn"), "ctr");
    EXPECT_EQ(attr(*first(sub, "a:rPr"), "sz"), "1800");
    // Accepts a missing attribute as well as "0", since both mean not bold.
    EXPECT_NE(attr(*first(sub, "a:rPr"), "b"), "1");

    const Node& body = *sps[2];
    EXPECT_EQ(attr(*first(body, "p:cNvPr"), "id"), "3");
    EXPECT_EQ(attr(*first(body, "p:cNvPr"), "name"), "Content");
    // The same for each layout. It ends at 2057400 + 4114800 = 6172200, above the slide's bottom
    // edge at 6858000.
    EXPECT_EQ(box(body), (std::vector<std::int64_t>{914400, 2057400, 10363200, 4114800}));
    auto paras = all(body, "a:p");
    ASSERT_EQ(paras.size(), 3u);
    // The schema asks for the spacing first, then the bullet's font, then its character.
    EXPECT_EQ(qmgen::childNames(*first(*paras[2], "a:pPr")),
              (std::vector<std::string>{"a:spcBef", "a:buFont", "a:buChar"}));
    // Spacing is in hundredths of a point: 6 points before each bullet.
    EXPECT_EQ(attr(*first(*paras[0], "a:spcPts"), "val"), "600");
    EXPECT_EQ(attr(*first(*paras[0], "a:buFont"), "typeface"), "Arial");
    // The UTF-8 bytes of U+2022, the round bullet.
    EXPECT_EQ(attr(*first(*paras[0], "a:buChar"), "char"), "\xE2\x80\xA2");
    EXPECT_EQ(attr(*first(*paras[1], "a:rPr"), "sz"), "1600");
    EXPECT_EQ(first(*paras[2], "a:t")->text, "three");
  }
}

TEST(PptBuilder, ShapePresets) {
  // Pairs of the name given and the preset written. "arrow", "star" and "callout" are aliases.
  // Names are case sensitive, and an unknown one such as "trapezoid" becomes a rectangle instead
  // of an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"rect", "rect"},           {"roundRect", "roundRect"}, {"ellipse", "ellipse"},   {"triangle", "triangle"},
      {"diamond", "diamond"},     {"arrow", "rightArrow"},    {"rightArrow", "rightArrow"},
      {"leftArrow", "leftArrow"}, {"upArrow", "upArrow"},     {"downArrow", "downArrow"}, {"star5", "star5"},
      {"star", "star5"},          {"hexagon", "hexagon"},     {"pentagon", "pentagon"}, {"octagon", "octagon"},
      {"heart", "heart"},         {"cloud", "cloud"},         {"callout", "wedgeRectCallout"},
      {"Rect", "rect"},           {"", "rect"},               {"STAR", "rect"},         {"trapezoid", "rect"},
  };
  Node s = oneSlide([&](pb::Slide& sl) {
    for (const auto& c : cases) sl.AddShape(c.first, 0, 0, 10, 10);
  });
  auto sps = shapes(s);
  ASSERT_EQ(sps.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].first);
    EXPECT_EQ(attr(*first(*sps[k], "a:prstGeom"), "prst"), cases[k].second);
    // The id counts from 101 while the name counts from 1: the first shape is id 101 and "Shape
    // 1".
    EXPECT_EQ(attr(*first(*sps[k], "p:cNvPr"), "id"), std::to_string(101 + k));
    EXPECT_EQ(attr(*first(*sps[k], "p:cNvPr"), "name"), "Shape " + std::to_string(k + 1));
  }
}

TEST(PptBuilder, DefaultShapeIsAnIndigoBoxWithWhiteBoldText) {
  Node s = oneSlide([](pb::Slide& sl) { sl.AddShape("rect", 10, 20, 30, 40).SetText("Hi"); });
  const Node& sp = *shapes(s).at(0);
  // Position, geometry, fill and outline must come in this order to satisfy the schema.
  EXPECT_EQ(qmgen::childNames(*first(sp, "p:spPr")),
            (std::vector<std::string>{"a:xfrm", "a:prstGeom", "a:solidFill", "a:ln"}));
  EXPECT_EQ(attr(*first(sp, "a:xfrm"), "rot"), "");
  EXPECT_EQ(box(sp), (std::vector<std::int64_t>{10, 20, 30, 40}));
  EXPECT_EQ(fillColor(sp), "4f46e5");
  // 12700 EMU are one point.
  EXPECT_EQ(attr(*first(sp, "a:ln"), "w"), "12700");
  EXPECT_EQ(attr(*first(*first(sp, "a:ln"), "a:srgbClr"), "val"), "3730a3");
  EXPECT_EQ(attr(*first(sp, "a:bodyPr"), "anchor"), "ctr");
  EXPECT_EQ(attr(*first(sp, "a:pPr"), "algn"), "ctr");
  const Node& rPr = *first(sp, "a:rPr");
  EXPECT_EQ(attr(rPr, "sz"), "1400");
  EXPECT_EQ(attr(rPr, "b"), "1");
  EXPECT_EQ(attr(*first(rPr, "a:srgbClr"), "val"), "ffffff");
  // No font was set, so no typeface is written and the theme's font applies.
  EXPECT_EQ(first(rPr, "a:latin"), nullptr);
  EXPECT_EQ(first(sp, "a:effectLst"), nullptr);
  // No text, no text body.
  EXPECT_EQ(first(*shapes(oneSlide([](pb::Slide& sl) { sl.AddShape("ellipse", 0, 0, 1, 1); })).at(0), "p:txBody"),
            nullptr);
}

TEST(PptBuilder, CornersGradientsGlassAndEffects) {
  Node s = oneSlide([](pb::Slide& sl) {
    sl.AddShape("roundRect", 0, 0, 1, 1).SetCornerRadius(160000);                 // 0
    sl.AddShape("rect", 0, 0, 1, 1).SetCornerRadius(160000);                      // 1
    // A shape gradient needs exactly two colours parted by a bare comma. With one, with three or
    // with a space in between, the solid fill is written: the one from SetFill if given (3),
    // otherwise the default (4 and 5).
    sl.AddShape("rect", 0, 0, 1, 1).SetGradient("6366F1,22D3EE");                 // 2
    sl.AddShape("rect", 0, 0, 1, 1).SetGradient("6366F1").SetFill("#101010");     // 3
    sl.AddShape("rect", 0, 0, 1, 1).SetGradient("6366F1,22D3EE,000000");          // 4
    sl.AddShape("rect", 0, 0, 1, 1).SetGradient("6366F1, 22D3EE");                // 5
    sl.AddShape("rect", 0, 0, 1, 1).SetGlass(150);                                // 6
    sl.AddShape("rect", 0, 0, 1, 1).SetGlass(0);                                  // 7
    // Set in the order shadow, glow, glass, to show below that the order of the calls does not
    // reach the file.
    sl.AddShape("rect", 0, 0, 1, 1).SetShadow(true).SetGlow("#22D3EE", 60000).SetGlass(40);  // 8
    sl.AddShape("roundRect", 0, 0, 1, 1).SetCornerRadius(999);                    // 9
  });
  auto sps = shapes(s);
  ASSERT_EQ(sps.size(), 10u);
  const Node* gd = first(*sps[0], "a:gd");
  ASSERT_NE(gd, nullptr);
  EXPECT_EQ(attr(*gd, "name"), "adj");
  // The radius is divided by 1000: 160000 becomes 160. The shape with index 9 shows the division
  // rounding down, 999 to 0.
  EXPECT_EQ(attr(*gd, "fmla"), "val 160");
  // A plain rectangle has no corner adjustment, so its radius is ignored.
  EXPECT_EQ(first(*sps[1], "a:gd"), nullptr);
  EXPECT_EQ(attr(*first(*sps[9], "a:gd"), "fmla"), "val 0");

  const Node* grad = first(*sps[2], "a:gradFill");
  ASSERT_NE(grad, nullptr);
  auto stops = all(*grad, "a:gs");
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(attr(*stops[0], "pos"), "0");
  EXPECT_EQ(attr(*first(*stops[0], "a:srgbClr"), "val"), "6366F1");
  EXPECT_EQ(attr(*stops[1], "pos"), "100000");
  EXPECT_EQ(attr(*first(*stops[1], "a:srgbClr"), "val"), "22D3EE");
  // Shape gradients carry no angle, unlike the slide background's gradient.
  EXPECT_EQ(first(*grad, "a:lin"), nullptr);
  EXPECT_EQ(fillColor(*sps[2]), "");
  EXPECT_EQ(fillColor(*sps[3]), "101010");
  EXPECT_EQ(fillColor(*sps[4]), "4f46e5");
  EXPECT_EQ(fillColor(*sps[5]), "4f46e5") << "a space after the comma is no colour: the solid fill stays";

  // Glass is a percentage written in thousandths: 150 is cut to 100 and becomes 100000.
  EXPECT_EQ(attr(*first(*first(*sps[6], "a:solidFill"), "a:alpha"), "val"), "100000");
  EXPECT_EQ(attr(*first(*sps[6], "a:blur"), "rad"), "20000");
  // Glass at 0 writes no alpha but still blurs the shape.
  EXPECT_EQ(first(*sps[7], "a:alpha"), nullptr);
  EXPECT_EQ(attr(*first(*sps[7], "a:blur"), "rad"), "20000");

  const Node* fx = first(*sps[8], "a:effectLst");
  ASSERT_NE(fx, nullptr);
  // The schema's order for effects, whatever the order of the setters was.
  EXPECT_EQ(qmgen::childNames(*fx), (std::vector<std::string>{"a:blur", "a:glow", "a:outerShdw"}));
  EXPECT_EQ(attr(*first(*fx, "a:glow"), "rad"), "60000");
  EXPECT_EQ(attr(*first(*first(*fx, "a:glow"), "a:srgbClr"), "val"), "22D3EE");
  const Node& shadow = *first(*fx, "a:outerShdw");
  // Angles are in 60000ths of a degree: 5400000 is 90 degrees, a shadow falling straight down.
  EXPECT_EQ(shadow.attrs, (std::vector<std::pair<std::string, std::string>>{
                              {"blurRad", "40000"}, {"dir", "5400000"}, {"dist", "20000"}, {"rotWithShape", "0"}}));
  EXPECT_EQ(attr(*first(shadow, "a:srgbClr"), "val"), "000000");
  EXPECT_EQ(attr(*first(shadow, "a:alpha"), "val"), "40000");
  // The glass fill and the shadow both have an alpha of 40000, so each is looked up below its own
  // parent.
  EXPECT_EQ(attr(*first(*first(*sps[8], "a:solidFill"), "a:alpha"), "val"), "40000");
}

TEST(PptBuilder, MultiTextRuns) {
  Node s = oneSlide([](pb::Slide& sl) {
    // The plain text is set as well, to show that the runs replace it. Each run becomes a
    // paragraph of its own, and the shape's alignment applies to them.
    sl.AddShape("rect", 0, 0, 100, 100)
        .SetText("ignored")
        .SetTextAlign("r")
        .SetMultiText({{"a", 0, false, false, "", ""}, {"b", 2000, true, true, "#112233", "Inter"}, {"c", 0, false, true, "", ""}});
  });
  const Node& sp = *shapes(s).at(0);
  const Node& body = *first(sp, "a:bodyPr");
  EXPECT_EQ(attr(body, "anchor"), "t");
  // 91440 EMU are a tenth of an inch on each side.
  for (const char* k : {"lIns", "tIns", "rIns", "bIns"}) EXPECT_EQ(attr(body, k), "91440") << k;
  auto paras = all(sp, "a:p");
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(attr(*first(*paras[0], "a:pPr"), "algn"), "r");
  EXPECT_EQ(attr(*first(*paras[0], "a:pPr"), "indent"), "0");
  const Node& r0 = *first(*paras[0], "a:rPr");
  // A size of 0 means the default for runs, 12 points. A single text set with SetText defaults to
  // 14 points instead.
  EXPECT_EQ(attr(r0, "sz"), "1200");
  EXPECT_EQ(attr(r0, "b"), "0");
  EXPECT_EQ(attr(r0, "i"), "0");
  EXPECT_EQ(attr(*first(r0, "a:srgbClr"), "val"), "F8FAFC");
  EXPECT_EQ(attr(*first(*paras[0], "a:endParaRPr"), "sz"), "1200");
  const Node& r1 = *first(*paras[1], "a:rPr");
  EXPECT_EQ(attr(r1, "sz"), "2000");
  EXPECT_EQ(attr(r1, "b"), "1");
  EXPECT_EQ(attr(r1, "i"), "1");
  EXPECT_EQ(attr(*first(r1, "a:srgbClr"), "val"), "112233");
  // The font is written for Latin and for East Asian text, so Chinese characters use it too.
  EXPECT_EQ(qmgen::childNames(r1), (std::vector<std::string>{"a:solidFill", "a:latin", "a:ea"}));
  EXPECT_EQ(attr(*first(r1, "a:ea"), "typeface"), "Inter");
  EXPECT_EQ(first(*paras[2], "a:t")->text, "c");
  EXPECT_EQ(s.name, "p:sld");
  for (const Node* t : all(sp, "a:t")) EXPECT_NE(t->text, "ignored");
}

TEST(PptBuilder, AuroraGlowsAndBackgrounds) {
  Node s = oneSlide([](pb::Slide& sl) {
    // The gradient is set first so that the test can show it giving way to the aurora.
    sl.SetBgGradient({"000000", "111111"}, 90);
    sl.SetBgAurora("", {{1000000, 1000000, 500000, "#6366F1", 30}, {0, 0, 10, "nope", 0}, {5, 5, 2, "22D3EE", 150}});
    sl.AddTitle("T");
    sl.AddShape("rect", 0, 0, 1, 1);
  });
  EXPECT_EQ(attr(*first(*first(s, "p:bg"), "a:srgbClr"), "val"), "0B1120") << "the aurora wins";
  EXPECT_EQ(first(*first(s, "p:bg"), "a:gradFill"), nullptr);
  auto sps = shapes(s);
  // Two usable glows, the title and the rectangle.
  ASSERT_EQ(sps.size(), 4u) << "the glow without a usable colour is left out";
  const Node& g = *sps[0];
  EXPECT_EQ(attr(*first(g, "p:cNvPr"), "name"), "AuroraGlow");
  // A glow is given by its centre and radius: 1000000 - 500000 = 500000 for the corner, and twice
  // the radius for the sides.
  EXPECT_EQ(box(g), (std::vector<std::int64_t>{500000, 500000, 1000000, 1000000}));
  EXPECT_EQ(attr(*first(g, "a:prstGeom"), "prst"), "ellipse");
  EXPECT_EQ(attr(*first(g, "a:srgbClr"), "val"), "6366F1");
  // The last number of a glow is its transparency in percent, while the file stores opacity: 100 -
  // 30 = 70, written as 70000. For the 150 below, the clamped 100 leaves 0.
  EXPECT_EQ(attr(*first(g, "a:alpha"), "val"), "70000");
  EXPECT_EQ(attr(*first(g, "a:blur"), "rad"), "500000");
  EXPECT_EQ(first(g, "a:ln"), nullptr);
  EXPECT_EQ(first(g, "p:txBody"), nullptr);
  EXPECT_EQ(attr(*first(*sps[1], "a:alpha"), "val"), "0") << "alpha clamped to 100";
  // Order: glows, then the title, then the slide's shapes; every id once.
  EXPECT_EQ(attr(*first(*sps[2], "p:cNvPr"), "name"), "Title");
  // insert reports false for an id already seen, so any id used twice fails by name.
  std::set<std::string> ids;
  for (const Node* c : all(s, "p:cNvPr")) EXPECT_TRUE(ids.insert(attr(*c, "id")).second) << attr(*c, "id");
  EXPECT_EQ(attr(*first(*sps[3], "p:cNvPr"), "id"), "101");

  Node grad = oneSlide([](pb::Slide& sl) { sl.SetBgGradient({"0C4A6E", "0E7490", "FFFFFF"}, 135); });
  const Node* gf = first(*first(grad, "p:bg"), "a:gradFill");
  ASSERT_NE(gf, nullptr);
  // A background gradient with three colours keeps two stops, whereas a shape gradient with three
  // is refused altogether.
  EXPECT_EQ(all(*gf, "a:gs").size(), 2u);
  // 135 degrees times 60000.
  EXPECT_EQ(attr(*first(*gf, "a:lin"), "ang"), "8100000");
  EXPECT_EQ(attr(*first(*gf, "a:lin"), "scaled"), "1");
  // A gradient that cannot be drawn leaves the colour.
  Node one = oneSlide([](pb::Slide& sl) { sl.SetBgColor("#123456").SetBgGradient({"0C4A6E"}, 135); });
  EXPECT_EQ(attr(*first(*first(one, "p:bg"), "a:srgbClr"), "val"), "123456");
}

TEST(PptBuilder, Transitions) {
  // Names are case sensitive and anything unknown becomes a fade. "Fade" therefore looks right by
  // falling back, while "CUT" does not become a cut.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut", "<p:cut/>"},           {"fade", "<p:fade/>"},         {"wipe", "<p:wipe dir=\"l\"/>"},
      {"zoom", "<p:zoom/>"},         {"push", "<p:push dir=\"l\"/>"}, {"cover", "<p:cover dir=\"l\"/>"},
      {"Fade", "<p:fade/>"},         {"dissolve", "<p:fade/>"},     {"CUT", "<p:fade/>"},
  };
  for (const auto& [name, el] : cases) {
    SCOPED_TRACE(name);
    Node s = oneSlide([&](pb::Slide& sl) { sl.SetTransition(name); });
    // The transition must follow p:cSld.
    EXPECT_EQ(qmgen::childNames(s), (std::vector<std::string>{"p:cSld", "p:transition"}));
    EXPECT_EQ(qmgen::canon(*first(s, "p:transition")), "<p:transition advClick=\"1\" spd=\"med\">" + el + "</p:transition>");
  }
  Node morph = oneSlide([](pb::Slide& sl) { sl.SetTransition("morph"); });
  // Morph belongs to a later extension of the format. A program that does not understand p159
  // takes the fallback branch and shows a fade, so the slide still opens.
  const Node* ac = first(morph, "mc:AlternateContent");
  ASSERT_NE(ac, nullptr);
  EXPECT_EQ(qmgen::canon(*ac),
            "<mc:AlternateContent><mc:Choice Requires=\"p159\"><p:transition advClick=\"1\" spd=\"med\">"
            "<p159:morph option=\"byObject\"/></p:transition></mc:Choice><mc:Fallback><p:transition advClick=\"1\" "
            "spd=\"med\"><p:fade/></p:transition></mc:Fallback></mc:AlternateContent>");
}

TEST(PptBuilder, NotesAreOnePartWithTheTextEscaped) {
  auto deck = pb::New();
  deck.AddSlide().SetNotes("a < b && c\nnext line");
  deck.AddSlide();
  auto parts = partsOf(deck);
  EXPECT_FALSE(parts.count("ppt/notesSlides/notesSlide2.xml"));
  const std::string& raw = parts["ppt/notesSlides/notesSlide1.xml"];
  // Checked on the raw part, since the parser would decode the entities and hide missing escapes.
  EXPECT_NE(raw.find("a &lt; b &amp;&amp; c\nnext line"), std::string::npos);
  Node n = qmgen::parse(raw);
  EXPECT_EQ(n.name, "p:notes");
  auto sps = all(n, "p:sp");
  ASSERT_EQ(sps.size(), 1u);
  EXPECT_EQ(attr(*first(*sps[0], "p:cNvPr"), "id"), "1");
  EXPECT_EQ(attr(*first(*sps[0], "p:cNvPr"), "name"), "Notes");
  EXPECT_EQ(box(*sps[0]), (std::vector<std::int64_t>{914400, 914400, 5486400, 4572000}));
  EXPECT_EQ(attr(*first(*sps[0], "a:rPr"), "sz"), "1400");
  // The line break stays inside the one run; it does not start a new run or paragraph.
  EXPECT_EQ(all(*sps[0], "a:r").size(), 1u);
  EXPECT_EQ(attr(*first(*first(n, "p:nvGrpSpPr"), "p:cNvPr"), "id"), "2") << "the tree's root takes a free id";
}

TEST(PptBuilder, ThemesByName) {
  // Case does not matter for theme names, but spaces are not trimmed: "ocean " is unknown, and
  // unknown names get the Aurora Indigo default. "light" and "indigo" are aliases.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"midnight", "Midnight"}, {"MidNight", "Midnight"},    {"ocean", "Ocean"},
      {"SUNSET", "Sunset"},     {"minimal", "Minimal"},      {"Light", "Minimal"},
      {"aurora", "Aurora Indigo"}, {"indigo", "Aurora Indigo"}, {"Aurora Indigo", "Aurora Indigo"},
      {"", "Aurora Indigo"},    {" midnight", "Aurora Indigo"}, {"ocean ", "Aurora Indigo"}, {"forest", "Aurora Indigo"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(pb::GetTheme(name).Name, want) << "'" << name << "'";
  auto t = pb::GetTheme("midnight");
  EXPECT_EQ(t.Background, "020617");
  EXPECT_EQ(t.Gradient, (std::vector<std::string>{"020617", "0F172A"}));
  EXPECT_EQ(t.AccentFont, "JetBrains Mono");
  // Changing the returned theme must not reach the next caller, or one deck could restyle another.
  t.Name = "changed";
  EXPECT_EQ(pb::GetTheme("midnight").Name, "Midnight") << "a copy";
  // An unknown name, used to pin down the palette of the default theme.
  auto a = pb::GetTheme("x");
  EXPECT_EQ(std::vector<std::string>({a.Primary, a.Accent, a.Text, a.TextSecondary, a.TextMuted, a.CardFill,
                                      a.CardBorder, a.HeadingFont, a.BodyFont}),
            std::vector<std::string>({"6366F1", "22D3EE", "F8FAFC", "94A3B8", "64748B", "1A2540", "334155",
                                      "Space Grotesk", "Inter"}));

  Node s = oneSlide([](pb::Slide& sl) { sl.SetBgColor("#FF0000").ApplyTheme(pb::GetTheme("ocean")); });
  const Node* gf = first(*first(s, "p:bg"), "a:gradFill");
  ASSERT_NE(gf, nullptr) << "the gradient is written in place of the colour";
  auto stops = all(*gf, "a:srgbClr");
  EXPECT_EQ(attr(*stops[0], "val"), "0C4A6E");
  EXPECT_EQ(attr(*stops[1], "val"), "0E7490");
  // A theme's gradient is laid at 135 degrees.
  EXPECT_EQ(attr(*first(*gf, "a:lin"), "ang"), "8100000");
}

TEST(PptBuilder, KpiCardPillAndCodeBlockGeometry) {
  Node s = oneSlide([](pb::Slide& sl) {
    sl.AddKPICard(457200, 1600000, 1828800, 1200000, "98%", "Uptime", "#22D3EE", "6366F1");
    sl.AddKPICard(0, 0, 100, 100, "1", "l", "", "");
    sl.AddPill(0, 0, 500000, 260000, "NEW", "#EC4899");
    sl.AddPill(0, 0, 500000, 260001, "NEW", "EC4899");
    sl.AddCodeBlock(10, 20, 3000000, 1000000, {"int a;", "a <= 2 && b", ""}, 0, "");
    sl.AddCodeBlock(0, 0, 1, 1, {"x"}, 10, "#0B1120");
    sl.AddGlassCard(0, 0, 10, 10, 0);
  });
  auto sps = shapes(s);
  // A KPI card is four shapes: box, accent bar, value and label. The two cards take indexes 0 to
  // 7, the pills 8 and 9, the code blocks 10 and 11, and the glass card 12. A change in what a
  // card draws moves all later indexes.
  ASSERT_EQ(sps.size(), 13u);
  // The card.
  EXPECT_EQ(attr(*first(*sps[0], "a:prstGeom"), "prst"), "roundRect");
  EXPECT_EQ(attr(*first(*sps[0], "a:gd"), "fmla"), "val 160");
  EXPECT_EQ(fillColor(*sps[0]), "1A2540");
  EXPECT_EQ(attr(*first(*sps[0], "a:ln"), "w"), "6000");
  EXPECT_EQ(attr(*first(*first(*sps[0], "a:ln"), "a:srgbClr"), "val"), "334155");
  EXPECT_NE(first(*sps[0], "a:outerShdw"), nullptr);
  // Accent bar, value, label.
  EXPECT_EQ(box(*sps[1]), (std::vector<std::int64_t>{640080, 1780000, 274320, 30000}));
  // The fourth colour argument paints the bar, the third the value's text.
  EXPECT_EQ(fillColor(*sps[1]), "6366F1");
  // The value starts 300000 below the card's top, a quarter of its height of 1200000, and is 45
  // percent of it high.
  EXPECT_EQ(box(*sps[2]), (std::vector<std::int64_t>{457200, 1900000, 1828800, 540000}));
  EXPECT_EQ(attr(*first(*sps[2], "a:rPr"), "sz"), "3600");
  EXPECT_EQ(attr(*first(*sps[2], "a:rPr"), "b"), "1");
  EXPECT_EQ(attr(*first(*first(*sps[2], "a:rPr"), "a:srgbClr"), "val"), "22D3EE");
  EXPECT_EQ(attr(*first(*sps[2], "a:latin"), "typeface"), "Space Grotesk");
  EXPECT_EQ(attr(*first(*sps[2], "a:pPr"), "algn"), "ctr");
  EXPECT_EQ(fillColor(*sps[2]), "4f46e5") << "value and label keep the default fill";
  // The label starts 864000 below the card's top, 72 percent of the height, and ends at 2704000,
  // inside the card's bottom edge at 2800000.
  EXPECT_EQ(box(*sps[3]), (std::vector<std::int64_t>{457200, 2464000, 1828800, 240000}));
  EXPECT_EQ(attr(*first(*sps[3], "a:rPr"), "sz"), "1000");
  EXPECT_EQ(attr(*first(*first(*sps[3], "a:rPr"), "a:srgbClr"), "val"), "94A3B8");
  EXPECT_EQ(attr(*first(*sps[3], "a:latin"), "typeface"), "Inter");
  // Without colours: the defaults, never an empty value.
  EXPECT_EQ(fillColor(*sps[5]), "4f46e5");
  EXPECT_EQ(attr(*first(*first(*sps[6], "a:rPr"), "a:srgbClr"), "val"), "ffffff");
  // Pills.
  for (int k : {8, 9}) {
    // The radius is half the height, which gives round ends: 260000 / 2 / 1000 = 130. The extra
    // unit of the second pill is lost in the division.
    EXPECT_EQ(attr(*first(*sps[k], "a:gd"), "fmla"), "val 130");
    EXPECT_EQ(fillColor(*sps[k]), "EC4899");
    EXPECT_EQ(attr(*first(*sps[k], "a:rPr"), "sz"), "900");
    EXPECT_EQ(attr(*first(*first(*sps[k], "a:rPr"), "a:srgbClr"), "val"), "FFFFFF");
    // The colour passed to a pill sets its fill; the outline keeps the default of any shape.
    EXPECT_EQ(attr(*first(*first(*sps[k], "a:ln"), "a:srgbClr"), "val"), "3730a3");
  }
  // Code blocks.
  const Node& code = *sps[10];
  EXPECT_EQ(fillColor(code), "0B1120");
  EXPECT_EQ(attr(*first(code, "a:gd"), "fmla"), "val 120");
  EXPECT_EQ(attr(*first(code, "a:ln"), "w"), "8000");
  EXPECT_EQ(attr(*first(*first(code, "a:ln"), "a:srgbClr"), "val"), "1e293b");
  auto paras = all(code, "a:p");
  // One paragraph for each line of code, so the line structure survives.
  ASSERT_EQ(paras.size(), 3u);
  for (const Node* p : paras) {
    EXPECT_EQ(attr(*first(*p, "a:pPr"), "algn"), "l");
    // The size is passed in points, and 0 stands for 12, written as 1200. The second block passes
    // 10 and gets 1000.
    EXPECT_EQ(attr(*first(*p, "a:rPr"), "sz"), "1200");
    EXPECT_EQ(attr(*first(*p, "a:rPr"), "b"), "0");
    EXPECT_EQ(attr(*first(*first(*p, "a:rPr"), "a:srgbClr"), "val"), "86EFAC");
    EXPECT_EQ(attr(*first(*p, "a:latin"), "typeface"), "Consolas");
  }
  EXPECT_EQ(first(*paras[1], "a:t")->text, "a <= 2 && b");
  EXPECT_EQ(attr(*first(code, "a:bodyPr"), "anchor"), "t");
  EXPECT_EQ(attr(*first(*sps[11], "a:rPr"), "sz"), "1000");
  EXPECT_EQ(fillColor(*sps[11]), "0B1120") << "every leading # is removed";
  // Glass card with alpha 0: blur and shadow, no alpha.
  EXPECT_EQ(qmgen::childNames(*first(*sps[12], "a:effectLst")), (std::vector<std::string>{"a:blur", "a:outerShdw"}));
  EXPECT_EQ(first(*first(*sps[12], "a:solidFill"), "a:alpha"), nullptr);
}

TEST(PptBuilder, StoredValuesAreKeptValid) {
  Node s = oneSlide([](pb::Slide& sl) {
    // XML 1.0 allows neither these two control characters nor U+FFFE, so they are dropped and the
    // text around them is joined.
    sl.AddTitle(std::string("bad\x01\x0B", 5) + "\xEF\xBF\xBE" + "ok");
    // One shape takes a bad or unusual value in nearly every setter. The negative sizes must
    // become 0, and the fill tries to break out of its attribute.
    sl.AddShape("rect", 0, 0, -5, -7)
        .SetFill("red\"/><x")
        .SetStroke("#12345", 99999999999)
        .SetText("t")
        .SetFont("A\"<&B")
        .SetFontColor("##abcdef")
        .SetFontSize(-5)
        .SetRotation(450)
        .SetGlow("", 5)
        .SetTextAlign("center")
        .SetTextAnchor("middle");
    sl.AddShape("rect", 0, 0, 1, 1).SetText("t").SetFontSize(5000).SetRotation(-90);
    sl.AddShape("rect", 0, 0, 1, 1).SetText("t").SetFontSize(0).SetRotation(360);
    // Run sizes are already in hundredths of a point, unlike SetFontSize, which takes points.
    sl.AddShape("rect", 0, 0, 1, 1).SetMultiText({{"m", -300, false, false, "#zz0000", ""}, {"n", 99, false, false, "", ""}});
  });
  auto sps = shapes(s);
  ASSERT_EQ(sps.size(), 5u);
  EXPECT_EQ(first(*sps[0], "a:t")->text, "badok");
  const Node& a = *sps[1];
  EXPECT_EQ(box(a), (std::vector<std::int64_t>{0, 0, 0, 0}));
  // Text that is not six hex digits is no colour, so the default is kept. The five digits of the
  // stroke fare the same.
  EXPECT_EQ(fillColor(a), "4f46e5");
  EXPECT_EQ(attr(*first(*first(a, "a:ln"), "a:srgbClr"), "val"), "3730a3");
  // The widest line the format allows: 1584 points x 12700.
  EXPECT_EQ(attr(*first(a, "a:ln"), "w"), "20116800");
  EXPECT_EQ(attr(*first(a, "a:latin"), "typeface"), "A\"<&B");
  // Both # signs are removed.
  EXPECT_EQ(attr(*first(*first(a, "a:rPr"), "a:srgbClr"), "val"), "abcdef");
  EXPECT_EQ(attr(*first(a, "a:rPr"), "sz"), "1400");
  // 450 degrees are reduced to 90, and 90 x 60000 = 5400000.
  EXPECT_EQ(attr(*first(a, "a:xfrm"), "rot"), "5400000");
  EXPECT_EQ(first(a, "a:effectLst"), nullptr) << "a glow without a colour is left out";
  // "center" and "middle" are translated to the format's own word.
  EXPECT_EQ(attr(*first(a, "a:pPr"), "algn"), "ctr");
  EXPECT_EQ(attr(*first(a, "a:bodyPr"), "anchor"), "ctr");
  // 5000 points are cut to the limit of 4000, written as 400000.
  EXPECT_EQ(attr(*first(*sps[2], "a:rPr"), "sz"), "400000");
  // A negative angle is turned into its positive equal: -90 becomes 270, and 270 x 60000 =
  // 16200000.
  EXPECT_EQ(attr(*first(*sps[2], "a:xfrm"), "rot"), "16200000");
  EXPECT_EQ(attr(*first(*sps[3], "a:rPr"), "sz"), "1400");
  // A full turn is reduced to 0 and reads like a shape that was never rotated.
  EXPECT_EQ(attr(*first(*sps[3], "a:xfrm"), "rot"), "");
  auto runs = all(*sps[4], "a:rPr");
  // A negative size falls back to the default of 12 points, while the small positive 99 below is
  // raised to 100, the minimum of one point.
  EXPECT_EQ(attr(*runs[0], "sz"), "1200");
  EXPECT_EQ(attr(*first(*runs[0], "a:srgbClr"), "val"), "F8FAFC");
  EXPECT_EQ(attr(*runs[1], "sz"), "100");
}

}  // namespace
