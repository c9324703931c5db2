// SmartArt diagrams: drawing shapes scaled into their frame, node texts
// stacked when there is no drawing, each frame's own drawing, and parts that
// break off.
#include <gtest/gtest.h>

#include "helpers.h"
#include "parser/pptx/smartart.h"

namespace pptx = quillmere::parser::pptx;
using namespace pptxtest;
using nlohmann::json;

namespace {

const std::string kDsp = "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" " + kNs;

// One drawing shape: its box, optional text frame box, fill and text body.
std::string dspShape(long long x, long long y, long long cx, long long cy, const std::string& spPrExtra = "",
                     const std::string& paras = "", const std::string& txXfrm = "") {
  return "<dsp:sp modelId=\"{1}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr>" +
         xfrm(x, y, cx, cy) + "<a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom>" + spPrExtra +
         "</dsp:spPr><dsp:style><a:fillRef idx=\"1\"><a:schemeClr val=\"accent2\"/></a:fillRef></dsp:style>" +
         (paras.empty() ? "" : "<dsp:txBody><a:bodyPr/><a:lstStyle/>" + paras + "</dsp:txBody>") + txXfrm + "</dsp:sp>";
}
std::string drawingXml(const std::string& shapes) {
  return "<?xml version=\"1.0\"?><dsp:drawing " + kDsp + "><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/>"
         "<dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>" + shapes + "</dsp:spTree></dsp:drawing>";
}
// A data part with these node texts; `drawingRelId` names its drawing.
std::string dataXml(const std::vector<std::string>& texts, const std::string& drawingRelId = "") {
  std::string pts = "<dgm:pt modelId=\"{0}\" type=\"doc\"><dgm:prSet/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/><a:p>"
                    "<a:endParaRPr lang=\"en-US\"/></a:p></dgm:t></dgm:pt>";
  for (const auto& t : texts)
    pts += "<dgm:pt modelId=\"{n}\"><dgm:prSet phldrT=\"[Text]\"/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/>" + t +
           "</dgm:t></dgm:pt><dgm:pt type=\"pres\"><dgm:prSet presName=\"node\"/><dgm:spPr/></dgm:pt>";
  std::string ext = drawingRelId.empty() ? "" :
      "<dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/diagram\"><dsp:dataModelExt relId=\"" +
      drawingRelId + "\" minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/></a:ext></dgm:extLst>";
  return "<?xml version=\"1.0\"?><dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" " +
         kDsp + "><dgm:ptLst>" + pts + "</dgm:ptLst><dgm:cxnLst/><dgm:bg/><dgm:whole/>" + ext + "</dgm:dataModel>";
}
std::string nodeText(const std::string& t) { return para(run(t)); }

// A graphic frame holding a diagram whose data relationship is `dm`.
std::string frame(const std::string& dm, long long x, long long y, long long cx, long long cy) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Diagram\"><a:extLst><a:ext uri=\"{FF2B5EF4}\"/>"
         "</a:extLst></p:cNvPr><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
         "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"" + dm +
         "\" r:lo=\"rLo\" r:qs=\"rQs\" r:cs=\"rCs\"/></a:graphicData></a:graphic></p:graphicFrame>";
}

std::vector<long long> box(const json& s) { return {s["x"], s["y"], s["cx"], s["cy"]}; }

