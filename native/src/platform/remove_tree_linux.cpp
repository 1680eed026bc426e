// Tree removal on Linux: openat/fstatat/unlinkat relative to open folders, an explicit stack, and
// O_PATH descriptors for folders we only need to search (so a parent we may not list still works).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/remove_tree.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {
namespace {

// Folders of the current branch held open at once; deeper ones are re-opened through "..".
constexpr std::size_t kMaxOpenFolders = 32;

struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

FolderId id_of(const struct stat& st) {
  return FolderId{st.st_dev, st.st_ino};
}

struct ListedEntry {
  std::string name;
  bool maybe_folder;  // the listing says folder, or does not say
};

struct Listing {
  std::vector<ListedEntry> entries;
  std::optional<OsError> failure;  // reading stopped early
};

// The entries of an open folder (without "." and ".."). All names are read before anything is
// deleted, because whether readdir still returns the rest of a folder it sees shrinking is
// unspecified.
Result<Listing, OsError> list_entries(int folder_fd) {
  // fdopendir takes over the descriptor it is given; the folder's own stays ours.
  const int listing_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return Err(OsError{errno});
  DIR* stream = ::fdopendir(listing_fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return Err(OsError{error});
  }
  // The descriptor was dup'ed, so the stream may have a position from an earlier listing.
  ::rewinddir(stream);
  Listing listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) listing.failure = OsError{errno};
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    listing.entries.push_back({name, entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN});
  }
  ::closedir(stream);
  return listing;
}

struct Subfolder {
  std::string name;
  FolderId id;  // as listed; the folder opened under this name must be this one
};

struct Frame {
  UniqueFd fd;  // empty while closed to bound the open descriptors
  FolderId id;
  std::string name;                // in the parent frame's folder
  std::vector<Subfolder> pending;  // still to delete, last one first
};

// Deletes folder trees one branch at a time on an explicit stack, recording the first failure.
class TreeRemover {
 public:
  explicit TreeRemover(const detail::BeforeOpenFolder* observer) : observer_(observer) {}

  // Deletes the entry of the open folder `parent_fd`: a folder as a tree, anything else by
  // unlinking the name (a link goes, its target stays).
  void remove_entry(int parent_fd, const ListedEntry& entry) {
    if (auto folder = unlink_unless_folder(parent_fd, entry)) {
      remove_folder(parent_fd, folder->name, folder->id);
    }
  }

  // Deletes the folder `name` of `parent_fd`, which was listed as `id`, with all it holds.
  void remove_folder(int parent_fd, const std::string& name, FolderId id) {
    std::vector<Frame> stack;
    if (!enter(parent_fd, name, id, stack)) return;
    std::size_t lowest_open = 0;
    while (!stack.empty()) {
      if (!stack.back().pending.empty()) {
        const Subfolder child = std::move(stack.back().pending.back());
        stack.back().pending.pop_back();
        if (observer_ != nullptr && *observer_) (*observer_)(child.name);
        if (!enter(stack.back().fd.get(), child.name, child.id, stack)) continue;
        if (stack.size() - lowest_open > kMaxOpenFolders) stack[lowest_open++].fd.reset();
        continue;
      }
      // This folder is as empty as it can be made: remove it from its parent.
      const std::string folder_name = std::move(stack.back().name);
      int container_fd = parent_fd;
      if (stack.size() > 1) {
        Frame& parent = stack[stack.size() - 2];
        if (!parent.fd) {
          if (!reopen_parent(stack.back(), parent)) return note(ENOENT);
          lowest_open = stack.size() - 2;
        }
        container_fd = parent.fd.get();
      }
      stack.pop_back();
      if (::unlinkat(container_fd, folder_name.c_str(), AT_REMOVEDIR) != 0) note_unless_gone(errno);
    }
  }

  const std::optional<OsError>& first_failure() const { return first_failure_; }

