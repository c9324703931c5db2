// Shared helpers of the dictionary tests: a private temporary folder that
// also stands in for the user's home and cache folders.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace quillmere::dict::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-dict-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points HOME and XDG_CACHE_HOME into a fresh folder for the test's life.
class FakeHome {
 public:
  FakeHome() {
    save("HOME", home_);
    save("XDG_CACHE_HOME", cache_);
    std::filesystem::create_directories(dir_.path() + "/home/.quillmere");
    std::filesystem::create_directories(dir_.path() + "/cache");
    ::setenv("HOME", (dir_.path() + "/home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_.path() + "/cache").c_str(), 1);
  }
  ~FakeHome() {
    restore("HOME", home_);
    restore("XDG_CACHE_HOME", cache_);
  }
  std::string dataDir() const { return dir_.path() + "/home/.quillmere"; }
  std::string cacheDir() const { return dir_.path() + "/cache/quillmere"; }
  std::string root() const { return dir_.path(); }

 private:
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void save(const char* name, Saved& s) {
    if (const char* v = std::getenv(name)) s = {true, v};
  }
  static void restore(const char* name, const Saved& s) {
    if (s.set)
      ::setenv(name, s.value.c_str(), 1);
    else
      ::unsetenv(name);
  }
  Saved home_, cache_;
  TempDir dir_;
};

}  // namespace quillmere::dict::testing
