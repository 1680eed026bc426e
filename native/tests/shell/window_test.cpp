// The program with its window, under a virtual display: it starts, loads its page, takes the
// page's requests, and ends with status 0 when asked to close, writing the open stores.
// The test variant (built beside the tests) runs a script of the test's in the page
// (KESTRUM_TEST_PAGE_SCRIPT), beside whatever the page does itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>

#include <nlohmann/json.hpp>

#include "support/child_session.hpp"
#include "support/file_checks.hpp"
#include "support/package_version.hpp"
#include "support/temp_tree.hpp"
#include "xvfb_display.hpp"

namespace kestrum::shell {
namespace {

namespace fs = std::filesystem;
using kestrum::testing::ChildSession;
using kestrum::testing::file_text;
using kestrum::testing::TempTree;

fs::path release_program() {
  return fs::path(KESTRUM_BIN_DIR) / "kestrum";
}

fs::path test_variant_program() {
  return KESTRUM_TEST_VARIANT_PROGRAM;
}

// The environment of a first start on a fresh account, on `display`.
std::map<std::string, std::string> fresh_user(const TempTree& home, const std::string& display) {
  return {
      {"HOME", home.root().string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"DISPLAY", display},
      {"GDK_BACKEND", "x11"},
      {"WAYLAND_DISPLAY", ""},
      {"NO_AT_BRIDGE", "1"},
      // Under the sanitizer build the program is instrumented, GTK and WebKit are not.
      {"ASAN_OPTIONS", "detect_leaks=0"},
  };
}

// Reads the program's output (its log records) until a line holds `text`.
bool wait_for_line(ChildSession& program, const std::string& text) {
  while (auto line = program.read_line()) {
    if (line->find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Window, WithoutADisplayStartUpFailsWithOneLineAndStatus101) {
  TempTree home;
  ChildSession program(release_program(), {}, fresh_user(home, ""));
  EXPECT_EQ(program.finish(), 101);
  const std::string error = program.standard_error();
  EXPECT_EQ(error,
            "failed to build the application: cannot open a display for the window (is a "
            "graphical session running?)\n");
}

TEST(Window, StartsShowsThePageAndEndsWithStatus0WhenAskedToClose) {
  TempTree home;
  testing::XvfbDisplay display;
  ChildSession program(release_program(), {}, fresh_user(home, display.name()));
  ASSERT_TRUE(wait_for_line(program, "page loaded: kestrum://app/index.html"))
      << program.standard_error();
  program.send_signal(SIGTERM);
  EXPECT_EQ(program.finish(), 0) << program.standard_error();
  const std::string log = file_text(home / "data/com.quarn.kestrum/logs/kestrum.log");
  EXPECT_NE(log.find("page loaded: kestrum://app/index.html"), std::string::npos);
  // The log names the version that package.json gives.
  EXPECT_NE(log.find("Kestrum " + kestrum::testing::package_version() + " starting"),
            std::string::npos)
      << log;
}

// What the page does at start-up: rules, settings, categories; and one record of its own.
constexpr const char* kPageScript = R"js(
(() => {
  const post = (id, cmd, args) => window.webkit.messageHandlers.kestrum.postMessage(
      JSON.stringify({ id, cmd, args, token: window.__KESTRUM_TOKEN__ }));
  post(900001, "init_rules", {});
  post(900002, "plugin:store|load", { path: "settings.json" });
  post(900003, "get_category_metadata", {});
  post(900004, "plugin:log|write", { level: "info", message: "test page: " + document.title });
  window.webkit.messageHandlers.kestrum.postMessage(
      JSON.stringify({ id: 900006, cmd: "reset_allowed_paths", args: {} }));
})();
)js";

TEST(Window, ThePagesRequestsReachTheProgramAndTheStoresAreSavedAtExit) {
  const fs::path program_path = test_variant_program();
  TempTree home;
  testing::XvfbDisplay display;
  auto environment = fresh_user(home, display.name());
  environment["KESTRUM_TEST_PAGE_SCRIPT"] = kPageScript;
  ChildSession program(program_path, {}, environment);

  ASSERT_TRUE(wait_for_line(program, "page request: init_rules")) << program.standard_error();
  ASSERT_TRUE(wait_for_line(program, "page request: get_category_metadata"));
  ASSERT_TRUE(wait_for_line(program, "[webview] test page: Kestrum"));
  ASSERT_TRUE(wait_for_line(program, "refused request 900006 (reset_allowed_paths)"));
  program.send_signal(SIGTERM);
  EXPECT_EQ(program.finish(), 0) << program.standard_error();

  const fs::path folder = home / "data/com.quarn.kestrum";
  EXPECT_EQ(nlohmann::json::parse(file_text(folder / "settings.json")), nlohmann::json::object());
  const std::string log = file_text(folder / "logs/kestrum.log");
  for (const char* record : {"page request: init_rules", "page request: get_category_metadata",
                             "test page: Kestrum", "refused request 900006"}) {
    EXPECT_NE(log.find(record), std::string::npos) << record << " is not in the log:\n" << log;
  }
}

// The page's store, first damaged on disk, then sent values nested far deeper than a request may
// be, with one sound value between them; each deep one once overflowed the stack.
constexpr const char* kDeepStorePageScript = R"js(
(() => {
  const token = window.__KESTRUM_TOKEN__;
  const postText = (text) => window.webkit.messageHandlers.kestrum.postMessage(text);
  const post = (id, cmd, args) => postText(JSON.stringify({ id, cmd, args, token }));
  const postDeep = (id, depth) => postText(
      `{"id":${id},"cmd":"plugin:store|set","token":"${token}",` +
      `"args":{"rid":1,"key":"deep","value":${"[".repeat(depth)}${"]".repeat(depth)}}}`);
  post(900001, "plugin:store|load", { path: "settings.json" });
  postDeep(900002, 100000);
  post(900003, "plugin:store|set", { rid: 1, key: "kept", value: true });
  postDeep(900004, 1000000);
  post(900005, "plugin:log|write", { level: "info", message: "test page: deep values sent" });
})();
)js";

TEST(Window, ADeepStoreAndDeepValuesAreRefusedAndTheStoreIsStillSavedAtExit) {
  TempTree home;
  const fs::path folder = home / "data/com.quarn.kestrum";
  const std::string deep_store =
      "{\"projectDirectories\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  home.text_file("data/com.quarn.kestrum/settings.json", deep_store);
  testing::XvfbDisplay display;
  auto environment = fresh_user(home, display.name());
  environment["KESTRUM_TEST_PAGE_SCRIPT"] = kDeepStorePageScript;
  ChildSession program(test_variant_program(), {}, environment);

  ASSERT_TRUE(wait_for_line(program, "test page: deep values sent")) << program.standard_error();
  program.send_signal(SIGTERM);
  EXPECT_EQ(program.finish(), 0) << program.standard_error();

  EXPECT_EQ(nlohmann::json::parse(file_text(folder / "settings.json")),
            nlohmann::json({{"kept", true}}));
  EXPECT_EQ(file_text(folder / "settings.json.bak"), deep_store);
  EXPECT_NE(file_text(folder / "logs/kestrum.log")
                .find("it was kept as " + (folder / "settings.json.bak").string()),
            std::string::npos);
}

// Frames inside the page post through their own message handlers, with the page's token: a new
// empty frame at once, and a frame that shows the program's page once it has loaded. Then the
// page itself posts.
constexpr const char* kFramePageScript = R"js(
(() => {
  const post = (target, id, message) => {
    const handler = target.webkit && target.webkit.messageHandlers.kestrum;
    if (handler) handler.postMessage(JSON.stringify({ id, cmd: "plugin:log|write",
        args: { level: "info", message }, token: window.__KESTRUM_TOKEN__ }));
  };
  const empty = document.createElement("iframe");
  document.body.append(empty);
  post(empty.contentWindow, 910001, "posted by an empty frame");
  const page = document.createElement("iframe");
  page.onload = () => {
    post(page.contentWindow, 910002, "posted by a frame of the program's page");
    post(window, 910003, "posted by the page after its frames");
  };
  page.src = "kestrum://app/index.html";
  document.body.append(page);
})();
)js";

TEST(Window, OnlyTheMainFramesRequestsAreTaken) {
  TempTree home;
  testing::XvfbDisplay display;
  auto environment = fresh_user(home, display.name());
  environment["KESTRUM_TEST_PAGE_SCRIPT"] = kFramePageScript;
  ChildSession program(test_variant_program(), {}, environment);

  ASSERT_TRUE(wait_for_line(program, "[webview] posted by the page after its frames"))
      << program.standard_error();
  program.send_signal(SIGTERM);
  EXPECT_EQ(program.finish(), 0) << program.standard_error();
  const std::string log = file_text(home / "data/com.quarn.kestrum/logs/kestrum.log");
  EXPECT_EQ(log.find("posted by an empty frame"), std::string::npos) << log;
  EXPECT_EQ(log.find("posted by a frame"), std::string::npos) << log;
}

// Whatever stands in the log's place, the program starts, is not held up and writes nothing
// through it; standard output says in one line why the file is not written.
TEST(Window, StartsAllTheSameWhenTheLogFileIsNotWhatItShouldBe) {
  struct Case {
    const char* what;
    void (*arrange)(const TempTree& home, const fs::path& log_file);
    const char* reason;
    bool needs_root = false;  // to make the entry
  };
  const Case cases[] = {
      {"a FIFO without a reader",
       [](const TempTree&, const fs::path& log_file) {
         ASSERT_EQ(::mkfifo(log_file.c_str(), 0600), 0);
       },
       "it is not a regular file"},
      {"a link to a file elsewhere",
       [](const TempTree& home, const fs::path& log_file) {
         fs::create_symlink(home / "elsewhere/notes.txt", log_file);
       },
       "it is a link"},
      {"a device (the null device's numbers)",
       [](const TempTree&, const fs::path& log_file) {
         ASSERT_EQ(::mknod(log_file.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
       },
       "it is not a regular file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !kestrum::testing::running_as_root()) continue;
    TempTree home;
    home.text_file("elsewhere/notes.txt", "mine\n");
    const fs::path log_file = home.dir("data/com.quarn.kestrum/logs") / "kestrum.log";
    c.arrange(home, log_file);
    testing::XvfbDisplay display;
    ChildSession program(release_program(), {}, fresh_user(home, display.name()));
    const bool loaded = wait_for_line(program, "page loaded: kestrum://app/index.html");
    program.send_signal(loaded ? SIGTERM : SIGKILL);
    EXPECT_EQ(program.finish(), loaded ? 0 : 128 + SIGKILL) << program.standard_error();
    ASSERT_TRUE(loaded) << program.standard_error();
    const std::string why = "Cannot use the log file " + log_file.string() + ": " + c.reason +
                            "; the log goes to standard output only";
    std::size_t saying_why = 0;
    for (const std::string& line : program.lines()) {
      if (line.ends_with(why)) ++saying_why;
    }
    EXPECT_EQ(saying_why, 1u);
    EXPECT_EQ(file_text(home / "elsewhere/notes.txt"), "mine\n");
  }
}

}  // namespace
}  // namespace kestrum::shell
