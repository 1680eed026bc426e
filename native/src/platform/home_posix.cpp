#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/home.hpp"

namespace kestrum {

std::optional<std::filesystem::path> home_dir() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && *env != '\0') return std::filesystem::path(env);

  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  passwd record{};
  passwd* found = nullptr;
  // The reentrant form: the scan may run beside other threads that read the database.
  while (::getpwuid_r(::geteuid(), &record, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace kestrum
