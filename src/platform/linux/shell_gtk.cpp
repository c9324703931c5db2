// The window shell on Linux: a GTK window holding a WebKitGTK web view that
// shows the embedded page from quillmere://app/ and talks to the host over a
// script message handler with replies.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/files.h"
#include "base/folders.h"
#include "base/log.h"
#include "base/utf8.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/file_dialog.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/paint_mode.h"
#include "platform/print_page.h"
#include "platform/shell.h"

namespace quillmere::platform {

namespace {

// Bound operations running on worker threads. Quitting waits a little for
// them, so a call the page made just before it closed the window (a log
// line, a save) is not cut off by the process's exit.
std::atomic<int> workersInFlight{0};
// Upper limit of that wait in milliseconds. runShell sleeps 10 ms at a time, so it gives up after
// 500 sleeps.
constexpr int kQuitWaitMs = 5000;

using nlohmann::json;

// Writes compact JSON. Bytes that are not valid UTF-8, such as those in an oddly encoded file
// name, become U+FFFD; the library's default would throw instead.
std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The paper a print lays its pages out on: a named paper when one matches,
// so a printer and its dialog know it.
GtkPageSetup* pageSetupOf(const PrintPage& page) {
  GtkPaperSize* paper = nullptr;
  GList* all = gtk_paper_size_get_paper_sizes(FALSE);
  // Both sides must lie within 0.6 mm: a page of 209.9 x 297.2 mm differs from A4 (210 x 297) by
  // 0.1 and 0.2, so it becomes A4. Width is compared with width, so a page with its sides swapped
  // does not match. The match is copied because the whole list is freed below.
  for (GList* l = all; l && !paper; l = l->next) {
    auto* p = static_cast<GtkPaperSize*>(l->data);
    if (std::abs(gtk_paper_size_get_width(p, GTK_UNIT_MM) - page.paperWidthMm) < 0.6 &&
        std::abs(gtk_paper_size_get_height(p, GTK_UNIT_MM) - page.paperHeightMm) < 0.6)
      paper = gtk_paper_size_copy(p);
  }
  g_list_free_full(all, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
  if (!paper) paper = gtk_paper_size_new_custom("quillmere", "Page", page.paperWidthMm, page.paperHeightMm, GTK_UNIT_MM);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup, page.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, page.top, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, page.right, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, page.bottom, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, page.left, GTK_UNIT_MM);
  return setup;
}

// Runs `fn` on the GTK main thread once the main loop turns.
void postToMain(std::function<void()> fn) {
  // The function must outlive this call, so it moves to the heap; the source's destroy callback
  // deletes it after its single run. Default priority keeps it level with ordinary events, where
  // g_idle_add would let them go first.
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Joins the host to the page. The host's calls may come from any thread: they run at once on the
// GTK main thread and are posted to it from elsewhere. The page's messages enter through
// onMessage, are sorted by handleMessage and end in reply; events go the other way through
// emitEvent and deliverEvent. The signal handlers are static and get the shell as their last
// argument, so it must outlive the view. Call build, then start, then run the main loop.
class GtkShell final : public Window {
 public:
  explicit GtkShell(const ShellOptions& opts) : opts_(opts) {}

  Status build();
  void start();
  bool closed() const { return closed_.load(); }

  // Window
  void emitEvent(const std::string& name, const std::string& argsJson) override {
    // Captures copies, since the task may run after the caller has returned. Until the page says
    // "ready" there is no one to receive an event, so it is queued and handleMessage sends it
    // later in the same order.
    onMainAsync([this, name, argsJson] {
      if (bridgeReady_)
        deliverEvent(name, argsJson);
      else
        queued_.emplace_back(name, argsJson);
    });
  }
  bool pageListens(const std::string& name) override {
    // The capture by reference holds because onMain does not return before the task has run. A
    // closed window counts as not listening.
    return onMain<bool>([&] { return subscribed_.count(name) > 0; }, false);
  }
  void minimise() override {
    onMainAsync([this] { gtk_window_iconify(GTK_WINDOW(window_)); });
  }
  void unminimise() override {
    onMainAsync([this] { gtk_window_deiconify(GTK_WINDOW(window_)); });
  }
  void show() override {
    onMainAsync([this] {
      gtk_widget_show(window_);
      gtk_window_present(GTK_WINDOW(window_));
    });
  }
  void maximise() override {
    onMainAsync([this] { gtk_window_maximize(GTK_WINDOW(window_)); });
  }
  void toggleMaximise() override {
    onMainAsync([this] {
      if (gtk_window_is_maximized(GTK_WINDOW(window_)))
        gtk_window_unmaximize(GTK_WINDOW(window_));
      else
        gtk_window_maximize(GTK_WINDOW(window_));
    });
  }
  bool isMaximised() override {
    return onMain<bool>([this] { return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE; }, false);
  }
  void quit() override {
    // Goes through the window's delete event, so onDelete still asks onBeforeClose and the close
    // can be refused.
    onMainAsync([this] { gtk_window_close(GTK_WINDOW(window_)); });
  }
  Result<std::string> openFileDialog(const FileDialogOptions& o) override {
    // A worker that calls this blocks until the user answers the dialog, while the main thread
    // keeps handling events in the dialog's nested loop.
    return onMain<Result<std::string>>([&] { return linux_shell::runFileDialog(GTK_WINDOW(window_), false, o); },
                                       makeError("app not started"));
  }
  Result<std::string> saveFileDialog(const FileDialogOptions& o) override {
    return onMain<Result<std::string>>([&] { return linux_shell::runFileDialog(GTK_WINDOW(window_), true, o); },
                                       makeError("app not started"));
  }

 private:
  // Owns one reference to each pointer, taken in onMessage and dropped by reply. Copies share
  // those references, so each message must be answered exactly once: a second reply would release
  // them again, and none would leave the page's Promise waiting.
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };

  // True only on the thread that holds the default main context, as gtk_main's thread does while
  // it runs. Before the loop starts this is false even there, and an onMain call would wait for a
  // loop that nobody turns.
  bool isMainThread() const { return g_main_context_is_owner(g_main_context_default()); }

  // Runs fn on the main thread and returns its result. A call already on that thread runs
  // directly, because waiting there would block the loop that has to run the task. The task sits
  // in a shared_ptr since std::function needs a copyable callable and packaged_task can only be
  // moved.
  template <class R, class F>
  R onMain(F&& fn, R whenClosed) {
    if (isMainThread()) return fn();
    if (closed_) return whenClosed;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto fut = task->get_future();
    postToMain([task] { (*task)(); });
    return fut.get();
  }
  // On the main thread fn has finished when this returns; from another thread it runs later, and
  // the caller gets no sign of it. Once the window is closed, work from other threads is dropped.
  template <class F>
  void onMainAsync(F&& fn) {
    if (isMainThread()) {
      fn();
      return;
    }
    if (closed_) return;
    postToMain(std::forward<F>(fn));
  }

  void deliverEvent(const std::string& name, const std::string& argsJson) {
    // The name is quoted here, but argsJson goes into the script as it stands and must already be
    // valid JSON. The name saved with the arguments [1] gives __emit("saved",[1]). The window.host
    // test makes this a no-op in a document without the bridge.
    std::string script = "window.host && window.host.runtime.__emit(" + dumpJson(name) + "," + argsJson + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void handleMessage(std::string text, PendingReply pending);
  void handleRuntime(const std::string& op, const json& args, PendingReply pending);
  static void reply(PendingReply pending, const Result<std::string>& result);
  void openExternal(const std::string& uri);
  void dispatchDrop(double x, double y, const std::vector<std::string>& paths);

  static void onScheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static void onDragDataReceived(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data,
                                 guint info, guint time, gpointer self);
  static gboolean onDragDrop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer);
  static gboolean onPrint(WebKitWebView*, WebKitPrintOperation* op, gpointer self);

  ShellOptions opts_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<Clipboard> clipboard_;
  // Set once, when the window is destroyed. Other threads read it before they post work, hence the
  // atomic.
  std::atomic<bool> closed_{false};
  // Main thread only below.
  bool bridgeReady_ = false;
  // Events emitted while no page was ready, oldest first, as pairs of name and JSON arguments.
  std::deque<std::pair<std::string, std::string>> queued_;
  // Event names the page has reported with "sub"; pageListens answers from this set.
  std::set<std::string> subscribed_;
  // The latest button press on the view. The page's "drag" message comes later and carries no
  // pointer data, yet GTK needs the button, position and time of the press to start a move.
  struct {
    guint button = 0;
    gint rootX = 0, rootY = 0;
    guint32 time = 0;
  } lastPress_;
  GdkDragContext* dragContext_ = nullptr;  // compared only, never dereferenced
  std::vector<std::string> dragUris_;
  // Set when a drop came before its list of URIs; the next data to arrive is then delivered at
  // dropX_, dropY_.
  bool dropWaitsForData_ = false;
  double dropX_ = 0, dropY_ = 0;
  // The paper the page chose for its next print.
  std::optional<PrintPage> printPage_;
};

std::string dataHome() {
  const char* x = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification asks, and the
  // default under the home folder is used.
  if (x && x[0] == '/') return x;
  return base::joinPath(base::homeDir(), ".local/share");
}

Status GtkShell::build() {
  std::string dataDir = base::joinPath(dataHome(), "quillmere");
  std::string cacheDir = base::joinPath(base::joinPath(base::userCacheDir(), "quillmere"), "webkit");
  (void)base::makeDirs(dataDir, 0755);
  (void)base::makeDirs(cacheDir, 0755);
  // Local storage (the page's settings) lives under the data folder so it
  // survives restarts.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataDir.c_str(), "base-cache-directory", cacheDir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The sandbox has to be chosen before the first web process starts, so this precedes the
  // creation of the view.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "quillmere", &GtkShell::onScheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The page then counts as a secure context, as an https page would, and the next call lets
  // cross-origin requests to the scheme follow the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, "quillmere");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillmere");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // This name returns as the detail of the signal below. If the two differed, the page's messages
  // would not reach onMessage.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quillmere", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quillmere", G_CALLBACK(&GtkShell::onMessage),
                   this);
  std::vector<std::string> names;
  for (const auto& b : opts_.bindings) names.push_back(b.name);
  std::string bridge = linux_shell::bridgeScript(names);
  // Injected at document start, so window.host exists before the page's own scripts use it, and
  // into the top frame only, so embedded frames do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (!opts_.testScript.empty()) {
    WebKitUserScript* test =
        webkit_user_script_new(opts_.testScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, test);
    webkit_user_script_unref(test);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, nullptr));
  // The view holds its own references to both objects, so the local ones can go.
  g_object_unref(content);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Without a GPU it can use, WebKit's GL compositing runs on a software
  // rasterizer: its own CPU painting is faster there.
  if (!linux_shell::hasUsableRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    base::logInfo("page painted on the CPU: no GPU render node");
  }
  // Colour channels run from 0 to 255 and GDK wants 0 to 1, so 51 becomes 0.2. Alpha is passed on
  // unscaled and must already be in that range.
  GdkRGBA bg{opts_.red / 255.0, opts_.green / 255.0, opts_.blue / 255.0, opts_.alpha};
  webkit_web_view_set_background_color(view_, &bg);

  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&GtkShell::onCreate), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkShell::onButtonPress), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkShell::onWebProcessTerminated), this);
  g_signal_connect(view_, "print", G_CALLBACK(&GtkShell::onPrint), this);
  if (opts_.fileDrop) {
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&GtkShell::onDragDataReceived), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(&GtkShell::onDragDrop), this);
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), opts_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), opts_.width, opts_.height);
  GdkGeometry geometry{};
  geometry.min_width = opts_.minWidth;
  geometry.min_height = opts_.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window_), opts_.frameless ? FALSE : TRUE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShell::onDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     // The flag is set before the loop is told to stop, so threads that check it
                     // from now on no longer post work that would not run.
                     static_cast<GtkShell*>(self)->closed_ = true;
                     gtk_main_quit();
                   }),
                   this);
  clipboard_ = linux_shell::newGtkClipboard();
  return {};
}

