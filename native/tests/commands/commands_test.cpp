// The command layer through the dispatcher: names, argument errors, the state the commands keep,
// the order of clean_managed's checks, and what a poisoned lock does.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "commands/allow_list.hpp"
#include "commands/scan_command.hpp"
#include "fake_invocation.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::FakeInvocation;
using testing::TempTree;
using testing::TestContext;

// The rejected names differ from real ones by case, a trailing blank, a missing or extra letter, a
// dash for an underscore, or are empty; the test context answers each with "not taken", while a
// real name reaches its command.
TEST(Dispatcher, TakesOnlyTheNineNamesExactly) {
  TestContext t;
  for (const char* name :
       {"Scan", "scan ", "clean_manage", "init-rules", "", "get_category_metadatas"}) {
    EXPECT_EQ(t.call(name).text, "not taken") << name;
  }
  EXPECT_TRUE(t.call("reset_allowed_paths").ok);
}

// A command with nothing to return answers the JSON text null, and metadata asked for before
// init_rules has run fails with its own message.
TEST(Dispatcher, QuickCommandsAnswerNullOrTheirErrors) {
  TestContext t;
  Answer reset = t.call("reset_allowed_paths");
  EXPECT_TRUE(reset.ok);
  EXPECT_EQ(reset.text, "null");
  EXPECT_EQ(t.call("get_category_metadata").text, "Rules not initialized");
}

// The rules are read from rules/cache_rules.yaml below the resources folder. A failed load leaves
// the last good rules in place, and a good load replaces them completely.
TEST(InitRules, LoadsReplacesAndKeepsTheLastGoodRules) {
  TestContext t;
  TempTree tree;
  t.resources = tree.root();
  // A missing file gives the system's error text, including its number.
  EXPECT_EQ(t.call("init_rules").text,
            "Failed to read rules file: No such file or directory (os error 2)");

  tree.text_file("rules/cache_rules.yaml", "version: 2\nfirst_caches: {name: First}\n");
  ASSERT_TRUE(t.call("init_rules").ok);
  EXPECT_EQ(t.call("get_category_metadata").text, R"({"first_caches":{"name":"First"}})");

  tree.text_file("rules/cache_rules.yaml", "version: 3\n");
  // Only version 2 is accepted; the failed parse does not clear the earlier rules, as the next
  // check shows.
  EXPECT_EQ(t.call("init_rules").text,
            "Failed to parse rules YAML: Unsupported cache rules version: 3. Expected version 2.");
  EXPECT_EQ(t.call("get_category_metadata").text, R"({"first_caches":{"name":"First"}})");

  tree.text_file("rules/cache_rules.yaml", "version: 2\nsecond_caches: {}\n");
  ASSERT_TRUE(t.call("init_rules").ok);
  // The entry here is given no name, yet the metadata shows "Second", so the name is filled in
  // from the key.
  EXPECT_EQ(t.call("get_category_metadata").text, R"({"second_caches":{"name":"Second"}})");
}

