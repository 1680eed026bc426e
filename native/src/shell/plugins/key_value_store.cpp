/*
 * Loads a store file into an ordered JSON object, moving a damaged file aside first, lets callers
 * read and change keys under a per-store mutex, and writes the whole object back on save. StoreSet
 * turns page-given names into paths inside its data folder and opens each path once. It hands out
 * numeric handles that map to the shared store. save_all copies the open stores under the set's
 * lock and saves them after releasing it, so slow saves do not hold up open or store.
 */
#include "shell/plugins/key_value_store.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include "base/json_text.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/private_files.hpp"
#include "shell/plugins/log_setup.hpp"

namespace kestrum::shell {
namespace {

// Target of the warning that keep_aside writes; program_logger gives nothing when logging is not
// installed, and the file is then moved without a record.
constexpr std::string_view kLogTarget = "kestrum::shell::store";

std::string describe(const std::filesystem::path& path) {
  return path.string();
}

// How many damaged copies of one store may pile up beside it before a new one is refused.
constexpr int kMaxKeptCopies = 1000;

// "<name>.bak" for the first copy kept aside, then "<name>.bak.2", "<name>.bak.3", ...
std::filesystem::path kept_copy_name(const std::filesystem::path& path, int number) {
  std::filesystem::path name = path;
  // For number 1 "settings.json" becomes "settings.json.bak", for 2 "settings.json.bak.2"; +=
  // appends to the last component instead of adding a path element.
  name += number == 1 ? std::string(".bak") : ".bak." + std::to_string(number);
  return name;
}

// Moves a file that holds no store out of the way, so that the next save cannot destroy what the
// user may still want from it. It takes the first name that nothing holds, never an earlier
// copy's: the file damaged today may follow a good one that the user still wants back.
Status<> keep_aside(const std::filesystem::path& path, std::string_view why) {
  // EEXIST means the name is held, so the next number is tried; any other error ends the search
  // with the OS text.
  for (int number = 1; number <= kMaxKeptCopies; ++number) {
    const std::filesystem::path aside = kept_copy_name(path, number);
    auto moved = rename_without_replacing(path, aside);
    if (!moved && moved.error().code == EEXIST) continue;
    if (!moved) {
      return Err("Cannot move the damaged store " + describe(path) +
                 " aside: " + moved.error().text());
    }
    if (const auto logger = program_logger(kLogTarget)) {
      logger->warn("the store {} {}; it was kept as {} and the store starts empty", describe(path),
                   why, describe(aside));
    }
    return Ok{};
  }
  // Reached only when all 1000 names answered EEXIST; open then fails, so the damaged file stays
  // where it is.
  return Err("Cannot move the damaged store " + describe(path) +
             " aside: " + describe(kept_copy_name(path, 1)) + " to " +
             describe(kept_copy_name(path, kMaxKeptCopies)) + " are all taken");
}

}  // namespace

Result<std::shared_ptr<KeyValueStore>> KeyValueStore::open(std::filesystem::path path) {
  // Starts as an empty object, which a missing file (ENOENT) leaves unchanged; nothing is created
  // on disk until save.
  auto values = nlohmann::ordered_json::object();
  auto text = read_regular_file(path);
  // Only a missing file counts as empty; any other read error fails open, so an existing file is
  // never taken as empty and overwritten by a later save.
  if (!text && text.error().code != ENOENT) {
    return Err("Cannot read the store " + describe(path) + ": " + text.error().text());
  }
  if (text) {
    auto parsed = parse_json_text<nlohmann::ordered_json>(*text);
    // Valid JSON that is an array, number or string is handled like a parse failure, so values_
    // stays an object.
    if (parsed && parsed->is_object()) {
      values = std::move(*parsed);
    } else {
      // For example the text "[1]" gives "is not an object", which the warning places after the
      // path.
      const std::string why =
          parsed ? std::string("is not an object") : "is not valid JSON (" + parsed.error() + ")";
      // When the file cannot be moved aside, open fails, so a save of an empty store never
      // replaces it.
      if (auto kept = keep_aside(path, why); !kept) return Err(kept.error());
    }
  }
  // The constructor is private, so make_shared cannot reach it; the pointer is built from new.
  return std::shared_ptr<KeyValueStore>(new KeyValueStore(std::move(path), std::move(values)));
}

std::optional<nlohmann::ordered_json> KeyValueStore::get(std::string_view key) const {
  const std::lock_guard lock(mutex_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  // Returns a copy, so the value stays valid after the lock is released and after later sets.
  return *found;
}

void KeyValueStore::set(const std::string& key, nlohmann::ordered_json value) {
  const std::lock_guard lock(mutex_);
  // ordered_json keeps insertion order: a new key is appended, an existing one is overwritten in
  // place.
  values_[key] = std::move(value);
}

Status<> KeyValueStore::save() const {
  const std::lock_guard lock(mutex_);
  // Text that is not UTF-8 is written with U+FFFD rather than failing the whole save.
  const std::string text = pretty_json_text(values_);
  if (path_.has_parent_path()) {
    if (auto folder = create_private_dirs(path_.parent_path()); !folder) {
      return Err("Cannot save the store " + describe(path_) + ": " + folder.error().text());
    }
  }
  // The lock is held through the write, so a concurrent set waits and the file holds one
  // consistent state.
  if (auto written = replace_file_atomically(path_, text); !written) {
    return Err("Cannot save the store " + describe(path_) + ": " + written.error().text());
  }
  return Ok{};
}

Result<StoreHandle> StoreSet::open(std::string_view file_name) {
  // For example "a/b", "..", "" and a name holding NUL are refused; "settings.json" passes.
  const bool plain = !file_name.empty() && file_name != "." && file_name != ".." &&
                     file_name.find('/') == std::string_view::npos &&
                     file_name.find('\0') == std::string_view::npos;
  if (!plain) {
    // The name is cut at its first NUL, so the error text holds none.
    return Err("Invalid store name \"" + std::string(file_name.substr(0, file_name.find('\0'))) +
               "\": a store is a plain file name in the program's data folder");
  }
  const std::filesystem::path path = data_folder_ / file_name;
  const std::lock_guard lock(mutex_);
  // A name already open returns its old handle without reading the file again, so values set but
  // not yet saved are kept.
  if (const auto found = handles_.find(path); found != handles_.end()) return found->second;
  auto opened = KeyValueStore::open(path);
  // A failed open records nothing and uses up no handle number.
  if (!opened) return Err(std::move(opened).error());
  const StoreHandle handle = next_handle_++;
  handles_.emplace(path, handle);
  stores_.emplace(handle, std::move(*opened));
  return handle;
}

Result<std::shared_ptr<KeyValueStore>> StoreSet::store(StoreHandle handle) const {
  const std::lock_guard lock(mutex_);
  const auto found = stores_.find(handle);
  if (found == stores_.end()) return Err("No open store has the handle " + std::to_string(handle));
  return found->second;
}

Status<> StoreSet::save_all() const {
  std::vector<std::shared_ptr<KeyValueStore>> open_stores;
  {
    const std::lock_guard lock(mutex_);
    // Only the shared pointers are copied under the lock; each store's own mutex guards its save.
    for (const auto& [handle, store] : stores_)
      open_stores.push_back(store);
  }
  std::string failures;
  for (const auto& store : open_stores) {
    if (auto saved = store->save(); !saved) {
      // Every store is tried even after a failure; the texts are joined with "; ".
      if (!failures.empty()) failures += "; ";
      failures += saved.error();
    }
  }
  if (!failures.empty()) return Err(std::move(failures));
  return Ok{};
}

}  // namespace kestrum::shell
