#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace quillmere::base;
using quillmere::Status;

namespace {
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qm-files-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}
}  // namespace

TEST(Files, WriteReadAppendWithModes) {
  TempDir d;
  ::umask(022);
  ASSERT_TRUE(writeFile(d.file("a.txt"), "hello", 0644).ok());
  EXPECT_EQ(modeOf(d.file("a.txt")), 0644u);
  ASSERT_TRUE(appendFile(d.file("a.txt"), " world").ok());
  ASSERT_TRUE(appendFile(d.file("new.log"), "line\n", 0600).ok());
  EXPECT_EQ(modeOf(d.file("new.log")), 0600u);
  EXPECT_EQ(*readFile(d.file("a.txt")), "hello world");
  ASSERT_TRUE(writeFile(d.file("a.txt"), "x").ok());
  EXPECT_EQ(*readFile(d.file("a.txt")), "x");

  auto missing = readFile(d.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("no such file or directory"), std::string::npos) << missing.error();
  EXPECT_FALSE(readFile(d.path()).ok());
}

TEST(Files, AtomicReplaceKeepsModeAndLeavesNoTemporary) {
  TempDir d;
  std::string p = d.file("doc.docx");
  ASSERT_TRUE(atomicReplace(p, "first", 0644).ok());
  EXPECT_EQ(modeOf(p), 0644u);
  ::chmod(p.c_str(), 0600);
  ASSERT_TRUE(atomicReplace(p, "second", 0644).ok());
  EXPECT_EQ(*readFile(p), "second");
  EXPECT_EQ(modeOf(p), 0600u);  // an existing file keeps its mode
  int entries = 0;
  for (auto& e : fs::directory_iterator(d.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Files, AtomicReplaceFailingPartWayLeavesOldFileIntact) {
  TempDir d;
  std::string p = d.file("report.md");
  ASSERT_TRUE(writeFile(p, "precious old content").ok());

  // A short write part-way through.
  setAtomicWriteLimitForTest(3);
  Status st = atomicReplace(p, "new content that will not fit");
  setAtomicWriteLimitForTest(-1);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("short write"), std::string::npos);
  EXPECT_EQ(*readFile(p), "precious old content");
  int entries = 0;
  for (auto& e : fs::directory_iterator(d.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file must be removed";

  // An unwritable folder (root ignores permission bits, so use a missing one
  // as well).
  EXPECT_FALSE(atomicReplace(d.file("no/such/dir/x.md"), "x").ok());
  if (::geteuid() != 0) {
    ::chmod(d.path().c_str(), 0500);
    EXPECT_FALSE(atomicReplace(p, "other").ok());
    ::chmod(d.path().c_str(), 0700);
    EXPECT_EQ(*readFile(p), "precious old content");
  }
  // A folder in the way of the target.
  fs::create_directory(d.file("dir.docx"));
  EXPECT_FALSE(atomicReplace(d.file("dir.docx"), "x").ok());
}

TEST(Files, MakeDirsAndPathHelpers) {
  TempDir d;
  ::umask(022);
  std::string deep = d.file("a/b/c");
  ASSERT_TRUE(makeDirs(deep, 0755).ok());
  EXPECT_TRUE(isDirectory(deep));
  EXPECT_EQ(modeOf(deep), 0755u);
  ASSERT_TRUE(makeDirs(deep).ok());  // idempotent
  ASSERT_TRUE(writeFile(d.file("f"), "").ok());
  EXPECT_FALSE(makeDirs(d.file("f/g")).ok());

  struct Case { const char* path; const char* dir; const char* base; const char* ext; };
  const Case cases[] = {
      {"/tmp/a/Report.DOCX", "/tmp/a", "Report.DOCX", ".docx"},
      {"notes.tar.MD", ".", "notes.tar.MD", ".md"},
      {"/x", "/", "x", ""},
      {"/tmp/.hidden", "/tmp", ".hidden", ".hidden"},
      {"dir/noext", "dir", "noext", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dirName(c.path), c.dir) << c.path;
    EXPECT_EQ(baseName(c.path), c.base) << c.path;
    EXPECT_EQ(extLower(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a", "/abs"), "/abs");
}
