/*
 * Turns the records of a parsed slide into the read form of the slide JSON. shapesJson calls
 * shapeJson for each shape, which calls paraJson and runJson for the text inside, and gradientJson
 * stands apart for backgrounds. Optional keys go through Sparse, so a reader of the JSON must take
 * a missing key as empty, zero or false.
 */
#include "parser/pptx/records.h"

namespace quillmere::parser::pptx {
namespace {

// Sets a key only when the value is not its type's empty value.
struct Sparse {
  // A reference to the caller's object: the calls chained on a temporary Sparse write straight
  // into it.
  core::Json& o;
  Sparse& str(const char* key, const std::string& v) {
    if (!v.empty()) o[key] = v;
    return *this;
  }
  Sparse& num(const char* key, int64_t v) {
    if (v != 0) o[key] = v;
    return *this;
  }
  Sparse& real(const char* key, double v) {
    if (v != 0) o[key] = v;
    return *this;
  }
  Sparse& flag(const char* key, bool v) {
    if (v) o[key] = true;
    return *this;
  }
};

core::Json runJson(const RunDef& r) {
  core::Json o = core::Json::object();
  Sparse{o}.str("text", r.text).str("color", r.color).num("sizePt", r.sizePt).flag("bold", r.bold)
      .flag("italic", r.italic).flag("underline", r.underline).str("font", r.font);
  return o;
}

core::Json paraJson(const ParaDef& p) {
  core::Json o = core::Json::object();
  Sparse{o}.str("align", p.align);
  // Starts as null and becomes an array with the first push_back, so a paragraph without runs
  // keeps null.
  core::Json runs = nullptr;
  for (const auto& r : p.runs) runs.push_back(runJson(r));
  o["runs"] = std::move(runs);
  return o;
}

}  // namespace

core::Json shapeJson(const ShapeDef& s) {
  core::Json o = core::Json::object();
  o["kind"] = s.kind;
  // Written without Sparse, so a shape at x 0 still has its "x".
  o["x"] = s.x, o["y"] = s.y, o["cx"] = s.cx, o["cy"] = s.cy;
  Sparse{o}
      .str("fill", s.fill).str("text", s.text).str("color", s.color).num("sizePt", s.sizePt)
      .flag("bold", s.bold).flag("italic", s.italic).flag("underline", s.underline).str("font", s.font)
      .str("align", s.align).str("vanchor", s.vanchor).str("geom", s.geom).str("ph", s.ph)
      .str("lineColor", s.lineColor).num("lineWpt", s.lineWpt).str("gradient", s.gradient)
      .flag("shadow", s.shadow).flag("glow", s.glow).str("glowColor", s.glowColor).real("rotation", s.rotation)
      .flag("bullet", s.bullet).flag("numbered", s.numbered).real("lineHeight", s.lineHeight)
      .num("indent", s.indent).str("link", s.link);
  if (!s.paras.empty()) {
    core::Json paras = core::Json::array();
    for (const auto& p : s.paras) paras.push_back(paraJson(p));
    o["paras"] = std::move(paras);
  }
  Sparse{o}.str("img", s.img).str("groupId", s.groupId);
  return o;
}

core::Json gradientJson(const Gradient& g) {
  auto number = [](double v) -> core::Json {
    // An angle of 45.0 is written as 45, while 33.3 stays a double. The value must fit int64_t for
    // the cast, as percentages do.
    if (v == static_cast<double>(static_cast<int64_t>(v))) return static_cast<int64_t>(v);
    return v;
  };
  core::Json stops = core::Json::array();
  for (const auto& s : g.stops) stops.push_back(core::Json{{"pos", number(s.pos)}, {"color", s.color}});
  return core::Json{{"angle", number(g.angle)}, {"stops", std::move(stops)}};
}

core::Json shapesJson(const std::vector<ShapeDef>& shapes) {
  // Null has size 0, so readPptx can count the master's shapes by the size of this value.
  if (shapes.empty()) return nullptr;
  core::Json list = core::Json::array();
  for (const auto& s : shapes) list.push_back(shapeJson(s));
  return list;
}

}  // namespace quillmere::parser::pptx
