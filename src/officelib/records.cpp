// One table per record drives both directions, so a key's name, its place
// in the example encoding and its "omitted when empty" mark are written once.
#include "officelib/records.h"

#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>

#include "base/ascii.h"
#include "core/json.h"

namespace quillmere::officelib {
namespace {

// One row of a record's table: the JSON key, the member it maps to and the omit mark. The name
// views a string literal, so a copy of the view stays valid after the tuple returned by fields()
// is gone.
template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool omitEmpty;
};
// The key is written even when its value is empty, as "", 0, false, [] or null.
template <class R, class M>
constexpr Field<R, M> always(std::string_view name, M R::*m) {
  return {name, m, false};
}
// The mark matters only when encoding. Decoding accepts the key like any other, and a key that is
// absent leaves the member at its default, so a value survives a round trip only if that default
// is the empty value too.
template <class R, class M>
constexpr Field<R, M> omit(std::string_view name, M R::*m) {
  return {name, m, true};
}

// Left undefined on purpose of the concept below: a type without a specialisation has no table and
// so is not a Record.
template <class R>
struct Schema;

// Selects the frames, the assign rules and the writers meant for records. A specialisation must
// come before the first use of the concept on its type, so new tables belong up here with the
// others.
template <class T>
concept Record = requires { Schema<T>::kName; };

// The order of rows is the order of keys in the output. A run with text "a" and nothing else set
// encodes as {"text":"a"}.
template <>
struct Schema<DocRun> {
  static constexpr const char* kName = "DocRun";
  static auto fields() {
    using R = DocRun;
    return std::make_tuple(always("text", &R::text), omit("bold", &R::bold), omit("italic", &R::italic),
                           omit("color", &R::color), omit("size", &R::size), omit("font", &R::font));
  }
};

// One flat record for the different element types. Only type is written unconditionally, so
// members that an element leaves empty do not show up in its encoding.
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

// Nothing is omitted at this level, so an encoded spec shows the full set of top-level keys even
// for a blank document.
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

// Close to DocElement but not interchangeable: the key order differs (align follows level here)
// and there are extra image keys.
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

// Has the same keys as DocMargins but a table of its own, so that error messages name the right
// record.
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

// Unlike DocRun and PdfRun this one omits nothing: a run that is not bold still carries
// "bold":false.
template <>
struct Schema<PptTextRun> {
  static constexpr const char* kName = "PptTextRun";
  static auto fields() {
    using R = PptTextRun;
    return std::make_tuple(always("text", &R::text), always("size", &R::size), always("bold", &R::bold),
                           always("italic", &R::italic), always("color", &R::color), always("font", &R::font));
  }
};

// Zero and empty values are written out here, and addShape in ppt.cpp reads most of them as "keep
// the builder's setting".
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

// Some zero or empty values stand for a default that addCard fills in, such as titleSize 0 for 18
// and bodySize 0 for 11.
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

// bgAurora is optional, so a slide without one encodes it as null, and a null sent by a client
// clears it.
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

// The print requests pair a spec with its print settings. The nested records keep their own names
// in messages, so a bad value under print is reported against PrintSpec, not DocPrintRequest.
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
// Decoding: straight from the parser's events into the record, with no tree
// in between (a workbook request can carry millions of cells).
// ===========================================================================

// One scalar event.
struct Scalar {
  // Tells which of the members below holds the value. The default is Null, so a plain Scalar{} is
  // a JSON null. The parser reports non-negative integers as unsigned: 5 arrives as Uint and -5 as
  // Int.
  enum Kind { Null, Bool, Int, Uint, Float, String } kind = Null;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  // Borrowed from the parser and not const, so that assign can move the text out instead of
  // copying it. It is valid only during the event.
  std::string* s = nullptr;
  // Also becomes the text of a number cell in XlsValue. It is a view into the parser's string and
  // must not be kept past the event.
  std::string_view text;  // a float as written (for messages)
};

// Where a value goes, for messages: "DocElement.level".
struct Where {
  // Views of literals from the tables, so a frame can hold its own Where long after the call that
  // made it.
  std::string_view record;
  std::string_view key;
};

// Shared by reference among the frames of one Decode; it carries the error message from the frame
// that failed up to Events.
struct Ctx {
  std::string err;
  // Keeps the first message only and returns false, so callers can write "return c.fail(...)". An
  // array sent as the body of a PptSpec gives "json: cannot unmarshal array into PptSpec of type
  // object".
  bool fail(const Where& w, std::string_view got, std::string_view want) {
    if (err.empty()) {
      err = "json: cannot unmarshal ";
      err += got;
      err += " into ";
      err += w.record;
      // The key is empty for the body itself; then the record's name stands alone, without a dot.
      if (!w.key.empty()) {
        err += '.';
        err += w.key;
      }
      err += " of type ";
      err += want;
    }
    return false;
  }
  // Numbers are quoted with their value, such as "number 1.5", while strings are named by kind
  // only, which keeps their content out of the message.
  bool fail(const Where& w, const Scalar& v, std::string_view want) {
    std::string got;
    switch (v.kind) {
      case Scalar::Null: got = "null"; break;
      case Scalar::Bool: got = "bool"; break;
      case Scalar::String: got = "string"; break;
      case Scalar::Int: got = "number " + std::to_string(v.i); break;
      case Scalar::Uint: got = "number " + std::to_string(v.u); break;
      case Scalar::Float: got = "number " + std::string(v.text); break;
    }
    return fail(w, got, want);
  }
};

// An open object or array receiving its members' events.
struct Frame {
  virtual ~Frame() = default;
  // Does nothing by default: a list gets no keys, and a skipped object has no use for them.
  virtual void key(std::string&) {}
  // Returns false on a type error, with the message already stored in Ctx.
  virtual bool scalar(Scalar& v) = 0;
  // A nested object or array: its frame, or nullptr to pass over it (`ok`
  // false on a type error).
  virtual std::unique_ptr<Frame> open(bool object, bool& ok) = 0;
};

// Swallows the value of an unknown key at any depth. Each nested level gets its own SkipFrame, so
// the pushes and pops in Events stay balanced.
struct SkipFrame final : Frame {
  bool scalar(Scalar&) override { return true; }
  std::unique_ptr<Frame> open(bool, bool& ok) override {
    ok = true;
    return std::make_unique<SkipFrame>();
  }
};

template <class T>
struct Kind;  // what a type is called in messages
// There is no general definition, so a field of a type not named here or handled in kindName fails
// to compile.
template <> struct Kind<std::string> { static constexpr const char* name = "string"; };
template <> struct Kind<bool> { static constexpr const char* name = "bool"; };
template <> struct Kind<std::int64_t> { static constexpr const char* name = "int"; };
template <> struct Kind<double> { static constexpr const char* name = "float"; };
template <> struct Kind<XlsValue> { static constexpr const char* name = "string, number or bool"; };

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
using IntMap = std::map<std::string, std::int64_t>;

// Lists, maps, optionals and records are sorted out first, as they have no Kind. An optional is
// called an object because frameFor only opens one around a record.
template <class T>
const char* kindName() {
  if constexpr (IsVector<T>::value) return "list";
  else if constexpr (std::is_same_v<T, IntMap>) return "map";
  else if constexpr (IsOptional<T>::value || Record<T>) return "object";
  else return Kind<T>::name;
}

// Declared ahead because the two depend on each other: the frames call frameFor for nested values,
// and frameFor creates those frames.
template <class T>
std::unique_ptr<Frame> frameFor(T& dst, bool object, bool& ok, Ctx& c, const Where& w);

// Scalars into any kind of value. Null leaves a scalar or record as it is and
// empties a list, a map or an optional record.
template <class T>
bool assign(T& dst, Scalar& v, Ctx& c, const Where& w) {
  // The branch is picked at compile time from the target's type. A kind that the branch does not
  // take drops out of it to the common end, where null passes and the rest is an error.
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.kind == Scalar::String) {
      dst = std::move(*v.s);
      return true;
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.kind == Scalar::Bool) {
      dst = v.b;
      return true;
    }
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    // Only numbers written as integers: 1.5, 1.0 and 1e3 are refused alike.
    if (v.kind == Scalar::Int) {
      dst = v.i;
      return true;
    }
    // Positive integers arrive here. 9223372036854775807 still fits; 9223372036854775808 does not
    // and ends as an error instead of wrapping to a negative number.
    if (v.kind == Scalar::Uint && v.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      dst = static_cast<std::int64_t>(v.u);
      return true;
    }
  } else if constexpr (std::is_same_v<T, XlsValue>) {
    // A cell takes any scalar, and its kind records which one came.
    switch (v.kind) {
      case Scalar::String:
        dst = XlsValue(std::move(*v.s));
        return true;
      case Scalar::Bool:
        // Text and number are both filled, so a reader of either finds a value.
        dst.kind = XlsValue::Kind::Bool;
        dst.text = v.b ? "TRUE" : "FALSE";
        dst.number = v.b ? 1 : 0;
        return true;
      case Scalar::Int:
      case Scalar::Uint:
      case Scalar::Float:
        dst.kind = XlsValue::Kind::Number;
        // The text keeps the digits exactly, which the double may not: 9007199254740993 becomes
        // 9007199254740992 in number but stays whole in text, and text is what write() emits.
        dst.text = v.kind == Scalar::Int ? std::to_string(v.i) : v.kind == Scalar::Uint ? std::to_string(v.u) : std::string(v.text);
        dst.number = v.kind == Scalar::Int ? static_cast<double>(v.i) : v.kind == Scalar::Uint ? static_cast<double>(v.u) : v.f;
        return true;
      // The cell stays as it was; inside a list that is the default XlsValue just appended.
      case Scalar::Null:
        return true;
    }
  } else if constexpr (std::is_same_v<T, double>) {
    // Whole numbers are welcome for a float, so 2 and 2.0 give the same value.
    if (v.kind == Scalar::Int || v.kind == Scalar::Uint || v.kind == Scalar::Float) {
      dst = v.kind == Scalar::Int ? static_cast<double>(v.i) : v.kind == Scalar::Uint ? static_cast<double>(v.u) : v.f;
      return true;
    }
  } else if constexpr (IsVector<T>::value || std::is_same_v<T, IntMap>) {
    if (v.kind == Scalar::Null) {
      dst.clear();
      return true;
    }
  } else if constexpr (IsOptional<T>::value) {
    if (v.kind == Scalar::Null) {
      dst.reset();
      return true;
    }
  }
  // Reached by every branch that did not return. A record has no branch of its own, so null is the
  // only scalar it accepts.
  if (v.kind == Scalar::Null) return true;
  return c.fail(w, v, kindName<T>());
}

