// The clipboard plugin, "plugin:clipboard|write_text": puts a text on the desktop's clipboard.
// At exit the text is handed to the clipboard manager, where there is one, so that it can still
// be pasted after the program has ended.
#pragma once

#include "shell/plugin.hpp"

namespace kestrum::shell {

class ClipboardPlugin final : public PluginOf<ClipboardPlugin> {
 public:
  ClipboardPlugin();

  std::string_view name() const override { return "clipboard"; }
  void at_exit() override;

 private:
  void write_text(Invocation& call);

  bool wrote_ = false;
};

}  // namespace kestrum::shell
