/*
 * Converts between JSON text and the document model in both directions. Reading runs in two
 * stages: the text is repaired and scanned into an ordered tree that keeps repeated keys, then
 * recursive decoders walk that tree, choose the kind of each inline and block from the keys it
 * has, and share one Dec that holds the skip count, the first error and the depth. Bad elements of
 * block, inline, cell and similar content lists are dropped and counted, while bad document-level
 * records fail the decode. Writing appends straight to a string through Obj, which opens and
 * closes braces by its lifetime and leaves out most unset fields. Picture sources can be handed to
 * a thread-local writer, set for the length of one call and put back afterwards, and a whole
 * document can be written out in pieces between top-level blocks.
 */
#include "core/json.h"
#include "core/json_scan.h"
#include "core/json_stream.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace quillmere::core {

using OJ = nlohmann::ordered_json;

// ===========================================================================
// Parsing
// ===========================================================================
namespace {

// Builds an ordered_json tree that keeps every key of an object in input order,
// duplicates included, so "last match wins" can be decided by the decoders.
// Stops at kMaxDepth so hostile nesting cannot exhaust memory or the stack of
// the recursive decoders.
class TreeBuilder : public JsonEvents {
 public:
  // max_ keeps the limit for the error message while left_ counts down. The limit is on the total
  // number of containers in the text, not on nesting, which open() checks.
  TreeBuilder(OJ& root, std::size_t maxContainers) : root_(root), max_(maxContainers), left_(maxContainers) {}

