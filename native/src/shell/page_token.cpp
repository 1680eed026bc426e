#include "shell/page_token.hpp"

#include <random>

#include <fmt/format.h>

namespace kestrum::shell {

std::string new_page_token() {
  // The system's source of random bits (getrandom on Linux), not a seeded generator.
  std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i)
    token += fmt::format("{:08x}", static_cast<std::uint32_t>(source()));
  return token;
}

}  // namespace kestrum::shell
