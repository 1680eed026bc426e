/*
 * Tests WireSession, which takes one JSON request per line, dispatches it through a test
 * CommandContext, and writes JSON answer lines through a callback. WireFixture collects each
 * written line under a mutex; run feeds every request and calls finish before returning the lines.
 * The tests check that malformed requests, raw NUL bytes and over-deep nesting get an error with a
 * null id. They also check that answers carry their request's id, that channel messages are
 * numbered and ended before the command's answer, and that non-ASCII text is written unescaped.
 */
#include "commands/wire_session.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "base/json_text.hpp"
#include "fake_invocation.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using nlohmann::json;

struct WireFixture {
  testing::TestContext t;
  std::mutex mutex;
  std::vector<std::string> lines;
  WireSession session{t.context, [this](const std::string& line) {
                        std::lock_guard lock(mutex);
                        lines.push_back(line);
                      }};

  std::vector<std::string> run(std::initializer_list<std::string_view> requests) {
    for (std::string_view request : requests)
      session.handle_line(request);
    // The lines are read only after finish, since every test expects all answers to be present by
    // then.
    session.finish();
    return lines;
  }
};

TEST(WireSession, MalformedRequestsGetNullIds) {
  WireFixture w;
  // Not JSON, not an object, no id, a negative or fractional id, and a non-string cmd: in each
  // case, including the last one whose id is valid, the answer carries a null id.
  auto lines = w.run({"not json", "[1]", R"({"cmd":"scan"})", R"({"id":-1,"cmd":"scan"})",
                      R"({"id":1.5,"cmd":"scan"})", R"({"id":2,"cmd":7})"});
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& line : lines) {
    const json answer = json::parse(line);
    EXPECT_TRUE(answer["id"].is_null()) << line;
    EXPECT_TRUE(answer["error"].is_string()) << line;
  }
}

TEST(WireSession, ALineHoldingANulByteIsNoRequestAndNothingBeforeItRuns) {
  using namespace std::string_literals;
  // The NUL falls after the object, at the line's end, between members, and inside the command
  // name. In the first two cases, the text before the NUL alone would be a complete request.
  const std::string lines_with_nul[] = {
      R"({"id":7,"cmd":"reset_allowed_paths"})"s + '\0' + "junk",
      R"({"id":7,"cmd":"reset_allowed_paths"})"s + '\0',
      R"({"id":7,"cmd":"reset_allowed_paths",)"s + '\0' + R"("args":{}})",
      R"({"id":7,"cmd":"reset)"s + '\0' + R"(_allowed_paths"})",
  };
  for (const std::string& line : lines_with_nul) {
    // A fresh fixture for each line keeps answers from earlier cases out of the check.
    WireFixture w;
    const std::vector<std::string> answers = w.run({line});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(json::parse(answers[0]),
              json({{"id", nullptr},
                    {"error",
                     "a request must be one JSON object per line: parse error at line 1, "
                     "column " +
                         std::to_string(line.find('\0') + 1) +
                         ": unexpected NUL byte; JSON allows U+0000 only escaped as "
                         "\\u0000 inside a string"}}))
        << json(line).dump();
  }
  // Written as an escape, it is a character of the text like any other.
  WireFixture w;
  // The escaped form parses, and the name holding a NUL matches no command, so the answer keeps id
  // 8 and writes the NUL back escaped.
  EXPECT_EQ(w.run({R"({"id":8,"cmd":"reset\u0000_allowed_paths"})"}),
            (std::vector<std::string>{
                R"({"id":8,"error":"unknown command `reset\u0000_allowed_paths`"})"}));
}

// Whatever a command or plugin does with its arguments (copy, compare, write) recurses once per
// level, so a request may nest only so deep.
TEST(WireSession, ARequestNestedBeyondTheLimitIsNoRequest) {
  // The request, its arguments, and arrays below them: `depth` levels in all.
  const auto request = [](std::size_t depth) {
    return R"({"id":7,"cmd":"reset_allowed_paths","args":{"unused":)" +
           std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  };
  WireFixture at_limit;
  // At exactly kMaxJsonDepth the request runs, and reset_allowed_paths answers null.
  EXPECT_EQ(at_limit.run({request(kMaxJsonDepth)}),
            (std::vector<std::string>{R"({"id":7,"ok":null})"}));

  // One level over the limit and a million levels give the same column, so the error is reported
  // at the first bracket beyond the limit.
  for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{1'000'000}}) {
    WireFixture w;
    const std::string line = request(depth);
    // The first bracket opens the third level.
    const std::size_t column = line.find('[') + 1 + (kMaxJsonDepth + 1 - 3);
    EXPECT_EQ(
        w.run({line}),
        (std::vector<std::string>{
            R"({"id":null,"error":"a request must be one JSON object per line: parse error at line 1, column )" +
            std::to_string(column) + R"(: arrays and objects nest deeper than 128 levels"})"}))
        << depth;
  }
}

TEST(WireSession, AnswersCarryTheirIds) {
  WireFixture w;
  auto lines =
      w.run({R"({"id":7,"cmd":"reset_allowed_paths"})", R"({"id":8,"cmd":"nope","args":{}})",
             R"({"id":9,"cmd":"get_category_metadata","args":[]})"});
  // A request without args runs; an unknown command keeps its id; arguments given as an array are
  // refused with the command's name in the error.
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          R"({"id":7,"ok":null})", R"({"id":8,"error":"unknown command `nope`"})",
          R"({"id":9,"error":"command `get_category_metadata`: the arguments must be a JSON object"})"}));
}

TEST(WireSession, ChannelMessagesAreNumberedAndEndBeforeTheAnswer) {
  WireFixture w;
  auto lines = w.run(
      {R"({"id":3,"cmd":"clean","args":{"onEvent":{"channel":42},"paths":[],"dryRun":true}})"});
  // With dryRun and no paths, clean sends started and completed on channel 42 with seq counting
  // from 0. An end line carrying 2, the count of messages sent, follows before the answer line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"channel":42,"seq":0,"message":{"type":"started","totalItems":0}})",
                       R"({"channel":42,"seq":1,"message":{"type":"completed","totalFreed":0}})",
                       R"({"channel":42,"end":2})",
                       R"({"id":3,"ok":{"removed":[],"failed":[],"bytesFreed":0}})"}));
}

TEST(WireSession, BadChannelArgumentIsAnArgumentError) {
  WireFixture w;
  // onEvent must be an object with a channel member, so the plain number 5 yields one error line
  // naming the argument.
  auto lines = w.run({R"({"id":4,"cmd":"clean","args":{"onEvent":5,"paths":[],"dryRun":true}})"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      json::parse(lines[0])["error"],
      R"(command `clean`: argument `onEvent` is invalid: expected a channel, written {"channel": N})");
}

TEST(WireSession, NonAsciiIsNotEscaped) {
  testing::TempTree tree;
  const auto file = tree.text_file(
      "r.json", R"j({"locations":[{"path":")j" + tree.root().string() +
                    R"j(","name":"Näme","risk":"LOW","description":"d","category":"c"}]})j");
  WireFixture w;
  const std::string request =
      R"j({"id":1,"cmd":"load_results","args":{"path":")j" + file.string() + R"j("}})j";
  auto lines = w.run({request});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"name\":\"Näme\""), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace kestrum
