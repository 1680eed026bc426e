// The size of a tree: the sum of the logical lengths of every entry below a path that is neither
// a folder nor a link. The start is followed when it is a link to a folder; links below it are
// never followed; entries that cannot be read add nothing; a file reached through two hard links
// counts twice. A path that does not exist has size 0; a file has its own length.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kestrum {

std::uint64_t tree_size(const std::filesystem::path& path);

}  // namespace kestrum