// Appends a default element for each value and then fills it in place. A null therefore still
// takes up a slot: [1,null,2] read as integers gives 1, 0, 2.
template <class E>
struct ListFrame final : Frame {
  std::vector<E>& dst;
  Ctx& c;
  // Names the list's field, so a bad element is reported under the list's key but with the
  // element's type.
  Where w;
  ListFrame(std::vector<E>& d, Ctx& ctx, Where where) : dst(d), c(ctx), w(where) {}
  bool scalar(Scalar& v) override {
    dst.emplace_back();
    return assign(dst.back(), v, c, w);
  }
  std::unique_ptr<Frame> open(bool object, bool& ok) override {
    // The child frame keeps a reference to this new element. That holds because only the top frame
    // receives events: this list cannot grow, and so cannot move its elements, until the child is
    // popped.
    dst.emplace_back();
    return frameFor(dst.back(), object, ok, c, w);
  }
};

// Map keys are data: matched exactly, the last one wins.
struct MapFrame final : Frame {
  IntMap& dst;
  Ctx& c;
  Where w;
  // The latest key, kept until its value arrives in the next event.
  std::string k;
  MapFrame(IntMap& d, Ctx& ctx, Where where) : dst(d), c(ctx), w(where) {}
  void key(std::string& s) override { k = std::move(s); }
  bool scalar(Scalar& v) override {
    // Starts at zero because assign leaves it alone on null, so a null value is stored as 0.
    std::int64_t n = 0;
    if (!assign(n, v, c, w)) return false;
    dst[k] = n;
    return true;
  }
  std::unique_ptr<Frame> open(bool object, bool& ok) override {
    // Values are plain integers, so a nested object or array is refused; with ok false the null
    // pointer is not taken as "skip".
    ok = c.fail(w, object ? "object" : "array", "int");
    return nullptr;
  }
};

