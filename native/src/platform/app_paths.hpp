// Where the running program is.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace kestrum {

// The absolute path of the running program's executable; the error is the OS error text.
Result<std::filesystem::path> current_executable_path();

}  // namespace kestrum