void GtkShell::start() {
  gtk_widget_show_all(window_);
  // The start-up hook runs inside the main loop, so work it hands to other
  // threads can already reach the window.
  postToMain([this] {
    if (opts_.onStartup) opts_.onStartup(*this);
    // The page loads only after the hook has returned, so no call from the page can be handled
    // before the host's start-up work is done.
    webkit_web_view_load_uri(view_, "quillmere://app/");
  });
}

void GtkShell::onScheme(WebKitURISchemeRequest* request, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  std::optional<Asset> asset;
  if (base::startsWith(uri ? uri : "", "quillmere://app/") && self->opts_.assets) {
    char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
    std::string rel = decoded ? decoded : "";
    g_free(decoded);
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    // A folder stands for its index page: "/" is stripped to "" and becomes "index.html", and
    // "/help/" becomes "help/index.html". A path with a bad escape decodes to null, hence to "",
    // and also gives the index page.
    if (rel.empty() || rel.back() == '/') rel += "index.html";
    asset = self->opts_.assets(rel);
  }
  static constexpr std::string_view kNotFound = "404 page not found";
  std::string_view body = asset ? asset->data : kNotFound;
  // The stream borrows these bytes without copying, and WebKit reads them after this function
  // returns. The data behind an Asset must therefore stay valid beyond the local object; the 404
  // text is static for the same reason.
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  if (asset) {
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, std::string(asset->mime).c_str());
  } else {
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean GtkShell::onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  // Both references keep the reply usable after the handler returns, since most answers come later
  // from a posted task. Returning TRUE tells WebKit that the reply will be given.
  PendingReply pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  std::string text;
  // A message that is not a string leaves the text empty, which handleMessage answers with "bad
  // message".
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  self->handleMessage(std::move(text), pending);
  return TRUE;
}

