/*
 * Cuts path text into components with one walker that the comparisons and the hash both use, so
 * paths that compare equal also hash equal: both skip the same separator runs and "." parts.
 * Comparisons then look only at the component lists, never at the raw text.
 */
#include "base/path_compare.hpp"

#include <functional>

namespace kestrum {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Calls `visit` with each component in order; stops early when `visit` returns false.
template <class Visit>
void for_each_component(std::string_view path, Visit&& visit) {
  std::size_t pos = 0;
  // A leading separator gives the "/" component first, which keeps "/a" apart from "a"; "//a" also
  // gives ("/", "a").
  if (!path.empty() && is_separator(path[0])) {
    if (!visit(std::string_view("/"))) return;
  }
  while (pos < path.size()) {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    const std::string_view part = path.substr(start, pos - start);
    // An empty part arises only after trailing separators, as in "a/", and is skipped like ".".
    if (part.empty() || part == ".") continue;
    if (!visit(part)) return;
  }
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  for_each_component(path, [&](std::string_view part) {
    parts.push_back(part);
    return true;
  });
  return parts;
}

bool paths_equal(std::string_view a, std::string_view b) {
  return path_components(a) == path_components(b);
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  return paths_equal(std::string_view(a.native()), std::string_view(b.native()));
}

bool path_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto inner = path_components(path.native());
  const auto outer = path_components(root.native());
  // Equal component counts give false, so "/a" is not inside "/a".
  if (inner.size() <= outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  return true;
}

std::size_t PathHash::operator()(const std::filesystem::path& path) const {
  std::size_t hash = 0;
  for_each_component(std::string_view(path.native()), [&](std::string_view part) {
    // Each step folds in the hash so far, so order counts: "a/b" and "b/a" usually hash
    // differently.
    hash ^= std::hash<std::string_view>{}(part) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return true;
  });
  return hash;
}

}  // namespace kestrum
