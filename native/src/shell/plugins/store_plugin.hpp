// The key-value store plugin, "plugin:store|...": "load" opens a store file of the data folder
// and answers its handle; "get", "set" and "save" work on an open store. At exit every store that
// is still open is saved once more.
#pragma once

#include <filesystem>

#include "shell/plugin.hpp"
#include "shell/plugins/key_value_store.hpp"

namespace kestrum::shell {

class StorePlugin final : public PluginOf<StorePlugin> {
 public:
  explicit StorePlugin(std::filesystem::path data_folder);

  std::string_view name() const override { return "store"; }
  void at_exit() override { save_all(); }

  // Saves every open store; failures are logged (the program is ending or restarting).
  void save_all() const;

 private:
  void load(Invocation& call);
  void get(Invocation& call) const;
  void set(Invocation& call);
  void save(Invocation& call) const;
  Result<std::shared_ptr<KeyValueStore>> store_of(Invocation& call) const;

  StoreSet stores_;
};

}  // namespace kestrum::shell
