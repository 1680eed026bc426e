#include "shell/plugins/clipboard_plugin.hpp"

#include <gtk/gtk.h>

#include "commands/args.hpp"

namespace kestrum::shell {

ClipboardPlugin::ClipboardPlugin()
    : PluginOf({
          {"write_text", &ClipboardPlugin::write_text},
      }) {}

void ClipboardPlugin::write_text(Invocation& call) {
  auto text = Args(call).text("text");
  if (!text) return call.reject(text.error());
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text->data(), static_cast<gint>(text->size()));
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  wrote_ = true;
  call.resolve("null");
}

void ClipboardPlugin::at_exit() {
  // Waits (briefly, as GTK bounds it) for a clipboard manager to take the text over; does
  // nothing when another program owns the clipboard by now.
  if (wrote_) gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

}  // namespace kestrum::shell
