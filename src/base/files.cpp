/*
 * Reads whole files, replaces files through a temporary, and does small path and folder jobs over
 * POSIX calls. Readers start in openRegular, which opens the path and checks the opened
 * descriptor; readFile then copies the bytes through readOpened, while FileBytes::Open tries to
 * map them and falls back on the same copy. Mappings share a fixed table of slots with a
 * process-wide SIGBUS handler, which looks up the faulting address there. atomicReplace first
 * clears leftovers of dead writers, then writes, sets the mode, flushes, closes and renames, in
 * that order.
 */
#include "base/files.h"
#include "base/memory.h"

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ascii.h"

namespace quillmere::base {

namespace {
// Negative means no limit. Only atomicReplace passes it on to writeAll; plain writes pass -1.
long long g_writeLimit = -1;

// The process's umask, read once before main while no other thread runs:
// umask(2) can only be read by setting it, so it is put straight back.
mode_t readUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}
const mode_t g_umask = readUmask();

// Loops because write may accept only part of the data. A limit of zero or more ends it as a short
// write: with 10 bytes and a limit of 4, 4 are written, off reaches 4 and the next round fails. A
// limit at least as long as the data changes nothing.
Status writeAll(int fd, std::string_view data, long long limit) {
  size_t off = 0;
  while (off < data.size()) {
    size_t chunk = data.size() - off;
    if (limit >= 0) {
      if (static_cast<long long>(off) >= limit) return makeError("short write");
      chunk = std::min<size_t>(chunk, static_cast<size_t>(limit) - off);
    }
    ssize_t n = ::write(fd, data.data() + off, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return makeError(errnoText(errno));
    }
    off += static_cast<size_t>(n);
  }
  return {};
}
// A temporary's name: "." + target base name + "." + writer pid + "." + 16 hex
// digits + ".tmp". Gives the writer's pid, or 0 when `name` is not one.
long temporaryOwner(std::string_view name, std::string_view target) {
  if (name.size() < 2 || name[0] != '.' || !endsWith(name, ".tmp")) return 0;
  name.remove_prefix(1);
  name.remove_suffix(4);
  // The fields are cut from the right because the target's name may hold dots itself: in "a.b.77."
  // plus 16 digits, the target is "a.b" and the pid 77.
  size_t hexDot = name.rfind('.');
  if (hexDot == std::string_view::npos || name.size() - hexDot - 1 != 16) return 0;
  for (char c : name.substr(hexDot + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  size_t pidDot = name.rfind('.', hexDot - 1);
  if (hexDot == 0 || pidDot == std::string_view::npos || pidDot + 1 == hexDot) return 0;
  long pid = 0;
  for (char c : name.substr(pidDot + 1, hexDot - pidDot - 1)) {
    // Checked before the multiply: a pid of at most 100000000 grows to no more than 1000000009,
    // which still fits a 32-bit pid_t.
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  if (!target.empty() && name.substr(0, pidDot) != target) return 0;
  return pid;
}

// Signal 0 only probes the process. An error other than ESRCH, such as EPERM for another user's
// process, counts as running, so its temporary stays.
bool processRunning(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }
}  // namespace

int removeStaleTemporaries(const std::string& dir, std::string_view target) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  const uid_t me = ::geteuid();
  while (dirent* e = ::readdir(d)) {
    long pid = temporaryOwner(e->d_name, target);
    if (pid <= 0 || processRunning(pid)) continue;
    struct stat st {};
    // Looks at the entry itself and not where a link leads, so a symbolic link fails the
    // regular-file test below.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

// The first letter is lowered because the text follows a prefix such as "open x: ".
std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(asciiLower(static_cast<unsigned char>(s[0])));
  return s;
}

void setAtomicWriteLimitForTest(long long limit) { g_writeLimit = limit; }

Status checkPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return makeError("path holds a NUL character");
  return {};
}

namespace {

// Opens a regular file of at most `maxSize` bytes for reading: its descriptor
// and status, or readFile's errors.
Status openRegular(const std::string& path, unsigned long long maxSize, int& fd, struct stat& st) {
  if (Status p = checkPath(path); !p.ok()) return makeError(p.error());
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return makeError("open " + path + ": " + errnoText(errno));
  // Closes the descriptor and resets fd, so no caller gets an open one along with an error. The
  // message is built before the close, while errno still belongs to fstat.
  auto fail = [&](std::string message) {
    ::close(fd);
    fd = -1;
    return makeError(std::move(message));
  };
  if (::fstat(fd, &st) != 0) return fail("stat " + path + ": " + errnoText(errno));
  if (S_ISDIR(st.st_mode)) return fail("read " + path + ": is a directory");
  if (!S_ISREG(st.st_mode)) return fail("read " + path + ": not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > maxSize)
    return fail("read " + path + ": file too large (more than " + std::to_string(maxSize) + " bytes)");
  return {};
}

// A regular file that reports no size may still never end (/proc/self/pagemap
// and the like): it is read only this far. Judged on the opened file, so a
// link to one is caught too.
constexpr unsigned long long kMaxUnsizedFile = 1ull << 20;

// With a maxSize of 1 GiB, a file reporting 0 bytes gets 1 MiB, and one reporting 10 bytes keeps 1
// GiB.
unsigned long long readBudget(const struct stat& st, unsigned long long maxSize) {
  return st.st_size == 0 ? std::min(maxSize, kMaxUnsizedFile) : maxSize;
}

// Takes over fd: it is closed before returning, on success and on error alike.
Result<std::string> readOpened(const std::string& path, unsigned long long maxSize, int fd, const struct stat& st);

}  // namespace

Result<std::string> readFile(const std::string& path, unsigned long long maxSize) {
  int fd = -1;
  struct stat st {};
  if (Status ok = openRegular(path, maxSize, fd, st); !ok.ok()) return makeError(ok.error());
  return readOpened(path, readBudget(st, maxSize), fd, st);
}

namespace {

Result<std::string> readOpened(const std::string& path, unsigned long long maxSize, int fd, const struct stat& st) {
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  adviseHugePages(out.data(), out.capacity());  // a large file is read into fresh memory
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    // A file that grows while read is cut at the cap.
    if (got == out.size()) {
      // The end is probed through a small buffer first: growing the text
      // would copy a large file into a second fresh block.
      char probe[4096];
      ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) break;
      if (n < 0) {
        int e = errno;
        ::close(fd);
        return makeError("read " + path + ": " + errnoText(e));
      }
      // Data past the cap is an error here, not a shortened result.
      if (out.size() + static_cast<size_t>(n) > maxSize) {
        ::close(fd);
        return makeError("read " + path + ": file too large (more than " + std::to_string(maxSize) + " bytes)");
      }
      out.append(probe, static_cast<size_t>(n));
      got = out.size();
      // Makes room for larger reads. If a file reports 0 bytes but holds 5000 and reads come back
      // full, the probe takes 4096, the text grows to 69632, the next read adds 904, the one after
      // gives 0, and the last resize cuts the text to 5000.
      out.resize(std::min<unsigned long long>(maxSize, out.size() + 65536));
      continue;
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return makeError("read " + path + ": " + errnoText(e));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

// Live mappings, for the bus-error handler: a fault inside one means the file
// was cut short under it. Fixed slots, so the handler never allocates or locks.
constexpr int kMapSlots = 256;
struct MapSlot {
  // begin is 0 for a free slot, 1 while Open has claimed it but has no range yet, and otherwise
  // the mapping's first address; end is one past its last byte.
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> changed{false};
};
MapSlot g_mapSlots[kMapSlots];
struct sigaction g_previousBus;

// Runs on the faulting thread. A fault in no live mapping goes to the handler that was there
// before; if there was none, or SIGBUS was ignored, the default action ends the process.
void onBusError(int sig, siginfo_t* info, void* ctx) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MapSlot& slot : g_mapSlots) {
    const uintptr_t b = slot.begin.load(std::memory_order_acquire), e = slot.end.load(std::memory_order_acquire);
    if (b == 0 || at < b || at >= e) continue;
    // The rest of the mapping becomes zero pages; the faulting read is then
    // retried and succeeds.
    const uintptr_t page = at & ~static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE) - 1);
    // MAP_FIXED swaps the pages in place, so views handed out by bytes() keep their addresses. It
    // needs a page-aligned start: with 4096-byte pages, a fault at 0x5234 replaces from 0x5000 up
    // to the end.
    void* fresh = ::mmap(reinterpret_cast<void*>(page), e - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fresh == MAP_FAILED) break;
    slot.changed.store(true, std::memory_order_release);
    return;
  }
  // Not ours: as the process would have had it.
  if (g_previousBus.sa_flags & SA_SIGINFO) {
    if (g_previousBus.sa_sigaction) return g_previousBus.sa_sigaction(sig, info, ctx);
  } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
    return g_previousBus.sa_handler(sig);
  }
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);
}

