/*
 * Checks StoreSet and KeyValueStore. A StoreSet opens named JSON stores in one data folder, gives
 * one handle per file name, and hands back the shared store for a handle. A store keeps keys in
 * the order they were first set and saves two-space JSON as a 0600 file in a 0700 folder, leaving
 * no temporary file. A damaged file is renamed to the first free name among .bak, .bak.2 …
 * .bak.1000, a warning is logged, and the store starts empty. Bad names, unreadable files and
 * failed saves are errors.
 */
#include "shell/plugins/key_value_store.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "shell/plugins/log_setup.hpp"
#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::file_text;
using testing::mode_of;
using testing::names_in;
using testing::TempTree;

// When either step fails, this records the failure and returns nullptr, so callers stop with
// ASSERT_TRUE(store).
std::shared_ptr<KeyValueStore> open_store(StoreSet& stores, std::string_view name) {
  auto handle = stores.open(name);
  EXPECT_TRUE(handle) << (handle ? "" : handle.error());
  if (!handle) return nullptr;
  auto store = stores.store(*handle);
  EXPECT_TRUE(store);
  return store ? *store : nullptr;
}

TEST(KeyValueStore, SavesTwoSpaceJsonWithTheKeysInTheOrderTheyWereFirstSet) {
  TempTree tree;
  const fs::path data = tree / "share/com.quarn.kestrum";
  {
    StoreSet stores(data);
    const auto store = open_store(stores, "settings.json");
    ASSERT_TRUE(store);
    store->set("zeta", 1);
    store->set("projectDirectories", ordered_json::array({"/home/u/a", "/home/u/b"}));
    store->set("alpha", ordered_json{{"y", true}, {"x", nullptr}});
    // Assigning an existing key of an ordered_json object replaces the value in place, which is
    // why "zeta" stays first in the expected text.
    store->set("zeta", "again");  // keeps its place
    ASSERT_TRUE(store->save());
  }
  // The expected text has no newline after the closing brace.
  const std::string expected = R"({
  "zeta": "again",
  "projectDirectories": [
    "/home/u/a",
    "/home/u/b"
  ],
  "alpha": {
    "y": true,
    "x": null
  }
})";
  const fs::path file = data / "settings.json";
  EXPECT_EQ(file_text(file), expected);
  EXPECT_EQ(mode_of(data), 0700u) << "the data folder is created for this user alone";
  EXPECT_EQ(mode_of(file), 0600u);

  // Read back and saved again by a new run of the program: the same bytes.
  StoreSet stores(data);
  const auto store = open_store(stores, "settings.json");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get("projectDirectories"), ordered_json::array({"/home/u/a", "/home/u/b"}));
  EXPECT_EQ(store->get("missing"), std::nullopt);
  // Reading the file and saving it again gives the same bytes, so a load and a save round-trip
  // this content.
  ASSERT_TRUE(store->save());
  EXPECT_EQ(file_text(file), expected);
  EXPECT_EQ(names_in(data), std::set<std::string>{"settings.json"}) << "no temporary file is left";
}

TEST(KeyValueStore, AMissingFileIsAnEmptyStoreAndNothingIsWrittenBeforeASave) {
  TempTree tree;
  StoreSet stores(tree / "data");
  const auto store = open_store(stores, "settings.json");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get("projectDirectories"), std::nullopt);
  // Opening alone must not create the folder. The first save creates it and writes "{}" for an
  // empty store.
  EXPECT_FALSE(fs::exists(tree / "data"));
  ASSERT_TRUE(store->save());
  EXPECT_EQ(file_text(tree / "data/settings.json"), "{}");
}

