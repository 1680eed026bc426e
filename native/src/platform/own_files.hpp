// A folder of this user's own and the files the program keeps in it (the log), opened so that
// nobody can redirect them: neither the folder nor a file in it is ever reached through a link,
// and each must be what it should be before anything is written: a real folder, a regular file
// with one name, both owned by the user the program runs as. Opening never waits, whatever stands
// in a file's place (a FIFO without a reader, a device).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/os_error.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {

// Why a folder or a file was not opened.
struct OwnEntryError {
  enum class Kind {
    Os,              // the operating system's failure, in `os`
    Link,            // it is a symbolic link
    NotRegularFile,  // the file is a folder, a FIFO, a socket or a device
    OtherUser,       // it belongs to another user
    OtherNames,      // the file has other names (hard links), so writing it writes them too
  };
  Kind kind = Kind::Os;
  OsError os{};

  bool operator==(const OwnEntryError&) const = default;
};

// A file of an `OwnFolder`, open for appending.
class OwnFile {
 public:
  OwnFile() = default;

  explicit operator bool() const { return static_cast<bool>(fd_); }
  // The file's size when it was opened, plus everything appended since.
  std::uint64_t size() const { return size_; }
  // Writes every byte at the file's end; on failure some of them may have been written.
  Status<OsError> append(std::string_view bytes);

 private:
  friend class OwnFolder;
  OwnFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

class OwnFolder {
 public:
  OwnFolder() = default;

  // Opens `folder`, creating it (mode 0700) when missing, with the missing folders above it. The
  // folders above are reached as the system resolves them (a home folder may well be a link);
  // `folder` itself is never followed when it is a link. The folder stays the one opened for the
  // object's life, whatever is later renamed or put in its place.
  static Result<OwnFolder, OwnEntryError> open(const std::filesystem::path& folder);

  explicit operator bool() const { return static_cast<bool>(fd_); }

  // Opens the file `name` for appending, creating it (mode 0600) when missing. An entry that is
  // not fit is refused without being opened; it is checked again once open, in case it was
  // replaced meanwhile.
  Result<OwnFile, OwnEntryError> open_file(std::string_view name) const;
  // Creates the file `name` anew (mode 0600); whatever already stands under the name is an error
  // (EEXIST), never opened.
  Result<OwnFile, OwnEntryError> create_file(std::string_view name) const;
  // Deletes the entry `name` (never a folder); an entry that is missing is not an error.
  Status<OsError> remove_file(std::string_view name) const;

 private:
  explicit OwnFolder(UniqueFd fd) : fd_(std::move(fd)) {}
  static Result<OwnFile, OwnEntryError> take(UniqueFd fd);

  UniqueFd fd_;
};

}  // namespace kestrum
