/*
 * Carries out what the page asks of the program: opening and saving documents, spell checking,
 * dialogs, clipboard and window control. NewApp assembles the services, onStartup stores the
 * window and starts the thread that passes on files handed over later, and bindings() wraps the
 * operations as functions from a JSON argument list to JSON text. Bindings run on worker threads
 * or on the window's thread, so state they share is atomic or behind a mutex. Most operations hand
 * the real work to the parser, renderer, dictionary or platform code and turn its errors into
 * results.
 */
#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/clipboard_html.h"
#include "app/startup.h"
#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/percent.h"
#include "core/document.h"
#include "core/json.h"
#include "dict/json.h"
#include "dict/manager.h"
#include "dict/service.h"
#include "dict/userdict/store.h"
#include "parser/pptx/deck.h"
#include "parser/registry.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"
#include "renderer/render.h"

namespace quillmere::app {


namespace {



// readlink doesn't terminate the text it writes, so the string is built from the returned length.
// On failure the path is empty, and NewWindow then does nothing.
std::string exePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

using ojson = nlohmann::ordered_json;

template <class J>
std::string dump(const J& j) {
  // Invalid UTF-8 in file names or document text is replaced by U+FFFD; the library's default
  // handler would throw instead.
  return j.dump(-1, ' ', false, J::error_handler_t::replace);
}

// The page's arguments: a missing or non-text value reads as "".
std::string argText(const ojson& args, size_t i) {
  return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string();
}
// A missing or non-numeric value reads as 0, and a fraction is cut off: 3.7 gives 3.
long long argInt(const ojson& args, size_t i) {
  if (i < args.size() && args[i].is_number()) return args[i].get<long long>();
  return 0;
}

// Arguments of the form ["<path>", {...}]: the path, and the object's own
// text (not checked here: its reader checks it).
std::optional<std::pair<std::string, std::string_view>> pathAndObject(std::string_view args) {
  // Scans only the path and the outer brackets, so a large object is never parsed here. The
  // returned view points into args, which must outlive it. For ["/a.xlsx",{"s":1}] the path is the
  // quoted text at 1 to 9 and the object the seven characters from 11. Any other shape gives
  // nullopt, and the caller falls back to a full parse.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = 0;
  auto skip = [&] {
    while (i < args.size() && space(args[i])) ++i;
  };
  skip();
  if (i >= args.size() || args[i] != '[') return std::nullopt;
  ++i;
  skip();
  if (i >= args.size() || args[i] != '"') return std::nullopt;
  // A backslash skips the character after it, so an escaped quote doesn't end the string. That
  // step may jump past the end of the text, which the size check after the loop catches.
  const size_t from = i++;
  while (i < args.size() && args[i] != '"') i += args[i] == '\\' ? 2 : 1;
  if (i >= args.size()) return std::nullopt;
  // The slice includes both quotes, so the JSON parser sees a complete string and resolves its
  // escapes.
  auto path = core::ParseJson(args.substr(from, ++i - from));
  if (!path.ok() || !path.value().is_string()) return std::nullopt;
  skip();
  if (i >= args.size() || args[i] != ',') return std::nullopt;
  ++i;
  skip();
  if (i >= args.size() || args[i] != '{') return std::nullopt;
  // The closing bracket is looked for from the end, past trailing white space, which avoids
  // walking through the object to find where it stops.
  size_t end = args.size();
  while (end > i && space(args[end - 1])) --end;
  if (end <= i || args[end - 1] != ']') return std::nullopt;
  --end;
  while (end > i && space(args[end - 1])) --end;
  return std::make_pair(path.value().get<std::string>(), args.substr(i, end - i));
}

// The answer of operations that have nothing to return; a binding must always give valid JSON.
Result<std::string> okNull() { return std::string("null"); }
Result<std::string> fromStatus(const Status& st) {
  if (!st.ok()) return makeError(st.error());
  return okNull();
}
// The text becomes a JSON string, quoted and escaped. Results that are JSON already must not pass
// through here, or the page would get them as a string.
Result<std::string> fromText(const Result<std::string>& r) {
  if (!r.ok()) return makeError(r.error());
  return dump(ojson(r.value()));
}

}  // namespace

std::string normalizePath(std::string_view path) {
  std::string_view p = trimPathArg(path);
  std::string out;
  std::string lower = base::toLowerAscii(p.substr(0, 7));
  if (lower == "file://") {
    // The URI's path keeps its leading "/" (file:///home/a → /home/a).
    out = base::percentDecodeLenient(p.substr(7));
  } else {
    out = std::string(p);
  }
  if (out.size() > 2 && out[0] == '/' && out[2] == ':') out.erase(0, 1);
  return std::string(base::trimAscii(out));
}

// The extensions are compared whole: "a.DOCX" with ".docx" stays as it is, "a.md" becomes
// "a.md.docx". No separator is added, so ext has to bring its own dot.
std::string documentTargetPath(const std::string& path, const std::string& ext) {
  if (base::equalsFoldAscii(parser::Extension(path), ext)) return path;
  return path + ext;
}

// The data folder is made first because the dictionary store opens inside it. Any dict or registry
// the caller put in opts is replaced here, and opts is moved into the App only at the end, since
// the steps before still read it.
Result<std::unique_ptr<App>> NewApp(AppOptions opts) {
  (void)base::makeDirs(opts.dataFolder, 0755);
  // Writes cut short by a kill (a dictionary cache, a saved copy) leave
  // their temporaries in the program's folders.
  base::removeStaleTemporaries(opts.dataFolder);
  auto store = dict::userdict::Store::Open(base::joinPath(opts.dataFolder, "userdict.sqlite"));
  if (!store.ok()) return makeError("open user dict: " + store.error());
  std::shared_ptr<dict::userdict::Store> shared(std::move(store.value()));
  std::shared_ptr<dict::Manager> manager = dict::NewManager(shared);
  manager->SetCacheDir(opts.dataFolder);
  opts.dict = manager;
  opts.registry = parser::NewRegistry();
  return std::make_unique<App>(std::move(opts));
}

App::App(AppOptions opts) : opts_(std::move(opts)), compactReads_(std::make_unique<CompactReads>()) {
  if (opts_.executablePath.empty()) opts_.executablePath = exePath();
}

App::~App() = default;

void App::onStartup(platform::Window& win) {
  {
    // GetStartupArgs is bound to a worker thread, so the list is written and read under this lock.
    std::lock_guard<std::mutex> lock(argsMu_);
    startupArgs_ = opts_.args;
  }
  // Stored before the poller starts, because its windowReady test looks for a non-null window and
  // its open callback uses the pointer without a further check.
  window_ = &win;
  // Paths handed over before the window existed are dropped.
  (void)clearPendingOpens(opts_.pendingOpenFile);
  PollerOptions poll;
  poll.file = opts_.pendingOpenFile;
  poll.windowReady = [this] { return window() != nullptr; };
  poll.open = [this](const std::string& path) {
    platform::Window* w = window();
    // The payload is the list of event arguments, and its one argument is itself a list of paths:
    // [["/home/a/x.docx"]].
    w->emitEvent("second-instance-open", dump(ojson::array({ojson::array({path})})));
    w->unminimise();
    w->show();
    if (!w->isMaximised()) w->maximise();
  };
  // The thread captures its own copy of poll, as this function returns while the polling goes on.
  std::thread([poll] { pollPendingOpens(poll); }).detach();
}

void App::onPageLoaded() { markBootOk(); }

bool App::onBeforeClose() {
  // Closing takes two rounds. The first is refused and the page is told; once the page agrees it
  // calls WindowClose, which sets this flag, and the next round passes.
  if (confirmedClose_) return false;
  platform::Window* w = window();
  // Without a listener (the page failed to start) nobody could ever confirm
  // the close, so it is allowed.
  if (!w || !w->pageListens("app-close-requested")) return false;
  w->emitEvent("app-close-requested", "[]");
  return true;
}

Result<OpenResult> App::OpenFile(const std::string& rawPath) {
  const std::string path = normalizePath(rawPath);
  if (Status ok = base::checkPath(path); !ok.ok()) return makeError(ok.error());
  // The result is built as text in one string, piece by piece, and finish() closes it. A PDF gives
  // {"document":null,"warnings":[],"path":"..."}. When a step fails, the half-built text is
  // dropped and only the error is returned.
  std::string out = "{\"document\":";
  auto finish = [&](const std::optional<std::string>& raw) {
    out += ",\"path\":";
    core::AppendJsonString(out, path);
    if (raw) {
      out += ",\"rawContent\":";
      core::AppendJsonString(out, base::base64Encode(*raw));
    }
    out += '}';
    return OpenResult{std::move(out)};
  };
  // Answered before readFile, so the file's content is never loaded here.
  if (base::endsWithFoldAscii(path, ".pdf")) {
    // The page reads PDF files itself.
    out += "null,\"warnings\":[]";
    return finish(std::nullopt);
  }
  auto data = base::readFile(path);
  if (!data.ok()) return makeError(data.error());
  const bool rawText = base::endsWithFoldAscii(path, ".md") || base::endsWithFoldAscii(path, ".markdown") ||
                       base::endsWithFoldAscii(path, ".mdx") || base::endsWithFoldAscii(path, ".html") ||
                       base::endsWithFoldAscii(path, ".htm");
  parser::Registry* reg = registry();
  // Markdown and HTML go to the page as raw content alone when no registered reader takes the
  // path. When one does, the page gets both the document and the raw bytes.
  if (rawText && !(reg && reg->PickByPath(path))) {
    out += "null,\"warnings\":[]";
    return finish(data.value());
  }
  if (!reg) return makeError("unsupported format: " + path);
  // The document's JSON as the reader writes it: readers that can (.xls,
  // .doc) never hold the whole model, which for a large workbook is many
  // times the file's size.
  auto warnings = reg->WriteJson(path, data.value(), [&](std::string_view piece) { out.append(piece); });
  if (!warnings.ok()) return makeError(warnings.error());
  out += ",\"warnings\":";
  core::AppendWarnings(out, warnings.value());
  if (rawText) return finish(data.value());
  return finish(std::nullopt);
}

Status App::WriteDocument(const std::string& path, const std::string& format, const core::Document& doc) {
  // Rendering is completed in memory before the target is touched, so a document that can't be
  // rendered leaves an existing file as it was.
  auto rendered = renderer::RenderToBytes(doc, format);
  if (!rendered.ok()) return makeError(rendered.error());
  return base::atomicReplace(documentTargetPath(path, rendered.value().ext), rendered.value().bytes, 0644);
}

Result<std::string> App::ReadXLSX(const std::string& path) { return parser::xlsx::ReadXLSX(path); }

// The open compact reads, by token. The outer mutex guards the map, the random generator and each
// read's time of use; a read's own mutex guards its parser state. The shared pointer lets a read
// that is dropped from the map finish the piece it is working on.
struct App::CompactReads {
  struct Read {
    std::string path;
    std::unique_ptr<parser::xlsx::CompactRead> read;
    std::chrono::steady_clock::time_point used;
    std::mutex mu;  // one piece at a time
  };
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Read>> reads;
  std::mt19937_64 random{std::random_device{}()};
};

// Works in three stages: find the read or open a new one, produce one piece, then drop the read or
// attach the token for the next piece. The map's lock is not held while a file is opened or a
// piece produced, so a slow workbook doesn't hold up the others.
Result<std::string> App::ReadXLSXPiece(const std::string& path, const std::string& next) {
  constexpr auto kIdle = std::chrono::minutes(2);
  constexpr size_t kMaxReads = 8;
  using Clock = std::chrono::steady_clock;
  CompactReads& all = *compactReads_;
  std::shared_ptr<CompactReads::Read> r;
  std::string token = next;
  {
    std::lock_guard<std::mutex> lock(all.mu);
    const auto now = Clock::now();
    for (auto it = all.reads.begin(); it != all.reads.end();)
      it = now - it->second->used > kIdle ? all.reads.erase(it) : std::next(it);
    // Idle reads were removed just before, so a token unused for more than two minutes fails here
    // even if it is the one asked for. The path must match as well: a token is good only for the
    // file it was issued for.
    if (!next.empty()) {
      auto it = all.reads.find(next);
      if (it == all.reads.end() || it->second->path != path)
        return makeError("read file: " + path + ": the read is no longer open");
      r = it->second;
      r->used = now;
    }
  }
  if (!r) {
    auto read = parser::xlsx::CompactRead::Open(path, {});
    if (!read.ok()) return makeError(read.error());
    r = std::make_shared<CompactReads::Read>();
    r->path = path;
    r->read = std::move(read).value();
    std::lock_guard<std::mutex> lock(all.mu);
    r->used = Clock::now();
    // Makes room before inserting: with eight reads open, the one unused for longest goes, leaving
    // seven and then eight again.
    while (all.reads.size() >= kMaxReads) {
      auto oldest = all.reads.begin();
      for (auto it = all.reads.begin(); it != all.reads.end(); ++it)
        if (it->second->used < oldest->second->used) oldest = it;
      all.reads.erase(oldest);
    }
    // Sixteen hex digits and the terminator. Zero padding keeps every token at the same length,
    // and the loop draws again in the unlikely case that the token is taken.
    char buf[17];
    do {
      std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(all.random()));
    } while (all.reads.count(buf));
    token = buf;
    all.reads.emplace(token, r);
  }
  // Only a starting value, always overwritten under the lock below.
  Result<std::string> piece = makeError("");
  bool done = false;
  {
    // Two requests with the same token take turns here, since next() and done() must see the same
    // state of the read.
    std::lock_guard<std::mutex> lock(r->mu);
    piece = r->read->next();
    done = r->read->done();
  }
  // A finished or failed read is released at once instead of waiting for the idle limit. Erasing a
  // token that another call has already removed does nothing.
  if (!piece.ok() || done) {
    std::lock_guard<std::mutex> lock(all.mu);
    all.reads.erase(token);
  }
  if (!piece.ok()) return piece;
  if (!done) {
    std::string& text = piece.value();
    // The piece is a JSON object, so its closing brace is taken off and put back after the new
    // member: {"a":1} becomes {"a":1,"next":"..."}. This relies on the piece ending in the brace
    // and having at least one member.
    text.pop_back();
    text += ",\"next\":";
    core::AppendJsonString(text, token);
    text += '}';
  }
  return piece;
}

