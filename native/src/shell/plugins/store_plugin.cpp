/*
 * Maps the four store commands onto a StoreSet rooted at the data folder. "load" opens a file and
 * answers its numeric handle; "get", "set" and "save" first turn the "rid" argument back into a
 * shared store through store_of, so the page must load a store before using it. Any missing or
 * malformed argument rejects the invocation before a store is touched. Answers are JSON text: an
 * object for get, "null" for set and save.
 */
#include "shell/plugins/store_plugin.hpp"

#include <spdlog/spdlog.h>

#include "base/json_text.hpp"
#include "commands/args.hpp"

namespace kestrum::shell {

StorePlugin::StorePlugin(std::filesystem::path data_folder)
    : PluginOf({
          {"load", &StorePlugin::load},
          {"get", &StorePlugin::get},
          {"set", &StorePlugin::set},
          {"save", &StorePlugin::save},
      }),
      stores_(std::move(data_folder)) {}

void StorePlugin::save_all() const {
  // No invocation waits on this call, so a failure can only be logged.
  if (auto saved = stores_.save_all(); !saved) spdlog::error("{}", saved.error());
}

void StorePlugin::load(Invocation& call) {
  auto path = Args(call).text("path");
  if (!path) return call.reject(path.error());
  auto handle = stores_.open(*path);
  if (!handle) return call.reject(handle.error());
  // The handle is answered as decimal text, e.g. 3 becomes "3", which the page also reads as a
  // JSON number.
  call.resolve(std::to_string(*handle));
}

Result<std::shared_ptr<KeyValueStore>> StorePlugin::store_of(Invocation& call) const {
  auto handle = Args(call).u32("rid");
  if (!handle) return Err(handle.error());
  // An unknown handle comes back as the StoreSet's error, which each caller turns into a
  // rejection.
  return stores_.store(*handle);
}

void StorePlugin::get(Invocation& call) const {
  auto store = store_of(call);
  if (!store) return call.reject(store.error());
  auto key = Args(call).text("key");
  if (!key) return call.reject(key.error());
  const auto value = (*store)->get(*key);
  // A missing key answers {"exists":false,"value":null}, so the page can tell it apart from a key
  // whose stored value is null.
  nlohmann::ordered_json answer = {{"exists", value.has_value()},
                                   {"value", value.value_or(nullptr)}};
  call.resolve(compact_json_text(answer));
}

void StorePlugin::set(Invocation& call) {
  auto store = store_of(call);
  if (!store) return call.reject(store.error());
  auto key = Args(call).text("key");
  if (!key) return call.reject(key.error());
  auto value = Args(call).value("value");
  if (!value) return call.reject(value.error());
  (*store)->set(*key, nlohmann::ordered_json(*value));
  call.resolve("null");
}

void StorePlugin::save(Invocation& call) const {
  auto store = store_of(call);
  if (!store) return call.reject(store.error());
  // Writes only the store behind this handle; the others are written by their own save or by
  // save_all at exit.
  if (auto saved = (*store)->save(); !saved) return call.reject(saved.error());
  call.resolve("null");
}

}  // namespace kestrum::shell