TEST(PptxSmartArt, DrawingScaledIntoTheFrame) {
  const std::string three = drawingXml(dspShape(0, 0, 1000, 500) + dspShape(1000, 0, 1000, 500) + dspShape(2000, 0, 1000, 500));
  struct Case {
    pptx::FrameBox frame;
    std::vector<std::vector<long long>> want;
  } cases[] = {
      {{100, 200, 6000, 1000}, {{100, 200, 2000, 1000}, {2100, 200, 2000, 1000}, {4100, 200, 2000, 1000}}},
      {{100, 200, 6000, 2000}, {{100, 700, 2000, 1000}, {2100, 700, 2000, 1000}, {4100, 700, 2000, 1000}}},
      {{0, 0, 3, 1}, {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}}},  // s = 0.001: boxes keep a size of 1
  };
  for (const auto& c : cases) {
    auto shapes = pptx::parseDiagramDrawing(three, {}, c.frame);
    ASSERT_EQ(shapes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((std::vector<long long>{shapes[i].x, shapes[i].y, shapes[i].cx, shapes[i].cy}), c.want[i]) << i;
      EXPECT_EQ(shapes[i].kind, "rect");
      EXPECT_EQ(shapes[i].vanchor, "ctr");
      EXPECT_EQ(shapes[i].geom, "roundRect");
    }
  }
  // A shape without a size, or without an offset, is left out; content
  // without width gives nothing.
  EXPECT_EQ(pptx::parseDiagramDrawing(drawingXml("<dsp:sp><dsp:spPr><a:xfrm><a:off x=\"1\" y=\"1\"/></a:xfrm></dsp:spPr></dsp:sp>" +
                                                 dspShape(0, 0, 10, 10)), {}, {0, 0, 10, 10}).size(), 1u);
  EXPECT_TRUE(pptx::parseDiagramDrawing(drawingXml(dspShape(5, 5, 0, 10)), {}, {0, 0, 10, 10}).empty());
  // The text frame box follows the shape's and gives the box; numbers with
  // a sign read, others read 0; an attribute given twice counts the later.
  auto framed = pptx::parseDiagramDrawing(
      drawingXml(dspShape(0, 0, 100, 100, "", "", "<dsp:txXfrm><a:off x=\"+10\" y=\"10\"/><a:ext cx=\"80\" cy=\"8.5\" cy=\"80\"/></dsp:txXfrm>") +
                 dspShape(-50, 0, 50, 50, "", "", "<dsp:extLst><a:ext uri=\"{x}\"/></dsp:extLst>")),
      {}, {0, 0, 140, 90});
  ASSERT_EQ(framed.size(), 2u);
  EXPECT_EQ((std::vector<long long>{framed[0].x, framed[0].y, framed[0].cx, framed[0].cy}),
            (std::vector<long long>{60, 10, 80, 80}));
  EXPECT_EQ((std::vector<long long>{framed[1].x, framed[1].y, framed[1].cx, framed[1].cy}),
            (std::vector<long long>{0, 0, 50, 50}));
}

TEST(PptxSmartArt, DrawingTextAndFills) {
  const pptx::ThemeScheme theme = {{"accent1", "4472C4"}, {"lt1", "FAFAFA"}};
  std::string paras =
      para("<a:r><a:rPr lang=\"en-US\" sz=\"2400\" b=\"true\"/><a:t>One</a:t></a:r>"
           "<a:r><a:rPr b=\"1\"><a:solidFill><a:srgbClr val=\"#1f3b73\"/></a:solidFill></a:rPr><a:t>Two</a:t></a:r>"
           "<a:r><a:rPr/><a:t></a:t></a:r>") +
      para("<a:endParaRPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:endParaRPr>") +  // no runs: dropped
      para(run("Three"));
  std::string shapes =
      dspShape(0, 0, 100, 100, "<a:solidFill><a:schemeClr val=\"accent1\"><a:hueOff val=\"1\"/></a:schemeClr></a:solidFill>"
                               "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"lt1\"/></a:solidFill></a:ln>", paras) +
      dspShape(100, 0, 100, 100, "<a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:ln w=\"12699\"/>") +
      dspShape(200, 0, 100, 100, "<a:solidFill><a:schemeClr val=\"accent6\"/></a:solidFill>");
  auto got = pptx::parseDiagramDrawing(drawingXml(shapes), theme, {0, 0, 300, 100});
  ASSERT_EQ(got.size(), 3u);
  json first = json::parse(pptx::shapeJson(got[0]).dump());
  EXPECT_EQ(first, json::parse(R"({"kind":"rect","x":0,"y":0,"cx":100,"cy":100,"fill":"#4472C4","text":"OneTwo\nThree",
      "color":"#FFFFFF","sizePt":24,"vanchor":"ctr","geom":"roundRect","lineColor":"#FAFAFA","lineWpt":2,
      "paras":[{"runs":[{"text":"One","color":"#FFFFFF","sizePt":24},{"text":"Two","color":"#1F3B73","bold":true}]},
               {"runs":[{"text":"Three","color":"#FFFFFF"}]}]})"));
  EXPECT_EQ(got[1].fill, "#FFFFFF");  // bg1: not in a theme, white
  EXPECT_EQ(got[1].lineWpt, 0);
  EXPECT_EQ(got[2].fill, "");         // a scheme name the theme lacks
}

