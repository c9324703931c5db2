/*
 * Checks that the cache, home and temp directories follow environment variables, each value being
 * held by a guard whose scope ends before the next one is tried.
 */
#include "base/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace quillmere::base;

namespace {
// Sets an environment variable for the scope of a test.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the setenv or unsetenv below may invalidate the pointer
    // from getenv.
    if (const char* old = std::getenv(name)) had_ = true, old_ = old;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~EnvGuard() {
    if (had_) ::setenv(name_, old_.c_str(), 1); else ::unsetenv(name_);
  }

 private:
  // Stored as a bare pointer, so the name must outlive the guard, as the literals here do.
  const char* name_;
  bool had_ = false;
  std::string old_;
};
}  // namespace

TEST(Folders, CacheHomeAndTemp) {
  EnvGuard home("HOME", "/home/ann");
  {
    EnvGuard xdg("XDG_CACHE_HOME", "/var/cache/ann");
    EXPECT_EQ(userCacheDir(), "/var/cache/ann");
  }
  {
    EnvGuard xdg("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(userCacheDir(), "/home/ann/.cache");
  }
  {
    // A relative XDG value is invalid and ignored.
    EnvGuard xdg("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(userCacheDir(), "/home/ann/.cache");
  }
  EXPECT_EQ(homeDir(), "/home/ann");
  {
    EnvGuard t("TMPDIR", "/scratch");
    EXPECT_EQ(tempDir(), "/scratch");
  }
  {
    EnvGuard t("TMPDIR", nullptr);
    EXPECT_EQ(tempDir(), "/tmp");
  }
}
