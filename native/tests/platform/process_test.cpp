/*
 * Tests run_process, which starts a program with an argument list and optional standard input. It
 * returns either a ProcessOutput holding both outputs and an ExitStatus, or an error when the
 * program could not be started at all. run_ok wraps the call for cases expected to start. The
 * tests then check that arguments pass without a shell, that output bytes are kept exact and
 * apart, and that large output and input flow at the same time. They also cover closed input,
 * signal endings, ExitStatus text, start failures, NUL bytes, and names that are paths.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

// Records a test failure carrying the error's text when run_process fails. In that case it returns
// an output with exit status -1 and empty streams, so the caller's checks fail instead of reading
// from an error.
ProcessOutput run_ok(std::string_view program, const std::vector<std::string>& arguments,
                     std::string_view input = {}) {
  auto output = run_process(program, arguments, input);
  EXPECT_TRUE(output) << program << ": " << (output ? "" : output.error().text());
  return output ? std::move(*output) : ProcessOutput{ExitStatus::exited(-1), {}, {}};
}

TEST(RunProcess, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  // printf reuses the "%s|" format for each remaining argument, so each is printed followed by
  // "|". The empty last argument prints a lone "|", giving "a b|$HOME|'|*|; echo no||". Any shell
  // expansion would have changed $HOME, * or the ";".
  const std::vector<std::string> arguments = {"%s|", "a b", "$HOME", "'", "*", "; echo no", ""};
  const ProcessOutput output = run_ok("printf", arguments);
  EXPECT_EQ(output.standard_output, "a b|$HOME|'|*|; echo no||");
  EXPECT_EQ(output.standard_error, "");
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.status.describe(), "exit status: 0");
}

TEST(RunProcess, KeepsTheTwoOutputsApartAndBytesIntact) {
  // Inside sh, printf turns \0 and \377 into a NUL byte and a 0xFF byte, so standard output is
  // exactly 7 bytes: "out", NUL, 0xFF, CR, LF.
  const ProcessOutput output =
      run_ok("sh", {"-c", R"(printf 'out\0\377\r\n'; printf 'err' >&2; exit 3)"});
  // The length 7 is given explicitly because a string built from the literal alone would stop at
  // the NUL.
  EXPECT_EQ(output.standard_output, std::string("out\0\xff\r\n", 7));
  EXPECT_EQ(output.standard_error, "err");
  EXPECT_FALSE(output.status.success());
  EXPECT_EQ(output.status.code(), 3);
  EXPECT_EQ(output.status.signal(), std::nullopt);
  EXPECT_EQ(output.status.describe(), "exit status: 3");
}

TEST(RunProcess, ReadsMegabytesOnBothOutputsWithoutDeadlock) {
  // Far beyond a pipe's buffer on both streams at once: reading one after the other would hang.
  const ProcessOutput output =
      run_ok("sh", {"-c",
                    "head -c 6000000 /dev/zero; head -c 5000000 /dev/zero >&2; "
                    "head -c 1000 /dev/zero; echo done >&2"});
  // Standard output gets 6000000 + 1000 = 6001000 bytes. Standard error gets 5000000 zero bytes
  // and then "done\n", which makes 5000005, and the substr from 5000000 checks that the last part
  // came last.
  EXPECT_EQ(output.standard_output.size(), 6001000u);
  EXPECT_EQ(output.standard_error.size(), 5000005u);
  EXPECT_EQ(output.standard_error.substr(5000000), "done\n");
  EXPECT_TRUE(output.status.success());
}

TEST(RunProcess, FeedsStandardInputWhileReading) {
  // The child echoes its input back while we still write: both directions must flow together.
  std::string input(4000000, 'a');
  // The input is 4000000 'a' bytes plus "end", 4000003 bytes in all; tee copies it to both
  // outputs, so each must equal it exactly.
  input += "end";
  const ProcessOutput output = run_ok("sh", {"-c", "tee /dev/stderr"}, input);
  EXPECT_EQ(output.standard_output, input);
  EXPECT_EQ(output.standard_error, input);
}

TEST(RunProcess, StandardInputIsAtEndWhenNothingIsGiven) {
  // wc -c only prints once its input reaches end, so "0\n" shows the child got an empty, already
  // ended standard input.
  const ProcessOutput output = run_ok("sh", {"-c", "wc -c"});
  EXPECT_EQ(output.standard_output, "0\n");
}

TEST(RunProcess, ChildThatStopsReadingInputIsNotAnError) {
  // The child reads nothing and exits; our write then meets a closed pipe (EPIPE, no SIGPIPE).
  const std::string input(2000000, 'x');
  // "exec 0<&-" makes the shell close its standard input at once, so the 2000000 bytes cannot all
  // be delivered.
  const ProcessOutput output = run_ok("sh", {"-c", "exec 0<&-; echo gone"}, input);
  EXPECT_EQ(output.standard_output, "gone\n");
  EXPECT_TRUE(output.status.success());
  // sigpending shows that no SIGPIPE is waiting for this process after the write met the closed
  // pipe.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(RunProcess, ReportsTheSignalThatEndedTheChild) {
  // $$ is the shell's own process id, so the shell kills itself; code() is empty, and describe()
  // gives the number and name of the signal.
  const ProcessOutput output = run_ok("sh", {"-c", "kill -KILL $$"});
  EXPECT_FALSE(output.status.success());
  EXPECT_EQ(output.status.signal(), SIGKILL);
  EXPECT_EQ(output.status.code(), std::nullopt);
  EXPECT_EQ(output.status.describe(), "signal: 9 (SIGKILL)");
}

TEST(ExitStatusText, DescribesEveryEnding) {
  EXPECT_EQ(ExitStatus::exited(0).describe(), "exit status: 0");
  EXPECT_EQ(ExitStatus::exited(255).describe(), "exit status: 255");
  EXPECT_EQ(ExitStatus::signaled(SIGTERM).describe(), "signal: 15 (SIGTERM)");
  // The second argument marks a core dump, which adds "(core dumped)" after the signal's name.
  EXPECT_EQ(ExitStatus::signaled(SIGABRT, true).describe(), "signal: 6 (SIGABRT) (core dumped)");
  EXPECT_TRUE(ExitStatus::exited(0).success());
  EXPECT_FALSE(ExitStatus::exited(1).success());
  EXPECT_FALSE(ExitStatus::signaled(SIGTERM).success());
}

TEST(RunProcess, StartFailuresAreErrorsNotExitStatuses) {
  testing::TempTree tree;
  const auto not_executable = tree.text_file("script", "#!/bin/sh\necho hi\n");
  struct Case {
    std::string program;
    int code;
    std::string text;
  };
  // The three cases are a name not found by search, a path that does not exist, and a file without
  // execute rights; text() is the system's message followed by "(os error N)".
  const std::vector<Case> cases = {
      {"kestrum-no-such-program", ENOENT, "No such file or directory (os error 2)"},
      {(tree / "missing").string(), ENOENT, "No such file or directory (os error 2)"},
      {not_executable.string(), EACCES, "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    auto output = run_process(c.program, {});
    ASSERT_FALSE(output) << c.program;
    EXPECT_EQ(output.error().code, c.code) << c.program;
    EXPECT_EQ(output.error().text(), c.text) << c.program;
  }
}

TEST(RunProcess, ANulByteInTheNameOrAnArgumentStartsNothing) {
  // The child would get each text only up to its NUL byte: a sound command before it would run.
  testing::TempTree tree;
  const std::string marker = (tree / "ran").string();
  const std::string nul(1, '\0');
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
  };
  // The NUL sits in the program name, inside an argument and in the first argument. Each case must
  // be refused with EINVAL, and the marker check afterwards shows that touch never ran.
  const Case cases[] = {
      {"sh" + nul + "x", {"-c", "touch " + marker}},
      {"sh", {"-c", "touch " + marker + nul + " junk"}},
      {"sh", {"-c" + nul, "touch " + marker}},
  };
  for (const Case& c : cases) {
    auto output = run_process(c.program, c.arguments);
    ASSERT_FALSE(output) << c.arguments.back();
    EXPECT_EQ(output.error().text(), "Invalid argument (os error 22)");
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProcess, NameWithSlashIsAPathAndNotSearched) {
  testing::TempTree tree;
  const auto script = tree.text_file("tool", "#!/bin/sh\necho \"from $0\"\n");
  // owner_all adds execute rights. Because the name contains a slash it is run as that path
  // without search, and $0 echoes the path exactly as given.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const ProcessOutput output = run_ok(script.string(), {});
  EXPECT_EQ(output.standard_output, "from " + script.string() + "\n");
}

}  // namespace
}  // namespace kestrum