  bool null() override { return put(OJ(nullptr)); }
  bool boolean(bool v) override { return put(OJ(v)); }
  bool number_integer(number_integer_t v) override { return put(OJ(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(OJ(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(OJ(v)); }
  bool string(string_t& v) override { return put(OJ(std::move(v))); }
  bool start_object(std::size_t) override { return openValue(OJ::object()); }
  // The parser reports a key before its value, so the key waits in key_ until insert() moves it
  // into the new member. Nested objects may reuse key_ freely, because a member is appended as
  // soon as its value starts.
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  // Undoes the two things openValue() did on the way in: the stack entry and the nesting level
  // taken by open().
  bool end_object() override {
    stack_.pop_back();
    close();
    return true;
  }
  bool start_array(std::size_t) override { return openValue(OJ::array()); }
  bool end_array() override {
    stack_.pop_back();
    close();
    return true;
  }

 private:
  // Inserts a value into the innermost open container; returns its address.
  OJ* insert(OJ&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    // Pointers on the stack point into the vectors of their parents. They stay valid because a
    // value is only ever appended to the innermost container, so a parent's vector cannot grow
    // while one of its children is still open.
    OJ* top = stack_.back();
    if (top->is_array()) {
      auto& arr = top->get_ref<OJ::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    // Append even when the key exists: the vector base keeps duplicates.
    auto& obj = top->get_ref<OJ::object_t&>();
    using Members = std::vector<std::pair<const std::string, OJ>>;
    // ordered_json's object derives from a vector of pairs. Going through that base skips the
    // object's own emplace, which would look the key up and drop the second of two equal keys.
    auto& vec = static_cast<Members&>(obj);
    // The vector's own growth would copy every member's whole subtree (a
    // pair with a const key cannot be moved); grow it here moving the values.
    if (vec.size() == vec.capacity()) {
      Members grown;
      // Capacity goes 0, 4, 8, 16 and so on, which keeps appending cheap on average. Only the key
      // is copied here, being const in the pair; the subtrees are moved.
      grown.reserve(vec.empty() ? 4 : vec.capacity() * 2);
      for (auto& kv : vec) grown.emplace_back(kv.first, std::move(kv.second));
      vec.swap(grown);
    }
    // There is spare capacity by now, so this never reallocates. key_ is left moved-from and is
    // filled again by the next key event.
    vec.emplace_back(std::move(key_), std::move(v));
    return &vec.back().second;
  }
  bool put(OJ&& v) {
    insert(std::move(v));
    return true;
  }
  bool openValue(OJ&& v) {
    // Depth is tested before the count. With a limit of 2, the text [[],[]] takes left_ from 2 to
    // 1 for the outer list and to 0 for the first inner one, and the second inner list then fails
    // although the nesting is only two deep.
    if (!open()) return false;
    if (left_ == 0) return fail("json: more than " + std::to_string(max_) + " objects and lists");
    --left_;
    // The value is placed in its parent first and its final address is pushed, so later members
    // are built in place and nothing has to be moved when the container ends.
    stack_.push_back(insert(std::move(v)));
    return true;
  }
  OJ& root_;
  std::size_t max_, left_;
  std::vector<OJ*> stack_;
  std::string key_;
};

// Reads four hex digits at i in either case and gives -1 when fewer than four characters remain or
// one is not a digit. For "d83d" the steps give 13, 216, 3459 and 55357, which is 0xD83D. The
// callers' range tests all reject -1, so they need no separate check.
int hex4(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    char c = s[k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Browsers' JSON.stringify writes a lone UTF-16 surrogate (text cut inside
// an emoji) as "\udXXX"; the parser would refuse the whole document for it.
// Such escapes become U+FFFD, as invalid bytes do.
std::string replaceLoneSurrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  // `start` marks the first byte not yet copied to `out`. Unchanged text is copied in whole spans,
  // once a replacement interrupts it and once at the end.
  std::size_t i = 0, start = 0;
  while (i < s.size()) {
    char c = s[i];
    // Escapes have a meaning only inside strings, so outside them the scan just looks for the next
    // opening quote.
    if (!inString) {
      inString = c == '"';
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == 'u') {
      int cp = hex4(s, i + 2);
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // The first escape takes bytes i to i+5, so its partner must have its backslash at i+6,
        // its 'u' at i+7 and its digits from i+8. A proper pair is 12 bytes and stays as it is.
        int lo = (i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') ? hex4(s, i + 8) : -1;
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          i += 12;
          continue;
        }
      }
      // Reached by a high half without a low one after it, and by a low half that no high half
      // came before. The replacement is six characters for six, so the output keeps the length of
      // the input and the space reserved above is enough.
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        out.append(s.data() + start, i - start);
        out += "\\ufffd";
        i += 6;
        start = i;
        continue;
      }
    }
    // Skips the backslash together with the character it escapes. Without this an escaped quote
    // would end the string, and an escaped backslash followed by "ud83d" would be taken for a
    // surrogate escape. After a backslash at the very end, i passes the size and the loop stops.
    i += 2;
  }
  out.append(s.data() + start, s.size() - start);
  return out;
}

bool mayHoldSurrogateEscape(std::string_view s) {
  for (std::size_t p = s.find("\\u"); p != std::string_view::npos; p = s.find("\\u", p + 2)) {
    if (p + 2 < s.size() && (s[p + 2] == 'd' || s[p + 2] == 'D')) return true;
  }
  return false;
}

}  // namespace

namespace {

// Passes every value over and hands the parser's description of a fault to
// the real handlers.
class ErrorWording final : public nlohmann::json_sax<OJ> {
 public:
  // The value callbacks return true so that the library's parser runs on to the fault;
  // parse_error() is the one that passes something to the real handlers.
  explicit ErrorWording(JsonEvents& events) : events_(events) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& ex) override {
    return events_.parse_error(at, token, ex);
  }

 private:
  JsonEvents& events_;
};

}  // namespace

bool JsonEvents::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
  std::string msg = ex.what();
  // Drop the library's "[json.exception.parse_error.101] " tag.
  if (auto pos = msg.find("] "); !msg.empty() && msg[0] == '[' && pos != std::string::npos)
    msg = msg.substr(pos + 2);
  return fail("json: " + msg);
}

// The test comes before the increase, so exactly kMaxDepth containers can be open at once and a
// refused one does not change depth_.
bool JsonEvents::open() {
  if (depth_ >= kMaxDepth) return fail("json: nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  ++depth_;
  return true;
}

// Repairs the text where needed, then sends its values to `events`. Invalid UTF-8 is dealt with
// first, so the surrogate pass and the scanner work on valid bytes. `fixed` and `unpaired` own the
// characters that `text` may point to, so both have to live until the scan, and the second parse
// for the wording, are over.
Status ParseJsonEvents(std::string_view text, JsonEvents& events) {
  std::string fixed;
  if (!base::isValidUtf8(text)) {
    fixed = base::sanitizeUtf8(text);
    text = fixed;
  }
  std::string unpaired;
  if (mayHoldSurrogateEscape(text)) {
    unpaired = replaceLoneSurrogates(text);
    text = unpaired;
  }
  switch (ScanJson(text, events)) {
    case JsonScan::Done:
      return {};
    case JsonScan::Stopped:
      break;
    case JsonScan::Malformed: {
      // The library's parser finds the same fault and words it; the events
      // before it were all delivered already.
      ErrorWording wording(events);
      (void)OJ::sax_parse(text.begin(), text.end(), &wording);
      break;
    }
  }
  // The message left by the handlers is used when there is one; the fixed wording covers a stop or
  // a fault that recorded nothing.
  return makeError(events.error().empty() ? std::string("json: malformed input") : events.error());
}

// SIZE_MAX leaves the number of containers unlimited in practice; the nesting limit still holds.
Result<OJ> ParseJson(std::string_view text) { return ParseJson(text, SIZE_MAX); }

Result<OJ> ParseJson(std::string_view text, std::size_t maxContainers) {
  OJ root;
  TreeBuilder sax(root, maxContainers);
  Status st = ParseJsonEvents(text, sax);
  // The partly built tree is thrown away on failure, so a caller gets either the whole value or an
  // error.
  if (!st.ok()) return makeError(st.error());
  return root;
}

// ===========================================================================
// Decoding
// ===========================================================================
namespace {

const char* typeName(const OJ& v) {
  switch (v.type()) {
    case OJ::value_t::null: return "null";
    case OJ::value_t::boolean: return "bool";
    case OJ::value_t::string: return "string";
    case OJ::value_t::array: return "array";
    case OJ::value_t::object: return "object";
    case OJ::value_t::number_float: return "number";
    case OJ::value_t::number_integer:
    case OJ::value_t::number_unsigned: return "number";
    default: return "value";
  }
}

// State shared by all decoders of one decode call: how many list elements were dropped, the first
// error not yet discarded, and the current depth of nested elements.
struct Dec {
  std::size_t skipped = 0;
  std::string err;
  int depth = 0;

  // Keeps the first message only, because the innermost decoder fails first and knows most; the
  // enclosing ones then call this again to no effect. A rowSpan of 1.5 gives "json: cannot
  // unmarshal number 1.5 into TableCell.rowSpan of type int". An empty key leaves out the dot and
  // the field name. The result is false so that callers can return it directly.
  bool fail(std::string_view record, std::string_view key, const OJ& v, std::string_view want) {
    if (err.empty()) {
      err = "json: cannot unmarshal ";
      err += typeName(v);
      if (v.is_number_float()) {
        err += ' ';
        AppendFloat(err, v.get<double>());
      }
      err += " into ";
      err += record;
      if (!key.empty()) {
        err += '.';
        err += key;
      }
      err += " of type ";
      err += want;
    }
    return false;
  }
};

bool keyIs(const std::string& k, std::string_view name) { return base::equalsFoldAscii(k, name); }

// --- scalar readers: null leaves the value as it is ------------------------
bool rdString(const OJ& v, std::string& out) {
  if (v.is_string()) {
    out = v.get_ref<const std::string&>();
    return true;
  }
  return v.is_null();
}
bool rdBool(const OJ& v, bool& out) {
  if (v.is_boolean()) {
    out = v.get<bool>();
    return true;
  }
  return v.is_null();
}
// The unsigned test has to come first, since is_number_integer() is true for unsigned values too
// and an unsigned value above the int64 maximum would then wrap to a negative number. A value
// stored as a float is refused even when it is whole, such as 3.0.
bool rdInt(const OJ& v, std::int64_t& out) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return true;
  }
  return v.is_null();
}
// Integers are accepted as well and converted, so very large ones are rounded to the nearest
// double.
bool rdFloat(const OJ& v, double& out) {
  if (v.is_number()) {
    out = v.get<double>();
    return true;
  }
  return v.is_null();
}

// Copies a parsed value into an open map's value. Values that did not come
// through ParseJson may be nested without bound: deeper than kMaxDepth fails.
bool toJson(const OJ& v, Json& out, int depth = 0) {
  if (depth > kMaxDepth) return false;
  switch (v.type()) {
    case OJ::value_t::object: {
      out = Json::object();
      // A repeated key reaches the same slot again and its later value replaces the earlier one.
      for (auto it = v.begin(); it != v.end(); ++it)
        if (!toJson(it.value(), out[it.key()], depth + 1)) return false;
      return true;
    }
    case OJ::value_t::array: {
      out = Json::array();
      auto& arr = out.get_ref<Json::array_t&>();
      // Sized once, so each element is converted in its final place.
      arr.resize(v.size());
      std::size_t i = 0;
      for (const auto& e : v)
        if (!toJson(e, arr[i++], depth + 1)) return false;
      return true;
    }
    case OJ::value_t::string: out = v.get_ref<const std::string&>(); return true;
    case OJ::value_t::boolean: out = v.get<bool>(); return true;
    case OJ::value_t::number_integer: out = v.get<std::int64_t>(); return true;
    case OJ::value_t::number_unsigned: out = v.get<std::uint64_t>(); return true;
    case OJ::value_t::number_float: out = v.get<double>(); return true;
    default: out = nullptr; return true;
  }
}

// Open maps: an object merges into what is there (as a repeated key would),
// null clears, anything else is a type error.
bool rdMap(const OJ& v, Json& out) {
  if (v.is_null()) {
    out = nullptr;
    return true;
  }
  if (!v.is_object()) return false;
  // Merging is one level deep. Props {"a":1} followed by props {"b":2} leave both members, but
  // {"a":{"x":1}} followed by {"a":{"y":2}} leaves only y in a, because toJson() replaces the
  // value of a member whole.
  if (!out.is_object()) out = Json::object();
  // Members start at depth 1, as the map itself is level 0. A failure part way leaves the members
  // already copied in `out`.
  for (auto it = v.begin(); it != v.end(); ++it)
    if (!toJson(it.value(), out[it.key()], 1)) return false;
  return true;
}
// A null element becomes 0 and keeps its place, so [1,null,2.5] gives 1, 0, 2.5 and later entries
// still line up with their columns or rows. Any other element that is not a number fails the whole
// list.
bool rdFloatList(const OJ& v, std::vector<double>& out) {
  if (v.is_null()) {
    out.clear();
    return true;
  }
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const auto& e : v) {
    double f = 0;
    if (!rdFloat(e, f)) return false;
    out.push_back(f);
  }
  return true;
}

// One object's keys, matched case-insensitively in input order (so the last
// match of a field wins). Each call tests the current key against one field.
class Fields {
 public:
  // Holds references to one key and its value in the parsed tree, so it is meant to live for a
  // single step of eachKey().
  Fields(Dec& d, const char* record, const std::string& k, const OJ& v)
      : d_(d), rec_(record), k_(k), v_(v) {}
  bool ok() const { return ok_; }
  bool matched() const { return matched_; }
  // Once a name has matched, later calls in the chain return false, so one key sets at most one
  // field. The key counts as matched even if its value then has the wrong type.
  bool is(std::string_view name) {
    if (matched_ || !keyIs(k_, name)) return false;
    matched_ = true;
    return true;
  }
  const OJ& value() const { return v_; }
  Fields& str(std::string_view name, std::string& out) {
    if (is(name) && !rdString(v_, out)) ok_ = d_.fail(rec_, name, v_, "string");
    return *this;
  }
  // A text value seen without copying it (null leaves `out` as it is).
  Fields& strRef(std::string_view name, const std::string*& out) {
    // The pointer leads into the parsed tree and is valid only as long as that tree is. With a
    // repeated key the last string wins, and a later null does not undo it.
    if (is(name)) {
      if (v_.is_string()) {
        out = &v_.get_ref<const std::string&>();
      } else if (!v_.is_null()) {
        ok_ = d_.fail(rec_, name, v_, "string");
      }
    }
    return *this;
  }
  Fields& flag(std::string_view name, bool& out) {
    if (is(name) && !rdBool(v_, out)) ok_ = d_.fail(rec_, name, v_, "bool");
    return *this;
  }
  Fields& i64(std::string_view name, std::int64_t& out) {
    if (is(name) && !rdInt(v_, out)) ok_ = d_.fail(rec_, name, v_, "int");
    return *this;
  }
  Fields& f64(std::string_view name, double& out) {
    if (is(name) && !rdFloat(v_, out)) ok_ = d_.fail(rec_, name, v_, "float");
    return *this;
  }
  Fields& map(std::string_view name, Json& out) {
    if (is(name) && !rdMap(v_, out)) ok_ = d_.fail(rec_, name, v_, "map");
    return *this;
  }
  Fields& floats(std::string_view name, std::vector<double>& out) {
    if (is(name) && !rdFloatList(v_, out)) ok_ = d_.fail(rec_, name, v_, "list of float");
    return *this;
  }
  template <class Fn>
  Fields& custom(std::string_view name, std::string_view want, Fn&& fn) {
    if (is(name) && !fn(v_)) {
      // A nested failure may already have said more precisely what went wrong.
      ok_ = d_.fail(rec_, name, v_, want);
    }
    return *this;
  }
  // For callers that test a key with is() and read value() themselves: eachKey() looks only at
  // ok(), so without this call an error would not stop the loop.
  void setFailed() { ok_ = false; }

 private:
  Dec& d_;
  const char* rec_;
  const std::string& k_;
  const OJ& v_;
  bool matched_ = false;
  bool ok_ = true;
};

// Runs `fn(Fields&)` for every key of `obj`; stops at the first failure.
template <class Fn>
bool eachKey(const OJ& obj, Dec& d, const char* record, Fn&& fn) {
  // Keys no field asks for are passed over without an error. Fields set before a failure stay set,
  // which is why most callers decode into a fresh object and move it out on success.
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    Fields f(d, record, it.key(), it.value());
    fn(f);
    if (!f.ok()) return false;
  }
  return true;
}