Status App::WriteXLSX(const std::string& path, std::string_view workbookJson) {
  return parser::xlsx::WriteXLSX(path, workbookJson);
}

Status App::WritePPTX(const std::string& path, const std::string& deckJson) {
  return parser::pptx::WritePPTX(path, deckJson);
}

std::string App::SpellCheck(const std::string& text, const std::string& lang) {
  dict::DictService* d = dictService();
  // Without a dictionary the page gets an empty list, the same as for text without errors. Suggest
  // answers null in that case, and LearnWord reports an error because the word would be lost.
  if (!d) return "[]";
  d->EnsureLoaded();
  return dump(dict::toJson(d->SpellCheck(text, lang)));
}

std::string App::Suggest(const std::string& word, const std::string& lang, long long n) {
  dict::DictService* d = dictService();
  if (!d) return "null";
  d->EnsureLoaded();
  return dump(dict::toJson(d->Suggest(word, lang, n)));
}

Status App::LearnWord(const std::string& word, const std::string& lang, const std::string& source) {
  dict::DictService* d = dictService();
  if (!d) return makeError("dictionary not available");
  return d->LearnUserWord(word, lang, source);
}

Result<std::string> App::ReadFile(const std::string& path) {
  auto data = base::readFile(path);
  if (!data.ok()) return makeError(data.error());
  // The bytes may be anything, and a JSON string can't carry arbitrary bytes, so they travel as
  // base64.
  return base::base64Encode(data.value());
}

