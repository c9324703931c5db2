// One table per record drives both directions, so a key's name, its place
// in the example encoding and its "omitted when empty" mark are written once.
#include "officelib/records.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>

#include "base/ascii.h"
#include "core/json.h"

namespace quillmere::officelib {
namespace {

using OJ = nlohmann::ordered_json;

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool omitEmpty;
};
template <class R, class M>
constexpr Field<R, M> always(std::string_view name, M R::*m) {
  return {name, m, false};
}
template <class R, class M>
constexpr Field<R, M> omit(std::string_view name, M R::*m) {
  return {name, m, true};
}

template <class R>
struct Schema;

template <class T>
concept Record = requires { Schema<T>::kName; };

template <>
struct Schema<DocRun> {
  static constexpr const char* kName = "DocRun";
  static auto fields() {
    using R = DocRun;
    return std::make_tuple(always("text", &R::text), omit("bold", &R::bold), omit("italic", &R::italic),
                           omit("color", &R::color), omit("size", &R::size), omit("font", &R::font));
  }
};

template <>
struct Schema<DocElement> {
  static constexpr const char* kName = "DocElement";
  static auto fields() {
    using R = DocElement;
    return std::make_tuple(
        always("type", &R::type), omit("text", &R::text), omit("level", &R::level), omit("items", &R::items),
        omit("ordered", &R::ordered), omit("rows", &R::rows), omit("language", &R::language),
        omit("code", &R::code), omit("runs", &R::runs), omit("maxLevel", &R::maxLevel), omit("align", &R::align),
        omit("lineSpacing", &R::lineSpacing), omit("lineSpacingExact", &R::lineSpacingExact),
        omit("firstLineIndent", &R::firstLineIndent), omit("spaceBefore", &R::spaceBefore),
        omit("spaceAfter", &R::spaceAfter), omit("charSpacing", &R::charSpacing),
        omit("redBottomLine", &R::redBottomLine), omit("pageBreakBefore", &R::pageBreakBefore),
        omit("font", &R::font), omit("fontSize", &R::fontSize));
  }
};

template <>
struct Schema<DocGridSpec> {
  static constexpr const char* kName = "DocGridSpec";
  static auto fields() {
    return std::make_tuple(always("charsPerLine", &DocGridSpec::charsPerLine),
                           always("linesPerPage", &DocGridSpec::linesPerPage));
  }
};

template <>
struct Schema<DocMargins> {
  static constexpr const char* kName = "DocMargins";
  static auto fields() {
    using R = DocMargins;
    return std::make_tuple(always("top", &R::top), always("bottom", &R::bottom), always("left", &R::left),
                           always("right", &R::right));
  }
};

template <>
struct Schema<DocSpec> {
  static constexpr const char* kName = "DocSpec";
  static auto fields() {
    using R = DocSpec;
    return std::make_tuple(always("title", &R::title), always("author", &R::author),
                           always("subject", &R::subject), always("header", &R::header),
                           always("footer", &R::footer), always("pageNum", &R::pageNum),
                           always("elements", &R::elements), always("govDoc", &R::govDoc),
                           always("docGrid", &R::docGrid), always("pageMargins", &R::pageMargins),
                           always("redHeaderLine", &R::redHeaderLine));
  }
};

template <>
struct Schema<XlsSheetSpec> {
  static constexpr const char* kName = "XlsSheetSpec";
  static auto fields() {
    using R = XlsSheetSpec;
    return std::make_tuple(always("name", &R::name), always("headers", &R::headers), always("rows", &R::rows),
                           omit("colWidths", &R::colWidths), omit("freeze", &R::freeze));
  }
};

template <>
struct Schema<XlsSpec> {
  static constexpr const char* kName = "XlsSpec";
  static auto fields() { return std::make_tuple(always("sheets", &XlsSpec::sheets)); }
};

template <>
struct Schema<PdfRun> {
  static constexpr const char* kName = "PdfRun";
  static auto fields() {
    using R = PdfRun;
    return std::make_tuple(always("text", &R::text), omit("bold", &R::bold), omit("italic", &R::italic),
                           omit("color", &R::color), omit("size", &R::size), omit("font", &R::font));
  }
};

template <>
struct Schema<PdfElement> {
  static constexpr const char* kName = "PdfElement";
  static auto fields() {
    using R = PdfElement;
    return std::make_tuple(
        always("type", &R::type), omit("text", &R::text), omit("level", &R::level), omit("align", &R::align),
        omit("items", &R::items), omit("ordered", &R::ordered), omit("rows", &R::rows),
        omit("language", &R::language), omit("code", &R::code), omit("runs", &R::runs),
        omit("indent", &R::indent), omit("lineSpacing", &R::lineSpacing), omit("spaceBefore", &R::spaceBefore),
        omit("spaceAfter", &R::spaceAfter), omit("fontSize", &R::fontSize), omit("imagePath", &R::imagePath),
        omit("imageBase64", &R::imageBase64), omit("imageWidth", &R::imageWidth),
        omit("imageHeight", &R::imageHeight));
  }
};

template <>
struct Schema<PdfMargins> {
  static constexpr const char* kName = "PdfMargins";
  static auto fields() {
    using R = PdfMargins;
    return std::make_tuple(always("top", &R::top), always("bottom", &R::bottom), always("left", &R::left),
                           always("right", &R::right));
  }
};

template <>
struct Schema<PdfSpec> {
  static constexpr const char* kName = "PdfSpec";
  static auto fields() {
    using R = PdfSpec;
    return std::make_tuple(always("title", &R::title), always("author", &R::author),
                           always("subject", &R::subject), always("pageSize", &R::pageSize),
                           always("margins", &R::margins), always("pageNum", &R::pageNum),
                           always("fontSize", &R::fontSize), always("lineHeight", &R::lineHeight),
                           always("elements", &R::elements));
  }
};

template <>
struct Schema<PptAuroraGlow> {
  static constexpr const char* kName = "PptAuroraGlow";
  static auto fields() {
    using R = PptAuroraGlow;
    return std::make_tuple(always("x", &R::x), always("y", &R::y), always("r", &R::r), always("color", &R::color),
                           always("alpha", &R::alpha));
  }
};

template <>
struct Schema<PptBgAurora> {
  static constexpr const char* kName = "PptBgAurora";
  static auto fields() {
    return std::make_tuple(always("baseColor", &PptBgAurora::baseColor), always("glows", &PptBgAurora::glows));
  }
};

template <>
struct Schema<PptTextRun> {
  static constexpr const char* kName = "PptTextRun";
  static auto fields() {
    using R = PptTextRun;
    return std::make_tuple(always("text", &R::text), always("size", &R::size), always("bold", &R::bold),
                           always("italic", &R::italic), always("color", &R::color), always("font", &R::font));
  }
};

template <>
struct Schema<PptShape> {
  static constexpr const char* kName = "PptShape";
  static auto fields() {
    using R = PptShape;
    return std::make_tuple(
        always("type", &R::type), always("x", &R::x), always("y", &R::y), always("w", &R::w),
        always("h", &R::h), always("fill", &R::fill), always("gradient", &R::gradient),
        always("stroke", &R::stroke), always("strokeW", &R::strokeW), always("text", &R::text),
        always("fontSize", &R::fontSize), always("fontBold", &R::fontBold), always("fontColor", &R::fontColor),
        always("font", &R::font), always("shadow", &R::shadow), always("glow", &R::glow),
        always("glowColor", &R::glowColor), always("glowRadius", &R::glowRadius), always("glass", &R::glass),
        always("glassAlpha", &R::glassAlpha), always("cornerRadius", &R::cornerRadius),
        always("rotation", &R::rotation), always("textAlign", &R::textAlign),
        always("textAnchor", &R::textAnchor), always("multiText", &R::multiText));
  }
};

template <>
struct Schema<PptCard> {
  static constexpr const char* kName = "PptCard";
  static auto fields() {
    using R = PptCard;
    return std::make_tuple(always("x", &R::x), always("y", &R::y), always("w", &R::w), always("h", &R::h),
                           always("fill", &R::fill), always("stroke", &R::stroke), always("glass", &R::glass),
                           always("glassAlpha", &R::glassAlpha), always("cornerRadius", &R::cornerRadius),
                           always("shadow", &R::shadow), always("title", &R::title),
                           always("titleColor", &R::titleColor), always("titleSize", &R::titleSize),
                           always("body", &R::body), always("bodyColor", &R::bodyColor),
                           always("bodySize", &R::bodySize), always("font", &R::font), always("accent", &R::accent));
  }
};

template <>
struct Schema<PptKPICard> {
  static constexpr const char* kName = "PptKPICard";
  static auto fields() {
    using R = PptKPICard;
    return std::make_tuple(always("x", &R::x), always("y", &R::y), always("w", &R::w), always("h", &R::h),
                           always("value", &R::value), always("label", &R::label),
                           always("valueColor", &R::valueColor), always("accentColor", &R::accentColor));
  }
};

template <>
struct Schema<PptCodeBlock> {
  static constexpr const char* kName = "PptCodeBlock";
  static auto fields() {
    using R = PptCodeBlock;
    return std::make_tuple(always("x", &R::x), always("y", &R::y), always("w", &R::w), always("h", &R::h),
                           always("lines", &R::lines), always("fontSize", &R::fontSize),
                           always("bgColor", &R::bgColor));
  }
};

template <>
struct Schema<PptText> {
  static constexpr const char* kName = "PptText";
  static auto fields() {
    using R = PptText;
    return std::make_tuple(always("x", &R::x), always("y", &R::y), always("w", &R::w), always("h", &R::h),
                           always("text", &R::text), always("fontSize", &R::fontSize),
                           always("fontBold", &R::fontBold), always("fontColor", &R::fontColor),
                           always("font", &R::font), always("align", &R::align), always("anchor", &R::anchor),
                           always("glow", &R::glow), always("glowColor", &R::glowColor));
  }
};

template <>
struct Schema<PptPill> {
  static constexpr const char* kName = "PptPill";
  static auto fields() {
    using R = PptPill;
    return std::make_tuple(always("x", &R::x), always("y", &R::y), always("w", &R::w), always("h", &R::h),
                           always("text", &R::text), always("color", &R::color));
  }
};

template <>
struct Schema<PptSlide> {
  static constexpr const char* kName = "PptSlide";
  static auto fields() {
    using R = PptSlide;
    return std::make_tuple(
        always("layout", &R::layout), always("title", &R::title), always("subtitle", &R::subtitle),
        always("bullets", &R::bullets), always("bgColor", &R::bgColor), always("bgGradient", &R::bgGradient),
        always("bgAurora", &R::bgAurora), always("theme", &R::theme), always("shapes", &R::shapes),
        always("cards", &R::cards), always("kpiCards", &R::kpiCards), always("codeBlocks", &R::codeBlocks),
        always("texts", &R::texts), always("pills", &R::pills), always("transition", &R::transition),
        always("notes", &R::notes));
  }
};

template <>
struct Schema<PptSpec> {
  static constexpr const char* kName = "PptSpec";
  static auto fields() {
    using R = PptSpec;
    return std::make_tuple(always("title", &R::title), always("author", &R::author), always("theme", &R::theme),
                           always("slides", &R::slides));
  }
};

template <>
struct Schema<PrintSpec> {
  static constexpr const char* kName = "PrintSpec";
  static auto fields() {
    using R = PrintSpec;
    return std::make_tuple(
        always("pageRange", &R::pageRange), always("copies", &R::copies), always("collate", &R::collate),
        always("orientation", &R::orientation), always("paperSize", &R::paperSize),
        always("marginTop", &R::marginTop), always("marginBottom", &R::marginBottom),
        always("marginLeft", &R::marginLeft), always("marginRight", &R::marginRight), always("scale", &R::scale),
        always("duplex", &R::duplex), always("color", &R::color), always("quality", &R::quality),
        always("pptContent", &R::pptContent), always("slidesPerPage", &R::slidesPerPage),
        always("printGridlines", &R::printGridlines), always("printTitle", &R::printTitle),
        always("pageOrder", &R::pageOrder));
  }
};

template <>
struct Schema<DocPrintRequest> {
  static constexpr const char* kName = "DocPrintRequest";
  static auto fields() {
    return std::make_tuple(always("spec", &DocPrintRequest::spec), always("print", &DocPrintRequest::print));
  }
};
template <>
struct Schema<PptPrintRequest> {
  static constexpr const char* kName = "PptPrintRequest";
  static auto fields() {
    return std::make_tuple(always("spec", &PptPrintRequest::spec), always("print", &PptPrintRequest::print));
  }
};
template <>
struct Schema<XlsPrintRequest> {
  static constexpr const char* kName = "XlsPrintRequest";
  static auto fields() {
    return std::make_tuple(always("spec", &XlsPrintRequest::spec), always("print", &XlsPrintRequest::print));
  }
};

// ===========================================================================
// Decoding
// ===========================================================================

const char* jsonKind(const OJ& v) {
  switch (v.type()) {
    case OJ::value_t::null: return "null";
    case OJ::value_t::boolean: return "bool";
    case OJ::value_t::string: return "string";
    case OJ::value_t::array: return "array";
    case OJ::value_t::object: return "object";
    default: return "number";
  }
}

struct Decoder {
  std::string err;
  // Where the value being read sits, e.g. "DocElement.level".
  std::string_view record;
  std::string_view key;

