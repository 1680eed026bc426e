// The key-value store as the page calls it.
#include "shell/plugins/store_plugin.hpp"

#include <gtest/gtest.h>

#include "plugin_calls.hpp"
#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

using kestrum::testing::file_text;
using nlohmann::json;

struct StoreFixture {
  kestrum::testing::TempTree tree;
  PluginRegistry plugins{main_window_permissions()};
  StorePlugin* store = nullptr;
  testing::WireRecorder recorder;
  std::uint64_t id = 0;

  StoreFixture() {
    auto plugin = std::make_unique<StorePlugin>(tree / "data");
    store = plugin.get();
    plugins.add(std::move(plugin));
  }
  json call(std::string name, json args) {
    return testing::call_plugin(plugins, recorder, ++id, std::move(name), std::move(args));
  }
};

TEST(StorePlugin, LoadGetSetSaveAsThePageDoes) {
  StoreFixture f;
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  ASSERT_TRUE(handle.is_number_unsigned()) << handle;
  EXPECT_EQ(f.call("plugin:store|load", {{"path", "settings.json"}})["ok"], handle);

  EXPECT_EQ(f.call("plugin:store|get", {{"rid", handle}, {"key", "projectDirectories"}})["ok"],
            json({{"exists", false}, {"value", nullptr}}));
  EXPECT_EQ(f.call("plugin:store|set", {{"rid", handle},
                                        {"key", "projectDirectories"},
                                        {"value", {"/home/me/src", "/home/me/work"}}}),
            json::parse(R"({"id": 4, "ok": null})"));
  EXPECT_EQ(f.call("plugin:store|get", {{"rid", handle}, {"key", "projectDirectories"}})["ok"],
            json({{"exists", true}, {"value", {"/home/me/src", "/home/me/work"}}}));
  EXPECT_FALSE(std::filesystem::exists(f.tree / "data/settings.json"));

  EXPECT_EQ(f.call("plugin:store|save", {{"rid", handle}})["ok"], nullptr);
  EXPECT_EQ(file_text(f.tree / "data/settings.json"),
            "{\n  \"projectDirectories\": [\n    \"/home/me/src\",\n    \"/home/me/work\"\n  ]\n}");
}

TEST(StorePlugin, OpenStoresAreSavedAtExit) {
  StoreFixture f;
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  f.call("plugin:store|set", {{"rid", handle}, {"key", "k"}, {"value", 1}});
  f.plugins.at_exit();
  EXPECT_EQ(json::parse(file_text(f.tree / "data/settings.json")), json({{"k", 1}}));
}

TEST(StorePlugin, BadArgumentsAreRejected) {
  StoreFixture f;
  EXPECT_TRUE(f.call("plugin:store|load", {{"path", "../escape.json"}}).contains("error"));
  EXPECT_TRUE(f.call("plugin:store|get", {{"rid", 99}, {"key", "k"}}).contains("error"));
  EXPECT_EQ(f.call("plugin:store|get", {{"key", "k"}})["error"],
            "command `plugin:store|get`: argument `rid` is missing");
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  EXPECT_EQ(f.call("plugin:store|set", {{"rid", handle}, {"key", "k"}})["error"],
            "command `plugin:store|set`: argument `value` is missing");
  EXPECT_FALSE(std::filesystem::exists(f.tree / "escape.json"));
}

}  // namespace
}  // namespace kestrum::shell
