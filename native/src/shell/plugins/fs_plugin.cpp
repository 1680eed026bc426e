/*
 * Answers "plugin:fs|stat" for one path with `isDirectory`, `isFile`, `isSymlink` and `size`. A
 * path the scope does not allow is refused with the not-allowed text before the file system is
 * touched.
 */
#include "shell/plugins/fs_plugin.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

#include "base/json_text.hpp"
#include "commands/args.hpp"
#include "platform/os_error.hpp"

namespace kestrum::shell {

FsPlugin::FsPlugin(const FsScope& scope)
    : PluginOf({
          {"stat", &FsPlugin::stat},
      }),
      scope_(scope) {}

void FsPlugin::stat(Invocation& call) const {
  auto path_text = Args(call).text("path");
  if (!path_text) return call.reject(path_text.error());
  const std::filesystem::path path(*path_text);
  if (!scope_.allows(path)) {
    return call.reject(not_allowed_text(
        call.command(),
        fmt::format("{} is neither within the program's folders nor a path chosen in the picker",
                    *path_text)));
  }
  // The metadata of what the path leads to; `isSymlink` tells whether the path itself is a link.
  std::error_code error;
  // `status` follows links, so a link to a folder reports `isDirectory` true. Any error reported
  // here rejects the call with the OS text.
  const auto status = std::filesystem::status(path, error);
  if (error) {
    return call.reject(
        fmt::format("failed to read the metadata of {}: {}", *path_text, os_error_text(error)));
  }
  // An error here only leaves `isSymlink` false rather than failing the call, because `status` has
  // already succeeded.
  const auto link_status = std::filesystem::symlink_status(path, error);
  const bool is_symlink = !error && std::filesystem::is_symlink(link_status);
  std::uintmax_t size = 0;
  if (std::filesystem::is_regular_file(status)) {
    // The size is read only for regular files, so folders report 0. A failed size read also
    // reports 0 instead of rejecting.
    size = std::filesystem::file_size(path, error);
    if (error) size = 0;
  }
  const nlohmann::json info = {
      {"isDirectory", std::filesystem::is_directory(status)},
      {"isFile", std::filesystem::is_regular_file(status)},
      {"isSymlink", is_symlink},
      {"size", size},
  };
  call.resolve(compact_json_text(info));
}

}  // namespace kestrum::shell