TEST(PptxSmartArt, DataTexts) {
  pptx::DiagramData d = pptx::parseDiagramData(
      dataXml({nodeText("A"), para(run("B1")) + para(run(" B2 ")), nodeText("  "), nodeText("C")}, "rId7"));
  EXPECT_EQ(d.texts, (std::vector<std::string>{"A", "B1 B2", "C"}));  // paragraphs run together
  EXPECT_EQ(d.drawingRelId, "rId7");
  EXPECT_EQ(pptx::parseDiagramData(dataXml({})).texts.size(), 0u);
}

// A slide with the given frames and diagram parts, through the whole reader.
json diagramShapes(const std::string& tree, const std::vector<RelSpec>& rels, Entries parts) {
  parts.emplace_back("ppt/slides/_rels/slide1.xml.rels", relsXml(rels));
  parts.emplace_back("ppt/theme/theme1.xml", "<a:theme " + kNs + "><a:themeElements><a:clrScheme><a:accent1>"
                                             "<a:srgbClr val=\"112233\"/></a:accent1></a:clrScheme></a:themeElements></a:theme>");
  return shapesOf(tree, parts);
}

TEST(PptxSmartArt, StackedNodeTextsWithoutADrawing) {
  Entries parts{{"ppt/diagrams/data1.xml", dataXml({nodeText("A"), nodeText("B"), nodeText("C")})}};
  json tall = diagramShapes(frame("rId1", 10, 20, 600, 900), {{"rId1", "diagramData", "../diagrams/data1.xml"}}, parts);
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(tall[1], json::parse(R"({"kind":"rect","x":10,"y":320,"cx":600,"cy":300,"fill":"#A5B592","text":"B",
                                     "color":"#FFFFFF","align":"c","vanchor":"ctr"})"));
  EXPECT_EQ(tall[2]["y"], 620);
  json flat = diagramShapes(frame("rId1", 0, 0, 600, 2), {{"rId1", "diagramData", "/ppt/diagrams/data1.xml"}}, parts);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(box(flat[2]), (std::vector<long long>{0, 2, 600, 1}));
  // No boxes never become the slide's title.
  auto data = slideData(slides({slideXml(frame("rId1", 0, 0, 600, 900))},
                               {{"ppt/slides/_rels/slide1.xml.rels", relsXml({{"rId1", "diagramData", "../diagrams/data1.xml"}})},
                                parts[0]}));
  EXPECT_EQ(data[0]["title"], "");
  // A frame without width, a missing data part, or one without texts: nothing.
  EXPECT_TRUE(diagramShapes(frame("rId1", 0, 0, 0, 900), {{"rId1", "diagramData", "../diagrams/data1.xml"}}, parts).is_null());
  EXPECT_TRUE(diagramShapes(frame("rId2", 0, 0, 9, 9), {{"rId1", "diagramData", "../diagrams/data1.xml"}}, parts).is_null());
  EXPECT_TRUE(diagramShapes(frame("rId1", 0, 0, 9, 9), {{"rId1", "diagramData", "../diagrams/data1.xml"}},
                            {{"ppt/diagrams/data1.xml", dataXml({})}}).is_null());
}

