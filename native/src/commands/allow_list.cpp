#include "commands/allow_list.hpp"
#include "platform/os_path.hpp"

#include <system_error>

namespace kestrum {

std::vector<std::filesystem::path> filter_allowed_paths(const std::vector<std::string>& requested,
                                                        const PathSet& allowed) {
  std::vector<std::filesystem::path> kept;
  if (allowed.empty()) return kept;
  for (const std::string& text : requested) {
    if (!os_can_name(text)) continue;  // it would resolve to the path before its NUL byte
    std::error_code error;
    auto canonical = std::filesystem::canonical(std::filesystem::path(text), error);
    if (error) continue;
    if (allowed.count(canonical)) kept.push_back(std::move(canonical));
  }
  return kept;
}

}  // namespace kestrum
