// Reading a file whole, up to a cap, for inputs that must stay small (the rules file).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/result.hpp"

namespace kestrum {

// The first `max_bytes` bytes of the file (all of it when it is shorter); a result of exactly
// `max_bytes` bytes may mean the file goes on. The error is the OS error text.
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace kestrum
