// Reading and writing an open file descriptor to the end: the one loop behind every whole-file
// read and write of the program. Interrupted calls are retried and short ones continued; any other
// failure is the operating system's error (see os_error.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

// Writes every byte at the descriptor's position. On failure some of them may have been written.
Status<OsError> write_all(int fd, std::string_view bytes);

// Hands each piece read from the descriptor's position on to `take`, in order, until the end, or
// until `max_bytes` bytes are in (never reading beyond them).
using ReadPiece = std::function<void(std::string_view piece)>;
Status<OsError> read_to_end(int fd, const ReadPiece& take, std::size_t max_bytes = SIZE_MAX);
// The same, gathered into one text; a text of exactly `max_bytes` bytes may mean there is more.
Result<std::string, OsError> read_to_end(int fd, std::size_t max_bytes = SIZE_MAX);

// Moves the descriptor's position back to the start of its file, for reading it again.
Status<OsError> seek_to_start(int fd);

}  // namespace kestrum
