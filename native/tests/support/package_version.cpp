/*
 * Reads the hand-written version from package.json one level above the native source folder, and
 * reports a test failure when it is missing.
 */
#include "support/package_version.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/file_checks.hpp"

namespace kestrum::testing {

std::string package_version() {
  const auto path = std::filesystem::path(KESTRUM_SOURCE_DIR) / ".." / "package.json";
  // Parsing without exceptions turns empty or malformed text into a discarded value, which fails
  // the is_object check below instead of throwing.
  const auto package = nlohmann::json::parse(file_text(path), nullptr, /*allow_exceptions=*/false);
  if (!package.is_object() || !package.contains("version") || !package["version"].is_string()) {
    ADD_FAILURE() << path << " gives no \"version\" text";
    return "";
  }
  return package["version"].get<std::string>();
}

}  // namespace kestrum::testing
