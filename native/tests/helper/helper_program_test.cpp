// The built kestrum-helper driven as a process, the way the main program drives it: a request
// file or standard input in, one CleanResult in the byte form out, nothing on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "byte_form/helper_protocol.hpp"
#include "platform/process.hpp"
#include "support/byte_form_bytes.hpp"
#include "support/print_records.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::exists_no_follow;
using testing::TempTree;
using testing::text_bytes;
using testing::u32le;
using testing::u64le;

const std::string kHelper = KESTRUM_BIN_DIR "/kestrum-helper";

struct HelperRun {
  int exit_code = -1;
  std::string answer;  // standard output, raw
};

HelperRun run_program(std::string_view program, const std::vector<std::string>& arguments,
                      std::string_view input = {}) {
  auto run = run_process(program, arguments, input);
  if (!run) {
    ADD_FAILURE() << "cannot start " << program << ": " << run.error().text();
    return {};
  }
  EXPECT_EQ(run->standard_error, "");
  EXPECT_TRUE(run->status.code()) << run->status.describe();
  return {run->status.code().value_or(-1), std::move(run->standard_output)};
}

HelperRun run_helper_with(const std::vector<std::string>& arguments, std::string_view input = {}) {
  return run_program(kHelper, arguments, input);
}

// The answer read with our own decoder; it must be exactly one CleanResult and nothing more.
CleanResult decoded(const HelperRun& run) {
  auto result = decode_clean_result(run.answer);
  if (!result) {
    ADD_FAILURE() << "undecodable answer: " << result.error();
    return {};
  }
  EXPECT_EQ(*encode_clean_result(*result), run.answer) << "bytes after the answer";
  return *result;
}

// The bytes of an answer holding one failure and nothing else, written out by hand.
std::string single_failure_bytes(std::string_view path, std::string_view message) {
  return u64le(0) + u64le(1) + text_bytes(path) + text_bytes(message) + u64le(0);
}

