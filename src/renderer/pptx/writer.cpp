// The package around the shape trees: request decoding, picture collection,
// presentation, slides, notes, relationships and content types.
#include "renderer/pptx/writer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/imagetype.h"
#include "renderer/pptx/skeleton.h"
#include "xml/writer.h"

namespace quillmere::renderer::pptx {

namespace sk = skeleton;
using nlohmann::json;

// ---- request decoding -------------------------------------------------------

namespace {

// Slide sizes the format allows (1 inch to 56 inches).
constexpr int64_t kMinSlide = 914400, kMaxSlide = 51206400;

// Carries a decoding failure up through the nested readers to decodeRequest, which turns it into
// an error result. It does not derive from std::exception, so it needs a catch clause of its own.
struct DecodeError {
  std::string message;
};

// Reads JSON objects into the request structs. Each reader takes the path of its object so that an
// error can name the exact field, as in "slides[0].shapes[2].x: want a whole number". An absent
// field leaves the target at its default, a field of the wrong type throws, and unknown keys are
// ignored.
struct Decoder {
  static void fail(const std::string& where, const std::string& what) { throw DecodeError{where + ": " + what}; }

  // An explicit null counts as absent. The pointer leads into obj and is good only while that
  // document lives.
  static const json* field(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
  }
  // At the top level the path is empty and the key stands alone, without a leading dot.
  static std::string at(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

  static void text(const json& obj, const std::string& path, const char* key, std::string& out) {
    if (const json* v = field(obj, key)) {
      if (!v->is_string()) fail(at(path, key), "want a string");
      out = v->get<std::string>();
    }
  }
  static void boolean(const json& obj, const std::string& path, const char* key, bool& out) {
    if (const json* v = field(obj, key)) {
      if (!v->is_boolean()) fail(at(path, key), "want true or false");
      out = v->get<bool>();
    }
  }
  static void number(const json& obj, const std::string& path, const char* key, double& out) {
    if (const json* v = field(obj, key)) {
      if (!v->is_number()) fail(at(path, key), "want a number");
      out = v->get<double>();
    }
  }
  // Accepts integers and also numbers written with an empty fraction, as some JSON producers do:
  // 12.0 is read as 12, while 12.5 is refused.
  static void whole(const json& obj, const std::string& path, const char* key, int64_t& out) {
    const json* v = field(obj, key);
    if (!v) return;
    if (v->is_number_integer()) {
      out = v->get<int64_t>();
      return;
    }
    if (v->is_number_unsigned()) {
      auto u = v->get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) fail(at(path, key), "number out of range");
      out = static_cast<int64_t>(u);
      return;
    }
    if (v->is_number_float()) {
      double d = v->get<double>();
      if (std::trunc(d) != d) fail(at(path, key), "want a whole number, got " + v->dump());
      // The bound lies just below 2^63, about 9.22e18, so the cast that follows cannot overflow;
      // 1e19 is refused here.
      if (!(std::fabs(d) < 9.2e18)) fail(at(path, key), "number out of range");
      out = static_cast<int64_t>(d);
      return;
    }
    fail(at(path, key), "want a whole number");
  }
  // Reads an array of objects, calling each on every item with its indexed path, such as
  // "slides[1]". The first bad item throws, so a list is either read whole or the request fails.
  template <class T, class F>
  static void list(const json& obj, const std::string& path, const char* key, std::vector<T>& out, F each) {
    const json* v = field(obj, key);
    if (!v) return;
    if (!v->is_array()) fail(at(path, key), "want a list");
    out.reserve(v->size());
    for (size_t i = 0; i < v->size(); ++i) {
      std::string p = at(path, key) + "[" + std::to_string(i) + "]";
      const json& item = (*v)[i];
      if (!item.is_object()) fail(p, "want an object");
      out.push_back(each(item, p));
    }
  }

