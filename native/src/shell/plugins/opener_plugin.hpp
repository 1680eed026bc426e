// The opener plugin, "plugin:opener|...": "open_url" opens an http, https, mailto or tel address
// in the system's default handler (other schemes are refused, and so is an address holding a
// control character); "reveal_item" shows paths in the file manager through the
// org.freedesktop.FileManager1 interface on the session bus, or, where no file manager offers it,
// opens each path's parent folder with the default handler. Reveal never opens the entry itself:
// each path must be absolute and exist, and is taken as the entry it names (see
// `revealed_entries`), so the folder holding that entry is what shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

#include "shell/plugin.hpp"

namespace kestrum::shell {

class OpenerPlugin final : public PluginOf<OpenerPlugin> {
 public:
  OpenerPlugin();

  std::string_view name() const override { return "opener"; }

 private:
  void open_url(std::shared_ptr<Invocation> call);
  void reveal_item(std::shared_ptr<Invocation> call);
};

// The entries that reveal shows for the page's paths, in order: each path with "." and ".." taken
// by their names and without a separator at its end ("/home/me/doc.txt/" is the file doc.txt in
// "/home/me"). A path that is not absolute, or names nothing, is an error naming it.
Result<std::vector<std::filesystem::path>> revealed_entries(const std::vector<std::string>& texts);

// The file:// addresses of `paths`, and of their parent folders without repeats (the fallback;
// a parent that is not a folder is left out, so that nothing but a folder is ever opened).
std::vector<std::string> file_uris(const std::vector<std::filesystem::path>& paths);
std::vector<std::string> parent_folder_uris(const std::vector<std::filesystem::path>& paths);

}  // namespace kestrum::shell
