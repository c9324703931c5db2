/*
 * Reduces client file names, stores upload copies and builds the download header. uploadBaseName
 * has to run before keepUploadCopy, which puts the name it gets into a path without looking for
 * separators. The copy goes through two owned descriptors, first the folder and then the file, and
 * a failed step ends in an empty text. contentDisposition stands apart and works on text alone.
 */
#include "server/api/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/files.h"
#include "base/folders.h"
#include "base/utf8.h"

namespace quillmere::server::api {

Result<std::string> uploadBaseName(std::string_view clientName) {
  // Tested before the cut, so a NUL in the folder part is refused too.
  if (clientName.find('\0') != std::string_view::npos) return makeError("invalid file name");
  size_t cut = clientName.find_last_of("/\\");
  if (cut != std::string_view::npos) clientName.remove_prefix(cut + 1);
  return std::string(clientName);
}

namespace {

// Owns one descriptor and closes it on every return path; -1 means it holds none.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data, so the loop drops the n bytes written and goes on.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string keepUploadCopy(std::string_view baseName, std::string_view data) {
  std::string dir = base::joinPath(base::tempDir(), "quillmere-uploads");
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Opened without following links, then checked on the open descriptor, so
  // the folder cannot be swapped between the check and the use.
  Fd dfd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dfd.fd < 0) return {};
  struct stat st {};
  if (::fstat(dfd.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};

  std::string base(baseName);
  // A client name such as "docs/" arrives here empty.
  if (base.empty() || base == "." || base == "..") base = "upload.bin";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::string name = std::to_string(ns) + "_" + base;
  // The time prefix keeps equal names apart; should two still collide, O_EXCL makes the later one
  // fail.
  Fd f{::openat(dfd.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (f.fd < 0) return {};
  bool ok = writeAll(f.fd, data);
  // Taken out of f so the destructor does not close it again. The result of close counts because a
  // late write error can surface there.
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlinkat(dfd.fd, name.c_str(), 0);
    return {};
  }
  return base::joinPath(dir, name);
}

std::string contentDisposition(std::string_view title, std::string_view ext) {
  // `plain` is the parameter for clients that read only it: ASCII, without
  // folder separators, each other character (and a backslash) one "_".
  std::string name, plain;
  size_t pos = 0;
  while (pos < title.size()) {
    size_t start = pos;
    char32_t cp = base::decodeUtf8At(title, pos);
    if (cp == '\\') {
      // Only `plain` gets a character here, so it can outgrow `name`; hence both lengths are
      // tested below.
      if (plain.size() + 1 + ext.size() <= kMaxDownloadName) plain.push_back('_');
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == '"' || cp == 0x2028 || cp == 0x2029) continue;
    if (cp == base::kReplacement && pos - start == 1) continue;  // invalid byte
    // File systems take names of up to 255 bytes; the extension follows.
    if (name.size() + (pos - start) + ext.size() > kMaxDownloadName || plain.size() + 1 + ext.size() > kMaxDownloadName)
      break;
    name.append(title.substr(start, pos - start));
    plain.push_back(cp >= 0x80 || cp == '/' ? '_' : static_cast<char>(cp));
  }
  // Also reached when every character was dropped: a lone backslash leaves `plain` as "_", which
  // is replaced as well.
  if (name.empty()) name = plain = "untitled";
  name.append(ext);
  plain.append(ext);
  static const char* kHex = "0123456789ABCDEF";
  std::string encoded;
  // Encodes byte by byte: "é" is C3 A9 and becomes %C3%A9, and "/" becomes %2F.
  for (unsigned char c : name) {
    bool attr = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (attr) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 15]);
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace quillmere::server::api
