// The page bridge without a window: posted texts in, batches out.
#include "shell/page_bridge.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

#include "base/json_text.hpp"
#include "commands/fake_invocation.hpp"
#include "commands/wire_request.hpp"
#include "shell/permissions.hpp"

namespace kestrum::shell {
namespace {

using nlohmann::json;

constexpr const char* kPage = "kestrum://app/index.html";
// The page's token; the fixture begins the page with it, and every request built by request()
// carries it.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// A plugin that echoes its arguments, and sends two channel messages for "stream".
class EchoPlugin final : public PluginOf<EchoPlugin> {
 public:
  EchoPlugin() : PluginOf({{"write", &EchoPlugin::write}}) {}
  // Registered under "log", so "plugin:log|write" reaches this plugin.
  std::string_view name() const override { return "log"; }

 private:
  void write(Invocation& call) {
    // With onEvent, two messages go out on the channel before the call resolves, which is why the
    // channel test expects them, then the channel's end, then the answer.
    if (call.args().contains("onEvent")) {
      auto channel = call.open_channel(call.args()["onEvent"]);
      (*channel)->send(R"({"n":1})");
      (*channel)->send(R"({"n":2})");
    }
    // The answer is the arguments, compacted back to JSON text.
    call.resolve(compact_json_text(call.args()));
  }
};

// A plugin whose operations fail as nothing should: at once, after keeping the call, in a task,
// and with an exception that is no std::exception.
class FaultyPlugin final : public PluginOf<FaultyPlugin> {
 public:
  explicit FaultyPlugin(TaskRuntime& runtime)
      : PluginOf({
            {"now", &FaultyPlugin::fail},
            {"kept", &FaultyPlugin::keep_and_fail},
            {"task", &FaultyPlugin::fail, runtime},
            {"odd", &FaultyPlugin::fail_oddly},
        }) {}
  std::string_view name() const override { return "faulty"; }

 private:
  void fail(Invocation&) { throw std::runtime_error("boom"); }
  // Keeping the call in kept_ leaves the invocation alive after the throw; the expected answer is
  // still the internal error.
  void keep_and_fail(std::shared_ptr<Invocation> call) {
    kept_ = std::move(call);
    throw std::runtime_error("boom");
  }
  // Throws something other than a std::exception; the expected answer is then "Internal error"
  // with no message.
  void fail_oddly(Invocation&) { throw 42; }

  std::shared_ptr<Invocation> kept_;
};

struct BridgeFixture {
  kestrum::testing::TestContext t;
  int wakes = 0;
  // wakes counts each time the outbox calls its owner to drain it.
  Outbox outbox{[this] { ++wakes; }};
  PluginRegistry plugins{main_window_permissions()};
  // Members are built in declaration order, so t, the outbox and the registry exist before the
  // bridge that takes them.
  PageBridge bridge{t.context, plugins, outbox};

  BridgeFixture() {
    plugins.add(std::make_unique<EchoPlugin>());
    // Only requests carrying kToken are accepted from here on.
    bridge.begin_page(kToken);
  }

  void post(const json& request, std::string_view page = kPage) {
    bridge.handle_posted(request.dump(), page);
  }
  static json request(std::uint64_t id, std::string cmd, json args = json::object()) {
    return {{"id", id}, {"cmd", std::move(cmd)}, {"args", std::move(args)}, {"token", kToken}};
  }

