// The desktop window shell as the host uses it: one frameless window showing
// the embedded page, the host's operations callable from the page, named
// events from host to page, native dialogs and window commands. The Linux
// implementation (WebKitGTK) lives in platform/linux/.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::platform {

// One filter of a file dialog: the shown name and patterns such as
// "*.docx;*.doc" (matched without regard to letter case; "*.*" means all files).
struct FileFilter {
  std::string name;
  std::string pattern;
};

struct FileDialogOptions {
  std::string title;
  std::string defaultName;  // save dialogs only
  std::vector<FileFilter> filters;
};

// The running window. Every method may be called from any thread: window,
// dialog and event work is carried over to the window's own thread.
class Window {
 public:
  virtual ~Window() = default;
  // Sends a named event to the page. `argsJson` is a JSON array: the values
  // handed to the page's listeners as their arguments. Events wait until the
  // page subscribes to them.
  virtual void emitEvent(const std::string& name, const std::string& argsJson) = 0;
  // Whether the loaded page has a listener for the event right now.
  virtual bool pageListens(const std::string& name) = 0;
  virtual void minimise() = 0;
  virtual void unminimise() = 0;
  virtual void show() = 0;
  virtual void maximise() = 0;
  virtual void toggleMaximise() = 0;
  virtual bool isMaximised() = 0;
  // Asks the window to close; the before-close hook may still refuse.
  virtual void quit() = 0;
  // The chosen path, or "" when the user cancels.
  virtual Result<std::string> openFileDialog(const FileDialogOptions& opts) = 0;
  virtual Result<std::string> saveFileDialog(const FileDialogOptions& opts) = 0;
};

// Which thread runs an operation: file, dictionary and render work off the
// window's thread so the window stays responsive; window, dialog and clipboard
// work on it.
enum class RunOn { Worker, WindowThread };

// One operation the page can call as window.host.App.<name>(...). It gets the
// page's arguments as a JSON array and returns its result as JSON text, or an
// error whose message the page's promise rejects with.
struct Binding {
  std::string name;
  RunOn runOn = RunOn::Worker;
  std::function<Result<std::string>(const std::string& argsJson)> call;
};

struct Asset {
  std::string_view data;
  std::string_view mime;
};

struct ShellOptions {
  std::string title = "Quillmere";
  int width = 1280;
  int height = 800;
  int minWidth = 800;
  int minHeight = 600;
  bool frameless = true;
  bool fileDrop = true;
  // Background colour, 0-255 per channel, alpha 0-1.
  int red = 255, green = 255, blue = 255;
  double alpha = 1.0;
  // The page's files by path below the app root ("index.html", "assets/x.js").
  std::function<std::optional<Asset>(std::string_view path)> assets;
  std::vector<Binding> bindings;
  // Called on the window's thread once the window exists, before the page loads.
  std::function<void(Window&)> onStartup;
  // Called each time the page has finished loading.
  std::function<void()> onPageLoaded;
  // Called when the window is asked to close; returning true refuses the close.
  std::function<bool()> onBeforeClose;
  // Extra script run in the page after the bridge, for end-to-end tests only
  // (empty in normal runs).
  std::string testScript;
  // End-to-end tests only: a print of the page writes this PDF file, without
  // the print dialog (empty in normal runs).
  std::string testPrintFile;
};

// Runs the window until it closes. Errors: the window system is unavailable.
Status runShell(const ShellOptions& opts);

}  // namespace quillmere::platform
