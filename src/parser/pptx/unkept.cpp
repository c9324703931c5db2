/*
 * Lists, as warnings, the content of a presentation that a save will not carry. unkeptWarnings
 * starts with counts the read has already made, then goes over the part names twice. The first
 * pass judges layouts and masters and gathers into one set what they and the theme parts refer to;
 * the second sorts the remaining parts into kinds and needs that set complete, so that a picture
 * covered by a layout or master message is not counted again as media.
 */
#include "parser/pptx/unkept.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (base::startsWith(name, p)) return true;
  return false;
}

// Parts a save rebuilds or that hold nothing of the deck's content beyond
// what the read carries or names elsewhere (charts and objects by their
// frames, layouts and masters by what they hold, pictures by whether the
// read took them).
bool carriedOrJudgedElsewhere(std::string_view name) {
  if (name == "[Content_Types].xml" || base::endsWith(name, ".rels")) return true;
  static constexpr std::string_view kParts[] = {"ppt/presentation.xml", "ppt/presProps.xml", "ppt/viewProps.xml",
                                                "ppt/tableStyles.xml",  "ppt/revisionInfo.xml",
                                                "ppt/commentAuthors.xml", "ppt/authors.xml"};
  for (auto p : kParts)
    if (name == p) return true;
  return startsWithAny(name, {"docProps/", "ppt/slides/", "ppt/notesSlides/", "ppt/notesMasters/",
                              "ppt/handoutMasters/", "ppt/theme/", "ppt/slideMasters/", "ppt/slideLayouts/",
                              "ppt/media/", "ppt/diagrams/", "ppt/charts/", "ppt/embeddings/",
                              "ppt/printerSettings/", "ppt/changesInfos/"});
}

bool isXmlPart(std::string_view name, std::string_view folder) {
  // The last test admits only files directly in the folder; `folder` must end with a slash for
  // that.
  return base::startsWith(name, folder) && base::endsWith(name, ".xml") &&
         name.find('/', folder.size()) == std::string_view::npos;
}

// A layout or master that draws something: a shape of any kind in its tree,
// or a background of its own.
bool drawsSomething(std::string_view xml) {
  xml::Tokenizer tz(xml);
  xml::Token tok;
  bool inTree = false;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement && tok.local == "spTree") inTree = false;
    if (tok.kind != xml::TokenKind::StartElement) continue;
    const std::string_view n = tok.local;
    if (n == "bg") return true;
    // Names are compared whole, so the tree's own nvGrpSpPr and grpSpPr do not count as shapes and
    // an empty tree gives false.
    if (n == "spTree") inTree = true;
    else if (inTree && (n == "sp" || n == "pic" || n == "grpSp" || n == "graphicFrame" || n == "cxnSp" ||
                        n == "contentPart"))
      return true;
  }
  return false;
}

// A master whose text styles say anything (the writer's are empty).
bool hasTextStyles(std::string_view xml) {
  xml::Tokenizer tz(xml);
  xml::Token tok;
  bool inStyles = false;
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::EndElement && tok.local == "txStyles") return false;
    if (tok.kind != xml::TokenKind::StartElement) continue;
    // The three style elements alone say nothing; the first element inside one of them, such as
    // lvl1pPr, is enough.
    if (tok.local == "txStyles") inStyles = true;
    else if (inStyles && tok.local != "titleStyle" && tok.local != "bodyStyle" && tok.local != "otherStyle")
      return true;
  }
  return false;
}

int64_t countElements(std::string_view xml, std::string_view local) {
  xml::Tokenizer tz(xml);
  xml::Token tok;
  int64_t n = 0;
  while (tz.next(tok))
    if (tok.isStart(local)) ++n;
  return n;
}

core::Warning unkept(std::string message) {
  core::Warning w = core::makeWarning("warn", "map", std::move(message));
  w.unkept = true;
  return w;
}

std::string counted(std::string_view thing, int64_t n) {
  // For example "tables" and 3 give "tables (3) are not kept".
  return std::string(thing) + " (" + std::to_string(n) + ") are not kept";
}

}  // namespace

