// End-to-end: the built kestrum-bridge driven as a process on real temporary trees, with its own
// rules file, HOME pointed into the tree and PATH limited to the system's folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/child_session.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ChildSession;
using testing::TempTree;

// Rules file written into the tree for init_rules to load. The tests rely on several of its
// details. "risk: low" is answered as "LOW". The glob rule takes only folders, so glob-x is found
// and the file glob-file is not. The rule limited to win32 is never found here. The managed Docker
// rule has strategy "docker", the name clean_managed expects.
constexpr const char* kRules = R"(version: 2
project_artifacts:
  - pattern: node_modules
    name: Node modules
    risk: LOW
    description: npm packages
    indicators: [package.json]
    can_regenerate: npm install
managed_caches:
  rules:
    - name: Docker
      strategy: docker
      risk: MEDIUM
      description: Container engine leftovers
tool_caches:
  name: Tool caches
  rules:
    - path: ~/.cache/tool-a
      name: Tool A
      risk: low
      description: a cache
    - path: ~/.cache/keep-root
      name: Kept root
      risk: MEDIUM
      description: emptied, not deleted
      preserve_root: true
    - path: ~/.cache/glob-*
      name: Globbed
      risk: HIGH
      description: matched by a pattern
    - path: ~/.cache/other-platform
      name: Elsewhere
      risk: LOW
      description: not for this platform
      platforms: [win32]
)";

// What one call gave: its answer and the messages of its channel.
struct Reply {
  // The full answer line, which holds either "ok" or "error". It stays null until the answer
  // arrives, and the loop in wait watches it.
  json answer;
  std::vector<json> messages;
  // The count carried by the channel's end message; tests compare it with messages.size().
  std::optional<std::uint64_t> end;  // the channel end's count
  // Arrival order across the channel and the answer, so tests can check that the end comes before
  // the answer.
  std::vector<std::string> order;    // "message", "end", "answer" as they came

  // Checks for the key, not the value, because init_rules answers {"ok": null} and that still
  // counts as success.
  bool ok() const { return answer.contains("ok"); }
  const json& value() const { return answer.at("ok"); }
  // Falls back to a fixed text so a failed expectation still prints something readable when the
  // answer has no "error".
  std::string error() const { return answer.value("error", std::string("(no error)")); }
};

// Each test gets a fresh temporary tree and its own bridge process, started in SetUp.
class BridgeTest : public ::testing::Test {
 protected:
  // File sizes are chosen so the scan's order by size is plain. tool-a is 100 + 50 = 150,
  // keep-root is 30, node_modules is 20 and glob-x is 10.
  void SetUp() override {
    home_ = tree_.dir("home");
    tmp_ = tree_.dir("tmp");
    tree_.text_file("resources/rules/cache_rules.yaml", kRules);
    tree_.file("home/.cache/tool-a/file", 100);
    tree_.file("home/.cache/tool-a/sub/f", 50);
    tree_.file("home/.cache/keep-root/a", 30);
    tree_.file("home/.cache/glob-x/f", 10);
    tree_.file("home/.cache/glob-file", 5);  // a file: never matched
    tree_.file("home/.cache/other-platform/f", 1);
    tree_.file("project/app/node_modules/pkg/index.js", 20);
    tree_.text_file("project/app/package.json", "{}");
    // The bridge is started with the tree already laid out, but it has no rules until a test sends
    // init_rules.
    start_bridge();
  }

  // The bridge's search path holds no container client unless a test puts the fake one there.
  void start_bridge(const std::string& search_path = "/nonexistent",
                    const std::map<std::string, std::string>& more = {}) {
    // HOME points ~/.cache in the rules at home_. TMPDIR lets elevated tests check that tmp_ is
    // left empty.
    std::map<std::string, std::string> environment = {
        {"HOME", home_.string()}, {"TMPDIR", tmp_.string()}, {"PATH", search_path}};
    // std::map::insert keeps existing keys, so `more` can add variables but cannot replace HOME,
    // TMPDIR or PATH.
    environment.insert(more.begin(), more.end());
    // The previous session is released before the new one is made, so the fixture holds one
    // ChildSession at a time.
    bridge_.reset();
    bridge_ = std::make_unique<ChildSession>(
        fs::path(KESTRUM_BIN_DIR) / "kestrum-bridge",
        std::vector<std::string>{"--resources", (tree_ / "resources").string()}, environment);
  }

