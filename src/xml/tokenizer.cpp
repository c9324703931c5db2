/*
 * Splits XML or loose HTML into start, end and text tokens, one for each successful call of next.
 * Start tags push an entry on stack_ and their namespace declarations on bindings_; emitEnd takes
 * both off again, so every end token passes through it. One tag can owe several end tokens, which
 * the pending fields and the autoClose mark carry over to later calls. Names in a token are views
 * into the input or its converted copy, so those bytes must outlive them, while text and attribute
 * values are copied and last until the token is reused. The first error ends the run for good.
 */
#include "xml/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"
#include "xml/html_entities.h"

namespace quillmere::xml {

namespace {

// Bytes that end a tag or attribute name.
constexpr std::array<bool, 256> makeNameEnd() {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(" \t\r\n/>=<\"'")) t[c] = true;
  return t;
}
// Indexed by byte value, so callers cast to unsigned char first; a plain char may be negative for
// non-ASCII bytes.
constexpr std::array<bool, 256> kNameEnd = makeNameEnd();

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte that may start an element name: letters, '_', ':' and any non-ASCII.
inline bool isNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Digits, '-' and '.' are left out, so "<3" is not taken for a tag.
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

inline void splitName(std::string_view name, std::string_view& prefix, std::string_view& local) {
  // Like the usual lenient readers: no prefix when ':' is first or last.
  size_t colon = name.find(':');
  // The first colon splits: "a:b:c" gives prefix "a" and local "b:c", while ":a" and "a:" stay
  // whole as local names.
  if (colon == std::string_view::npos || colon < 1 || colon + 1 >= name.size()) {
    prefix = {};
    local = name;
  } else {
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
  }
}

// Folds ASCII letters only; other bytes must be equal as they stand.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isHtmlVoid(std::string_view local) {
  static constexpr std::string_view kVoid[] = {"basefont", "br",    "area",    "link", "img",
                                               "param",    "hr",    "input",   "col",  "frame",
                                               "isindex",  "base",  "meta"};
  for (auto v : kVoid)
    if (equalsIgnoreCase(local, v)) return true;
  return false;
}

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

}  // namespace

// Binary search, so the table must stay sorted by the same byte order that string_view compares
// with. Names are case-sensitive. `out` is appended to on a hit and left untouched on a miss,
// which decode relies on to keep the reference as written.
bool htmlEntity(std::string_view name, std::string& out) {
  using detail::kHtmlEntities;
  const auto* first = kHtmlEntities;
  const auto* last = kHtmlEntities + detail::kHtmlEntityCount;
  const auto* it = std::lower_bound(first, last, name,
                                    [](const detail::HtmlEntity& e, std::string_view n) { return e.name < n; });
  if (it == last || it->name != name) return false;
  out.append(it->utf8);
  return true;
}

// Compares local names only and returns the first match, so "x:href" placed before "href" wins.
// The pointer is good until the token is filled again.
const Attr* Token::findAttr(std::string_view localName) const {
  for (const auto& a : attrs)
    if (a.local == localName) return &a;
  return nullptr;
}

// An absent attribute and an empty one both give an empty view; findAttr tells them apart.
std::string_view Token::attr(std::string_view localName) const {
  const Attr* a = findAttr(localName);
  return a ? std::string_view(a->value) : std::string_view();
}

Tokenizer::Tokenizer(std::string_view bytes, Options options)
    : begin_(bytes.data()), end_(bytes.data() + bytes.size()), opt_(options) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  if (bytes.size() >= 2 && (std::memcmp(bytes.data(), "\xFF\xFE", 2) == 0 || std::memcmp(bytes.data(), "\xFE\xFF", 2) == 0)) {
    // A part saved as UTF-16 (marked by its byte-order mark) is read as
    // UTF-8 from a converted copy held here.
    bool little = bytes[0] == '\xFF';
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts behind the byte-order mark and drops an odd last byte. For FF FE 41 00 the low byte
    // is 41 and the high byte 00, giving "A"; after FE FF the same letter is stored as 00 41.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
      auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
      units.push_back(static_cast<char16_t>(lo | hi << 8));
    }
    converted_ = base::utf16ToUtf8(units);
    begin_ = converted_.data();
    end_ = begin_ + converted_.size();
  }
  stack_.reserve(64);
}