// Fills one record. key() finds the table row for a key, then scalar() or open() applies the next
// value to that row's member.
template <Record R>
struct RecordFrame final : Frame {
  R& dst;
  Ctx& c;
  int field = -1;  // the member the last key names; -1: not one of ours
  std::string_view fieldName;
  RecordFrame(R& d, Ctx& ctx) : dst(d), c(ctx) {}

  void key(std::string& k) override {
    // Without this reset, the value of an unknown key would land in the member named by the key
    // before it.
    field = -1;
    int i = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            // Keys match without regard to ASCII case, and the first matching row wins. In
            // PptSpec, "THEME" passes title (0) and author (1) and sets field to 2.
            if (field < 0 && base::equalsFoldAscii(k, fd.name)) {
              field = i;
              // Takes the table's spelling rather than the client's, so messages look the same
              // however the key was typed.
              fieldName = fd.name;
            }
            // Counts non-matching rows too, so i stays equal to the position in the tuple that
            // withField looks for.
            ++i;
          };
          (one(f), ...);
        },
        Schema<R>::fields());
  }
  // Calls fn(member) for the current field.
  template <class Fn>
  void withField(Fn&& fn) {
    // The members have different types, so the index is resolved by walking the tuple again and
    // calling fn on the one that matches. The compiler still builds fn for each member type, so
    // assign and frameFor must both accept every type used in a table.
    int i = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            if (i++ == field) fn(dst.*(fd.member));
          };
          (one(f), ...);
        },
        Schema<R>::fields());
  }
  bool scalar(Scalar& v) override {
    // A scalar under an unknown key is dropped without an error.
    if (field < 0) return true;
    bool ok = true;
    withField([&](auto& m) { ok = assign(m, v, c, Where{Schema<R>::kName, fieldName}); });
    return ok;
  }
  std::unique_ptr<Frame> open(bool object, bool& ok) override {
    ok = true;
    // An unknown object or array still has to be consumed, which the SkipFrame does.
    if (field < 0) return std::make_unique<SkipFrame>();
    std::unique_ptr<Frame> out;
    withField([&](auto& m) { out = frameFor(m, object, ok, c, Where{Schema<R>::kName, fieldName}); });
    return out;
  }
};

