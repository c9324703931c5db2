// The HTML clipboard text (CF_HTML): a header of byte offsets, then the page
// around the fragment with the fragment markers. Programs on X11 exchange
// HTML as "text/html" without the offset header, so the Linux payload is the
// same text from StartHTML on.
#pragma once
#include <string>
#include <string_view>

namespace quillmere::app {

// The full CF_HTML text for a fragment (UTF-8): a 105-byte header, then
// "<html><body><!--StartFragment-->" fragment "<!--EndFragment--></body></html>".
std::string buildCfHtml(std::string_view fragment);
// The part of buildCfHtml from StartHTML on: what goes out as text/html.
std::string htmlClipboardText(std::string_view fragment);
// The fragment between the first "<!--StartFragment-->" and the first
// "<!--EndFragment-->" after it; the whole text when there is no start marker,
// everything after it when there is no end marker.
std::string extractFragment(std::string_view text);

}  // namespace quillmere::app