// Keeps only the first message and always returns false, so callers can return its result
// directly. The line is counted from the newlines before pos_, which is why callers move pos_ to
// the trouble spot first. Setting done_ makes every later next report the error again.
bool Tokenizer::fail(Token& out, std::string msg) {
  if (error_.empty()) {
    size_t line = 1 + static_cast<size_t>(std::count(begin_, begin_ + std::min<size_t>(pos_, end_ - begin_), '\n'));
    error_ = "syntax error on line " + std::to_string(line) + ": " + msg;
  }
  done_ = true;
  out.kind = TokenKind::Error;
  return false;
}

bool Tokenizer::finish(Token& out) {
  if (!stack_.empty()) {
    if (stack_.back().autoClose) return emitEnd(out, false);
    // Raised in lenient mode too: an ordinary element still open at the end of input is an error.
    return fail(out, "unexpected end of input");
  }
  done_ = true;
  out.kind = TokenKind::End;
  return false;
}

// Finds the URI for a prefix; the empty prefix stands for the default namespace, and an unbound
// prefix gives an empty URI. The last answer is cached, so whoever changes bindings_ must clear
// nsCacheValid_ before the next lookup.
std::string_view Tokenizer::resolve(std::string_view prefix) const {
  if (nsCacheValid_ && prefix == nsCachePrefix_) return nsCacheUri_;
  std::string_view uri;
  bool found = false;
  // Searched from the back so that an inner declaration hides an outer one for the same prefix.
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (bindings_[i].prefix == prefix) {
      uri = bindings_[i].uri;
      found = true;
      break;
    }
  }
  // The xml prefix works without being declared.
  if (!found && prefix == "xml") uri = kXmlNamespace;
  nsCacheValid_ = true;
  nsCachePrefix_ = prefix;
  nsCacheUri_ = uri;
  return uri;
}

// Returns a view of a stored copy, so uris_ must leave its strings in place as it grows. Equal
// URIs share one copy.
std::string_view Tokenizer::intern(std::string_view uri) {
  for (const auto& u : uris_)
    if (u == uri) return u;
  uris_.emplace_back(uri);
  return uris_.back();
}

// Ends the innermost open element; the stack must not be empty. `top` refers into the stack, so
// everything needed from it is read before pop_back.
bool Tokenizer::emitEnd(Token& out, bool selfClosing) {
  const Open& top = stack_.back();
  out.kind = TokenKind::EndElement;
  out.prefix = top.prefix;
  out.local = top.local;
  out.ns = top.ns;
  out.attrs.clear();
  out.text.clear();
  out.selfClosing = selfClosing;
  // top.bindings is the count from before the element's start tag, so this cuts off just the
  // declarations made on that tag.
  if (bindings_.size() != top.bindings) {
    bindings_.resize(top.bindings);
    nsCacheValid_ = false;
  }
  stack_.pop_back();
  return true;
}

// Owed end tokens go out before any more input is read. Only then does the loop look at the next
// bytes, passing over markup that yields no token. Text on both sides of a comment therefore
// arrives as two tokens.
bool Tokenizer::next(Token& out) {
  if (done_) {
    out.kind = failed() ? TokenKind::Error : TokenKind::End;
    return false;
  }
  if (pendingSelfClose_) {
    pendingSelfClose_ = false;
    return emitEnd(out, true);
  }
  if (pendingClose_ > 0) {
    --pendingClose_;
    return emitEnd(out, false);
  }
  if (!stack_.empty() && stack_.back().autoClose) {
    // An HTML void element left open closes unless its own end tag follows.
    std::string_view rest(begin_ + pos_, end_ - (begin_ + pos_));
    const Open& top = stack_.back();
    bool ownEnd = false;
    if (rest.size() > 2 && rest[0] == '<' && rest[1] == '/') {
      size_t i = 2;
      while (i < rest.size() && !kNameEnd[static_cast<unsigned char>(rest[i])]) ++i;
      std::string_view p, l;
      splitName(rest.substr(2, i - 2), p, l);
      // For "<br></br>" the written end tag does the closing, so only one end token comes out.
      // With "</p>" next, the br is closed here and the following call reads "</p>".
      ownEnd = l == top.local;
    }
    if (!ownEnd) return emitEnd(out, false);
  }
  for (;;) {
    if (begin_ + pos_ >= end_) return finish(out);
    const char* p = begin_ + pos_;
    if (*p != '<') return readText(out);
    if (p + 1 >= end_) return fail(out, "unexpected end of input");
    char c = p[1];
    if (c == '/') {
      bool dropped = false;
      if (!readEnd(out, dropped)) return false;
      if (dropped) continue;
      return true;
    }
    if (c == '!' || c == '?') {
      bool skipped = false;
      if (!skipMarkup(out, skipped)) return false;
      if (skipped) continue;
      return true;  // CDATA
    }
    if (isNameStart(c)) return readStart(out);
    if (opt_.strict) return fail(out, "expected element name after <");
    // Lenient mode keeps a '<' that starts no markup as text, as in "< b".
    return readText(out);
  }
}

