// The window's permissions as the page meets them: every plugin of the program registered, and
// calls outside the grants or the scopes refused with a text that names the call.
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/task_runtime.hpp"
#include "plugin_calls.hpp"
#include "shell/plugins/clipboard_plugin.hpp"
#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell/plugins/opener_plugin.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "shell/plugins/store_plugin.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

using nlohmann::json;

// Members are built in declaration order, so `tree` exists before `scope` and the plugins use
// paths under it, and `runtime` and `scope` exist before `plugins` takes them. They are destroyed
// in reverse order, so the registry and its plugins go before the scope and runtime they hold.
struct AllPlugins {
  kestrum::testing::TempTree tree;
  TaskRuntime runtime{1};
  // The dialog and fs plugins share this one scope, which starts with only the data folder.
  FsScope scope{{tree / "data"}};
  PluginRegistry plugins{main_window_permissions()};
  testing::WireRecorder recorder;
  // Only the process plugin's restart callback sets this, so a test can check whether a restart
  // went through.
  bool restarted = false;

  AllPlugins() {
    plugins.add(std::make_unique<StorePlugin>(tree / "data"));
    // With an empty list of preset picks, an open answers null, as ACancelledPickerAnswersNull
    // shows for the same construction.
    plugins.add(
        std::make_unique<DialogPlugin>(scope, nullptr, std::vector<std::filesystem::path>{}));
    plugins.add(std::make_unique<FsPlugin>(scope));
    plugins.add(std::make_unique<ClipboardPlugin>());
    plugins.add(std::make_unique<OpenerPlugin>());
    plugins.add(std::make_unique<ProcessPlugin>(
        tree / "no-such-program", std::vector<std::string>{}, [this] { restarted = true; }));
    plugins.add(std::make_unique<UpdaterPlugin>(runtime, update::UpdateSettings{}, tree.root()));
  }

  // The function-local static is shared by every AllPlugins, so ids keep rising from one test to
  // the next and never repeat within the process. The answer is null when the plugin did not
  // answer during the call.
  json call(std::string name, json args = json::object()) {
    static std::uint64_t id = 0;
    return testing::call_plugin(plugins, recorder, ++id, std::move(name), std::move(args));
  }
};

// The grants come from the plugins' tables and the rest of the plugins' standard sets; together
// they must be exactly these (the logging plugin, not registered here, adds "plugin:log|write").
TEST(Permissions, TheWindowIsGrantedExactlyThesePluginOperations) {
  AllPlugins all;
  // Comparing as sets checks which names are granted but hides a name granted twice, which the
  // size check below catches.
  const auto granted = all.plugins.granted_calls();
  EXPECT_EQ(std::set<std::string>(granted.begin(), granted.end()),
            (std::set<std::string>{
                "plugin:store|load",
                "plugin:store|get",
                "plugin:store|set",
                "plugin:store|has",
                "plugin:store|delete",
                "plugin:store|clear",
                "plugin:store|reset",
                "plugin:store|keys",
                "plugin:store|values",
                "plugin:store|entries",
                "plugin:store|length",
                "plugin:store|reload",
                "plugin:store|save",
                "plugin:dialog|ask",
                "plugin:dialog|confirm",
                "plugin:dialog|message",
                "plugin:dialog|open",
                "plugin:dialog|save",
                "plugin:fs|exists",
                "plugin:fs|stat",
                "plugin:fs|lstat",
                "plugin:fs|read_dir",
                "plugin:fs|read_file",
                "plugin:fs|read_text_file",
                "plugin:fs|read_text_file_lines",
                "plugin:fs|mkdir",
                "plugin:clipboard|write_text",
                "plugin:opener|open_url",
                "plugin:opener|reveal_item",
                "plugin:process|restart",
                "plugin:updater|check",
                "plugin:updater|download",
                "plugin:updater|install",
                "plugin:updater|download_and_install",
            }));
  // The set above holds 34 distinct names (13 store, 5 dialog, 8 fs, 1 clipboard, 2 opener, 1
  // process, 4 updater), so a larger size means a name was granted twice.
  EXPECT_EQ(granted.size(), 34u) << "a name both in a table and beyond the tables";
}

TEST(Permissions, OperationsOutsideTheGrantsAreRefusedByName) {
  AllPlugins all;
  struct Case {
    const char* name;
    const char* refusal;
  };
  // Each refusal names the call as plugin and operation: "plugin:fs|remove" becomes "fs remove".
  // "plugin:dialog|Open" is refused although "plugin:dialog|open" is granted, so names are matched
  // with their case.
  const Case cases[] = {
      {"plugin:process|exit", R"(the window "main" is not granted process exit)"},
      {"plugin:clipboard|read_text", R"(the window "main" is not granted clipboard read_text)"},
      {"plugin:fs|write_file", R"(the window "main" is not granted fs write_file)"},
      {"plugin:fs|remove", R"(the window "main" is not granted fs remove)"},
      {"plugin:opener|open_path", R"(the window "main" is not granted opener open_path)"},
      {"plugin:dialog|Open", R"(the window "main" is not granted dialog Open)"},
  };
  // None of these calls carries arguments, yet the answer is the refusal, so the grant check runs
  // before any argument is read.
  for (const Case& c : cases) {
    EXPECT_EQ(all.call(c.name)["error"], std::string(c.name) + " not allowed: " + c.refusal)
        << c.name;
  }
  // None of the refused calls reached the process plugin's restart callback.
  EXPECT_FALSE(all.restarted);
}

