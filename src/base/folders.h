// Per-user folders, as the host uses them on Linux.
#pragma once
#include <string>

namespace quillmere::base {

// $HOME (or the passwd entry when unset).
std::string homeDir();
// $XDG_CACHE_HOME, else ~/.cache, else the temporary folder.
std::string userCacheDir();
// $TMPDIR, else /tmp.
std::string tempDir();

}  // namespace quillmere::base
