// Reading a command's arguments by key, with the framework's argument errors. Each text names the
// command and the argument: "command `clean`: argument `paths` is missing".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/invocation.hpp"
#include "model/location.hpp"

namespace kestrum {

class Args {
 public:
  explicit Args(Invocation& call) : call_(call) {}

  // Any JSON value, null included.
  Result<nlohmann::json> value(std::string_view key) const;
  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // Absent or null: none.
  Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;
  Result<std::shared_ptr<Channel>> channel(std::string_view key) const;
  Result<std::vector<CacheLocation>> locations(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view detail) const;

  Invocation& call_;
};

// The framework's answer to a call that names no command.
std::string unknown_command_text(std::string_view command);

}  // namespace kestrum
