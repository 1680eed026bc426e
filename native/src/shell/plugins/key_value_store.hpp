// The key-value stores that the page keeps its settings in ("settings.json" holds the project
// folders).
//
// A store is one JSON object in a file of the program's data folder. It is read when first opened
// (a missing file is an empty store), changed in memory by `set`, and written by `save`, as JSON
// with two-space indentation and the keys in the order they were first set, so a file the program
// wrote reads the same after every save. A save replaces the file atomically: a crash leaves the
// old store or the new one, never half of one. A file that is not a JSON object, or nests deeper
// than a text from outside may (base/json_text.hpp), is never overwritten silently: it is renamed
// to the first of "<name>.bak", "<name>.bak.2", "<name>.bak.3", ... that nothing holds, so no
// earlier copy is ever replaced; a warning names where it went, and the store starts empty.
//
// `StoreSet` keeps every open store by its file, so opening a file twice gives the same store and
// the same handle, the number the page refers to it by; `save_all` runs at exit. Both types may be
// called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace kestrum::shell {

// The file the front end keeps its settings in.
inline constexpr std::string_view kSettingsStoreName = "settings.json";

class KeyValueStore {
 public:
  // Reads the store from `path`. The error is a text naming the file, for a file that exists but
  // cannot be read, or a damaged file that cannot be moved aside.
  static Result<std::shared_ptr<KeyValueStore>> open(std::filesystem::path path);

  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::optional<nlohmann::ordered_json> get(std::string_view key) const;
  // A new key goes last; an existing one keeps its place.
  void set(const std::string& key, nlohmann::ordered_json value);
  // Writes the store to its file, creating the data folder (mode 0700) when it is missing; the
  // file gets mode 0600. The error is a text naming the file; the old file is then unchanged.
  Status<> save() const;

 private:
  KeyValueStore(std::filesystem::path path, nlohmann::ordered_json values)
      : path_(std::move(path)), values_(std::move(values)) {}

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  nlohmann::ordered_json values_;  // always an object
};

using StoreHandle = std::uint32_t;

class StoreSet {
 public:
  explicit StoreSet(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {}

  StoreSet(const StoreSet&) = delete;
  StoreSet& operator=(const StoreSet&) = delete;

  // Opens the store `file_name` of the data folder, or finds it when it is open already. The name
  // comes from the page and must be a plain file name: not empty, not "." or "..", without "/"
  // or NUL; anything else is refused, so the page never reaches a file outside the data folder.
  Result<StoreHandle> open(std::string_view file_name);
  // The open store behind a handle; an error for a handle that `open` never gave.
  Result<std::shared_ptr<KeyValueStore>> store(StoreHandle handle) const;
  // Saves every open store once more. Every store is tried; the error joins the failures' texts.
  Status<> save_all() const;

 private:
  const std::filesystem::path data_folder_;
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, StoreHandle> handles_;
  std::map<StoreHandle, std::shared_ptr<KeyValueStore>> stores_;
  StoreHandle next_handle_ = 1;
};

}  // namespace kestrum::shell
