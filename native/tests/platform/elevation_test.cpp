/*
 * Tests for run_elevated, which starts a program with exactly one argument and returns its
 * standard output, standard error and exit status as text. When the program cannot be started, it
 * returns the system's message with its error number instead. The first test needs root; the other
 * two do not.
 */
#include "platform/elevation.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

TEST(RunElevated, RunsTheProgramWithOneArgumentAndCapturesItsOutputs) {
  if (!testing::running_as_root()) GTEST_SKIP() << "needs root: otherwise pkexec would ask";
  testing::TempTree tree;
  // The script prints each argument followed by a bar, writes to standard error and exits with 3.
  // A single trailing bar shows that the path with a blank arrived as one argument.
  const auto script =
      tree.text_file("show-args", "#!/bin/sh\nprintf '%s|' \"$@\"\necho oops >&2\nexit 3\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  auto run = run_elevated(script, "/tmp/with blank/.tmpAbc123");
  ASSERT_TRUE(run) << run.error();
  // A nonzero exit still yields a result: success is false, and both outputs and the status text
  // are kept.
  EXPECT_FALSE(run->success);
  EXPECT_EQ(run->stdout_bytes, "/tmp/with blank/.tmpAbc123|");
  EXPECT_EQ(run->stderr_bytes, "oops\n");
  EXPECT_EQ(run->status_text, "exit status: 3");
}

TEST(RunElevated, MissingProgramIsAStartFailure) {
  auto run = run_elevated("/nonexistent/kestrum-helper", "x");
  ASSERT_FALSE(run);
  // A program that does not exist fails at start, and the error carries the text for error 2.
  EXPECT_EQ(run.error(), "No such file or directory (os error 2)");
}

TEST(RunElevated, ANulByteInTheProgramOrItsArgumentStartsNothing) {
  // The system would read each only up to the NUL byte: the program before it, or another file.
  testing::TempTree tree;
  const auto script = tree.text_file("mark", "#!/bin/sh\ntouch \"$0.ran\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string nul(1, '\0');
  const std::pair<std::string, std::string> cases[] = {
      {script.string() + nul + "x", "/tmp/request"},
      {script.string(), "/tmp/request" + nul + "x"},
  };
  for (const auto& [program, argument] : cases) {
    auto run = run_elevated(program, argument);
    ASSERT_FALSE(run);
    // Each case is refused before anything runs, with the text for error 22; the check on the
    // marker file below proves that the script never ran.
    EXPECT_EQ(run.error(), "Invalid argument (os error 22)");
  }
  EXPECT_FALSE(std::filesystem::exists(script.string() + ".ran"));
}

}  // namespace
}  // namespace kestrum