bool Tokenizer::readText(Token& out) {
  const char* start = begin_ + pos_;
  const char* p = start;
  for (;;) {
    const char* lt = static_cast<const char*>(std::memchr(p, '<', end_ - p));
    if (!lt) {
      p = end_;
      break;
    }
    // A '<' that starts no markup is text (lenient); at the very end it is a
    // tag broken off, left for the next call to report.
    if (lt + 1 < end_) {
      char c = lt[1];
      if (c == '/' || c == '!' || c == '?' || isNameStart(c) || opt_.strict) {
        p = lt;
        break;
      }
      p = lt + 1;
      continue;
    }
    p = lt;
    break;
  }
  if (p == start) {
    // Only reachable for a lone '<' at the end of input.
    pos_ = end_ - begin_;
    return fail(out, "unexpected end of input");
  }
  std::string_view raw(start, p - start);
  pos_ = p - begin_;
  out.kind = TokenKind::CharData;
  out.prefix = out.local = out.ns = {};
  out.attrs.clear();
  out.selfClosing = false;
  // Most of the work can be skipped when the run has no reference and no carriage return: it is
  // copied as it is.
  if (std::memchr(raw.data(), '&', raw.size()) || std::memchr(raw.data(), '\r', raw.size())) {
    out.text.clear();
    if (!decode(raw, out.text, false)) return fail(out, "invalid character entity");
  } else {
    out.text.assign(raw.data(), raw.size());
  }
  return true;
}

// Decodes references and line ends of raw text or an attribute value into dst.
bool Tokenizer::decode(std::string_view raw, std::string& dst, bool attribute) {
  dst.reserve(dst.size() + raw.size());
  const char* p = raw.data();
  const char* e = p + raw.size();
  while (p < e) {
    const char* q = p;
    while (q < e && *q != '&' && *q != '\r' && !(attribute && (*q == '\n' || *q == '\t'))) ++q;
    dst.append(p, q - p);
    if (q >= e) break;
    p = q;
    if (*p == '\r') {
      // "\r\n" counts as one line end: a single newline in text, a single space in an attribute.
      // Characters written as references skip this step, so "&#10;" in an attribute stays a
      // newline.
      dst += attribute ? ' ' : '\n';
      ++p;
      if (p < e && *p == '\n') ++p;
      continue;
    }
    if (*p != '&') {  // attribute white space
      dst += ' ';
      ++p;
      continue;
    }
    // A reference: '&' name ';' or '&#' digits ';'.
    const char* n = p + 1;
    // Bounds the look-ahead, so a bare '&' in long text costs little. The ';' must be among the 40
    // bytes after the '&', which leaves 39 for the name.
    const char* limit = std::min(e, n + 40);
    const char* semi = n;
    while (semi < limit && *semi != ';' && *semi != '&' && *semi != '<' && !isSpace(*semi)) ++semi;
    bool ok = false;
    if (semi < limit && *semi == ';' && semi > n) {
      std::string_view name(n, semi - n);
      if (name[0] == '#') {
        uint32_t cp = 0;
        // Only a lowercase x marks hexadecimal; "&#X41;" counts as malformed.
        bool hex = name.size() > 1 && (name[1] == 'x');
        size_t i = hex ? 2 : 1;
        bool digits = i < name.size();
        for (; i < name.size() && digits; ++i) {
          char c = name[i];
          uint32_t d;
          if (c >= '0' && c <= '9') d = c - '0';
          else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
          else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
          else { digits = false; break; }
          // "&#x41;" runs 4, then 4 * 16 + 1 = 65, which is "A". The range is tested after each
          // digit, so cp stops growing long before 32 bits could overflow.
          cp = cp * (hex ? 16 : 10) + d;
          if (cp > 0x10FFFF) digits = false;
        }
        // Zero and the surrogate range are no characters of their own and are treated as
        // malformed.
        if (digits && cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
          base::appendUtf8(dst, static_cast<char32_t>(cp));
          ok = true;
        }
      } else if (name == "lt") { dst += '<'; ok = true; }
      else if (name == "gt") { dst += '>'; ok = true; }
      else if (name == "amp") { dst += '&'; ok = true; }
      else if (name == "quot") { dst += '"'; ok = true; }
      else if (name == "apos") { dst += '\''; ok = true; }
      else if (opt_.htmlEntities) ok = htmlEntity(name, dst);
    }
    if (ok) {
      p = semi + 1;
    } else {
      // The callers turn this into "invalid character entity". In lenient mode only the '&' is
      // consumed and the rest is scanned as normal text, so "AT&T" comes out unchanged.
      if (opt_.strict) return false;
      dst += '&';  // unknown or malformed: kept as written
      ++p;
    }
  }
  return true;
}

