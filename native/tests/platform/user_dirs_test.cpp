#include "platform/user_dirs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrum {
namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserDirs, FollowXdgDataHomeOnlyWhenItIsAnAbsolutePath) {
  const ScopedEnv home("HOME", "/home/ann");
  struct Case {
    const char* xdg_data_home;  // nullptr: unset
    const char* data_dir;
  };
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
