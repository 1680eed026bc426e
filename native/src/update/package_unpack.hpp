// Unpacking an update package: a gzip-compressed tar archive of the program's folder, with every
// entry inside one top folder, of the name the caller expects, that holds the program "kestrum"
// (for example "kestrum-0.2.0-linux-x86_64/kestrum", ".../kestrum-helper",
// ".../rules/cache_rules.yaml").
//
// Only plain files and folders are unpacked. An entry with an absolute name, a ".." component, a
// name outside the expected top folder, a symbolic or hard link, a device, FIFO or socket refuses
// the whole package (a package with another top folder is refused at its first entry, before
// anything of it is written), and so does a name given twice, more than 100000 entries or more than
// 2 GiB of content. Files keep their permission bits (the executable ones matter) less the
// process's umask and never set-user-id, set-group-id or sticky; folders are always writable and
// searchable by their owner. Everything is created below an open folder with links never
// followed, so no entry can reach outside.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kestrum::update {

inline constexpr std::size_t kMaxPackageEntries = 100000;
inline constexpr std::uint64_t kMaxPackageContentBytes = std::uint64_t{2} << 30;

// The components of an entry's name, "." and empty ones left out ("./a//b/" gives a, b), or the
// refusal of an absolute name or one with "..".
Result<std::vector<std::string>> package_entry_components(std::string_view name);

// Unpacks the package read from the open file `archive_fd` (from its start) into the empty
// folder `into`, and gives the path of its top folder, which must be named `top_folder`. A
// requested `stop` ends the unpacking with an error. On failure part of it may be unpacked; the
// caller removes `into`.
Result<std::filesystem::path> unpack_package(int archive_fd, const std::filesystem::path& into,
                                             std::string_view top_folder,
                                             std::stop_token stop = {});

}  // namespace kestrum::update