// Each call reports a single error, the first argument that fails. In clean a bad paths or a
// missing onEvent is reported before the missing dryRun, and in scan a bad projectPaths is
// reported before the missing excludePatterns. maxDepth must fit an unsigned 32-bit value, so -1
// and 4294967296 (one past the largest) are both out of range, and those are value errors rather
// than type errors.
TEST(Dispatcher, ArgumentErrorsNameTheCommandAndTheArgument) {
  TestContext t;
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"load_results", json::object(), "command `load_results`: argument `path` is missing"},
      {"load_results",
       {{"path", 5}},
       "command `load_results`: argument `path` is invalid: invalid type: integer `5`, expected a "
       "string"},
      {"clean",
       {{"onEvent", {{"channel", 1}}}, {"paths", "x"}},
       "command `clean`: argument `paths` is invalid: invalid type: string \"x\", expected a "
       "sequence"},
      {"clean", {{"paths", json::array()}}, "command `clean`: argument `onEvent` is missing"},
      {"clean",
       {{"onEvent", {{"channel", 1}}}, {"paths", json::array()}},
       "command `clean`: argument `dryRun` is missing"},
      {"scan",
       {{"onEvent", {{"channel", 1}}}, {"maxDepth", -1}, {"excludePatterns", json::array()}},
       "command `scan`: argument `maxDepth` is invalid: invalid value: integer `-1`, expected u32"},
      {"scan",
       {{"onEvent", {{"channel", 1}}},
        {"maxDepth", 4294967296},
        {"excludePatterns", json::array()}},
       "command `scan`: argument `maxDepth` is invalid: invalid value: integer `4294967296`, "
       "expected u32"},
      {"scan",
       {{"onEvent", {{"channel", 1}}}, {"projectPaths", {1}}, {"maxDepth", 5}},
       "command `scan`: argument `projectPaths` is invalid: invalid type: integer `1`, expected a "
       "string"},
      {"save_results",
       {{"locations", {5}}, {"path", "/tmp/x"}},
       "command `save_results`: argument `locations` is invalid: invalid type: integer `5`, "
       "expected "
       "struct CacheLocation"},
      {"clean_managed",
       {{"strategy", "docker"}},
       "command `clean_managed`: argument `options` is missing"},
      {"clean_elevated",
       {{"paths", {true}}},
       "command `clean_elevated`: argument `paths` is invalid: invalid type: boolean `true`, "
       "expected a string"},
  };
  for (const Case& c : cases) {
    Answer answer = t.call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.error;
    EXPECT_EQ(answer.text, c.error);
  }
}

// The rules check comes before any event goes out on the channel.
TEST(ScanCommand, WithoutRulesFailsAndSendsNothing) {
  TestContext t;
  auto call = std::make_shared<FakeInvocation>(
      "scan",
      json{{"onEvent", {{"channel", 1}}}, {"maxDepth", 5}, {"excludePatterns", json::array()}});
  Answer answer = t.call(call);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Rules not initialized");
  EXPECT_TRUE(call->channel->messages().empty());
}

// The sizes at indices 0 to 4 are 5, 9, 5, the largest uint64 and 0. Largest first gives 3 (max),
// 1 (9), 0 and 2 (both 5, kept in their input order) and 4 (0), so the result is "31024". The
// largest value checks that the comparison does not overflow.
TEST(SortLocations, LargestFirstAndStable) {
  std::vector<CacheLocation> locations(5);
  const std::uint64_t sizes[] = {5, 9, 5, 18446744073709551615ULL, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    locations[i].size = sizes[i];
    locations[i].name = std::to_string(i);
  }
  sort_locations_by_size(locations);
  std::string order;
  for (const auto& l : locations)
    order += l.name;
  EXPECT_EQ(order, "31024");
}

TEST(SortLocations, ManyLocationsKeepTheirOrderWithinEachSize) {
  // Sizes in a scrambled order with many repeats, so that the order has long cycles.
  std::vector<CacheLocation> locations(1000);
  for (std::size_t i = 0; i < locations.size(); ++i) {
    // 7919 and 13 share no factor, so i*7919 mod 13 runs through all 13 sizes in a scrambled
    // order, each about 77 times over 1000 entries.
    locations[i].size = (i * 7919) % 13;
    locations[i].path = "/p" + std::to_string(i);
  }
  sort_locations_by_size(locations);
  for (std::size_t i = 1; i < locations.size(); ++i) {
    const CacheLocation& before = locations[i - 1];
    const CacheLocation& after = locations[i];
    ASSERT_GE(before.size, after.size) << i;
    if (before.size == after.size) {
      // The path "/p<i>" keeps the input index after its first two characters, so within one size
      // the indices must rise.
      ASSERT_LT(std::stoul(before.path.native().substr(2)),
                std::stoul(after.path.native().substr(2)))
          << i;
    }
  }
  std::set<std::string> paths;
  for (const CacheLocation& location : locations)
    paths.insert(location.path.native());
  EXPECT_EQ(paths.size(), locations.size());  // each location once
}

