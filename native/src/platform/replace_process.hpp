// Replacing the running process with a program, in place (the same process id, the same
// parent): how the window program restarts itself after an update.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace kestrum {

// Runs `program` with `arguments` (the first is the program's name for itself) in place of this
// process; returns only when that fails, with the system's error text.
Status<> replace_process(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments);

}  // namespace kestrum
