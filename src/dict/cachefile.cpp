/*
 * Stores a payload behind a 40-byte header and later maps it back into memory, refusing a file
 * whose header or checksum does not match. writeCache creates the folder, checks where it lies and
 * who owns it, and only then builds the file in memory and replaces the old one. mapCache examines
 * the opened descriptor, maps it and hands out a shared Mapped, whose destructor ends the mapping.
 * Both sides must agree on field order, kHeaderSize and hashBytes; changing one of them makes
 * existing files unreadable.
 */
#include "dict/cachefile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "base/files.h"
#include "base/folders.h"

namespace quillmere::dict::cache {

namespace {

constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 8 + 8;  // magic, version, reserved, hash, length, checksum
constexpr std::uint64_t kMaxFile = 1ull << 31;

std::mutex g_rootMu;
std::string g_extraRoot;

std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return {};
  return buf;
}

// The slash added to the root keeps /u/cache-old from passing as inside /u/cache. Empty paths,
// which realPath returns on failure, are never inside.
bool inside(const std::string& dir, const std::string& root) {
  if (root.empty() || dir.empty()) return false;
  if (dir == root) return true;
  std::string r = root.back() == '/' ? root : root + "/";
  return dir.compare(0, r.size(), r) == 0;
}

// The cache folder must be the user's: inside their cache or data folder
// (resolved, so a symbolic link cannot lead elsewhere) and owned by them.
Status checkLocation(const std::string& dir) {
  // realpath resolves only what exists, so writeCache has to create the folder before this check.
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

// Each step can be undone, being an xor-shift or a multiplication by an odd number, so different
// inputs never give the same output.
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
  // Four independent lanes keep the multiplier busy on long inputs.
  constexpr std::uint64_t kP = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h[4] = {seed ^ kP, seed + 0x632BE59BD9B4E019ULL, seed ^ 0x85EBCA77C2B2AE63ULL,
                        seed - 0xC2B2AE3D27D4EB4FULL};
  const char* p = data.data();
  size_t n = data.size();
  while (n >= 32) {
    for (int k = 0; k < 4; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * k, 8);
      h[k] = (h[k] ^ w) * kP;
      h[k] ^= h[k] >> 29;
    }
    p += 32;
    n -= 32;
  }
  // The added 1, 2 and 3 keep lanes that hold equal values from cancelling each other in the xor.
  std::uint64_t acc = mix(h[0]) ^ mix(h[1] + 1) ^ mix(h[2] + 2) ^ mix(h[3] + 3) ^ (data.size() * kP);
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    acc = mix(acc ^ w);
    p += 8;
    n -= 8;
  }
  // At most 7 bytes are left, so the tail leaves the top byte free for their count. An input of 45
  // bytes goes as one block of 32, one word of 8 and a tail of 5.
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  return mix(acc ^ tail ^ (static_cast<std::uint64_t>(n) << 56));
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
  // mapCache reads past this field; it brings the 64-bit fields to offset 16.
  w.u32(0);
  w.u64(dataHash);
  w.u64(payload.size());
  w.u64(hashBytes(payload));
  w.data().append(payload);
  return base::atomicReplace(path, w.data(), 0644);
}

Mapped::~Mapped() { ::munmap(base_, size_); }

std::string_view Mapped::payload() const {
  return std::string_view(static_cast<const char*>(base_) + kHeaderSize, size_ - kHeaderSize);
}

// Writes land in this process's private copy of the pages, not in the file, and the stored
// checksum is not updated.
char* Mapped::mutablePayload() const { return static_cast<char*>(base_) + kHeaderSize; }

Result<std::shared_ptr<Mapped>> mapCache(const std::string& path, std::string_view magic,
                                         std::uint32_t version, std::uint64_t dataHash) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return makeError("read " + path + ": " + base::errnoText(errno));
  struct stat st {};
  // Asked of the descriptor, so the answers hold for the very file that is mapped next, even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFile) {
    ::close(fd);
    return makeError("read " + path + ": not a cache file");
  }
  auto size = static_cast<size_t>(st.st_size);
  if (size < kHeaderSize) {
    ::close(fd);
    return makeError("cache " + path + ": truncated");
  }
  // Private and populated: the pages come straight from the page cache, and a
  // later change of the file on disk cannot alter what was checked.
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) return makeError("read " + path + ": " + base::errnoText(errno));
  // Writable afterwards, so only pages actually changed are copied.
  if (::mprotect(base, size, PROT_READ | PROT_WRITE) != 0) {
    // Saved first, since munmap may overwrite errno.
    int e = errno;
    ::munmap(base, size);
    return makeError("read " + path + ": " + base::errnoText(e));
  }
  // From here the Mapped owns the region, so the early returns below unmap it. The cheap fields
  // are compared before the checksum, which has to read the whole payload.
  auto m = std::make_shared<Mapped>(base, size);
  Reader r(std::string_view(static_cast<const char*>(base), size));
  char mg[8];
  r.raw(mg, 8);
  if (std::string_view(mg, 8) != magic) return makeError("cache " + path + ": wrong magic");
  if (r.u32() != version) return makeError("cache " + path + ": wrong version");
  r.u32();
  if (r.u64() != dataHash) return makeError("cache " + path + ": made from other data");
  std::uint64_t len = r.u64();
  std::uint64_t sum = r.u64();
  // The lengths must be equal, so a file with extra bytes is refused as well as a short one.
  if (len != size - kHeaderSize) return makeError("cache " + path + ": truncated");
  if (hashBytes(m->payload()) != sum) return makeError("cache " + path + ": checksum mismatch");
  return m;
}

}  // namespace quillmere::dict::cache
