// Writing to an open file descriptor, for the files the updater creates itself.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace kestrum::update {

// Writes every byte, going on after interruptions; the error is the OS error text.
Status<> write_all(int fd, std::string_view bytes);

}  // namespace kestrum::update
