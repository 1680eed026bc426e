// "~" in rule paths: the user's home folder as text, and the expansion of a leading "~".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrum {

// The home folder as text; nothing when it cannot be determined or is not valid UTF-8.
std::optional<std::string> home_dir_text();

// "~" alone, or followed by "/" or "\", becomes the home folder followed by the rest unchanged
// ("~/x" gives the home folder, "/" and "x"). Every other path, and every path when the home
// folder is unknown, stays as written; so does "~user" and a "~" later in the path.
std::string expand_tilde(std::string_view path);

}  // namespace kestrum
