/*
 * Checks what happens around the start of the program: handing files to a running instance, the
 * lock that tells a second instance from the first, and the watchdog that ends a start without a
 * window. Paths are filtered from the arguments, appended as lines to a shared file, and then
 * taken out by a poller that empties it. The lock is held as long as its descriptor is open.
 * Watchdog tests run in a forked child, because the watchdog may end its process.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <atomic>
#include <mutex>
#include <fcntl.h>
#include <regex>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/files.h"
#include "platform/single_instance.h"

using namespace quillmere;
using qmtest::TempDir;
using namespace quillmere::app;
namespace fs = std::filesystem;

namespace {
}  // namespace

TEST(HandOver, TrimsAndFiltersArguments) {
  std::vector<std::string> args = {
      "  \"/tmp/A.DOCX\"  ", "'C:\\B.doc'", "/x/slides.PPTX", "/x/table.csv", "/x/notes.markdown",
      "/x/notes.txt",      "--new-window", "/x/picture.png", "   ", "/x/page.HTM"};
  // Order and spelling are kept: blanks and quotes go, but case and backslashes stay. The .txt,
  // .png, flag and blank arguments are dropped.
  EXPECT_EQ(handOverPaths(args), (std::vector<std::string>{"/tmp/A.DOCX", "C:\\B.doc", "/x/slides.PPTX",
                                                           "/x/table.csv", "/x/notes.markdown", "/x/page.HTM"}));
}

TEST(HandOver, OpenableSuffixes) {
  for (const char* yes : {"a.docx", "a.doc", "a.xlsx", "a.xls", "a.csv", "a.tsv", "a.pptx", "a.ppt", "a.md",
                          "a.markdown", "a.pdf", "C:\\X.QM", "a.html", "a.htm", "A.PDF"})
    EXPECT_TRUE(isOpenableArg(yes)) << yes;
  // "a.docx " is refused because this check does not trim; handOverPaths accepts such an argument
  // only since it trims first. A bare "docx" has no dot and is no suffix.
  for (const char* no : {"C:\\notes.txt", "a.png", "docx", "a.docx ", "--new-window", ""})
    EXPECT_FALSE(isOpenableArg(no)) << no;
}

TEST(HandOver, SplitsLinesAndDropsCarriageReturns) {
  // Blanks are trimmed at the ends of a line only, so the one inside "/b c.md" survives. Empty
  // lines yield nothing.
  EXPECT_EQ(splitPendingOpens("  /a.docx\r\n\n  /b c.md  \r\n/c.pdf"),
            (std::vector<std::string>{"/a.docx", "/b c.md", "/c.pdf"}));
  EXPECT_TRUE(splitPendingOpens(" \n\r\n ").empty());
}

TEST(HandOver, TakeEmptiesTheFileAndTheSameContentComesAgain) {
  TempDir dir;
  const std::string file = dir.path("pending_open.txt");
  // There are three outcomes to tell apart: an error, success with content, and success without a
  // value when there is nothing to deliver.
  auto missing = takePendingOpens(file, "");
  EXPECT_FALSE(missing.ok());  // read error: retried next round

  ASSERT_TRUE(appendPendingOpens(file, {"/a.docx", "/b.md"}).ok());
  auto first = takePendingOpens(file, "");
  ASSERT_TRUE(first.ok() && first.value());
  EXPECT_EQ(first.value()->content, "/a.docx\n/b.md\n");
  EXPECT_TRUE(first.value()->emptied);
  EXPECT_EQ(base::readFile(file).value(), "");

  // The same files handed over again (the user closed their tabs) are
  // delivered again and removed.
  ASSERT_TRUE(appendPendingOpens(file, {"/a.docx", "/b.md"}).ok());
  auto again = takePendingOpens(file, "");
  ASSERT_TRUE(again.ok() && again.value());
  EXPECT_EQ(again.value()->content, "/a.docx\n/b.md\n");
  EXPECT_EQ(base::readFile(file).value(), "");

  // Only a content that could not be removed is skipped (and left as is).
  ASSERT_TRUE(appendPendingOpens(file, {"/c.pdf"}).ok());
  // The second argument is content already delivered but not removed. Since the file holds exactly
  // that, the call succeeds without a value.
  auto unremoved = takePendingOpens(file, "/c.pdf\n");
  ASSERT_TRUE(unremoved.ok());
  EXPECT_FALSE(unremoved.value());
  EXPECT_EQ(base::readFile(file).value(), "/c.pdf\n");

  ASSERT_TRUE(clearPendingOpens(file).ok());
  EXPECT_EQ(base::readFile(file).value(), "");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(HandOver, ThePollerOpensTheSamePathEachTimeItIsHandedOver) {
  TempDir dir;
  const std::string file = dir.path("pending_open.txt");
  ASSERT_TRUE(clearPendingOpens(file).ok());
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::vector<std::string> opened;
  PollerOptions opts;
  opts.file = file;
  opts.interval = std::chrono::milliseconds(5);
  // The poller thread keeps using this pointer and the captured locals, so it must be joined
  // before any of them goes out of scope.
  opts.stop = &stop;
  // Called on the poller's thread, hence the lock shared with count().
  opts.open = [&](const std::string& p) {
    std::lock_guard<std::mutex> lk(mu);
    opened.push_back(p);
  };
  std::thread poller([&] { pollPendingOpens(opts); });
  auto count = [&] {
    std::lock_guard<std::mutex> lk(mu);
    return opened.size();
  };
  // Gives up after about ten seconds, 2000 rounds of 5 ms, so a poller that delivers nothing fails
  // the test instead of hanging it.
  auto waitFor = [&](size_t n) {
    for (int i = 0; i < 2000 && count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  ASSERT_TRUE(appendPendingOpens(file, {"/r/report.docx"}).ok());
  // Waiting here keeps the two hand-overs apart. Without it both lines could be taken in one
  // round, and the case of identical content arriving twice would go untested.
  waitFor(1);
  ASSERT_TRUE(appendPendingOpens(file, {"/r/report.docx"}).ok());
  waitFor(2);
  stop = true;
  poller.join();
  EXPECT_EQ(opened, (std::vector<std::string>{"/r/report.docx", "/r/report.docx"}));
  EXPECT_EQ(base::readFile(file).value(), "");
}

TEST(HandOver, NoLineIsLostWhileThePollerEmptiesTheFile) {
  TempDir dir;
  const std::string file = dir.path("pending_open.txt");
  ASSERT_TRUE(clearPendingOpens(file).ok());
  constexpr int kWriters = 4, kLines = 200;
  std::atomic<bool> done{false};
  std::vector<std::string> seen;
  std::thread reader([&] {
    for (;;) {
      // The flag is read before the take, not after. Once it is seen set, all writers have been
      // joined, so the take that follows picks up whatever was left.
      bool finished = done.load();
      auto t = takePendingOpens(file, "");
      if (t.ok() && t.value())
        for (auto& p : splitPendingOpens(t.value()->content)) seen.push_back(p);
      if (finished) break;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(appendPendingOpens(file, {"/w" + std::to_string(w) + "/" + std::to_string(i) + ".docx"}).ok());
    });
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  // 4 writers with 200 lines each make 800; a lost line would lower the count and one delivered
  // twice would raise it.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
}

TEST(SingleInstance, SecondLockFailsUntilTheFirstIsReleased) {
  TempDir dir;
  const std::string lockPath = dir.path("single-instance.lock");
  auto first = platform::acquireInstanceLock(lockPath);
  ASSERT_EQ(first.state, platform::InstanceState::First);
  // Close-on-exec keeps a program started from this one from inheriting the descriptor and holding
  // the lock after this process has ended.
  EXPECT_TRUE(::fcntl(first.fd, F_GETFD) & FD_CLOEXEC);
  // Both attempts come from one process, so the lock has to conflict between two opens of the same
  // file. Classic fcntl record locks would let the second one through.
  EXPECT_EQ(platform::acquireInstanceLock(lockPath).state, platform::InstanceState::AlreadyRunning);
  ::close(first.fd);
  auto again = platform::acquireInstanceLock(lockPath);
  EXPECT_EQ(again.state, platform::InstanceState::First);
  ::close(again.fd);
  // A lock file that cannot be created is reported apart from AlreadyRunning, so the two cases can
  // be handled differently.
  EXPECT_EQ(platform::acquireInstanceLock(dir.path("missing/dir/lock")).state, platform::InstanceState::Unavailable);
}

namespace {
// Runs `body` in a child process with XDG_CACHE_HOME set to `cache`; returns
// the child's wait status.
template <class F>
int inChild(const std::string& cache, F body) {
  // Status 42 means that body returned; any other exit status came from inside it. The child's
  // stderr goes to a file in `cache`, where the parent can read it afterwards.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::freopen((cache + "/stderr.txt").c_str(), "w", stderr);
    body();
    ::_exit(42);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}
}  // namespace

TEST(Watchdog, RecordsBootOkOnceTheMarkerExists) {
  TempDir dir;
  int status = inChild(dir.path(), [] {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      markBootOk();
    }).detach();
    // The marker appears after about 120 ms, well within the 5000 ms limit. The call has to block
    // until then, or the child would exit before "boot ok" was logged.
    runBootWatchdog({std::chrono::milliseconds(5000), std::chrono::milliseconds(20)});
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  auto marker = base::readFile(dir.path("quillmere/boot_ok.txt"));
  ASSERT_TRUE(marker.ok());
  EXPECT_EQ(marker.value().size(), 13u);
  EXPECT_EQ(marker.value().find_first_not_of("0123456789"), std::string::npos);
  auto log = base::readFile(dir.path("quillmere/boot.log"));
  ASSERT_TRUE(log.ok());
  EXPECT_TRUE(std::regex_match(log.value(), std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\] boot ok\n)")))
      << log.value();
}

TEST(Watchdog, EndsTheProcessWithStatusOneWithoutTheMarker) {
  TempDir dir;
  ASSERT_TRUE(base::makeDirs(dir.path("quillmere")).ok());
  // The earlier line shows that the watchdog appends to the log instead of replacing it.
  ASSERT_TRUE(base::writeFile(dir.path("quillmere/boot.log"), "earlier\n").ok());
  int status = inChild(dir.path(), [] { runBootWatchdog({std::chrono::milliseconds(150), std::chrono::milliseconds(20)}); });
  ASSERT_TRUE(WIFEXITED(status));
  // 1 rather than 42: the process ended inside the watchdog and never came back to inChild.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  auto log = base::readFile(dir.path("quillmere/boot.log"));
  ASSERT_TRUE(log.ok());
  EXPECT_TRUE(std::regex_match(
      log.value(), std::regex(R"(earlier\n\[[0-9T:+Z-]+\] BOOT WATCHDOG: no window in 30s, force exit \(pid=\d+\)\n)")))
      << log.value();
  const std::string line = log.value().substr(std::string("earlier\n").size());
  // The line taken from the log already ends in a newline, so stderr carries the same message
  // followed by one empty line.
  EXPECT_EQ(base::readFile(dir.path("stderr.txt")).value(), line + "\n");
}
