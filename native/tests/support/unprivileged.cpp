/*
 * When run as root, reruns just the current test from a copy of the test program under setpriv, as
 * uid and gid 65534 with no groups. It turns that run's result into expectations of the current
 * test and returns false so the root run stops. Without root it returns true. The marker variable
 * tells the rerun that it is the child.
 */
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::testing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kChildMarker = "KESTRUM_UNPRIVILEGED_CHILD";
}  // namespace

bool runs_unprivileged() {
  if (::geteuid() != 0) return true;
  // The marker is set only in the rerun, so root here means the privileges were not dropped;
  // returning false stops the test instead of rerunning it again.
  if (std::getenv(kChildMarker) != nullptr) {
    ADD_FAILURE() << "the re-run of the test still has root's powers";
    return false;
  }

  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The filter selects only this test, for example --gtest_filter=Suite.Name.
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();

  TempTree copy_folder;
  const fs::path program = copy_folder / "tests";
  // The copy sits in a fresh temporary folder that the unprivileged user can enter, wherever the
  // build lies.
  fs::copy_file("/proc/self/exe", program);
  const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  // Read and execute rights for group and others on both the folder and the copy let user 65534
  // run it.
  fs::permissions(copy_folder.root(), readable);
  fs::permissions(program, readable);

  auto run = run_process("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "env",
                                     std::string(kChildMarker) + "=1", program.string(), filter});
  if (!run) {
    // GTEST_SKIP returns from the function it appears in, so it is wrapped in a lambda: the test
    // is marked skipped and this function can still return false.
    [&] { GTEST_SKIP() << "cannot drop privileges with setpriv: " << run.error().text(); }();
    return false;
  }
  const std::string report = run->standard_output + run->standard_error;
  EXPECT_TRUE(run->status.success()) << run->status.describe() << "\n" << report;
  // A passing child must also report exactly one passed test, because a filter that matches
  // nothing also exits with success.
  EXPECT_NE(run->standard_output.find("[  PASSED  ] 1 test."), std::string::npos) << report;
  // False even when the child passed, so the root run's own test body does not go on.
  return false;
}

}  // namespace kestrum::testing
