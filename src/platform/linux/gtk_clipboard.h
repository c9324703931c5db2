// The GTK clipboard (the CLIPBOARD selection): "text/html" beside GTK's text
// targets. Use it on the GTK main thread.
#pragma once
#include <memory>

#include "platform/clipboard.h"

namespace quillmere::platform::linux_shell {

std::unique_ptr<Clipboard> newGtkClipboard();

}  // namespace quillmere::platform::linux_shell
