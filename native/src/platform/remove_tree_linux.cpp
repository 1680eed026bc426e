// Tree removal on Linux: openat/statx/unlinkat relative to open folders, an explicit stack, and
// O_PATH descriptors for folders we only need to search (so a parent we may not list still works).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/os_path.hpp"
#include "platform/remove_tree.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum {
namespace {

// Folders of the current branch held open at once; deeper ones are re-opened through "..".
constexpr std::size_t kMaxOpenFolders = 32;

struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t mount = 0;  // the mount it was reached through; 0 where the kernel does not say
  bool operator==(const FolderId&) const = default;

  // A folder bound in from elsewhere has its own mount on the same device.
  bool same_mount(const FolderId& other) const {
    return device == other.device && mount == other.mount;
  }
};

struct EntryStatus {
  mode_t mode = 0;
  FolderId id;
};

// The entry `name` of the folder `folder_fd` (or, with AT_EMPTY_PATH and "", the open file itself),
// never following a link and never setting off an automount.
Result<EntryStatus, OsError> status_of(int folder_fd, const char* name, int flags = 0) {
  struct statx st {};
  if (::statx(folder_fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_MNT_ID, &st) != 0) {
    return Err(OsError{errno});
  }
  const std::uint64_t mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
  return EntryStatus{st.stx_mode,
                     FolderId{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, mount}};
}

