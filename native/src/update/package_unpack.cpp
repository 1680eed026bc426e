/*
 * Unpacks a gzip-compressed tar release package into a folder with libarchive, one entry at a
 * time, creating everything through folder handles. unpack_package rewinds the descriptor, opens
 * the destination, restricts libarchive to gzip and tar, and hands each header to Unpacker::entry;
 * after the last header, Unpacker::finish checks the top folder and its program. For each entry,
 * entry refuses bad types, names, counts and duplicates, splits the name with
 * package_entry_components and opens or makes the parent folders from the root handle. It then
 * either makes a folder or streams the file's data through write_file. The Unpacker keeps the
 * entry count, the byte total, the set of names seen and one 64 KiB buffer across all entries, and
 * the first error ends the whole loop.
 */
#include "update/package_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>
#include <set>

#include "platform/fd_io.hpp"
#include "platform/folder_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/unique_fd.hpp"

namespace kestrum::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProgramName = "kestrum";

std::string refused(std::string_view reason) {
  return fmt::format("The update package is refused: {}", reason);
}

struct ArchiveDeleter {
  // archive_read_free also closes the reader, so every return from unpack_package releases it
  // through ArchiveReader.
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

std::string archive_failure(archive* reader) {
  // libarchive can report no message, and the fallback keeps the refusal readable.
  const char* text = archive_error_string(reader);
  return refused(fmt::format("it is not a readable .tar.gz archive ({})",
                             text != nullptr ? text : "unknown error"));
}

// Opens (creating when missing) the folder `name` below `parent`, never through a link: a name
// that is not a folder (a file of the same name) is refused, not entered.
Result<FolderHandle> open_folder(const FolderHandle& parent, const std::string& name,
                                 unsigned mode) {
  auto folder = parent.make_folder(name, mode);
  if (folder) return std::move(*folder);
  const std::string why = folder.error().os.text();
  // The step says whether the folder could not be made or an existing name could not be opened as
  // a folder, so the message names the right failure.
  if (folder.error().step == MakeFolderError::Step::Make) {
    return Err(refused(fmt::format("the folder \"{}\" cannot be made ({})", name, why)));
  }
  return Err(refused(fmt::format("the folder \"{}\" cannot be opened ({})", name, why)));
}

class Unpacker {
 public:
  Unpacker(archive* reader, const FolderHandle& root, std::string_view top, std::stop_token stop)
      : reader_(reader), root_(root), top_(top), stop_(std::move(stop)) {}

  Status<> entry(archive_entry* entry) {
    // A stop is checked once per entry here and once per data block in write_file, so it takes
    // effect within one block.
    if (stop_.stop_requested()) return Err(refused("unpacking was stopped"));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    // Counted before any other check, so the 100001st entry is refused whatever it is.
    if (++entries_ > kMaxPackageEntries) {
      return Err(refused(fmt::format("it holds more than {} entries", kMaxPackageEntries)));
    }
    const auto type = archive_entry_filetype(entry);
    // Both hard links, which carry a link target, and symbolic links are refused, so no entry can
    // point at another path.
    if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
      return Err(refused(fmt::format("the entry \"{}\" is a link", name)));
    }
    if (type != AE_IFREG && type != AE_IFDIR) {
      return Err(refused(fmt::format("the entry \"{}\" is not a file or folder", name)));
    }
    auto components = package_entry_components(name);
    if (!components) return Err(std::move(components).error());
    if (components->empty()) {
      // A name such as "./" or "" splits into no components; as a folder it is skipped, as a file
      // it is refused.
      if (type == AE_IFDIR) return Ok{};  // "./": the archive's own root
      return Err(refused(fmt::format("the entry \"{}\" has no name", name)));
    }
    // The release's own folder name, checked from the first entry on: another release's package
    // is refused before anything of it is written.
    if (components->front() != top_) {
      return Err(
          refused(fmt::format("the entry \"{}\" is not inside the top folder \"{}\"", name, top_)));
    }
    // Example: an entry named exactly "kestrum-0.2.0-linux-x86_64" that is a regular file.
    if (components->size() == 1 && type != AE_IFDIR) {
      return Err(
          refused(fmt::format("the entry \"{}\" is a file in place of the top folder", name)));
    }
    has_top_ = true;
    // A name given twice would let a later entry replace what an earlier one was.
    std::string joined;
    // Names are compared after splitting, so "./a//b" and "a/b/" both become "/a/b" and the second
    // one is refused.
    for (const auto& component : *components)
      joined += "/" + component;
    if (!seen_.insert(joined).second) {
      return Err(refused(fmt::format("the entry \"{}\" appears twice", name)));
    }