// Matches the opening bracket against the target: an array only for a list, an object for a map,
// an optional or a record. A mismatch reports an error and returns no frame.
template <class T>
std::unique_ptr<Frame> frameFor(T& dst, bool object, bool& ok, Ctx& c, const Where& w) {
  ok = true;
  if constexpr (IsVector<T>::value) {
    if (!object) {
      dst.clear();  // a repeated key replaces the list
      return std::make_unique<ListFrame<typename T::value_type>>(dst, c, w);
    }
  } else if constexpr (std::is_same_v<T, IntMap>) {
    if (object) return std::make_unique<MapFrame>(dst, c, w);  // adds to what is there
  } else if constexpr (IsOptional<T>::value) {
    if (object) {
      // An optional that is already set is kept, so a repeated key adds to the record instead of
      // starting afresh.
      if (!dst) dst.emplace();
      return std::make_unique<RecordFrame<typename T::value_type>>(*dst, c);
    }
  } else if constexpr (Record<T>) {
    // The record is not reset either: when a key appears twice, members named in the second object
    // overwrite and the others remain.
    if (object) return std::make_unique<RecordFrame<T>>(dst, c);
  }
  // Plain values such as strings and numbers always end here, since no bracket can open them.
  ok = c.fail(w, object ? "object" : "array", kindName<T>());
  return nullptr;
}

// The body: one value, which must be an object (or null).
template <Record T>
struct RootFrame final : Frame {
  T& dst;
  Ctx& c;
  RootFrame(T& d, Ctx& ctx) : dst(d), c(ctx) {}
  // A null body is accepted and leaves the record at its defaults. A body of 5 fails with "number
  // 5" against type object.
  bool scalar(Scalar& v) override { return v.kind == Scalar::Null || c.fail(Where{Schema<T>::kName, ""}, v, "object"); }
  std::unique_ptr<Frame> open(bool object, bool& ok) override {
    return frameFor(dst, object, ok, c, Where{Schema<T>::kName, ""});
  }
};

// Turns the parser's callbacks into calls on the top frame. An opening bracket asks that frame for
// a child and pushes it, and a closing one pops it, so the stack mirrors the nesting of the JSON
// with the root frame at the bottom.
class Events final : public core::JsonEvents {
 public:
  // The root frame and Ctx refer to objects owned by the caller, which must outlive this one.
  Events(std::unique_ptr<Frame> root, Ctx& c) : c_(c) { stack_.push_back(std::move(root)); }

  bool null() override { return emit(Scalar{}); }
  bool boolean(bool b) override {
    Scalar v;
    v.kind = Scalar::Bool;
    v.b = b;
    return emit(v);
  }
  bool number_integer(number_integer_t n) override {
    Scalar v;
    v.kind = Scalar::Int;
    v.i = n;
    return emit(v);
  }
  bool number_unsigned(number_unsigned_t n) override {
    Scalar v;
    v.kind = Scalar::Uint;
    v.u = n;
    return emit(v);
  }
  // Both the value and its written form are kept: the double for arithmetic, the text for cells
  // and messages.
  bool number_float(number_float_t f, const string_t& text) override {
    Scalar v;
    v.kind = Scalar::Float;
    v.f = f;
    v.text = text;
    return emit(v);
  }
  bool string(string_t& s) override {
    Scalar v;
    v.kind = Scalar::String;
    v.s = &s;
    return emit(v);
  }
  // The size argument goes unused; lists simply grow as elements arrive.
  bool start_object(std::size_t) override { return push(true); }
  bool start_array(std::size_t) override { return push(false); }
  bool key(string_t& k) override {
    stack_.back()->key(k);
    return true;
  }
  bool end_object() override { return pop(); }
  bool end_array() override { return pop(); }

