#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/replace_process.hpp"

namespace kestrum {

Status<> replace_process(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // By path, never through the search path: the program is the installed one, nothing else.
  ::execv(program.c_str(), argv.data());
  return Err(last_os_error_text());
}

}  // namespace kestrum