std::vector<core::Warning> unkeptWarnings(Package& pkg, const ReadSummary& read) {
  std::vector<core::Warning> out;
  auto add = [&](std::string_view thing, int64_t n) {
    if (n > 0) out.push_back(unkept(counted(thing, n)));
  };
  add("tables", read.slides.tables);
  add("charts", read.slides.charts);
  add("embedded objects", read.slides.objects);
  add("other objects", read.slides.otherObjects);
  add("animations", read.slides.animations);

  // Layouts and masters, and the parts they name, which their messages cover.
  std::set<std::string> named;
  // Targets are resolved to full part names, since the second pass looks up names from the package
  // in this set.
  auto nameTargets = [&](const std::string& part) {
    const std::string relsName = slideRelsName(part);
    if (const RelTable* rels = pkg.rels(relsName))
      for (const auto& rel : rels->list) named.insert(resolveRelPath(relsName, rel.target));
  };
  int64_t layouts = 0;
  bool decoration = false, textStyles = false;
  for (const auto& name : pkg.names()) {
    const bool layout = isXmlPart(name, "ppt/slideLayouts/");
    const bool master = isXmlPart(name, "ppt/slideMasters/");
    // Theme parts are let through only for the parts they refer to; they are not judged
    // themselves.
    if (!layout && !master && !base::startsWith(name, "ppt/theme/")) continue;
    nameTargets(name);
    if (!layout && !master) continue;
    auto xml = pkg.part(name);
    if (!xml) continue;
    if (layout) {
      // An empty layout is not a loss, so only those that draw are counted.
      layouts += drawsSomething(*xml) ? 1 : 0;
      continue;
    }
    // Once one master has styles, the others are not parsed for them.
    textStyles = textStyles || hasTextStyles(*xml);
    // The first master is left out here and judged below by what the read dropped from it.
    if (name != read.firstMaster) decoration = decoration || drawsSomething(*xml);
  }
  // The first master's shapes travel with the slides, but not its pictures
  // (read without their relationships) nor what no shape record holds.
  const Dropped& m = read.master;
  decoration = decoration || m.tables || m.charts || m.objects || m.otherObjects;
  if (read.masterShapes)
    for (const auto& s : *read.masterShapes) decoration = decoration || s.kind == "pic";
  if (layouts > 0) out.push_back(unkept(counted("layouts", layouts) + ": only the slides' own look is saved"));
  if (decoration) out.push_back(unkept("master decoration (shapes, pictures) is not kept"));
  if (textStyles) out.push_back(unkept("master text styles are not kept"));

  int64_t media = 0, comments = 0, fonts = 0, controls = 0, others = 0;
  bool macros = false;
  for (const auto& name : pkg.names()) {
    if (base::startsWith(name, "ppt/media/")) {
      // Media counts as lost only when the read did not take it and no layout, master or theme
      // part refers to it.
      if (!pkg.pictureTaken(name) && !named.count(name)) ++media;
    } else if (carriedOrJudgedElsewhere(name)) {
      continue;
    } else if (base::startsWith(name, "ppt/comments/")) {
      auto xml = pkg.part(name);
      // A part counts at least once, even if it cannot be read or holds no cm element: five cm
      // elements add 5, none adds 1.
      comments += std::max<int64_t>(xml ? countElements(*xml, "cm") : 0, 1);
    } else if (base::startsWith(name, "ppt/fonts/")) {
      ++fonts;
    } else if (name == "ppt/vbaProject.bin" || name == "ppt/vbaData.xml") {
      macros = true;
    } else if (base::startsWith(name, "ppt/activeX/")) {
      // Only the XML half of a control is counted; its binary companion still lands in this
      // branch, so it does not reach the other parts.
      controls += base::endsWith(name, ".xml") ? 1 : 0;
    } else {
      ++others;
    }
  }
  add("media", media);
  add("comments", comments);
  add("embedded fonts", fonts);
  // The two macro parts give one message between them, without a count.
  if (macros) out.push_back(unkept("macros are not kept"));
  add("controls", controls);
  add("other parts", others);
  return out;
}

}  // namespace quillmere::parser::pptx
