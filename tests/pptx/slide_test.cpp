// Reading one slide's XML: geometry, text, lists, groups, placeholders,
// pictures, links, title and bullets, and slides that break off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "helpers.h"

using namespace pptxtest;
using nlohmann::json;

namespace {

// The transform goes into p:grpSpPr ahead of the children, so a reader going through the XML in
// order knows the group's mapping before it meets the first child. The caller passes the whole
// a:xfrm, which lets a test leave the child frame out.
std::string group(const std::string& inner, const std::string& xfrmXml) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" +
         xfrmXml + "</p:grpSpPr>" + inner + "</p:grpSp>";
}
// Only the horizontal mapping varies. Both heights are 100 and both y offsets 0, so y and cy pass
// through unchanged. A child's x becomes offX + (x - chOffX) * extCx / chExtCx, and its width is
// scaled by the same ratio.
std::string groupXfrm(long long offX, long long extCx, long long chOffX, long long chExtCx) {
  auto n = [](long long v) { return std::to_string(v); };
  return "<a:xfrm><a:off x=\"" + n(offX) + "\" y=\"0\"/><a:ext cx=\"" + n(extCx) + "\" cy=\"100\"/><a:chOff x=\"" +
         n(chOffX) + "\" y=\"0\"/><a:chExt cx=\"" + n(chExtCx) + "\" cy=\"100\"/></a:xfrm>";
}

// Rotation is stored in 60000ths of a degree, so 5400000 reads as 90 and 2700000 as 45. A value
// that overflows (1e400), has trailing letters (90deg) or is zero leaves the key out. Box numbers
// are more lenient: "1x" gives 1, an empty string 0 and 7.9 gives 7. A negative offset is kept,
// while a negative extent becomes 0.
TEST(PptxSlide, Geometry) {
  struct Case {
    std::string xfrm;
    json want;  // the box and rotation the shape ends with
  } cases[] = {
      {xfrm(-100, 50, 300, 200), json::parse(R"({"x":-100,"y":50,"cx":300,"cy":200})")},
      {xfrm(10, -20, 300, 200), json::parse(R"({"x":10,"y":-20,"cx":300,"cy":200})")},
      {xfrm(0, 0, 5, 6, " rot=\"5400000\""), json::parse(R"({"x":0,"y":0,"cx":5,"cy":6,"rotation":90})")},
      {xfrm(0, 0, 5, 6, " rot=\"-5400000\""), json::parse(R"({"x":0,"y":0,"cx":5,"cy":6,"rotation":-90})")},
      {xfrm(0, 0, 5, 6, " rot=\"2700000\""), json::parse(R"({"x":0,"y":0,"cx":5,"cy":6,"rotation":45})")},
      {xfrm(0, 0, 5, 6, " rot=\"1e400\""), json::parse(R"({"x":0,"y":0,"cx":5,"cy":6})")},
      {xfrm(0, 0, 5, 6, " rot=\"90deg\""), json::parse(R"({"x":0,"y":0,"cx":5,"cy":6})")},
      {xfrm(0, 0, 5, 6, " rot=\"0\""), json::parse(R"({"x":0,"y":0,"cx":5,"cy":6})")},
      {"<a:xfrm><a:off x=\"1x\" y=\"\"/><a:ext cx=\"-5\" cy=\"7.9\"/></a:xfrm>",
       json::parse(R"({"x":1,"y":0,"cx":0,"cy":7})")},
  };
  for (const auto& c : cases) {
    json s = shapesOf(textShape("T", c.xfrm))[0];
    // Only the box and rotation are compared, so other keys of the shape cannot fail a case. A
    // missing box key would be read as null here and show up as a mismatch.
    json got = {{"x", s["x"]}, {"y", s["y"]}, {"cx", s["cx"]}, {"cy", s["cy"]}};
    // Copied only when present, so that an absent rotation and a rotation of 0 stay different
    // results.
    if (s.contains("rotation")) got["rotation"] = s["rotation"];
    EXPECT_EQ(got, c.want) << c.xfrm;
  }
}

