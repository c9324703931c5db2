// A temporary folder removed with its contents at the end of a test.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qmtest {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qm-app-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name = "") const { return name.empty() ? path_ : path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qmtest