Status App::WriteTextFile(const std::string& path, const std::string& content) {
  std::string text;
  text.reserve(content.size());
  for (size_t i = 0; i < content.size(); ++i) {
    // Drops a carriage return only when a line feed follows, so "a\r\nb" is written as "a\nb"
    // while a lone "\r" stays.
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    text += content[i];
  }
  return base::atomicReplace(path, text, 0644);
}

Result<std::string> App::OpenFileDialog() {
  platform::Window* w = window();
  if (!w) return makeError("app not started");
  platform::FileDialogOptions o;
  o.title = "打开文件";
  o.filters = {
      {"Office 文档 (*.docx;*.doc;*.md;*.markdown;*.xlsx;*.xls;*.pptx;*.ppt)",
       "*.docx;*.doc;*.md;*.markdown;*.xlsx;*.xls;*.pptx;*.ppt"},
      {"PDF 文件 (*.pdf)", "*.pdf"},
      {"所有文件 (*.*)", "*.*"},
  };
  return w->openFileDialog(o);
}

Result<std::string> App::SaveFileDialog(const std::string& defaultName, const std::string& format) {
  platform::Window* w = window();
  if (!w) return makeError("app not started");
  const std::string fmt = base::toLowerAscii(format);
  platform::FileDialogOptions o;
  o.title = "另存为";
  // The format in lower case is always appended, so defaultName should come without an extension:
  // "report" and "DOCX" give "report.docx".
  o.defaultName = (defaultName.empty() ? std::string("untitled") : defaultName) + "." + fmt;
  if (fmt == "docx")
    o.filters = {{"Word 文档 (*.docx)", "*.docx"}};
  else if (fmt == "doc")
    o.filters = {{"Word 97-2003 (*.doc)", "*.doc"}};
  else if (fmt == "pdf")
    o.filters = {{"PDF 文件 (*.pdf)", "*.pdf"}};
  else if (fmt == "wps")
    o.filters = {{"WPS 文档 (*.wps)", "*.wps"}};
  else
    o.filters = {{"所有文件 (*.*)", "*.*"}};
  return w->saveFileDialog(o);
}