TEST(KeyValueStore, OpeningAFileTwiceGivesTheSameStoreAndHandle) {
  TempTree tree;
  StoreSet stores(tree.root());
  const auto first = stores.open("settings.json");
  const auto again = stores.open("settings.json");
  const auto other = stores.open("other.json");
  ASSERT_TRUE(first && again && other);
  // The same name gives equal handles and one shared store, so a value set through one handle is
  // seen through the other.
  EXPECT_EQ(*first, *again);
  EXPECT_NE(*first, *other);
  ASSERT_TRUE(stores.store(*first));
  (*stores.store(*first))->set("k", 1);
  EXPECT_EQ((*stores.store(*again))->get("k"), ordered_json(1));
  EXPECT_EQ((*stores.store(*other))->get("k"), std::nullopt);

  // A handle that open never returned is an error, not a null store.
  const auto unknown = stores.store(*other + 100);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "No open store has the handle " + std::to_string(*other + 100));
}

TEST(KeyValueStore, SaveAllWritesEveryOpenStoreOnceMore) {
  TempTree tree;
  StoreSet stores(tree / "data");
  const auto settings = open_store(stores, "settings.json");
  const auto other = open_store(stores, "other.json");
  ASSERT_TRUE(settings && other);
  settings->set("projectDirectories", ordered_json::array({"/p"}));
  ASSERT_TRUE(settings->save());
  settings->set("projectDirectories", ordered_json::array({"/p", "/q"}));
  other->set("n", 2);
  // save_all writes both stores, including the change to settings made after its own save.
  ASSERT_TRUE(stores.save_all());
  EXPECT_EQ(file_text(tree / "data/settings.json"),
            "{\n  \"projectDirectories\": [\n    \"/p\",\n    \"/q\"\n  ]\n}");
  EXPECT_EQ(file_text(tree / "data/other.json"), "{\n  \"n\": 2\n}");
}

TEST(KeyValueStore, NamesThatAreNotPlainFileNamesAreRefused) {
  TempTree tree;
  const fs::path data = tree.dir("data");
  StoreSet stores(data);
  // The last name is a 15-byte view whose first 13 bytes are a valid name, so it would pass if
  // read as a C string. No refused name may create anything inside or outside data.
  const std::string_view refused[] = {
      "",
      ".",
      "..",
      "../settings.json",
      "sub/settings.json",
      "/etc/passwd",
      "settings.json/",
      std::string_view("settings.json\0x", 15),
  };
  for (const std::string_view name : refused) {
    const auto handle = stores.open(name);
    ASSERT_FALSE(handle) << name;
    EXPECT_NE(handle.error().find("a store is a plain file name in the program's data folder"),
              std::string::npos)
        << handle.error();
  }
  EXPECT_TRUE(names_in(data).empty());
  EXPECT_EQ(names_in(tree.root()), std::set<std::string>{"data"});
  // A name that only begins with dots is accepted; only "." and ".." are refused.
  EXPECT_TRUE(stores.open("..settings.json")) << "dots inside a plain name are harmless";
}

// The store "settings.json" of the tree's data folder, opened as a new run of the program opens
// it, and what the program logged meanwhile.
struct LoggedOpen {
  std::shared_ptr<KeyValueStore> store;
  std::string log;
};
// Logging is uninstalled before the console text is read, so everything logged while opening is in
// the string.
LoggedOpen open_settings_logged(const TempTree& tree) {
  std::ostringstream console;
  EXPECT_TRUE(install_logging({tree / "logs/kestrum.log", kLogFileMaxSize,
                               std::make_shared<spdlog::sinks::ostream_sink_mt>(console)}));
  StoreSet stores(tree / "data");
  LoggedOpen opened{open_store(stores, "settings.json"), ""};
  uninstall_logging();
  opened.log = console.str();
  return opened;
}