// Sizes are in hundredths of a point and lose their fraction: 2450 is 24.5 points and comes out as
// 24. Justified text is reported as left. A value that switches a style off, such as b="0" or
// u="none", leaves the key out instead of writing false.
TEST(PptxSlide, ParagraphsAndRuns) {
  std::string paras =
      para(run("First", " b=\"1\" sz=\"2450\"") + run(" part", " i=\"true\" u=\"sng\""), "<a:pPr algn=\"just\"/>") +
      para("<a:pPr/>") +  // empty: kept, no runs
      para(run("A") + "<a:br><a:rPr sz=\"900\"/></a:br>" + run("B", " u=\"none\" b=\"0\""), "<a:pPr algn=\"ctr\"/>") +
      para("<a:fld type=\"slidenum\"><a:rPr sz=\"1000\"/><a:t>7</a:t></a:fld>"
           "<a:r><a:rPr lang=\"en\"><a:latin typeface=\"Georgia\"/></a:rPr><a:t>x</a:t><a:t>y</a:t></a:r>",
           "<a:pPr algn=\"r\"/>");
  json s = shapesOf(shape(paras))[0];
  // Paragraphs are joined by a newline and a line break inside a paragraph is a newline too, so
  // the two look alike here; only the paras array tells them apart. The empty second paragraph
  // leaves the double newline.
  EXPECT_EQ(s["text"], "First part\n\nA\nB\n7xy");
  // An empty paragraph has runs set to null, not an empty array. A break is a run of its own and
  // drops its sz of 900. A field counts as an ordinary run, and two a:t elements in one run are
  // joined into "xy".
  EXPECT_EQ(s["paras"], json::parse(R"([
    {"align":"l","runs":[{"text":"First","bold":true,"sizePt":24},{"text":" part","italic":true,"underline":true}]},
    {"runs":null},
    {"align":"c","runs":[{"text":"A"},{"text":"\n"},{"text":"B"}]},
    {"align":"r","runs":[{"text":"7","sizePt":10},{"text":"xy","font":"Georgia"}]}])"));
  // The shape takes the first paragraph's alignment and the first run's style.
  EXPECT_EQ(s["align"], "l");
  EXPECT_EQ(s["bold"], true);
  EXPECT_EQ(s["sizePt"], 24);
  // The italic belongs to the second run and the font to the last paragraph, so neither may reach
  // the shape.
  EXPECT_FALSE(s.contains("italic"));
  EXPECT_FALSE(s.contains("font"));

  // White space only does not style the shape; a later run does.
  json t = shapesOf(shape(para(run(" ", " b=\"1\"") + run("word", " i=\"1\" sz=\"1200\""))))[0];
  EXPECT_FALSE(t.contains("bold"));
  EXPECT_EQ(t["italic"], true);
  EXPECT_EQ(t["sizePt"], 12);
}

// A paragraph with no lvl is on the first level, so the 9900 of the second level must not appear.
// Size and bold are filled separately: the second run keeps its own 14 points, while its b="0"
// counts as not set and the list's bold fills it.
TEST(PptxSlide, ListDefaultsFillRunsWithoutTheirOwn) {
  std::string body = "<a:lstStyle><a:lvl1pPr><a:defRPr sz=\"2000\" b=\"1\"/></a:lvl1pPr>"
                     "<a:lvl2pPr><a:defRPr sz=\"9900\"/></a:lvl2pPr></a:lstStyle>";
  json s = shapesOf(shape(body + para(run("plain") + run("own", " sz=\"1400\" b=\"0\""))))[0];
  EXPECT_EQ(s["paras"][0]["runs"], json::parse(R"([{"text":"plain","sizePt":20,"bold":true},
                                                   {"text":"own","sizePt":14,"bold":true}])"));
}