Result<EntryStatus, OsError> status_of_open(int fd) {
  return status_of(fd, "", AT_EMPTY_PATH);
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
// Folders on another mount than the start are not entered: a file system mounted or bound into
// the tree (another disk, a bind mount of a home folder into a build root, a user's FUSE mount) is
// not part of what was asked for, just as rm --one-file-system leaves it.
class TreeRemover {
 public:
  TreeRemover(const detail::BeforeOpenFolder* observer, FolderId start)
      : observer_(observer), start_(start) {}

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
      const int error = errno;
      if (error == ELOOP || error == ENOTDIR) {
        // The folder became a link or a file: that name goes, whatever it points to stays.
        if (::unlinkat(parent_fd, name.c_str(), 0) != 0) note_unless_gone(errno);
        return false;
      }
      // A folder we may not list can still go when it is empty, which takes rights on its parent
      // only. If it is not empty, not being allowed to list it is the cause to report.
      if (error == EACCES && ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0) return false;
      note_unless_gone(error);
      return false;
    }
    auto opened = status_of_open(fd.get());
    if (!opened) {
      note(opened.error().code);
      return false;
    }
    // Some other folder was put in place of the one listed (or mounted over it): it is not what
    // we were asked to delete.
    if (opened->id != listed) {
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
    auto status = status_of(parent_fd, name);
    if (!status) {
      note_unless_gone(status.error().code);
      return std::nullopt;
    }
    if (!S_ISDIR(status->mode)) {
      if (::unlinkat(parent_fd, name, 0) != 0) note_unless_gone(errno);
      return std::nullopt;
    }
    if (!status->id.same_mount(start_)) {
      // A mount point: only the empty folder beneath could go, and not while it is mounted. That
      // refusal (EBUSY) is the failure to report.
      if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) note_unless_gone(errno);
      return std::nullopt;
    }
    return Subfolder{entry.name, status->id};
  }

  // Re-opens the closed folder of `parent` through the ".." of its open child. When ".." is not
  // the folder we came from, the child was moved while we worked: stop rather than go on there.
  static bool reopen_parent(const Frame& child, Frame& parent) {
    UniqueFd fd(::openat(child.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    auto status = status_of_open(fd.get());
    if (!status || status->id != parent.id) return false;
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
  FolderId start_;  // the tree's own mount
  std::optional<OsError> first_failure_;
};

struct ParentAndName {
  UniqueFd parent;  // searchable only (O_PATH): deleting needs no right to list the parent
  std::string name;
};

// Opens the folder at `text` one component at a time, refusing a link anywhere on the way. Each
// step needs only the right to search the folder it starts from, as a path lookup does.
Result<UniqueFd, OsError> open_folder_without_links(const std::string& text) {
  UniqueFd folder(::open(text.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return Err(OsError{errno});
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find('/', begin), text.size());
    const std::string component = text.substr(begin, end - begin);
    begin = end + 1;
    if (component.empty() || component == ".") continue;
    // O_NOFOLLOW: a link is not followed, and O_DIRECTORY refuses it (as "not a directory"). A
    // folder to pass through still sets off its automount, as in any lookup.
    UniqueFd next(
        ::openat(folder.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      const int error = errno;
      auto status = status_of(folder.get(), component.c_str());
      return Err(OsError{error == ENOTDIR && status && S_ISLNK(status->mode) ? ELOOP : error});
    }
    folder = std::move(next);
  }
  return folder;
}

// Splits off the last component of `path` and opens the folder that holds it. Trailing
// separators are dropped, so "a/b/" names the entry "b" itself and never what a link "b" points to.
Result<ParentAndName, OsError> open_parent(const std::filesystem::path& path,
                                           LinksAbove links_above) {
  std::string text = path.native();
  if (!os_can_name(text)) return Err(OsError{EINVAL});  // "/usr\0x" would name "/usr"
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  const std::size_t slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  std::string parent = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
  if (name.empty() || name == "." || name == "..") return Err(OsError{EINVAL});
  if (links_above == LinksAbove::Refuse) {
    auto folder = open_folder_without_links(parent);
    if (!folder) return Err(folder.error());
    return ParentAndName{std::move(*folder), std::move(name)};
  }
  UniqueFd fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Err(OsError{errno});
  return ParentAndName{std::move(fd), std::move(name)};
}

}  // namespace

namespace detail {

Status<OsError> remove_tree(const std::filesystem::path& path, const BeforeOpenFolder& observer,
                            LinksAbove links_above) {
  auto start = open_parent(path, links_above);
  if (!start) return Err(start.error());
  const int parent_fd = start->parent.get();
  const char* name = start->name.c_str();
  auto status = status_of(parent_fd, name);
  if (!status) return Err(status.error());
  if (S_ISLNK(status->mode)) {
    if (::unlinkat(parent_fd, name, 0) != 0) return Err(OsError{errno});
    return Ok{};
  }
  if (!S_ISDIR(status->mode)) return Err(OsError{ENOTDIR});
  // A mount point given as the path is where the tree begins: its own mount is the tree's.
  TreeRemover remover(&observer, status->id);
  remover.remove_folder(parent_fd, start->name, status->id);
  if (remover.first_failure()) return Err(*remover.first_failure());
  return Ok{};
}

}  // namespace detail

Status<OsError> remove_tree(const std::filesystem::path& path, LinksAbove links_above) {
  return detail::remove_tree(path, {}, links_above);
}

Status<OsError> remove_entry(const std::filesystem::path& path, LinksAbove links_above) {
  auto start = open_parent(path, links_above);
  if (!start) return Err(start.error());
  auto folder = status_of_open(start->parent.get());
  if (!folder) return Err(folder.error());
  TreeRemover remover(nullptr, folder->id);
  remover.remove_entry(start->parent.get(), ListedEntry{start->name, true});
  if (remover.first_failure()) return Err(*remover.first_failure());
  return Ok{};
}

Result<std::vector<EntryFailure>, OsError> remove_folder_contents(const std::filesystem::path& path,
                                                                  LinksAbove links_above) {
  auto start = open_parent(path, links_above);
  if (!start) return Err(start.error());
  UniqueFd folder(::openat(start->parent.get(), start->name.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return Err(OsError{errno});
  auto status = status_of_open(folder.get());
  if (!status) return Err(status.error());
  auto listing = list_entries(folder.get());
  if (!listing) return Err(listing.error());

  std::vector<EntryFailure> failures;
  for (const ListedEntry& entry : listing->entries) {
    TreeRemover remover(nullptr, status->id);
    remover.remove_entry(folder.get(), entry);
    if (remover.first_failure()) failures.push_back({entry.name, *remover.first_failure()});
  }
  return failures;
}

}  // namespace kestrum
