#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ascii.h"

namespace quillmere::base {

namespace {
long long g_writeLimit = -1;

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
}  // namespace

std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(asciiLower(static_cast<unsigned char>(s[0])));
  return s;
}

void setAtomicWriteLimitForTest(long long limit) { g_writeLimit = limit; }

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return makeError("open " + path + ": " + errnoText(errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return makeError("read " + path + ": is a directory");
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return makeError("read " + path + ": " + errnoText(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

static Status openAndWrite(const std::string& path, std::string_view data, mode_t mode, int flags) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return makeError("open " + path + ": " + errnoText(errno));
  Status st = writeAll(fd, data, -1);
  if (::close(fd) != 0 && st.ok()) return makeError("close " + path + ": " + errnoText(errno));
  if (!st.ok()) return makeError("write " + path + ": " + st.error());
  return {};
}

Status writeFile(const std::string& path, std::string_view data, mode_t mode) {
  return openAndWrite(path, data, mode, O_TRUNC);
}

Status appendFile(const std::string& path, std::string_view data, mode_t mode) {
  return openAndWrite(path, data, mode, O_APPEND);
}

Status atomicReplace(const std::string& path, std::string_view data, mode_t mode) {
  std::string dir = dirName(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return makeError("write " + path + ": is a directory");
    mode = st.st_mode & 07777;
  }
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    std::string name = ".";
    name += baseName(path);
    name += suffix;
    tmp = joinPath(dir, name);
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
  if (::fchmod(fd, mode) != 0) return fail(errnoText(errno));
  if (::fsync(fd) != 0) return fail(errnoText(errno));
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return makeError("write " + path + ": " + errnoText(e));
  }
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

Status makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return makeError("mkdir: empty path");
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty() && !isDirectory(cur)) {
      if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
        return makeError("mkdir " + cur + ": " + errnoText(errno));
      if (!isDirectory(cur)) return makeError("mkdir " + cur + ": not a directory");
    }
    i = j + 1;
  }
  return {};
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (!b.empty() && b.front() == '/') return std::string(b);
  std::string out(a);
  if (out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

std::string dirName(std::string_view path) {
  size_t p = path.find_last_of('/');
  if (p == std::string_view::npos) return ".";
  if (p == 0) return "/";
  return std::string(path.substr(0, p));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t p = path.find_last_of('/');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string extLower(std::string_view path) {
  std::string base = baseName(path);
  size_t p = base.find_last_of('.');
  if (p == std::string::npos) return "";
  return toLowerAscii(base.substr(p));
}

}  // namespace quillmere::base
