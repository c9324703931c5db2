/*
 * Decides at start-up whether this process runs on its own or passes its files to a running
 * instance, and watches that the start completes. A second start filters its arguments through
 * handOverPaths and appends them, one path per line, to the hand-over file; pollPendingOpens takes
 * them out and opens them. Both sides lock that file through LockedFile. The watchdog and
 * markBootOk communicate through boot_ok.txt, where the file's existence counts and not its
 * content.
 */
#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "base/ascii.h"
#include "base/files.h"
#include "base/folders.h"
#include "base/log.h"
#include "platform/single_instance.h"

namespace quillmere::app {

using base::joinPath;

std::string cacheFolder() {
  std::string dir = joinPath(base::userCacheDir(), "quillmere");
  (void)base::makeDirs(dir, 0755);
  return dir;
}
std::string bootOkPath() { return joinPath(cacheFolder(), "boot_ok.txt"); }
std::string bootLogPath() { return joinPath(cacheFolder(), "boot.log"); }
std::string pendingOpenPath() { return joinPath(cacheFolder(), "pending_open.txt"); }
std::string instanceLockPath() { return joinPath(cacheFolder(), "single-instance.lock"); }

std::string dataFolder() {
  std::string home = base::homeDir();
  return home.empty() ? std::string(".quillmere") : joinPath(home, ".quillmere");
}

namespace {
// One list for both the start-up arguments and the hand-over of a second
// start, so a file the running instance would open is never dropped.
constexpr std::string_view kOpenableSuffixes[] = {
    ".docx", ".doc", ".xlsx", ".xls", ".csv", ".tsv", ".pptx",
    ".ppt",  ".md",  ".markdown", ".pdf", ".qm", ".html", ".htm"};

// Opens `file` and holds an exclusive flock on it for the life of the object.
class LockedFile {
 public:
  // On failure fd() is -1 and error() holds the reason, so callers check fd() before using it. A
  // flock belongs to the open file description; O_CLOEXEC keeps a program started by exec from
  // inheriting it and holding the lock longer.
  LockedFile(const std::string& file, int flags) {
    fd_ = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      err_ = "open " + file + ": " + base::errnoText(errno);
      return;
    }
    int rc;
    // A signal can interrupt the wait for another holder; without the retry that would count as a
    // failed lock.
    do {
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      err_ = "lock " + file + ": " + base::errnoText(errno);
      ::close(fd_);
      // Marks the object as failed and keeps the destructor from closing the descriptor a second
      // time.
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }
  const std::string& error() const { return err_; }

 private:
  int fd_ = -1;
  std::string err_;
};

Status writeAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return makeError(base::errnoText(errno));
    }
    // write may accept only part of the data, so the loop goes on with the remainder.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}
}  // namespace

// Quotes are stripped in any number and mix. The result is a view into the argument and must not
// outlive it.
std::string_view trimPathArg(std::string_view s) {
  s = base::trimAscii(s);
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

bool isOpenableArg(std::string_view arg) {
  for (auto suffix : kOpenableSuffixes)
    if (base::endsWithFoldAscii(arg, suffix)) return true;
  return false;
}

bool hasNewWindowFlag(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--new-window") return true;
  return false;
}

std::vector<std::string> handOverPaths(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    std::string_view p = trimPathArg(a);
    if (isOpenableArg(p)) out.emplace_back(p);
  }
  return out;
}

Status appendPendingOpens(const std::string& file, const std::vector<std::string>& paths) {
  // O_APPEND picks the position at each write, so if the reader emptied the file while this call
  // waited for the lock, the new lines start at offset 0.
  LockedFile f(file, O_WRONLY | O_APPEND | O_CREAT);
  if (f.fd() < 0) return makeError(f.error());
  std::string data;
  for (const auto& p : paths) {
    data += p;
    data += '\n';
  }
  return writeAllFd(f.fd(), data);
}

Status clearPendingOpens(const std::string& file) {
  // The file is truncated only once the lock is held; O_TRUNC would empty it at open, while
  // another process may still be appending under its own lock.
  LockedFile f(file, O_WRONLY | O_CREAT);
  if (f.fd() < 0) return makeError(f.error());
  if (::ftruncate(f.fd(), 0) != 0) return makeError("truncate " + file + ": " + base::errnoText(errno));
  return {};
}

