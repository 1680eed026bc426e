/*
 * Gives the home folder as text and puts it in place of a leading "~".
 */
#include "scan/tilde.hpp"

#include "base/text.hpp"
#include "platform/home.hpp"

namespace kestrum {

std::optional<std::string> home_dir_text() {
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return path_text(*home);
}

std::string expand_tilde(std::string_view path) {
  const bool leading_tilde =
      path == "~" || (path.size() >= 2 && path[0] == '~' && (path[1] == '/' || path[1] == '\\'));
  if (!leading_tilde) return std::string(path);
  auto home = home_dir_text();
  if (!home) return std::string(path);
  // substr(1) keeps the separator: with home "/h", "~/x" gives "/h/x" and "~" alone gives "/h".
  home->append(path.substr(1));
  return std::move(*home);
}

}  // namespace kestrum