// The expected indents fit marL / 285750 - 1: 571500 gives 1 and 857250 gives 2, while 285750
// gives 0 and the key is left out. Line spacing is in thousandths of a percent, so 150000 is 1.5;
// the 90000 under spcBef is space before the paragraph and must not replace it.
TEST(PptxSlide, BulletsIndentAndLineSpacing) {
  struct Case {
    std::string pPr;
    json want;
  } cases[] = {
      {"<a:pPr marL=\"571500\"><a:buChar char=\"•\"/></a:pPr>", json::parse(R"({"bullet":true,"indent":1})")},
      {"<a:pPr marL=\"285750\"><a:buChar char=\"•\"/></a:pPr>", json::parse(R"({"bullet":true})")},
      {"<a:pPr marL=\"857250\"><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>", json::parse(R"({"numbered":true,"indent":2})")},
      {"<a:pPr marL=\"857250\"/><a:buChar char=\"•\"/>", json::parse(R"({"bullet":true})")},  // the margin ends with pPr
      {"<a:pPr><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc><a:spcBef><a:spcPct val=\"90000\"/></a:spcBef></a:pPr>",
       json::parse(R"({"lineHeight":1.5})")},
      {"<a:pPr><a:buNone/></a:pPr>", json::object()},
  };
  for (const auto& c : cases) {
    json s = shapesOf(shape(para(run("x"), c.pPr)))[0];
    // Started as an empty object because a default json is null, which would not equal the empty
    // object expected for buNone.
    json got = json::object();
    for (const char* k : {"bullet", "numbered", "indent", "lineHeight"})
      if (s.contains(k)) got[k] = s[k];
    EXPECT_EQ(got, c.want) << c.pPr;
  }
  // A numbered list never also counts as bulleted, nor the other way round.
  json n = shapesOf(shape(para(run("1"), "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>") +
                          para(run("2"), "<a:pPr><a:buChar char=\"•\"/></a:pPr>")))[0];
  // The numbered paragraph comes first here, and the bulleted one after it does not change the
  // shape's kind.
  EXPECT_EQ(n["numbered"], true);
  EXPECT_FALSE(n.contains("bullet"));
}