  // Puts the fake container client first on the bridge's search path, answering as a running
  // engine with some reclaimable space.
  void start_bridge_with_fake_docker() {
    // Canned outputs for the fake client, found through FAKE_DOCKER_DIR. The managed-cache test
    // expects these sizes from them: dangling 10B + 5B = 15, build cache 1.5kB = 1500, images 2GB
    // = 2000000000. The "\r\n\n" in dangling.out adds a carriage return and a blank line that must
    // not change the sum.
    const fs::path scenario = tree_.dir("docker");
    tree_.text_file("docker/version.out", "Docker version 28.2.2\n");
    tree_.text_file("docker/info.out", "{\"ID\":\"x\"}\n");
    tree_.text_file("docker/system-df.out",
                    "{\"Type\":\"Images\",\"Reclaimable\":\"2GB (50%)\"}\n"
                    "{\"Type\":\"Build Cache\",\"Reclaimable\":\"1.5kB\"}\n");
    tree_.text_file("docker/dangling.out", "10B\r\n\n5B\n");
    tree_.text_file("docker/prune-builder.out",
                    "Deleted build cache\nTotal reclaimed space: 1.5kB\n");
    // The fake comes first, and the system folders follow so it can run ordinary tools.
    start_bridge(std::string(KESTRUM_TEST_DATA_DIR) + "/fake-docker:/usr/bin:/bin",
                 {{"FAKE_DOCKER_DIR", scenario.string()}});
  }

  // Sends one request and reads until its answer, keeping the messages of channel `id`.
  Reply call(const std::string& command, json args = json::object()) {
    // Ids count up from 1. Tests that call send directly use fixed ids (50, 100 to 102) well above
    // what call reaches.
    const std::uint64_t id = next_id_++;
    send(id, command, std::move(args));
    return wait(id);
  }

  // Only top-level arguments whose value is the string "CHANNEL" are replaced. They become
  // {"channel": id}, so a request's channel shares its id.
  void send(std::uint64_t id, const std::string& command, json args) {
    for (auto& [key, value] : args.items()) {
      if (value == "CHANNEL") value = json{{"channel", id}};
    }
    // The bridge reads one JSON object per line.
    bridge_->write_line(json{{"id", id}, {"cmd", command}, {"args", args}}.dump());
  }

  // Reads lines until this id has an answer. Lines for other ids or channels are filed under their
  // own entries in replies_, so several requests in flight can be waited for in any order. It
  // returns a copy.
  Reply wait(std::uint64_t id) {
    Reply& reply = replies_[id];
    while (!reply.answer.is_object()) {
      auto line = bridge_->read_line();
      // The output ended before an answer. The test is marked failed, and the partial reply has a
      // null answer, so ok() is false.
      if (!line) {
        ADD_FAILURE() << "no answer for call " << id << "; stderr: " << bridge_->standard_error();
        return reply;
      }
      const json message = json::parse(*line);
      // End messages carry a count. Other messages carry "seq", which must run 0, 1, 2, … per
      // channel, matching how many were already kept.
      if (message.contains("channel")) {
        Reply& owner = replies_[message["channel"].get<std::uint64_t>()];
        if (message.contains("end")) {
          owner.end = message["end"].get<std::uint64_t>();
          owner.order.push_back("end");
        } else {
          EXPECT_EQ(message["seq"], owner.messages.size());
          owner.messages.push_back(message["message"]);
          owner.order.push_back("message");
        }
      } else if (!message["id"].is_null()) {  // answers to lines that were no request have none
        Reply& owner = replies_[message["id"].get<std::uint64_t>()];
        owner.answer = message;
        owner.order.push_back("answer");
      }
    }
    return reply;
  }

  // maxDepth 5 is deep enough to reach project/app/node_modules below the project folder.
  Reply scan() {
    return call("scan", {{"onEvent", "CHANNEL"},
                         {"projectPaths", {(tree_ / "project").string()}},
                         {"maxDepth", 5},
                         {"excludePatterns", json::array()}});
  }

  Reply clean(const std::vector<std::string>& paths, bool dry_run) {
    return call("clean", {{"onEvent", "CHANNEL"}, {"paths", paths}, {"dryRun", dry_run}});
  }

  // Answers carry resolved paths, so expectations compare against fs::canonical of the path in the
  // tree.
  static std::string canonical(const fs::path& path) { return fs::canonical(path).string(); }