    // The mask keeps only the read, write and execute bits, dropping the set-user-id, set-group-id
    // and sticky bits.
    const unsigned permissions = archive_entry_perm(entry) & 0777;
    FolderHandle parent;
    const FolderHandle* at = &root_;
    // Every component but the last is opened or made as a folder with mode 0755, starting from the
    // root handle. For "top/a/b" this opens "top" and then "a", and each new handle replaces the
    // previous one, so only the current parent stays open.
    for (std::size_t i = 0; i + 1 < components->size(); ++i) {
      auto folder = open_folder(*at, (*components)[i], 0755);
      if (!folder) return Err(std::move(folder).error());
      parent = std::move(*folder);
      at = &parent;
    }
    const std::string& last = components->back();
    if (type == AE_IFDIR) {
      // Adding 0700 keeps each folder enterable and writable by its owner, so later entries can
      // still be created inside it.
      auto folder = open_folder(*at, last, permissions | 0700);
      if (!folder) return Err(std::move(folder).error());
      // A folder made earlier on the way to a file takes the mode its own entry gives.
      if (auto set = folder->set_mode(permissions | 0700); !set) {
        return Err(refused(fmt::format("\"{}\": {}", name, set.error().text())));
      }
      return Ok{};
    }
    // The file is created inside the parent reached above, so no path is resolved again by name.
    return write_file(*at, last, name, permissions);
  }

  // The top folder, once it holds the program.
  Result<std::string> finish() const {
    // has_top_ is set only by an entry that passed the top-folder check.
    if (!has_top_) return Err(refused("it is empty"));
    // The program is looked up relative to the root handle, and it must be a regular file.
    const auto program = root_.status_of(top_ + "/" + std::string(kProgramName));
    if (!program || program->type != EntryType::File) {
      return Err(refused(fmt::format("its top folder holds no program \"{}\"", kProgramName)));
    }
    // Only the owner's execute bit is required.
    if ((program->permissions & static_cast<unsigned>(fs::perms::owner_exec)) == 0) {
      return Err(refused(fmt::format("its program \"{}\" is not executable", kProgramName)));
    }
    return top_;
  }

 private:
  Status<> write_file(const FolderHandle& parent, const std::string& last, const std::string& name,
                      unsigned permissions) {
    auto file = parent.create_file(last, permissions);
    if (!file) {
      return Err(
          refused(fmt::format("the file \"{}\" cannot be made ({})", name, file.error().text())));
    }
    while (true) {
      // libarchive gives the current entry's data in blocks of at most the buffer's size, 0 at the
      // entry's end and a negative count on error.
      const la_ssize_t count = archive_read_data(reader_, buffer_.data(), buffer_.size());
      if (count < 0) return Err(archive_failure(reader_));
      if (count == 0) return Ok{};
      if (stop_.stop_requested()) return Err(refused("unpacking was stopped"));
      // The total covers all files and is checked before the block is written, so no more than the
      // limit is ever written.
      content_bytes_ += static_cast<std::uint64_t>(count);
      if (content_bytes_ > kMaxPackageContentBytes) {
        return Err(
            refused(fmt::format("it unpacks to more than {} bytes", kMaxPackageContentBytes)));
      }
      if (auto written = write_all(
              file->get(), std::string_view(buffer_.data(), static_cast<std::size_t>(count)));
          !written) {
        return Err(refused(
            fmt::format("the file \"{}\" cannot be written ({})", name, written.error().text())));
      }
    }
  }

  // The reader is not owned here, and root_ refers to unpack_package's handle, which must outlive
  // the Unpacker.
  archive* reader_;
  const FolderHandle& root_;
  std::size_t entries_ = 0;
  std::uint64_t content_bytes_ = 0;
  std::string top_;
  std::stop_token stop_;
  bool has_top_ = false;
  std::set<std::string> seen_;
  // One 64 KiB buffer is reused for every file.
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
};

}  // namespace

Result<std::vector<std::string>> package_entry_components(std::string_view name) {
  // Only a leading "/" is checked here; ".." anywhere is caught by the loop below.
  if (name.starts_with('/')) {
    return Err(refused(fmt::format("the entry \"{}\" has an absolute name", name)));
  }
  std::vector<std::string> components;
  for (std::string_view rest = name; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (component == "..") {
      return Err(refused(fmt::format("the entry \"{}\" climbs out with \"..\"", name)));
    }
    // Example: "./a//b/" yields "a" and "b", the "." and the empty pieces being skipped.
    if (!component.empty() && component != ".") components.emplace_back(component);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

Result<fs::path> unpack_package(int archive_fd, const fs::path& into, std::string_view top_folder,
                                std::stop_token stop) {
  // The descriptor may be at any offset, so the archive is read from its first byte.
  if (auto rewound = seek_to_start(archive_fd); !rewound) {
    return Err(refused(fmt::format("it cannot be read ({})", rewound.error().text())));
  }
  auto root = FolderHandle::open(into);
  if (!root) return Err(refused(fmt::format("it cannot be unpacked ({})", root.error().text())));

  ArchiveReader reader(archive_read_new());
  if (!reader) return Err(refused("the archive library could not start"));
  // Only what a release is made of: tar (any of its dialects) compressed with gzip.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_fd(reader.get(), archive_fd, 1 << 16) != ARCHIVE_OK) {
    return Err(archive_failure(reader.get()));
  }
  Unpacker unpacker(reader.get(), *root, top_folder, std::move(stop));
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // A warning still lets the entry be unpacked; any other status than OK, WARN or EOF refuses
    // the package.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Err(archive_failure(reader.get()));
    if (auto unpacked = unpacker.entry(entry); !unpacked) return Err(std::move(unpacked).error());
  }
  auto top = unpacker.finish();
  if (!top) return Err(std::move(top).error());
  // The returned path is the destination joined with the checked top folder name.
  return into / *top;
}

}  // namespace kestrum::update