  // The fields are checked for their JSON type only. Sizes, colours and font names are brought
  // into range later, when runXML and its helpers write them.
  static runWrite run(const json& o, const std::string& p) {
    runWrite r;
    text(o, p, "text", r.text);
    text(o, p, "color", r.color);
    whole(o, p, "sizePt", r.sizePt);
    boolean(o, p, "bold", r.bold);
    boolean(o, p, "italic", r.italic);
    boolean(o, p, "underline", r.underline);
    text(o, p, "font", r.font);
    return r;
  }
  static paraWrite para(const json& o, const std::string& p) {
    paraWrite w;
    text(o, p, "align", w.align);
    list(o, p, "runs", w.runs, run);
    return w;
  }
  // Copies a shape as sent, without checking that its fields fit together: text and paras may both
  // be present, and presetXML then picks paras. Positions and sizes are EMU, since xfrmXML writes
  // them unchanged.
  static shapeWrite shape(const json& o, const std::string& p) {
    shapeWrite s;
    text(o, p, "kind", s.kind);
    text(o, p, "type", s.type);
    whole(o, p, "x", s.x);
    whole(o, p, "y", s.y);
    whole(o, p, "cx", s.cx);
    whole(o, p, "cy", s.cy);
    text(o, p, "fill", s.fill);
    text(o, p, "text", s.text);
    text(o, p, "color", s.color);
    whole(o, p, "sizePt", s.sizePt);
    boolean(o, p, "bold", s.bold);
    boolean(o, p, "italic", s.italic);
    boolean(o, p, "underline", s.underline);
    text(o, p, "font", s.font);
    text(o, p, "align", s.align);
    text(o, p, "vanchor", s.vanchor);
    text(o, p, "lineColor", s.lineColor);
    number(o, p, "lineWpt", s.lineWpt);
    text(o, p, "gradient", s.gradient);
    boolean(o, p, "shadow", s.shadow);
    boolean(o, p, "glow", s.glow);
    text(o, p, "glowColor", s.glowColor);
    number(o, p, "rotation", s.rotation);
    boolean(o, p, "bullet", s.bullet);
    boolean(o, p, "numbered", s.numbered);
    number(o, p, "lineHeight", s.lineHeight);
    whole(o, p, "indent", s.indent);
    text(o, p, "link", s.link);
    list(o, p, "paras", s.paras, para);
    text(o, p, "img", s.img);
    text(o, p, "groupId", s.groupId);
    return s;
  }
  static gradientStop stop(const json& o, const std::string& p) {
    gradientStop g;
    number(o, p, "pos", g.pos);
    text(o, p, "color", g.color);
    return g;
  }
  // Leaves the optional empty when the field is absent or null, which slideXML reads as no
  // gradient. An object with missing or unusable stops still sets it; gradientFillXML then decides
  // whether enough stops remain.
  static void gradient(const json& obj, const std::string& path, const char* key, std::optional<gradientWrite>& out) {
    const json* v = field(obj, key);
    if (!v) return;
    if (!v->is_object()) fail(at(path, key), "want an object");
    gradientWrite g;
    number(*v, at(path, key), "angle", g.angle);
    list(*v, at(path, key), "stops", g.stops, stop);
    out = std::move(g);
  }
  static slideWrite slide(const json& o, const std::string& p) {
    slideWrite s;
    text(o, p, "bg", s.bg);
    boolean(o, p, "hidden", s.hidden);
    gradient(o, p, "bgGradient", s.bgGradient);
    text(o, p, "notes", s.notes);
    text(o, p, "transition", s.transition);
    // Each slide can bring master shapes of its own, but prepare looks only at those of the first
    // slide, and only when the request has none at the top level.
    list(o, p, "shapes", s.shapes, shape);
    list(o, p, "masterShapes", s.masterShapes, shape);
    return s;
  }
};

}  // namespace

// Parses the request and reports each failure it meets as an error with a common prefix. Limits
// that concern the presentation as a whole, such as the page size and the need for a slide, are
// applied by prepare afterwards.
Result<writePPTX> decodeRequest(std::string_view text) {
  // With exceptions turned off, a syntax error yields a discarded value instead of a throw, so it
  // has to be tested before use.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return makeError("parse pptx json: not valid JSON");
  if (!doc.is_object()) return makeError("parse pptx json: want an object");
  try {
    writePPTX req;
    Decoder::whole(doc, "", "pageW", req.pageW);
    Decoder::whole(doc, "", "pageH", req.pageH);
    Decoder::list(doc, "", "slides", req.slides, Decoder::slide);
    Decoder::list(doc, "", "masterShapes", req.masterShapes, Decoder::shape);
    return req;
  } catch (const DecodeError& e) {
    return makeError("parse pptx json: " + e.message);
  } catch (const json::exception& e) {
    return makeError(std::string("parse pptx json: ") + e.what());
  }
}

// ---- pictures and transitions ----------------------------------------------

std::optional<DecodedPicture> decodeDataURL(std::string_view text) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
  // plain path or address is turned away here.
  if (text.rfind("data:", 0) != 0) return std::nullopt;
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The type lies between "data:" and the comma, cut at the first semicolon: "image/png;base64"
  // gives "image/png". The rest of the header is not consulted, and the payload is decoded as
  // base64 in any case.
  std::string_view type = text.substr(5, comma - 5);
  type = type.substr(0, type.find(';'));
  std::string_view payload = base::trimAscii(text.substr(comma + 1));
  // The standard alphabet is tried first and the URL-safe one second, so both spellings are
  // accepted, with line breaks skipped.
  auto bytes = base::base64Decode(payload, {.urlSafe = false, .skipLineBreaks = true});
  if (!bytes.ok()) bytes = base::base64Decode(payload, {.urlSafe = true, .skipLineBreaks = true});
  // An empty payload counts as no picture, so no empty media part is written.
  if (!bytes.ok() || bytes->empty()) return std::nullopt;