TEST(PptxSmartArt, EachFrameFindsItsOwnDrawing) {
  auto oneBox = [](const std::string& text) {
    return drawingXml(dspShape(0, 0, 100, 100, "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>", para(run(text))));
  };
  // Diagram A names its drawing through its data part (drawing9, listed
  // last); diagram B's drawing has B's number; diagram C on the next slide
  // has neither and takes the first drawing of its slide.
  Entries parts{{"ppt/diagrams/data1.xml", dataXml({nodeText("a")}, "rId19")},
                {"ppt/diagrams/data2.xml", dataXml({nodeText("b")})},
                {"ppt/diagrams/drawing2.xml", oneBox("drawn B")},
                {"ppt/diagrams/drawing9.xml", oneBox("drawn A")}};
  std::vector<RelSpec> rels{{"rId1", "diagramData", "../diagrams/data1.xml"},
                            {"rId2", "diagramData", "../diagrams/data2.xml"},
                            {"rId12", "diagramDrawing", "../diagrams/drawing2.xml"},
                            {"rId19", "diagramDrawing", "../diagrams/drawing9.xml"}};
  json shapes = diagramShapes(frame("rId1", 0, 0, 100, 100) + frame("rId2", 200, 0, 100, 100), rels, parts);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]["text"], "drawn A");
  EXPECT_EQ(shapes[0]["fill"], "#112233");
  EXPECT_EQ(shapes[1]["text"], "drawn B");
  EXPECT_EQ(shapes[1]["x"], 200);

  parts.emplace_back("ppt/diagrams/dataX.xml", dataXml({nodeText("c")}));
  json other = diagramShapes(frame("rId3", 0, 0, 100, 100), {{"rId3", "diagramData", "../diagrams/dataX.xml"},
                                                           {"rId12", "diagramDrawing", "../diagrams/drawing2.xml"}}, parts);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0]["text"], "drawn B");
}

TEST(PptxSmartArt, DamagedDrawingsAndGroups) {
  std::string drawing = drawingXml(dspShape(0, 0, 100, 100, "", para(run("first"))) + dspShape(100, 0, 100, 100, "", para(run("second"))));
  std::string cut = drawing.substr(0, drawing.find("second") - 20);
  std::vector<RelSpec> rels{{"rId1", "diagramData", "../diagrams/data1.xml"},
                            {"rId2", "diagramDrawing", "../diagrams/drawing1.xml"}};
  Entries parts{{"ppt/diagrams/data1.xml", dataXml({nodeText("A"), nodeText("B")})},
                {"ppt/diagrams/drawing1.xml", cut}};
  // Cut inside the second shape's text: the first box whole, the second as
  // far as it was read (its box, no text), as if it had ended there.
  json kept = diagramShapes(frame("rId1", 0, 0, 100, 100), rels, parts);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["text"], "first");
  EXPECT_EQ(box(kept[0]), (std::vector<long long>{0, 25, 50, 50}));
  EXPECT_EQ(box(kept[1]), (std::vector<long long>{50, 25, 50, 50}));
  EXPECT_FALSE(kept[1].contains("text"));
  // Cut before the second shape's box: the complete one alone, scaled into
  // the frame.
  parts[1].second = drawing.substr(0, drawing.find("<dsp:sp ", drawing.find("first")) + 60);
  kept = diagramShapes(frame("rId1", 0, 0, 100, 100), rels, parts);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["text"], "first");
  EXPECT_EQ(box(kept[0]), (std::vector<long long>{0, 0, 100, 100}));

  // A drawing that gives no box falls back to the data texts.
  parts[1].second = drawing.substr(0, drawing.find("<dsp:sp ") + 30);
  json fallback = diagramShapes(frame("rId1", 0, 0, 100, 100), rels, parts);
  ASSERT_EQ(fallback.size(), 2u);
  EXPECT_EQ(fallback[0]["text"], "A");

  // A frame inside a group: boxes mapped through it, with its id.
  std::string grouped = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
                        "<a:xfrm><a:off x=\"1000\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/><a:chOff x=\"0\" y=\"0\"/>"
                        "<a:chExt cx=\"200\" cy=\"200\"/></a:xfrm></p:grpSpPr>" + frame("rId1", 0, 0, 200, 200) + "</p:grpSp>";
  parts[1].second = drawing;
  json inGroup = diagramShapes(grouped, rels, parts);
  ASSERT_EQ(inGroup.size(), 2u);
  EXPECT_EQ(box(inGroup[1]), (std::vector<long long>{1050, 25, 50, 50}));
  EXPECT_EQ(inGroup[1]["groupId"], "grp1");
}

}  // namespace