// Answers the page and uses up pending. A success arrives as a string holding JSON text, an error
// as a rejected Promise. JavaScriptCore and WebKit objects are touched here, so it must run on the
// main thread.
void GtkShell::reply(PendingReply pending, const Result<std::string>& result) {
  if (result.ok()) {
    JSCValue* v = jsc_value_new_string(pending.context, base::sanitizeUtf8(result.value()).c_str());
    webkit_script_message_reply_return_value(pending.reply, v);
    g_object_unref(v);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, base::sanitizeUtf8(result.error()).c_str());
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

void GtkShell::handleMessage(std::string text, PendingReply pending) {
  // The arguments, when the message carries them after a line break (the
  // message object itself holds none).
  std::string argsJson = "[]";
  std::string head;
  // Only the first line break splits the message: {"t":"call","op":"Save"}, a break and ["a"] give
  // the head up to the break and the arguments ["a"]. Later breaks stay in the arguments.
  if (size_t nl = text.find('\n'); nl != std::string::npos) {
    head.assign(text, 0, nl);
    text.erase(0, nl + 1);  // in place: a large argument is not copied
    argsJson = std::move(text);
  } else {
    head = std::move(text);
  }
  // With exceptions off, bad JSON gives a discarded value, which fails the object test below.
  json msg = json::parse(head, nullptr, false);
  if (!msg.is_object() || !msg.contains("t") || !msg["t"].is_string()) {
    reply(pending, makeError("bad message"));
    return;
  }
  const std::string t = msg["t"].get<std::string>();
  auto str = [&](const char* key) {
    auto it = msg.find(key);
    return (it != msg.end() && it->is_string()) ? it->get<std::string>() : std::string();
  };
  // An "args" string inside the head takes precedence over arguments sent after the line break.
  if (msg.contains("args") && msg["args"].is_string()) argsJson = msg["args"].get<std::string>();
  if (t == "call") {
    const std::string op = str("op");
    const Binding* binding = nullptr;
    // There is no break, so of two bindings with the same name the last one wins. The pointer
    // stays good for the later task or thread because opts_ belongs to the shell, which runShell
    // keeps until the process ends.
    for (const auto& b : opts_.bindings)
      if (b.name == op) binding = &b;
    if (!binding) {
      reply(pending, makeError("unknown operation: " + op));
      return;
    }
    if (binding->runOn == RunOn::WindowThread) {
      // Not inside the signal handler: dialogs run a nested main loop.
      postToMain([binding, argsJson = std::move(argsJson), pending] { reply(pending, binding->call(argsJson)); });
    } else {
      // Counted before the thread exists, so runShell cannot see zero between the request and the
      // start of the work.
      workersInFlight.fetch_add(1);
      std::thread([binding, argsJson = std::move(argsJson), pending] {
        auto result = std::make_shared<Result<std::string>>(binding->call(argsJson));
        // Lowered once the operation itself is done and before its reply is posted: quitting waits
        // for the work, not for the answer to a page that is going away.
        workersInFlight.fetch_sub(1);
        // Replies must be given on the main thread.
        postToMain([result, pending] { reply(pending, *result); });
      }).detach();
    }
    return;
  }
  if (t == "rt") {
    json args = json::parse(argsJson, nullptr, false);
    handleRuntime(str("op"), args.is_array() ? args : json::array(), pending);
    return;
  }
  if (t == "ready") {
    bridgeReady_ = true;
    // The bridge is ready from here on, so the events held back go out first, in the order they
    // were emitted.
    while (!queued_.empty()) {
      auto [name, argsJson] = queued_.front();
      queued_.pop_front();
      deliverEvent(name, argsJson);
    }
  } else if (t == "sub") {
    subscribed_.insert(str("name"));
  } else if (t == "unsub") {
    subscribed_.erase(str("name"));
  } else if (t == "drag") {
    // Only a move begun with the left button drags the window; after any other press the message
    // is answered but does nothing.
    if (lastPress_.button == 1)
      gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, lastPress_.rootX, lastPress_.rootY, lastPress_.time);
  }
  reply(pending, std::string("null"));
}