void installBusHandler() {
  static std::once_flag once;
  // A second installation would save onBusError as its own predecessor, and a foreign fault would
  // then call it without end.
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    // SA_SIGINFO supplies the fault address; SA_ONSTACK uses the thread's alternate signal stack
    // where it has one.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_previousBus);
  });
}

}  // namespace

// Holds either a mapping with its slot or, when map is null, the bytes in copy.
struct FileBytes::State {
  std::string copy;  // when the file could not be mapped
  void* map = nullptr;
  size_t size = 0;
  MapSlot* slot = nullptr;
  ~State() {
    if (!map) return;
    if (slot) {
      // The slot is given up before munmap, so a later mapping at the same addresses is not taken
      // for this one. Clearing end first empties the range while begin still keeps other Open
      // calls out.
      slot->end.store(0, std::memory_order_release);
      slot->begin.store(0, std::memory_order_release);
    }
    ::munmap(map, size);
  }
};

FileBytes::FileBytes(std::unique_ptr<State> s) : s_(std::move(s)) {}
// The moves and the destructor are defined here because the header only declares State, and
// unique_ptr needs the full type to delete it.
FileBytes::FileBytes(FileBytes&&) noexcept = default;
FileBytes& FileBytes::operator=(FileBytes&&) noexcept = default;
FileBytes::~FileBytes() = default;