// Only the found folder is registered, in canonical form: the managed pseudo-path is not a folder
// and is left out.
TEST(AllowList, KeepsCanonicalFormsOfWhatWasRegistered) {
  TempTree tree;
  const auto found = tree.dir("cache/found");
  tree.dir("cache/found/sub");
  const auto link = tree.symlink("link-to-found", found);
  AppState state;
  CacheLocation location;
  location.path = found;
  CacheLocation managed;
  managed.path = "managed://docker/build_cache";
  register_found_locations(state, {location, managed});

  const auto canonical = std::filesystem::canonical(found);
  state.allowed_paths.read([&](const PathSet& allowed) {
    EXPECT_EQ(allowed.size(), 1u);
    auto kept =
        filter_allowed_paths({found.string() + "/", link.string(), (found / "sub").string(),
                              "managed://docker/build_cache", (tree / "cache/./found").string(),
                              (tree / "missing").string()},
                             allowed);
    EXPECT_EQ(kept, (std::vector<std::filesystem::path>{canonical, canonical, canonical}));
  });
  // Neither location asked for preserveRoot, so the preserved set stays empty.
  state.preserve_root_paths.read([](const PathSet& preserved) { EXPECT_TRUE(preserved.empty()); });
}

TEST(AllowList, APathHoldingANulByteIsNeverRegistered) {
  // It would resolve to the folder before the NUL byte, which nobody found.
  TempTree tree;
  CacheLocation location;
  // The length 2 is given so that the NUL and the 'x' after it really become part of the path,
  // which a plain literal would cut off at the NUL.
  location.path = std::filesystem::path(tree.dir("found").string() + std::string("\0x", 2));
  AppState state;
  register_found_locations(state, {location});
  EXPECT_TRUE(state.allowed_paths.read([](const PathSet& allowed) { return allowed.empty(); }));
}

// A preserved root is also allowed as an ordinary path, and both sets hold its canonical form.
TEST(AllowList, PreservedRootsGoIntoBothSets) {
  TempTree tree;
  CacheLocation location;
  location.path = tree.dir("root");
  location.preserveRoot = true;
  AppState state;
  register_found_locations(state, {location});
  const auto canonical = std::filesystem::canonical(location.path);
  EXPECT_TRUE(state.allowed_paths.read([&](const PathSet& s) { return s.count(canonical) == 1; }));
  EXPECT_TRUE(
      state.preserve_root_paths.read([&](const PathSet& s) { return s.count(canonical) == 1; }));
}

// No location was ever registered, so clean keeps none of the requested paths. It still sends
// started and completed with zero counts and answers an empty result, and the folder stays on
// disk.
TEST(CleanCommand, EmptyAllowListDropsEverything) {
  TestContext t;
  TempTree tree;
  const auto folder = tree.file("victim/file", 10).parent_path();
  auto call = std::make_shared<FakeInvocation>(
      "clean",
      json{{"onEvent", {{"channel", 1}}}, {"paths", {folder.string()}}, {"dryRun", false}});
  Answer answer = t.call(call);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, R"({"removed":[],"failed":[],"bytesFreed":0})");
  EXPECT_EQ(call->channel->messages(),
            (std::vector<std::string>{R"({"type":"started","totalItems":0})",
                                      R"({"type":"completed","totalFreed":0})"}));
  EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST(CleanElevatedCommand, NothingAllowedAnswersEmptyWithoutHelper) {
  TestContext t;
  // Neither /tmp nor the pseudo-path is registered, so the empty answer must come without any
  // attempt to start the helper.
  t.executable = "/nonexistent/kestrum";  // a helper start would fail loudly
  Answer answer =
      t.call("clean_elevated", json{{"paths", {"/tmp", "managed://docker/build_cache"}}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"removed":[],"failed":[],"bytesFreed":0})");
}

