// The walker on POSIX: openat relative to the open parent and the folder's listing
// (walker_listing.hpp), the entry's type from d_type (fstatat only where the listing does not
// tell), O_NOFOLLOW below the start.
//
// Descriptors: the open folders always form the top of the stack of folders being listed. When a
// new folder would pass `kMaxOpenFolders`, the lowest open one has its remaining entries read
// ahead and is closed, its identity (device and inode) noted; when the walk comes back to it, it is
// opened again as ".." of the child it just finished (or through the names from the start when
// that child was moved away) and checked against that identity, so a tree changed meanwhile gives
// an error item, never the entries of some other folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "base/path_parts.hpp"
#include "platform/os_path.hpp"
#include "platform/unique_fd.hpp"
#include "platform/walker.hpp"
#include "platform/walker_listing.hpp"

namespace kestrum {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

// The path text joined with one more name, without doubling a separator the text ends in.
void append_name(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
}

// The start's name: its last component, or the whole path when it has none ("/", "..").
std::string start_name(const std::string& start) {
  // Most starts end in a plain name; only the others need the full parse.
  const std::string_view tail = std::string_view(start).substr(start.rfind('/') + 1);
  if (!tail.empty() && tail != "." && tail != "..") return std::string(tail);
  const auto split = split_last_component(start);
  return split ? split->name.native() : start;
}

// Where the start is reached from: the current folder and its path, or, for a path too long for
// the system, its parent folder opened one component at a time and the last name.
struct StartAnchor {
  UniqueFd parent;
  std::string name;
  int dir_fd() const { return parent ? parent.get() : AT_FDCWD; }
};

bool anchor_start(const std::string& start, StartAnchor& anchor) {
  if (!os_can_name(start)) {
    errno = EINVAL;
    return false;
  }
  if (start.size() < PATH_MAX) {
    anchor.name = start;
    return true;
  }
  // Links in the leading components are followed, as the system would for a shorter path.
  std::size_t pos = 0;
  UniqueFd folder(::open(start[0] == '/' ? "/" : ".", kFolderFlags));
  if (!folder) return false;
  for (;;) {
    while (pos < start.size() && start[pos] == '/')
      ++pos;
    const std::size_t end = start.find('/', pos);
    const std::string part = start.substr(pos, end == std::string::npos ? end : end - pos);
    std::size_t rest = end;
    while (rest != std::string::npos && rest < start.size() && start[rest] == '/')
      ++rest;
    if (rest == std::string::npos || rest >= start.size()) {
      anchor.parent = std::move(folder);
      anchor.name = part.empty() ? "." : part;
      return true;
    }
    UniqueFd next(::openat(folder.get(), part.c_str(), kFolderFlags));
    if (!next) return false;
    folder = std::move(next);
    pos = rest;
  }
}

struct ReadAheadEntry {
  std::string name;
  unsigned char type;
};

// One folder being listed.
struct Frame {
  FolderListing stream;               // the open listing, until it is read ahead or ends
  UniqueFd fd;                        // the folder, opened again after its listing was read ahead
  std::vector<ReadAheadEntry> ahead;  // entries read ahead when the listing had to be closed
  std::size_t ahead_next = 0;
  int ahead_error = 0;          // a failure met while reading ahead, reported after those entries
  std::size_t path_length = 0;  // this folder's path is the first path_length bytes of `path`
  std::size_t level = 0;
  bool identity_known = false;
  dev_t device = 0;
  ino_t inode = 0;

  bool holds_descriptor() const { return stream || fd; }
  int descriptor() const { return stream ? stream.fd() : fd.get(); }
};

}  // namespace

class SharedFolder {
 public:
  explicit SharedFolder(UniqueFd fd) : fd_(std::move(fd)) {}
  int get() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

struct DirectoryWalker::Impl {
  std::string start;
  std::size_t max_depth;
  WalkStart start_kind;
  std::size_t max_open_folders = kMaxOpenFolders;
  std::shared_ptr<const SharedFolder> start_parent;  // what the start is reached through, if set
  UniqueFd opened_start;  // the start, opened while it was yielded, until the walk enters it

