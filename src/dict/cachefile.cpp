#include "dict/cachefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "base/files.h"
#include "base/folders.h"

namespace quillmere::dict::cache {

namespace {

constexpr size_t kHeaderSize = 8 + 4 + 8 + 8 + 8;
constexpr std::uint64_t kMaxFile = 1ull << 31;

std::mutex g_rootMu;
std::string g_extraRoot;

std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return {};
  return buf;
}

bool inside(const std::string& dir, const std::string& root) {
  if (root.empty() || dir.empty()) return false;
  if (dir == root) return true;
  std::string r = root.back() == '/' ? root : root + "/";
  return dir.compare(0, r.size(), r) == 0;
}

// The cache folder must be the user's: inside their cache or data folder
// (resolved, so a symbolic link cannot lead elsewhere) and owned by them.
Status checkLocation(const std::string& dir) {
  std::string real = realPath(dir);
  if (real.empty()) return makeError("cache folder " + dir + ": " + base::errnoText(errno));
  std::vector<std::string> roots = {realPath(base::userCacheDir()),
                                    realPath(base::joinPath(base::homeDir(), ".quillmere"))};
  {
    std::lock_guard lk(g_rootMu);
    if (!g_extraRoot.empty()) roots.push_back(realPath(g_extraRoot));
  }
  bool ok = false;
  for (const auto& r : roots) ok = ok || inside(real, r);
  if (!ok) return makeError("cache folder " + dir + ": outside the user's cache and data folders");
  struct stat st {};
  if (::lstat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return makeError("cache folder " + dir + ": not a folder");
  if (st.st_uid != ::geteuid()) return makeError("cache folder " + dir + ": not owned by the user");
  return Status::Ok();
}

inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::uint64_t hashBytes(std::string_view data, std::uint64_t seed) {
  std::uint64_t h = seed ^ (0x9E3779B97F4A7C15ULL * (data.size() + 1));
  const char* p = data.data();
  size_t n = data.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ mix(w)) * 0x100000001b3ULL + 0x9E3779B97F4A7C15ULL;
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  h = (h ^ mix(tail ^ (static_cast<std::uint64_t>(n) << 56))) * 0x100000001b3ULL;
  return mix(h);
}

void setExtraAllowedRootForTest(const std::string& dir) {
  std::lock_guard lk(g_rootMu);
  g_extraRoot = dir;
}

Status writeCache(const std::string& path, std::string_view magic, std::uint32_t version,
                  std::uint64_t dataHash, std::string_view payload) {
  if (magic.size() != 8) return makeError("cache: bad magic");
  std::string dir = base::dirName(path);
  if (Status s = base::makeDirs(dir, 0755); !s.ok()) return s;
  if (Status s = checkLocation(dir); !s.ok()) return s;
  Writer w;
  w.raw(magic.data(), 8);
  w.u32(version);
  w.u64(dataHash);
  w.u64(payload.size());
  w.u64(hashBytes(payload));
  w.data().append(payload);
  return base::atomicReplace(path, w.data(), 0644);
}

Result<std::string> readCache(const std::string& path, std::string_view magic,
                              std::uint32_t version, std::uint64_t dataHash) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return makeError("read " + path + ": " + base::errnoText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFile) {
    ::close(fd);
    return makeError("read " + path + ": not a cache file");
  }
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != data.size()) return makeError("read " + path + ": short read");
  if (data.size() < kHeaderSize) return makeError("cache " + path + ": truncated");
  Reader r(data);
  char m[8];
  r.raw(m, 8);
  if (std::string_view(m, 8) != magic) return makeError("cache " + path + ": wrong magic");
  if (r.u32() != version) return makeError("cache " + path + ": wrong version");
  if (r.u64() != dataHash) return makeError("cache " + path + ": made from other data");
  std::uint64_t len = r.u64();
  std::uint64_t sum = r.u64();
  if (len != data.size() - kHeaderSize) return makeError("cache " + path + ": truncated");
  std::string_view payload(data.data() + kHeaderSize, len);
  if (hashBytes(payload) != sum) return makeError("cache " + path + ": checksum mismatch");
  return data.substr(kHeaderSize);
}

}  // namespace quillmere::dict::cache