TEST(PptxSlide, GroupsMapChildrenAndNumberThemselves) {
  // The group's box x 100 wide 200 shows a child frame from 0, 400 wide.
  json s = shapesOf(group(textShape("In", xfrm(200, 0, 100, 100)), groupXfrm(100, 200, 0, 400)))[0];
  // 100 + (200 - 0) * 200 / 400 = 200. The result happens to equal the child's own x, so the width
  // below is what shows that scaling took place: 100 * 200 / 400 = 50.
  EXPECT_EQ(s["x"], 200);
  EXPECT_EQ(s["cx"], 50);
  EXPECT_EQ(s["groupId"], "grp1");

  // Halves go away from zero: 3 * 1 / 2 = 1.5 -> 2, 3 * -1 / 2 = -1.5 -> -2.
  json halves = shapesOf(group(textShape("P", xfrm(1, 0, 1, 100)) + textShape("N", xfrm(-1, 0, 1, 100)),
                               groupXfrm(0, 3, 0, 2)));
  EXPECT_EQ(halves[0]["x"], 2);
  // Widths round the same way as offsets: 1 * 3 / 2 = 1.5 gives 2.
  EXPECT_EQ(halves[0]["cx"], 2);
  EXPECT_EQ(halves[1]["x"], -2);

  // Without a child frame the coordinates stay as they are.
  json plain = shapesOf(group(textShape("Q", xfrm(30, 40, 50, 60)),
                              "<a:xfrm><a:off x=\"7\" y=\"8\"/><a:ext cx=\"9\" cy=\"10\"/></a:xfrm>"))[0];
  // Had the group's offset been added without a child frame, x would be 37 and not 30.
  EXPECT_EQ(plain["x"], 30);
  EXPECT_EQ(plain["cy"], 60);

  // Nested groups map through the inner one, then the outer one; the inner
  // group is grp2 and the later sibling grp3.
  std::string nested = group(textShape("A", xfrm(0, 0, 100, 100)) +
                                 group(textShape("B", xfrm(100, 0, 100, 100)), groupXfrm(0, 100, 0, 200)),
                             groupXfrm(1000, 100, 0, 100)) +
                       group(textShape("C", xfrm(0, 0, 10, 10)), groupXfrm(0, 10, 0, 10)) + textShape("D");
  json shapes = shapesOf(nested);
  // Stops the test here if a shape is missing, since the checks below index into the array.
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_EQ(shapes[0]["groupId"], "grp1");
  EXPECT_EQ(shapes[1]["groupId"], "grp2");
  EXPECT_EQ(shapes[1]["x"], 1050);  // 100 -> 50 in the inner group, then + 1000
  // The inner group halves the width from 100 to 50; the outer one maps 100 onto 100 and leaves it
  // alone.
  EXPECT_EQ(shapes[1]["cx"], 50);
  // Numbers follow the order in which groups open, whatever their depth, and are not used again
  // once a group closes.
  EXPECT_EQ(shapes[2]["groupId"], "grp3");
  // D follows the last group at the top level, so the group state must have been dropped when that
  // group ended.
  EXPECT_FALSE(shapes[3].contains("groupId"));

  // A graphic frame's box belongs to the frame, never to the group round it,
  // and a table's text gives nothing.
  std::string frame = "<p:graphicFrame><p:xfrm><a:off x=\"5000\" y=\"5000\"/><a:ext cx=\"9\" cy=\"9\"/></p:xfrm>"
                      "<a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>cell</a:t>"
                      "</a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  json framed = shapesOf(group(frame + textShape("E", xfrm(200, 0, 100, 100)), groupXfrm(100, 200, 0, 400)));
  // The frame and its table cell yield no shape, so E is the only entry.
  ASSERT_EQ(framed.size(), 1u);
  // Again 100 + 200 * 200 / 400 = 200. If the frame's offset of 5000 had replaced the group's, E
  // would land at 5100.
  EXPECT_EQ(framed[0]["x"], 200);
}

// A connector is reported as a rect that carries its preset geometry. The objects are compared
// whole, so a stray key such as text or img would fail the test.
TEST(PptxSlide, ConnectorsAndPictures) {
  std::string cxn = "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"3\" name=\"\"/></p:nvCxnSpPr><p:spPr>" + xfrm(1, 2, 3, 4) +
                    "<a:prstGeom prst=\"straightConnector1\"/></p:spPr></p:cxnSp>";
  // The extension lists hold a:ext elements that share their name with the size element but carry
  // only a uri. They must not be taken for the picture's extent, which has to stay 30 by 40.
  auto pic = [](const std::string& embed, const std::string& ph = "") {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"\"><a:extLst><a:ext uri=\"{x}\"/></a:extLst></p:cNvPr><p:nvPr>" +
           ph + "</p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + embed +
           "\"><a:extLst><a:ext uri=\"{y}\"/></a:extLst></a:blip></p:blipFill><p:spPr>" + xfrm(10, 20, 30, 40) +
           "<a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
  };
  // The image target is relative to the slide's folder, so ../media/p.gif resolves to
  // ppt/media/p.gif.
  Entries media{{"ppt/slides/_rels/slide1.xml.rels", relsXml({{"rId1", "image", "../media/p.gif"}})},
                {"ppt/media/p.gif", "GIF89a"},
                {"ppt/slideLayouts/slideLayout1.xml", slideXml(shape("", xfrm(7, 7, 7, 7), "<p:ph type=\"pic\"/>"))}};
  json shapes = shapesOf(cxn + pic("rId1") + pic("rId9", "<p:ph type=\"pic\"/>") + textShape("Title"), media);
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_EQ(shapes[0], json::parse(R"({"kind":"rect","x":1,"y":2,"cx":3,"cy":4,"geom":"straightConnector1"})"));
  // The picture is embedded as a data URI: the six bytes GIF89a encode to the eight characters
  // R0lGODlh, with no padding.
  EXPECT_EQ(shapes[1], json::parse(R"({"kind":"pic","x":10,"y":20,"cx":30,"cy":40,"geom":"rect",
                                      "img":"data:image/gif;base64,R0lGODlh"})"));
  // An unknown id gives no picture; a picture placeholder keeps its own box.
  EXPECT_EQ(shapes[2], json::parse(R"({"kind":"pic","x":10,"y":20,"cx":30,"cy":40,"geom":"rect","ph":"pic"})"));
  // Without a relationships part nothing resolves.
  json bare = shapesOf(pic("rId1"), {{"ppt/media/p.gif", "GIF89a"}});
  // The image itself is in the package, so this shows that a picture is found through the
  // relationship id alone.
  EXPECT_FALSE(bare[0].contains("img"));
}