  std::vector<Frame> frames;
  std::size_t open_count = 0;  // the open frames are the top open_count ones
  std::string path;            // the path of the top frame's folder
  std::string start_entry_name;

  WalkEntry entry;
  WalkError error;
  std::string current_path;
  bool current_path_ready = false;
  struct stat current_stat {};
  bool current_stat_known = false;
  bool started = false;
  bool enter_pending = false;  // the current entry is a folder to enter on the next step

  Step fail(std::string_view failing_path, int code) {
    error.path = std::filesystem::path(std::string(failing_path));
    error.os_error = OsError{code};
    return Step::Error;
  }

  Step yield_start() {
    start_entry_name = start_name(start);
    entry = WalkEntry{start_entry_name, 0, EntryKind::Folder};
    if (start_kind == WalkStart::ListedFolder) {
      enter_pending = max_depth > 0;
      return Step::Entry;
    }
    StartAnchor anchor;
    if (!anchor_start(start, anchor)) return fail(start, errno);
    if (start_kind == WalkStart::OpenedFirst && max_depth > 0) {
      opened_start = UniqueFd(::openat(anchor.dir_fd(), anchor.name.c_str(), kFolderFlags));
      if (opened_start) {
        enter_pending = true;
        return Step::Entry;
      }
    }
    if (::fstatat(anchor.dir_fd(), anchor.name.c_str(), &current_stat, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(start, errno);
    }
    current_stat_known = true;
    entry.kind = kind_of_mode(current_stat.st_mode);
    bool folder = entry.kind == EntryKind::Folder;
    if (entry.kind == EntryKind::Link) {
      struct stat target {};
      folder = ::fstatat(anchor.dir_fd(), anchor.name.c_str(), &target, 0) == 0 &&
               S_ISDIR(target.st_mode);
    }
    enter_pending = folder && max_depth > 0;
    return Step::Entry;
  }

  UniqueFd open_start_folder() {
    if (opened_start) return std::move(opened_start);
    if (start_parent) {
      // By its name in the folder that listed it, never through a link: a name that was made a
      // link since then fails to open instead of leading elsewhere.
      return UniqueFd(
          ::openat(start_parent->get(), start_entry_name.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    StartAnchor anchor;
    if (!anchor_start(start, anchor)) return UniqueFd();
    // The start is followed when it is a link, unless a listing already said it is a folder.
    const int flags = kFolderFlags | (start_kind == WalkStart::ListedFolder ? O_NOFOLLOW : 0);
    return UniqueFd(::openat(anchor.dir_fd(), anchor.name.c_str(), flags));
  }

  // Enters the current folder entry.
  bool enter_current() {
    if (open_count >= max_open_folders) close_lowest_open();
    const std::size_t level = entry.level;
    UniqueFd fd = level == 0 ? open_start_folder()
                             : UniqueFd(::openat(frames.back().descriptor(), entry.name.data(),
                                                 kFolderFlags | O_NOFOLLOW));
    if (!fd) {
      const int code = errno;
      fail(make_current_path(), code);
      return false;
    }
    FolderListing stream(std::move(fd));
    if (level == 0) {
      path = start;
    } else {
      path.resize(frames.back().path_length);
      append_name(path, entry.name);
    }
    Frame& frame = frames.emplace_back();
    frame.stream = std::move(stream);
    frame.path_length = path.size();
    frame.level = level;
    ++open_count;
    return true;
  }

  // Reads the lowest open folder's remaining entries ahead and closes it.
  void close_lowest_open() {
    Frame& frame = frames[frames.size() - open_count];
    if (frame.stream) {
      struct stat identity {};
      frame.identity_known = ::fstat(frame.stream.fd(), &identity) == 0;
      frame.device = identity.st_dev;
      frame.inode = identity.st_ino;
      FolderListing::Entry listed{};
      while (frame.stream.next(listed, frame.ahead_error))
        frame.ahead.push_back({listed.name, listed.type});
      frame.stream.reset();
    }
    frame.fd.reset();
    --open_count;
  }

  // Whether `fd` is the folder that `frame` was listed from.
  static bool same_folder(int fd, const Frame& frame) {
    struct stat identity {};
    return frame.identity_known && ::fstat(fd, &identity) == 0 && identity.st_dev == frame.device &&
           identity.st_ino == frame.inode;
  }

  // Opens the folder of frame `index` again through the names from the start, links refused
  // below the start. Invalid on failure, with errno telling why.
  UniqueFd open_by_names(std::size_t index) {
    UniqueFd folder = open_start_folder();
    for (std::size_t k = 1; folder && k <= index; ++k) {
      const std::size_t parent_end = frames[k - 1].path_length;
      const std::size_t begin = parent_end + (parent_end > 0 && path[parent_end - 1] != '/');
      const std::string name = path.substr(begin, frames[k].path_length - begin);
      folder = UniqueFd(::openat(folder.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    return folder;
  }

  // Opens the folder below the top again after it was closed to save a descriptor: as ".." of
  // the top, or, when the top was moved away meanwhile, through the names from the start. Either
  // must be the folder it was listed from. Gives 0 or the failure's error number.
  int reopen_below_top() {
    const Frame& top = frames.back();
    Frame& parent = frames[frames.size() - 2];
    if (top.holds_descriptor()) {
      UniqueFd up(::openat(top.descriptor(), "..", kFolderFlags));
      if (up && same_folder(up.get(), parent)) {
        parent.fd = std::move(up);
        ++open_count;
        return 0;
      }
    }
    UniqueFd by_names = open_by_names(frames.size() - 2);
    if (!by_names) return errno;
    if (!same_folder(by_names.get(), parent)) return ESTALE;
    parent.fd = std::move(by_names);
    ++open_count;
    return 0;
  }

  // Leaves the top folder, opening the one below it again when it was closed. When that fails,
  // the rest of its entries are left out and the result is an error item for it.
  bool pop_frame() {
    int reopen_error = 0;
    if (frames.size() >= 2 && !frames[frames.size() - 2].holds_descriptor()) {
      reopen_error = reopen_below_top();
      if (reopen_error != 0) {
        Frame& parent = frames[frames.size() - 2];
        parent.ahead.clear();
        parent.ahead_next = 0;
        parent.ahead_error = 0;
      }
    }
    if (frames.back().holds_descriptor()) --open_count;
    frames.pop_back();
    path.resize(frames.empty() ? 0 : frames.back().path_length);
    if (reopen_error != 0) {
      fail(path, reopen_error);
      return false;
    }
    return true;
  }

  Step yield_entry(const char* name, unsigned char type, std::size_t level) {
    entry = WalkEntry{name, level, EntryKind::Other};
    switch (type) {
      case DT_DIR:
        entry.kind = EntryKind::Folder;
        break;
      case DT_LNK:
        entry.kind = EntryKind::Link;
        break;
      case DT_UNKNOWN:
        // Some file systems do not fill in the type; only then is a stat needed to tell.
        if (::fstatat(frames.back().descriptor(), name, &current_stat, AT_SYMLINK_NOFOLLOW) != 0) {
          const int code = errno;
          return fail(make_current_path(), code);
        }
        current_stat_known = true;
        entry.kind = kind_of_mode(current_stat.st_mode);
        break;
      default:
        break;
    }
    enter_pending = entry.kind == EntryKind::Folder && level < max_depth;
    return Step::Entry;
  }

  Step read_next() {
    while (!frames.empty()) {
      Frame& top = frames.back();
      const std::size_t level = top.level + 1;
      if (top.stream) {
        FolderListing::Entry listed{};
        int code = 0;
        if (!top.stream.next(listed, code)) {
          if (code != 0) {
            const std::string folder = path;
            if (!pop_frame()) return Step::Error;  // the reopen failure outranks this one
            return fail(folder, code);
          }
          if (!pop_frame()) return Step::Error;
          continue;
        }
        return yield_entry(listed.name, listed.type, level);
      }
      if (top.ahead_next < top.ahead.size()) {
        const ReadAheadEntry& next = top.ahead[top.ahead_next++];
        return yield_entry(next.name.c_str(), next.type, level);
      }
      const int code = top.ahead_error;
      const std::string folder = code != 0 ? path : std::string();
      if (!pop_frame()) return Step::Error;
      if (code != 0) return fail(folder, code);
    }
    return Step::End;
  }

  Step next() {
    current_path_ready = false;
    current_stat_known = false;
    if (!started) {
      started = true;
      return yield_start();
    }
    if (enter_pending) {
      enter_pending = false;
      if (!enter_current()) return Step::Error;
    }
    return read_next();
  }

  const std::string& make_current_path() {
    if (!current_path_ready) {
      if (entry.level == 0) {
        current_path = start;
      } else {
        current_path.assign(path, 0, frames.back().path_length);
        append_name(current_path, entry.name);
      }
      current_path_ready = true;
    }
    return current_path;
  }
};

DirectoryWalker::DirectoryWalker(std::string start, std::size_t max_depth, WalkStart start_kind)
    : impl_(std::make_unique<Impl>()) {
  impl_->start = std::move(start);
  impl_->max_depth = max_depth;
  impl_->start_kind = start_kind;
}

DirectoryWalker::DirectoryWalker(std::shared_ptr<const SharedFolder> parent, std::string start,
                                 std::size_t max_depth, std::size_t max_open_folders)
    : DirectoryWalker(std::move(start), max_depth, WalkStart::ListedFolder) {
  impl_->start_parent = std::move(parent);
  impl_->max_open_folders = std::max<std::size_t>(2, max_open_folders);  // a parent and a child
}

DirectoryWalker::~DirectoryWalker() = default;

DirectoryWalker::Step DirectoryWalker::next() {
  return impl_->next();
}

const WalkEntry& DirectoryWalker::entry() const {
  return impl_->entry;
}

const WalkError& DirectoryWalker::error() const {
  return impl_->error;
}

std::string_view DirectoryWalker::entry_path() {
  return impl_->make_current_path();
}

std::string_view DirectoryWalker::relative_path() {
  if (impl_->entry.level == 0) return {};
  const std::string& start = impl_->start;
  // The start is joined to the rest as append_name does it.
  const std::size_t offset = start.size() + (start.empty() || start.back() == '/' ? 0 : 1);
  return std::string_view(impl_->make_current_path()).substr(offset);
}

void DirectoryWalker::skip_current_folder() {
  impl_->enter_pending = false;
}

std::optional<std::uint64_t> DirectoryWalker::entry_length() {
  Impl& walk = *impl_;
  if (!walk.current_stat_known) {
    const int status = walk.entry.level == 0
                           ? ::lstat(walk.start.c_str(), &walk.current_stat)
                           : ::fstatat(walk.frames.back().descriptor(), walk.entry.name.data(),
                                       &walk.current_stat, AT_SYMLINK_NOFOLLOW);
    if (status != 0) return std::nullopt;
    walk.current_stat_known = true;
  }
  return static_cast<std::uint64_t>(walk.current_stat.st_size);
}

std::shared_ptr<const SharedFolder> DirectoryWalker::share_folder() {
  if (impl_->entry.level == 0 || impl_->frames.empty()) return nullptr;
  UniqueFd copy(::fcntl(impl_->frames.back().descriptor(), F_DUPFD_CLOEXEC, 0));
  if (!copy) return nullptr;
  return std::make_shared<const SharedFolder>(std::move(copy));
}

bool DirectoryWalker::exists_beside(const std::string& relative) {
  if (impl_->entry.level == 0 || impl_->frames.empty() || !os_can_name(relative)) return false;
  const int folder = impl_->frames.back().descriptor();
  struct stat st {};
  // An empty name stands for the folder itself, as joining it to the folder's path would.
  if (relative.empty()) return ::fstat(folder, &st) == 0;
  return ::fstatat(folder, relative.c_str(), &st, 0) == 0;
}

}  // namespace kestrum