// The stored list isn't consumed, so each call gives the same answer: the arguments that
// isOpenableArg accepts, in command-line order.
std::vector<std::string> App::GetStartupArgs() {
  std::lock_guard<std::mutex> lock(argsMu_);
  std::vector<std::string> out;
  for (const auto& a : startupArgs_)
    if (isOpenableArg(a)) out.push_back(a);
  return out;
}

void App::LogError(const std::string& text) {
  (void)base::appendFile(base::joinPath(opts_.dataFolder, "boot.log"), text + "\n", 0644);
}

Status App::SetClipboardHtml(const std::string& html, const std::string& plain) {
  if (!opts_.clipboard) return makeError("open clipboard failed");
  // Each form stands in for the other when that one is empty, so a paste finds content whichever
  // kind it asks for.
  const std::string& fragment = html.empty() ? plain : html;
  const std::string& text = plain.empty() ? html : plain;
  return opts_.clipboard->place(htmlClipboardText(fragment), text);
}

Result<std::string> App::GetClipboardHtml() {
  if (!opts_.clipboard) return makeError("open clipboard failed");
  // HTML is preferred, then plain text. A clipboard with neither gives empty text and not an
  // error.
  if (auto html = opts_.clipboard->readHtml()) return extractFragment(*html);
  if (auto text = opts_.clipboard->readText()) return *text;
  return std::string();
}