  // Everything delivered so far, batch by batch, once every task has answered.
  std::vector<json> batches(std::size_t max_bytes = 1 << 20) {
    // Waits for tasks on the runtime first, so their answers are in the outbox before draining.
    t.runtime.wait_idle();
    std::vector<json> taken;
    for (;;) {
      // Batches are taken until more is false; empty ones are skipped.
      Outbox::Batch batch = outbox.take_batch(max_bytes);
      if (!batch.json_array.empty()) taken.push_back(json::parse(batch.json_array));
      if (!batch.more) return taken;
    }
  }
  json all() {
    json flat = json::array();
    for (const json& batch : batches())
      for (const json& item : batch)
        flat.push_back(item);
    return flat;
  }
};

TEST(PageBridge, RoutesNativeCommandsAndPluginCalls) {
  BridgeFixture f;
  f.post(BridgeFixture::request(1, "reset_allowed_paths"));
  f.post(BridgeFixture::request(2, "plugin:log|write", {{"level", "info"}, {"message", "hi"}}));
  // No rules have been initialised in this fixture, so the command answers with an error.
  f.post(BridgeFixture::request(3, "get_category_metadata"));
  EXPECT_EQ(f.all(), json::parse(R"([
    {"id": 1, "ok": null},
    {"id": 2, "ok": {"level": "info", "message": "hi"}},
    {"id": 3, "error": "Rules not initialized"}
  ])"));
}

TEST(PageBridge, UnknownNamesAreRejectedUnderTheirIds) {
  BridgeFixture f;
  // Names are matched case for case: "Init_rules" is unknown.
  f.post(BridgeFixture::request(1, "Init_rules"));
  f.post(BridgeFixture::request(2, "plugin:nothing|here"));
  // A plugin name without an operation is unknown too.
  f.post(BridgeFixture::request(3, "plugin:log"));
  f.post(BridgeFixture::request(4, "plugin:process|exit"));
  // A known command whose arguments are an array is refused, as they must be an object.
  f.post(BridgeFixture::request(5, "init_rules", json::array()));
  const json out = f.all();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], json({{"id", 1}, {"error", "unknown command `Init_rules`"}}));
  EXPECT_EQ(out[1], json({{"id", 2}, {"error", "unknown plugin operation `plugin:nothing|here`"}}));
  EXPECT_EQ(out[2], json({{"id", 3}, {"error", "unknown plugin operation `plugin:log`"}}));
  // No process plugin is registered here (its refusals: permissions_test.cpp).
  EXPECT_EQ(out[3], json({{"id", 4}, {"error", "unknown plugin operation `plugin:process|exit`"}}));
  EXPECT_EQ(out[4]["error"], "command `init_rules`: the arguments must be a JSON object");
}

TEST(PageBridge, MalformedTextsGetNullIds) {
  BridgeFixture f;
  // Even {"id":4,"cmd":7} is answered under a null id, so an id is echoed only when the whole
  // request is well formed; these texts carry no token, yet from kPage they are answered.
  for (std::string_view text : {"", "not json", "[1,2]", R"({"cmd":"init_rules"})",
                                R"({"id":-3,"cmd":"init_rules"})", R"({"id":4,"cmd":7})"}) {
    f.bridge.handle_posted(text, kPage);
  }
  const json out = f.all();
  ASSERT_EQ(out.size(), 6u);
  for (const json& answer : out) {
    EXPECT_TRUE(answer["id"].is_null()) << answer;
    EXPECT_TRUE(answer["error"].is_string()) << answer;
  }
}

// Nested a million deep, a request once overflowed the stack on its way to the plugin.
TEST(PageBridge, ARequestNestedBeyondTheLimitNeverReachesItsPlugin) {
  // A log record with a message of arrays: the request, its arguments and `arrays` levels.
  const auto posted = [](std::size_t arrays) {
    // Doubled braces are literal braces in fmt; the message is arrays opening and then closing
    // brackets.
    return fmt::format(
        R"({{"id":5,"cmd":"plugin:log|write","token":"{}","args":{{"message":{}}}}})", kToken,
        std::string(arrays, '[') + std::string(arrays, ']'));
  };
  BridgeFixture f;
  // The request object and its args take two levels, so kMaxJsonDepth - 2 arrays reach the limit
  // exactly and kMaxJsonDepth - 1 go one past it.
  f.bridge.handle_posted(posted(kMaxJsonDepth - 2), kPage);
  f.bridge.handle_posted(posted(kMaxJsonDepth - 1), kPage);
  f.bridge.handle_posted(posted(1'000'000), kPage);
  const json out = f.all();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["id"], 5) << "at the limit the plugin echoes the arguments";
  EXPECT_EQ(out[0]["ok"], json::parse(posted(kMaxJsonDepth - 2))["args"]);
  for (const json& answer : {out[1], out[2]}) {
    // A request too deep to parse is answered under a null id, like other malformed texts.
    EXPECT_TRUE(answer["id"].is_null());
    EXPECT_NE(
        answer["error"].get<std::string>().find("arrays and objects nest deeper than 128 levels"),
        std::string::npos)
        << answer;
  }
}

