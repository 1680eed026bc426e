// The directory walker: yields the start (level 0), then everything below it depth first, a
// folder before its contents, each folder's entries in the order the system lists them.
//
// - Links below the start are yielded as links and never entered. When the start itself is a link
//   to a folder it is yielded as a link and its folder is walked.
// - Nothing deeper than the maximum depth is yielded: a folder at that depth is yielded, not
//   entered. A folder is opened only when the walk enters it, so a folder that cannot be listed is
//   yielded first and its failure follows as an error item.
// - Failures are items of their own (`Step::Error`); the walk goes on with the rest.
// - Folders are opened relative to their open parent, so paths of any length work; the walk is a
//   loop, not a recursion, so depth costs heap, not stack; and it holds at most
//   `kMaxOpenFolders` descriptors, reading a folder's remaining entries ahead when it must close
//   it.
// - A walk can hand a sub-folder to a walk of its own on another thread: `share_folder` keeps the
//   folder that holds the current entry open for it, and the new walker reaches the sub-folder by
//   its name in that folder, as this walk would have.
//
// One walker belongs to one thread at a time; a shared folder may be used by several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace kestrum {

// What an entry is itself, links not followed.
enum class EntryKind : std::uint8_t { Folder, Link, Other };

// A failure of the walk: the path it concerns, when there is one, and the system's failure.
struct WalkError {
  std::optional<std::filesystem::path> path;
  OsError os_error;

  // "IO error for operation on " + the path + ": " + the system's error text; without a path,
  // the system's error text alone.
  std::string message() const;
};

struct WalkEntry {
  std::string_view name;  // valid until the next step
  std::size_t level = 0;  // the start is level 0
  EntryKind kind = EntryKind::Other;
};

inline constexpr std::size_t kNoDepthLimit = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kMaxOpenFolders = 48;

// An open folder that walks of its sub-folders reach them through; it stays open while any of them
// holds it.
class SharedFolder;

// What the walker may assume about its start.
enum class WalkStart {
  Unknown,       // looked at first; entered when it is a folder or a link to one
  ListedFolder,  // a folder that an earlier listing reported: entered without a look, never
                 // through a link
  OpenedFirst,   // opened as a folder at once, a link followed: when that works it is yielded as
                 // a folder (even when a link led there) and entered; otherwise as `Unknown`. One
                 // system call where a look and an open take two, for walks that do not ask what
                 // the start itself is.
};

class DirectoryWalker {
 public:
  enum class Step { Entry, Error, End };

  explicit DirectoryWalker(std::string start, std::size_t max_depth = kNoDepthLimit,
                           WalkStart start_kind = WalkStart::Unknown);
  // Walks the sub-folder `start` (its path) of `parent`, which a listing of `parent` reported as a
  // folder: entered without a look, never through a link, holding at most `max_open_folders`
  // descriptors besides `parent`'s.
  DirectoryWalker(std::shared_ptr<const SharedFolder> parent, std::string start,
                  std::size_t max_depth, std::size_t max_open_folders);
  ~DirectoryWalker();
  DirectoryWalker(const DirectoryWalker&) = delete;
  DirectoryWalker& operator=(const DirectoryWalker&) = delete;

  // Moves to the next item.
  Step next();
  // The current item, after `next` gave `Step::Entry` or `Step::Error`.
  const WalkEntry& entry() const;
  const WalkError& error() const;

  // The current entry's path: the start joined with the names below it. Valid until the next step.
  std::string_view entry_path();
  // Its path below the start, "" for the start itself. Valid until the next step.
  std::string_view relative_path();

  // After a folder entry: leave its contents out.
  void skip_current_folder();

  // The folder that holds the current entry (level 1 and deeper), kept open for walks of its
  // sub-folders; none when no descriptor is left for it.
  std::shared_ptr<const SharedFolder> share_folder();

  // The logical length of the current entry, links not followed; nothing when its metadata cannot
  // be read.
  std::optional<std::uint64_t> entry_length();

  // Whether `relative`, taken from the folder that holds the current entry, names something whose
  // metadata can be read, links followed (a name holding a NUL byte names nothing). For entries
  // below the start only (level 1 and deeper).
  bool exists_beside(const std::string& relative);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrum
