#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/elevation.hpp"
#include "platform/os_error.hpp"
#include "platform/os_path.hpp"
#include "platform/process.hpp"

namespace kestrum {
namespace {

// pkexec's own exit statuses; the helper itself only ever ends with 0 or 1.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

}  // namespace

Result<ElevatedRun> run_elevated(const std::filesystem::path& program,
                                 const std::string& argument) {
  // The system would read either only up to a NUL byte, and run or be handed another file.
  if (!os_can_name(program.native()) || !os_can_name(argument)) return Err(OsError{EINVAL}.text());
  // Tell a missing program apart from a refused prompt, and never ask for rights to run nothing.
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return Err(last_os_error_text());

  const bool already_root = ::geteuid() == 0;
  auto run = already_root ? run_process(program.native(), {argument})
                          : run_process("pkexec", {program.native(), argument});
  if (!run) return Err(run.error().text());

  if (!already_root) {
    const auto code = run->status.code();
    if (code == kPkexecDismissed) {
      return Err(std::string("the request for administrator rights was dismissed"));
    }
    if (code == kPkexecNotAuthorized) {
      return Err("administrator rights were not granted: " + run->standard_error);
    }
  }
  return ElevatedRun{run->status.success(), run->status.describe(), std::move(run->standard_output),
                     std::move(run->standard_error)};
}

}  // namespace kestrum