// A record value must be an object (null leaves it as it is).
bool recordShape(const OJ& v, Dec& d, const char* record) {
  if (v.is_object() || v.is_null()) return true;
  return d.fail(record, "", v, "object");
}

// Declared ahead because the decoders call each other in a circle: a block can hold a table, its
// cells hold blocks, and a hyperlink holds inlines.
bool decInline(const OJ& v, Inline& out, Dec& d);
bool decBlock(const OJ& v, Block& out, Dec& d);
bool decCell(const OJ& v, TableCell& out, Dec& d);

// Decodes `fn(element, item)` for each element; failures are skipped and
// counted. The count of a dropped element's own inner skips is not kept: the
// element is one loss.
template <class Vec, class Fn>
bool decList(const OJ& v, Vec& out, Dec& d, Fn&& fn) {
  if (v.is_null()) {
    // A null gives a fresh list that is not marked as filled, whereas an empty array is marked
    // below. For list types that track this, the encoder can write null and [] back as they came.
    out = Vec();
    return true;
  }
  if (!v.is_array()) return false;
  out = Vec();
  if constexpr (requires { out.markFilled(); }) out.markFilled();
  out.reserve(v.size());
  for (const auto& e : v) {
    typename Vec::value_type item{};
    // With 2 skips counted before an element that drops 3 of its own children and then fails, the
    // total becomes 3, not 6.
    std::size_t mark = d.skipped;
    if (fn(e, item)) {
      out.push_back(std::move(item));
    } else {
      d.skipped = mark + 1;
      // The failure has been dealt with by dropping the element. If its message stayed, fail()
      // would keep it in place of a later error that does end the decode.
      d.err.clear();
    }
  }
  return true;
}

// A list item that is bad is lost on its own; these return false only when the value is neither an
// array nor null.
template <class Vec>
bool decInlines(const OJ& v, Vec& out, Dec& d) {
  return decList(v, out, d, [&](const OJ& e, Inline& in) { return decInline(e, in, d); });
}
template <class Vec>
bool decBlocks(const OJ& v, Vec& out, Dec& d) {
  return decList(v, out, d, [&](const OJ& e, Block& b) { return decBlock(e, b, d); });
}

// Counts one level for as long as a decoder of a nestable element runs. The level is taken even
// when the limit is passed and the destructor always gives it back, so the count stays balanced on
// every return. A decoder must test `ok` before it goes any deeper.
struct DepthGuard {
  Dec& d;
  bool ok;
  explicit DepthGuard(Dec& dd) : d(dd), ok(++dd.depth <= kMaxDepth) {
    if (!ok && d.err.empty()) d.err = "json: nesting deeper than " + std::to_string(kMaxDepth) + " levels";
  }
  ~DepthGuard() { --d.depth; }
};

// --- inline kinds ------------------------------------------------------------

bool decText(const OJ& o, Text& t, Dec& d) {
  return eachKey(o, d, "Text", [&](Fields& f) {
    // Each call in the chain looks at the same key and at most one takes it. Keys missing from the
    // input leave the member's default value.
    f.str("content", t.content)
        .flag("bold", t.bold)
        .flag("italic", t.italic)
        .flag("under", t.under)
        .flag("strike", t.strike)
        .str("style", t.style)
        .str("font", t.font)
        .str("color", t.color)
        .str("align", t.align)
        .str("bg", t.bg)
        .f64("fontSize", t.fontSize)
        .str("fontFamily", t.fontFamily)
        .str("highlight", t.highlight)
        .flag("superscript", t.superscript)
        .flag("subscript", t.subscript)
        .str("letterSpacing", t.letterSpacing)
        .str("commentId", t.commentId);
  });
}

// The "type" key that encTrack() writes is not read here; decInline() knows a tracked run by a
// non-empty "track".
bool decTrack(const OJ& o, Track& t, Dec& d) {
  return eachKey(o, d, "Track", [&](Fields& f) {
    f.str("track", t.track)
        .str("author", t.author)
        .str("content", t.content)
        .flag("bold", t.bold)
        .flag("italic", t.italic)
        .flag("under", t.under)
        .flag("strike", t.strike)
        .str("style", t.style)
        .str("font", t.font)
        .str("color", t.color)
        .str("highlight", t.highlight)
        .f64("fontSize", t.fontSize)
        .flag("superscript", t.superscript)
        .flag("subscript", t.subscript);
  });
}

// The link text is a list of inlines, so this leads back into decInline(). A bad inline in it is
// dropped, but a "text" that is neither a list nor null fails the link.
bool decHyperlink(const OJ& o, Hyperlink& h, Dec& d) {
  return eachKey(o, d, "Hyperlink", [&](Fields& f) {
    f.str("url", h.url).custom("text", "list of inline", [&](const OJ& v) { return decInlines(v, h.text, d); });
  });
}

bool decInlineImage(const OJ& o, InlineImage& im, Dec& d) {
  return eachKey(o, d, "InlineImage",
                 [&](Fields& f) { f.str("src", im.src).f64("width", im.width).f64("height", im.height); });
}

bool decRawInline(const OJ& o, RawInline& r, Dec& d) {
  return eachKey(o, d, "RawInline", [&](Fields& f) { f.str("kind", r.kind).map("data", r.data); });
}

bool decFootnoteRef(const OJ& o, FootnoteRef& r, Dec& d) {
  return eachKey(o, d, "FootnoteRef",
                 [&](Fields& f) { f.str("type", r.type).i64("num", r.num).str("content", r.content); });
}

// Reads the object twice: a first pass looks at the keys that tell the kinds apart, then the
// chosen decoder reads all of its fields from the same object. The result reaches `out` only on
// success.
bool decInline(const OJ& v, Inline& out, Dec& d) {
  DepthGuard g(d);
  if (!g.ok) return false;
  if (v.is_null()) {
    out = Text{};
    return true;
  }
  if (!v.is_object()) return d.fail("Inline", "", v, "object");
  // One shared empty string for keys that are absent, so the pointers below are never null and can
  // be tested without a check.
  static const std::string kNone;
  const std::string *type = &kNone, *url = &kNone, *content = &kNone, *src = &kNone, *kind = &kNone,
                    *track = &kNone;
  // These keys are type-checked whatever kind the object turns out to be, so a "kind" holding a
  // number fails an object that would otherwise be plain text.
  bool ok = eachKey(v, d, "Inline", [&](Fields& f) {
    f.strRef("type", type)
        .strRef("url", url)
        .strRef("content", content)
        .strRef("src", src)
        .strRef("kind", kind)
        .strRef("track", track);
  });
  if (!ok) return false;
  // The order settles objects that carry several of these keys: a footnote type comes first, then
  // track, url, src and kind. Empty strings count as absent, so {"url":"","content":"a"} is plain
  // text. With both src and kind this gives an image, whereas decBlock() gives a raw block.
  if (*type == "footnote") {
    FootnoteRef r;
    if (!decFootnoteRef(v, r, d)) return false;
    out = std::move(r);
  } else if (!track->empty()) {
    Track t;
    if (!decTrack(v, t, d)) return false;
    out = std::move(t);
  } else if (!url->empty()) {
    Hyperlink h;
    if (!decHyperlink(v, h, d)) return false;
    out = std::move(h);
  } else if (!src->empty()) {
    InlineImage im;
    if (!decInlineImage(v, im, d)) return false;
    out = std::move(im);
  } else if (!kind->empty()) {
    RawInline r;
    if (!decRawInline(v, r, d)) return false;
    out = std::move(r);
  } else {
    Text t;
    if (!decText(v, t, d)) return false;
    out = std::move(t);
  }
  return true;
}

// --- block kinds -------------------------------------------------------------

bool decParagraph(const OJ& o, Paragraph& p, Dec& d) {
  return eachKey(o, d, "Paragraph", [&](Fields& f) {
    f.custom("inline", "list of inline", [&](const OJ& v) { return decInlines(v, p.inlines, d); })
        .str("style", p.style)
        .str("align", p.align)
        .map("props", p.props);
  });
}

bool decHeading(const OJ& o, Heading& h, Dec& d) {
  return eachKey(o, d, "Heading", [&](Fields& f) {
    f.i64("level", h.level)
        .custom("inline", "list of inline", [&](const OJ& v) { return decInlines(v, h.inlines, d); })
        .str("style", h.style)
        .str("align", h.align)
        .map("props", h.props);
  });
}

bool decListItems(const OJ& v, List<List<Block>>& items, Dec& d) {
  return decList(v, items, d, [&](const OJ& e, List<Block>& item) {
    // An element that is a list (or null) is one item of blocks; anything
    // else is read as one block that forms an item on its own.
    if (e.is_array() || e.is_null()) return decBlocks(e, item, d);
    // In [[p,q],r] the first item gets two blocks and the second gets one. If the single block
    // cannot be decoded, the enclosing decList() drops the item and counts it.
    Block b;
    if (!decBlock(e, b, d)) return false;
    item.push_back(std::move(b));
    return true;
  });
}

bool decBulletList(const OJ& o, BulletList& l, Dec& d) {
  return eachKey(o, d, "BulletList", [&](Fields& f) {
    f.custom("items", "list of items", [&](const OJ& v) { return decListItems(v, l.items, d); })
        .flag("ordered", l.ordered)
        .i64("start", l.start)
        .str("style", l.style);
  });
}