// Reads a whole start tag, fills the token and opens the element. Attribute slots of the token are
// reused through nattrs to save allocations, and leftovers from an earlier tag are cut off after
// the loop.
bool Tokenizer::readStart(Token& out) {
  const char* p = begin_ + pos_ + 1;
  const char* nameStart = p;
  while (p < end_ && !kNameEnd[static_cast<unsigned char>(*p)]) ++p;
  std::string_view name(nameStart, p - nameStart);
  out.kind = TokenKind::StartElement;
  splitName(name, out.prefix, out.local);
  out.text.clear();
  out.selfClosing = false;
  size_t nattrs = 0;
  // Remembered to undo this tag's declarations on failure, and stored with the element for
  // emitEnd.
  size_t bindingsBefore = bindings_.size();
  bool closed = false;
  for (;;) {
    while (p < end_ && isSpace(*p)) ++p;
    if (p >= end_) break;
    char c = *p;
    if (c == '>') {
      ++p;
      closed = true;
      break;
    }
    if (c == '/') {
      if (p + 1 < end_ && p[1] == '>') {
        out.selfClosing = true;
        p += 2;
        closed = true;
        break;
      }
      if (p + 1 >= end_) {
        p = end_;
        break;
      }
      // Lenient mode steps over a '/' that is not followed by '>' and goes on with the attributes.
      if (opt_.strict) {
        pos_ = p - begin_;
        return fail(out, "expected /> in element");
      }
      ++p;
      continue;
    }
    const char* an = p;
    while (p < end_ && !kNameEnd[static_cast<unsigned char>(*p)]) ++p;
    if (p == an) {  // a stray quote, '=' or '<'
      if (opt_.strict) {
        pos_ = p - begin_;
        return fail(out, "expected attribute name in element");
      }
      ++p;
      continue;
    }
    std::string_view aname(an, p - an);
    const char* q = p;
    while (q < end_ && isSpace(*q)) ++q;
    if (nattrs == out.attrs.size()) out.attrs.emplace_back();
    Attr& a = out.attrs[nattrs++];
    splitName(aname, a.prefix, a.local);
    a.value.clear();
    // q looked past white space for '=' while p stayed behind the name, so in "<a checked b='1'>"
    // the name without a value leaves b to the next round.
    if (q < end_ && *q == '=') {
      ++q;
      while (q < end_ && isSpace(*q)) ++q;
      if (q >= end_) {
        p = end_;
        break;
      }
      std::string_view raw;
      if (*q == '"' || *q == '\'') {
        // Only the same quote character ends the value, so it may contain '>' or the other quote.
        const char* close = static_cast<const char*>(std::memchr(q + 1, *q, end_ - (q + 1)));
        if (!close) {
          p = end_;
          break;
        }
        raw = std::string_view(q + 1, close - (q + 1));
        p = close + 1;
      } else {
        if (opt_.strict) {
          pos_ = q - begin_;
          return fail(out, "unquoted or missing attribute value in element");
        }
        // An unquoted value ends at white space, '>' or "/>". In "<a href=x/y/>" the value is
        // "x/y" and the tag still closes itself.
        const char* v = q;
        while (q < end_ && !isSpace(*q) && *q != '>' && !(*q == '/' && q + 1 < end_ && q[1] == '>')) ++q;
        raw = std::string_view(v, q - v);
        p = q;
      }
      bool needs = false;
      for (char ch : raw)
        if (ch == '&' || ch == '\r' || ch == '\n' || ch == '\t') {
          needs = true;
          break;
        }
      if (needs) {
        if (!decode(raw, a.value, true)) {
          pos_ = p - begin_;
          return fail(out, "invalid character entity");
        }
      } else {
        a.value.assign(raw.data(), raw.size());
      }
    } else {
      if (opt_.strict) {
        pos_ = p - begin_;
        return fail(out, "unquoted or missing attribute value in element");
      }
      a.value.assign(aname.data(), aname.size());  // <a checked> reads as checked="checked"
    }
    // Recorded while the attributes are read, so a declaration also covers the element that
    // carries it. The URI is interned because a.value is overwritten when the token is reused.
    if (a.prefix == "xmlns") {
      bindings_.push_back(Binding{a.local, intern(a.value)});
    } else if (a.prefix.empty() && a.local == "xmlns") {
      bindings_.push_back(Binding{std::string_view(), intern(a.value)});
    }
  }
  out.attrs.resize(nattrs);
  if (!closed) {
    pos_ = end_ - begin_;
    bindings_.resize(bindingsBefore);
    return fail(out, "unexpected end of input");
  }
  // Tested before the push, so at most maxDepth elements are open at once. pos_ still points at
  // the tag, which gives the error its line.
  if (stack_.size() >= opt_.maxDepth) {
    bindings_.resize(bindingsBefore);
    return fail(out, "element nesting too deep (more than " + std::to_string(opt_.maxDepth) + ")");
  }
  pos_ = p - begin_;
  // Must come before resolve, or a prefix redeclared on this tag would get its old URI from the
  // cache.
  if (bindings_.size() != bindingsBefore) nsCacheValid_ = false;
  out.ns = resolve(out.prefix);
  // A self-closed void element is left out because pendingSelfClose_ already supplies its end
  // token.
  bool autoClose = opt_.htmlAutoClose && !out.selfClosing && isHtmlVoid(out.local);
  stack_.push_back(Open{out.prefix, out.local, out.ns, bindingsBefore, autoClose});
  if (out.selfClosing) pendingSelfClose_ = true;
  return true;
}

