/*
 * Looks through a directory for an entry whose name starts with "renderD" and which access()
 * grants for reading and writing; a directory that cannot be read counts as having none.
 */
#include "platform/linux/paint_mode.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace quillmere::platform::linux_shell {

bool hasUsableRenderNode(const std::string& driDir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(driDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 && access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace quillmere::platform::linux_shell
