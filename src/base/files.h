// Whole-file I/O. Saves go through atomicReplace so a failed write never
// destroys the previous file.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace quillmere::base {

// The largest file any reader takes: the zip module's total cap.
inline constexpr unsigned long long kMaxInputFile = 1ull << 30;

// Refuses a path holding a NUL: the file system would stop at it while
// extension tests read past it.
Status checkPath(std::string_view path);

// Reads a whole regular file of at most `maxSize` bytes. Opens without
// blocking (a FIFO or device never stalls the caller) and checks the opened
// descriptor, so the file read is the file checked.
Result<std::string> readFile(const std::string& path, unsigned long long maxSize = kMaxInputFile);

// A whole regular file for reading, with readFile's checks and errors, mapped
// read-only where the system allows (the page cache's own pages: nothing is
// copied and no fresh memory is touched, which for a large file costs more
// than the read itself), else read. Should another program cut the file short
// while it is mapped, the pages past its new end read as zeros instead of
// faulting the process, and changed() turns true: what was read from it must
// then be discarded.
class FileBytes {
 public:
  static Result<FileBytes> Open(const std::string& path, unsigned long long maxSize = kMaxInputFile);
  FileBytes(FileBytes&&) noexcept;
  FileBytes& operator=(FileBytes&&) noexcept;
  ~FileBytes();

  std::string_view bytes() const;
  bool changed() const;

  struct State;

 private:
  explicit FileBytes(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// Writes (creating or truncating) the whole file with the given mode.
Status writeFile(const std::string& path, std::string_view data, mode_t mode = 0644);
// Appends, creating the file with `mode` when missing.
Status appendFile(const std::string& path, std::string_view data, mode_t mode = 0644);
// Writes a temporary file in the target's folder, flushes it, then renames it
// over the target. The target keeps its current mode when it exists, else gets
// `mode` less the process's umask (as read at start-up). On failure the old
// file is untouched and the temporary is removed.
Status atomicReplace(const std::string& path, std::string_view data, mode_t mode = 0644);

// Removes temporaries that atomicReplace left in `dir` when its process was
// killed part-way (their names carry the writer's process id; only those of
// processes no longer running are removed). With `target` set, only that
// target's temporaries are considered. Returns how many were removed.
int removeStaleTemporaries(const std::string& dir, std::string_view target = {});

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
