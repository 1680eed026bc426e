#include "commands/allow_list.hpp"

#include <system_error>

#include "platform/os_path.hpp"

namespace kestrum {

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;  // it would resolve to the path before it
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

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