// The checks run in a fixed order: rules loaded, then a known strategy, then an implementation.
// Each step installs rules that get past the earlier checks, so the next check is the one that
// fails.
TEST(CleanManagedCommand, ChecksInOrder) {
  TestContext t;
  const json args = {{"strategy", "Docker"}, {"options", json::array()}};
  EXPECT_EQ(t.call("clean_managed", args).text, "Rules not initialized");

  CacheRules rules;
  rules.managed_rules.push_back(
      {"Docker", "docker", "MEDIUM", "d", std::vector<std::string>{"win32"}});
  // The rules are put straight into the state under its lock, without going through init_rules.
  t.state.loaded_rules.lock([&](std::optional<CacheRules>& loaded) { loaded = rules; });
  EXPECT_EQ(t.call("clean_managed", args).text, "Unknown managed strategy: Docker");

  // With this second rule added, the lookup succeeds, and the failure moves to the missing
  // implementation.
  rules.managed_rules.push_back({"Docker", "Docker", "MEDIUM", "d", std::nullopt});
  t.state.loaded_rules.lock([&](std::optional<CacheRules>& loaded) { loaded = rules; });
  EXPECT_EQ(t.call("clean_managed", args).text, "No implementation for strategy: Docker");
}

// A writer that throws passes the exception on to its caller and leaves the lock poisoned.
// Commands report this as an internal error, while get_category_metadata answers the bare poison
// message.
TEST(PoisonedLocks, LaterUsersFailAndMetadataSaysSo) {
  TestContext t;
  EXPECT_THROW(
      t.state.allowed_paths.write([](PathSet&) -> int { throw std::runtime_error("boom"); }),
      std::runtime_error);
  EXPECT_TRUE(t.state.allowed_paths.poisoned());
  Answer reset = t.call("reset_allowed_paths");
  EXPECT_FALSE(reset.ok);
  EXPECT_EQ(reset.text, "Internal error: poisoned lock: another task failed inside");

  // A bad_alloc thrown inside the lock poisons it in the same way.
  EXPECT_THROW(
      t.state.loaded_rules.lock([](std::optional<CacheRules>&) -> int { throw std::bad_alloc(); }),
      std::bad_alloc);
  EXPECT_EQ(t.call("get_category_metadata").text, "poisoned lock: another task failed inside");
  EXPECT_EQ(t.call("clean_managed", json{{"strategy", "docker"}, {"options", json::array()}}).text,
            "Internal error: poisoned lock: another task failed inside");
}

// A reader that throws poisons the lock too. clean, even as a dry run with no paths, then ends
// with an internal error instead of an empty result.
TEST(PoisonedLocks, AReaderThatFailsPoisonsTooAndCleanEndsWithAFatalError) {
  TestContext t;
  EXPECT_THROW(t.state.preserve_root_paths.read(
                   [](const PathSet&) -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_TRUE(t.state.preserve_root_paths.poisoned());
  EXPECT_EQ(t.call("clean",
                   json{{"onEvent", {{"channel", 1}}}, {"paths", json::array()}, {"dryRun", true}})
                .text,
            "Internal error: poisoned lock: another task failed inside");
}

// The holder takes the rules lock, signals through the promise, sleeps and then throws. Because
// the metadata call starts only after the signal, it is waiting on the lock when the holder fails,
// and it must then see the poison.
TEST(PoisonedLocks, MetadataWaitingWhileTheHolderFailsSaysSo) {
  TestContext t;
  std::promise<void> entered;
  std::thread holder([&] {
    try {
      t.state.loaded_rules.lock([&](std::optional<CacheRules>&) -> int {
        entered.set_value();
        // Long enough for the call below to be waiting for the lock when this fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        throw std::runtime_error("boom");
      });
    } catch (const std::runtime_error&) {
    }
  });
  entered.get_future().wait();
  EXPECT_EQ(t.call("get_category_metadata").text, "poisoned lock: another task failed inside");
  holder.join();
}

}  // namespace
}  // namespace kestrum