  TempTree tree_;
  fs::path home_;
  fs::path tmp_;
  std::unique_ptr<ChildSession> bridge_;
  std::uint64_t next_id_ = 1;
  // Every reply of the session stays here, keyed by request id, including ones filed while waiting
  // on another id.
  std::map<std::uint64_t, Reply> replies_;
};

// Commands that need rules fail with the same text until init_rules succeeds.
TEST_F(BridgeTest, RulesAreNeededFirst) {
  EXPECT_EQ(scan().error(), "Rules not initialized");
  EXPECT_EQ(call("get_category_metadata").error(), "Rules not initialized");
  EXPECT_EQ(call("clean_managed", {{"strategy", "docker"}, {"options", json::array()}}).error(),
            "Rules not initialized");
  Reply init = call("init_rules");
  ASSERT_TRUE(init.ok()) << init.error();
  EXPECT_TRUE(init.value().is_null());
  Reply metadata = call("get_category_metadata");
  ASSERT_TRUE(metadata.ok());
  // Only the section's name is reported for tool_caches. The project category's name comes from
  // the bridge, not from the rules file.
  EXPECT_EQ(metadata.value()["tool_caches"], json({{"name", "Tool caches"}}));
  EXPECT_EQ(metadata.value()["project"]["name"], "Project Artifacts");
}

// Locations come sorted by size from largest: 150, 30, 20, 10. A glob match is named with the
// matched folder in parentheses.
TEST_F(BridgeTest, ScanFindsSortsAndReportsInOrder) {
  ASSERT_TRUE(call("init_rules").ok());
  Reply reply = scan();
  ASSERT_TRUE(reply.ok()) << reply.error();

  std::vector<std::string> names;
  std::vector<std::uint64_t> sizes;
  for (const json& location : reply.value()["locations"]) {
    names.push_back(location["name"]);
    sizes.push_back(location["size"]);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tool A", "Kept root", "Node modules", "Globbed (glob-x)"}));
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{150, 30, 20, 10}));
  const json& node_modules = reply.value()["locations"][2];
  // projectRoot is the project's folder name, not its full path.
  EXPECT_EQ(node_modules["projectRoot"], "app");
  EXPECT_EQ(node_modules["category"], "project");
  EXPECT_EQ(reply.value()["locations"][0]["risk"], "LOW");

  // Progress: "started" first with every applicable rule and project folder, "completed" last but
  // for a held-back "searching"; the channel ends before the answer.
  ASSERT_FALSE(reply.messages.empty());
  // totalPaths is 4, the count the scan reports before any location is found.
  EXPECT_EQ(reply.messages.front(), json({{"type", "started"}, {"totalPaths", 4}}));
  std::size_t found = 0, sized = 0, completed_at = 0;
  for (std::size_t i = 0; i < reply.messages.size(); ++i) {
    const std::string type = reply.messages[i]["type"];
    if (type == "found") ++found;
    if (type == "sizeCalculated") ++sized;
    if (type == "completed") completed_at = i;
  }
  EXPECT_EQ(found, 4u);
  EXPECT_EQ(sized, 4u);
  // Either "completed" is last, or it is second to last with one "searching" after it.
  EXPECT_GE(completed_at + 2, reply.messages.size());
  if (completed_at + 2 == reply.messages.size()) {
    EXPECT_EQ(reply.messages.back()["type"], "searching");
  }
  // The end's count equals the number of messages delivered, and seq numbering was checked in
  // wait.
  EXPECT_EQ(reply.end, reply.messages.size());
  EXPECT_EQ(reply.order.back(), "answer");
  EXPECT_EQ(reply.order[reply.order.size() - 2], "end");
}

