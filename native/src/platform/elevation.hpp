// Running a program with administrator rights and waiting for it. On Linux: directly when this
// process already runs as root, otherwise through pkexec (which asks the user for consent).
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace kestrum {

struct ElevatedRun {
  bool success = false;     // ended normally with exit status 0
  std::string status_text;  // how it ended, for logs
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Starts `program` (an absolute path) with exactly one argument. The error is the reason it could
// not be started with administrator rights (missing program, consent refused).
Result<ElevatedRun> run_elevated(const std::filesystem::path& program, const std::string& argument);

}  // namespace kestrum