// Runs inside the message handler on the main thread, so the window methods it calls act at once.
// Most branches fall through to the one reply at the end; those that answer themselves, now or in
// a posted task, must return first so that pending is not used twice.
void GtkShell::handleRuntime(const std::string& op, const json& args, PendingReply pending) {
  auto argText = [&](size_t i) {
    return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string();
  };
  std::string result = "null";
  if (op == "WindowMinimise") {
    minimise();
  } else if (op == "WindowUnminimise") {
    unminimise();
  } else if (op == "WindowMaximise") {
    maximise();
  } else if (op == "WindowUnmaximise") {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else if (op == "WindowToggleMaximise") {
    toggleMaximise();
  } else if (op == "WindowIsMaximised") {
    result = isMaximised() ? "true" : "false";
  } else if (op == "WindowShow") {
    show();
  } else if (op == "Quit") {
    quit();
  } else if (op == "BrowserOpenURL") {
    std::string uri = argText(0);
    std::string lower = base::toLowerAscii(uri);
    if (base::startsWith(lower, "http://") || base::startsWith(lower, "https://") ||
        base::startsWith(lower, "mailto:"))
      openExternal(uri);
  } else if (op == "PrintPageSetup") {
    auto page = printPageFromArgs(args);
    if (!page.ok()) {
      reply(pending, makeError(page.error()));
      return;
    }
    // Held for the next print only; onPrint applies and clears it.
    printPage_ = page.value();
  } else if (op == "ClipboardGetText" || op == "ClipboardSetText") {
    // Clipboard reads run a nested main loop: not inside the signal handler.
    std::string text = argText(0);
    postToMain([this, op, text, pending] {
      if (op == "ClipboardSetText") {
        // With empty HTML, place offers text formats alone.
        Status st = clipboard_->place("", text);
        reply(pending, st.ok() ? Result<std::string>(std::string("true")) : Result<std::string>(makeError(st.error())));
      } else {
        // A clipboard without text reads as an empty string, so the page gets "" and not an error.
        reply(pending, dumpJson(clipboard_->readText().value_or("")));
      }
    });
    return;
  } else {
    reply(pending, makeError("unknown runtime operation: " + op));
    return;
  }
  reply(pending, result);
}

void GtkShell::openExternal(const std::string& uri) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    base::logWarn("open link failed", {{"uri", uri}, {"error", err ? err->message : ""}});
    g_clear_error(&err);
  }
}