  std::string ext;
  // Both spellings of a type lead to one extension. That extension also names the media part, so
  // contentTypes has to declare each one that can come out of here. The comparison is
  // case-sensitive; another spelling goes on to the test of the bytes.
  if (type == "image/jpeg" || type == "image/jpg") ext = "jpeg";
  else if (type == "image/webp") ext = "webp";
  else if (type == "image/svg+xml") ext = "svg";
  else if (type == "image/bmp") ext = "bmp";
  else if (type == "image/gif") ext = "gif";
  else if (type == "image/png") ext = "png";
  else if (type == "image/x-emf" || type == "image/emf") ext = "emf";
  else if (type == "image/x-wmf" || type == "image/wmf") ext = "wmf";
  else if (type == "image/tiff") ext = "tiff";
  else {
    // A type that names no picture format: the bytes tell, else they are kept as they are.
    ext = std::string(base::imageTypeFromBytes(*bytes));
    // contentTypes declares "bin" as a plain byte stream, which keeps the package consistent for
    // data of unknown format.
    if (ext.empty()) ext = "bin";
  }
  return DecodedPicture{std::move(ext), std::move(*bytes)};
}

// Takes the data URL out of a CSS-like background, with or without quotes inside the parentheses:
// url('data:image/png;base64,AA==') yields the part from "data:" to the closing quote. An empty
// result means the background is something else, such as a colour.
std::string extractBGDataURL(std::string_view bg) {
  std::string_view t = base::trimAscii(bg);
  if (t.rfind("url(", 0) != 0) return {};
  size_t start = t.find("data:");
  if (start == std::string_view::npos) return {};
  std::string_view rest = t.substr(start);
  // None of the three end marks occurs in base64, so the first one closes the URL. Without any,
  // the rest of the text is taken.
  size_t end = rest.find_first_of("\"')");
  return std::string(base::trimAscii(rest.substr(0, end)));
}

// Maps a name, regardless of case and outer blanks, to a transition element. An unknown or empty
// name returns an empty string, so slideXML can append the result without a test.
std::string transitionXML(std::string_view name) {
  std::string n = base::toLowerAscii(base::trimAscii(name));
  auto wrap = [](std::string_view inner) { return "<p:transition spd=\"med\">" + std::string(inner) + "</p:transition>"; };
  if (n == "cut") return wrap("<p:cut/>");
  if (n == "fade") return wrap("<p:fade/>");
  if (n == "push") return wrap("<p:push dir=\"u\"/>");
  if (n == "wipe") return wrap("<p:wipe dir=\"d\"/>");
  if (n == "cover") return wrap("<p:cover dir=\"d\"/>");
  if (n == "zoom") return wrap("<p:zoom/>");
  // Morph needs a newer namespace and a fallback, so it is wrapped elsewhere; the speed is passed
  // along to match the others.
  if (n == "morph") return sk::morphTransition(" spd=\"med\"");
  return {};
}