// The view lasts as long as the State, which stays at its heap address when the FileBytes is
// moved. A moved-from object gives an empty view.
std::string_view FileBytes::bytes() const {
  if (!s_) return {};
  if (s_->map) return std::string_view(static_cast<const char*>(s_->map), s_->size);
  return s_->copy;
}

// Turns true only after a read has faulted on a lost page, so it must be asked after the bytes
// were used. A copied file reports false.
bool FileBytes::changed() const {
  return s_ && s_->slot && s_->slot->changed.load(std::memory_order_acquire);
}

Result<FileBytes> FileBytes::Open(const std::string& path, unsigned long long maxSize) {
  int fd = -1;
  struct stat st {};
  if (Status ok = openRegular(path, maxSize, fd, st); !ok.ok()) return makeError(ok.error());
  auto state = std::make_unique<State>();
  const auto size = static_cast<size_t>(st.st_size);
  MapSlot* slot = nullptr;
  if (size > 0) {
    installBusHandler();
    for (MapSlot& s : g_mapSlots) {
      uintptr_t none = 0;
      // Taken by writing a placeholder begin; the real range follows.
      if (s.begin.compare_exchange_strong(none, 1, std::memory_order_acq_rel)) {
        slot = &s;
        break;
      }
    }
  }
  // An empty file cannot be mapped, and with all 256 slots taken the handler could not cover
  // another mapping; both cases go to the copy below.
  void* map = slot ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
  if (map == MAP_FAILED) {
    if (slot) slot->begin.store(0, std::memory_order_release);
    auto bytes = readOpened(path, readBudget(st, maxSize), fd, st);
    if (!bytes.ok()) return bytes.takeError();
    state->copy = std::move(bytes).value();
    return FileBytes(std::move(state));
  }
  ::close(fd);
  state->map = map;
  state->size = size;
  state->slot = slot;
  slot->changed.store(false, std::memory_order_relaxed);
  slot->end.store(reinterpret_cast<uintptr_t>(map) + size, std::memory_order_release);
  slot->begin.store(reinterpret_cast<uintptr_t>(map), std::memory_order_release);
  return FileBytes(std::move(state));
}

