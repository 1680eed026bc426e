#include "shell/plugins/clipboard_plugin.hpp"

#include <gtk/gtk.h>

#include "commands/args.hpp"

namespace kestrum::shell {

bool ClipboardPlugin::call(std::string_view operation, std::unique_ptr<Invocation>& call) {
  if (operation != "write_text") return false;
  auto text = Args(*call).text("text");
  if (!text) {
    call->reject(text.error());
    return true;
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text->data(), static_cast<gint>(text->size()));
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  wrote_ = true;
  call->resolve("null");
  return true;
}

void ClipboardPlugin::at_exit() {
  // Waits (briefly, as GTK bounds it) for a clipboard manager to take the text over; does
  // nothing when another program owns the clipboard by now.
  if (wrote_) gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

}  // namespace kestrum::shell
