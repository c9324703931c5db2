/*
 * Builds the XML of the package parts that hardly differ from one presentation to the next, as
 * plain string concatenation. Texts without parameters are built on the first call, kept in
 * function-local statics and returned by reference; those that take arguments are built anew for
 * each call. A part and its relationship part are a pair: the ids used in the one must be declared
 * in the other, so they have to be changed together. The fragments for relationships, shape tree
 * heads and transitions carry no XML declaration, because callers embed them in larger parts.
 */
#include "renderer/pptx/skeleton.h"

#include "xml/writer.h"

namespace quillmere::renderer::pptx::skeleton {

namespace {

// Puts the XML declaration in front of a body, which must be one root element without a
// declaration of its own.
std::string part(std::string_view body) {
  std::string s(kXmlDecl);
  s += body;
  return s;
}

// Joins finished relationship elements in the order given and wraps them as a part.
std::string rels(std::initializer_list<std::string> items) {
  std::string all;
  for (const auto& r : items) all += r;
  return relationshipsPart(all);
}

// The theme's fill, line, effect and background style lists each need at least three entries, so a
// single plain style is repeated to fill them.
std::string threeTimes(std::string_view x) { return std::string(x) + std::string(x) + std::string(x); }

// Writes one placeholder shape. The name, ph and xfrm are inserted as they are, so they must
// already be valid XML; the callers here pass literals.
std::string placeholder(int id, std::string_view name, std::string_view ph, std::string_view xfrm, bool text) {
  std::string s = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + std::string(name) +
                  "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + std::string(ph) +
                  "</p:nvPr></p:nvSpPr><p:spPr>" + std::string(xfrm) + "</p:spPr>";
  // The slide image placeholder carries no text. Where there is a body, it holds an empty
  // paragraph, because a text body needs at least one.
  if (text) s += "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>";
  return s + "</p:sp>";
}

}  // namespace

// The target is escaped since it can be a link from a request, where an ampersand would otherwise
// break the XML. The type goes in raw and is expected to be one of the kRel constants.
std::string relationship(std::string_view id, std::string_view type, std::string_view target, bool external) {
  std::string s = "<Relationship Id=\"";
  xml::appendAttr(s, id);
  s += "\" Type=\"";
  s += type;
  s += "\" Target=\"";
  xml::appendAttr(s, target);
  // Without the external mode a reader would look for the link's target as a part inside the
  // package.
  s += external ? "\" TargetMode=\"External\"/>" : "\"/>";
  return s;
}

// The items are inserted raw, so they should come from relationship(). An empty string gives a
// valid part without relationships.
std::string relationshipsPart(std::string_view items) {
  std::string s(kXmlDecl);
  s += "<Relationships xmlns=\"";
  s += kRelsNs;
  s += "\">";
  s += items;
  s += "</Relationships>";
  return s;
}

// The root shares its id space with the shapes below it. Id 1 is free in the slides and master
// written by pptxWriter, whose shapes count from 10 and from 90000.
std::string spTreeHeader(long long rootId) {
  return "<p:nvGrpSpPr><p:cNvPr id=\"" + std::to_string(rootId) +
         "\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
}

// The same opening tag is used in both branches, so speed and other attributes stay equal. The
// prefix named in Requires must be declared on that element, since a reader uses its namespace to
// decide between morph and fallback.
std::string morphTransition(std::string_view transitionAttrs) {
  std::string open = "<p:transition" + std::string(transitionAttrs) + ">";
  return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<mc:Choice xmlns:p159=\"http://schemas.microsoft.com/office/powerpoint/2015/09/main\" Requires=\"p159\">" +
         open + "<p159:morph option=\"byObject\"/></p:transition></mc:Choice><mc:Fallback>" + open +
         "<p:fade/></p:transition></mc:Fallback></mc:AlternateContent>";
}

// phClr stands for the colour of whichever shape uses the style. The three line widths are 0.5, 1
// and 1.5 points. pptxWriter writes this same text twice, as the slides' theme and as that of the
// notes master.
const std::string& themeXml() {
  static const std::string s = part(
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
      "<a:themeElements><a:clrScheme name=\"Office\">"
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"1F3864\"/></a:dk2><a:lt2><a:srgbClr val=\"EEF1F5\"/></a:lt2>"
      "<a:accent1><a:srgbClr val=\"4F46E5\"/></a:accent1><a:accent2><a:srgbClr val=\"2E75B6\"/></a:accent2>"
      "<a:accent3><a:srgbClr val=\"10B981\"/></a:accent3><a:accent4><a:srgbClr val=\"F59E0B\"/></a:accent4>"
      "<a:accent5><a:srgbClr val=\"EF4444\"/></a:accent5><a:accent6><a:srgbClr val=\"8B5CF6\"/></a:accent6>"
      "<a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink><a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink>"
      "</a:clrScheme><a:fontScheme name=\"Office\">"
      "<a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
      "</a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst>" +
      threeTimes("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>") +
      "</a:fillStyleLst><a:lnStyleLst>"
      "<a:ln w=\"6350\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
      "<a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
      "<a:ln w=\"19050\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
      "</a:lnStyleLst><a:effectStyleLst>" +
      threeTimes("<a:effectStyle><a:effectLst/></a:effectStyle>") + "</a:effectStyleLst><a:bgFillStyleLst>" +
      threeTimes("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>") +
      "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>");
  return s;
}

// Built for each call because the shapes differ. The shapes go in unescaped and must be finished
// XML.
std::string masterXml(std::string_view shapesXml) {
  std::string s(kXmlDecl);
  s += "<p:sldMaster";
  s += kNsAttrs;
  s += "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>";
  s += spTreeHeader();
  s += shapesXml;
  s += "</p:spTree></p:cSld><p:clrMap";
  s += kClrMapAttrs;
  // rId1 has to be the layout in masterRelsXml. Master and layout ids share one number space, so
  // this one must differ from the 2147483648 that presentation.xml gives the master.
  s += "/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
       "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles></p:sldMaster>";
  return s;
}

// Targets are relative to the folder of the master part, hence the step up. The order of ids
// matches the reference in masterXml.
const std::string& masterRelsXml() {
  static const std::string s = rels({relationship("rId1", kRelSlideLayout, "../slideLayouts/slideLayout1.xml"),
                                     relationship("rId2", kRelTheme, "../theme/theme1.xml")});
  return s;
}

// A layout without placeholders, so slides built on it inherit no shapes from it. The colour
// mapping repeats the master's own.
const std::string& layoutXml() {
  static const std::string s = part("<p:sldLayout" + std::string(kNsAttrs) +
                                    " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>" +
                                    spTreeHeader() +
                                    "</p:spTree></p:cSld><p:clrMapOvr><a:overrideClrMapping" +
                                    std::string(kClrMapAttrs) + "/></p:clrMapOvr></p:sldLayout>");
  return s;
}

// The layout points back to its master as the master points to the layout. Ids are local to each
// part, so rId1 here does not clash with the master's rId1.
const std::string& layoutRelsXml() {
  static const std::string s = rels({relationship("rId1", kRelSlideMaster, "../slideMasters/slideMaster1.xml"),
                                     relationship("rId2", kRelTheme, "../theme/theme1.xml")});
  return s;
}

// The boxes are centred: 685800 on each side plus 5486400 makes the page width. The image ends at
// 4229100, above the notes, which start at 4400550. Shape ids 2 and 3 follow the root's 1.
const std::string& notesMasterXml() {
  // Portrait notes page (6858000 x 9144000): the slide's picture above, the notes below.
  static const std::string s = part(
      "<p:notesMaster" + std::string(kNsAttrs) +
      "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>" +
      spTreeHeader() +
      placeholder(2, "Slide Image Placeholder", "<p:ph type=\"sldImg\" idx=\"2\"/>",
                  "<a:xfrm><a:off x=\"685800\" y=\"1143000\"/><a:ext cx=\"5486400\" cy=\"3086100\"/></a:xfrm>"
                  "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>",
                  false) +
      placeholder(3, "Notes Placeholder", "<p:ph type=\"body\" idx=\"3\"/>",
                  "<a:xfrm><a:off x=\"685800\" y=\"4400550\"/><a:ext cx=\"5486400\" cy=\"3600450\"/></a:xfrm>"
                  "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>",
                  true) +
      "</p:spTree></p:cSld><p:clrMap" + std::string(kClrMapAttrs) + "/></p:notesMaster>");
  return s;
}

// themeFile is a bare file name inside the theme folder. The caller must also add a part of that
// name to the package.
std::string notesMasterRelsXml(std::string_view themeFile) {
  return rels({relationship("rId1", kRelTheme, "../theme/" + std::string(themeFile))});
}

}  // namespace quillmere::renderer::pptx::skeleton
