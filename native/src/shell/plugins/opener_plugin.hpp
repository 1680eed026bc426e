// The opener plugin, "plugin:opener|...": "open_url" opens an http, https, mailto or tel address
// in the system's default handler (other schemes are refused); "reveal_item" shows paths in the
// file manager through the org.freedesktop.FileManager1 interface on the session bus, or, where
// no file manager offers it, opens each path's parent folder with the default handler.
#pragma once

#include <filesystem>
#include <vector>

#include "shell/plugin.hpp"

namespace kestrum::shell {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool call(std::string_view operation, std::unique_ptr<Invocation>& call) override;

 private:
  void open_url(std::unique_ptr<Invocation> call);
  void reveal_item(std::unique_ptr<Invocation> call);
};

// The file:// addresses of `paths`, and of their parent folders without repeats (the fallback).
std::vector<std::string> file_uris(const std::vector<std::filesystem::path>& paths);
std::vector<std::string> parent_folder_uris(const std::vector<std::filesystem::path>& paths);

}  // namespace kestrum::shell
