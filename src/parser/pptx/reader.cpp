// The package walk of the .pptx reader: slide order, page size, document
// properties, the master, then each slide with its layout and notes.
#include "parser/pptx/reader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/ascii.h"
#include "ole/compound.h"
#include "parser/pptx/notes.h"
#include "parser/pptx/placeholders.h"
#include "parser/pptx/slide.h"
#include "parser/pptx/theme.h"
#include "parser/pptx/unkept.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::pptx {
namespace {

constexpr std::string_view kSlidePrefix = "ppt/slides/slide";
constexpr std::string_view kMasterPrefix = "ppt/slideMasters/slideMaster";
const std::string kPresentation = "ppt/presentation.xml";
const std::string kPresentationRels = "ppt/_rels/presentation.xml.rels";

bool named(std::string_view name, std::string_view prefix) {
  return base::startsWith(name, prefix) && base::endsWith(name, ".xml");
}

// The parts the slide list names, in its order, each once.
std::vector<std::string> listedSlides(Package& pkg) {
  // Stays empty when the presentation part or its relationships cannot be read, which makes
  // slideOrder fall back to the part numbers.
  std::vector<std::string> out;
  auto xml = pkg.part(kPresentation);
  const RelTable* rels = pkg.rels(kPresentationRels);
  if (!xml || !rels) return out;
  std::map<std::string_view, const Rel*> byId;  // a later duplicate id wins
  // The keys are views into the relationship list, which the package keeps. The list is used
  // rather than the table's own id map because the Type is needed below.
  for (const auto& rel : rels->list) byId[rel.id] = &rel;
  std::set<std::string> seen;
  xml::Tokenizer tz(*xml);
  xml::Token tok;
  bool inList = false;
  while (tz.next(tok)) {
    if (tok.isStart("sldIdLst")) inList = true;
    else if (tok.isEnd("sldIdLst")) inList = false;
    else if (inList && tok.isStart("sldId")) {
      auto it = byId.find(relAttr(tok, "id"));
      if (it == byId.end() || !base::endsWith(it->second->type, "/slide") || it->second->target.empty()) continue;
      // Resolved against the folder "ppt", so the target "slides/slide3.xml" becomes
      // "ppt/slides/slide3.xml". A second entry for the same part is dropped, and so is one whose
      // part does not exist.
      std::string name = resolveRelPath(kPresentationRels, it->second->target);
      if (pkg.has(name) && seen.insert(name).second) out.push_back(std::move(name));
    }
  }
  return out;
}

core::Block headingOf(const std::string& title) {
  core::Heading h;
  h.level = 2;
  core::Text t;
  t.content = title;
  t.bold = true;
  h.inlines.push_back(core::Inline(std::move(t)));
  return core::Block(std::move(h));
}

// Each bullet becomes a list of its own with a single item.
core::Block bulletOf(const std::string& text) {
  core::Paragraph p;
  core::Text t;
  t.content = text;
  p.inlines.push_back(core::Inline(std::move(t)));
  core::BulletList list;
  core::List<core::Block> item;
  item.push_back(core::Block(std::move(p)));
  list.items.push_back(std::move(item));
  return core::Block(std::move(list));
}

// A layout's placeholder tables and background.
struct Layout {
  PhTables tables;
  std::string bg;
  std::optional<Gradient> bgGradient;
};

// Everything one read shares between its slides: the theme, the first
// master's colour map, text styles, background and shapes, each layout's
// tables and background, and the masters' tables are read once.
struct Deck {
  // The default colour map stays in use when there is no master or the first one cannot be read.
  explicit Deck(Package& p) : pkg(p), theme(loadTheme(p)) { extras.clrMap = defaultClrMap(); }
  Package& pkg;
  Theme theme;
  MasterExtras extras;
  std::string masterName, masterBg;
  std::optional<Gradient> masterGradient;
  PhTables masterTables;
  core::Json masterShapes = nullptr;
  std::vector<ShapeDef> masterShapeDefs;
  Dropped masterDropped;
  std::map<std::string, Layout> layouts;

  // Reads a layout at its first use and keeps the result, even the empty one for an empty name or
  // an unreadable part. Colours are resolved through extras.clrMap, so readMasters must run before
  // the first call or a layout would be kept with the wrong colours. The reference stays valid
  // while more layouts are added, because a std::map does not move its elements.
  const Layout& layout(const std::string& name) {
    auto it = layouts.find(name);
    if (it == layouts.end()) {
      Layout l;
      if (!name.empty())
        if (auto xml = pkg.part(name)) {
          l.tables = parsePlaceholderTables(*xml);
          l.bg = parseBgColor(pkg, *xml, theme, extras.clrMap);
          if (!l.bg.empty()) l.bgGradient = parseBgGradient(*xml, theme, extras.clrMap);
        }
      it = layouts.emplace(name, std::move(l)).first;
    }
    return it->second;
  }