// Both levels go through decList(), so a bad cell costs one cell and a row of the wrong type costs
// one row. A dropped cell moves the later cells of its row one place to the left. A null row is
// kept as a row that was never filled.
bool decRows(const OJ& v, List<List<TableCell>>& rows, Dec& d) {
  return decList(v, rows, d, [&](const OJ& e, List<TableCell>& row) {
    if (!e.is_array() && !e.is_null()) return false;  // not a list: the row is skipped
    return decList(e, row, d, [&](const OJ& c, TableCell& cell) { return decCell(c, cell, d); });
  });
}

bool decTable(const OJ& o, Table& t, Dec& d) {
  return eachKey(o, d, "Table", [&](Fields& f) {
    f.custom("rows", "list of rows", [&](const OJ& v) { return decRows(v, t.rows, d); })
        .floats("width", t.width)
        .str("align", t.align)
        .floats("rowHeights", t.rowHeights)
        .str("style", t.style)
        .f64("border", t.border);
  });
}

bool decCell(const OJ& v, TableCell& c, Dec& d) {
  DepthGuard g(d);
  if (!g.ok) return false;
  // A null cell keeps its defaults and still takes its place in the row.
  if (v.is_null()) return true;
  if (!v.is_object()) return d.fail("TableCell", "", v, "object");
  bool ok = eachKey(v, d, "TableCell", [&](Fields& f) {
    f.custom("inline", "list of inline", [&](const OJ& x) { return decInlines(x, c.inlines, d); })
        .custom("blocks", "list of block", [&](const OJ& x) { return decBlocks(x, c.blocks, d); })
        .i64("rowSpan", c.rowSpan)
        .i64("colSpan", c.colSpan)
        .flag("isHeader", c.isHeader)
        .str("align", c.align)
        .str("vAlign", c.vAlign)
        .str("formula", c.formula)
        .str("borders", c.borders)
        .str("borderColor", c.borderColor)
        .f64("borderW", c.borderW)
        .str("fmt", c.fmt)
        .str("fmtCode", c.fmtCode)
        .str("stored", c.stored)
        .str("storedType", c.storedType);
  });
  if (!ok) return false;
  // Second read for the all-lower-case span keys some producers write; its
  // errors are ignored.
  std::int64_t rowspan = 0, colspan = 0;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (keyIs(it.key(), "rowspan")) {
      std::int64_t n = 0;
      if (rdInt(it.value(), n)) rowspan = n;
    } else if (keyIs(it.key(), "colspan")) {
      std::int64_t n = 0;
      if (rdInt(it.value(), n)) colspan = n;
    }
  }
  if (c.colSpan == 0) c.colSpan = colspan;
  if (c.rowSpan == 0) c.rowSpan = rowspan;
  // The caps keep a huge span in the input from claiming more columns or rows than the model
  // allows. They are applied last, so they hold whichever read supplied the value.
  c.colSpan = std::min(c.colSpan, kMaxTableColumns);
  c.rowSpan = std::min(c.rowSpan, kMaxTableRows);
  return true;
}

bool decImage(const OJ& o, Image& im, Dec& d) {
  return eachKey(o, d, "Image", [&](Fields& f) {
    f.str("src", im.src)
        .f64("width", im.width)
        .f64("height", im.height)
        .custom("caption", "list of inline",
                [&](const OJ& v) {
                  // An empty caption list simply clears the member, and encBlock() leaves an empty
                  // caption out, so it does not come back as [].
                  if (v.is_array() && v.empty()) {
                    im.caption.clear();
                    return true;
                  }
                  return decInlines(v, im.caption, d);
                })
        .str("alt", im.alt)
        .str("float", im.floatSide)
        .str("align", im.align);
  });
}

bool decCodeBlock(const OJ& o, CodeBlock& c, Dec& d) {
  return eachKey(o, d, "CodeBlock", [&](Fields& f) { f.str("language", c.language).str("code", c.code); });
}

// Here "inline" is a flag, while in other blocks it is a list. The two do not clash because
// decBlock() tests for a formula before it considers a paragraph.
bool decMath(const OJ& o, Math& m, Dec& d) {
  return eachKey(o, d, "Math", [&](Fields& f) { f.str("formula", m.formula).flag("inline", m.isInline); });
}

// The text box keeps its blocks under the key "inline", and "w" and "width" are two separate
// fields.
bool decTextbox(const OJ& o, Textbox& t, Dec& d) {
  return eachKey(o, d, "Textbox", [&](Fields& f) {
    f.str("type", t.type)
        .custom("inline", "list of block", [&](const OJ& v) { return decBlocks(v, t.blocks, d); })
        .f64("w", t.w)
        .f64("h", t.h)
        .f64("x", t.x)
        .f64("y", t.y)
        .f64("borderW", t.borderW)
        .str("lineStyle", t.lineStyle)
        .str("borderColor", t.borderColor)
        .str("bgColor", t.bgColor)
        .str("shape", t.shape)
        .f64("width", t.width)
        .str("float", t.floatSide)
        .f64("radius", t.radius)
        .str("vAlign", t.vAlign)
        .str("textDirection", t.textDirection)
        .f64("rotation", t.rotation);
  });
}

bool decRawBlock(const OJ& o, RawBlock& r, Dec& d) {
  return eachKey(o, d, "RawBlock", [&](Fields& f) { f.str("kind", r.kind).map("data", r.data); });
}

bool decPageBreak(const OJ& o, PageBreak& p, Dec& d) {
  return eachKey(o, d, "PageBreak",
                 [&](Fields& f) { f.flag("restart", p.restart).i64("startNumber", p.startNumber); });
}

bool decFootnoteSection(const OJ& o, FootnoteSection& s, Dec& d) {
  return eachKey(o, d, "FootnoteSection", [&](Fields& f) {
    f.str("type", s.type).custom("items", "list of footnote item", [&](const OJ& v) {
      return decList(v, s.items, d, [&](const OJ& e, FootnoteItem& item) {
        // A footnote item holds inlines of its own, so it counts as a level. A null item is kept
        // with its defaults; one that is not an object is dropped by decList().
        DepthGuard g(d);
        if (!g.ok) return false;
        if (!recordShape(e, d, "FootnoteItem")) return false;
        if (e.is_null()) return true;
        return eachKey(e, d, "FootnoteItem", [&](Fields& ff) {
          ff.i64("num", item.num).custom("inline", "list of inline",
                                         [&](const OJ& x) { return decInlines(x, item.inlines, d); });
        });
      });
    });
  });
}

// Decodes into a local value and moves it out on success only, so a failed block leaves `out` as
// it was.
template <class T, class Fn>
bool decAs(const OJ& v, Block& out, Dec& d, Fn&& fn) {
  T t;
  if (!fn(v, t, d)) return false;
  out = std::move(t);
  return true;
}

// Works like decInline(): a first pass collects what tells the kinds apart, then one decoder reads
// the whole object again.
bool decBlock(const OJ& v, Block& out, Dec& d) {
  DepthGuard g(d);
  if (!g.ok) return false;
  if (v.is_null()) {
    out = Paragraph{};
    return true;
  }
  if (!v.is_object()) return d.fail("Block", "", v, "object");
  // First read: only the keys that tell the kinds apart.
  static const std::string kNone;
  const std::string *typeP = &kNone, *codeP = &kNone, *srcP = &kNone, *kindP = &kNone, *formulaP = &kNone;
  // Here it matters whether the key is present, not what it holds: {"level":0} is a heading and
  // {"restart":false} is a page break. A null resets the optional, so it counts as absent.
  std::optional<std::int64_t> level;
  std::optional<bool> restart;
  const OJ* items = nullptr;
  const OJ* rows = nullptr;
  bool hasInline = false;
  bool ok = eachKey(v, d, "Block", [&](Fields& f) {
    f.strRef("type", typeP).strRef("code", codeP).strRef("src", srcP).strRef("kind", kindP).strRef("formula",
                                                                                                  formulaP);
    // The string keys have been handled by the chain above; the tests below are for keys it did
    // not take.
    if (f.matched()) return;
    if (f.is("level")) {
      std::int64_t n = 0;
      if (f.value().is_null()) {
        level.reset();
      } else if (rdInt(f.value(), n)) {
        level = n;
      } else {
        f.setFailed();
        d.fail("Block", "level", f.value(), "int");
      }
    } else if (f.is("restart")) {
      bool b = false;
      if (f.value().is_null()) {
        restart.reset();
      } else if (rdBool(f.value(), b)) {
        restart = b;
      } else {
        f.setFailed();
        d.fail("Block", "restart", f.value(), "bool");
      }
    } else if (f.is("items")) {
      // Only the address is kept, so the last of several "items" decides, and a null one means
      // this is not a list.
      items = &f.value();
    } else if (f.is("rows")) {
      rows = &f.value();
    } else if (f.is("inline")) {
      hasInline = true;
    }
  });
  if (!ok) return false;
  const std::string &type = *typeP, &code = *codeP, &src = *srcP, &kind = *kindP, &formula = *formulaP;
  // The order of the tests matters. A footnote section also has "items" and would be read as a
  // bullet list if it were not tested first. A level beats items, so {"level":2,"items":[]} is a
  // heading. A picture must have no kind, since raw blocks may carry a src as well.
  if (type == "footnote_section") return decAs<FootnoteSection>(v, out, d, decFootnoteSection);
  if (level) return decAs<Heading>(v, out, d, decHeading);
  if (items && !items->is_null()) return decAs<BulletList>(v, out, d, decBulletList);
  if (rows && !rows->is_null()) return decAs<Table>(v, out, d, decTable);
  if (!code.empty()) return decAs<CodeBlock>(v, out, d, decCodeBlock);
  if (!formula.empty()) return decAs<Math>(v, out, d, decMath);
  if (!src.empty() && kind.empty()) return decAs<Image>(v, out, d, decImage);
  if (!kind.empty()) return decAs<RawBlock>(v, out, d, decRawBlock);
  if (restart) return decAs<PageBreak>(v, out, d, decPageBreak);
  // Must come before the paragraph fallback, because a text box has an "inline" key too and would
  // have its blocks read as inlines.
  if (type == "textbox") return decAs<Textbox>(v, out, d, decTextbox);
  // Without any telling key the result is an empty paragraph, and other keys such as style or
  // align are not read.
  if (!hasInline) {
    out = Paragraph{};
    return true;
  }
  return decAs<Paragraph>(v, out, d, decParagraph);
}

