// A new file of our own in the system's temporary folder, readable and writable by this user
// only, deleted when its owner lets go of it.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {

class TempFile {
 public:
  // Creates ".tmp" followed by six random characters in the temporary folder, mode 0600, refusing
  // to reuse an existing name. The error is the OS error text.
  static Result<TempFile> create();

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }

  // Writes all of `bytes`; the error is the OS error text.
  Status<> write_all(std::string_view bytes);
  // Closes the file, keeping it (and its path) until `remove` or destruction.
  void close() { fd_.reset(); }
  // Deletes the file now; a file already gone is fine.
  void remove();

 private:
  TempFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::filesystem::path path_;
  UniqueFd fd_;
  bool removed_ = false;
};

}  // namespace kestrum