// The mode counts only when the file is created, and the umask applies to it. A failed close is
// reported only if the write went well, so the first error wins.
static Status openAndWrite(const std::string& path, std::string_view data, mode_t mode, int flags) {
  if (Status p = checkPath(path); !p.ok()) return p;
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return makeError("open " + path + ": " + errnoText(errno));
  Status st = writeAll(fd, data, -1);
  if (::close(fd) != 0 && st.ok()) return makeError("close " + path + ": " + errnoText(errno));
  if (!st.ok()) return makeError("write " + path + ": " + st.error());
  return {};
}

Status writeFile(const std::string& path, std::string_view data, mode_t mode) {
  // The old content is gone as soon as the file opens, so a failed write leaves a partial file,
  // unlike atomicReplace.
  return openAndWrite(path, data, mode, O_TRUNC);
}

Status appendFile(const std::string& path, std::string_view data, mode_t mode) {
  return openAndWrite(path, data, mode, O_APPEND);
}

Status atomicReplace(const std::string& path, std::string_view data, mode_t mode) {
  if (Status p = checkPath(path); !p.ok()) return p;
  std::string dir = dirName(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return makeError("write " + path + ": is a directory");
    // Keeps the permission, set-id and sticky bits and drops the file type.
    mode = st.st_mode & 07777;
  } else {
    // A new file gets what creating it directly would give.
    mode &= ~g_umask & 07777;
  }
  // A save killed part-way leaves its temporary behind: the next save to the
  // same target removes it.
  const std::string base = baseName(path);
  removeStaleTemporaries(dir, base);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  // Only a name that is already taken is worth another random suffix; other errors end the loop at
  // once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%016llx.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(rng()));
    // The name must keep the form that temporaryOwner parses, or leftovers would never be found.
    std::string name = ".";
    name += base;
    name += suffix;
    tmp = joinPath(dir, name);
    // O_EXCL makes sure the file is new, and 0600 keeps it private to its owner until fchmod sets
    // the final mode.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return makeError("write " + path + ": " + errnoText(errno));
  auto fail = [&](const std::string& what) -> Status {
    ::close(fd);
    ::unlink(tmp.c_str());
    return makeError("write " + path + ": " + what);
  };
  Status w = writeAll(fd, data, g_writeLimit);
  if (!w.ok()) return fail(w.error());
  // fchmod ignores the umask, which is why it was taken off the mode above. Doing this before the
  // rename means the target never shows up with the temporary 0600.
  if (::fchmod(fd, mode) != 0) return fail(errnoText(errno));
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fsync(fd) != 0) return fail(errnoText(errno));
  // The fail helper is not used from here on: it would close the descriptor a second time, and
  // another thread may have got that number by then.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return makeError("write " + path + ": " + errnoText(e));
  }
  // Both names are in one folder, so this is a single atomic step: other processes see the old
  // file or the new one.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return makeError("write " + path + ": " + errnoText(e));
  }
  return {};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates each prefix in turn: "/x/y" gives "", which is skipped, then "/x" and "/x/y".
Status makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return makeError("mkdir: empty path");
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty() && !isDirectory(cur)) {
      // EEXIST is let through because another process may have just made the folder; the check
      // below still rejects a plain file.
      if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
        return makeError("mkdir " + cur + ": " + errnoText(errno));
      if (!isDirectory(cur)) return makeError("mkdir " + cur + ": not a directory");
    }
    i = j + 1;
  }
  return {};
}

// An absolute b replaces a altogether: "x" and "/y" give "/y".
std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (!b.empty() && b.front() == '/') return std::string(b);
  std::string out(a);
  if (out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

// "f.txt" gives "." and "/f.txt" gives "/", so the result is never empty.
std::string dirName(std::string_view path) {
  size_t p = path.find_last_of('/');
  if (p == std::string_view::npos) return ".";
  if (p == 0) return "/";
  return std::string(path.substr(0, p));
}

// Trailing slashes are dropped first, so "a/b/" gives "b"; "/" alone gives an empty name.
std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t p = path.find_last_of('/');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// Works on the last component, so a dot in a folder name does not count: "v1.2/README" gives "",
// "a.tar.GZ" gives ".gz".
std::string extLower(std::string_view path) {
  std::string base = baseName(path);
  size_t p = base.find_last_of('.');
  if (p == std::string::npos) return "";
  return toLowerAscii(base.substr(p));
}

}  // namespace quillmere::base
