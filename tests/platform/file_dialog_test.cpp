// The native dialogs on a private X server: GTK's own chooser stands in for
// the portal here, and the test answers it like a user would.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/linux/file_dialog.h"
#include "xvfb_display.h"

using namespace quillmere;

namespace {

// The defaults are the failing values: if the dialog shows no filter, matchesOther stays true and
// the other two stay false, so the checks on them fail.
struct Seen {
  bool recorded = false;
  std::string title, currentName;
  std::vector<std::string> filters;
  bool matchesUpper = false, matchesLower = false, matchesOther = true;
};

// Only the display name is filled in and flagged in contains, so the filter is judged by its name
// patterns and no file has to exist.
bool matches(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

// Finds the chooser window, records what it shows and answers it.
gboolean answer(gpointer p) {
  auto* seen = static_cast<Seen*>(p);
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) dialog = GTK_WIDGET(l->data);
  g_list_free(tops);
  // The timer may fire before the dialog is on screen; staying installed makes it look again on
  // the next tick.
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const bool save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
  // The first pass that finds the dialog only records; the response comes on a later tick, after
  // the name set below is in place.
  if (seen->recorded) {
    // The chooser may still be busy with its folder: answer until it closes.
    gtk_dialog_response(GTK_DIALOG(dialog), save ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;
  }
  seen->recorded = true;
  seen->title = gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
  // Only a save chooser has a name field to ask for. The returned string belongs to the caller,
  // hence the g_free.
  if (char* name = save ? gtk_file_chooser_get_current_name(chooser) : nullptr) {
    seen->currentName = name;
    g_free(name);
  }
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* f = filters; f; f = f->next) seen->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
  if (filters) {
    auto* first = GTK_FILE_FILTER(filters->data);
    seen->matchesUpper = matches(first, "REPORT.DOCX");
    seen->matchesLower = matches(first, "report.docx");
    seen->matchesOther = matches(first, "report.txt");
  }
  g_slist_free(filters);
  // Replaces the proposed name after it was recorded, so the test can tell the default shown
  // (untitled.docx) from the name chosen (picked.docx).
  if (save) gtk_file_chooser_set_current_name(chooser, "picked.docx");
  return G_SOURCE_CONTINUE;
}

}  // namespace

TEST(FileDialog, SaveDialogShowsTitleNameAndCaseInsensitiveFilter) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ::unsetenv("GTK_USE_PORTAL");
  platform::FileDialogOptions o;
  o.title = "另存为";
  o.defaultName = "untitled.docx";
  o.filters = {{"Word 文档 (*.docx)", "*.docx"}};
  Seen seen;
  // The callback keeps a pointer to seen on this stack and never removes itself, so the source
  // must be removed before the test returns.
  guint source = g_timeout_add(100, answer, &seen);
  auto r = platform::linux_shell::runFileDialog(nullptr, true, o);
  g_source_remove(source);
  ASSERT_TRUE(r.ok());
  // Only the last path component is compared, because the folder is whichever one the chooser had
  // open.
  EXPECT_EQ(r.value().substr(r.value().rfind('/')), "/picked.docx");
  EXPECT_EQ(seen.title, "另存为");
  EXPECT_EQ(seen.currentName, "untitled.docx");
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"Word 文档 (*.docx)"}));
  EXPECT_TRUE(seen.matchesUpper);
  EXPECT_TRUE(seen.matchesLower);
  EXPECT_FALSE(seen.matchesOther);
}

TEST(FileDialog, CancelledOpenDialogGivesEmptyPath) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  platform::FileDialogOptions o;
  o.title = "打开文件";
  // The first filter holds two patterns in one entry; the match flags in Seen are taken from that
  // filter alone.
  o.filters = {{"Office", "*.docx;*.doc"}, {"PDF 文件 (*.pdf)", "*.pdf"}, {"所有文件 (*.*)", "*.*"}};
  Seen seen;
  guint source = g_timeout_add(100, answer, &seen);
  auto r = platform::linux_shell::runFileDialog(nullptr, false, o);
  g_source_remove(source);
  ASSERT_TRUE(r.ok());
  // Cancelling is a success with an empty path, not an error.
  EXPECT_EQ(r.value(), "");
  EXPECT_EQ(seen.title, "打开文件");
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"Office", "PDF 文件 (*.pdf)", "所有文件 (*.*)"}));
  EXPECT_TRUE(seen.matchesUpper);
}