// Commands and plugin operations meet an unplanned failure the same way, on every road: quick
// commands and plugin calls on the main loop, long commands and plugin tasks on the runtime.
TEST(PageBridge, CommandsAndPluginOperationsThatThrowAnswerInternalError) {
  BridgeFixture f;
  f.plugins.add(std::make_unique<FaultyPlugin>(f.t.runtime));
  // Throwing inside the write leaves allowed_paths poisoned, so commands that take it afterwards
  // fail.
  EXPECT_THROW(
      f.t.state.allowed_paths.write([](PathSet&) -> int { throw std::runtime_error("x"); }),
      std::runtime_error);
  f.post(BridgeFixture::request(1, "reset_allowed_paths"));
  // clean opens a channel and is expected to fail on the poisoned paths too.
  f.post(BridgeFixture::request(
      2, "clean", {{"onEvent", {{"channel", 1}}}, {"paths", json::array()}, {"dryRun", true}}));
  f.post(BridgeFixture::request(3, "plugin:faulty|now"));
  f.post(BridgeFixture::request(4, "plugin:faulty|kept"));
  f.post(BridgeFixture::request(5, "plugin:faulty|task"));
  f.post(BridgeFixture::request(6, "plugin:faulty|odd"));

  std::map<std::uint64_t, json> answers;
  for (const json& item : f.all()) {
    // Channel messages from clean carry no id and are skipped; answers are keyed by id since tasks
    // may answer in any order.
    if (item.contains("id")) answers[item["id"].get<std::uint64_t>()] = item;
  }
  const std::string poisoned = "Internal error: poisoned lock: another task failed inside";
  EXPECT_EQ(answers, (std::map<std::uint64_t, json>{
                         {1, {{"id", 1}, {"error", poisoned}}},
                         {2, {{"id", 2}, {"error", poisoned}}},
                         {3, {{"id", 3}, {"error", "Internal error: boom"}}},
                         {4, {{"id", 4}, {"error", "Internal error: boom"}}},
                         {5, {{"id", 5}, {"error", "Internal error: boom"}}},
                         {6, {{"id", 6}, {"error", "Internal error"}}},
                     }));
}

TEST(PageBridge, RefusedSendersGetNoAnswerAndNothingRuns) {
  BridgeFixture f;
  // Another page, a request without the token, one with another token, and a malformed text
  // from another page: none of them may reach the commands or the page.
  f.post(BridgeFixture::request(1, "init_rules"), "https://example.org/");
  f.post(BridgeFixture::request(2, "init_rules"), "kestrum://app.example/index.html");
  json no_token = BridgeFixture::request(3, "reset_allowed_paths");
  no_token.erase("token");
  f.post(no_token);
  json wrong_token = BridgeFixture::request(4, "reset_allowed_paths");
  wrong_token["token"] = "ffffffffffffffffffffffffffffffff";
  f.post(wrong_token);
  // A malformed text from a page other than kPage gets no answer either.
  f.bridge.handle_posted("not json", "about:blank");
  EXPECT_EQ(f.all(), json::array());
  // Nothing was pushed, so the owner was never woken.
  EXPECT_EQ(f.wakes, 0);
}

TEST(PageBridge, ChannelMessagesAreNumberedAndEndBeforeTheAnswer) {
  BridgeFixture f;
  f.post(BridgeFixture::request(7, "plugin:log|write", {{"onEvent", {{"channel", 9}}}}));
  f.post(BridgeFixture::request(
      8, "clean", {{"onEvent", {{"channel", 10}}}, {"paths", json::array()}, {"dryRun", true}}));
  // Each channel numbers its messages from 0, its end carries the count of 2, and the call's
  // answer comes after the end.
  EXPECT_EQ(f.all(), json::parse(R"([
    {"channel": 9, "seq": 0, "message": {"n": 1}},
    {"channel": 9, "seq": 1, "message": {"n": 2}},
    {"channel": 9, "end": 2},
    {"id": 7, "ok": {"onEvent": {"channel": 9}}},
    {"channel": 10, "seq": 0, "message": {"type": "started", "totalItems": 0}},
    {"channel": 10, "seq": 1, "message": {"type": "completed", "totalFreed": 0}},
    {"channel": 10, "end": 2},
    {"id": 8, "ok": {"removed": [], "failed": [], "bytesFreed": 0}}
  ])"));
}

TEST(PageBridge, ANewPageDropsWhatWasDueToTheOldOne) {
  BridgeFixture f;
  // Its answer is due to the page that begin_page replaces, so it is dropped.
  f.post(BridgeFixture::request(1, "reset_allowed_paths"));
  f.bridge.begin_page("fedcba9876543210fedcba9876543210");
  // The old page's token no longer opens the bridge; the new one does.
  f.post(BridgeFixture::request(2, "reset_allowed_paths"));
  json fresh = BridgeFixture::request(3, "reset_allowed_paths");
  fresh["token"] = "fedcba9876543210fedcba9876543210";
  f.post(fresh);
  EXPECT_EQ(f.all(), json::parse(R"([{"id": 3, "ok": null}])"));
}

