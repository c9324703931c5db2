// XML out. Every writer of office parts escapes through these, so the parts
// are always well-formed: text and attribute values are escaped, characters
// XML 1.0 forbids (C0 controls other than tab, line feed and carriage return;
// U+FFFE, U+FFFF) are dropped, and invalid UTF-8 becomes U+FFFD.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::xml {

// Element text: & < > " ' all escaped.
void appendText(std::string& out, std::string_view s);
std::string escapeText(std::string_view s);
// Attribute value inside double quotes: & " < escaped; > and ' stay.
void appendAttr(std::string& out, std::string_view s);
std::string escapeAttr(std::string_view s);
// Only the dropping of forbidden characters and the UTF-8 repair.
std::string dropForbidden(std::string_view s);
// True when dropForbidden would give `s` back as it is.
bool isClean(std::string_view s);

// A small element writer for parts built tag by tag.
//   Writer w; w.declaration(); w.open("a"); w.attr("x", v); w.text(t); w.close();
// Attributes may be added while the start tag is still open; close() writes
// "/>" for an element with no content.
class Writer {
 public:
  void declaration();  // <?xml version="1.0" encoding="UTF-8" standalone="yes"?> and "\n"
  Writer& open(std::string_view name);
  Writer& attr(std::string_view name, std::string_view value);
  Writer& attr(std::string_view name, long long value);
  Writer& text(std::string_view s);
  Writer& raw(std::string_view markup);  // trusted, already well-formed markup
  Writer& close();
  // open + text + close
  Writer& element(std::string_view name, std::string_view textValue);
  size_t depth() const { return stack_.size(); }
  const std::string& str() const { return out_; }
  std::string take();

 private:
  void finishStartTag();
  std::string out_;
  std::vector<std::string> stack_;
  bool startOpen_ = false;
};

}  // namespace quillmere::xml
