// Files and folders that belong to this user alone: the program's settings stores and its log.
// Failures are the operating system's error (see os_error.hpp).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

// Creates the folder and every missing folder above it, each with mode 0700 (folders that already
// exist are left as they are). An existing path that is not a folder fails with ENOTDIR.
Status<OsError> create_private_dirs(const std::filesystem::path& folder);

// Replaces the file's content with `bytes` so that a reader, or a crash at any moment, sees either
// the old file whole or the new one whole: the bytes go to a new temporary file beside it (mode
// 0600, never an existing file), reach the disk, and the temporary file is renamed over the old
// one. On failure the old file is unchanged and no temporary file is left. The folder must exist.
Status<OsError> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to` unless something already stands at `to` (a link included, dangling or
// not): then it fails with EEXIST and both stay as they were. The test and the rename are one
// step, so a file that appears at `to` in between is never replaced.
Status<OsError> rename_without_replacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to);

}  // namespace kestrum