TEST(Outbox, BatchesAreCappedAndWakeOncePerDrain) {
  int wakes = 0;
  Outbox outbox([&wakes] { ++wakes; });
  outbox.begin_page(1);
  for (int i = 0; i < 10; ++i)
    outbox.push(1,
                fmt::format(R"({{"channel":1,"seq":{},"message":"{}"}})", i, std::string(90, 'x')));
  outbox.push(2, R"({"id":1,"ok":null})");  // for another page: dropped
  // Ten pushes woke the owner only once: a wake comes when the outbox goes from empty to holding
  // items.
  EXPECT_EQ(wakes, 1);

  std::vector<std::size_t> sizes;
  std::size_t messages = 0;
  for (;;) {
    Outbox::Batch batch = outbox.take_batch(350);
    const json items = json::parse(batch.json_array);
    sizes.push_back(items.size());
    for (const json& item : items)
      EXPECT_EQ(item["seq"], messages++);
    if (!batch.more) break;
  }
  EXPECT_EQ(messages, 10u);
  EXPECT_GT(sizes.size(), 1u);
  for (std::size_t size : sizes)
    EXPECT_LE(size, 3u);

  // Drained: the next push wakes the owner again; one object larger than the cap still goes.
  outbox.push(1, fmt::format(R"({{"id":2,"ok":"{}"}})", std::string(1000, 'y')));
  EXPECT_EQ(wakes, 2);
  Outbox::Batch big = outbox.take_batch(350);
  EXPECT_EQ(json::parse(big.json_array).size(), 1u);
  EXPECT_FALSE(big.more);
}

TEST(Outbox, MessagesFromManyThreadsKeepTheirChannelsOrder) {
  // Four tasks stream on their own channels while the main loop takes batches.
  std::atomic<int> wakes{0};
  Outbox outbox([&wakes] { ++wakes; });
  outbox.begin_page(1);
  constexpr int kTasks = 4;
  constexpr int kMessages = 2000;
  std::vector<std::thread> tasks;
  for (int task = 0; task < kTasks; ++task) {
    tasks.emplace_back([&outbox, task] {
      WireRequest request;
      request.id = static_cast<std::uint64_t>(task + 1);
      request.command = "scan";
      // The invocation's sender pushes each text for page 1, as if from a task's thread.
      auto call = make_wire_invocation(
          std::move(request), [&outbox](const std::string& text) { outbox.push(1, text); });
      // Task n streams on channel n + 100 and answers under id n + 1.
      auto channel = call->open_channel({{"channel", static_cast<unsigned>(task + 100)}});
      ASSERT_TRUE(channel);
      for (int i = 0; i < kMessages; ++i)
        (*channel)->send(R"({"type":"searching"})");
      call->resolve("null");
    });
  }
  std::map<int, std::uint64_t> next_seq;
  std::map<int, bool> ended;
  int answers = 0;
  // Takes until every answer has come (the tasks answer last).
  while (answers < kTasks) {
    Outbox::Batch batch = outbox.take_batch(4096);
    if (batch.json_array.empty()) continue;
    for (const json& item : json::parse(batch.json_array)) {
      if (item.contains("seq")) {
        const int channel = item["channel"];
        // No message may follow its channel's end.
        ASSERT_FALSE(ended[channel]);
        EXPECT_EQ(item["seq"], next_seq[channel]++);
      } else if (item.contains("end")) {
        const int channel = item["channel"];
        ended[channel] = true;
        // The end carries the number of messages sent, 2000.
        EXPECT_EQ(item["end"], kMessages);
      } else {
        // Maps the answer's id back to its channel: task 0 answers id 1, and 1 + 99 = 100 is its
        // channel.
        ASSERT_TRUE(ended[item["id"].get<int>() + 99])
            << "the answer came before its channel's end";
        ++answers;
      }
    }
  }
  for (std::thread& task : tasks)
    task.join();
  // Every channel delivered all 2000 messages.
  for (const auto& [channel, count] : next_seq)
    EXPECT_EQ(count, static_cast<std::uint64_t>(kMessages)) << channel;
}

}  // namespace
}  // namespace kestrum::shell