// ---- the package ------------------------------------------------------------

namespace {

std::string rel(std::string_view id, std::string_view type, std::string_view target, bool external = false) {
  return sk::relationship(id, type, target, external);
}
std::string relsPart(const std::string& items) { return sk::relationshipsPart(items); }

// Keeps what follows the last slash: "ppt/media/image1.png" becomes "image1.png". Relationship
// targets add their own relative folder.
std::string fileName(std::string_view partName) {
  size_t slash = partName.rfind('/');
  return std::string(slash == std::string_view::npos ? partName : partName.substr(slash + 1));
}

// Notes of blanks alone count as none. The content types, presentation.xml and assemble all ask
// this one test; if they disagreed, the package would declare parts it does not hold, or the
// reverse.
bool hasNotes(const slideWrite& s) { return !base::trimAscii(s.notes).empty(); }

// Slide numbers count from 1. The names have no leading slash, as archive entries need;
// contentTypes puts one in front for its overrides.
std::string slidePart(size_t n) { return "ppt/slides/slide" + std::to_string(n) + ".xml"; }
std::string notesPart(size_t n) { return "ppt/notesSlides/notesSlide" + std::to_string(n) + ".xml"; }

// The notes page: the slide's picture and one paragraph per line in the body.
std::string notesSlideXML(std::string_view notes) {
  std::string s(sk::kXmlDecl);
  s += "<p:notes";
  s += sk::kNsAttrs;
  s += "><p:cSld><p:spTree>";
  s += sk::spTreeHeader();
  s += "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\" "
       "noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/>"
       "</p:sp><p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks "
       "noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody>"
       "<a:bodyPr/><a:lstStyle/>";
  // Trimming removes blank lines at both ends, while those in between are kept as empty
  // paragraphs.
  std::string_view rest = base::trimAscii(notes);
  while (true) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Lines may end in CRLF; the carriage return would otherwise end up in the text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      s += "<a:p/>";
    } else {
      s += "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>";
      xml::appendText(s, line);
      s += "</a:t></a:r></a:p>";
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  s += "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
  return s;
}

}  // namespace

// Takes over the slides and moves their embedded pictures into media_, replacing what an earlier
// call left. It has to run before bytes or save, which only read this state.
void pptxWriter::build(std::vector<slideWrite> slides, std::vector<shapeWrite> masterShapes, int64_t pageW,
                       int64_t pageH) {
  slides_ = std::move(slides);
  masterShapes_ = std::move(masterShapes);
  pageW_ = pageW;
  pageH_ = pageH;
  media_.clear();
  // Names the picture by its place in media_, counting from 1 over all slides, and returns that
  // name as a copy that stays good while the vector grows. Equal pictures are not merged; each
  // gets its own part.
  auto store = [&](DecodedPicture pic) {
    mediaFile f;
    f.ext = std::move(pic.ext);
    f.name = "ppt/media/image" + std::to_string(media_.size() + 1) + "." + f.ext;
    f.data = std::move(pic.data);
    media_.push_back(std::move(f));
    return media_.back().name;
  };
  for (auto& slide : slides_)
    for (auto& shape : slide.shapes) {
      // On success img changes its meaning from a data URL to the name of a media part, which is
      // what assemble and shapeXML look up. A text that cannot be decoded stays as it was, matches
      // no media name, and the picture is left out of the slide.
      if (!shape.isPicture() || shape.img.empty()) continue;
      if (auto pic = decodeDataURL(shape.img)) shape.img = store(std::move(*pic));
    }
  // One entry per slide, empty where there is no background picture, so that assemble can index it
  // by slide. Background pictures are numbered after those of all shapes.
  bgPicture_.assign(slides_.size(), {});
  for (size_t i = 0; i < slides_.size(); ++i) {
    std::string url = extractBGDataURL(slides_[i].bg);
    if (url.empty()) continue;
    if (auto pic = decodeDataURL(url)) bgPicture_[i] = store(std::move(*pic));
  }
}

