// The key-value store as the page calls it.
#include "shell/plugins/store_plugin.hpp"

#include <gtest/gtest.h>

#include "base/json_text.hpp"
#include "plugin_calls.hpp"
#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

using kestrum::testing::file_text;
using nlohmann::json;

// `store` is a raw pointer taken before ownership moves into the registry. It stays valid only
// while `plugins` lives.
struct StoreFixture {
  kestrum::testing::TempTree tree;
  PluginRegistry plugins{main_window_permissions()};
  StorePlugin* store = nullptr;
  testing::WireRecorder recorder;
  // This one counter numbers both `call` and `set_text` requests, so the first request has id 1.
  // The fourth request, the set in LoadGetSetSaveAsThePageDoes, answers with id 4.
  std::uint64_t id = 0;

  StoreFixture() {
    auto plugin = std::make_unique<StorePlugin>(tree / "data");
    store = plugin.get();
    plugins.add(std::move(plugin));
  }
  json call(std::string name, json args) {
    return testing::call_plugin(plugins, recorder, ++id, std::move(name), std::move(args));
  }
  // Sets `key` of the store `handle` to the value written `value_text`, as a posted text.
  json set_text(const json& handle, std::string_view key, std::string_view value_text) {
    // The value text goes into the request verbatim, so a nesting the json library would not build
    // can still be posted. Doubled braces are fmt escapes. `key` is not escaped, so it must need
    // no escaping in JSON.
    const std::string text = fmt::format(
        R"({{"id":{},"cmd":"plugin:store|set","args":{{"rid":{},"key":"{}","value":{}}}}})", ++id,
        handle.dump(), key, value_text);
    // The output is found by count, not by id: a text refused while it is read as a request is
    // answered with a null id, which `answer(id)` would not match.
    const std::size_t before = recorder.outputs().size();
    testing::post_request_text(plugins, recorder, text);
    const auto outputs = recorder.outputs();
    // The result is null when the post wrote nothing.
    return outputs.size() > before ? outputs.back() : json();
  }
};

// `depth` arrays, one inside the other.
std::string nested_arrays(std::size_t depth) {
  // For example, depth 3 gives "[[[]]]".
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(StorePlugin, LoadGetSetSaveAsThePageDoes) {
  StoreFixture f;
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  ASSERT_TRUE(handle.is_number_unsigned()) << handle;
  // Loading the same path again returns the same handle.
  EXPECT_EQ(f.call("plugin:store|load", {{"path", "settings.json"}})["ok"], handle);

  EXPECT_EQ(f.call("plugin:store|get", {{"rid", handle}, {"key", "projectDirectories"}})["ok"],
            json({{"exists", false}, {"value", nullptr}}));
  EXPECT_EQ(f.call("plugin:store|set", {{"rid", handle},
                                        {"key", "projectDirectories"},
                                        {"value", {"/home/me/src", "/home/me/work"}}}),
            json::parse(R"({"id": 4, "ok": null})"));
  EXPECT_EQ(f.call("plugin:store|get", {{"rid", handle}, {"key", "projectDirectories"}})["ok"],
            json({{"exists", true}, {"value", {"/home/me/src", "/home/me/work"}}}));
  // A set changes only the store in memory. The file is written by save, or by at_exit.
  EXPECT_FALSE(std::filesystem::exists(f.tree / "data/settings.json"));

  EXPECT_EQ(f.call("plugin:store|save", {{"rid", handle}})["ok"], nullptr);
  // The file is written with two-space indentation and no final newline.
  EXPECT_EQ(file_text(f.tree / "data/settings.json"),
            "{\n  \"projectDirectories\": [\n    \"/home/me/src\",\n    \"/home/me/work\"\n  ]\n}");
}

TEST(StorePlugin, OpenStoresAreSavedAtExit) {
  StoreFixture f;
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  f.call("plugin:store|set", {{"rid", handle}, {"key", "k"}, {"value", 1}});
  // at_exit writes the open stores without any save call.
  f.plugins.at_exit();
  EXPECT_EQ(json::parse(file_text(f.tree / "data/settings.json")), json({{"k", 1}}));
}

// The value travels two levels down in its request ({"args": {"value": ...}}) and one level down
// in the store file ({"key": ...}), so whatever a request can carry, the next run can read back.
TEST(StorePlugin, TheDeepestValueARequestCanCarryIsSavedAndReadBack) {
  StoreFixture f;
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  // The request object and its "args" object add two levels, so with kMaxJsonDepth - 2 arrays the
  // posted text reaches exactly kMaxJsonDepth levels.
  const std::string deepest = nested_arrays(kMaxJsonDepth - 2);
  const json answer = f.set_text(handle, "deep", deepest);
  EXPECT_EQ(answer, json({{"id", f.id}, {"ok", nullptr}}));
  f.plugins.at_exit();

  // Opening the file afresh reads it as the next run would.
  auto next_run = KeyValueStore::open(f.tree / "data/settings.json");
  ASSERT_TRUE(next_run) << next_run.error();
  EXPECT_EQ((*next_run)->get("deep"), nlohmann::ordered_json::parse(deepest));
  // No ".bak" file appears, so the file read back as sound. The window tests show a damaged store
  // being kept aside under that name.
  EXPECT_FALSE(std::filesystem::exists(f.tree / "data/settings.json.bak"));
}

// Nested a million deep, such a value once overflowed the stack as it was stored; a hundred
// thousand deep, when the store was written at exit.
TEST(StorePlugin, AValueNestedDeeperIsRefusedAndTheStoreKeepsWhatItHad) {
  StoreFixture f;
  const json handle = f.call("plugin:store|load", {{"path", "settings.json"}})["ok"];
  // This sound value is stored first so the test can show that refused sets leave it in place.
  f.call("plugin:store|set", {{"rid", handle}, {"key", "deep"}, {"value", 1}});
  // kMaxJsonDepth - 1 is one level past the deepest value that is accepted.
  for (const std::size_t depth :
       {kMaxJsonDepth - 1, std::size_t{100'000}, std::size_t{1'000'000}}) {
    const json answer = f.set_text(handle, "deep", nested_arrays(depth));
    // The text is refused while it is read as a request, before its id is known.
    EXPECT_TRUE(answer["id"].is_null()) << depth;
    EXPECT_NE(
        answer["error"].get<std::string>().find("arrays and objects nest deeper than 128 levels"),
        std::string::npos)
        << answer;
  }
  EXPECT_EQ(f.call("plugin:store|get", {{"rid", handle}, {"key", "deep"}})["ok"],
            json({{"exists", true}, {"value", 1}}));
  f.plugins.at_exit();
  // The file after at_exit still holds only the sound value.
  EXPECT_EQ(file_text(f.tree / "data/settings.json"), "{\n  \"deep\": 1\n}");
}

TEST(StorePlugin, BadArgumentsAreRejected) {
  StoreFixture f;
  // A path that climbs out of the data folder is refused, and nothing is written beside it.
  EXPECT_TRUE(f.call("plugin:store|load", {{"path", "../escape.json"}}).contains("error"));
  // No store was loaded under handle 99.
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