  bool fail(const OJ& v, std::string_view want) {
    if (!err.empty()) return false;  // the innermost failure says most
    err = "json: cannot unmarshal ";
    err += jsonKind(v);
    if (v.is_number()) {
      err += ' ';
      err += v.dump();
    }
    err += " into ";
    err += record;
    if (!key.empty()) {
      err += '.';
      err += key;
    }
    err += " of type ";
    err += want;
    return false;
  }

  // Scalars: null leaves the value as it is.
  bool read(OJ& v, std::string& out) {
    if (v.is_string()) {
      out = std::move(v.get_ref<std::string&>());
      return true;
    }
    return v.is_null() || fail(v, "string");
  }
  bool read(OJ& v, bool& out) {
    if (v.is_boolean()) {
      out = v.get<bool>();
      return true;
    }
    return v.is_null() || fail(v, "bool");
  }
  // Only numbers written as integers: 1.5, 1.0 and 1e3 are refused alike.
  bool read(OJ& v, std::int64_t& out) {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fail(v, "int");
      out = static_cast<std::int64_t>(u);
      return true;
    }
    if (v.is_number_integer()) {
      out = v.get<std::int64_t>();
      return true;
    }
    return v.is_null() || fail(v, "int");
  }
  bool read(OJ& v, double& out) {
    if (v.is_number()) {
      out = v.get<double>();
      return true;
    }
    return v.is_null() || fail(v, "float");
  }

