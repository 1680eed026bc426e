#include "base/path_parts.hpp"

#include <string_view>

namespace kestrum {
namespace {

// Where the last component of `text[0, end)` begins, after the last separator before `end`.
std::size_t component_begin(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  const std::size_t separator = text.rfind('/', end - 1);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// The end of `text` without trailing separators and "." components; the root "/" and a leading
// "." of a relative path (the current folder) stay.
std::size_t trimmed_end(std::string_view text) {
  const std::size_t root = !text.empty() && text[0] == '/' ? 1 : 0;
  std::size_t end = text.size();
  for (;;) {
    while (end > root && text[end - 1] == '/')
      --end;
    const std::size_t begin = component_begin(text, end);
    if (end - begin != 1 || text[begin] != '.' || begin == 0) return end;
    end = begin;
  }
}

}  // namespace

std::optional<LastComponent> split_last_component(const std::filesystem::path& path) {
  const std::string_view text = path.native();
  const std::size_t end = trimmed_end(text);
  const std::size_t begin = component_begin(text, end);
  const std::string_view name = text.substr(begin, end - begin);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  LastComponent split;
  split.name = std::string(name);
  split.parent = std::string(text.substr(0, trimmed_end(text.substr(0, begin))));
  return split;
}

}  // namespace kestrum
