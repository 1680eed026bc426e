// Whether two entries lie on the same mount, which a deletion that stays on its own mount (see
// remove_tree.hpp) needs to know before it is handed a path below another.
#pragma once

#include <filesystem>

namespace kestrum {

// True when both entries are there and lie on one mount. Neither is followed when it is a link
// (a link lies where its name is), and a mount point lies on the file system mounted there, not
// on the one beneath; a folder bound in from elsewhere is a mount of its own.
bool on_same_mount(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kestrum
