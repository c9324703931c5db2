/*
 * Exercises the upload helpers: cutting a client's file name to its last part, keeping a private
 * copy of the uploaded bytes, and building a Content-Disposition value. Tests that write files
 * first construct a TempDirEnv, which redirects TMPDIR, so keepUploadCopy works below a folder of
 * the test's own that is deleted when the guard goes out of scope. An empty path from
 * keepUploadCopy means the copy was refused.
 */
#include "server/api/upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/files.h"

using namespace quillmere::server::api;
namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a fresh folder for the test's life.
class TempDirEnv {
 public:
  TempDirEnv() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/qm-upload-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  ~TempDirEnv() {
    if (hadOld_)
      ::setenv("TMPDIR", old_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }
  // Only names the path; tests can put a link or a file there before keepUploadCopy runs.
  std::string uploads() const { return dir_ + "/quillmere-uploads"; }

 private:
  std::string dir_, old_;
  bool hadOld_ = false;
};

mode_t modeOf(const std::string& p) {
  // lstat reports on a link itself, not its target. Zeroed first, so a failed call yields mode 0,
  // which matches no expected mode.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(Upload, BaseNameDropsEveryFolderPart) {
  // Slash and backslash both separate, even mixed in one name. A trailing separator leaves an
  // empty name and ".." passes through; keepUploadCopy has to cope with both.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a.doc", "a.doc"},
      {"dir/sub/a.doc", "a.doc"},
      {R"(C:\Users\me\a.doc)", "a.doc"},
      {R"(..\..\etc/passwd)", "passwd"},
      {"../../x.md", "x.md"},
      {"folder/", ""},
      {"", ""},
      {"..", ".."},
  };
  for (const auto& c : cases) {
    auto r = uploadBaseName(c.in);
    ASSERT_TRUE(r.ok()) << c.in;
    EXPECT_EQ(*r, c.want) << c.in;
  }
  // The explicit length keeps the NUL and what follows; without it the string would end after "a".
  EXPECT_FALSE(uploadBaseName(std::string("a\0.docx", 7)).ok());
}

TEST(Upload, CopyHasTheSameBytesAndPrivateModes) {
  TempDirEnv env;
  ::umask(0);  // the modes must not depend on the caller's umask
  std::string data("PK\x03\x04 binary \x00\xff", 14);
  std::string path = keepUploadCopy("a.doc", data);
  ::umask(022);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(env.uploads()));
  std::string name = fs::path(path).filename();
  // "_a.doc" is 6 characters, so a longer name proves there is a prefix, parsed below as a
  // positive number.
  EXPECT_TRUE(name.size() > 6 && name.substr(name.size() - 6) == "_a.doc") << name;
  EXPECT_GT(std::stoll(name.substr(0, name.find('_'))), 0);
  auto got = quillmere::base::readFile(path);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, data);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(env.uploads()), 0700u);

  for (const char* odd : {"", ".", ".."}) {
    std::string p = keepUploadCopy(odd, "x");
    ASSERT_FALSE(p.empty());
    std::string n = fs::path(p).filename();
    EXPECT_EQ(n.substr(n.find('_')), "_upload.bin") << odd;
  }
}

TEST(Upload, RefusesAnUnsafeFolder) {
  TempDirEnv env;
  std::string elsewhere = env.dir() + "/elsewhere";
  fs::create_directory(elsewhere);
  // A symbolic link in place of the folder.
  fs::create_directory_symlink(elsewhere, env.uploads());
  EXPECT_EQ(keepUploadCopy("a.doc", "x"), "");
  // Nothing was written through the link either.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(env.uploads());
  // A plain file in place of the folder.
  ASSERT_TRUE(quillmere::base::writeFile(env.uploads(), "not a folder").ok());
  EXPECT_EQ(keepUploadCopy("a.doc", "x"), "");
  fs::remove(env.uploads());
  // A folder that belongs to someone else.
  if (::geteuid() == 0) {
    fs::create_directory(env.uploads());
    ASSERT_EQ(::chown(env.uploads().c_str(), 65534, 65534), 0);
    EXPECT_EQ(keepUploadCopy("a.doc", "x"), "");
    // Root could write here whoever owns the folder, so the refusal must come from a check, not
    // from a failed write.
    EXPECT_TRUE(fs::is_empty(env.uploads()));
  }
}

TEST(Upload, ContentDispositionIsSafe) {
  // The quoted fallback turns a slash, a backslash or a whole non-ASCII character into one
  // underscore, while filename* percent-encodes the slash and the character but drops the
  // backslash. Quotes and control characters vanish from both.
  struct Case {
    std::string title, ext, want;
  } cases[] = {
      {"", ".docx", R"(attachment; filename="untitled.docx"; filename*=UTF-8''untitled.docx)"},
      {"Report", ".pdf", R"(attachment; filename="Report.pdf"; filename*=UTF-8''Report.pdf)"},
      {"a \"b\" \\c\r\nSet-Cookie: x=1", ".docx",
       R"(attachment; filename="a b _cSet-Cookie: x=1.docx"; filename*=UTF-8''a%20b%20cSet-Cookie%3A%20x%3D1.docx)"},
      {"\xE6\x8A\xA5\xE5\x91\x8A", ".pdf",
       "attachment; filename=\"__.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf"},
      {"2026/Q1 caf\xC3\xA9", ".xlsx", R"(attachment; filename="2026_Q1 caf_.xlsx"; filename*=UTF-8''2026%2FQ1%20caf%C3%A9.xlsx)"},
      {"\x01\x7f\t\"", ".docx", R"(attachment; filename="untitled.docx"; filename*=UTF-8''untitled.docx)"},
      {"x\xC2\x85y\xffz", ".docx", R"(attachment; filename="xyz.docx"; filename*=UTF-8''xyz.docx)"},
      {"a;b,c", ".docx", R"(attachment; filename="a;b,c.docx"; filename*=UTF-8''a%3Bb%2Cc.docx)"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentDisposition(c.title, c.ext), c.want) << c.title;
  // Long titles are cut at a character: 84 three-byte characters and ".docx"
  // fill 257 bytes, one too many.
  std::string longTitle;
  for (int i = 0; i < 20000; ++i) longTitle += "\xE6\x8A\xA5";
  std::string got = contentDisposition(longTitle, ".docx");
  // 83 characters take 249 bytes, 254 with ".docx". The fallback is cut at the same character,
  // though its underscores are one byte each.
  EXPECT_EQ(got.substr(0, got.find("; filename*")), "attachment; filename=\"" + std::string(83, '_') + ".docx\"");
  std::string encodedCut;
  for (int i = 0; i < 83; ++i) encodedCut += "%E6%8A%A5";
  EXPECT_EQ(got.substr(got.find("filename*=")), "filename*=UTF-8''" + encodedCut + ".docx");
  // Backslashes count in the fallback too.
  EXPECT_EQ(contentDisposition(std::string(100, '\\') + "a", ".docx"),
            "attachment; filename=\"" + std::string(100, '_') + "a.docx\"; filename*=UTF-8''a.docx");
  // Here the cut falls before the "a", leaving only backslashes, so both forms become "untitled".
  EXPECT_EQ(contentDisposition(std::string(300, '\\') + "a", ".docx"),
            "attachment; filename=\"untitled.docx\"; filename*=UTF-8''untitled.docx");
}