// Lists the type of each part: by extension for media, relationships and plain XML, and by name
// for parts whose type an extension cannot tell. An override wins over the default for "xml". Each
// part name added by assemble must be covered here.
std::string pptxWriter::contentTypes() const {
  std::string s(sk::kXmlDecl);
  s += "<Types xmlns=\"";
  s += sk::kTypesNs;
  s += "\">";
  auto def = [&](std::string_view ext, std::string_view type) {
    s += "<Default Extension=\"" + std::string(ext) + "\" ContentType=\"" + std::string(type) + "\"/>";
  };
  auto over = [&](std::string_view part, std::string_view type) {
    s += "<Override PartName=\"" + std::string(part) + "\" ContentType=\"" + std::string(type) + "\"/>";
  };
  def("rels", sk::kCtRels);
  def("xml", sk::kCtXml);
  def("png", "image/png");
  def("jpeg", "image/jpeg");
  def("jpg", "image/jpeg");
  def("gif", "image/gif");
  def("bmp", "image/bmp");
  def("svg", "image/svg+xml");
  def("webp", "image/webp");
  // Types beyond the fixed list only when a picture needs them.
  std::set<std::string> used;
  // The set holds each extension once, because an extension may be declared only once however many
  // pictures use it.
  for (const auto& m : media_) used.insert(m.ext);
  if (used.count("emf")) def("emf", "image/x-emf");
  if (used.count("wmf")) def("wmf", "image/x-wmf");
  if (used.count("tiff")) def("tiff", "image/tiff");
  if (used.count("bin")) def("bin", "application/octet-stream");
  over("/ppt/presentation.xml", sk::kCtPresentation);
  over("/ppt/slideMasters/slideMaster1.xml", sk::kCtSlideMaster);
  over("/ppt/slideLayouts/slideLayout1.xml", sk::kCtSlideLayout);
  over("/ppt/theme/theme1.xml", sk::kCtTheme);
  for (size_t n = 1; n <= slides_.size(); ++n) over("/" + slidePart(n), sk::kCtSlide);
  over("/docProps/core.xml", sk::kCtCoreProps);
  over("/docProps/app.xml", sk::kCtExtendedProps);
  // The notes master and its theme exist as soon as one slide has notes. The condition and the
  // numbering must match the notes section of assemble.
  if (std::any_of(slides_.begin(), slides_.end(), hasNotes)) {
    over("/ppt/notesMasters/notesMaster1.xml", sk::kCtNotesMaster);
    over("/ppt/theme/theme2.xml", sk::kCtTheme);
    for (size_t n = 1; n <= slides_.size(); ++n)
      if (hasNotes(slides_[n - 1])) over("/" + notesPart(n), sk::kCtNotesSlide);
  }
  return s + "</Types>";
}

// Pictures are left out because the master's relationship part is fixed and declares no images.
// The empty link map likewise keeps hyperlinks out.
std::string pptxWriter::buildMasterXML(const std::vector<shapeWrite>& masterShapes) const {
  std::vector<shapeWrite> shapes;
  for (const auto& s : masterShapes)
    if (!s.isPicture()) shapes.push_back(s);
  return sk::masterXml(shapesXML(shapes, {}, {}, 90000));
}

