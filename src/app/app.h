// The application object: the shared services, the lifecycle hooks of the
// window and the operations the page calls through the bound host object.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/shell.h"

namespace quillmere::core {
struct Document;
}
namespace quillmere::parser {
class Registry;
}
namespace quillmere::dict {
class DictService;
}

namespace quillmere::app {

// normalizePath of OpenFile: quotes and white space trimmed; a file:// URI
// loses its scheme but keeps the path's leading "/" (and is percent-decoded);
// "/C:/x" becomes "C:/x".
std::string normalizePath(std::string_view path);

struct AppOptions {
  std::string dataFolder;             // <home>/.quillmere
  std::string pendingOpenFile;        // the hand-over file
  std::vector<std::string> args;      // the command line, program name excluded
  platform::Clipboard* clipboard = nullptr;
  std::string executablePath;         // for NewWindow; "" = this process's own
  std::shared_ptr<parser::Registry> registry;
  std::shared_ptr<dict::DictService> dict;  // spell checking; absent: empty answers
};

// The open result {document, warnings, path, rawContent?} as JSON text.
struct OpenResult {
  std::string json;
};

// WriteDocument's target: the path, with the rendered extension appended
// unless the path already ends with it (letter case ignored).
std::string documentTargetPath(const std::string& path, const std::string& ext);

class App {
 public:
  explicit App(AppOptions opts);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void setHTTPPort(int port) { httpPort_ = port; }

  // Window hooks.
  void onStartup(platform::Window& window);
  void onPageLoaded();
  // True refuses the close.
  bool onBeforeClose();

  parser::Registry* registry() const { return opts_.registry.get(); }
  dict::DictService* dictService() const { return opts_.dict.get(); }

  // Bound operations.
  Result<OpenResult> OpenFile(const std::string& path);
  Status WriteDocument(const std::string& path, const std::string& format, const core::Document& doc);
  Result<std::string> ReadXLSX(const std::string& path);
  // ReadXLSX in the compact form's pieces (parser/xlsx/workbook_json.h):
  // without `next`, a read of the file opens and its first piece comes;
  // each piece but the last carries "next", the text that asks for the one
  // after it (with the same path). A read not asked for within two minutes
  // is let go, and so is the oldest when too many are open.
  Result<std::string> ReadXLSXPiece(const std::string& path, const std::string& next);
  Status WriteXLSX(const std::string& path, std::string_view workbookJson);
  Status WritePPTX(const std::string& path, const std::string& deckJson);
  // JSON: the list of SpellError / of Candidate (or null).
  std::string SpellCheck(const std::string& text, const std::string& lang);
  std::string Suggest(const std::string& word, const std::string& lang, long long n);
  Status LearnWord(const std::string& word, const std::string& lang, const std::string& source);
  Result<std::string> ReadFile(const std::string& path);
  Status WriteTextFile(const std::string& path, const std::string& content);
  Result<std::string> OpenFileDialog();
  Result<std::string> SaveFileDialog(const std::string& defaultName, const std::string& format);
  int HTTPPort() const { return httpPort_; }
  std::vector<std::string> GetStartupArgs();
  void LogError(const std::string& text);
  Status SetClipboardHtml(const std::string& html, const std::string& plain);
  Result<std::string> GetClipboardHtml();
  void NewWindow();
  void WindowMinimize();
  void WindowMaximize();
  void WindowClose();
  bool IsWindowMaximized();
  void WindowStartDrag() {}

  // The operations as the window shell binds them: JSON arguments in, JSON
  // result out.
  std::vector<platform::Binding> bindings();

 private:
  platform::Window* window() const { return window_.load(); }

  AppOptions opts_;
  std::atomic<int> httpPort_{0};
  std::atomic<platform::Window*> window_{nullptr};
  std::atomic<bool> confirmedClose_{false};
  std::mutex argsMu_;
  std::vector<std::string> startupArgs_;
  struct CompactReads;
  std::unique_ptr<CompactReads> compactReads_;
};

// Builds the application object with its services: the data folder, the
// personal dictionary ("open user dict: " + cause on failure), the
// dictionary manager with its cache folder and the format registry.
Result<std::unique_ptr<App>> NewApp(AppOptions opts);

}  // namespace quillmere::app
