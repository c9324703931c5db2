// The GTK clipboard behind the HTML clipboard operations, checked against
// xclip on a private X server.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/app.h"
#include "platform/linux/gtk_clipboard.h"
#include "xvfb_display.h"

using namespace quillmere;

namespace {

// Runs a command to its end while the main loop keeps turning (our process
// answers xclip's selection requests from it); returns its standard output.
std::string runWhileServing(const std::vector<std::string>& argv) {
  // These pointers borrow from argv, which outlives the launch; the closing null marks the end of
  // the list for GLib.
  std::vector<const char*> args;
  for (auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* err = nullptr;
  GSubprocess* proc = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &err);
  EXPECT_TRUE(proc) << (err ? err->message : "");
  if (!proc) return "";
  struct State {
    bool done = false;
    std::string out;
  } state;
  // A blocking call here would stop the loop that answers xclip, and the two processes would wait
  // for each other.
  g_subprocess_communicate_async(
      proc, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer p) {
        auto* s = static_cast<State*>(p);
        GBytes* out = nullptr;
        if (g_subprocess_communicate_finish(G_SUBPROCESS(src), res, &out, nullptr, nullptr) && out) {
          gsize n = 0;
          const char* d = static_cast<const char*>(g_bytes_get_data(out, &n));
          // GLib may give a null pointer for empty bytes, so an empty string stands in with n at
          // 0.
          s->out.assign(d ? d : "", n);
          g_bytes_unref(out);
        }
        // Set even when the finish call fails, so the loop below ends at once and the caller gets
        // an empty string instead of waiting for the deadline.
        s->done = true;
      },
      &state);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!state.done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  if (!state.done) g_subprocess_force_exit(proc);
  EXPECT_TRUE(state.done) << argv[0] << " did not finish";
  g_object_unref(proc);
  return state.out;
}

// Starts xclip owning the clipboard with `data` under `target`; the caller
// stops it.
GSubprocess* xclipOffer(const std::string& target, const std::string& data) {
  // With -quiet xclip stays in the foreground; otherwise it would fork, and proc would no longer
  // be the process that owns the selection, leaving stop() nothing to end.
  const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-i", "-t", target.c_str(), nullptr};
  GSubprocess* proc = g_subprocess_newv(argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                            G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                        nullptr);
  GOutputStream* in = g_subprocess_get_stdin_pipe(proc);
  g_output_stream_write_all(in, data.data(), data.size(), nullptr, nullptr, nullptr);
  // xclip reads its input to the end before it offers anything, so the pipe has to be closed.
  g_output_stream_close(in, nullptr, nullptr);
  return proc;
}

// Waiting after the kill makes sure the old owner has exited before the test starts the next one.
void stop(GSubprocess* proc) {
  g_subprocess_force_exit(proc);
  g_subprocess_wait(proc, nullptr, nullptr);
  g_object_unref(proc);
}

class GtkClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    clipboard = platform::linux_shell::newGtkClipboard();
    app::AppOptions o;
    o.dataFolder = "/nonexistent";
    // The App gets a plain pointer; the fixture keeps ownership.
    o.clipboard = clipboard.get();
    application = std::make_unique<app::App>(o);
  }
  // Waits until GetClipboardHtml gives `want` (xclip takes the selection
  // shortly after it starts).
  std::string readUntil(const std::string& want) {
    std::string got;
    // Up to 100 reads 50 ms apart, about five seconds of waiting. If the wanted text never comes,
    // the last value read is returned, so the caller's comparison shows what was there instead.
    for (int i = 0; i < 100; ++i) {
      auto r = application->GetClipboardHtml();
      EXPECT_TRUE(r.ok());
      got = r.ok() ? r.value() : "";
      if (got == want) break;
      g_usleep(50000);
    }
    return got;
  }
  // Declared before application so that it is destroyed after it, since the App was handed a raw
  // pointer to this object.
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<app::App> application;
};

}  // namespace

TEST_F(GtkClipboardTest, SetClipboardHtmlOffersHtmlAndText) {
  // The fragment is stored inside a full HTML page with markers around it, while the text form
  // stays exactly as passed.
  ASSERT_TRUE(application->SetClipboardHtml("<b>x</b>", "x").ok());
  EXPECT_EQ(runWhileServing({"xclip", "-selection", "clipboard", "-o", "-t", "text/html"}),
            "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
  EXPECT_EQ(runWhileServing({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), "x");
  std::string targets = runWhileServing({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
  EXPECT_NE(targets.find("text/html"), std::string::npos) << targets;
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;

  // With no HTML given, the plain text takes its place as the fragment, so a program asking for
  // text/html still gets the content.
  ASSERT_TRUE(application->SetClipboardHtml("", "中文 plain").ok());
  EXPECT_EQ(runWhileServing({"xclip", "-selection", "clipboard", "-o", "-t", "text/html"}),
            "<html><body><!--StartFragment-->中文 plain<!--EndFragment--></body></html>");
  EXPECT_EQ(runWhileServing({"xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"}), "中文 plain");
  // Our own payload reads back as the fragment.
  EXPECT_EQ(application->GetClipboardHtml().value(), "中文 plain");
}

TEST_F(GtkClipboardTest, GetClipboardHtmlReadsOtherPrograms) {
  // The meta tag lies outside the markers and must not come back; only what stands between them is
  // the fragment.
  GSubprocess* html = xclipOffer("text/html", "<meta charset=\"utf-8\"><!--StartFragment--><i>y</i><!--EndFragment-->");
  EXPECT_EQ(readUntil("<i>y</i>"), "<i>y</i>");
  stop(html);

  // Without markers the whole payload is the result, with its entities left as they are.
  GSubprocess* noMarkers = xclipOffer("text/html", "<p>whole &amp; text</p>");
  EXPECT_EQ(readUntil("<p>whole &amp; text</p>"), "<p>whole &amp; text</p>");
  stop(noMarkers);

  // This owner offers no text/html, so the read falls back to the plain text, which comes back
  // without escaping.
  GSubprocess* text = xclipOffer("UTF8_STRING", "<only> text & more");
  EXPECT_EQ(readUntil("<only> text & more"), "<only> text & more");
  stop(text);
}
