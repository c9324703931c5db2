/*
 * Escapes text and attribute values into a string buffer, and builds XML tag by tag on top of
 * that. The free functions share one template that copies runs of plain ASCII whole and handles
 * the other bytes singly. Writer appends to one buffer and keeps two pieces of state: a stack of
 * open element names and a flag saying that the last start tag still lacks its closing bracket.
 * Each call that adds content ends that tag first, so attributes have to come straight after
 * open().
 */
#include "xml/writer.h"

#include <array>

#include "base/utf8.h"

namespace quillmere::xml {
namespace {

bool allowed(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

// Bytes copied as they are in each mode: ASCII from the space up, less the
// ones escaped there. Runs of them are appended at once.
template <bool kAttr>
constexpr std::array<bool, 256> plainBytes() {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x80; ++b) t[b] = true;
  t['&'] = t['<'] = t['"'] = false;
  if (!kAttr) t['>'] = t['\''] = false;
  return t;
}

// Mode: element text or attribute value.
template <bool kAttr>
void appendEscaped(std::string& out, std::string_view s) {
  static constexpr std::array<bool, 256> kPlain = plainBytes<kAttr>();
  out.reserve(out.size() + s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size() && kPlain[static_cast<unsigned char>(s[run])]) ++run;
    // The run stops at the first byte needing a decision, so "ab&c" appends "ab" at once and then
    // handles the ampersand alone.
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
    }
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      switch (b) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '"': out += "&quot;"; continue;
        case '>':
          if (!kAttr) { out += "&gt;"; continue; }
          break;
        case '\'':
          if (!kAttr) { out += "&apos;"; continue; }
          break;
        default:
          // Tab, line feed and carriage return pass this test and are pushed below; the other C0
          // controls vanish.
          if (!allowed(b)) continue;
      }
      out.push_back(static_cast<char>(b));
      continue;
    }
    size_t start = i;
    char32_t cp = base::decodeUtf8At(s, i);
    if (!allowed(cp)) continue;
    // A replacement character that used up one byte marks invalid input, so a stray 0xFF grows to
    // the three bytes of U+FFFD. A genuine U+FFFD takes three bytes and is copied like other
    // characters.
    if (cp == base::kReplacement && i == start + 1) {
      base::appendUtf8(out, cp);
    } else {
      out.append(s.substr(start, i - start));
    }
  }
}

}  // namespace

void appendText(std::string& out, std::string_view s) { appendEscaped<false>(out, s); }
void appendAttr(std::string& out, std::string_view s) { appendEscaped<true>(out, s); }

std::string escapeText(std::string_view s) {
  std::string out;
  appendText(out, s);
  return out;
}

std::string escapeAttr(std::string_view s) {
  std::string out;
  appendAttr(out, s);
  return out;
}

// Markup characters stay unescaped here, so the result still needs escaping before it goes into
// XML.
std::string dropForbidden(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t cp = base::decodeUtf8At(s, i);
    if (!allowed(cp)) continue;
    if (cp == base::kReplacement && i == start + 1)
      base::appendUtf8(out, cp);
    else
      out.append(s.substr(start, i - start));
  }
  return out;
}

// Must apply the same tests as dropForbidden. Empty input is clean, and so is a lone ampersand.
bool isClean(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!allowed(b)) return false;
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t cp = base::decodeUtf8At(s, i);
    if (!allowed(cp) || (cp == base::kReplacement && i == start + 1)) return false;
  }
  return true;
}

void Writer::declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

void Writer::finishStartTag() {
  if (startOpen_) {
    out_.push_back('>');
    startOpen_ = false;
  }
}

Writer& Writer::open(std::string_view name) {
  finishStartTag();
  out_.push_back('<');
  out_.append(name);
  // The stack holds its own copy of the name, so the caller's view need not outlive this call.
  stack_.emplace_back(name);
  startOpen_ = true;
  return *this;
}

Writer& Writer::attr(std::string_view name, std::string_view value) {
  if (!startOpen_) return *this;  // too late for this element: ignore
  out_.push_back(' ');
  out_.append(name);
  out_ += "=\"";
  appendAttr(out_, value);
  out_.push_back('"');
  return *this;
}

Writer& Writer::attr(std::string_view name, long long value) {
  return attr(name, std::to_string(value));
}

Writer& Writer::text(std::string_view s) {
  finishStartTag();
  appendText(out_, s);
  return *this;
}

Writer& Writer::raw(std::string_view markup) {
  finishStartTag();
  out_.append(markup);
  return *this;
}

Writer& Writer::close() {
  if (stack_.empty()) return *this;
  // Still open means nothing was written since the attributes, so the short form fits.
  if (startOpen_) {
    out_ += "/>";
    startOpen_ = false;
  } else {
    out_ += "</";
    out_ += stack_.back();
    out_.push_back('>');
  }
  stack_.pop_back();
  return *this;
}

Writer& Writer::element(std::string_view name, std::string_view textValue) {
  open(name);
  if (!textValue.empty()) text(textValue);
  // With empty text the start tag is still open; ending it here gives a separate end tag, unlike
  // open() followed by close().
  finishStartTag();
  out_ += "</";
  out_.append(name);
  out_.push_back('>');
  stack_.pop_back();
  return *this;
}

// Ends whatever is still open, innermost first, which leaves the writer empty and ready for
// another document.
std::string Writer::take() {
  while (!stack_.empty()) close();
  std::string s = std::move(out_);
  out_.clear();
  return s;
}

}  // namespace quillmere::xml