void GtkShell::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  if (event == WEBKIT_LOAD_STARTED) {
    // A new document: its bridge announces itself again and its listeners
    // start afresh.
    self->bridgeReady_ = false;
    self->subscribed_.clear();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (self->opts_.onPageLoaded) self->opts_.onPageLoaded();
  }
}

gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  // Other decisions, such as those about responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uriC = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uriC ? uriC : "";
  std::string lower = base::toLowerAscii(uri);
  // The window only ever shows the app's own pages (and frames made by them);
  // web links go to the system browser.
  bool inside = base::startsWith(lower, "quillmere://app/") || lower == "quillmere://app" ||
                lower == "about:blank" || lower == "about:srcdoc" || base::startsWith(lower, "blob:quillmere://app");
  // A request to open one of the app's own pages in a new window does not pass here; it matches no
  // web scheme below either, so it is simply ignored.
  if (inside && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (base::startsWith(lower, "http://") || base::startsWith(lower, "https://") ||
      base::startsWith(lower, "mailto:")) {
    // An ordinary navigation reaches the browser only after a user gesture, so a script cannot
    // open it by changing the location; a new-window request goes there either way. The view
    // itself stays where it is in both cases.
    if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      self->openExternal(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkShell::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no second web view: new-window links were sent to the browser by the policy
}

gboolean GtkShell::onDelete(GtkWidget*, GdkEvent*, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  // A true answer from onBeforeClose keeps the window open. Otherwise GTK destroys it, and the
  // "destroy" handler then ends the main loop.
  if (self->opts_.onBeforeClose && self->opts_.onBeforeClose()) return TRUE;  // refused
  return FALSE;
}

gboolean GtkShell::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  self->lastPress_.button = event->button;
  self->lastPress_.rootX = static_cast<gint>(event->x_root);
  self->lastPress_.rootY = static_cast<gint>(event->y_root);
  self->lastPress_.time = event->time;
  // The press is only noted, so the web view still handles it.
  return FALSE;
}

// Turns the dropped URIs into local paths and passes them to the page. A URI that names no local
// file, such as a web link, is skipped, and a drop that leaves no paths is not reported at all.
void GtkShell::dispatchDrop(double x, double y, const std::vector<std::string>& uris) {
  json paths = json::array();
  for (const auto& u : uris) {
    char* file = g_filename_from_uri(u.c_str(), nullptr, nullptr);
    if (file) {
      paths.push_back(file);
      g_free(file);
    }
  }
  if (paths.empty()) return;
  std::string script = "window.host && window.host.runtime.__drop(" + std::to_string(x) + "," + std::to_string(y) +
                       "," + dumpJson(paths) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::onDragDataReceived(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                  guint, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> list;
  for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
  g_strfreev(uris);
  // Data may arrive before the drop or because onDragDrop asked for it. Noting which drag it
  // belongs to lets onDragDrop tell this list from one left by an earlier drag.
  self->dragContext_ = ctx;
  self->dragUris_ = std::move(list);
  if (self->dropWaitsForData_) {
    self->dropWaitsForData_ = false;
    self->dispatchDrop(self->dropX_, self->dropY_, self->dragUris_);
  }
}

gboolean GtkShell::onDragDrop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  self->dropX_ = x;
  self->dropY_ = y;
  // If the list for this drag is already here, the drop is delivered now. Otherwise it is
  // requested, and onDragDataReceived finishes the job with the position saved above.
  if (self->dragContext_ == ctx && !self->dragUris_.empty()) {
    self->dispatchDrop(x, y, self->dragUris_);
  } else {
    self->dropWaitsForData_ = true;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  return FALSE;  // the web view still performs its own drop for the page's handlers
}

void GtkShell::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  base::logError("web process ended", {{"reason", static_cast<int>(reason)}});
}

gboolean GtkShell::onPrint(WebKitWebView*, WebKitPrintOperation* op, gpointer selfp) {
  auto* self = static_cast<GtkShell*>(selfp);
  if (self->printPage_) {
    GtkPageSetup* setup = pageSetupOf(*self->printPage_);
    webkit_print_operation_set_page_setup(op, setup);
    g_object_unref(setup);
    // The choice covers a single print; the next one starts from WebKit's defaults unless the page
    // sends a new setup.
    self->printPage_.reset();
  }
  const std::string& file = self->opts_.testPrintFile;
  if (file.empty()) return FALSE;  // the print dialog, starting from that paper
  // Written beside the file and moved onto it once complete, so a reader
  // never sees half a file.
  std::string part = file + ".part";
  char* uri = g_filename_to_uri(part.c_str(), nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  g_free(uri);
  // Printing goes on after this function returns, so the operation needs a reference of its own.
  // The "finished" handler drops it; WebKit emits that signal after "failed" as well, so the
  // failure handler only logs.
  g_object_ref(op);
  g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* err, gpointer) {
                     base::logError("print failed", {{"error", err ? err->message : ""}});
                   }),
                   nullptr);
  // The handler runs later and needs the name, so it gets a heap copy, which the closure's destroy
  // callback frees when the signal is disconnected.
  auto* target = new std::string(file);
  g_signal_connect_data(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer p) {
                          const auto* name = static_cast<std::string*>(p);
                          if (g_rename((*name + ".part").c_str(), name->c_str()) != 0)
                            base::logError("print failed", {{"error", "no output"}});
                          g_object_unref(done);
                        }),
                        target, +[](gpointer p, GClosure*) { delete static_cast<std::string*>(p); },
                        GConnectFlags(0));
  webkit_print_operation_print(op);
  // TRUE stops WebKit from showing its own print dialog.
  return TRUE;
}

}  // namespace

Status runShell(const ShellOptions& opts) {
  if (!gtk_init_check(nullptr, nullptr)) return makeError("open display: cannot open the display");
  // Lives until the process ends: worker threads may still reply to it.
  auto* shell = new GtkShell(opts);
  Status st = shell->build();
  if (!st.ok()) return st;
  shell->start();
  // Returns once the window's "destroy" handler has called gtk_main_quit.
  gtk_main();
  // The loop no longer turns, so replies posted from now on are not delivered; the wait only lets
  // running operations finish. They are detached threads, and the exit of the process would cut
  // them off.
  for (int waited = 0; workersInFlight.load() > 0 && waited < kQuitWaitMs; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return {};
}

}  // namespace quillmere::platform
