// The walker's listing of one open folder: its entries in the order the system lists them, "." and
// ".." left out, each with the type the listing tells. It owns the folder's descriptor.
//
// It reads the entries in batches straight into a buffer of its own: a walk of many small folders
// opens, lists and closes each, and a listing that needs nothing of the folder but its descriptor
// spares the checks a general directory stream makes on every folder it is given.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/unique_fd.hpp"

namespace kestrum {

class FolderListing {
 public:
  struct Entry {
    const char* name;    // valid until the next call of `next`
    unsigned char type;  // DT_DIR, DT_LNK, DT_UNKNOWN, ... as in <dirent.h>
  };

  FolderListing() = default;
  // `folder` must have been opened as a folder (O_DIRECTORY).
  explicit FolderListing(UniqueFd folder);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  FolderListing(FolderListing&& other) noexcept;
  FolderListing& operator=(FolderListing&& other) noexcept;

  explicit operator bool() const { return static_cast<bool>(folder_); }
  int fd() const { return folder_.get(); }

  // Moves to the next entry: true with `entry` set, or false at the end (`error` 0) or on a
  // failure (`error` the system's error number).
  bool next(Entry& entry, int& error);

  // Closes the folder.
  void reset();

 private:
  UniqueFd folder_;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace kestrum