// Matches an end tag to an open element by local name and ends everything inside that element
// first. `dropped` is set when nothing matches in lenient mode; the token then holds nothing new
// and next reads on.
bool Tokenizer::readEnd(Token& out, bool& dropped) {
  const char* p = begin_ + pos_ + 2;
  const char* nameStart = p;
  while (p < end_ && !kNameEnd[static_cast<unsigned char>(*p)]) ++p;
  std::string_view name(nameStart, p - nameStart);
  const char* gt = static_cast<const char*>(std::memchr(p, '>', end_ - p));
  if (!gt) {
    pos_ = end_ - begin_;
    return fail(out, "unexpected end of input");
  }
  if (opt_.strict) {
    for (const char* s = p; s < gt; ++s)
      if (!isSpace(*s)) {
        pos_ = s - begin_;
        return fail(out, "invalid characters between </" + std::string(name) + " and >");
      }
  }
  // Moved before matching, so a dropped end tag is already behind when next goes round its loop.
  pos_ = gt + 1 - begin_;
  std::string_view prefix, local;
  splitName(name, prefix, local);
  // Find the innermost open element with this local name.
  size_t i = stack_.size();
  while (i > 0 && stack_[i - 1].local != local) --i;
  if (i == 0) {
    if (opt_.strict) return fail(out, "unexpected end element </" + std::string(name) + ">");
    dropped = true;  // closes nothing that is open
    return true;
  }
  // Strict mode accepts only the innermost element with the same prefix. Lenient mode ignores the
  // prefix, so "</x:p>" may close "<p>".
  if (opt_.strict && (i != stack_.size() || stack_[i - 1].prefix != prefix))
    return fail(out, "element <" + std::string(stack_.back().local) + "> closed by </" + std::string(name) + ">");
  // With a, b and c open, "</a>" finds i = 1 and sets 2: c ends now, b and a on the next two
  // calls.
  pendingClose_ = stack_.size() - i;  // the open elements inside it end first
  return emitEnd(out, false);
}