// --- document-level records ---------------------------------------------------

template <class T, class Fn>
bool decRecordList(const OJ& v, std::vector<T>& out, Dec& d, const char* record, Fn&& fn) {
  if (v.is_null()) {
    out.clear();
    return true;
  }
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  // Stricter than decList(): one bad record fails the whole list, and with it the document,
  // instead of being skipped. A null record is kept with its default values.
  for (const auto& e : v) {
    T item{};
    if (!recordShape(e, d, record)) return false;
    if (!e.is_null() && !fn(e, item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

// Null removes the value. A repeated key adds to what is there, as a new value is made only when
// none exists: a header {"text":"a"} followed by a header {"bold":true} gives bold text "a".
template <class T, class Fn>
bool decOptional(const OJ& v, std::optional<T>& out, Dec& d, const char* record, Fn&& fn) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!recordShape(v, d, record)) return false;
  if (!out) out.emplace();
  return fn(v, *out);
}

bool decMeta(const OJ& o, Meta& m, Dec& d) {
  return eachKey(o, d, "Meta", [&](Fields& f) {
    f.str("title", m.title)
        .str("author", m.author)
        .str("subject", m.subject)
        .str("description", m.description)
        .str("createdAt", m.createdAt)
        .str("modifiedAt", m.modifiedAt)
        .str("language", m.language);
  });
}

bool decComment(const OJ& o, Comment& c, Dec& d) {
  return eachKey(o, d, "Comment", [&](Fields& f) {
    f.str("id", c.id).str("author", c.author).str("content", c.content).str("anchor", c.anchor);
  });
}

bool decStyle(const OJ& o, StyleDef& s, Dec& d) {
  return eachKey(o, d, "StyleDef", [&](Fields& f) {
    f.str("name", s.name).str("type", s.type).str("parent", s.parent).map("props", s.props);
  });
}

bool decPageNumber(const OJ& o, PageNumberConfig& p, Dec& d) {
  return eachKey(o, d, "PageNumberConfig", [&](Fields& f) {
    f.flag("enabled", p.enabled)
        .str("format", p.format)
        .str("align", p.align)
        .str("fontFamily", p.fontFamily)
        .f64("fontSize", p.fontSize)
        .str("fontColor", p.fontColor)
        .flag("bold", p.bold)
        .flag("italic", p.italic)
        .flag("firstPageDifferent", p.firstPageDifferent);
  });
}

// Keeps page measures within bounds that later arithmetic can count on. Margins may be negative,
// sizes and the column count may not. It always returns true so that decPageSetup() can chain it
// after the reads, which also means it runs only when they succeeded.
bool clampPageSetup(PageSetup& p) {
  p.widthTwips = std::clamp<std::int64_t>(p.widthTwips, 0, kMaxPageTwips);
  p.heightTwips = std::clamp<std::int64_t>(p.heightTwips, 0, kMaxPageTwips);
  for (std::int64_t* m : {&p.marginTop, &p.marginRight, &p.marginBottom, &p.marginLeft})
    *m = std::clamp<std::int64_t>(*m, -kMaxPageTwips, kMaxPageTwips);
  p.cols = std::clamp<std::int64_t>(p.cols, 0, kMaxSectionColumns);
  return true;
}

bool decPageSetup(const OJ& o, PageSetup& p, Dec& d) {
  return eachKey(o, d, "PageSetup", [&](Fields& f) {
    f.i64("widthTwips", p.widthTwips)
        .i64("heightTwips", p.heightTwips)
        .str("orientation", p.orientation)
        .i64("marginTop", p.marginTop)
        .i64("marginRight", p.marginRight)
        .i64("marginBottom", p.marginBottom)
        .i64("marginLeft", p.marginLeft)
        .i64("cols", p.cols);
  }) && clampPageSetup(p);
}

bool decHeaderFooter(const OJ& o, HeaderFooter& h, Dec& d) {
  return eachKey(o, d, "HeaderFooter", [&](Fields& f) {
    f.str("text", h.text)
        .str("align", h.align)
        .str("fontFamily", h.fontFamily)
        .f64("fontSize", h.fontSize)
        .flag("bold", h.bold)
        .flag("italic", h.italic)
        .str("color", h.color);
  });
}

bool decProtect(const OJ& o, DocumentProtect& p, Dec& d) {
  return eachKey(o, d, "DocumentProtect", [&](Fields& f) { f.flag("enabled", p.enabled).str("hash", p.hash); });
}

bool decWarning(const OJ& o, Warning& w, Dec& d) {
  return eachKey(o, d, "Warning", [&](Fields& f) {
    f.str("level", w.level).str("stage", w.stage).str("message", w.message).str("path", w.path).flag("unkept", w.unkept);
  });
}

bool decDocument(const OJ& v, Document& doc, Dec& d) {
  // Marked before anything is read, so a null document or one without "blocks" is written back
  // with an empty list and not with null.
  doc.blocks.markFilled();
  if (v.is_null()) return true;
  if (!v.is_object()) return d.fail("Document", "", v, "object");
  return eachKey(v, d, "Document", [&](Fields& f) {
    f.custom("meta", "Meta",
             [&](const OJ& x) { return recordShape(x, d, "Meta") && (x.is_null() || decMeta(x, doc.meta, d)); })
        .custom("blocks", "list of block",
                [&](const OJ& x) {
                  bool r = decBlocks(x, doc.blocks, d);
                  // decBlocks() puts a fresh, unmarked list in place for a null value, so the mark
                  // has to be set again.
                  doc.blocks.markFilled();
                  return r;
                })
        .custom("comments", "list of Comment",
                [&](const OJ& x) {
                  return decRecordList(x, doc.comments, d, "Comment",
                                       [&](const OJ& e, Comment& c) { return decComment(e, c, d); });
                })
        .custom("styles", "list of StyleDef",
                [&](const OJ& x) {
                  return decRecordList(x, doc.styles, d, "StyleDef",
                                       [&](const OJ& e, StyleDef& s) { return decStyle(e, s, d); });
                })
        .custom("pageNumber", "PageNumberConfig",
                [&](const OJ& x) {
                  return decOptional(x, doc.pageNumber, d, "PageNumberConfig",
                                     [&](const OJ& e, PageNumberConfig& p) { return decPageNumber(e, p, d); });
                })
        .custom("pageSetup", "PageSetup",
                [&](const OJ& x) {
                  return decOptional(x, doc.pageSetup, d, "PageSetup",
                                     [&](const OJ& e, PageSetup& p) { return decPageSetup(e, p, d); });
                })
        .custom("header", "HeaderFooter",
                [&](const OJ& x) {
                  return decOptional(x, doc.header, d, "HeaderFooter",
                                     [&](const OJ& e, HeaderFooter& h) { return decHeaderFooter(e, h, d); });
                })
        .custom("footer", "HeaderFooter",
                [&](const OJ& x) {
                  return decOptional(x, doc.footer, d, "HeaderFooter",
                                     [&](const OJ& e, HeaderFooter& h) { return decHeaderFooter(e, h, d); });
                })
        .custom("protect", "DocumentProtect",
                [&](const OJ& x) {
                  return decOptional(x, doc.protect, d, "DocumentProtect",
                                     [&](const OJ& e, DocumentProtect& p) { return decProtect(e, p, d); });
                })
        .custom("warnings", "list of Warning",
                [&](const OJ& x) {
                  return decRecordList(x, doc.warnings, d, "Warning",
                                       [&](const OJ& e, Warning& w) { return decWarning(e, w, d); });
                })
        .map("raw", doc.raw);
  });
}

// Shared path of the text entry points: parse with a cap on the number of containers, decode the
// root, then report. Skips are added to the count already in the report, so one report can serve
// several calls; on an error it is not touched.
template <class T, class Fn>
Result<T> decodeText(std::string_view text, DecodeReport* report, Fn&& fn) {
  auto parsed = ParseJson(text, kMaxElements);
  if (!parsed.ok()) return parsed.takeError();
  Dec d;
  T out{};
  if (!fn(parsed.value(), out, d)) return makeError(d.err.empty() ? "json: invalid value" : d.err);
  if (report) report->skipped += d.skipped;
  return out;
}

}  // namespace

// The tree comes from the caller and has not been through the depth limit of ParseJson(); the
// guards in the decoders and in toJson() bound the recursion here.
Result<Document> DecodeDocumentValue(const OJ& value, DecodeReport* report) {
  Dec d;
  Document doc;
  if (!decDocument(value, doc, d)) return makeError(d.err.empty() ? "json: invalid value" : d.err);
  if (report) report->skipped += d.skipped;
  return doc;
}

Result<Document> DecodeDocument(std::string_view text, DecodeReport* report) {
  return decodeText<Document>(text, report, decDocument);
}
// No list surrounds the root here, so a block that cannot be decoded returns its error and is not
// counted as skipped. The text null gives an empty paragraph. The same holds for an inline, where
// null gives empty text.
Result<Block> DecodeBlock(std::string_view text, DecodeReport* report) {
  return decodeText<Block>(text, report, decBlock);
}
Result<Inline> DecodeInline(std::string_view text, DecodeReport* report) {
  return decodeText<Inline>(text, report, decInline);
}
Result<TableCell> DecodeCell(std::string_view text, DecodeReport* report) {
  return decodeText<TableCell>(text, report, decCell);
}

// ===========================================================================
// Encoding
// ===========================================================================

void AppendFloat(std::string& out, double f) {
  if (!std::isfinite(f)) {
    // JSON has no form for these; a reader that produced one gets 0.
    out += '0';
    return;
  }
  char buf[64];
  double a = std::fabs(f);
  // Plain notation is used from 1e-6 up to just below 1e21, the same limits JavaScript uses, so
  // 0.5 gives "0.5" and 1e21 gives "1e+21". Zero is kept out of the scientific form explicitly, as
  // it is below 1e-6.
  bool sci = a != 0 && (a < 1e-6 || a >= 1e21);
  // Without a precision, to_chars writes the shortest digits that read back to the same double.
  // The limits above allow at most 21 digits before the point or five zeros after it, so 64 bytes
  // are enough.
  auto res = std::to_chars(buf, buf + sizeof buf, f, sci ? std::chars_format::scientific : std::chars_format::fixed);
  std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  // to_chars pads the exponent to two digits. Only negative exponents can show a leading zero
  // here, as positive ones start at 21; "1e-10" has a 1 in that place and is left alone.
  if (sci && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    // "1e-07" -> "1e-7"
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

namespace {

// Whether eight bytes at p are all printable ASCII other than '"' and '\\'
// (the bytes copied as they are); long texts such as pictures' data URIs are
// scanned eight bytes a step.
inline bool plainAscii8(const char* p) {
  // memcpy reads the eight bytes from an address of any alignment. Their order within the word
  // does not matter, because the answer is one yes or no for all of them.
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  // Subtracting 1 from a zero byte sets its top bit, while a byte with its own top bit set is
  // masked out by ~x. XOR with a repeated character turns matching bytes into zero: '"' is 0x22,
  // and 0x22 ^ 0x22 is 0.
  auto zeroByte = [&](std::uint64_t x) { return (x - ones) & ~x & high; };
  // The same idea for control characters: a byte under 0x20 borrows and its top bit comes out set.
  // A borrow can also mark the byte above it, but it takes a failing byte to start one, so the
  // overall answer is right.
  std::uint64_t below20 = (v - ones * 0x20) & ~v & high;
  return ((v & high) | below20 | zeroByte(v ^ (ones * '"')) | zeroByte(v ^ (ones * '\\'))) == 0;
}

}  // namespace

// True means the text can stand between quotes unchanged. False does not mean the opposite, since
// valid UTF-8 beyond ASCII gives false and is still copied as it is by AppendJsonString().
bool JsonTextIsPlain(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8)
    if (!plainAscii8(s.data() + i)) return false;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

// Copies unchanged text in spans: `start` is the first byte not yet written, and a span is flushed
// only where something has to be replaced or escaped.
void AppendJsonString(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  std::size_t i = 0, start = 0;
  const std::size_t n = s.size();
  while (i < n) {
    while (i + 8 <= n && plainAscii8(s.data() + i)) i += 8;
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t pos = i;
      char32_t cp = base::decodeUtf8At(s, pos);
      // A byte that cannot be decoded gives the replacement character with one byte consumed. A
      // real U+FFFD in the text takes three bytes, so the length tells them apart and the real one
      // stays in its span.
      if (cp == base::kReplacement && pos - i == 1) {
        out.append(s.data() + start, i - start);
        out += "\xEF\xBF\xBD";
        start = pos;
      }
      i = pos;
      continue;
    }
    out.append(s.data() + start, i - start);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    start = ++i;
  }
  out.append(s.data() + start, n - start);
  out += '"';
}

// Gives the exact number of bytes AppendJsonString() adds, without writing them. The two must be
// changed together. For the four characters a, quote, b, newline the sum is 2 + 1 + 2 + 1 + 2 = 8,
// the first 2 being the outer quotes.
std::size_t JsonStringLength(std::string_view s) {
  std::size_t len = 2, i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const std::size_t run = i;
    while (i + 8 <= n && plainAscii8(s.data() + i)) i += 8;
    len += i - run;
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      ++len;
      continue;
    }
    if (c >= 0x80) {
      std::size_t pos = i;
      char32_t cp = base::decodeUtf8At(s, pos);
      // A byte that cannot be decoded is written as the three bytes of U+FFFD; a valid sequence
      // keeps its own length.
      len += cp == base::kReplacement && pos - i == 1 ? 3 : pos - i;
      i = pos;
      continue;
    }
    const bool shortEscape = c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f';
    len += shortEscape ? 2 : 6;
    ++i;
  }
  return len;
}

