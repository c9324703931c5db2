// Start-up and lifecycle pieces that need no window: the per-user folders and
// files, the single-instance hand-over, the start-up watchdog and the
// hand-over poller.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::app {

// <user cache folder>/quillmere, created (0755) on every call.
std::string cacheFolder();
std::string bootOkPath();
std::string bootLogPath();
std::string pendingOpenPath();
std::string instanceLockPath();
// <home>/.quillmere (".quillmere" relative to the working folder without a home).
std::string dataFolder();

// Whether an argument names a file the program opens at start or takes over
// from a second start (letter case of the suffix ignored).
bool isOpenableArg(std::string_view arg);
// Surrounding white space, then surrounding double quotes and apostrophes,
// trimmed off a path argument.
std::string_view trimPathArg(std::string_view arg);
bool hasNewWindowFlag(const std::vector<std::string>& args);
// The arguments a second start hands over: surrounding white space, then
// double quotes and apostrophes trimmed; only openable files kept, in order.
std::vector<std::string> handOverPaths(const std::vector<std::string>& args);

// The hand-over file. Every access takes an exclusive advisory lock on it, so
// a line appended while the poller reads cannot be lost when it empties.
Status appendPendingOpens(const std::string& file, const std::vector<std::string>& paths);
Status clearPendingOpens(const std::string& file);
struct TakenOpens {
  std::string content;
  bool emptied = true;  // false: the file could not be emptied
};
// Reads the file; when its content is neither empty nor equal to
// `unremoved` (a content already acted on that could not be removed),
// empties it and returns the content. nullopt: nothing to do (file left as is).
// A content equal to an earlier one that was removed is new: the same file
// handed over again opens again.
Result<std::optional<TakenOpens>> takePendingOpens(const std::string& file, const std::string& unremoved);
// The non-empty, trimmed lines of a hand-over content.
std::vector<std::string> splitPendingOpens(std::string_view content);

// For a second start: when another instance runs (and --new-window is not
// given), hands the openable arguments over and returns true: the caller then
// ends with status 0. Returns false for a first or independent instance,
// which then holds the instance lock for its whole life.
bool handOverToRunningInstance(const std::vector<std::string>& args);

struct WatchdogOptions {
  std::chrono::milliseconds timeout{30000};
  std::chrono::milliseconds interval{500};
};
// Waits for boot_ok.txt: records "boot ok" in boot.log when it appears, else
// after the timeout appends the failure line to boot.log, repeats it on
// standard error and ends the process with status 1.
void runBootWatchdog(const WatchdogOptions& opts);
void startBootWatchdog(const WatchdogOptions& opts = {});
// Writes boot_ok.txt with the current Unix time in milliseconds.
void markBootOk();

struct PollerOptions {
  std::string file;
  std::chrono::milliseconds interval{200};
  std::function<bool()> windowReady;
  std::function<void(const std::string& path)> open;
  const std::atomic<bool>* stop = nullptr;  // tests; the real poller runs forever
};
void pollPendingOpens(const PollerOptions& opts);

}  // namespace quillmere::app
