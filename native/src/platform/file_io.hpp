// Whole files and the standard streams as bytes. Failures are the operating system's error, whose
// text reads "No such file or directory (os error 2)" (see os_error.hpp). A path holding a NUL
// byte names nothing and is refused with EINVAL ("Invalid argument (os error 22)").
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

// Every byte of the file.
Result<std::string, OsError> read_whole_file(const std::filesystem::path& path);
// The first `max_bytes` bytes of the file (all of it when it is shorter), for inputs that must
// stay small; a result of exactly `max_bytes` bytes may mean the file goes on.
Result<std::string, OsError> read_file_prefix(const std::filesystem::path& path,
                                              std::size_t max_bytes);
// Creates the file, or empties it, and writes every byte.
Status<OsError> write_whole_file(const std::filesystem::path& path, std::string_view bytes);
// Deletes one file (never a folder).
Status<OsError> remove_file(const std::filesystem::path& path);
// Every byte of the file when it is a regular file (a link to one included). Anything else is
// refused without being opened, read or waited on: a folder with EISDIR, a FIFO, socket or device
// with EINVAL, as none of them is sure to end, or to begin.
Result<std::string, OsError> read_regular_file(const std::filesystem::path& path);

// Standard input, read to its end.
Result<std::string, OsError> read_standard_input();
// Writes every byte to standard output, unbuffered, so nothing waits for a flush. A reader that
// has gone away gives an error instead of ending the process with SIGPIPE.
Status<OsError> write_standard_output(std::string_view bytes);

}  // namespace kestrum
