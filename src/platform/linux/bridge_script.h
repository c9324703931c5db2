// The script injected at document start: window.host.App (the host's
// operations as promises) and window.host.runtime (events, file drop,
// clipboard text, window commands), over the "quillmere" message handler.
#pragma once
#include <string>
#include <vector>

namespace quillmere::platform::linux_shell {

std::string bridgeScript(const std::vector<std::string>& operationNames);

}  // namespace quillmere::platform::linux_shell
