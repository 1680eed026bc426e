#include "commands/allow_list.hpp"

#include "platform/os_path.hpp"

namespace kestrum {

std::vector<std::filesystem::path> filter_allowed_paths(const std::vector<std::string>& requested,
                                                        const PathSet& allowed) {
  std::vector<std::filesystem::path> kept;
  if (allowed.empty()) return kept;
  for (const std::string& text : requested) {
    auto canonical = canonical_form(text);
    if (canonical && allowed.count(*canonical)) kept.push_back(std::move(*canonical));
  }
  return kept;
}

}  // namespace kestrum
