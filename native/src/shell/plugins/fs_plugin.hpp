// The file-system plugin, "plugin:fs|...": the metadata of a path ("stat"), for paths that the
// scope allows (shell/plugins/fs_scope.hpp); anything else is refused with a text naming the call.
#pragma once

#include "shell/plugin.hpp"
#include "shell/plugins/fs_scope.hpp"

namespace kestrum::shell {

class FsPlugin final : public PluginOf<FsPlugin> {
 public:
  explicit FsPlugin(const FsScope& scope);

  std::string_view name() const override { return "fs"; }

 private:
  void stat(Invocation& call) const;

  const FsScope& scope_;
};

}  // namespace kestrum::shell