std::string request_bytes(const ElevatedCleanRequest& request) {
  auto bytes = encode_elevated_request(request);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

// A copy of the helper that the user nobody can start, run without root's powers. Runs that
// name system folders use it, so that a fault in the checks fails the test instead of deleting
// them; runs that need a real permission failure use it too.
class UnprivilegedHelper {
 public:
  UnprivilegedHelper() : program_(folder_ / "kestrum-helper") {
    fs::copy_file(kHelper, program_);
    open_to_all(folder_.root());
    open_to_all(program_);
  }

  // rwxr-xr-x, so that nobody may enter the folder or run the program.
  static void open_to_all(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  HelperRun run(std::string_view input) const {
    return run_program(
        "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program_.string()}, input);
  }

 private:
  TempTree folder_;
  fs::path program_;
};

TEST(HelperInput, EmptyStandardInputIsAnUnreadableRequest) {
  const HelperRun run = run_helper_with({}, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.answer, single_failure_bytes("stdin", "Failed to parse request"));
}

TEST(HelperInput, RequestFileThatCannotBeReadExitsOneAndStays) {
  const TempTree tree;
  const fs::path folder = tree.dir("a-folder");
  struct Case {
    fs::path file;
    std::string message;
  };
  const Case cases[] = {
      {tree / "missing", "Failed to read request file: No such file or directory (os error 2)"},
      {folder, "Failed to read request file: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    const HelperRun run = run_helper_with({c.file.string()});
    EXPECT_EQ(run.exit_code, 1) << c.file;
    EXPECT_EQ(run.answer, single_failure_bytes("input", c.message));
  }
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(HelperInput, RequestFileThatIsNoRegularFileIsRefusedAndStays) {
  // A FIFO would keep the helper waiting for a writer, a device such as /dev/zero would never
  // end: neither is read (nor waited on, nor deleted), also when a link leads to it.
  const TempTree tree;
  const fs::path fifo = tree / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path to_fifo = tree.symlink("to-fifo", fifo);
  const fs::path to_device = tree.symlink("to-device", "/dev/null");
  const std::string refused = "Failed to read request file: Invalid argument (os error 22)";
  for (const fs::path& file : {fifo, to_fifo, to_device}) {
    // Bounded, so that a helper that waits on the FIFO fails the test instead of hanging it.
    const HelperRun run = run_program("timeout", {"10", kHelper, file.string()});
    EXPECT_EQ(run.exit_code, 1) << file;
    EXPECT_EQ(run.answer, single_failure_bytes("input", refused)) << file;
    EXPECT_TRUE(exists_no_follow(file)) << file;
  }

  // A link to a regular file is read like the file; the name given is what goes.
  tree.file("cache/a", 3);
  const fs::path request = tree.text_file("request", request_bytes({{tree / "cache"}, {}}));
  const fs::path to_request = tree.symlink("to-request", request);
  const HelperRun run = run_helper_with({to_request.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(decoded(run), (CleanResult{{tree / "cache"}, {}, 3}));
  EXPECT_FALSE(exists_no_follow(to_request));
  EXPECT_TRUE(fs::exists(request));
}

TEST(HelperInput, StandardInputThatCannotBeReadExitsOne) {
  // A folder as standard input cannot be read.
  const HelperRun run = run_program("sh", {"-c", "exec \"$0\" < /", kHelper});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(
      decoded(run),
      (CleanResult{{}, {{"input", "Failed to read stdin: Is a directory (os error 21)"}}, 0}));
}

TEST(HelperInput, GarbageRequestFileIsDeletedAndAnsweredAsStdin) {
  const TempTree tree;
  const fs::path request = tree.text_file("request", "\x05garbage");
  // A second argument changes nothing.
  const HelperRun run = run_helper_with({request.string(), "ignored"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.answer, single_failure_bytes("stdin", "Failed to parse request"));
  EXPECT_FALSE(exists_no_follow(request));
}

TEST(HelperInput, RequestFileAsTheMainProgramWritesIt) {
  const TempTree tree;
  tree.file("cache/a", 10);
  tree.file("cache/sub/b", 20);
  const fs::path cache = tree / "cache";
  const fs::path request = tree.text_file("request", request_bytes({{cache}, {}}));

  const HelperRun run = run_helper_with({request.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.answer, u64le(1) + text_bytes(cache.native()) + u64le(0) + u64le(30));
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_FALSE(fs::exists(request));
}

TEST(HelperInput, TaggedRequestOnStandardInput) {
  const TempTree tree;
  tree.file("cache/a", 7);
  const fs::path cache = tree / "cache";

  const HelperRun run = run_helper_with({}, u32le(0) + request_bytes({{cache}, {}}) + "extra");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(decoded(run), (CleanResult{{cache}, {}, 7}));
  EXPECT_FALSE(fs::exists(cache));
}

TEST(HelperChecks, RefusalsFollowTheDeletionFailuresInRequestOrder) {
  const TempTree tree;
  const fs::path dotted = tree.dir("a..b");
  tree.file("a..b/keep", 3);
  const fs::path plain = tree.file("plain.txt", 4);
  const fs::path gone = tree.file("gone/x", 5).parent_path();
  const fs::path climbing = tree / "gone2/../gone2";
  tree.file("gone2/y", 6);

  const HelperRun run =
      run_helper_with({}, request_bytes({{"cache/x", dotted, plain, gone, climbing}, {}}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(decoded(run),
            (CleanResult{{gone},
                         {{plain, "Not a directory (os error 20)"},
                          {"cache/x", "Path is not absolute: cache/x"},
                          {dotted, "Path contains traversal: " + dotted.string()},
                          {climbing, "Path contains traversal: " + climbing.string()}},
                         5}));
  EXPECT_TRUE(fs::exists(dotted / "keep"));
  EXPECT_TRUE(fs::exists(plain));
  EXPECT_TRUE(fs::exists(tree / "gone2/y"));
}

TEST(HelperChecks, ProtectedRootsAreRefusedInEverySpelling) {
  const UnprivilegedHelper helper;
  const std::vector<fs::path> paths = {"/usr",
                                       "/usr/",
                                       "//usr",
                                       "/usr/.",
                                       "/etc/",
                                       "/USR",
                                       std::string("/usr\0", 5),
                                       "/proc/self/root/etc"};
  const HelperRun run = helper.run(request_bytes({paths, {}}));
  EXPECT_EQ(run.exit_code, 0);
  // Through a link, "/etc" is not refused by its text, but the deletion follows no link on the way.
  CleanResult expected{
      {}, {{"/proc/self/root/etc", "Too many levels of symbolic links (os error 40)"}}, 0};
  for (const char* text : {"/usr", "/usr/", "//usr", "/usr/.", "/etc/"}) {
    expected.failed.emplace_back(text, std::string("Path is forbidden: ") + text);
  }
  // "/USR" is no protected root; it does not exist here, so the deletion skips it silently. Nor is
  // "/usr" followed by a NUL byte, which the system would read as "/usr": the deletion cannot
  // examine it and skips it just as silently.
  EXPECT_EQ(decoded(run), expected);
  EXPECT_TRUE(fs::is_directory("/usr/bin"));
}

TEST(HelperPreserveRoots, LookedUpAsReceivedAndUnchecked) {
  const TempTree tree;
  tree.file("keep/a", 10);
  tree.file("keep/sub/b", 5);
  const fs::path keep = tree / "keep";
  tree.file("real/c", 20);
  const fs::path real = tree / "real";
  const fs::path link = tree.symlink("link", real);

  // The link names a preserved root in another form, so it is deleted as a tree: the link goes,
  // what it points to stays. Preserve-root paths pass no check.
  const HelperRun run = run_helper_with(
      {}, request_bytes({{keep, link}, {keep, real, "relative/dir", "/x/../y", "/usr"}}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(decoded(run), (CleanResult{{keep, link}, {}, 35}));
  EXPECT_TRUE(fs::is_directory(keep));
  EXPECT_TRUE(fs::is_empty(keep));
  EXPECT_FALSE(exists_no_follow(link));
  EXPECT_TRUE(fs::exists(real / "c"));
}

// The retry of a preserved root's contents sends the helper the entries below the root, each by
// its own path. They meet the same checks as every other path, and what passes goes as emptying
// the root would take it: a file and a link by their names (also a link that leads nowhere), a
// folder as a tree, never what a link leads to.
TEST(HelperPreserveRoots, EntriesBelowARootMeetTheChecksAndGoByTheirNames) {
  const TempTree tree;
  const fs::path root = tree.dir("archives");
  const fs::path file = tree.file("archives/a.deb", 30);
  const fs::path folder = tree.file("archives/partial/c.deb", 5).parent_path();
  const fs::path link_out = tree.symlink("archives/out", tree.dir("outside"));
  tree.file("outside/keep", 7);
  const fs::path dangling = tree.symlink("archives/dangling", tree / "none");
  const fs::path climbing = root / "partial/../a.deb";

  const HelperRun run = run_helper_with(
      {}, request_bytes({{file, climbing, folder, link_out, dangling, "archives/a.deb"}, {root}}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(decoded(run), (CleanResult{{file, folder, link_out, dangling},
                                       {{climbing, "Path contains traversal: " + climbing.string()},
                                        {"archives/a.deb", "Path is not absolute: archives/a.deb"}},
                                       35}));
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_EQ(fs::file_size(tree / "outside/keep"), 7u);

  // Below the root of all, the protected roots are still refused, by a helper that could not
  // delete them anyway.
  const UnprivilegedHelper helper;
  const HelperRun system = helper.run(request_bytes({{"/usr", "/etc/"}, {"/"}}));
  EXPECT_EQ(system.exit_code, 0);
  EXPECT_EQ(
      decoded(system),
      (CleanResult{
          {}, {{"/usr", "Path is forbidden: /usr"}, {"/etc/", "Path is forbidden: /etc/"}}, 0}));
}

TEST(HelperDeletion, NeverFollowsALinkOnTheWayToAPath) {
  // Sent "proj/bin" of a project in a folder someone else may write to, the helper finds "proj"
  // swapped for a link to another user's project, or to "/". It must not delete that "bin".
  const TempTree tree;
  tree.file("other-user/proj/bin/tool", 8);
  tree.file("other-user/proj/obj/kept", 2);
  tree.symlink("shared/proj", tree / "other-user/proj");
  const fs::path bin = tree / "shared/proj/bin";
  const fs::path obj = tree / "shared/proj/obj";

  const HelperRun run = run_helper_with({}, request_bytes({{bin, obj}, {obj}}));
  EXPECT_EQ(run.exit_code, 0);
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  EXPECT_EQ(decoded(run), (CleanResult{{}, {{bin, loop}, {obj, loop}}, 0}));
  EXPECT_EQ(fs::file_size(tree / "other-user/proj/bin/tool"), 8u);
  EXPECT_EQ(fs::file_size(tree / "other-user/proj/obj/kept"), 2u);
}

TEST(HelperAnswer, FailureNamingAChildThatIsNotUtf8LeavesStandardOutputEmpty) {
  const UnprivilegedHelper helper;
  const TempTree tree;
  UnprivilegedHelper::open_to_all(tree.root());
  // The preserved root belongs to nobody, but one child folder (whose name is not valid UTF-8)
  // holds a file of root's that nobody may delete.
  const fs::path root = tree.dir("root");
  tree.file("root/\xFF/locked", 3);
  tree.file("root/deletable", 4);
  ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((root / "deletable").c_str(), 65534, 65534), 0);

  const HelperRun run = helper.run(request_bytes({{root}, {root}}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.answer, "");
  EXPECT_TRUE(fs::exists(root / "\xFF/locked"));
  EXPECT_FALSE(fs::exists(root / "deletable"));
}

std::string managed_request_bytes(std::string_view strategy,
                                  const std::vector<std::string>& options) {
  std::string bytes = u32le(1) + text_bytes(strategy) + u64le(options.size());
  for (const std::string& option : options)
    bytes += text_bytes(option);
  return bytes;
}

// Runs the helper with the fake container client (tests/data/fake-docker) first on its search
// path, answering from the files of `scenario`.
HelperRun run_helper_with_fake_docker(const TempTree& scenario, std::string_view input) {
  const char* path = std::getenv("PATH");
  return run_program("env",
                     {"PATH=" KESTRUM_TEST_DATA_DIR "/fake-docker:" + std::string(path ? path : ""),
                      "FAKE_DOCKER_DIR=" + scenario.root().string(), kHelper},
                     input);
}

std::string recorded_calls(const TempTree& scenario) {
  std::ifstream in(scenario / "calls");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HelperManaged, DockerRunsThePrunesAndAnswersWithTheirResult) {
  const TempTree scenario;
  scenario.text_file("prune-builder.out",
                     "Deleted build cache objects:\nx\n\nTotal reclaimed space: 1.5kB\n");
  scenario.text_file("prune-volumes.status", "1");
  scenario.text_file("prune-volumes.err", "volume in use\n");

  const HelperRun run = run_helper_with_fake_docker(
      scenario, managed_request_bytes("docker", {"build_cache", "unused_volumes"}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(decoded(run), (CleanResult{{"managed://docker/build_cache"},
                                       {{"managed://docker/unused_volumes", "volume in use\n"}},
                                       1500}));
  // No probe first, and no sudo for the prunes.
  EXPECT_EQ(recorded_calls(scenario), "docker builder prune -f\ndocker volume prune -f\n");
}

TEST(HelperManaged, StrategyErrorIsTheSingleFailure) {
  const TempTree scenario;
  const HelperRun run = run_helper_with_fake_docker(
      scenario, managed_request_bytes("docker", {"build_cache", "everything"}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.answer, single_failure_bytes("managed://docker",
                                             "Command failed: Unknown cleanup option: everything"));
  // The prune before the unknown id has run; its result is dropped with the error.
  EXPECT_EQ(recorded_calls(scenario), "docker builder prune -f\n");
}

TEST(HelperManaged, UnknownStrategyNamesItself) {
  for (std::string name : {"Docker", "", "docker "}) {
    const HelperRun run = run_helper_with({}, managed_request_bytes(name, {}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.answer, single_failure_bytes("managed://" + name, "Unknown strategy: " + name));
  }
}

}  // namespace
}  // namespace kestrum
