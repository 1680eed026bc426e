// An environment variable changed for one test (or one block of it) and put back as it was when
// the scope ends, unset again if it was unset before.
#pragma once

#include <optional>
#include <string>

namespace kestrum::testing {

class ScopedEnv {
 public:
  // Remembers NAME's value and leaves it as it is, for a test that changes it with `set`.
  explicit ScopedEnv(std::string name);
  // Remembers NAME's value and sets it to VALUE; nullptr unsets it.
  ScopedEnv(std::string name, const char* value);
  ScopedEnv(std::string name, const std::string& value)
      : ScopedEnv(std::move(name), value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets the variable to VALUE, or unsets it for nullptr; the first value still comes back.
  void set(const char* value) const;
  void set(const std::string& value) const { set(value.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace kestrum::testing
