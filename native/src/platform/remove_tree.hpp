// Deleting folder trees without ever following a link at the start or below it (nor, when asked,
// on the way to it), safe to run with administrator rights in folders that other users can write
// to.
//
// The work happens relative to open folder descriptors, never through path texts below the start:
// a link met at the top or anywhere below is removed as a link, never its target; a folder that is
// swapped for a link or another folder between being listed and being opened is not entered; and
// if a folder is moved away while the deletion is inside it, the deletion stops rather than go on
// in the folder's new surroundings. The deletion stays on the mount where it starts: a folder on
// which another file system is mounted, or another folder bound, is not entered, and as a mount
// point cannot be removed it fails with EBUSY ("Device or resource busy (os error 16)"). The walk
// keeps its own stack and a bounded number of open descriptors, so a tree of any depth can be
// deleted.
//
// A failure does not stop the deletion: everything that can go goes, and the first failure is
// reported (a folder that stays because something in it could not be deleted reports that first
// cause, not the folder's own "not empty"). An entry that vanishes while we work counts as deleted.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace kestrum {

// Whether links among the folders above the start may be followed on the way to it.
enum class LinksAbove {
  Follow,  // as the path says: where the caller's own rights would take it anyway
  // Refused with ELOOP ("Too many levels of symbolic links (os error 40)"): with administrator
  // rights in folders that others may write to, a link swapped in above the start would aim the
  // deletion at whatever the link points to.
  Refuse,
};

// Deletes the folder at `path` with everything in it. A link at `path` is removed itself, never
// what it points to; anything else that is not a folder is refused with ENOTDIR ("Not a directory
// (os error 20)"). The last component is the start and is never followed; links above it are
// followed or refused as `links_above` says. A path ending in "." or ".." is refused (EINVAL),
// and so is a path holding a NUL byte, which every system call would read cut short.
Status<OsError> remove_tree(const std::filesystem::path& path,
                            LinksAbove links_above = LinksAbove::Follow);

struct EntryFailure {
  std::string name;  // the entry's name in the folder
  OsError error;

  bool operator==(const EntryFailure&) const = default;
};

// Deletes every entry of the folder at `path` while the folder itself stays: a folder entry as a
// tree (as remove_tree), anything else, links included, by unlinking its name. The folder is opened
// once, without following a link at its last component (a link is refused with ENOTDIR), and
// every entry is removed relative to that open folder. The path is refused as remove_tree refuses
// it. Gives the entries that could not be deleted, in listing order, or the error that kept the
// folder from being opened or listed. Entries that cannot be read while listing are passed over.
Result<std::vector<EntryFailure>, OsError> remove_folder_contents(
    const std::filesystem::path& path, LinksAbove links_above = LinksAbove::Follow);

// Deletes the entry at `path` the way `remove_folder_contents` deletes each entry of the folder
// that holds it: a folder as a tree, anything else, links included, by unlinking its name. Like
// those entries it stays on that folder's mount: a mount point is not entered and fails with
// EBUSY. An entry that is gone already counts as deleted. The path is refused as remove_tree
// refuses it.
Status<OsError> remove_entry(const std::filesystem::path& path,
                             LinksAbove links_above = LinksAbove::Follow);

namespace detail {
// Called with the name of a folder after its parent was listed and right before it is opened:
// the moment a test swaps the folder for something else.
using BeforeOpenFolder = std::function<void(std::string_view name)>;
Status<OsError> remove_tree(const std::filesystem::path& path, const BeforeOpenFolder& observer,
                            LinksAbove links_above = LinksAbove::Follow);
}  // namespace detail

}  // namespace kestrum
