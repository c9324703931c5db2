/*
 * Finds per-user folders from environment variables, where a variable set to nothing counts the
 * same as one not set.
 */
#include "base/folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "base/files.h"

namespace quillmere::base {

static std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeDir() {
  std::string h = envOr("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

std::string userCacheDir() {
  std::string x = envOr("XDG_CACHE_HOME");
  // A relative value is ignored, as the XDG specification asks, and the lookup goes on to the home
  // folder.
  if (!x.empty() && x.front() == '/') return x;
  std::string h = homeDir();
  if (!h.empty()) return joinPath(h, ".cache");
  return tempDir();
}

std::string tempDir() {
  std::string t = envOr("TMPDIR");
  if (!t.empty()) return t;
  return "/tmp";
}

}  // namespace quillmere::base