  // Containers: null empties them; a repeated key replaces a list and adds
  // to a map or record.
  template <class T>
  bool read(OJ& v, std::vector<T>& out) {
    if (v.is_null()) {
      out.clear();
      return true;
    }
    if (!v.is_array()) return fail(v, "list");
    out.clear();
    out.reserve(v.size());
    for (auto& e : v) {
      out.emplace_back();
      if (!read(e, out.back())) return false;
    }
    return true;
  }
  bool read(OJ& v, std::map<std::string, std::int64_t>& out) {
    if (v.is_null()) {
      out.clear();
      return true;
    }
    if (!v.is_object()) return fail(v, "map");
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::int64_t n = 0;
      if (!read(it.value(), n)) return false;
      out[it.key()] = n;
    }
    return true;
  }
  template <Record R>
  bool read(OJ& v, std::optional<R>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    if (!v.is_object()) return fail(v, "object");
    if (!out) out.emplace();
    return read(v, *out);
  }
  template <Record R>
  bool read(OJ& v, R& out) {
    if (v.is_null()) return true;
    if (!v.is_object()) return fail(v, "object");
    auto fields = Schema<R>::fields();
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& k = it.key();
      bool ok = true;
      bool matched = false;
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& fd) {
              if (matched || !base::equalsFoldAscii(k, fd.name)) return;
              matched = true;
              std::string_view savedRecord = record, savedKey = key;
              record = Schema<R>::kName;
              key = fd.name;
              ok = read(it.value(), out.*(fd.member));
              record = savedRecord;
              key = savedKey;
            };
            (one(f), ...);
          },
          fields);
      if (!ok) return false;
    }
    return true;
  }
};

