// Reading back what a test left on disk: a file's bytes, the names in a folder, an entry's rights.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>

namespace kestrum::testing {

// The file's bytes as they are; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

// The names of the entries directly in the folder.
std::set<std::string> names_in(const std::filesystem::path& folder);

// The permission bits (with set-id and sticky bits) of what the path leads to; a failing stat
// fails the test.
mode_t mode_of(const std::filesystem::path& path);

}  // namespace kestrum::testing