// A shape carries one link at most, even when several runs have their own. The ampersand is
// escaped in the relationships XML and must come back as a plain character.
TEST(PptxSlide, Links) {
  Entries rels{{"ppt/slides/_rels/slide1.xml.rels",
                relsXml({{"rId1", "hyperlink", "https://example.org/a?b=1&amp;c=2"}, {"rId2", "hyperlink", "#slide3"}})}};
  // Holds a link on the shape itself and another on its run, both of which resolve, so that their
  // order decides.
  std::string onShape = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"><a:hlinkClick r:id=\"rId2\"/></p:cNvPr></p:nvSpPr>"
                        "<p:spPr>" + xfrm(0, 0, 1, 1) + "</p:spPr><p:txBody><a:bodyPr/>" +
                        para("<a:r><a:rPr><a:hlinkClick r:id=\"rId1\"/></a:rPr><a:t>x</a:t></a:r>") + "</p:txBody></p:sp>";
  std::string onRun = shape(para(run("see ") + "<a:r><a:rPr><a:hlinkClick r:id=\"rId9\"/></a:rPr><a:t>a</a:t></a:r>" +
                                 "<a:r><a:rPr><a:hlinkClick r:id=\"rId1\"/></a:rPr><a:t>b</a:t></a:r>"));
  json shapes = shapesOf(onShape + onRun, rels);
  EXPECT_EQ(shapes[0]["link"], "#slide3");  // the first in the shape wins
  // The first link names rId9, which has no relationship. It is passed over and does not stop the
  // next run's link from being used.
  EXPECT_EQ(shapes[1]["link"], "https://example.org/a?b=1&c=2");
  EXPECT_FALSE(shapesOf(onRun)[0].contains("link"));  // no relationships part
}

