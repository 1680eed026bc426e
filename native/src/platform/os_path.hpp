// Questions about a path that the operating system answers. System calls read a path only up to
// a NUL byte, so a path holding one would silently stand for another file: such a path names
// nothing, and every question below answers as for a path that does not exist.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrum {

inline bool os_can_name(std::string_view path) {
  return path.find('\0') == std::string_view::npos;
}

// Whether the path's metadata can be read, links followed.
bool exists_following_links(const std::filesystem::path& path);
// Whether anything stands at the path itself: a link counts, dangling or not, and is not followed.
bool exists_itself(const std::filesystem::path& path);
// Whether the path is a folder, links followed.
bool is_folder(const std::filesystem::path& path);

// The absolute path with every link and relative step resolved; none for a path that does not
// exist or cannot be read (and for the pseudo-paths of managed locations).
std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path);

}  // namespace kestrum
