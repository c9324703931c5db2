// The desktop program: one instance per user, a start-up watchdog, the
// application object with its services, the local HTTP API and the window.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/startup.h"
#include "base/files.h"
#include "base/log.h"
#include "base/memory.h"
#include "embed/embed.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/shell.h"
#include "server/api/server.h"

using namespace quillmere;

namespace {

[[noreturn]] void fatal(const std::string& message) {
  base::logLine(message);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(1);
}

// End-to-end tests only: QUILLMERE_TEST_SCRIPT names a script file that the
// window runs in the page after the bridge. Unset in normal runs.
std::string testScript() {
  const char* path = std::getenv("QUILLMERE_TEST_SCRIPT");
  if (!path || !*path) return "";
  auto data = base::readFile(path);
  if (!data.ok()) fatal("test script: " + data.error());
  return data.value();
}

// End-to-end tests only: QUILLMERE_TEST_PRINT_PDF names the PDF file that a
// print writes instead of asking. Unset in normal runs.
std::string testPrintFile() {
  const char* path = std::getenv("QUILLMERE_TEST_PRINT_PDF");
  return path && *path == '/' ? std::string(path) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  base::tuneAllocator();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (app::handOverToRunningInstance(args)) return 0;

  ::unlink(app::bootOkPath().c_str());
  base::removeStaleTemporaries(app::cacheFolder());
  app::startBootWatchdog();

  auto clipboard = platform::linux_shell::newGtkClipboard();
  app::AppOptions appOpts;
  appOpts.dataFolder = app::dataFolder();
  appOpts.pendingOpenFile = app::pendingOpenPath();
  appOpts.args = args;
  appOpts.clipboard = clipboard.get();
  auto built = app::NewApp(std::move(appOpts));
  if (!built.ok()) fatal(built.error());
  // The application object, the handler and the server live until the
  // process ends (it ends with _exit, so none of them is torn down under a
  // background task).
  std::unique_ptr<app::App> appHolder = std::move(built.value());
  app::App* application = appHolder.get();

  server::api::Handler handler{application->registry(), application->dictService()};
  auto started = server::api::StartServer(handler);
  if (!started.ok()) fatal(started.error());
  std::unique_ptr<server::api::Server> httpServer = std::move(started.value());
  const int port = httpServer->port();
  application->setHTTPPort(port);

  if (!embed::find("app/index.html")) fatal("embed assets: app/index.html is missing");

  std::printf("Quillmere starting...\n  Local HTTP: http://127.0.0.1:%d\n", port);
  std::fflush(stdout);

  platform::ShellOptions opts;
  opts.assets = [](std::string_view path) -> std::optional<platform::Asset> {
    auto e = embed::find("app/" + std::string(path));
    if (!e) return std::nullopt;
    return platform::Asset{e->data, e->mime};
  };
  opts.bindings = application->bindings();
  opts.onStartup = [application](platform::Window& w) { application->onStartup(w); };
  opts.onPageLoaded = [application] { application->onPageLoaded(); };
  opts.onBeforeClose = [application] { return application->onBeforeClose(); };
  opts.testScript = testScript();
  opts.testPrintFile = testPrintFile();
  Status st = platform::runShell(opts);
  if (!st.ok()) fatal(st.error());
  std::fflush(stdout);
  std::fflush(stderr);
  // Background tasks (HTTP server, hand-over poller, operations in flight)
  // are not joined: nothing needs saving at exit.
  ::_exit(0);
}
