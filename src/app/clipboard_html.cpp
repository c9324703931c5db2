/*
 * Wraps an HTML fragment in a page with fragment markers, puts a header of byte offsets in front
 * of that page, and cuts the fragment back out of a received text. buildCfHtml computes its
 * offsets from the same prefix and suffix that htmlClipboardText writes, so the two must change
 * together.
 */
#include "app/clipboard_html.h"

#include <cstdio>

namespace quillmere::app {

namespace {
constexpr std::string_view kStartMarker = "<!--StartFragment-->";
constexpr std::string_view kEndMarker = "<!--EndFragment-->";
constexpr std::string_view kPrefix = "<html><body><!--StartFragment-->";
constexpr std::string_view kSuffix = "<!--EndFragment--></body></html>";
// Length of the header: five lines, each number ten digits.
constexpr size_t kHeaderLen = 105;

// Zero padding keeps a line's length independent of its value, which kHeaderLen relies on; this
// holds for offsets of up to ten digits.
void appendLine(std::string& out, const char* key, size_t value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s:%010zu\r\n", key, value);
  out += buf;
}
}  // namespace

std::string htmlClipboardText(std::string_view fragment) {
  std::string out;
  out.reserve(kPrefix.size() + fragment.size() + kSuffix.size());
  out += kPrefix;
  out += fragment;
  out += kSuffix;
  return out;
}

std::string buildCfHtml(std::string_view fragment) {
  const size_t n = fragment.size();
  const size_t startFragment = kHeaderLen + kPrefix.size();
  std::string out = "Version:0.9\r\n";
  // For a 5-byte fragment the page starts at 105, the fragment at 105 + 32 = 137; the fragment
  // ends at 142 and the page at 142 + 32 = 174.
  appendLine(out, "StartHTML", kHeaderLen);
  appendLine(out, "EndHTML", startFragment + n + kSuffix.size());
  appendLine(out, "StartFragment", startFragment);
  appendLine(out, "EndFragment", startFragment + n);
  out += htmlClipboardText(fragment);
  return out;
}

std::string extractFragment(std::string_view text) {
  size_t start = text.find(kStartMarker);
  if (start == std::string_view::npos) return std::string(text);
  std::string_view rest = text.substr(start + kStartMarker.size());
  size_t end = rest.find(kEndMarker);
  if (end == std::string_view::npos) return std::string(rest);
  return std::string(rest.substr(0, end));
}

}  // namespace quillmere::app