void App::NewWindow() {
  const std::string exe = opts_.executablePath;
  if (exe.empty()) return;
  // Built before forking: the child may only call async-signal-safe functions.
  const char* argv[] = {exe.c_str(), "--new-window", nullptr};
  // Forks twice: the child forks the new instance and exits straight away, and this process waits
  // only for that short-lived child.
  pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    // The grandchild is adopted by init, so no zombie is left behind and
    // nobody waits for the new instance.
    if (::fork() == 0) {
      ::setsid();
      // The new instance inherits none of this one's descriptors, also none
      // that a library opened without close-on-exec.
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execv(argv[0], const_cast<char* const*>(argv));
    }
    ::_exit(0);
  }
  int status = 0;
  // A signal can interrupt the wait, and without the retry the child would be left as a zombie.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void App::WindowMinimize() {
  if (auto* w = window()) w->minimise();
}
void App::WindowMaximize() {
  if (auto* w = window()) w->toggleMaximise();
}
void App::WindowClose() {
  platform::Window* w = window();
  if (!w) return;
  // Set before quit(), so that a close request coming from it is let through by onBeforeClose and
  // the page isn't asked again.
  confirmedClose_ = true;
  w->quit();
}
bool App::IsWindowMaximized() {
  auto* w = window();
  return w ? w->isMaximised() : false;
}

