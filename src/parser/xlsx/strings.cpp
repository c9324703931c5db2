#include "parser/xlsx/strings.h"

#include "base/memory.h"
#include "base/percent.h"
#include "base/utf8.h"

namespace quillmere::parser::xlsx {

void SharedStrings::reserve(size_t xmlBytes) {
  // An item's text is never longer than its XML, and an item takes 16 bytes
  // of it or more ("<si><t></t></si>"): reserved so, neither list moves while
  // it fills (what is reserved and not used is never touched).
  arena_.reserve(xmlBytes);
  items_.reserve(xmlBytes / 16);
  base::adviseHugePages(arena_.data(), arena_.capacity());
  base::adviseHugePages(items_.data(), items_.capacity() * sizeof(Span));
}

void SharedStrings::add(std::string_view s) {
  items_.push_back({static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(s.size())});
  arena_.append(s);
}

void decodeXString(std::string& s) {
  if (s.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int v = 0;
      bool ok = true;
      for (size_t k = i + 2; k < i + 6; ++k) {
        int d = base::hexDigitValue(s[k]);
        if (d < 0) {
          ok = false;
          break;
        }
        v = v * 16 + d;
      }
      if (ok) {
        // A surrogate on its own is no character: keep the escape as text.
        if (v < 0xD800 || v > 0xDFFF) {
          base::appendUtf8(out, static_cast<char32_t>(v));
          i += 6;
          continue;
        }
      }
    }
    out.push_back(s[i]);
  }
  s = std::move(out);
}

void readStringItem(xml::Tokenizer& tz, xml::Token& tok, std::string& out) {
  out.clear();
  const size_t itemDepth = tz.depth();
  bool inText = false;
  size_t phonetic = 0;  // inside rPh: phonetic guides are not part of the text
  while (tz.next(tok)) {
    if (tok.kind == xml::TokenKind::StartElement) {
      if (tok.local == "rPh" || tok.local == "phoneticPr") ++phonetic;
      else if (tok.local == "t" && phonetic == 0) inText = !tok.selfClosing;
    } else if (tok.kind == xml::TokenKind::EndElement) {
      if (tz.depth() < itemDepth) break;
      if (tok.local == "t") inText = false;
      else if ((tok.local == "rPh" || tok.local == "phoneticPr") && phonetic > 0) --phonetic;
    } else if (tok.kind == xml::TokenKind::CharData && inText) {
      out += tok.text;
    }
  }
  decodeXString(out);
}

namespace {

// The items of one window (or of a whole part) added to `out`.
void addItems(std::string_view xml, SharedStrings& out, std::string& text) {
  xml::Tokenizer tz(xml);
  xml::Token tok;
  while (tz.next(tok)) {
    if (tok.isStart("si")) {
      if (tok.selfClosing) {
        tz.next(tok);  // its end tag
        out.add("");
        continue;
      }
      readStringItem(tz, tok, text);
      out.add(text);
    }
  }
}

}  // namespace

SharedStrings parseSharedStrings(std::string_view xml) {
  SharedStrings out;
  out.reserve(xml.size());
  std::string text;
  addItems(xml, out, text);
  return out;
}

Result<SharedStrings> readSharedStrings(const PieceSource& source, uint64_t sizeHint) {
  SharedStrings out;
  out.reserve(static_cast<size_t>(sizeHint));
  PartWindows windows(source, "si");
  std::string text;
  for (;;) {
    std::string_view window;
    bool last = false;
    if (Status st = windows.next(window, last); !st.ok()) return makeError(st.error());
    addItems(window, out, text);
    if (last) break;
  }
  return out;
}

}  // namespace quillmere::parser::xlsx