// Depth 3 gives {"projectDirectories": [[[]]]}; the outer object adds one level, so the text nests
// depth + 1 levels.
std::string nested_member(std::size_t depth) {
  return "{\"projectDirectories\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(KeyValueStore, ADamagedFileIsKeptAsideAsBakAndTheStoreStartsEmpty) {
  struct Case {
    const char* what;
    std::string content;
    const char* why;
  };
  // nested_member(kMaxJsonDepth) nests one level past kMaxJsonDepth. Every case must be kept aside
  // with its own reason in the log, whether it is invalid JSON, valid JSON that is not an object,
  // or JSON nested too deep.
  const Case cases[] = {
      {"not JSON", "{\"projectDirectories\": [\"/a\"", "is not valid JSON (parse error at line 1"},
      {"empty", "", "is not valid JSON (parse error at line 1"},
      {"an array", "[\"/a\"]", "is not an object;"},
      {"a text", "\"/a\"", "is not an object;"},
      // Read only up to the NUL byte, this would pass for a good store and be overwritten.
      {"a NUL byte after an object", std::string("{\"projectDirectories\": []}\0junk", 31),
       "unexpected NUL byte"},
      // Once read, either would overflow the stack when the store is written at exit.
      {"a member one level deeper than the limit", nested_member(kMaxJsonDepth),
       "arrays and objects nest deeper than 128 levels"},
      {"a member nested 100,000 deep", nested_member(100'000),
       "arrays and objects nest deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.text_file("data/settings.json", c.content);
    const auto [store, log] = open_settings_logged(tree);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("projectDirectories"), std::nullopt);
    // The damaged bytes leave their name and sit unchanged under .bak.
    EXPECT_FALSE(fs::exists(tree / "data/settings.json"));
    EXPECT_EQ(file_text(tree / "data/settings.json.bak"), c.content);
    EXPECT_NE(log.find("[warning] [kestrum::shell::store] the store " +
                       (tree / "data/settings.json").string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    EXPECT_NE(log.find("it was kept as " + (tree / "data/settings.json.bak").string() +
                       " and the store starts empty"),
              std::string::npos)
        << log;

    store->set("projectDirectories", ordered_json::array());
    ASSERT_TRUE(store->save());
    EXPECT_EQ(file_text(tree / "data/settings.json"), "{\n  \"projectDirectories\": []\n}");
    // Saving the fresh store must not touch the .bak copy.
    EXPECT_EQ(file_text(tree / "data/settings.json.bak"), c.content);
  }
}

// The store object and its member together nest exactly as deep as a text from outside may: such a
// file is a good store, read and written back, not kept aside.
TEST(KeyValueStore, AFileNestedToTheLimitIsAGoodStore) {
  TempTree tree;
  // kMaxJsonDepth - 1 brackets inside the enclosing object make exactly kMaxJsonDepth levels.
  const std::string at_limit = nested_member(kMaxJsonDepth - 1);
  tree.text_file("data/settings.json", at_limit);
  const auto [store, log] = open_settings_logged(tree);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get("projectDirectories"),
            ordered_json::parse(at_limit).at("projectDirectories"));
  // A good file logs nothing under the store's logger name.
  EXPECT_EQ(log.find("[kestrum::shell::store]"), std::string::npos) << log;
  ASSERT_TRUE(store->save());
  EXPECT_EQ(ordered_json::parse(file_text(tree / "data/settings.json")),
            ordered_json::parse(at_limit));
  EXPECT_EQ(names_in(tree / "data"), std::set<std::string>{"settings.json"});
}

TEST(KeyValueStore, ADamagedFileNeverTakesTheNameOfAnEarlierCopy) {
  struct Case {
    std::vector<std::string> earlier;  // files of these names are there already
    bool earliest_is_a_link;           // the first of them is a dangling link
    std::string kept_as;
  };
  // Case by case: an existing .bak gives .bak.2; .bak and .bak.2 give .bak.3; only .bak.2 present
  // gives .bak, so the first free name wins; a dangling link named .bak counts as taken and is not
  // followed.
  const Case cases[] = {
      {{"settings.json.bak"}, false, "settings.json.bak.2"},
      {{"settings.json.bak", "settings.json.bak.2"}, false, "settings.json.bak.3"},
      {{"settings.json.bak.2"}, false, "settings.json.bak"},
      {{"settings.json.bak"}, true, "settings.json.bak.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept_as);
    TempTree tree;
    tree.text_file("data/settings.json", "{damaged");
    for (const std::string& name : c.earlier)
      tree.text_file("data/" + name, "the good copy " + name);
    if (c.earliest_is_a_link) {
      fs::remove(tree / "data" / c.earlier.front());
      tree.symlink("data/" + c.earlier.front(), tree / "nowhere");
    }
    const auto [store, log] = open_settings_logged(tree);
    ASSERT_TRUE(store);
    EXPECT_EQ(file_text(tree / "data" / c.kept_as), "{damaged");
    EXPECT_NE(log.find("it was kept as " + (tree / "data" / c.kept_as).string() + " and"),
              std::string::npos)
        << log;
    for (const std::string& name : c.earlier) {
      if (c.earliest_is_a_link && name == c.earlier.front()) {
        EXPECT_TRUE(fs::is_symlink(tree / "data" / name));
        // The link's target must still not exist, so the copy was not written through the link.
        EXPECT_FALSE(testing::exists_no_follow(tree / "nowhere"));
      } else {
        EXPECT_EQ(file_text(tree / "data" / name), "the good copy " + name);
      }
    }
    ASSERT_TRUE(store->save());
    EXPECT_EQ(file_text(tree / "data" / c.kept_as), "{damaged");
  }
}

// With .bak and .bak.2 through .bak.1000 all present, opening fails, the damaged file keeps its
// name and bytes, and .bak.1001 is never tried.
TEST(KeyValueStore, WhenEveryNameForACopyIsTakenTheDamagedFileStaysAndOpeningFails) {
  TempTree tree;
  const fs::path file = tree.text_file("data/settings.json", "{damaged");
  tree.text_file("data/settings.json.bak", "copy 1");
  for (int number = 2; number <= 1000; ++number)
    tree.text_file("data/settings.json.bak." + std::to_string(number), "copy");
  StoreSet stores(tree / "data");
  const auto handle = stores.open("settings.json");
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error(), "Cannot move the damaged store " + file.string() +
                                " aside: " + file.string() + ".bak to " + file.string() +
                                ".bak.1000 are all taken");
  EXPECT_EQ(file_text(file), "{damaged");
  EXPECT_EQ(file_text(tree / "data/settings.json.bak"), "copy 1");
  EXPECT_FALSE(fs::exists(tree / "data/settings.json.bak.1001"));
}

TEST(KeyValueStore, AFileThatCannotBeReadIsAnErrorAndStaysUntouched) {
  TempTree tree;
  // A folder at the store's path makes the read fail. That is returned as an error rather than
  // treated as damage, so no .bak is made.
  tree.file("data/settings.json/inside");  // a folder where the file should be
  StoreSet stores(tree / "data");
  const auto handle = stores.open("settings.json");
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error(), "Cannot read the store " + (tree / "data/settings.json").string() +
                                ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::exists(tree / "data/settings.json/inside"));
  EXPECT_FALSE(fs::exists(tree / "data/settings.json.bak"));
}

TEST(KeyValueStore, ASaveIntoAnUnwritableFolderFailsAndLeavesTheOldFileAsItWas) {
  // The test is skipped when privileged, because such a process can ignore the folder's
  // permissions.
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  const fs::path file = tree.text_file("data/settings.json", "{\n  \"a\": 1\n}");
  StoreSet stores(tree / "data");
  const auto store = open_store(stores, "settings.json");
  ASSERT_TRUE(store);
  store->set("a", 2);
  // Mode 0500 takes away write permission on the folder, so the save cannot create its new file.
  // The mode is restored before any assertion can return early.
  ASSERT_EQ(::chmod((tree / "data").c_str(), 0500), 0);
  const auto saved = store->save();
  const auto saved_all = stores.save_all();
  ASSERT_EQ(::chmod((tree / "data").c_str(), 0700), 0);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "Cannot save the store " + file.string() + ": Permission denied (os error 13)");
  ASSERT_FALSE(saved_all);
  EXPECT_EQ(saved_all.error(), saved.error());
  EXPECT_EQ(file_text(file), "{\n  \"a\": 1\n}");
  // A failed save leaves the old text and no temporary file behind.
  EXPECT_EQ(names_in(tree / "data"), std::set<std::string>{"settings.json"});
}

}  // namespace
}  // namespace kestrum::shell