// Handles what starts with "<!" or "<?". Only CDATA fills the token and clears `skipped`; a false
// return means fail has run. The caller has made sure that a second byte exists.
bool Tokenizer::skipMarkup(Token& out, bool& skipped) {
  const char* p = begin_ + pos_;
  std::string_view rest(p, end_ - p);
  auto failEnd = [&] {
    pos_ = end_ - begin_;
    return fail(out, "unexpected end of input");
  };
  skipped = true;
  if (rest[1] == '?') {
    // Instructions are passed over unread, so an encoding named in the XML declaration has no
    // effect.
    size_t close = rest.find("?>", 2);
    if (close == std::string_view::npos) return failEnd();
    pos_ += close + 2;
    return true;
  }
  if (rest.substr(0, 4) == "<!--") {
    // The search starts behind the four opening bytes, so their dashes cannot serve as part of the
    // closing mark.
    size_t close = rest.find("-->", 4);
    if (close == std::string_view::npos) return failEnd();
    pos_ += close + 3;
    return true;
  }
  // References stay as written here; only "\r\n" and a lone "\r" become "\n". An empty section
  // still yields a token, with empty text.
  if (rest.substr(0, 9) == "<![CDATA[") {
    size_t close = rest.find("]]>", 9);
    if (close == std::string_view::npos) return failEnd();
    std::string_view raw = rest.substr(9, close - 9);
    pos_ += close + 3;
    out.kind = TokenKind::CharData;
    out.prefix = out.local = out.ns = {};
    out.attrs.clear();
    out.selfClosing = false;
    out.text.clear();
    if (raw.find('\r') != std::string_view::npos) {
      for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
          out.text += '\n';
          if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
          out.text += raw[i];
        }
      }
    } else {
      out.text.assign(raw.data(), raw.size());
    }
    skipped = false;
    return true;
  }
  // Matched in capitals only. A lowercase doctype falls through to the end: strict mode rejects
  // it, lenient mode skips to its first '>'.
  if (rest.substr(0, 9) == "<!DOCTYPE") {
    // Skipped whole, internal subset included: its declarations are never
    // read, so the document cannot define entities or point at files.
    size_t i = 9;
    // Counts open '[', because a '>' inside the internal subset ends a declaration there and not
    // the DOCTYPE.
    int depth = 0;
    while (i < rest.size()) {
      char c = rest[i];
      // Quoted text is jumped over whole, so a ']' or '>' in an entity value does not count.
      if (c == '"' || c == '\'') {
        size_t close = rest.find(c, i + 1);
        if (close == std::string_view::npos) return failEnd();
        i = close + 1;
      } else if (depth > 0 && rest.substr(i, 4) == "<!--") {
        // Comments and instructions in the subset are jumped over too; an apostrophe in one, as in
        // "don't", would otherwise open a quote.
        size_t close = rest.find("-->", i + 4);
        if (close == std::string_view::npos) return failEnd();
        i = close + 3;
      } else if (depth > 0 && rest.substr(i, 2) == "<?") {
        size_t close = rest.find("?>", i + 2);
        if (close == std::string_view::npos) return failEnd();
        i = close + 2;
      } else if (c == '[') {
        ++depth;
        ++i;
      } else if (c == ']') {
        if (depth > 0) --depth;
        ++i;
      } else if (c == '>' && depth == 0) {
        pos_ += i + 1;
        return true;
      } else {
        ++i;
      }
    }
    return failEnd();
  }
  if (opt_.strict) return fail(out, "unknown markup declaration");
  size_t close = rest.find('>', 2);
  if (close == std::string_view::npos) return failEnd();
  pos_ += close + 1;
  return true;
}

// Stops at the first end token, even that of a child. Called after "<p>" on "a <b>x</b> c</p>", it
// returns "a x" and leaves " c" unread.
std::string Tokenizer::readCharData(Token& scratch) {
  std::string s;
  while (next(scratch)) {
    if (scratch.kind == TokenKind::CharData) s += scratch.text;
    else if (scratch.kind == TokenKind::EndElement) break;
  }
  return s;
}

// Call it right after a start token. Inner end tags only bring the depth back to `inside`; the
// element's own end takes it below and stops the loop. On an error or early end, the text gathered
// so far is returned.
std::string Tokenizer::collectText(Token& scratch) {
  std::string s;
  size_t inside = depth();
  while (next(scratch)) {
    if (scratch.kind == TokenKind::CharData) s += scratch.text;
    else if (scratch.kind == TokenKind::EndElement && depth() < inside) break;
  }
  return s;
}

// Uses the same depth test as collectText, so a self-closed element is finished by its one end
// token. False means the input ended or failed first.
bool Tokenizer::skipElement(Token& scratch) {
  size_t inside = depth();
  while (next(scratch)) {
    if (scratch.kind == TokenKind::EndElement && depth() < inside) return true;
  }
  return false;
}

}  // namespace quillmere::xml