TEST_F(BridgeTest, AFolderWhoseNameIsNoTextIsLeftOutAndTheScanAnswersWithTheRest) {
  // The bytes \xff\xfe are not valid UTF-8, so this folder's name cannot be carried as JSON text.
  tree_.text_file("project/bad\xff\xfe/package.json", "{}");
  tree_.file("project/bad\xff\xfe/node_modules/pkg/index.js", 40);
  ASSERT_TRUE(call("init_rules").ok());
  Reply reply = scan();
  ASSERT_TRUE(reply.ok()) << reply.error();

  std::vector<std::string> names;
  for (const json& location : reply.value()["locations"])
    names.push_back(location["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tool A", "Kept root", "Node modules", "Globbed (glob-x)"}));

  // In place of its "found" message an "error" message, with the path's invalid bytes replaced;
  // no size for it, so the page counts only what the answer lists.
  const std::string shown = (tree_ / "project/bad\xEF\xBF\xBD\xEF\xBF\xBD/node_modules").string();
  std::vector<json> errors;
  std::size_t found = 0, sized = 0;
  for (const json& message : reply.messages) {
    if (message["type"] == "error") errors.push_back(message);
    if (message["type"] == "found") ++found;
    if (message["type"] == "sizeCalculated") {
      ++sized;
      // The bad path must never get a size, so the sizes add up only to what the answer lists.
      EXPECT_NE(message["path"], shown);
    }
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], json({{"type", "error"},
                             {"path", shown},
                             {"message", "path contains invalid UTF-8 characters"}}));
  EXPECT_EQ(found, 4u);
  EXPECT_EQ(sized, 4u);

  // The locations listed can be cleaned as before.
  Reply dry = clean({(home_ / ".cache/tool-a").string()}, true);
  ASSERT_TRUE(dry.ok()) << dry.error();
  // 150 = 100 + 50, the same size the scan reported for Tool A.
  EXPECT_EQ(dry.value()["bytesFreed"], 150);
}

TEST_F(BridgeTest, CleanHonoursTheAllowListDryRunAndPreservedRoots) {
  ASSERT_TRUE(call("init_rules").ok());
  ASSERT_TRUE(scan().ok());
  const fs::path tool = home_ / ".cache/tool-a";
  const fs::path kept = home_ / ".cache/keep-root";
  const std::string tool_canonical = canonical(tool);

  // A dry run reports the canonical path and its size but leaves the files in place.
  Reply dry = clean({tool.string()}, true);
  ASSERT_TRUE(dry.ok());
  EXPECT_EQ(dry.value(),
            json({{"removed", {tool_canonical}}, {"failed", json::array()}, {"bytesFreed", 150}}));
  EXPECT_TRUE(fs::exists(tool / "file"));

  // A sub-folder of a found location, a managed pseudo-path and an unknown path are dropped; a
  // path through a link to a found location counts under its canonical form.
  const fs::path link = tree_.symlink("link-to-kept", kept);
  // Of five paths only two count. tool-a counts, and the link counts as keep-root. So bytesFreed
  // is 150 + 30 = 180, and "started" reports totalItems 2. The dropped paths appear neither as
  // removed nor as failed.
  Reply real = clean({(tool / "sub").string(), "managed://docker/build_cache", "/nonexistent",
                      tool.string(), link.string()},
                     false);
  ASSERT_TRUE(real.ok()) << real.error();
  EXPECT_EQ(real.value()["removed"], json({tool_canonical, canonical(kept)}));
  EXPECT_EQ(real.value()["bytesFreed"], 180);
  EXPECT_FALSE(fs::exists(tool));
  EXPECT_TRUE(fs::is_directory(kept));  // the preserved root stays, emptied
  EXPECT_TRUE(fs::is_empty(kept));
  EXPECT_EQ(real.messages.front(), json({{"type", "started"}, {"totalItems", 2}}));

  // After the reset, paths the scan found are no longer allowed. glob-x is neither removed nor
  // deleted.
  ASSERT_TRUE(call("reset_allowed_paths").ok());
  Reply after_reset = clean({(home_ / ".cache/glob-x").string()}, false);
  EXPECT_EQ(after_reset.value()["removed"], json::array());
  EXPECT_TRUE(fs::exists(home_ / ".cache/glob-x/f"));
}