  // The first master by name gives the colour map, the text styles, the
  // background and the shapes; every master adds the placeholder keys the
  // earlier ones lack.
  void readMasters() {
    bool first = true;
    for (const auto& name : pkg.names()) {
      if (!named(name, kMasterPrefix)) continue;
      auto xml = pkg.part(name);
      if (first) {
        // Cleared before the part is known to be readable, so a second master does not stand in
        // for an unreadable first one. "First" is by byte order, in which slideMaster10.xml comes
        // before slideMaster2.xml.
        first = false;
        masterName = name;
        if (xml) {
          // Must come before the background and the shapes, since both are read with this colour
          // map.
          extras = parseMasterExtras(*xml);
          masterBg = parseBgColor(pkg, *xml, theme, extras.clrMap);
          if (!masterBg.empty()) masterGradient = parseBgGradient(*xml, theme, extras.clrMap);
          SlideInputs in;
          in.pkg = &pkg;
          in.partName = name;
          in.scheme = &theme.scheme;
          in.extras = &extras;
          SlideContent master = parseSlide(*xml, in);
          // The JSON has to be made before the records are moved out on the next line. It is
          // copied into each slide, while the records go to the summary for the warnings.
          masterShapes = shapesJson(master.shapes);
          masterShapeDefs = std::move(master.shapes);
          masterDropped = master.dropped;
        }
      }
      if (xml) mergePlaceholderTables(masterTables, parsePlaceholderTables(*xml));
    }
  }

  // Gives an empty string when the slide has no notes part and also when that part cannot be read;
  // no warning is added in either case.
  std::string notesOf(const RelTable* rels, const std::string& relsName) {
    std::string name = relsOfType(rels, relsName, "notesSlide");
    if (name.empty()) return {};
    auto xml = pkg.take(name);
    if (!xml) return {};
    SlideInputs in;
    in.pkg = &pkg;
    in.partName = name;
    return notesText(parseSlide(*xml, in));
  }
};

}  // namespace

int64_t extractSlideNum(std::string_view partName) {
  if (base::startsWith(partName, kSlidePrefix)) partName.remove_prefix(kSlidePrefix.size());
  if (base::endsWith(partName, ".xml")) partName.remove_suffix(4);
  return leadingDigits(partName);
}

std::vector<std::string> slideOrder(Package& pkg) {
  std::vector<std::string> numbered;
  for (const auto& name : pkg.names())
    if (named(name, kSlidePrefix)) numbered.push_back(name);
  // Names are in byte order already, so equal numbers keep that order.
  std::stable_sort(numbered.begin(), numbered.end(), [](const std::string& a, const std::string& b) {
    return extractSlideNum(a) < extractSlideNum(b);
  });
  // If the package holds slides 1, 2 and 3 and the list names 3 and then 1, the result is 3, 1, 2.
  // Sorting by number above puts slide2 before slide10, which byte order would reverse.
  std::vector<std::string> order = listedSlides(pkg);
  if (order.empty()) return numbered;
  // Parts the list leaves out still hold slides the user may want back.
  for (auto& name : numbered)
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(std::move(name));
  return order;
}

PageSize parsePresentationSize(std::string_view presentationXml) {
  PageSize size;
  xml::Tokenizer tz(presentationXml);
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("sldSz")) continue;
    // A missing attribute leaves that side's default, while one that does not start with a digit
    // gives 0. Only the first sldSz counts.
    if (tok.hasAttr("cx")) size.w = leadingDigits(tok.attr("cx"));
    if (tok.hasAttr("cy")) size.h = leadingDigits(tok.attr("cy"));
    break;
  }
  return size;
}

void parseCoreProps(std::string_view coreXml, core::Meta& meta) {
  static const std::pair<std::string_view, std::string core::Meta::*> kFields[] = {
      {"title", &core::Meta::title},       {"creator", &core::Meta::author},
      {"subject", &core::Meta::subject},   {"language", &core::Meta::language},
      {"description", &core::Meta::description}};
  xml::Tokenizer tz(coreXml);
  xml::Token tok;
  while (tz.next(tok)) {
    // Only elements at depth 2 are taken, so a "title" nested deeper does not replace the
    // document's own. When a property occurs twice, the later value wins.
    if (tok.kind != xml::TokenKind::StartElement || tz.depth() != 2) continue;
    for (const auto& [local, field] : kFields)
      if (tok.local == local) {
        std::string value = tz.readCharData(tok);
        if (tz.failed()) return;  // a value cut off is no value
        meta.*field = std::string(base::trimAscii(value));
        break;
      }
  }
}

namespace {

Error tooLarge() {
  return makeError("presentation too large: more than " + std::to_string(core::kMaxElements) + " shapes");
}

}  // namespace