 private:
  // The false from a frame becomes the base class's fail(), given the message that the frame left
  // in Ctx.
  bool emit(Scalar v) { return stack_.back()->scalar(v) || fail(c_.err); }
  bool push(bool object) {
    // This open() without arguments belongs to the base class and may refuse the new level; it is
    // not the frame's open() called below. pop() pairs it with close().
    if (!open()) return false;
    bool ok = true;
    auto f = stack_.back()->open(object, ok);
    // Checked before the pointer, because a null frame means "skip" only while ok is true.
    if (!ok) return fail(c_.err);
    stack_.push_back(f ? std::move(f) : std::make_unique<SkipFrame>());
    return true;
  }
  bool pop() {
    close();
    stack_.pop_back();
    return true;
  }
  Ctx& c_;
  // Frames live on the heap, so growth of the vector moves only the pointers and not the frames
  // themselves.
  std::vector<std::unique_ptr<Frame>> stack_;
};

// ===========================================================================
// Encoding
// ===========================================================================

bool isEmpty(const std::string& s) { return s.empty(); }
// False counts as empty, so an omitted flag appears in the output only when it is true.
bool isEmpty(bool b) { return !b; }
bool isEmpty(std::int64_t n) { return n == 0; }
// Negative zero compares equal to zero and is left out as well.
bool isEmpty(double f) { return f == 0; }
template <class T>
bool isEmpty(const std::vector<T>& v) {
  return v.empty();
}
bool isEmpty(const std::map<std::string, std::int64_t>& m) { return m.empty(); }
// Only an unset optional is empty; one that holds a record full of defaults is still written.
template <class T>
bool isEmpty(const std::optional<T>& o) {
  return !o;
}
// A record held directly is never left out, even if marked omit. The overload is needed all the
// same, because isEmpty is compiled for each field.
template <Record R>
bool isEmpty(const R&) {
  return false;
}

void write(std::string& out, const std::string& s) { core::AppendJsonString(out, s); }
// A bare string literal passed to write() would land here, since a pointer converts to bool more
// readily than to std::string. Pass a std::string.
void write(std::string& out, bool b) { out += b ? "true" : "false"; }
void write(std::string& out, std::int64_t n) { out += std::to_string(n); }
void write(std::string& out, double f) { core::AppendFloat(out, f); }
// A number goes out as the text it was read with, so 1.50 stays 1.50. A bool is taken from number,
// because its text is "TRUE", which is not valid JSON.
void write(std::string& out, const XlsValue& v) {
  if (v.kind == XlsValue::Kind::Number) out += v.text;
  else if (v.kind == XlsValue::Kind::Bool) write(out, v.number != 0);
  else write(out, v.text);
}
// Declared ahead so that the list and optional writers below can call it for the records they
// hold.
template <Record R>
void write(std::string& out, const R& r);
// An empty list gives [], never null.
template <class T>
void write(std::string& out, const std::vector<T>& v) {
  out += '[';
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    write(out, v[i]);
  }
  out += ']';
}
// Keys come out in the map's string order, so "10" is written before "2".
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
// Walks the table in order, which makes the output the same for equal records. For a DocRun with
// only text "a" and bold set it writes {"text":"a","bold":true}.
template <Record R>
void write(std::string& out, const R& r) {
  out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          const auto& value = r.*(fd.member);
          // Leaves the lambda for this one field; the walk goes on with the next.
          if (fd.omitEmpty && isEmpty(value)) return;
          // The comma depends on whether something has been written, not on the field's position,
          // because the fields before this one may have been omitted.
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
  // Tested first so that a blank body gets its own message instead of a parser error.
  if (base::trimAscii(body).empty()) return makeError("empty request body");
  // out and c are declared before events, which refers to both, so they are destroyed after it.
  T out{};
  Ctx c;
  Events events(std::make_unique<RootFrame<T>>(out, c), c);
  Status st = core::ParseJsonEvents(body, events);
  // A record filled halfway before the error is dropped here and does not reach the caller.
  if (!st.ok()) return makeError(st.error());
  return out;
}

template <class T>
std::string Encode(const T& record) {
  std::string out;
  write(out, record);
  return out;
}

// The templates are defined only in this file, so each type that other files decode or encode
// needs a line below, or linking fails. Nested records are pulled in by the ones that contain
// them.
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