// Returns presentation.xml and its relationship part together, since both follow one numbering:
// rId1 to rId3 for master, layout and theme, then the slides, then the notes master. With three
// slides these are rId4 to rId6, and the notes master is rId7.
std::pair<std::string, std::string> pptxWriter::presentation(size_t slideCount) const {
  bool notes = std::any_of(slides_.begin(), slides_.end(), hasNotes);
  std::string notesMasterId = "rId" + std::to_string(slideCount + 4);
  std::string p(sk::kXmlDecl);
  p += "<p:presentation";
  p += sk::kNsAttrs;
  p += "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>";
  // The schema fixes the order: masters, notes master, slides, sizes.
  if (notes) p += "<p:notesMasterIdLst><p:notesMasterId r:id=\"" + notesMasterId + "\"/></p:notesMasterIdLst>";
  p += "<p:sldIdLst>";
  // Slide ids start at 256, the smallest the format allows, so three slides get 256, 257 and 258.
  for (size_t n = 1; n <= slideCount; ++n)
    p += "<p:sldId id=\"" + std::to_string(256 + n - 1) + "\" r:id=\"rId" + std::to_string(n + 3) + "\"/>";
  p += "</p:sldIdLst><p:sldSz cx=\"" + std::to_string(pageW_) + "\" cy=\"" + std::to_string(pageH_) +
       "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";

  std::string r = rel("rId1", sk::kRelSlideMaster, "slideMasters/slideMaster1.xml") +
                  rel("rId2", sk::kRelSlideLayout, "slideLayouts/slideLayout1.xml") +
                  rel("rId3", sk::kRelTheme, "theme/theme1.xml");
  for (size_t n = 1; n <= slideCount; ++n)
    r += rel("rId" + std::to_string(n + 3), sk::kRelSlide, "slides/slide" + std::to_string(n) + ".xml");
  if (notes) r += rel(notesMasterId, sk::kRelNotesMaster, "notesMasters/notesMaster1.xml");
  return {p, relsPart(r)};
}

// Writes one slide. The ids in pictures, links and bgRelId must be those that slideRels declares
// for the same slide; assemble passes the same maps to both. An empty bgRelId means there is no
// background picture.
std::string pptxWriter::slideXML(const PictureMap& pictures, const HyperlinkMap& links, std::string_view bgRelId,
                                 size_t, const slideWrite& slide) const {
  std::string s(sk::kXmlDecl);
  s += "<p:sld";
  s += sk::kNsAttrs;
  if (slide.hidden) s += " show=\"0\"";
  s += "><p:cSld>";
  // A picture wins over a gradient and a gradient over a colour. The gradient is rendered first
  // because it can turn out empty for lack of usable stops, and the colour then gets its turn.
  std::string gradient = slide.bgGradient ? gradientFillXML(*slide.bgGradient) : std::string();
  if (!bgRelId.empty()) {
    s += "<p:bg><p:bgPr><a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"" + std::string(bgRelId) +
         "\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr></p:bg>";
  } else if (!gradient.empty()) {
    s += "<p:bg><p:bgPr>" + gradient + "<a:effectLst/></p:bgPr></p:bg>";
  } else if (auto c = normColor(slide.bg); !c.empty() && c != "FFFFFF") {
    s += "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"" + c + "\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
  }
  s += "<p:spTree>";
  s += sk::spTreeHeader();
  // Shape ids start at 10, clear of the 1 used by the head of the tree.
  s += shapesXML(slide.shapes, pictures, links, 10);
  s += "</p:spTree></p:cSld><p:clrMapOvr><a:overrideClrMapping";
  s += sk::kClrMapAttrs;
  s += "/></p:clrMapOvr>";
  // The transition has to follow the colour mapping in the schema's order.
  s += transitionXML(slide.transition);
  return s + "</p:sld>";
}

// Declares what one slide refers to. Layout, media, links and notes use the prefixes rId, rIdM,
// rIdH and rIdN, so their numbers cannot collide.
std::string pptxWriter::slideRels(const PictureMap& pictures, const std::vector<std::string>& linkTargets,
                                  size_t slideNumber, bool withNotes) const {
  std::string r = rel("rId1", sk::kRelSlideLayout, "../slideLayouts/slideLayout1.xml");
  // Only media used by this slide are declared. Walking media_ instead of the map puts them in
  // numeric order, and the id is formed from the position just as in assemble.
  std::set<std::string> ids;
  for (const auto& [name, id] : pictures) ids.insert(id);
  for (size_t k = 1; k <= media_.size(); ++k) {
    std::string id = "rIdM" + std::to_string(k);
    if (ids.count(id)) r += rel(id, sk::kRelImage, "../media/" + fileName(media_[k - 1].name));
  }
  // The nth target gets rIdH followed by n, the same count assemble used when it filled the link
  // map.
  for (size_t n = 1; n <= linkTargets.size(); ++n)
    r += rel("rIdH" + std::to_string(n), sk::kRelHyperlink, linkTargets[n - 1], true);
  if (withNotes)
    r += rel("rIdN1", sk::kRelNotesSlide, "../notesSlides/notesSlide" + std::to_string(slideNumber) + ".xml");
  return relsPart(r);
}

