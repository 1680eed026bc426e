// What the program is, fixed at build time: its names, its version, its one window and the scheme
// under which the window's page is served. The program has no settings file of its own.
#pragma once

#include <string_view>

#include "base/version.hpp"

namespace kestrum::shell::app {

inline constexpr std::string_view kProductName = "Kestrum";
inline constexpr std::string_view kProgramFileName = "kestrum";
inline constexpr std::string_view kVersion = version::kText;
// The per-user folders are named after it.
inline constexpr std::string_view kIdentifier = "com.quarn.kestrum";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Kestrum";
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 600;

// The page and everything it loads come from the embedded assets under this scheme and host.
inline constexpr std::string_view kScheme = "kestrum";
inline constexpr std::string_view kHost = "app";
inline constexpr std::string_view kOrigin = "kestrum://app";
inline constexpr std::string_view kStartPage = "kestrum://app/index.html";

}  // namespace kestrum::shell::app
