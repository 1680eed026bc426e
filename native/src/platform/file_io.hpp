// Whole-file reads and writes with the OS error text on failure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.hpp"

namespace kestrum {

// The file's bytes; the error is the OS error text ("No such file or directory (os error 2)").
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates the file, or empties it, and writes all of `bytes`; the error is the OS error text.
Status<> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kestrum
