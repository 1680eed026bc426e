/*
 * Saves a variable's value at construction and restores it, or unsets it, on destruction, so every
 * change made in between is undone.
 */
#include "support/scoped_env.hpp"

#include <cstdlib>
#include <stdexcept>

namespace kestrum::testing {

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
  // A variable set to the empty string counts as set and comes back empty; only an absent variable
  // is unset again at the end.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : ScopedEnv(std::move(name)) {
  set(value);
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void ScopedEnv::set(const char* value) const {
  // A nullptr value unsets the variable, and a failed setenv or unsetenv throws rather than
  // letting the test run on with the wrong environment.
  const int status = value ? ::setenv(name_.c_str(), value, 1) : ::unsetenv(name_.c_str());
  if (status != 0) throw std::runtime_error("cannot change the environment variable " + name_);
}

}  // namespace kestrum::testing