Result<std::optional<TakenOpens>> takePendingOpens(const std::string& file, const std::string& unremoved) {
  // Without O_CREAT a missing file is an error, which the poller treats as nothing to do this
  // round. Write access is needed for ftruncate.
  LockedFile f(file, O_RDWR);
  if (f.fd() < 0) return makeError(f.error());
  std::string content;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(f.fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return makeError("read " + file + ": " + base::errnoText(errno));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  if (content.empty() || content == unremoved) return std::optional<TakenOpens>();
  // The lock has been held since before the read, so appendPendingOpens cannot add a line that
  // this truncation would drop. A failed truncation still hands the content out; `emptied` tells
  // the caller to remember it.
  bool emptied = ::ftruncate(f.fd(), 0) == 0;
  return std::optional<TakenOpens>(TakenOpens{std::move(content), emptied});
}

std::vector<std::string> splitPendingOpens(std::string_view content) {
  std::vector<std::string> out;
  content = base::trimAscii(content);
  while (!content.empty()) {
    size_t nl = content.find('\n');
    // Without a newline nl is npos and substr takes the whole rest, so an unterminated last line
    // still counts: "a.md\r\n\nb.pdf" gives a.md and b.pdf.
    std::string_view line = content.substr(0, nl);
    line = base::trimAscii(line);
    if (!line.empty()) out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    content.remove_prefix(nl + 1);
  }
  return out;
}

bool handOverToRunningInstance(const std::vector<std::string>& args) {
  // Tested before the lock is touched, so a --new-window start neither takes the instance lock nor
  // hands anything over.
  if (hasNewWindowFlag(args)) return false;
  // Kept for the life of the process: the descriptor is the lock.
  static platform::InstanceLock lock = platform::acquireInstanceLock(instanceLockPath());
  if (lock.state != platform::InstanceState::AlreadyRunning) return false;
  auto paths = handOverPaths(args);
  if (!paths.empty()) (void)appendPendingOpens(pendingOpenPath(), paths);
  return true;
}

void runBootWatchdog(const WatchdogOptions& opts) {
  // The steady clock keeps a change of the system time from shortening or extending the wait.
  const auto deadline = std::chrono::steady_clock::now() + opts.timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (base::fileExists(bootOkPath())) {
      std::string line = "[";
      line += base::rfc3339Now();
      line += "] boot ok\n";
      (void)base::writeFile(bootLogPath(), line, 0644);
      return;
    }
    std::this_thread::sleep_for(opts.interval);
  }
  char line[256];
  std::snprintf(line, sizeof line, "[%s] BOOT WATCHDOG: no window in 30s, force exit (pid=%d)\n",
                base::rfc3339Now().c_str(), static_cast<int>(::getpid()));
  (void)base::appendFile(bootLogPath(), line, 0644);
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  std::fflush(stdout);
  // _exit: the window thread may be inside GTK; running destructors from
  // here would race it.
  ::_exit(1);
}

void startBootWatchdog(const WatchdogOptions& opts) {
  // The options are copied into the lambda because the detached thread outlives this call and the
  // caller's object.
  std::thread([opts] { runBootWatchdog(opts); }).detach();
}

void markBootOk() {
  (void)base::writeFile(bootOkPath(), std::to_string(base::unixMillisNow()), 0644);
}

void pollPendingOpens(const PollerOptions& opts) {
  // Only a content that could not be removed is remembered, so it is not
  // opened again every round; a removed one may come back and opens again.
  std::string unremoved;
  while (!(opts.stop && opts.stop->load())) {
    std::this_thread::sleep_for(opts.interval);
    // Asked before the file is read, so paths stay in it until a window can open them.
    if (opts.windowReady && !opts.windowReady()) continue;
    auto taken = takePendingOpens(opts.file, unremoved);
    if (!taken.ok() || !taken.value()) continue;
    const TakenOpens& t = *taken.value();
    for (const auto& path : splitPendingOpens(t.content)) opts.open(path);
    unremoved = t.emptied ? std::string() : t.content;
  }
}

}  // namespace quillmere::app