// Box and anchor are looked up separately, each from the slide's own shape, then the layout, then
// the master. One shape can therefore take its box from the layout and its anchor from the master.
TEST(PptxSlide, PlaceholdersInheritBoxAndAnchor) {
  std::string layout = slideXml(
      shape("", xfrm(11, 12, 13, 14), "<p:ph type=\"title\"/>", "<a:bodyPr anchor=\"b\"/>") +
          shape("", xfrm(21, 22, 23, 24), "<p:ph type=\"body\" idx=\"1\"/>"),
      "sldLayout");
  // The master's body has no idx and so can only be matched by type. Its dt placeholder has no
  // counterpart in the layout.
  std::string master = slideXml(
      shape("", xfrm(31, 32, 33, 34), "<p:ph type=\"body\"/>", "<a:bodyPr anchor=\"t\"/>") +
          shape("", xfrm(41, 42, 43, 44), "<p:ph type=\"dt\" idx=\"10\"/>", "<a:bodyPr anchor=\"ctr\"/>"),
      "sldMaster");
  Entries parts{{"ppt/slides/_rels/slide1.xml.rels", relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}})},
                {"ppt/slideLayouts/slideLayout1.xml", layout},
                {"ppt/slideMasters/slideMaster1.xml", master}};
  auto phShape = [](const std::string& ph, const std::string& geometry, const std::string& bodyPr = "<a:bodyPr/>") {
    return shape(para(run("t")), geometry, ph, bodyPr);
  };
  // Shape 1 gives an offset but no extent. Its 5,5 is dropped and the whole box comes from the
  // layout, so the two sources are never mixed. Shape 3 has an idx the layout lacks and falls back
  // to the body type, which gives the layout's box; that placeholder sets no anchor, so the search
  // goes on to the master.
  std::string tree =
      phShape("<p:ph type=\"ctrTitle\"/>", "") +                                        // 0: layout title via ctrTitle
      phShape("<p:ph type=\"title\"/>", "<a:xfrm><a:off x=\"5\" y=\"5\"/></a:xfrm>") +  // 1: offset only: whole box
      phShape("<p:ph type=\"body\" idx=\"1\"/>", "", "<a:bodyPr anchor=\"ctr\"/>") +   // 2: own anchor
      phShape("<p:ph type=\"body\" idx=\"2\"/>", "") +                                  // 3: t:body in layout, anchor from master
      phShape("<p:ph type=\"dt\" idx=\"10\"/>", "") +                                   // 4: master only
      phShape("<p:ph type=\"sldNum\" idx=\"12\"/>", "") +                               // 5: nowhere
      phShape("<p:ph type=\"title\"/>", xfrm(1, 2, 3, 4), "<a:bodyPr anchor=\"t\"/>");  // 6: own box and anchor
  json shapes = shapesOf(tree, parts);
  // Reads through a const reference, where a missing key is not allowed, so x, y, cx and cy have
  // to be present even for a shape that found no box.
  auto box = [&](size_t i) {
    const json& s = shapes[i];
    return std::vector<long long>{s["x"], s["y"], s["cx"], s["cy"]};
  };
  EXPECT_EQ(box(0), (std::vector<long long>{11, 12, 13, 14}));
  EXPECT_EQ(shapes[0]["vanchor"], "b");
  EXPECT_EQ(box(1), (std::vector<long long>{11, 12, 13, 14}));
  EXPECT_EQ(box(2), (std::vector<long long>{21, 22, 23, 24}));
  EXPECT_EQ(shapes[2]["vanchor"], "ctr");
  EXPECT_EQ(box(3), (std::vector<long long>{21, 22, 23, 24}));
  EXPECT_EQ(shapes[3]["vanchor"], "t");
  EXPECT_EQ(box(4), (std::vector<long long>{41, 42, 43, 44}));
  EXPECT_EQ(shapes[4]["vanchor"], "ctr");
  // A placeholder with no match still gets a box, all zeros, but no anchor key.
  EXPECT_EQ(box(5), (std::vector<long long>{0, 0, 0, 0}));
  EXPECT_FALSE(shapes[5].contains("vanchor"));
  EXPECT_EQ(box(6), (std::vector<long long>{1, 2, 3, 4}));
  EXPECT_EQ(shapes[6]["vanchor"], "t");
}

