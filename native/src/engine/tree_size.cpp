/*
 * Adds up the sizes of the non-link entries under a path, walking folders with an explicit stack
 * so that only one directory handle is open at a time. Links are neither counted nor followed
 * below the starting path, and anything that cannot be opened or examined adds nothing to the
 * total.
 */
#include "engine/tree_size.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kestrum {

std::uint64_t tree_size(const std::filesystem::path& path) {
  struct stat st {};
  // A path that cannot be examined counts as zero, the same as an empty folder.
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);

  std::uint64_t total = 0;
  // Folders still to list; only one is open at a time.
  std::vector<std::string> pending{path.native()};
  bool at_start = true;
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    // The start may be a link to a folder; below it O_NOFOLLOW refuses links swapped in.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at_start ? 0 : O_NOFOLLOW);
    at_start = false;
    const int fd = ::open(folder.c_str(), flags);
    if (fd < 0) continue;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (entry->d_type == DT_DIR) {
        pending.push_back(folder + "/" + name);
        continue;
      }
      if (entry->d_type == DT_LNK) continue;
      // Entries whose type the listing leaves unknown are settled here by fstatat, which looks at
      // the entry itself rather than a link's target.
      struct stat child {};
      if (::fstatat(::dirfd(dir), name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(child.st_mode)) {
        pending.push_back(folder + "/" + name);
      } else if (!S_ISLNK(child.st_mode)) {
        total += static_cast<std::uint64_t>(child.st_size);
      }
    }
    ::closedir(dir);
  }
  return total;
}

}  // namespace kestrum
