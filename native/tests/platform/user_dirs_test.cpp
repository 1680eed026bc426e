/*
 * Checks that app_data_dir and app_log_dir use XDG_DATA_HOME only when it holds an absolute path,
 * and otherwise fall back to .local/share below HOME. In every case the log folder is the data
 * folder plus "logs".
 */
#include "platform/user_dirs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_env.hpp"

namespace kestrum {
namespace {

using testing::ScopedEnv;

TEST(UserDirs, FollowXdgDataHomeOnlyWhenItIsAnAbsolutePath) {
  const ScopedEnv home("HOME", "/home/ann");
  struct Case {
    const char* xdg_data_home;  // nullptr: unset
    const char* data_dir;
  };
  // Empty, relative and tilde-led values are not absolute, so the tilde is not expanded and all
  // three give the HOME fallback.
  const Case cases[] = {
      {"/data/ann", "/data/ann/com.quarn.kestrum"},
      {nullptr, "/home/ann/.local/share/com.quarn.kestrum"},
      {"", "/home/ann/.local/share/com.quarn.kestrum"},
      {"relative/share", "/home/ann/.local/share/com.quarn.kestrum"},
      {"~/share", "/home/ann/.local/share/com.quarn.kestrum"},
  };
  for (const Case& c : cases) {
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    SCOPED_TRACE(c.xdg_data_home ? c.xdg_data_home : "(unset)");
    EXPECT_EQ(app_data_dir("com.quarn.kestrum"), std::filesystem::path(c.data_dir));
    EXPECT_EQ(app_log_dir("com.quarn.kestrum"), std::filesystem::path(c.data_dir) / "logs");
  }
}

}  // namespace
}  // namespace kestrum