namespace {

// One writer for both map types, without spaces. Members come in the container's own order, so an
// ordered tree is written in the order it was filled, repeated keys included.
template <class J>
void appendValue(std::string& out, const J& v) {
  switch (v.type()) {
    case J::value_t::null: out += "null"; break;
    case J::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
    case J::value_t::string: AppendJsonString(out, v.template get_ref<const std::string&>()); break;
    case J::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
    case J::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
    case J::value_t::number_float: AppendFloat(out, v.template get<double>()); break;
    case J::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        appendValue(out, e);
      }
      out += ']';
      break;
    }
    case J::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, it.key());
        out += ':';
        appendValue(out, it.value());
      }
      out += '}';
      break;
    }
    default: out += "null"; break;  // binary / discarded never occur in the model
  }
}

// Null and {} both count as unset and are left out unless the field is always written. A value
// that is not an object counts as set.
bool mapSet(const Json& m) { return !m.is_null() && !(m.is_object() && m.empty()); }

// Set while EncodeDocumentTo runs with a source writer (this thread only).
thread_local const SourceWriter* t_sourceWriter = nullptr;

// One JSON object being written; keys are trusted ASCII constants.
class Obj {
 public:
  // The braces follow the object's lifetime. A temporary closes at the end of its statement and a
  // named one at the end of its scope, so a nested object has to be finished before the next key
  // of the outer one is written.
  explicit Obj(std::string& out) : o_(out) { o_ += '{'; }
  ~Obj() { o_ += '}'; }
  // Writes the comma, the name and the colon and returns the buffer. The caller must append
  // exactly one value before the next key, or the text is no longer valid JSON. Names are not
  // escaped.
  std::string& key(std::string_view k) {
    if (!first_) o_ += ',';
    first_ = false;
    o_ += '"';
    o_ += k;
    o_ += "\":";
    return o_;
  }
  // Empty strings are left out unless `always` is set; the other writers treat false, zero and
  // unset maps in the same way. `always` is for fields that must be seen even when empty, such as
  // those that tell the kind of a block.
  Obj& str(std::string_view k, const std::string& v, bool always = false) {
    if (always || !v.empty()) AppendJsonString(key(k), v);
    return *this;
  }
  // A picture's source, which the source writer may write itself.
  Obj& src(const std::string& v) {
    std::string& o = key("src");
    // The source writer returns true when it has written the value itself. On false the plain
    // string is appended right behind whatever is in `o`, so a writer that declines must not have
    // added anything.
    if (!t_sourceWriter || !(*t_sourceWriter)(o, v)) AppendJsonString(o, v);
    return *this;
  }
  Obj& flag(std::string_view k, bool v, bool always = false) {
    if (always || v) key(k) += v ? "true" : "false";
    return *this;
  }
  Obj& i64(std::string_view k, std::int64_t v, bool always = false) {
    if (always || v != 0) key(k) += std::to_string(v);
    return *this;
  }
  Obj& f64(std::string_view k, double v, bool always = false) {
    if (always || v != 0) AppendFloat(key(k), v);
    return *this;
  }
  Obj& map(std::string_view k, const Json& v, bool always = false) {
    if (always || mapSet(v)) appendValue(key(k), v);
    return *this;
  }

 private:
  std::string& o_;
  bool first_ = true;
};