Result<ParseResult> readPptx(std::string_view data, zip::Limits limits) {
  // An encrypted presentation is an OLE compound file and not a zip, so it is tested first;
  // opening it would only give a zip error.
  if (ole::isEncryptedPackage(data)) return makeError(std::string(kEncryptedError));
  auto opened = Package::open(data, limits);
  if (!opened) return makeError("open zip: " + opened.error());
  Package& pkg = *opened;

  std::vector<std::string> slides = slideOrder(pkg);
  PageSize size;
  if (auto xml = pkg.part(kPresentation)) size = parsePresentationSize(*xml);
  if (slides.empty()) return makeError("no slides found in pptx");

  ParseResult result;
  core::Document& doc = result.document;
  // Set before the core properties are read, so that a title found there replaces it.
  doc.meta.title = "Presentation";
  doc.blocks.markFilled();
  doc.raw = core::Json::object();
  if (auto xml = pkg.part("docProps/core.xml")) parseCoreProps(*xml, doc.meta);

  Deck deck(pkg);
  // Has to run before the slide loop, which uses the colour map, the placeholder tables and the
  // number of master shapes.
  deck.readMasters();

  // Each slide carries its shapes and a copy of the master's.
  const size_t perSlide = 1 + deck.masterShapes.size();
  // Dividing the limit avoids a product that could overflow, and refuses the deck before a slide
  // is parsed. With 9 master shapes perSlide is 10, so the slides may number at most a tenth of
  // kMaxElements.
  if (slides.size() > core::kMaxElements / perSlide) return tooLarge();
  size_t elements = 0;
  Dropped dropped;
  for (const auto& name : slides) {
    auto xml = pkg.take(name);
    if (!xml) {
      // The slide is lost to a save as well.
      result.warnings.push_back(core::makeWarning("warn", "unzip", "open " + name + ": " + xml.error()));
      result.warnings.back().unkept = true;
      continue;
    }
    const std::string relsName = slideRelsName(name);
    const RelTable* rels = pkg.rels(relsName);
    SlideInputs in;
    in.pkg = &pkg;
    in.partName = name;
    in.rels = rels;
    in.scheme = &deck.theme.scheme;
    in.extras = &deck.extras;
    // A slide without a layout relationship gets the empty layout, so its placeholders inherit
    // from the masters alone.
    const Layout& layout = deck.layout(relsOfType(rels, relsName, "slideLayout"));
    in.layout = &layout.tables;
    in.master = &deck.masterTables;
    SlideContent slide = parseSlide(*xml, in);
    // With 9 master shapes, 5 shapes of its own and 3 bullets, a slide adds 10 + 5 + 3 = 18. The
    // check comes before the slide's blocks and JSON are built.
    elements += perSlide + slide.shapes.size() + slide.bullets.size();
    if (elements > core::kMaxElements) return tooLarge();
    slide.notes = deck.notesOf(rels, relsName);
    // The background and its gradient come from the same part.
    if (slide.bg.empty()) {
      // The layout comes before the master. A layout with a plain colour yields no gradient, even
      // when the master has one, because the gradient is chosen by the same test.
      slide.bg = !layout.bg.empty() ? layout.bg : deck.masterBg;
      slide.bgGradient = !layout.bg.empty() ? layout.bgGradient : deck.masterGradient;
    }
    dropped += slide.dropped;

    if (!slide.title.empty()) doc.blocks.push_back(headingOf(slide.title));
    for (const auto& b : slide.bullets) doc.blocks.push_back(bulletOf(b));
    core::Json data = core::Json::object();
    // The number comes from the part name and not from the place in the show: slide3.xml shown
    // first still has 3.
    data["slideNum"] = extractSlideNum(name);
    data["slideName"] = name;
    data["title"] = slide.title;
    data["bullets"] = slide.bullets.empty() ? core::Json(nullptr) : core::Json(slide.bullets);
    data["notes"] = slide.notes;
    data["bg"] = slide.bg;
    if (slide.bgGradient) data["bgGradient"] = gradientJson(*slide.bgGradient);
    if (slide.hidden) data["hidden"] = true;
    data["transition"] = slide.transition;
    data["shapes"] = shapesJson(slide.shapes);
    data["masterShapes"] = deck.masterShapes;
    data["pageW"] = size.w;
    data["pageH"] = size.h;
    doc.blocks.push_back(core::Block(core::RawBlock{"slide", std::move(data)}));
  }
  ReadSummary summary;
  summary.slides = dropped;
  // The master's losses are kept apart from the slides' sum, so they count once and not once for
  // each slide.
  summary.master = deck.masterDropped;
  summary.masterShapes = &deck.masterShapeDefs;
  summary.firstMaster = deck.masterName;
  // Comes after the loop, when the sums are complete and the package knows which pictures the
  // slides took.
  for (auto& w : unkeptWarnings(pkg, summary)) result.warnings.push_back(std::move(w));
  return result;
}

}  // namespace quillmere::parser::pptx
