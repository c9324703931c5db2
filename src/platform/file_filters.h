// Dialog filter patterns such as "*.docx;*.doc" turned into globs that match
// any letter case ("*.[dD][oO][cC][xX]"), as GTK matches patterns exactly.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::platform {

// "*.*" (all files) becomes "*", so names without a dot are listed too.
std::vector<std::string> caseInsensitiveGlobs(std::string_view pattern);

}  // namespace quillmere::platform
