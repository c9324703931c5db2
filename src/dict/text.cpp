/*
 * Turns raw UTF-8 into the normal form used for dictionary keys and cuts word-list data into lines
 * and fields. Lower-casing builds a new string, while the trimming and splitting functions return
 * views into the caller's buffer, which must outlive them.
 */
#include "dict/text.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace quillmere::dict {

std::string lowerUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // ASCII fast path
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      ++i;
      continue;
    }
    char32_t cp = base::decodeUtf8At(s, i);
    // One code point maps to one, but its byte length may change, so the output can be longer or
    // shorter than the input.
    base::appendUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
  }
  return out;
}

bool isUnicodeSpace(char32_t cp) {
  if (cp == ' ' || (cp >= '\t' && cp <= '\r')) return true;
  if (cp < 0x80) return false;
  return cp == 0x85 || u_isUWhiteSpace(static_cast<UChar32>(cp));
}

std::string_view trimUnicode(std::string_view s) {
  // Leading.
  size_t b = 0;
  while (b < s.size()) {
    size_t p = b;
    char32_t cp = base::decodeUtf8At(s, p);
    // An undecodable byte counts as text, so trimming stops there.
    if (cp == base::kReplacement || !isUnicodeSpace(cp)) break;
    b = p;
  }
  s.remove_prefix(b);
  // Trailing: walk forward, remembering where the last non-space ended.
  size_t end = 0, p = 0;
  // UTF-8 is decoded forwards only. For "a b " end becomes 1, then 3, and the last space leaves it
  // at 3, so the inner space survives.
  while (p < s.size()) {
    char32_t cp = base::decodeUtf8At(s, p);
    if (cp == base::kReplacement || !isUnicodeSpace(cp)) end = p;
  }
  return s.substr(0, end);
}

// "a\n\nb" yields "a", "" and "b"; a final '\n' doesn't add an empty line.
bool nextLine(std::string_view data, size_t& pos, std::string_view& line) {
  if (pos >= data.size()) return false;
  size_t nl = data.find('\n', pos);
  size_t end = nl == std::string_view::npos ? data.size() : nl;
  line = data.substr(pos, end - pos);
  pos = nl == std::string_view::npos ? data.size() : nl + 1;
  return true;
}

std::string_view trimLine(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return trimUnicode(s);
}

// Runs of white space count as one separator, so no field is empty and a blank line gives an empty
// list.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isAsciiSpace(line[i])) ++i;
    size_t b = i;
    while (i < line.size() && !isAsciiSpace(line[i])) ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

}  // namespace quillmere::dict