 private:
  // Opens the folder `name` of `parent_fd`, deletes what in it is not a folder and pushes it with
  // its subfolders. False when it could not be entered.
  bool enter(int parent_fd, const std::string& name, FolderId listed, std::vector<Frame>& stack) {
    // O_NOFOLLOW: never enter a link, even one swapped in after the listing said "folder".
    UniqueFd fd(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
      if (errno == ELOOP || errno == ENOTDIR) {
        // The folder became a link or a file: that name goes, whatever it points to stays.
        if (::unlinkat(parent_fd, name.c_str(), 0) != 0) note_unless_gone(errno);
        return false;
      }
      note_unless_gone(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      note(errno);
      return false;
    }
    // Some other folder was put in place of the one listed: it is not what we were asked to delete.
    if (id_of(st) != listed) {
      note(ENOENT);
      return false;
    }

    auto listing = list_entries(fd.get());
    if (!listing) {
      note(listing.error().code);
      return false;
    }
    if (listing->failure) note(listing->failure->code);
    Frame frame{std::move(fd), listed, name, {}};
    for (const ListedEntry& entry : listing->entries) {
      if (auto folder = unlink_unless_folder(frame.fd.get(), entry)) {
        frame.pending.push_back(std::move(*folder));
      }
    }
    std::reverse(frame.pending.begin(), frame.pending.end());  // delete in listing order
    stack.push_back(std::move(frame));
    return true;
  }

  // Unlinks the entry when it is not a folder; gives it back when it is one.
  std::optional<Subfolder> unlink_unless_folder(int parent_fd, const ListedEntry& entry) {
    const char* name = entry.name.c_str();
    if (!entry.maybe_folder) {
      if (::unlinkat(parent_fd, name, 0) == 0) return std::nullopt;
      // Anything but a folder that took the name after it was listed ends here.
      if (errno != EISDIR) {
        note_unless_gone(errno);
        return std::nullopt;
      }
    }
    struct stat st {};
    if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      note_unless_gone(errno);
      return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) return Subfolder{entry.name, id_of(st)};
    if (::unlinkat(parent_fd, name, 0) != 0) note_unless_gone(errno);
    return std::nullopt;
  }

  // Re-opens the closed folder of `parent` through the ".." of its open child. When ".." is not
  // the folder we came from, the child was moved while we worked: stop rather than go on there.
  static bool reopen_parent(const Frame& child, Frame& parent) {
    UniqueFd fd(::openat(child.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || id_of(st) != parent.id) return false;
    parent.fd = std::move(fd);
    return true;
  }

  void note(int code) {
    if (!first_failure_) first_failure_ = OsError{code};
  }
  // An entry that someone else deleted meanwhile is as good as deleted.
  void note_unless_gone(int code) {
    if (code != ENOENT) note(code);
  }

  const detail::BeforeOpenFolder* observer_;
  std::optional<OsError> first_failure_;
};

struct ParentAndName {
  UniqueFd parent;  // searchable only (O_PATH): deleting needs no right to list the parent
  std::string name;
};

// Splits off the last component of `path` and opens the folder that holds it. Trailing
// separators are dropped, so "a/b/" names the entry "b" itself and never what a link "b" points to.
Result<ParentAndName, OsError> open_parent(const std::filesystem::path& path) {
  std::string text = path.native();
  // System calls read a path only up to a NUL byte: "/usr\0x" would name "/usr".
  if (text.find('\0') != std::string::npos) return Err(OsError{EINVAL});
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  const std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  std::string parent = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
  if (name.empty() || name == "." || name == "..") return Err(OsError{EINVAL});
  UniqueFd fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Err(OsError{errno});
  return ParentAndName{std::move(fd), std::move(name)};
}

}  // namespace

namespace detail {

Status<OsError> remove_tree(const std::filesystem::path& path, const BeforeOpenFolder& observer) {
  auto start = open_parent(path);
  if (!start) return Err(start.error());
  const int parent_fd = start->parent.get();
  const char* name = start->name.c_str();
  struct stat st {};
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Err(OsError{errno});
  if (S_ISLNK(st.st_mode)) {
    if (::unlinkat(parent_fd, name, 0) != 0) return Err(OsError{errno});
    return Ok{};
  }
  if (!S_ISDIR(st.st_mode)) return Err(OsError{ENOTDIR});
  TreeRemover remover(&observer);
  remover.remove_folder(parent_fd, start->name, id_of(st));
  if (remover.first_failure()) return Err(*remover.first_failure());
  return Ok{};
}

}  // namespace detail

Status<OsError> remove_tree(const std::filesystem::path& path) {
  return detail::remove_tree(path, {});
}

Result<std::vector<EntryFailure>, OsError> remove_folder_contents(
    const std::filesystem::path& path) {
  auto start = open_parent(path);
  if (!start) return Err(start.error());
  UniqueFd folder(::openat(start->parent.get(), start->name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return Err(OsError{errno});
  auto listing = list_entries(folder.get());
  if (!listing) return Err(listing.error());

  std::vector<EntryFailure> failures;
  for (const ListedEntry& entry : listing->entries) {
    TreeRemover remover(nullptr);
    remover.remove_entry(folder.get(), entry);
    if (remover.first_failure()) failures.push_back({entry.name, *remover.first_failure()});
  }
  return failures;
}

}  // namespace kestrum
