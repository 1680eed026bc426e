// clean_elevated through the dispatcher, with the start of the helper replaced: what the request
// file holds and where it lies, which program is started with which argument, every failure
// text, and that no request file outlives the call.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "byte_form/helper_protocol.hpp"
#include "commands/scan_command.hpp"
#include "fake_invocation.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;
using testing::TempTree;
using testing::TestContext;

// What the fake start saw while the helper would have run.
struct SeenStart {
  fs::path program;
  std::string argument;
  std::string request_bytes;
  unsigned mode = 0;
};

class CleanElevatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A blank in the temporary folder's path: the request path still travels as one argument.
    tmp_ = tree_.dir("tmp dir");
    tmpdir_variable_.set(tmp_.native());
    found_ = tree_.dir("found");
    preserved_ = tree_.dir("kept");
    CacheLocation location;
    location.path = found_;
    CacheLocation kept;
    kept.path = preserved_;
    kept.preserveRoot = true;
    register_found_locations(t_.state, {location, kept});
    t_.executable = tree_ / "bin" / "kestrum";
  }

  // Replaces the start of the helper by `outcome`, recording what it was given.
  void start_gives(Result<ElevatedRun> outcome) {
    t_.context.run_elevated = [this, outcome](const fs::path& program,
                                              const std::string& argument) {
      seen_.program = program;
      seen_.argument = argument;
      struct stat st {};
      if (::stat(argument.c_str(), &st) == 0) seen_.mode = st.st_mode & 07777;
      std::FILE* file = std::fopen(argument.c_str(), "rb");
      if (file) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
          seen_.request_bytes.append(buffer, got);
        std::fclose(file);
      }
      return outcome;
    };
  }

  // Also notes whether a request file was still there when the answer went out.
  Answer clean_found() {
    auto call = std::make_shared<testing::FakeInvocation>(
        "clean_elevated", json{{"paths", {found_.string(), (found_ / "..").string()}}});
    call->on_answer = [this] { left_at_answer_ = !fs::is_empty(tmp_); };
    return t_.call(call);
  }

  TempTree tree_;
  TestContext t_;
  fs::path tmp_;
  fs::path found_;
  fs::path preserved_;
  SeenStart seen_;
  bool left_at_answer_ = false;
  testing::ScopedEnv tmpdir_variable_{"TMPDIR"};
};

TEST_F(CleanElevatedTest, HandsTheHelperAPrivateRequestFileAndAnswersItsResult) {
  CleanResult helper_result;
  helper_result.removed = {fs::canonical(found_)};
  helper_result.bytesFreed = 12;
  start_gives(ElevatedRun{true, "exit status: 0", *encode_clean_result(helper_result), ""});

  Answer answer = clean_found();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, *serialize_clean_result(helper_result));

  EXPECT_EQ(seen_.program, tree_ / "bin" / "kestrum-helper");
  const fs::path request_path(seen_.argument);
  EXPECT_EQ(request_path.parent_path(), tmp_);
  EXPECT_EQ(request_path.filename().string().rfind(".tmp", 0), 0u);
  EXPECT_EQ(request_path.filename().string().size(), 10u);
  EXPECT_EQ(seen_.mode, 0600u);
  // Only the allowed path, canonical; every preserved root, touched or not.
  auto request = decode_elevated_request(seen_.request_bytes);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->paths, std::vector<fs::path>{fs::canonical(found_)});
  EXPECT_EQ(request->preserveRootPaths, std::vector<fs::path>{fs::canonical(preserved_)});
  EXPECT_FALSE(left_at_answer_);
}

// A preserved root's contents fail entry by entry, and the retry hands over those entries: the
// entry itself (a link as the link), with the preserved roots beside them.
TEST_F(CleanElevatedTest, HandsOverTheEntriesOfAPreservedRoot) {
  tree_.file("kept/a.deb", 5);
  tree_.file("kept2/b.deb", 5);
  tree_.symlink("kept/link", found_);
  start_gives(ElevatedRun{true, "exit status: 0", *encode_clean_result(CleanResult{}), ""});
  const auto call = std::make_shared<testing::FakeInvocation>(
      "clean_elevated", json{{"paths",
                              {(preserved_ / "a.deb").string(), (tree_ / "kept2/b.deb").string(),
                               (preserved_ / "link").string()}}});
  ASSERT_TRUE(t_.call(call).ok);
  auto request = decode_elevated_request(seen_.request_bytes);
  ASSERT_TRUE(request) << request.error();
  const fs::path kept = fs::canonical(preserved_);
  EXPECT_EQ(request->paths, (std::vector<fs::path>{kept / "a.deb", kept / "link"}));
  EXPECT_EQ(request->preserveRootPaths, std::vector<fs::path>{kept});

  // Nothing below a root and nothing allowed: no helper.
  seen_ = {};
  const auto outside = std::make_shared<testing::FakeInvocation>(
      "clean_elevated",
      json{{"paths", {(tree_ / "kept2/b.deb").string(), (preserved_ / "link/x").string()}}});
  Answer answer = t_.call(outside);
  EXPECT_EQ(answer.text, R"({"removed":[],"failed":[],"bytesFreed":0})");
  EXPECT_TRUE(seen_.argument.empty());
}

TEST_F(CleanElevatedTest, FailuresAfterTheRequestFileLeaveNoFileBehind) {
  struct Case {
    Result<ElevatedRun> outcome;
    const char* error;
  };
  const Case cases[] = {
      {Err(std::string("the request for administrator rights was dismissed")),
       "Elevation failed: the request for administrator rights was dismissed"},
      {ElevatedRun{false, "exit status: 1", "ignored", ""}, "Helper exited with error: "},
      {ElevatedRun{false, "exit status: 1", "", "bad \xff input"},
       "Helper exited with error: bad \xEF\xBF\xBD input"},
      {ElevatedRun{true, "exit status: 0", "", ""},
       "Failed to parse helper response: io error: unexpected end of file"},
  };
  for (const Case& c : cases) {
    start_gives(c.outcome);
    Answer answer = clean_found();
    EXPECT_FALSE(answer.ok) << c.error;
    EXPECT_EQ(answer.text, c.error);
    EXPECT_FALSE(left_at_answer_) << c.error;
  }
}

TEST_F(CleanElevatedTest, WithoutTheProgramsFolderNoHelperStarts) {
  start_gives(Err(std::string("must not start")));
  t_.executable = "kestrum";
  EXPECT_EQ(clean_found().text, "Could not determine binary directory");
  EXPECT_FALSE(left_at_answer_);
  t_.context.executable_path = [] { return Result<fs::path>(Err(std::string("gone"))); };
  EXPECT_EQ(clean_found().text, "gone");
  EXPECT_FALSE(left_at_answer_);
  EXPECT_TRUE(seen_.argument.empty());
}

TEST_F(CleanElevatedTest, AMissingHelperIsAnElevationFailure) {
  // The platform's own start: a helper that is not there is never run, with or without rights.
  Answer answer = clean_found();
  EXPECT_EQ(answer.text, "Elevation failed: No such file or directory (os error 2)");
  EXPECT_FALSE(left_at_answer_);
}

}  // namespace
}  // namespace kestrum
