// The system clipboard as the host uses it: an HTML payload beside plain text.
// Call it on the window's thread.
#pragma once
#include <optional>
#include <string>

#include "base/result.h"

namespace quillmere::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard with an HTML payload and a text payload (either may
  // be empty, in which case it is not offered). Fails when nothing was placed.
  virtual Status place(const std::string& html, const std::string& text) = 0;
  // The HTML payload as UTF-8, or nullopt when the clipboard holds none.
  virtual std::optional<std::string> readHtml() = 0;
  // The text payload as UTF-8, or nullopt when the clipboard holds none.
  virtual std::optional<std::string> readText() = 0;
};

}  // namespace quillmere::platform