// "/usr" was never found by a scan and is dropped. Only glob-x (10 bytes) goes. tmp_ must be empty
// afterwards.
TEST_F(BridgeTest, ElevatedCleanGoesThroughTheHelper) {
  if (!testing::running_as_root()) GTEST_SKIP() << "without root the helper would need pkexec";
  ASSERT_TRUE(call("init_rules").ok());
  ASSERT_TRUE(scan().ok());
  const fs::path globbed = home_ / ".cache/glob-x";
  const std::string expected = canonical(globbed);
  Reply reply = call("clean_elevated", {{"paths", {globbed.string(), "/usr"}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(),
            json({{"removed", {expected}}, {"failed", json::array()}, {"bytesFreed", 10}}));
  EXPECT_FALSE(fs::exists(globbed));
  EXPECT_TRUE(fs::is_empty(tmp_)) << "a request file was left behind";
}

// A preserved root's contents fail under their own paths, and the retry hands those over to the
// real helper: what lies below the root goes (a link inside as the link), the root stays, and
// whatever leaves the root is dropped before any helper runs.
TEST_F(BridgeTest, ElevatedCleanTakesTheContentsOfAPreservedRoot) {
  if (!testing::running_as_root()) GTEST_SKIP() << "without root the helper would need pkexec";
  const fs::path kept = home_ / ".cache/keep-root";  // holds "a", 30 bytes
  tree_.file("home/.cache/keep-root/sub/b", 40);
  // keep-root2 must not count as lying below keep-root just because its name starts the same; it
  // is checked at the end to still exist.
  tree_.file("home/.cache/keep-root2/x", 3);  // a sibling whose name begins like the root's
  tree_.file("outside/secret", 7);
  tree_.symlink("home/.cache/keep-root/link-out", tree_ / "outside");
  ASSERT_TRUE(call("init_rules").ok());
  ASSERT_TRUE(scan().ok());
  const std::string root = canonical(kept);

  // Two entries below the root, 30 + 40 = 70 bytes. Only the named file b goes, so the folder sub
  // stays.
  Reply below =
      call("clean_elevated", {{"paths", {(kept / "a").string(), (kept / "sub/b").string()}}});
  ASSERT_TRUE(below.ok()) << below.error();
  EXPECT_EQ(below.value(), json({{"removed", {root + "/a", root + "/sub/b"}},
                                 {"failed", json::array()},
                                 {"bytesFreed", 70}}));
  EXPECT_TRUE(fs::is_directory(kept / "sub"));

  // The first three paths leave the root: one through link-out, one by "..", and one is the
  // sibling. They are dropped, not failed. Only link-out itself, named directly, is removed as a
  // link, so its target's file stays.
  Reply links = call("clean_elevated",
                     {{"paths",
                       {(kept / "link-out/secret").string(), (kept / "../tool-a/file").string(),
                        (home_ / ".cache/keep-root2/x").string(), (kept / "link-out").string()}}});
  ASSERT_TRUE(links.ok()) << links.error();
  EXPECT_EQ(links.value()["removed"], json({root + "/link-out"}));
  EXPECT_EQ(links.value()["failed"], json::array());
  EXPECT_FALSE(testing::exists_no_follow(kept / "link-out"));
  EXPECT_TRUE(fs::exists(tree_ / "outside/secret"));
  EXPECT_TRUE(fs::exists(home_ / ".cache/tool-a/file"));
  EXPECT_TRUE(fs::exists(home_ / ".cache/keep-root2/x"));
  EXPECT_TRUE(fs::is_directory(kept));
  EXPECT_TRUE(fs::is_empty(tmp_)) << "a request file was left behind";
}

TEST_F(BridgeTest, SavedResultsLoadBack) {
  ASSERT_TRUE(call("init_rules").ok());
  Reply scanned = scan();
  ASSERT_TRUE(scanned.ok());
  const std::string file = (tree_ / "results.json").string();
  // The locations go out exactly as the scan answered them. The load must give back equal JSON.
  Reply saved = call("save_results", {{"locations", scanned.value()["locations"]}, {"path", file}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  Reply loaded = call("load_results", {{"path", file}});
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), scanned.value()["locations"]);
}

// Arguments are checked after the rules are loaded: an unknown strategy, then a missing argument,
// each with its own text.
TEST_F(BridgeTest, ManagedCleanChecksItsArguments) {
  ASSERT_TRUE(call("init_rules").ok());
  EXPECT_EQ(call("clean_managed", {{"strategy", "podman"}, {"options", json::array()}}).error(),
            "Unknown managed strategy: podman");
  EXPECT_EQ(call("clean_managed", {{"strategy", "docker"}}).error(),
            "command `clean_managed`: argument `options` is missing");
}

// Sizes come from the fake client's outputs. Types that its df output does not list, containers
// and volumes, come out as 0.
TEST_F(BridgeTest, ManagedCachesComeFromTheContainerClient) {
  start_bridge_with_fake_docker();
  ASSERT_TRUE(call("init_rules").ok());
  Reply scanned = scan();
  ASSERT_TRUE(scanned.ok()) << scanned.error();
  std::map<std::string, std::uint64_t> managed;
  for (const json& location : scanned.value()["locations"]) {
    if (location["category"] == "managed_caches") managed[location["path"]] = location["size"];
  }
  EXPECT_EQ(managed, (std::map<std::string, std::uint64_t>{
                         {"managed://docker/dangling_images", 15},
                         {"managed://docker/build_cache", 1500},
                         {"managed://docker/stopped_containers", 0},
                         {"managed://docker/all_unused_images", 2000000000},
                         {"managed://docker/unused_volumes", 0}}));

  // Managed paths are never files: clean drops them; clean_managed runs the prune.
  EXPECT_EQ(clean({"managed://docker/build_cache"}, false).value()["removed"], json::array());
  Reply pruned = call("clean_managed", {{"strategy", "docker"}, {"options", {"build_cache"}}});
  ASSERT_TRUE(pruned.ok()) << pruned.error();
  EXPECT_EQ(pruned.value(), json({{"removed", {"managed://docker/build_cache"}},
                                  {"failed", json::array()},
                                  {"bytesFreed", 1500}}));
  // Options are checked when the prune runs, so the error carries the "Command failed: " prefix.
  // Strategy names are matched case by case: "Docker" is refused.
  EXPECT_EQ(call("clean_managed", {{"strategy", "docker"}, {"options", {"nope"}}}).error(),
            "Command failed: Unknown cleanup option: nope");
  EXPECT_EQ(call("clean_managed", {{"strategy", "Docker"}, {"options", json::array()}}).error(),
            "Unknown managed strategy: Docker");
}

// All three requests are written before any wait. Waiting on 100 may file the messages and answers
// of 101 and 102 on the way.
TEST_F(BridgeTest, ConcurrentScansAndCleanAllAnswer) {
  ASSERT_TRUE(call("init_rules").ok());
  const json scan_args = {{"onEvent", "CHANNEL"},
                          {"projectPaths", {(tree_ / "project").string()}},
                          {"maxDepth", 5},
                          {"excludePatterns", json::array()}};
  send(100, "scan", scan_args);
  send(101, "scan", scan_args);
  send(102, "clean",
       {{"onEvent", "CHANNEL"}, {"paths", {(home_ / ".cache/tool-a").string()}}, {"dryRun", true}});
  EXPECT_TRUE(wait(100).ok());
  EXPECT_TRUE(wait(101).ok());
  EXPECT_TRUE(wait(102).ok());
}

// Both lines are answered with a null id: one is not JSON, and one has an id that is not a number.
// wait skips these answers, and the bridge still answers the next request.
TEST_F(BridgeTest, BadLinesAreAnsweredAndTheBridgeGoesOn) {
  bridge_->write_line("this is not json");
  bridge_->write_line(R"({"id":"seven","cmd":"init_rules"})");
  Reply reply = call("no_such_command");
  EXPECT_EQ(reply.error(), "unknown command `no_such_command`");
  ASSERT_GE(bridge_->lines().size(), 3u);
  EXPECT_TRUE(json::parse(bridge_->lines()[0])["id"].is_null());
  EXPECT_TRUE(json::parse(bridge_->lines()[1])["id"].is_null());
}

TEST_F(BridgeTest, ALineHoldingANulByteIsRefusedWhole) {
  // The line as a fuzzer sent it; before the NUL byte stands a sound request.
  bridge_->write_line(std::string(R"({"cmd": "init_rules", "id": 7})") + '\0' + "junk");
  // The request before the NUL was not run: the rules are still missing.
  EXPECT_EQ(call("get_category_metadata").error(), "Rules not initialized");
  ASSERT_FALSE(bridge_->lines().empty());
  // The request text is 30 characters long, so the NUL stands at column 31.
  EXPECT_EQ(bridge_->lines()[0],
            R"({"id":null,"error":"a request must be one JSON object per line: parse error at )"
            R"(line 1, column 31: unexpected NUL byte; JSON allows U+0000 only escaped as )"
            R"(\\u0000 inside a string"})");
}

TEST_F(BridgeTest, EndOfInputWaitsForRunningCommands) {
  ASSERT_TRUE(call("init_rules").ok());
  // A scan with no projectPaths, sent just before input is closed. Its answer must still arrive,
  // and the process must exit with 0.
  send(50, "scan", {{"onEvent", "CHANNEL"}, {"maxDepth", 5}, {"excludePatterns", json::array()}});
  bridge_->close_input();
  EXPECT_TRUE(wait(50).ok());
  EXPECT_EQ(bridge_->finish(), 0);
  EXPECT_TRUE(bridge_->standard_error().find("error") == std::string::npos)
      << bridge_->standard_error();
}

}  // namespace
}  // namespace kestrum
