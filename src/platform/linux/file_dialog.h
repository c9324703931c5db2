// Native open and save dialogs (GtkFileChooserNative: the desktop portal
// when there is one, else GTK's own chooser). Run on the GTK main thread.
#pragma once
#include <gtk/gtk.h>

#include <string>

#include "base/result.h"
#include "platform/shell.h"

namespace quillmere::platform::linux_shell {

// Builds the dialog's filters: each pattern list matched in any letter case.
void addFileFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters);
// The chosen path, or "" when the user cancels.
Result<std::string> runFileDialog(GtkWindow* parent, bool save, const FileDialogOptions& opts);

}  // namespace quillmere::platform::linux_shell
