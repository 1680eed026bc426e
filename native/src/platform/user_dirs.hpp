// The program's per-user folders, named after its identifier ("com.quarn.kestrum").
//
// On Linux both follow the XDG base-directory rules: the data folder is $XDG_DATA_HOME/<identifier>
// and the log folder <data folder>/logs. $XDG_DATA_HOME counts only when it is an absolute path
// (an empty or relative value is ignored, as the rules say); otherwise ~/.local/share stands in
// for it. Nothing when no home folder is known either.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrum {

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);
std::optional<std::filesystem::path> app_log_dir(std::string_view identifier);

}  // namespace kestrum
