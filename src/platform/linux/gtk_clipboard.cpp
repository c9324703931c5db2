/*
 * Puts HTML and plain text on the desktop clipboard and reads them back. Placing does not send the
 * data anywhere: GTK gets a heap copy and asks getPayload for the format another program wants,
 * then calls clearPayload when the contents are replaced. Both reads wait in a nested main loop,
 * so other handlers can run before they return.
 */
#include "platform/linux/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>

#include "base/utf8.h"

namespace quillmere::platform::linux_shell {

namespace {

enum TargetInfo : guint { kHtml = 1, kText = 2 };
// Largest payload read back: the same cap as the HTML clipboard reader's.
constexpr size_t kMaxRead = 10485761;

struct Payload {
  std::string html;
  std::string text;
};

void getPayload(GtkClipboard*, GtkSelectionData* sel, guint info, gpointer data) {
  auto* p = static_cast<Payload*>(data);
  if (info == kHtml) {
    gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8,
                           reinterpret_cast<const guchar*>(p->html.data()), static_cast<gint>(p->html.size()));
  } else {
    gtk_selection_data_set_text(sel, p->text.c_str(), static_cast<gint>(p->text.size()));
  }
}

void clearPayload(GtkClipboard*, gpointer data) { delete static_cast<Payload*>(data); }

// Some programs offer text/html as UTF-16 with a byte-order mark.
std::string htmlBytesToUtf8(std::string_view bytes) {
  // FF FE marks little-endian UTF-16: the bytes FF FE 41 00 give the one unit 0x0041, "A". An odd
  // last byte is dropped, and a zero unit ends the text.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
      if (u == 0) break;
      units.push_back(u);
    }
    return base::utf16ToUtf8(units);
  }
  size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  // The cut counts bytes and may fall inside a character, so the UTF-8 clean-up has to come after
  // it.
  if (bytes.size() > kMaxRead) bytes = bytes.substr(0, kMaxRead);
  return base::sanitizeUtf8(bytes);
}

class GtkClipboardImpl final : public Clipboard {
 public:
  Status place(const std::string& html, const std::string& text) override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // Empty HTML offers no text/html at all, so a program that prefers HTML falls back to the text
    // instead of pasting nothing.
    if (!html.empty()) gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtml);
    gtk_target_list_add_text_targets(list, kText);
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    gtk_target_list_unref(list);
    auto* payload = new Payload{html, text};
    gboolean ok = gtk_clipboard_set_with_data(cb, targets, static_cast<guint>(n), getPayload, clearPayload, payload);
    gtk_target_table_free(targets, n);
    if (!ok) {
      // GTK ignores both callbacks when the call fails, so clearPayload will not free this.
      delete payload;
      return makeError("set clipboard failed");
    }
    // Lets a clipboard manager keep the contents after the program ends.
    gtk_clipboard_set_can_store(cb, nullptr, 0);
    return {};
  }

  std::optional<std::string> readHtml() override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(cb, gdk_atom_intern_static_string("text/html"));
    if (!data) return std::nullopt;
    gint len = gtk_selection_data_get_length(data);
    std::optional<std::string> out;
    // GTK reports a failed transfer as a negative length, which leaves the result without a value;
    // zero bytes give an empty string.
    if (len >= 0) {
      const guchar* bytes = gtk_selection_data_get_data(data);
      out = htmlBytesToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len)));
    }
    gtk_selection_data_free(data);
    return out;
  }

  std::optional<std::string> readText() override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(cb);
    if (!text) return std::nullopt;
    std::string out(text, std::min(std::strlen(text), kMaxRead));
    g_free(text);
    return out;
  }
};

}  // namespace

std::unique_ptr<Clipboard> newGtkClipboard() { return std::make_unique<GtkClipboardImpl>(); }

}  // namespace quillmere::platform::linux_shell