// Adds the parts of the package one by one and stops at the first failure, leaving z partly
// filled; callers then drop it. The object itself is not changed, so it can be written more than
// once.
Status pptxWriter::assemble(zip::Writer& z) const {
  auto add = [&](std::string_view name, std::string_view data) { return z.add(name, data); };
  static const std::string coreXml =
      std::string(sk::kXmlDecl) +
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Presentation</dc:title>"
      "<dc:creator>Quillmere</dc:creator><cp:lastModifiedBy>Quillmere</cp:lastModifiedBy></cp:coreProperties>";
  static const std::string appXml =
      std::string(sk::kXmlDecl) +
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Quillmere</Application></Properties>";
  // These targets are relative to the root of the package, from which a reader finds
  // presentation.xml.
  std::string packageRels = relsPart(rel("rId1", sk::kRelOfficeDocument, "ppt/presentation.xml") +
                                     rel("rId2", sk::kRelCoreProps, "docProps/core.xml") +
                                     rel("rId3", sk::kRelExtendedProps, "docProps/app.xml"));
  Status st;
  // Each step assigns the status and tests it in one expression; a status that converts to false
  // is a failure and is handed back as it is.
  if (!(st = add("[Content_Types].xml", contentTypes()))) return st;
  if (!(st = add("_rels/.rels", packageRels))) return st;
  if (!(st = add("docProps/core.xml", coreXml))) return st;
  if (!(st = add("docProps/app.xml", appXml))) return st;
  if (!(st = add("ppt/theme/theme1.xml", sk::themeXml()))) return st;
  if (!(st = add("ppt/slideMasters/slideMaster1.xml", buildMasterXML(masterShapes_)))) return st;
  if (!(st = add("ppt/slideMasters/_rels/slideMaster1.xml.rels", sk::masterRelsXml()))) return st;
  if (!(st = add("ppt/slideLayouts/slideLayout1.xml", sk::layoutXml()))) return st;
  if (!(st = add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", sk::layoutRelsXml()))) return st;
  // The count must be that of the slides written below, or the list would name parts that do not
  // exist.
  auto [pres, presRels] = presentation(slides_.size());
  if (!(st = add("ppt/presentation.xml", pres))) return st;
  if (!(st = add("ppt/_rels/presentation.xml.rels", presRels))) return st;

  for (size_t n = 1; n <= slides_.size(); ++n) {
    const slideWrite& slide = slides_[n - 1];
    PictureMap pictures;
    // Finds a medium by its part name and forms the id from its place, so the third is rIdM3 on
    // whichever slide it is used. A name that matches nothing returns an empty id, and the shape
    // is then not entered in the map.
    auto mediaId = [&](const std::string& name) -> std::string {
      for (size_t k = 0; k < media_.size(); ++k)
        if (media_[k].name == name) return "rIdM" + std::to_string(k + 1);
      return {};
    };
    for (const auto& shape : slide.shapes)
      if (shape.isPicture() && !shape.img.empty())
        if (auto id = mediaId(shape.img); !id.empty()) pictures.emplace(shape.img, id);
    std::string bgId;
    // The background picture also joins the map, because slideRels declares only what it finds
    // there.
    if (!bgPicture_[n - 1].empty()) {
      bgId = mediaId(bgPicture_[n - 1]);
      if (!bgId.empty()) pictures.emplace(bgPicture_[n - 1], bgId);
    }
    std::vector<std::string> targets;
    HyperlinkMap links;
    for (const auto& shape : slide.shapes) {
      // Shapes with the same trimmed link share one relationship: two links to one target give a
      // single rIdH1. The id is taken after the push, so it counts from 1 in step with targets.
      std::string t(base::trimAscii(shape.link));
      if (t.empty() || links.count(t)) continue;
      targets.push_back(t);
      links.emplace(t, "rIdH" + std::to_string(targets.size()));
    }
    bool notes = hasNotes(slide);
    if (!(st = add(slidePart(n), slideXML(pictures, links, bgId, n, slide)))) return st;
    if (!(st = add("ppt/slides/_rels/slide" + std::to_string(n) + ".xml.rels", slideRels(pictures, targets, n, notes))))
      return st;
  }

  // The notes master needs a theme part of its own, so the same theme text is stored a second
  // time.
  if (std::any_of(slides_.begin(), slides_.end(), hasNotes)) {
    if (!(st = add("ppt/theme/theme2.xml", sk::themeXml()))) return st;
    if (!(st = add("ppt/notesMasters/notesMaster1.xml", sk::notesMasterXml()))) return st;
    if (!(st = add("ppt/notesMasters/_rels/notesMaster1.xml.rels", sk::notesMasterRelsXml("theme2.xml")))) return st;
    for (size_t n = 1; n <= slides_.size(); ++n) {
      // Notes parts keep the number of their slide, so the numbering has gaps when some slides
      // have none.
      if (!hasNotes(slides_[n - 1])) continue;
      if (!(st = add(notesPart(n), notesSlideXML(slides_[n - 1].notes)))) return st;
      // The notes page points back to its slide, as the slide points to it through rIdN1.
      std::string r = relsPart(rel("rId1", sk::kRelNotesMaster, "../notesMasters/notesMaster1.xml") +
                               rel("rId2", sk::kRelSlide, "../slides/slide" + std::to_string(n) + ".xml"));
      if (!(st = add("ppt/notesSlides/_rels/notesSlide" + std::to_string(n) + ".xml.rels", r))) return st;
    }
  }

  // Names were made unique in build, so the media can be added without a check for duplicates.
  for (const auto& m : media_)
    if (!(st = add(m.name, m.data))) return st;
  return Status::Ok();
}

Result<std::string> pptxWriter::bytes() const {
  zip::Writer z;
  if (Status st = assemble(z); !st) return makeError(st.error());
  return z.finish();
}

// The whole package is assembled before the path is touched, so a failure while assembling leaves
// an existing file as it was.
Status pptxWriter::save(const std::string& path) const {
  zip::Writer z;
  if (Status st = assemble(z); !st) return st;
  return z.writeTo(path, 0666);
}

namespace {

// The common first half of both entry points: decodes the request, settles page size and master
// shapes, and returns a writer that has been built and is ready for output.
Result<pptxWriter> prepare(std::string_view json) {
  auto req = decodeRequest(json);
  if (!req.ok()) return req.takeError();
  if (req->slides.empty()) return makeError("no slides to write");
  // A missing or non-positive size becomes 12192000 by 6858000, that is 13.33 by 7.5 inches or
  // 16:9. Other values are forced into the allowed range, so a width of 100 becomes 914400.
  int64_t w = req->pageW > 0 ? req->pageW : 12192000;
  int64_t h = req->pageH > 0 ? req->pageH : 6858000;
  w = std::clamp(w, kMinSlide, kMaxSlide);
  h = std::clamp(h, kMinSlide, kMaxSlide);
  // Master shapes of the request win, with those of the first slide as the fallback. This must
  // happen before the slides are moved into build, and front() is valid because an empty list was
  // refused above.
  std::vector<shapeWrite> master =
      !req->masterShapes.empty() ? std::move(req->masterShapes) : std::move(req->slides.front().masterShapes);
  pptxWriter writer;
  writer.build(std::move(req->slides), std::move(master), w, h);
  return writer;
}

}  // namespace

// Writes to a file; RenderPPTX returns the same package as bytes. Errors in the request surface
// before the path is used.
Status WritePPTX(const std::string& path, std::string_view json) {
  auto writer = prepare(json);
  if (!writer.ok()) return writer.takeError();
  return writer->save(path);
}

Result<std::string> RenderPPTX(std::string_view json) {
  auto writer = prepare(json);
  if (!writer.ok()) return writer.takeError();
  return writer->bytes();
}

}  // namespace quillmere::renderer::pptx
