/*
 * Exercises the file helpers against a real folder: plain writes, replacement through a temporary
 * file, path splitting, and reads either copied or mapped. Much of it provokes trouble on purpose,
 * with short writes, killed writers, pipes, endless files and files that shrink while mapped. The
 * checks are that old content survives a failed save, that leftovers disappear, and that errors
 * carry the expected text.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>

namespace fs = std::filesystem;
using namespace quillmere::base;
using quillmere::Status;

namespace {
class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the six X characters in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "qm-files-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  // Owner rights are restored first, since a test may stop while its folder is read-only and the
  // contents could then not be removed. Errors go to `ec` so that the destructor does not throw.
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
  // Appending creates a missing file, and the mode argument applies to that creation.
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
  // The 0644 passed here counts only for a new file; the 0600 set just before must win.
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
  // Lifted before the first assertion: an ASSERT that returned early would otherwise leave the
  // limit in force for the tests that follow.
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
    // The target itself is still writable; what the folder's mode 0500 prevents is creating the
    // temporary file next to it.
    EXPECT_FALSE(atomicReplace(p, "other").ok());
    ::chmod(d.path().c_str(), 0700);
    EXPECT_EQ(*readFile(p), "precious old content");
  }
  // A folder in the way of the target.
  fs::create_directory(d.file("dir.docx"));
  // The target name belongs to a folder, which a file cannot replace.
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
  // "f" is a regular file, so no folder can be made below it.
  EXPECT_FALSE(makeDirs(d.file("f/g")).ok());

  // The extension runs from the last dot and is lower-cased, so notes.tar.MD gives ".md". A
  // leading dot counts too: ".hidden" is its own extension.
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
  // An absolute second part replaces the first instead of being appended.
  EXPECT_EQ(joinPath("/a", "/abs"), "/abs");
}

TEST(Files, ReadFileTakesOnlyRegularFilesUpToTheCap) {
  TempDir d;
  const std::string fifo = d.file("pipe");
  // Nobody writes to this pipe. An ordinary blocking open for reading would wait forever, so the
  // refusal has to come without waiting for a writer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(writeFile(d.file("ten"), "0123456789").ok());
  struct Case {
    std::string path;
    unsigned long long cap;
    std::string error;
  };
  // The last path has a NUL in the middle. Passed to the system as a C string it would end there
  // and name the existing file "ten", so it must be refused beforehand.
  for (const auto& c : {Case{"/dev/zero", kMaxInputFile, "read /dev/zero: not a regular file"},
                        Case{fifo, kMaxInputFile, "read " + fifo + ": not a regular file"},
                        Case{d.file("ten"), 9, "read " + d.file("ten") + ": file too large (more than 9 bytes)"},
                        Case{d.file("ten") + std::string("\0.md", 4), kMaxInputFile, "path holds a NUL character"}}) {
    auto r = readFile(c.path, c.cap);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error);
    auto mapped = FileBytes::Open(c.path, c.cap);
    ASSERT_FALSE(mapped.ok()) << c.path;
    EXPECT_EQ(mapped.error(), c.error);
  }
  // The cap is inclusive: ten bytes pass with a cap of 10, while 9 was refused above.
  EXPECT_EQ(*readFile(d.file("ten"), 10), "0123456789");
  const std::string nul = d.file("a") + std::string("\0b", 2);
  EXPECT_EQ(atomicReplace(nul, "x").error(), "path holds a NUL character");
  EXPECT_EQ(writeFile(nul, "x").error(), "path holds a NUL character");
  // "a" is what the system would have seen of the name cut at its NUL.
  EXPECT_FALSE(fileExists(d.file("a")));
}

// A regular file that reports size 0 may never end: it is read within a
// small budget, also when reached through a link.
TEST(Files, AFileThatReportsNoSizeIsReadWithinABudget) {
  TempDir d;
  const std::string link = d.file("pages.bin");
  ASSERT_EQ(::symlink("/proc/self/pagemap", link.c_str()), 0);
  for (const std::string& path : {std::string("/proc/self/pagemap"), link}) {
    // The budget is 1048576 bytes, 1024 times 1024. The message names the path as it was given, so
    // for the link it is the link's own.
    const std::string want = "read " + path + ": file too large (more than 1048576 bytes)";
    auto r = readFile(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), want);
    auto mapped = FileBytes::Open(path);
    ASSERT_FALSE(mapped.ok()) << path;
    EXPECT_EQ(mapped.error(), want);
  }
  // A short one of its kind still reads whole, and so does an empty file.
  auto status = readFile("/proc/self/status");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_NE(status->find("Umask:"), std::string::npos);
  ASSERT_TRUE(writeFile(d.file("empty"), "").ok());
  EXPECT_EQ(*readFile(d.file("empty")), "");
  EXPECT_EQ(FileBytes::Open(d.file("empty"))->bytes(), "");
}

TEST(Files, ASaveKilledPartWayLeavesNoTemporaryAfterTheNextSave) {
  TempDir d;
  const std::string target = d.file("big.docx");
  // Counts by the prefix ".big.docx.", which leaves out the target itself.
  auto temporaries = [&] {
    int n = 0;
    for (auto& e : fs::directory_iterator(d.path()))
      if (e.path().filename().string().rfind(".big.docx.", 0) == 0) ++n;
    return n;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 64 MiB makes each save last long enough to be interrupted. The child never leaves the loop;
    // only the signal ends it.
    std::string data(64u << 20, 'x');
    for (;;) (void)atomicReplace(target, data);
  }
  // The wait is bounded, so a writer whose temporary never shows up fails the test instead of
  // blocking it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (temporaries() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_GT(temporaries(), 0) << "the writer was never caught part-way";
  // A live writer's temporary (our own pid) is left alone.
  const std::string live = d.file(".big.docx." + std::to_string(::getpid()) + ".0123456789abcdef.tmp");
  ASSERT_TRUE(writeFile(live, "in progress").ok());
  ASSERT_TRUE(atomicReplace(target, "small").ok());
  // The dead child's temporaries are gone after this one save, and the one carrying our own
  // process id is what remains.
  EXPECT_EQ(temporaries(), 1);
  EXPECT_TRUE(fileExists(live));
  EXPECT_EQ(*readFile(target), "small");
  // The folder sweep at start-up takes any target's, never a live one.
  ASSERT_TRUE(writeFile(d.file(".cache.bin.999999999.0123456789abcdef.tmp"), "stale").ok());
  // The count covers just .cache.bin: its process id lies above the highest that Linux hands out,
  // so no running process can own it.
  EXPECT_EQ(removeStaleTemporaries(d.path()), 1);
  EXPECT_TRUE(fileExists(live));
}

// A mapped file cut short by another writer reads as zeros past its new end
// instead of stopping the process, and says so.
TEST(Files, MappedFileCutShortReadsZerosAndTellsSo) {
  TempDir d;
  const long page = ::sysconf(_SC_PAGESIZE);
  // Four pages and ten bytes, so the mapping ends part-way through a fifth page.
  std::string body(static_cast<size_t>(4 * page + 10), 'q');
  ASSERT_TRUE(writeFile(d.file("big"), body).ok());
  ASSERT_TRUE(writeFile(d.file("empty"), "").ok());
  auto empty = FileBytes::Open(d.file("empty"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->bytes(), "");
  EXPECT_FALSE(empty->changed());

  auto f = FileBytes::Open(d.file("big"));
  ASSERT_TRUE(f.ok()) << f.error();
  EXPECT_EQ(f->bytes(), body);
  EXPECT_FALSE(f->changed());
  ASSERT_EQ(::truncate(d.file("big").c_str(), page), 0);
  // Touching mapped pages beyond the end of a shortened file normally raises SIGBUS. The view
  // keeps its first length, and the comparisons below read both the page that is left and a part
  // that is gone.
  std::string_view b = f->bytes();
  ASSERT_EQ(b.size(), body.size());
  EXPECT_EQ(b.substr(0, static_cast<size_t>(page)), body.substr(0, static_cast<size_t>(page)));
  EXPECT_EQ(b.substr(static_cast<size_t>(2 * page), 10), std::string(10, '\0'));
  // Asked after those reads, which have touched a lost page by then.
  EXPECT_TRUE(f->changed());
  // Another mapping is not marked.
  ASSERT_TRUE(writeFile(d.file("other"), "other").ok());
  auto other = FileBytes::Open(d.file("other"));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->bytes(), "other");
  EXPECT_FALSE(other->changed());
  FileBytes moved = std::move(*f);
  // The mark travels with the mapping when the object is moved.
  EXPECT_TRUE(moved.changed());
}