// ===========================================================================
// Encoding
// ===========================================================================

bool isEmpty(const std::string& s) { return s.empty(); }
bool isEmpty(bool b) { return !b; }
bool isEmpty(std::int64_t n) { return n == 0; }
bool isEmpty(double f) { return f == 0; }
template <class T>
bool isEmpty(const std::vector<T>& v) {
  return v.empty();
}
bool isEmpty(const std::map<std::string, std::int64_t>& m) { return m.empty(); }
template <class T>
bool isEmpty(const std::optional<T>& o) {
  return !o;
}
template <Record R>
bool isEmpty(const R&) {
  return false;
}

void write(std::string& out, const std::string& s) { core::AppendJsonString(out, s); }
void write(std::string& out, bool b) { out += b ? "true" : "false"; }
void write(std::string& out, std::int64_t n) { out += std::to_string(n); }
void write(std::string& out, double f) { core::AppendFloat(out, f); }
template <Record R>
void write(std::string& out, const R& r);
template <class T>
void write(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    write(out, v[i]);
  }
  out += ']';
}
void write(std::string& out, const std::map<std::string, std::int64_t>& m) {
  out += '{';
  bool first = true;
  for (const auto& [k, n] : m) {
    if (!first) out += ',';
    first = false;
    core::AppendJsonString(out, k);
    out += ':';
    write(out, n);
  }
  out += '}';
}
template <Record R>
void write(std::string& out, const std::optional<R>& o) {
  if (o)
    write(out, *o);
  else
    out += "null";
}
template <Record R>
void write(std::string& out, const R& r) {
  out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          const auto& value = r.*(fd.member);
          if (fd.omitEmpty && isEmpty(value)) return;
          if (!first) out += ',';
          first = false;
          core::AppendJsonString(out, fd.name);
          out += ':';
          write(out, value);
        };
        (one(f), ...);
      },
      Schema<R>::fields());
  out += '}';
}

}  // namespace

template <class T>
Result<T> Decode(std::string_view body) {
  if (base::trimAscii(body).empty()) return makeError("empty request body");
  auto parsed = core::ParseJson(body);
  if (!parsed.ok()) return makeError(parsed.error());
  T out{};
  Decoder d;
  d.record = Schema<T>::kName;
  if (!d.read(*parsed, out)) return makeError(d.err);
  return out;
}

template <class T>
std::string Encode(const T& record) {
  std::string out;
  write(out, record);
  return out;
}

#define QM_RECORD(T)                                 \
  template Result<T> Decode<T>(std::string_view);    \
  template std::string Encode<T>(const T&);
QM_RECORD(DocSpec)
QM_RECORD(XlsSpec)
QM_RECORD(PdfSpec)
QM_RECORD(PptSpec)
QM_RECORD(PrintSpec)
QM_RECORD(DocPrintRequest)
QM_RECORD(PptPrintRequest)
QM_RECORD(XlsPrintRequest)
#undef QM_RECORD

}  // namespace quillmere::officelib
