/*
 * Tests the application object with no real window or clipboard: fakes record what it asks for,
 * and each fixture gets its own temporary data folder. Calls go either straight to the App's
 * methods or through its bindings, which take a JSON array as text and give back JSON text, so
 * both routes are covered. The window is handed over in onStartup, and several tests check
 * behaviour on both sides of that call. The app also does work outside the calling thread, so some
 * tests poll for a result with a time limit.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "base/base64.h"
#include "base/files.h"

using namespace quillmere;
using qmtest::TempDir;
using namespace quillmere::app;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {


// Records what the application asks of the window.
class FakeWindow : public platform::Window {
 public:
  // Name and arguments are joined with one space into a single string, so a test can compare whole
  // events, e.g. "app-close-requested []". The lock is needed because the app may emit while a
  // test is polling snapshotEvents().
  void emitEvent(const std::string& name, const std::string& argsJson) override {
    std::lock_guard<std::mutex> l(mu);
    events.push_back(name + " " + argsJson);
  }
  bool pageListens(const std::string&) override { return listens; }
  void minimise() override { log("minimise"); }
  void unminimise() override { log("unminimise"); }
  void show() override { log("show"); }
  void maximise() override {
    log("maximise");
    maximised = true;
  }
  void toggleMaximise() override {
    log("toggle");
    maximised = !maximised;
  }
  bool isMaximised() override { return maximised; }
  void quit() override { log("quit"); }
  Result<std::string> openFileDialog(const platform::FileDialogOptions& o) override {
    lastDialog = o;
    return std::string("/picked/open.docx");
  }
  // An empty path with a successful result is how a cancelled dialog is reported, so it must not
  // turn into an error on its way to the page.
  Result<std::string> saveFileDialog(const platform::FileDialogOptions& o) override {
    lastDialog = o;
    return std::string("");  // cancelled
  }

  void log(const std::string& s) {
    std::lock_guard<std::mutex> l(mu);
    calls.push_back(s);
  }
  std::vector<std::string> snapshotEvents() {
    std::lock_guard<std::mutex> l(mu);
    return events;
  }
  // Guards events and calls. It is not recursive: a test that holds it to read calls must not use
  // log() or snapshotEvents() meanwhile.
  std::mutex mu;
  std::vector<std::string> events, calls;
  // Answer of pageListens(). Set it to false before the close is requested to act as a page that
  // never subscribed.
  bool listens = true;
  std::atomic<bool> maximised{false};
  platform::FileDialogOptions lastDialog;
};

class FakeClipboard : public platform::Clipboard {
 public:
  Status place(const std::string& h, const std::string& t) override {
    html = h;
    text = t;
    return {};
  }
  std::optional<std::string> readHtml() override { return html; }
  std::optional<std::string> readText() override { return text; }
  std::optional<std::string> html, text;
};

// One app with its surroundings. Member order matters: app is declared last and so destroyed
// first, while the window and clipboard it points to still exist. The window is not passed to the
// constructor; a test that needs it calls onStartup(f.window) itself.
struct Fixture {
  TempDir dir;
  FakeClipboard clipboard;
  FakeWindow window;
  std::unique_ptr<App> app;
  explicit Fixture(std::vector<std::string> args = {}) {
    AppOptions o;
    o.dataFolder = dir.path();
    o.pendingOpenFile = dir.path("pending_open.txt");
    o.args = std::move(args);
    o.clipboard = &clipboard;
    app = std::make_unique<App>(o);
  }
  // Finds a binding by name and runs it the way the page would. The value is JSON text, so a
  // returned string keeps its quotes: an empty string comes back as "\"\"". An unknown name gives
  // an error, not a crash.
  Result<std::string> call(const std::string& name, const json& args) {
    for (auto& b : app->bindings())
      if (b.name == name) return b.call(args.dump());
    return makeError("no binding " + name);
  }
};

}  // namespace

TEST(NormalizePath, Cases) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"file:///C:/Docs/a.docx", "C:/Docs/a.docx"},
      {"/C:/Docs/a.docx", "C:/Docs/a.docx"},
      {"  \"C:/Docs/a.docx\"  ", "C:/Docs/a.docx"},
      {"file:///home/u/a.docx", "/home/u/a.docx"},
      {"FILE:///home/u/My%20Notes.md", "/home/u/My Notes.md"},
      {"file://server/share/a.docx", "server/share/a.docx"},
      {"'/home/u/a b.docx'", "/home/u/a b.docx"},
      {"/home/u/100%25.md", "/home/u/100%25.md"},
      {"/x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizePath(c.in), c.want) << c.in;
}

TEST(Operations, GetStartupArgsKeepsOpenableArgumentsUnchanged) {
  // The flag and the .txt path are left out. The extension is matched without regard to case
  // (".QM", ".TSV"), and the leading space of " /a/b.docx" survives, since the arguments are
  // filtered but not normalised here.
  Fixture f({"--new-window", "C:\\X.QM", "C:\\notes.txt", " /a/b.docx", "/s/deck.pptx", "/d/t.TSV"});
  EXPECT_TRUE(f.app->GetStartupArgs().empty());  // before the window starts
  f.app->onStartup(f.window);
  EXPECT_EQ(f.app->GetStartupArgs(), (std::vector<std::string>{"C:\\X.QM", " /a/b.docx", "/s/deck.pptx", "/d/t.TSV"}));
  EXPECT_EQ(f.call("GetStartupArgs", json::array()).value(), R"(["C:\\X.QM"," /a/b.docx","/s/deck.pptx","/d/t.TSV"])");
}

TEST(Operations, WriteTextFileTurnsCrLfIntoLf) {
  Fixture f;
  const std::string path = f.dir.path("note.md");
  // Only the pair CR LF is replaced; the lone CR between b and c has to stay.
  ASSERT_TRUE(f.app->WriteTextFile(path, "a\r\nb\rc\r\n\r\nd\n").ok());
  EXPECT_EQ(base::readFile(path).value(), "a\nb\rc\n\nd\n");
  // The mode must come out as 0644, even though the atomic write goes through a new file.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // A failed save leaves the previous file as it was.
  base::setAtomicWriteLimitForTest(1);
  Status st = f.app->WriteTextFile(path, "new content");
  // Put back before the checks, so the limit covers this one save and not the writes that follow.
  base::setAtomicWriteLimitForTest(-1);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(base::readFile(path).value(), "a\nb\rc\n\nd\n");
  // Errors carry the system's text.
  auto r = f.call("WriteTextFile", json::array({f.dir.path("missing/x.md"), "x"}));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("no such file or directory"), std::string::npos) << r.error();
}

TEST(Operations, ReadFileIsBase64) {
  Fixture f;
  // The length is given because the data starts with a NUL, and a plain C string would end there,
  // leaving nothing. The five bytes 00 01 FF 70 71 encode as "AAH/" and "cHE=".
  ASSERT_TRUE(base::writeFile(f.dir.path("b.bin"), std::string("\0\x01\xffpq", 5)).ok());
  EXPECT_EQ(f.call("ReadFile", json::array({f.dir.path("b.bin")})).value(), "\"AAH/cHE=\"");
  auto missing = f.call("ReadFile", json::array({f.dir.path("none")}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "open " + f.dir.path("none") + ": no such file or directory");
}

// open() would stop at the NUL and reach "real"; every path-taking
// operation refuses the path instead, reading and writing nothing.
TEST(Operations, PathsHoldingANulAreRefused) {
  Fixture f;
  ASSERT_TRUE(base::writeFile(f.dir.path("real"), "secret").ok());
  const std::string in = f.dir.path("real");
  const std::string out = f.dir.path("out");
  // Builds e.g. "real", NUL, ".md". The extension behind the NUL still selects the operation's
  // format, so each case gets as far as its own path handling. The NUL is added as a one-character
  // string because appending the literal "\0" would add nothing.
  auto nul = [](const std::string& p, const char* ext) { return p + std::string(1, '\0') + ext; };
  const json doc = json::parse(R"({"blocks":[{"type":"paragraph","inlines":[{"content":"x"}]}]})");
  struct Case {
    const char* op;
    json args;
  } cases[] = {
      {"OpenFile", json::array({nul(in, ".md")})},
      {"OpenFile", json::array({nul(in, ".pdf")})},
      {"ReadFile", json::array({nul(in, ".md")})},
      {"ReadXLSX", json::array({nul(in, ".xlsx")})},
      {"WriteTextFile", json::array({nul(out, ".md"), "x"})},
      {"WriteDocument", json::array({nul(out, ".docx"), "docx", doc})},
      {"WriteXLSX", json::array({nul(out, ".xlsx"), R"({"sheets":[{"name":"S","cells":{}}]})"})},
      {"WritePPTX", json::array({nul(out, ".pptx"), R"({"slides":[{"title":"t","shapes":[]}]})"})},
  };
  for (const auto& c : cases) {
    auto r = f.call(c.op, c.args);
    ASSERT_FALSE(r.ok()) << c.op << " " << c.args.dump();
    EXPECT_NE(r.error().find("path holds a NUL character"), std::string::npos) << c.op << ": " << r.error();
  }
  // A write cut short at the NUL would have created this very file.
  EXPECT_FALSE(base::fileExists(out));
}

TEST(Operations, LogErrorAppendsLines) {
  Fixture f;
  // Logging works before onStartup, and each message gets one newline.
  f.app->LogError("MOUNT_OK");
  EXPECT_TRUE(f.call("LogError", json::array({"window.error: boom"})).ok());
  EXPECT_EQ(base::readFile(f.dir.path("boot.log")).value(), "MOUNT_OK\nwindow.error: boom\n");
  // Failures are ignored.
  AppOptions o;
  o.dataFolder = f.dir.path("no/such/folder");
  App other(o);
  other.LogError("lost");
  EXPECT_FALSE(base::fileExists(f.dir.path("no/such/folder/boot.log")));
}

TEST(Operations, DialogsNeedTheWindowAndCarryTitlesAndFilters) {
  Fixture f;
  // No window exists yet, so both dialogs must fail with an error and not reach for one.
  EXPECT_EQ(f.app->OpenFileDialog().error(), "app not started");
  EXPECT_EQ(f.app->SaveFileDialog("a", "docx").error(), "app not started");
  EXPECT_EQ(f.call("SaveFileDialog", json::array({"", "docx"})).error(), "app not started");
  f.app->onStartup(f.window);

  EXPECT_EQ(f.call("OpenFileDialog", json::array()).value(), "\"/picked/open.docx\"");
  EXPECT_EQ(f.window.lastDialog.title, "打开文件");
  ASSERT_EQ(f.window.lastDialog.filters.size(), 3u);
  EXPECT_EQ(f.window.lastDialog.filters[0].name, "Office 文档 (*.docx;*.doc;*.md;*.markdown;*.xlsx;*.xls;*.pptx;*.ppt)");
  EXPECT_EQ(f.window.lastDialog.filters[0].pattern, "*.docx;*.doc;*.md;*.markdown;*.xlsx;*.xls;*.pptx;*.ppt");
  EXPECT_EQ(f.window.lastDialog.filters[1].pattern, "*.pdf");
  EXPECT_EQ(f.window.lastDialog.filters[2].name, "所有文件 (*.*)");

  // The format is lower-cased and added to the name as its extension, and an empty name becomes
  // "untitled". A format without a filter of its own, such as "md", still gets its extension but
  // falls back to the all-files filter.
  struct Case {
    const char* name;
    const char* format;
    const char* defaultName;
    const char* filter;
    const char* pattern;
  } cases[] = {
      {"", "docx", "untitled.docx", "Word 文档 (*.docx)", "*.docx"},
      {"report", "DOC", "report.doc", "Word 97-2003 (*.doc)", "*.doc"},
      {"r", "Pdf", "r.pdf", "PDF 文件 (*.pdf)", "*.pdf"},
      {"r", "wps", "r.wps", "WPS 文档 (*.wps)", "*.wps"},
      {"notes", "md", "notes.md", "所有文件 (*.*)", "*.*"},
  };
  for (const auto& c : cases) {
    auto r = f.call("SaveFileDialog", json::array({c.name, c.format}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), "\"\"");  // the fake cancels
    EXPECT_EQ(f.window.lastDialog.title, "另存为");
    EXPECT_EQ(f.window.lastDialog.defaultName, c.defaultName);
    ASSERT_EQ(f.window.lastDialog.filters.size(), 1u);
    EXPECT_EQ(f.window.lastDialog.filters[0].name, c.filter);
    EXPECT_EQ(f.window.lastDialog.filters[0].pattern, c.pattern);
  }
}

TEST(Operations, ClipboardPayloads) {
  Fixture f;
  ASSERT_TRUE(f.app->SetClipboardHtml("<b>x</b>", "x").ok());
  EXPECT_EQ(*f.clipboard.html, "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
  EXPECT_EQ(*f.clipboard.text, "x");
  EXPECT_EQ(f.app->GetClipboardHtml().value(), "<b>x</b>");

  // When one of the two forms is empty the other stands in for it: plain text is wrapped as the
  // HTML fragment, and HTML is placed as text with its tags kept.
  ASSERT_TRUE(f.app->SetClipboardHtml("", "plain only").ok());
  EXPECT_EQ(*f.clipboard.html, "<html><body><!--StartFragment-->plain only<!--EndFragment--></body></html>");
  EXPECT_EQ(*f.clipboard.text, "plain only");
  ASSERT_TRUE(f.app->SetClipboardHtml("<i>h</i>", "").ok());
  EXPECT_EQ(*f.clipboard.text, "<i>h</i>");

  // With no HTML on the clipboard the plain text is returned as it is, without escaping. With
  // neither form the result is an empty string, not an error.
  f.clipboard.html = std::nullopt;
  f.clipboard.text = "<not html> & text";
  EXPECT_EQ(f.app->GetClipboardHtml().value(), "<not html> & text");
  f.clipboard.text = std::nullopt;
  EXPECT_EQ(f.call("GetClipboardHtml", json::array()).value(), "\"\"");
}

TEST(Lifecycle, WindowCommandsAndTheCloseVeto) {
  Fixture f;
  EXPECT_FALSE(f.app->IsWindowMaximized());
  // Must leave no trace: if this early call already counted as permission to close, the veto
  // checked further down would not happen.
  f.app->WindowClose();  // nothing before start-up
  EXPECT_FALSE(f.app->onBeforeClose());
  f.app->onStartup(f.window);
  f.app->WindowMaximize();
  EXPECT_TRUE(f.app->IsWindowMaximized());
  EXPECT_EQ(f.call("IsWindowMaximized", json::array()).value(), "true");
  f.app->WindowMaximize();
  EXPECT_FALSE(f.app->IsWindowMaximized());
  f.app->WindowMinimize();

  EXPECT_TRUE(f.app->onBeforeClose());  // refused, the page is asked
  EXPECT_EQ(f.window.snapshotEvents(), (std::vector<std::string>{"app-close-requested []"}));
  // WindowClose is the page's consent. It calls quit on the window and lets the next onBeforeClose
  // through, where true means the close is refused.
  f.app->WindowClose();
  EXPECT_FALSE(f.app->onBeforeClose());
  EXPECT_EQ(f.window.calls, (std::vector<std::string>{"toggle", "toggle", "minimise", "quit"}));
}

// A page that does not listen could never answer the close request, so a veto would leave a window
// that cannot be closed. Hence no veto and no event.
TEST(Lifecycle, CloseIsAllowedWhenThePageNeverListened) {
  Fixture f;
  f.window.listens = false;
  f.app->onStartup(f.window);
  EXPECT_FALSE(f.app->onBeforeClose());
  EXPECT_TRUE(f.window.snapshotEvents().empty());
}

TEST(Lifecycle, HandedOverPathsReachThePageOneByOne) {
  Fixture f;
  ASSERT_TRUE(appendPendingOpens(f.dir.path("pending_open.txt"), {"/early.docx"}).ok());
  f.app->onStartup(f.window);  // drops what came before the window
  EXPECT_EQ(base::readFile(f.dir.path("pending_open.txt")).value(), "");
  ASSERT_TRUE(appendPendingOpens(f.dir.path("pending_open.txt"), {"/tmp/A.DOCX", "/b c.md\r"}).ok());
  std::vector<std::string> events;
  // The file is picked up in the background, so wait for both events, at most 100 times 50 ms,
  // about five seconds. Each path has its own event, and the CR at the end of the second line is
  // removed.
  for (int i = 0; i < 100 && events.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    events = f.window.snapshotEvents();
  }
  EXPECT_EQ(events, (std::vector<std::string>{R"(second-instance-open [["/tmp/A.DOCX"]])",
                                              R"(second-instance-open [["/b c.md"]])"}));
  EXPECT_TRUE(f.window.isMaximised());
  std::lock_guard<std::mutex> l(f.window.mu);
  // The first path maximises the window; the second finds it maximised already and only brings it
  // back, so "maximise" appears once.
  EXPECT_EQ(f.window.calls, (std::vector<std::string>{"unminimise", "show", "maximise", "unminimise", "show"}));
}

TEST(Bindings, EveryOperationIsBoundOnItsThread) {
  Fixture f;
  std::map<std::string, platform::RunOn> seen;
  for (auto& b : f.app->bindings()) seen[b.name] = b.runOn;
  // The lookups use at(), which throws for a missing name, so a binding that was dropped or
  // renamed fails the test as surely as one on the wrong thread.
  for (const char* onWindow : {"OpenFileDialog", "SaveFileDialog", "SetClipboardHtml", "GetClipboardHtml",
                               "WindowMinimize", "WindowMaximize", "WindowClose", "IsWindowMaximized",
                               "WindowStartDrag"})
    EXPECT_EQ(seen.at(onWindow), platform::RunOn::WindowThread) << onWindow;
  for (const char* onWorker : {"ReadFile", "WriteTextFile", "HTTPPort", "GetStartupArgs", "LogError", "NewWindow"})
    EXPECT_EQ(seen.at(onWorker), platform::RunOn::Worker) << onWorker;
}

TEST(Operations, NewWindowStartsTheExecutableWithTheFlag) {
  TempDir dir;
  const std::string script = dir.path("fake-exe.sh");
  // The script stands in for the executable and writes its arguments to a file beside itself. It
  // needs mode 0755 to be started at all.
  ASSERT_TRUE(base::writeFile(script, "#!/bin/sh\necho \"$@\" > \"$0.args\"\n", 0755).ok());
  AppOptions o;
  o.dataFolder = dir.path();
  o.executablePath = script;
  App a(o);
  a.NewWindow();
  std::string args;
  // The child runs on its own, so its output is awaited for up to about four seconds. The shell
  // creates the file before echo fills it, which is why an empty read counts as not ready.
  for (int i = 0; i < 200 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    args = base::readFile(script + ".args").ok() ? base::readFile(script + ".args").value() : "";
  }
  EXPECT_EQ(args, "--new-window\n");
  // A missing executable does nothing (and does not fail).
  o.executablePath = dir.path("missing");
  App b(o);
  b.NewWindow();
}

// The bound ReadXLSX with {"compact": 1}: a read in pieces, each asking for
// the next by the text it carries; WriteXLSX takes the workbook as its JSON
// text or as the object itself.
TEST(Operations, AWorkbookIsReadInPiecesAndWrittenFromAnObject) {
  Fixture f;
  const std::string path = f.dir.path("book.xlsx");
  json cells = json::object();
  // Cell keys are "row-column", counted from zero. Only row 0 is bold, which gives the compact
  // form one style to list, and 3000 rows are enough to make it split the read.
  for (int r = 0; r < 3000; ++r) cells[std::to_string(r) + "-0"] = {{"value", "row " + std::to_string(r)}, {"bold", r == 0}};
  json book = {{"sheets", json::array({{{"name", "Long"}, {"cells", cells}}})}};
  // The object form, as the page sends it.
  auto written = f.call("WriteXLSX", json::array({path, book}));
  ASSERT_TRUE(written.ok()) << written.error();
  json first = json::parse(f.call("ReadXLSX", json::array({path, {{"compact", 1}}})).value());
  EXPECT_EQ(first["sheets"][0]["name"], "Long");
  EXPECT_EQ(first["styles"][0], json({{"bold", true}}));
  size_t rows = first["cells"].size(), pieces = 1;
  ASSERT_TRUE(first.contains("next"));
  std::string next = first["next"];
  // The text in "next" belongs to the path it was issued for. Using it with another path fails,
  // and must not end the open read, which the loop below carries on.
  EXPECT_EQ(f.call("ReadXLSX", json::array({f.dir.path("other.xlsx"), {{"compact", 1}, {"next", next}}})).error(),
            "read file: " + f.dir.path("other.xlsx") + ": the read is no longer open");
  while (!next.empty()) {
    auto r = f.call("ReadXLSX", json::array({path, {{"compact", 1}, {"next", next}}}));
    ASSERT_TRUE(r.ok()) << r.error();
    json piece = json::parse(r.value());
    rows += piece["cells"].size();
    ++pieces;
    // The last piece has no "next", so the default "" ends the loop. The total of 3000 shows that
    // no row was lost or sent twice along the way.
    next = piece.value("next", "");
  }
  EXPECT_EQ(rows, 3000u);
  EXPECT_GT(pieces, 1u);
  // The last piece ended the read.
  EXPECT_FALSE(f.call("ReadXLSX", json::array({path, {{"compact", 1}, {"next", first["next"]}}})).ok());
  // The text form still reads as the Part's JSON.
  json part = json::parse(json::parse(f.call("ReadXLSX", json::array({path})).value()).get<std::string>());
  // The bound result is a JSON string that itself holds JSON, hence the two parses. Unlike the
  // compact styles, this form spells out unset properties such as italic.
  EXPECT_EQ(part["sheets"][0]["cells"]["2999-0"]["value"], "row 2999");
  EXPECT_EQ(part["sheets"][0]["cells"]["0-0"]["italic"], false);
  // And the text form of the write.
  EXPECT_TRUE(f.call("WriteXLSX", json::array({path, book.dump()})).ok());
  EXPECT_EQ(f.call("WriteXLSX", json::array({path, {{"sheets", json::array()}}})).error(), "empty workbook");
}
