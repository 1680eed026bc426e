/*
 * Answers "plugin:dialog|open" by reading the `directory`, `multiple` and `title` arguments. It
 * then answers the fixed paths at once, or shows a native file chooser and answers from its
 * "response" signal on the main loop. While the chooser shows, the call waits in a heap
 * `PendingPick` that the signal's data owns until the response takes it back. `answer` resolves
 * null when nothing is chosen. Otherwise it adds each path to the scope and resolves a JSON array
 * of the path strings.
 */
#include "shell/plugins/dialog_plugin.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "base/json_text.hpp"
#include "commands/args.hpp"
#include "commands/call_guard.hpp"
#include "shell/gobject_ptr.hpp"

namespace kestrum::shell {
namespace {

// A picker that is showing and the call it answers.
struct PendingPick {
  DialogPlugin* plugin;
  std::shared_ptr<Invocation> call;
  GObjectPtr<GtkFileChooserNative> dialog;
};

// The optional boolean `key`: false when absent or null.
Result<bool> optional_flag(Invocation& call, std::string_view key) {
  const auto& args = call.args();
  const auto it = args.find(key);
  // An absent or JSON-null value counts as false; any other value must be a boolean, or the call
  // is rejected with the error from `Args`.
  if (it == args.end() || it->is_null()) return false;
  return Args(call).boolean(key);
}

}  // namespace

DialogPlugin::DialogPlugin(FsScope& scope, std::function<GtkWindow*()> parent,
                           std::optional<std::vector<std::filesystem::path>> fixed_answer)
    : PluginOf({
          {"open", &DialogPlugin::open},
      }),
      scope_(scope),
      parent_(std::move(parent)),
      fixed_answer_(std::move(fixed_answer)) {}

void DialogPlugin::open(std::shared_ptr<Invocation> call) {
  auto directory = optional_flag(*call, "directory");
  if (!directory) return call->reject(directory.error());
  auto multiple = optional_flag(*call, "multiple");
  if (!multiple) return call->reject(multiple.error());
  // A missing or null `title` keeps this default.
  std::string title = *directory ? "Choose folders" : "Choose files";
  if (const auto given = call->args().find("title");
      given != call->args().end() && !given->is_null()) {
    auto text = Args(*call).text("title");
    if (!text) return call->reject(text.error());
    title = *text;
  }

  // The arguments are still checked first. The picker is never shown, and an empty fixed answer
  // resolves null, just like a cancel.
  if (fixed_answer_) return answer(*call, *fixed_answer_);

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent_ ? parent_() : nullptr,
      *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), *multiple);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // `call` is moved into the pending pick and is empty after this line. The signal's data owns the
  // heap object until `on_response` takes it back.
  auto* pending = new PendingPick{this, std::move(call), GObjectPtr<GtkFileChooserNative>(dialog)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DialogPlugin::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back, so the pick, its call and its dialog holder are released when this
  // handler returns.
  const std::unique_ptr<PendingPick> pending(static_cast<PendingPick*>(data));
  // Disconnects this handler, so a second "response" cannot reach the freed pick.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // The operation goes on here, from the main loop: guarded as its start was.
  run_guarded(*pending->call, [&] {
    std::vector<std::filesystem::path> chosen;
    // Only an accepted picker yields paths; any other response leaves `chosen` empty and answers
    // null.
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* item = names; item != nullptr; item = item->next)
        chosen.emplace_back(static_cast<const char*>(item->data));
      g_slist_free_full(names, g_free);
    }
    pending->plugin->answer(*pending->call, chosen);
  });
}

void DialogPlugin::answer(Invocation& call, const std::vector<std::filesystem::path>& chosen) {
  // Nothing chosen is a cancelled picker, as the page expects it: null, not an empty list.
  if (chosen.empty()) return call.resolve("null");
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& path : chosen) {
    // `allow_picked` ignores a path that is not plainly absolute; such a path is still answered
    // but stays unreadable to the file-system plugin.
    scope_.allow_picked(path);
    paths.push_back(path.string());
  }
  call.resolve(compact_json_text(paths));
}

}  // namespace kestrum::shell
