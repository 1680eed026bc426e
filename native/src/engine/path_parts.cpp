#include "engine/path_parts.hpp"

#include <vector>

namespace kestrum {

std::optional<LastComponent> split_last_component(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts(path.begin(), path.end());
  // A trailing separator shows up as an empty element.
  while (!parts.empty() && (parts.back().empty() || parts.back() == "."))
    parts.pop_back();
  if (parts.empty() || !parts.back().has_filename() || parts.back() == "..") return std::nullopt;
  LastComponent split;
  split.name = std::move(parts.back());
  parts.pop_back();
  // "." components inside the parent make no difference; a leading one stays ("./x" -> ".").
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i == 0 || parts[i] != ".") split.parent /= parts[i];
  }
  return split;
}

}  // namespace kestrum