// Declared ahead for the same circle as on the reading side: blocks hold tables, cells hold
// blocks, and links hold inlines.
void encInline(std::string& o, const Inline& in);
void encBlock(std::string& o, const Block& b);
void encCell(std::string& o, const TableCell& c);

template <class Vec, class Fn>
void encList(std::string& o, const Vec& v, Fn&& fn) {
  o += '[';
  bool first = true;
  for (const auto& e : v) {
    if (!first) o += ',';
    first = false;
    fn(o, e);
  }
  o += ']';
}
// An *always* list: null when never filled.
template <class T, class Fn>
void encAlways(std::string& o, const List<T>& v, Fn&& fn) {
  if (v.isNull()) {
    o += "null";
    return;
  }
  encList(o, v, fn);
}

void encInlines(std::string& o, const std::vector<Inline>& v) { encList(o, v, encInline); }
void encInlinesAlways(std::string& o, const List<Inline>& v) { encAlways(o, v, encInline); }
void encBlocks(std::string& o, const std::vector<Block>& v) { encList(o, v, encBlock); }
void encBlocksAlways(std::string& o, const List<Block>& v) { encAlways(o, v, encBlock); }

void encText(std::string& o, const Text& t) {
  Obj(o)
      .str("content", t.content, true)
      .flag("bold", t.bold)
      .flag("italic", t.italic)
      .flag("under", t.under)
      .flag("strike", t.strike)
      .str("style", t.style)
      .str("font", t.font)
      .str("color", t.color)
      .str("align", t.align)
      .str("bg", t.bg)
      .f64("fontSize", t.fontSize)
      .str("fontFamily", t.fontFamily)
      .str("highlight", t.highlight)
      .flag("superscript", t.superscript)
      .flag("subscript", t.subscript)
      .str("letterSpacing", t.letterSpacing)
      .str("commentId", t.commentId);
}

void encTrack(std::string& o, const Track& t) {
  // The page loads a run as a tracked change only with this kind name on it.
  Obj(o)
      .str("type", "track", true)
      .str("track", t.track, true)
      .str("author", t.author)
      .str("content", t.content, true)
      .flag("bold", t.bold)
      .flag("italic", t.italic)
      .flag("under", t.under)
      .flag("strike", t.strike)
      .str("style", t.style)
      .str("font", t.font)
      .str("color", t.color)
      .str("highlight", t.highlight)
      .f64("fontSize", t.fontSize)
      .flag("superscript", t.superscript)
      .flag("subscript", t.subscript);
}

void encInline(std::string& o, const Inline& in) {
  // The case numbers are the positions of the kinds in the variant, the same order as the names in
  // InlineType(). A change to the variant has to be made in both places.
  switch (in.index()) {
    case 0: encText(o, std::get<Text>(in.variant())); break;
    case 1: encTrack(o, std::get<Track>(in.variant())); break;
    case 2: {
      const auto& h = std::get<Hyperlink>(in.variant());
      Obj ob(o);
      ob.str("url", h.url, true);
      // key() has written the name, and the list goes into the same buffer as its value before
      // `ob` closes the object.
      encInlinesAlways(ob.key("text"), h.text);
      break;
    }
    case 3: {
      const auto& im = std::get<InlineImage>(in.variant());
      Obj(o).src(im.src).f64("width", im.width).f64("height", im.height);
      break;
    }
    case 4: {
      const auto& r = std::get<RawInline>(in.variant());
      Obj(o).str("kind", r.kind, true).map("data", r.data, true);
      break;
    }
    case 5: {
      const auto& r = std::get<FootnoteRef>(in.variant());
      Obj(o).str("type", r.type, true).i64("num", r.num, true).str("content", r.content, true);
      break;
    }
    default: o += "{}"; break;  // valueless after a failed assignment
  }
}

void encFloats(std::string& o, const std::vector<double>& v) {
  encList(o, v, [](std::string& out, double f) { AppendFloat(out, f); });
}

// Empty inline and block lists are left out here, unlike in paragraphs, so a cell with nothing set
// is written as {}.
void encCell(std::string& o, const TableCell& c) {
  Obj ob(o);
  if (!c.inlines.empty()) encInlines(ob.key("inline"), c.inlines);
  if (!c.blocks.empty()) encBlocks(ob.key("blocks"), c.blocks);
  ob.i64("rowSpan", c.rowSpan)
      .i64("colSpan", c.colSpan)
      .str("align", c.align)
      .str("vAlign", c.vAlign)
      .flag("isHeader", c.isHeader)
      .str("formula", c.formula)
      .str("borders", c.borders)
      .str("borderColor", c.borderColor)
      .f64("borderW", c.borderW)
      .str("fmt", c.fmt)
      .str("fmtCode", c.fmtCode)
      .str("stored", c.stored)
      .str("storedType", c.storedType);
}

void encBlock(std::string& o, const Block& b) {
  const BlockVariant& v = b.variant();
  if (auto* p = std::get_if<Paragraph>(&v)) {
    Obj ob(o);
    // Written even when empty or null, because decBlock() takes the presence of this key as the
    // sign of a paragraph whose style, align and props are worth reading.
    encInlinesAlways(ob.key("inline"), p->inlines);
    ob.str("style", p->style).str("align", p->align).map("props", p->props);
  } else if (auto* h = std::get_if<Heading>(&v)) {
    Obj ob(o);
    // A heading is recognised by its level alone, so the level is written even when it is 0.
    ob.i64("level", h->level, true);
    encInlinesAlways(ob.key("inline"), h->inlines);
    ob.str("style", h->style).str("align", h->align).map("props", h->props);
  } else if (auto* l = std::get_if<BulletList>(&v)) {
    Obj ob(o);
    encAlways(ob.key("items"), l->items, [](std::string& out, const List<Block>& item) { encBlocksAlways(out, item); });
    ob.flag("ordered", l->ordered, true).i64("start", l->start).str("style", l->style);
  } else if (auto* t = std::get_if<Table>(&v)) {
    Obj ob(o);
    encAlways(ob.key("rows"), t->rows,
              [](std::string& out, const List<TableCell>& row) { encAlways(out, row, encCell); });
    if (!t->width.empty()) encFloats(ob.key("width"), t->width);
    ob.str("align", t->align);
    if (!t->rowHeights.empty()) encFloats(ob.key("rowHeights"), t->rowHeights);
    ob.str("style", t->style).f64("border", t->border);
  } else if (auto* im = std::get_if<Image>(&v)) {
    Obj ob(o);
    ob.src(im->src).f64("width", im->width).f64("height", im->height);
    if (!im->caption.empty()) encInlines(ob.key("caption"), im->caption);
    ob.str("alt", im->alt).str("float", im->floatSide).str("align", im->align);
  } else if (auto* c = std::get_if<CodeBlock>(&v)) {
    Obj(o).str("language", c->language).str("code", c->code, true);
  } else if (auto* m = std::get_if<Math>(&v)) {
    Obj(o).str("formula", m->formula, true).flag("inline", m->isInline);
  } else if (auto* tb = std::get_if<Textbox>(&v)) {
    Obj ob(o);
    // The type string is what decBlock() goes by for a text box; without it the "inline" key would
    // make the block a paragraph.
    ob.str("type", tb->type, true);
    if (!tb->blocks.empty()) encBlocks(ob.key("inline"), tb->blocks);
    ob.f64("w", tb->w)
        .f64("h", tb->h)
        .f64("x", tb->x)
        .f64("y", tb->y)
        .f64("borderW", tb->borderW)
        .str("lineStyle", tb->lineStyle)
        .str("borderColor", tb->borderColor)
        .str("bgColor", tb->bgColor)
        .str("shape", tb->shape)
        .f64("width", tb->width)
        .str("float", tb->floatSide)
        .f64("radius", tb->radius)
        .str("vAlign", tb->vAlign)
        .str("textDirection", tb->textDirection)
        .f64("rotation", tb->rotation);
  } else if (auto* r = std::get_if<RawBlock>(&v)) {
    Obj(o).str("kind", r->kind, true).map("data", r->data, true);
  } else if (auto* pb = std::get_if<PageBreak>(&v)) {
    // `restart` always: an empty object would read back as an empty paragraph.
    Obj(o).flag("restart", pb->restart, true).i64("startNumber", pb->startNumber);
  } else if (auto* fs = std::get_if<FootnoteSection>(&v)) {
    Obj ob(o);
    ob.str("type", fs->type, true);
    encAlways(ob.key("items"), fs->items, [](std::string& out, const FootnoteItem& item) {
      Obj io(out);
      io.i64("num", item.num, true);
      encInlinesAlways(io.key("inline"), item.inlines);
    });
  } else {
    o += "{}";
  }
}

