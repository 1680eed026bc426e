// The listing on Linux: getdents64 into the listing's own buffer. The descriptor was opened with
// O_DIRECTORY, so it is a folder; a stream of the C library would check that again and set
// close-on-exec again, three system calls for every folder of a walk.
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/walker_listing.hpp"

namespace kestrum {
namespace {

// Room for about a hundred entries of ordinary names: one call lists most folders, and the walk
// holds a buffer for each folder it has open.
constexpr std::size_t kBufferSize = 8192;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

FolderListing::FolderListing(UniqueFd folder) : folder_(std::move(folder)) {}

FolderListing::~FolderListing() = default;

FolderListing::FolderListing(FolderListing&& other) noexcept
    : folder_(std::move(other.folder_)),
      buffer_(std::move(other.buffer_)),
      filled_(std::exchange(other.filled_, 0)),
      offset_(std::exchange(other.offset_, 0)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    folder_ = std::move(other.folder_);
    buffer_ = std::move(other.buffer_);
    filled_ = std::exchange(other.filled_, 0);
    offset_ = std::exchange(other.offset_, 0);
  }
  return *this;
}

bool FolderListing::next(Entry& entry, int& error) {
  error = 0;
  for (;;) {
    if (offset_ >= filled_) {
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
      const ssize_t read = ::getdents64(folder_.get(), buffer_.get(), kBufferSize);
      if (read <= 0) {
        if (read < 0) error = errno;
        filled_ = offset_ = 0;
        return false;
      }
      filled_ = static_cast<std::size_t>(read);
      offset_ = 0;
    }
    // The records are laid out by the system, each at an offset aligned for its type.
    const auto* record = reinterpret_cast<const dirent64*>(buffer_.get() + offset_);
    offset_ += record->d_reclen;
    if (is_dot_or_dot_dot(record->d_name)) continue;
    entry = Entry{record->d_name, record->d_type};
    return true;
  }
}

void FolderListing::reset() {
  folder_.reset();
  buffer_.reset();
  filled_ = offset_ = 0;
}

}  // namespace kestrum