TEST(PptxSlide, AlignmentAndBulletsComeThroughTheChain) {
  // Each paragraph that sets no alignment or bullet of its own takes them, at
  // its level, from its shape's list style, then for a placeholder from the
  // layout's placeholder, the master's, and the master's text style.
  auto lst = [](const std::string& levels) { return "<a:bodyPr/><a:lstStyle>" + levels + "</a:lstStyle>"; };
  // The layout's body sets only a bullet rule on the first level and only an alignment on the
  // second, so on each level the other property has to be found further along.
  std::string layout = slideXml(
      shape("", xfrm(1, 1, 1, 1), "<p:ph type=\"title\"/>", lst("<a:lvl1pPr algn=\"ctr\"/>")) +
          shape("", xfrm(1, 1, 1, 1), "<p:ph type=\"body\" idx=\"1\"/>",
                lst("<a:lvl1pPr><a:buNone/></a:lvl1pPr><a:lvl2pPr algn=\"r\"/>")),
      "sldLayout");
  // The text styles stand beside p:cSld, outside the shape tree, so the master's root element is
  // written out here.
  std::string master =
      "<?xml version=\"1.0\"?><p:sldMaster " + kNs + "><p:cSld><p:spTree>" +
      shape("", xfrm(1, 1, 1, 1), "<p:ph type=\"body\"/>", lst("<a:lvl1pPr algn=\"just\"/>")) +
      "</p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"r\"><a:buNone/></a:lvl1pPr></p:titleStyle>"
      "<p:bodyStyle><a:lvl1pPr><a:buChar char=\"-\"/></a:lvl1pPr><a:lvl2pPr><a:buAutoNum type=\"arabicPeriod\"/>"
      "</a:lvl2pPr></p:bodyStyle><p:otherStyle><a:lvl1pPr algn=\"ctr\"/></p:otherStyle></p:txStyles></p:sldMaster>";
  Entries parts{{"ppt/slides/_rels/slide1.xml.rels", relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}})},
                {"ppt/slideLayouts/slideLayout1.xml", layout},
                {"ppt/slideMasters/slideMaster1.xml", master}};
  const std::string geo = xfrm(0, 0, 9, 9);
  std::string tree =
      shape(para(run("t")), geo, "<p:ph type=\"title\"/>") +                                   // 0: the layout's
      shape(para(run("t"), "<a:pPr algn=\"r\"/>"), geo, "<p:ph type=\"title\"/>") +            // 1: its own
      shape(para(run("a")) + para(run("b"), "<a:pPr lvl=\"1\"/>"), geo, "<p:ph type=\"body\" idx=\"1\"/>") +  // 2
      shape(para(run("d")), geo, "<p:ph type=\"dt\" idx=\"10\"/>") +                            // 3: other style
      shape(para(run("box")), geo) +                                                            // 4: no placeholder
      shape(para(run("t")), geo, "<p:ph type=\"title\"/>", lst("<a:lvl1pPr algn=\"r\"/>")) +  // 5: own list style
      shape(para(run("x")), geo, "<p:ph idx=\"7\"/>") +                                         // 6: body style
      shape(para(run("y"), "<a:pPr><a:buNone/></a:pPr>"), geo, "<p:ph idx=\"7\"/>");            // 7: own none
  json shapes = shapesOf(tree, parts);
  ASSERT_EQ(shapes.size(), 8u);
  // The fallback text keeps a paragraph with no alignment key apart from one explicitly set to
  // "l".
  auto align = [&](size_t i, size_t p = 0) { return shapes[i]["paras"][p].value("align", "(none)"); };
  // The layout's ctr is reached before the right alignment in the master's title style.
  EXPECT_EQ(align(0), "c");
  EXPECT_FALSE(shapes[0].contains("bullet"));
  EXPECT_EQ(align(1), "r");
  // The layout's first level has a bullet rule but no alignment, so the alignment search continues
  // to the master while the bullet search has already ended.
  EXPECT_EQ(align(2, 0), "l") << "the master placeholder's just, as left";
  // The lvl attribute counts from zero, so lvl="1" selects a:lvl2pPr.
  EXPECT_EQ(align(2, 1), "r") << "the layout's second level";
  EXPECT_FALSE(shapes[2].contains("bullet")) << "the layout's first level has none";
  EXPECT_EQ(shapes[2]["numbered"], true) << "the master's second body level";
  // Neither the layout nor the master has a dt placeholder, which leaves the master's otherStyle
  // and its ctr.
  EXPECT_EQ(align(3), "c");
  EXPECT_EQ(align(4), "(none)") << "a text box takes nothing from the master's styles";
  EXPECT_EQ(align(5), "r");
  // A placeholder with an idx but no type uses the master's body style, which sets no alignment,
  // but not the master's body placeholder; the just set there would have shown up as "l".
  EXPECT_EQ(align(6), "(none)");
  EXPECT_EQ(shapes[6]["bullet"], true);
  // An explicit buNone ends the search, so the body style's bullet is not reached.
  EXPECT_FALSE(shapes[7].contains("bullet"));
  EXPECT_EQ(shapes[0]["align"], "c") << "the shape's alignment follows its first paragraph's";
}

