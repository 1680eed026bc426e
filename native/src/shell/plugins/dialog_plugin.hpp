// The native dialogs plugin, "plugin:dialog|...": "open", the system's file or folder picker
// (GtkFileChooserNative, so that a portal's picker is used where there is one), one or several at
// once. It answers the chosen paths, or null when the user cancels; the chosen paths become
// readable by the file-system plugin.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "shell/plugin.hpp"
#include "shell/plugins/fs_scope.hpp"

namespace kestrum::shell {

class DialogPlugin final : public PluginOf<DialogPlugin> {
 public:
  // `parent`: the window the picker belongs to (none before there is one). `fixed_answer`: the
  // test variant's stand-in for the user, answered instead of showing a picker (empty: cancel).
  DialogPlugin(FsScope& scope, std::function<GtkWindow*()> parent,
               std::optional<std::vector<std::filesystem::path>> fixed_answer);

  std::string_view name() const override { return "dialog"; }

 private:
  void open(std::shared_ptr<Invocation> call);
  void answer(Invocation& call, const std::vector<std::filesystem::path>& chosen);

  static void on_response(GtkNativeDialog* dialog, gint response, gpointer pending);

  FsScope& scope_;
  std::function<GtkWindow*()> parent_;
  std::optional<std::vector<std::filesystem::path>> fixed_answer_;
};

}  // namespace kestrum::shell