// A name in the grant table has no handler unless a registered plugin provides one, so being
// granted does not make an operation callable.
TEST(Permissions, GrantedOperationsThatNothingCallsAreUnknown) {
  AllPlugins all;
  // All four names are in the grant list of the first test.
  for (const char* name : {"plugin:dialog|message", "plugin:fs|read_file", "plugin:store|keys",
                           "plugin:updater|download"}) {
    EXPECT_EQ(all.call(name)["error"], fmt::format("unknown plugin operation `{}`", name));
  }
}

TEST(Permissions, TheFileSystemReadsOnlyItsScope) {
  AllPlugins all;
  // This file lies inside the scope's data folder. The file at `outside` is a sibling folder of
  // the same tree.
  const auto inside = all.tree.text_file("data/settings.json", "{}");
  const auto outside = all.tree.text_file("elsewhere/secret", "x");
  const json ok = all.call("plugin:fs|stat", {{"path", inside.string()}});
  EXPECT_EQ(ok["ok"],
            json({{"isDirectory", false}, {"isFile", true}, {"isSymlink", false}, {"size", 2}}));
  // Four refused forms are checked: a path outside the scope, a path that starts in data and
  // climbs out with "..", a relative path naming a file inside, and a system path. The ".." case
  // is refused although its text begins with the data folder, so the check does not go by the
  // path's leading text.
  for (const std::string& path : {outside.string(), (all.tree / "data/../elsewhere/secret").string(),
                                 std::string("data/settings.json"), std::string("/etc/passwd")}) {
    EXPECT_EQ(all.call("plugin:fs|stat", {{"path", path}})["error"],
              "plugin:fs|stat not allowed: " + path +
                  " is neither within the program's folders nor a path chosen in the picker")
        << path;
  }
}

// The fixture is built by hand so the dialog plugin gets `picked` as its preset pick. The dialog
// plugin and the fs plugin share `scope`.
TEST(Permissions, PickedFoldersBecomeReadableThemselvesOnly) {
  kestrum::testing::TempTree tree;
  const auto picked = tree.dir("projects/app");
  tree.text_file("projects/app/inside.txt", "x");
  FsScope scope{{tree / "data"}};
  PluginRegistry plugins{main_window_permissions()};
  plugins.add(
      std::make_unique<DialogPlugin>(scope, nullptr, std::vector<std::filesystem::path>{picked}));
  plugins.add(std::make_unique<FsPlugin>(scope));
  testing::WireRecorder recorder;

  const auto refused = [](const json& answer) {
    return answer.contains("error") &&
           answer["error"].get<std::string>().starts_with("plugin:fs|stat not allowed: ");
  };
  // Before any pick, the folder is outside the scope.
  EXPECT_TRUE(refused(
      testing::call_plugin(plugins, recorder, 1, "plugin:fs|stat", {{"path", picked.string()}})));
  // The open answers the preset list, and that answer adds the folder to the shared scope.
  EXPECT_EQ(testing::call_plugin(plugins, recorder, 2, "plugin:dialog|open",
                                 {{"directory", true}, {"multiple", true}})["ok"],
            json::array({picked.string()}));
  EXPECT_EQ(testing::call_plugin(plugins, recorder, 3, "plugin:fs|stat",
                                 {{"path", picked.string()}})["ok"]["isDirectory"],
            true);
  // A file inside the picked folder stays refused: the pick grants the folder path itself, not
  // what lies under it.
  EXPECT_TRUE(refused(testing::call_plugin(plugins, recorder, 4, "plugin:fs|stat",
                                           {{"path", (picked / "inside.txt").string()}})));
}

TEST(Permissions, ACancelledPickerAnswersNull) {
  kestrum::testing::TempTree tree;
  FsScope scope{{tree / "data"}};
  PluginRegistry plugins{main_window_permissions()};
  plugins.add(std::make_unique<DialogPlugin>(scope, nullptr, std::vector<std::filesystem::path>{}));
  testing::WireRecorder recorder;
  // The whole answer is compared, so a cancelled picker answers with only the id and a null "ok".
  EXPECT_EQ(testing::call_plugin(plugins, recorder, 1, "plugin:dialog|open",
                                 {{"directory", true}, {"multiple", true}}),
            json({{"id", 1}, {"ok", nullptr}}));
  // "directory" must be a boolean. A string fails argument checking, and the error names the
  // command, the argument and the type it expected.
  EXPECT_EQ(testing::call_plugin(plugins, recorder, 2, "plugin:dialog|open",
                                 {{"directory", "yes"}})["error"],
            "command `plugin:dialog|open`: argument `directory` is invalid: invalid type: string "
            "\"yes\", expected a boolean");
}

TEST(Permissions, TheOpenerOpensOnlyWebMailAndPhoneAddresses) {
  AllPlugins all;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "kestrum://app/index.html",
                          "ftp://example.org/", "/home/me"}) {
    EXPECT_EQ(all.call("plugin:opener|open_url", {{"url", url}})["error"],
              "plugin:opener|open_url not allowed: only http, https, mailto and tel addresses may "
              "be opened")
        << url;
  }
  // A relative path fails as a command error naming the path, not as a "not allowed" refusal.
  EXPECT_EQ(all.call("plugin:opener|reveal_item", {{"paths", {"relative/path"}}})["error"],
            "command `plugin:opener|reveal_item`: relative/path is not an absolute path");
}

}  // namespace
}  // namespace kestrum::shell