std::vector<platform::Binding> App::bindings() {
  using platform::RunOn;
  using Call = std::function<Result<std::string>(const ojson&)>;
  std::vector<platform::Binding> out;
  auto add = [&out](const char* name, RunOn on, Call fn) {
    // fn is captured by value because the binding outlives this call. Bad JSON or arguments that
    // aren't a list are refused here, so the operations can rely on getting an array.
    out.push_back({name, on, [fn](const std::string& argsJson) -> Result<std::string> {
                     // Kept in the page's key order: the document decoder
                     // recognises kinds by the keys present.
                     auto parsed = core::ParseJson(argsJson);
                     if (!parsed.ok()) return makeError(parsed.error());
                     if (!parsed.value().is_array()) return makeError("arguments are not a list");
                     return fn(parsed.value());
                   }});
  };
  // File and dictionary work runs on a worker so that the window stays responsive; dialogs, the
  // clipboard and window control run on the window's thread.
  const RunOn W = RunOn::Worker, M = RunOn::WindowThread;
  add("OpenFile", W, [this](const ojson& a) -> Result<std::string> {
    auto r = OpenFile(argText(a, 0));
    if (!r.ok()) return makeError(r.error());
    // The result is JSON text already and is moved out as it is, since it can be as large as the
    // document.
    return std::move(r.value().json);
  });
  add("WriteDocument", W, [this](const ojson& a) -> Result<std::string> {
    // A missing third argument is passed on as JSON null, which leaves the verdict to the decoder.
    auto doc = core::DecodeDocumentValue(a.size() > 2 ? a[2] : ojson());
    if (!doc.ok()) return makeError(doc.error());
    return fromStatus(WriteDocument(argText(a, 0), argText(a, 1), doc.value()));
  });
  add("ReadXLSX", W, [this](const ojson& a) -> Result<std::string> {
    // Options {"compact": 1, "next": ...}: the compact form's pieces.
    if (a.size() > 1 && a[1].is_object() && a[1].contains("compact")) {
      auto next = a[1].find("next");
      // Without a text value for "next" the token is empty, which opens a new read. The pieces go
      // out as JSON objects, while the plain form below sends the workbook as a JSON string.
      return ReadXLSXPiece(argText(a, 0), next != a[1].end() && next->is_string() ? next->get<std::string>() : "");
    }
    return fromText(ReadXLSX(argText(a, 0)));
  });
  // The workbook comes as its JSON text (the Part's form) or as the JSON
  // object itself, which is written from the arguments' own text: a large
  // workbook is neither unescaped nor copied first.
  out.push_back({"WriteXLSX", W, [this](const std::string& argsJson) -> Result<std::string> {
                   // Pushed directly and not through add(), which would parse all the arguments
                   // first. The view in given->second points into argsJson, which lives until this
                   // call returns.
                   if (auto given = pathAndObject(argsJson)) return fromStatus(WriteXLSX(given->first, given->second));
                   auto parsed = core::ParseJson(argsJson);
                   if (!parsed.ok()) return makeError(parsed.error());
                   if (!parsed.value().is_array()) return makeError("arguments are not a list");
                   return fromStatus(WriteXLSX(argText(parsed.value(), 0), argText(parsed.value(), 1)));
                 }});
  add("WritePPTX", W, [this](const ojson& a) { return fromStatus(WritePPTX(argText(a, 0), argText(a, 1))); });
  add("SpellCheck", W,
      [this](const ojson& a) -> Result<std::string> { return SpellCheck(argText(a, 0), argText(a, 1)); });
  add("Suggest", W, [this](const ojson& a) -> Result<std::string> {
    return Suggest(argText(a, 0), argText(a, 1), argInt(a, 2));
  });
  add("LearnWord", W,
      [this](const ojson& a) { return fromStatus(LearnWord(argText(a, 0), argText(a, 1), argText(a, 2))); });
  add("ReadFile", W, [this](const ojson& a) { return fromText(ReadFile(argText(a, 0))); });
  add("WriteTextFile", W, [this](const ojson& a) { return fromStatus(WriteTextFile(argText(a, 0), argText(a, 1))); });
  add("OpenFileDialog", M, [this](const ojson&) { return fromText(OpenFileDialog()); });
  add("SaveFileDialog", M,
      [this](const ojson& a) { return fromText(SaveFileDialog(argText(a, 0), argText(a, 1))); });
  add("HTTPPort", W, [this](const ojson&) -> Result<std::string> { return dump(ojson(HTTPPort())); });
  add("GetStartupArgs", W, [this](const ojson&) -> Result<std::string> { return dump(ojson(GetStartupArgs())); });
  add("LogError", W, [this](const ojson& a) {
    LogError(argText(a, 0));
    return okNull();
  });
  add("SetClipboardHtml", M,
      [this](const ojson& a) { return fromStatus(SetClipboardHtml(argText(a, 0), argText(a, 1))); });
  add("GetClipboardHtml", M, [this](const ojson&) { return fromText(GetClipboardHtml()); });
  add("NewWindow", W, [this](const ojson&) {
    NewWindow();
    return okNull();
  });
  add("WindowMinimize", M, [this](const ojson&) {
    WindowMinimize();
    return okNull();
  });
  add("WindowMaximize", M, [this](const ojson&) {
    WindowMaximize();
    return okNull();
  });
  add("WindowClose", M, [this](const ojson&) {
    WindowClose();
    return okNull();
  });
  add("IsWindowMaximized", M, [this](const ojson&) -> Result<std::string> { return dump(ojson(IsWindowMaximized())); });
  add("WindowStartDrag", M, [this](const ojson&) {
    WindowStartDrag();
    return okNull();
  });
  return out;
}

}  // namespace quillmere::app
