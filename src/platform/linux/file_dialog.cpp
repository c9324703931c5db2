/*
 * Runs one native file chooser from start to finish: it is created for saving or opening, given
 * the caller's filters, and then blocks in a nested main loop until the user answers. The chosen
 * path is copied out before the dialog is released.
 */
#include "platform/linux/file_dialog.h"

#include "platform/file_filters.h"

namespace quillmere::platform::linux_shell {

void addFileFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& glob : caseInsensitiveGlobs(f.pattern)) gtk_file_filter_add_pattern(filter, glob.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes ownership
  }
}

Result<std::string> runFileDialog(GtkWindow* parent, bool save, const FileDialogOptions& opts) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(opts.title.c_str(), parent,
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  addFileFilters(chooser, opts.filters);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!opts.defaultName.empty()) gtk_file_chooser_set_current_name(chooser, opts.defaultName.c_str());
  }
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK hands back a newly allocated string, or null when the choice has no local path; null
    // leaves the result empty, just like a cancel.
    if (char* file = gtk_file_chooser_get_filename(chooser)) {
      path = file;
      g_free(file);
    }
  }
  g_object_unref(dialog);
  return path;
}

}  // namespace quillmere::platform::linux_shell
