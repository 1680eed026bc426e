// The user's home folder: $HOME when it is set and not empty, else the home folder that the
// password database gives for the effective user; nothing when neither is known.
#pragma once

#include <filesystem>
#include <optional>

namespace kestrum {

std::optional<std::filesystem::path> home_dir();

}  // namespace kestrum
