// Whole-file I/O. Saves go through atomicReplace so a failed write never
// destroys the previous file.
#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace quillmere::base {

Result<std::string> readFile(const std::string& path);
// Writes (creating or truncating) the whole file with the given mode.
Status writeFile(const std::string& path, std::string_view data, mode_t mode = 0644);
// Appends, creating the file with `mode` when missing.
Status appendFile(const std::string& path, std::string_view data, mode_t mode = 0644);
// Writes a temporary file in the target's folder, flushes it, then renames it
// over the target. The target keeps its current mode when it exists, else gets
// `mode`. On failure the old file is untouched and the temporary is removed.
Status atomicReplace(const std::string& path, std::string_view data, mode_t mode = 0644);

// Test seam: when set, atomicReplace writes at most this many bytes and then
// fails as a short write would. Negative means off.
void setAtomicWriteLimitForTest(long long limit);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// mkdir -p with the given mode for each created folder.
Status makeDirs(const std::string& path, mode_t mode = 0755);
std::string joinPath(std::string_view a, std::string_view b);
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);
// Lower-cased extension including the dot ("" when none).
std::string extLower(std::string_view path);
std::string errnoText(int err);

}  // namespace quillmere::base
