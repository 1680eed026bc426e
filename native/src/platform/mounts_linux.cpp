#include "platform/mounts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <optional>

#include "platform/os_path.hpp"

namespace kestrum {
namespace {

struct MountId {
  dev_t device = 0;
  std::uint64_t mount = 0;  // 0 where the kernel does not say; the device alone then decides
  bool operator==(const MountId&) const = default;
};

std::optional<MountId> mount_of(const std::filesystem::path& path) {
  if (!os_can_name(path.native())) return std::nullopt;
  struct statx st {};
  // Not following a link nor setting off an automount: the entry as it stands.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &st) !=
      0) {
    return std::nullopt;
  }
  const std::uint64_t mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
  return MountId{makedev(st.stx_dev_major, st.stx_dev_minor), mount};
}

}  // namespace

bool on_same_mount(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = mount_of(a);
  const auto second = mount_of(b);
  return first && second && *first == *second;
}

}  // namespace kestrum