// No shape here is a placeholder, so order alone decides: the first shape with visible text is the
// title, with its paragraphs joined by a newline, and each later one is a bullet. Pictures,
// connectors and shapes holding only white space are passed over.
TEST(PptxSlide, TitleAndBullets) {
  std::string pic = "<p:pic><p:spPr>" + xfrm(0, 0, 1, 1) + "</p:spPr></p:pic>";
  std::string cxn = "<p:cxnSp><p:spPr>" + xfrm(0, 0, 1, 1) + "</p:spPr></p:cxnSp>";
  auto data = slideData(slides({slideXml(pic + cxn + textShape(" \t") + shape(para(run("Two")) + para(run("lines"))) +
                                         textShape("Body") + textShape(" ") + textShape("More"))}));
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["title"], "Two\nlines");
  EXPECT_EQ(data[0]["bullets"], json::parse(R"(["Body","More"])"));
}

// The Fallback is read and the Choice skipped, so the same content does not appear twice. A
// self-closing Choice has nothing to skip, and the Fallback after it must still be read. The shape
// at the end shows that normal reading resumes.
TEST(PptxSlide, AlternativeContentIsReadOnce) {
  std::string alt = "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + textShape("New form") +
                    "</mc:Choice><mc:Fallback>" + textShape("Old form") + "</mc:Fallback></mc:AlternateContent>";
  std::string selfClosing = "<mc:AlternateContent><mc:Choice Requires=\"x\"/><mc:Fallback>" + textShape("Only") +
                            "</mc:Fallback></mc:AlternateContent>";
  json shapes = shapesOf(alt + selfClosing + textShape("After"));
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0]["text"], "Old form");
  EXPECT_EQ(shapes[1]["text"], "Only");
  EXPECT_EQ(shapes[2]["text"], "After");
}

TEST(PptxSlide, ACutSlideKeepsItsCompleteShapes) {
  std::string xml = slideXml(textShape("Whole one") + textShape("Whole two") + textShape("Cut off here"));
  // Keeps the XML up to and including "Cut", so it ends inside the third shape's text with every
  // closing tag after that gone.
  std::string cut = xml.substr(0, xml.find("Cut off") + 3);
  auto data = slideData(slides({cut}));
  ASSERT_EQ(data.size(), 1u);
  // The half-read shape is dropped whole; its "Cut" must not turn up as a shape or as a bullet.
  ASSERT_EQ(data[0]["shapes"].size(), 2u);
  EXPECT_EQ(data[0]["title"], "Whole one");
  EXPECT_EQ(data[0]["bullets"], json::parse(R"(["Whole two"])"));
}

TEST(PptxSlide, NoDocumentTypeOrExternalEntityIsLoaded) {
  // A writable array, because mkstemp replaces the X characters in place; the entity declaration
  // below needs the finished path.
  char tmpl[] = "/tmp/qm-pptx-entity-XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  // Marker text that would appear in the title if the external entity were loaded.
  ASSERT_EQ(::write(fd, "SECRET", 6), 6);
  ::close(fd);
  // A document type must come after the XML declaration and before the root element. The
  // declaration is therefore written here and cut off the front of slideXml's result, which works
  // only while that result starts with exactly the string measured.
  std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE p:sld [<!ENTITY xxe SYSTEM \"file://" + std::string(tmpl) +
                    "\"><!ENTITY word \"inner\">]>" +
                    slideXml(textShape("a&xxe;b&word;c")).substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").size());
  // The file has to exist while the slide is read, so it is removed only afterwards; otherwise a
  // failed load would look the same as no load.
  auto data = slideData(slides({xml}));
  ::unlink(tmpl);
  ASSERT_EQ(data.size(), 1u);
  // Both references stay as written, the internal one included, and the text around them is kept.
  EXPECT_EQ(data[0]["title"], "a&xxe;b&word;c");
}

}  // namespace