// `afterBlock`, when given, is called after each top-level block with the
// text so far (a streaming writer hands it on there).
void encDocument(std::string& o, const Document& d, const std::function<void(std::string&)>* afterBlock = nullptr) {
  // Stays open until the function returns, so the closing brace is added after the last call of
  // `afterBlock` and is left for the caller to write.
  Obj ob(o);
  {
    const Meta& m = d.meta;
    Obj(ob.key("meta"))
        .str("title", m.title, true)
        .str("author", m.author)
        .str("subject", m.subject)
        .str("description", m.description)
        .str("createdAt", m.createdAt)
        .str("modifiedAt", m.modifiedAt)
        .str("language", m.language);
  }
  // `afterBlock` may empty the string between blocks. That works because Obj and encList() keep a
  // reference to the string and a flag for the comma, not positions within it. A list that was
  // never filled goes the other way and is written as null.
  if (afterBlock && !d.blocks.isNull()) {
    encList(ob.key("blocks"), d.blocks, [&](std::string& out, const Block& b) {
      encBlock(out, b);
      (*afterBlock)(out);
    });
  } else {
    encBlocksAlways(ob.key("blocks"), d.blocks);
  }
  if (!d.comments.empty()) {
    encList(ob.key("comments"), d.comments, [](std::string& out, const Comment& c) {
      Obj(out).str("id", c.id, true).str("author", c.author, true).str("content", c.content, true).str("anchor",
                                                                                                        c.anchor);
    });
  }
  if (!d.styles.empty()) {
    encList(ob.key("styles"), d.styles, [](std::string& out, const StyleDef& s) {
      Obj(out).str("name", s.name, true).str("type", s.type, true).str("parent", s.parent).map("props", s.props);
    });
  }
  if (d.pageNumber) {
    const auto& p = *d.pageNumber;
    Obj(ob.key("pageNumber"))
        .flag("enabled", p.enabled, true)
        .str("format", p.format, true)
        .str("align", p.align)
        .str("fontFamily", p.fontFamily)
        .f64("fontSize", p.fontSize)
        .str("fontColor", p.fontColor)
        .flag("bold", p.bold)
        .flag("italic", p.italic)
        .flag("firstPageDifferent", p.firstPageDifferent);
  }
  if (d.pageSetup) {
    const auto& p = *d.pageSetup;
    Obj(ob.key("pageSetup"))
        .i64("widthTwips", p.widthTwips)
        .i64("heightTwips", p.heightTwips)
        .str("orientation", p.orientation)
        .i64("marginTop", p.marginTop)
        .i64("marginRight", p.marginRight)
        .i64("marginBottom", p.marginBottom)
        .i64("marginLeft", p.marginLeft)
        .i64("cols", p.cols);
  }
  // No field is forced here, so a header with nothing set becomes {}. It still reads back as a
  // header that is present, since decOptional() creates the value for any object.
  auto hf = [](std::string& out, const HeaderFooter& h) {
    Obj(out)
        .str("text", h.text)
        .str("align", h.align)
        .str("fontFamily", h.fontFamily)
        .f64("fontSize", h.fontSize)
        .flag("bold", h.bold)
        .flag("italic", h.italic)
        .str("color", h.color);
  };
  if (d.header) hf(ob.key("header"), *d.header);
  if (d.footer) hf(ob.key("footer"), *d.footer);
  if (d.protect) Obj(ob.key("protect")).flag("enabled", d.protect->enabled, true).str("hash", d.protect->hash, true);
  if (!d.warnings.empty()) AppendWarnings(ob.key("warnings"), d.warnings);
  ob.map("raw", d.raw);
}

}  // namespace

void AppendJsonValue(std::string& out, const Json& v) { appendValue(out, v); }
void AppendJsonValue(std::string& out, const OJ& v) { appendValue(out, v); }

void AppendWarning(std::string& out, const Warning& w) {
  Obj(out)
      .str("level", w.level, true)
      .str("stage", w.stage, true)
      .str("message", w.message, true)
      .str("path", w.path)
      .flag("unkept", w.unkept);
}

void AppendWarnings(std::string& out, const std::vector<Warning>& warnings) {
  encList(out, warnings, AppendWarning);
}


namespace {

// A little more than the size of a document's JSON: its texts and picture
// sources and the keys of each element. Reserved up front, so a document with
// large pictures is written without growing (and copying) its text again;
// pages reserved and never written cost nothing.
std::size_t roughSize(const std::vector<Inline>& inlines) {
  // 128 bytes stand for the braces, keys and small fields of one inline, and only texts and
  // sources that can be long are added. This is an estimate, so kinds not named here just count
  // the flat amount.
  std::size_t n = 0;
  for (const auto& in : inlines) {
    n += 128;
    if (const auto* t = in.as<Text>()) n += t->content.size();
    else if (const auto* img = in.as<InlineImage>()) n += img->src.size();
    else if (const auto* f = in.as<FootnoteRef>()) n += f->content.size();
    else if (const auto* tr = in.as<Track>()) n += tr->content.size();
  }
  return n;
}

std::size_t roughSize(const std::vector<Block>& blocks, int depth = 0) {
  std::size_t n = 0;
  // Stops counting below 64 levels. Too low an estimate does no harm beyond the string growing
  // again while it is written.
  if (depth > 64) return n;
  for (const auto& b : blocks) {
    n += 96;
    if (const auto* p = b.as<Paragraph>()) n += roughSize(p->inlines);
    else if (const auto* h = b.as<Heading>()) n += roughSize(h->inlines);
    else if (const auto* l = b.as<BulletList>()) {
      for (const auto& item : l->items) n += roughSize(item, depth + 1);
    } else if (const auto* t = b.as<Table>()) {
      for (const auto& row : t->rows)
        for (const auto& cell : row) n += 16 + roughSize(cell.inlines) + roughSize(cell.blocks, depth + 1);
    } else if (const auto* img = b.as<Image>()) n += img->src.size();
    else if (const auto* c = b.as<CodeBlock>()) n += c->code.size();
    else if (const auto* s = b.as<FootnoteSection>()) {
      for (const auto& item : s->items) n += 16 + roughSize(item.inlines);
    }
  }
  return n;
}

}  // namespace

void AppendDocument(std::string& out, const Document& doc) {
  std::size_t rough = roughSize(doc.blocks);
  // The fixed 4096 is for the records outside the blocks and the extra eighth for escapes and
  // small fields: an estimate of 8000 reserves 4096 + 8000 + 1000 = 13096 bytes beyond the present
  // size.
  out.reserve(out.size() + 4096 + rough + rough / 8);
  encDocument(out, doc);
}

std::string EncodeDocument(const Document& doc) {
  std::string out;
  AppendDocument(out, doc);
  return out;
}

void EncodeDocumentTo(const Document& doc, const std::function<void(std::string_view)>& write, std::size_t piece,
                      const SourceWriter* sources) {
  // Puts the previous source writer back on every way out, including an exception from `write`, so
  // a nested call or a later one on this thread does not see a stale pointer.
  struct Scope {
    const SourceWriter* before;
    ~Scope() { t_sourceWriter = before; }
  } scope{t_sourceWriter};
  t_sourceWriter = sources;
  std::string out;
  // Pieces are cut only after a complete top-level block, so the buffer usually runs past `piece`
  // before it is handed on; the extra quarter leaves room for that.
  out.reserve(piece + piece / 4);
  // With a piece of 1000, blocks ending at 600 and 1300 bytes cause one write of 1300 after the
  // second. A single large block makes one large piece. The text passed to `write` is valid only
  // during the call, because the buffer is cleared right after it.
  const std::function<void(std::string&)> flush = [&](std::string& o) {
    if (o.size() < piece) return;
    write(o);
    o.clear();
  };
  encDocument(out, doc, &flush);
  // There is always a rest to write: at least the end of the list and the closing brace follow the
  // last flush.
  write(out);
}
void AppendBlock(std::string& out, const Block& block, const SourceWriter* sources) {
  struct Scope {
    const SourceWriter* before;
    ~Scope() { t_sourceWriter = before; }
  } scope{t_sourceWriter};
  // A null `sources` also switches off a writer set further out for the length of this call.
  t_sourceWriter = sources;
  encBlock(out, block);
}
// Leaves the thread's source writer as it is, unlike AppendBlock(); outside a call that has set
// one, sources are written as plain strings.
std::string EncodeBlock(const Block& block) {
  std::string out;
  encBlock(out, block);
  return out;
}
std::string EncodeInline(const Inline& in) {
  std::string out;
  encInline(out, in);
  return out;
}
std::string EncodeCell(const TableCell& cell) {
  std::string out;
  encCell(out, cell);
  return out;
}
std::string EncodeWarnings(const std::vector<Warning>& warnings) {
  std::string out;
  AppendWarnings(out, warnings);
  return out;
}

// ===========================================================================
// Kind names
// ===========================================================================

std::string_view Inline::InlineType() const {
  // The names follow the order of the variant's alternatives, as does the switch in encInline().
  static constexpr std::string_view names[] = {"text", "track", "hyperlink", "image", "raw", "footnote"};
  std::size_t i = index();
  // An index past the table, such as that of a variant left without a value, gives an empty name.
  return i < std::size(names) ? names[i] : std::string_view();
}

std::string_view Block::BlockType() const {
  // Ordered like the alternatives of the block variant. encBlock() tests by type and would not
  // notice a reordering, but these names would then be wrong.
  static constexpr std::string_view names[] = {"paragraph", "heading",  "bulletList", "table",
                                               "image",     "codeBlock", "math",      "textbox",
                                               "raw",       "pageBreak", "footnote_section"};
  std::size_t i = index();
  return i < std::size(names) ? names[i] : std::string_view();
}

}  // namespace quillmere::core
