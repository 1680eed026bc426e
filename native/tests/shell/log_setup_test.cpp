/*
 * Tests the program's logging set-up: once installed, the default spdlog logger, loggers from
 * program_logger, log_info and page records from log_page_record must all reach a console sink and
 * a log file with identical text. The ProgramLogging fixture installs logging in SetUp, with the
 * console captured in memory and the log file in a temporary tree, and uninstalls it in TearDown,
 * so each test starts from a fresh set-up. Its tests check the record layout with its UTC stamp,
 * the Info floor, the escaping of control characters, the order of records from many threads and
 * the refusal of unknown page levels. The tests outside the fixture cover a log file that cannot
 * be opened, logging after uninstalling, and the program-level set-up, whose standard output
 * standard_output_of sends to a file.
 */
#include "shell/plugins/log_setup.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "shell/plugins/log_plugin.hpp"
#include "support/file_checks.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::TempTree;

// Counts overlapping matches too, since each search restarts one past the last hit: "aaa" holds
// "aa" twice. The tests use it for whole records and for "\n", which counts lines because every
// record ends in one.
std::size_t count(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

// The program's logging with the console captured in memory.
class ProgramLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    // If installing fails, the fatal assertion ends SetUp and gtest skips the test body, while
    // TearDown still runs.
    ASSERT_TRUE(install_logging(
        {log_file(), kLogFileMaxSize, std::make_shared<spdlog::sinks::ostream_sink_mt>(console_)}));
  }
  // The spdlog registry is global and outlives each test, so uninstalling here lets the next SetUp
  // start from nothing.
  void TearDown() override { uninstall_logging(); }

  fs::path log_file() const { return tree_ / "logs/kestrum.log"; }
  std::string console() const { return console_.str(); }
  std::string file() const { return file_text(log_file()); }

  TempTree tree_;
  // The sink installed in SetUp writes into this stream; fixture members are destroyed only after
  // TearDown has uninstalled logging, so the sink never outlives it.
  std::ostringstream console_;
};

TEST_F(ProgramLogging, EveryRecordReachesTheConsoleAndTheFileExactlyOnce) {
  // Five ways into the log; the expectations below show the target each one carries, the page's
  // being "webview".
  spdlog::info("from the default logger");
  spdlog::get("kestrum")->warn("the default logger by name");
  log_info("kestrum::strategies::docker", "from the engine");
  program_logger("kestrum::shell::window")->error("from the shell");
  ASSERT_TRUE(log_page_record("info", "from the page"));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // Four threads ask program_logger for the same name at once; each record must still appear
    // once.
    threads.emplace_back([i] { program_logger("kestrum::shell::worker")->info("thread {}", i); });
  }
  for (auto& thread : threads)
    thread.join();

  const std::string written = console();
  // The whole file is compared with the console, so both sinks get the same bytes in the same
  // order.
  EXPECT_EQ(file(), written) << "both destinations get the same records";
  for (const std::string_view record :
       {"[info] [kestrum] from the default logger",
        "[warning] [kestrum] the default logger by name",
        "[info] [kestrum::strategies::docker] from the engine",
        "[error] [kestrum::shell::window] from the shell", "[info] [webview] from the page",
        "[info] [kestrum::shell::worker] thread 0", "[info] [kestrum::shell::worker] thread 3"}) {
    EXPECT_EQ(count(written, record), 1u) << record << "\n" << written;
  }
  // Five single records and four thread records make nine lines: none written twice and none
  // split.
  EXPECT_EQ(count(written, "\n"), 9u) << written;
}

TEST_F(ProgramLogging, RecordsOfSeveralThreadsStandInTheSameOrderInBothDestinations) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i] {
      const auto logger = program_logger("kestrum::shell::worker");
      for (int n = 0; n < kRecords; ++n)
        logger->info("thread {} record {}", i, n);
    });
  }
  for (auto& thread : threads)
    thread.join();
  // Flushed so the file holds every record before it is read back.
  spdlog::default_logger()->flush();

  const std::string written = console();
  // 8 threads × 200 records = 1600 lines.
  EXPECT_EQ(count(written, "\n"), std::size_t{kThreads * kRecords});
  // EXPECT_TRUE limits the failure output to the note instead of printing two 1600-line texts.
  EXPECT_TRUE(file() == written) << "the console and the file differ in their order";
}

TEST_F(ProgramLogging, DebugAndTraceAreDroppedForEverySource) {
  spdlog::debug("dropped");
  spdlog::trace("dropped");
  program_logger("kestrum::strategies::docker")->debug("dropped");
  program_logger("kestrum::shell::window")->trace("dropped");
  // The page's debug and trace levels are accepted, so the call succeeds, yet nothing is written.
  ASSERT_TRUE(log_page_record("debug", "dropped"));
  ASSERT_TRUE(log_page_record("trace", "dropped"));
  // Loggers made after the set-up keep Info too.
  EXPECT_EQ(program_logger("kestrum::shell::later")->level(), spdlog::level::info);
  spdlog::info("kept");
  EXPECT_EQ(console(), file());
  EXPECT_EQ(count(console(), "dropped"), 0u) << console();
  EXPECT_EQ(count(console(), "kept"), 1u);
}

TEST_F(ProgramLogging, RecordsCarryDateTimeInUtcLevelTargetAndMessage) {
  // Fourteen hours east of UTC, so a local time stamp could not pass for a UTC one.
  const auto stamp_now = [] {
    // Renders the current second with gmtime_r in the log stamp's own layout, so TZ has no effect
    // and string comparison orders stamps by time.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return std::string(text);
  };
  std::string before;
  std::string after;
  {
    // TZ is set only for this block; tzset makes the C library read the new value, and the tzset
    // after the block reads the restored one.
    const testing::ScopedEnv tz("TZ", "KST-14");
    ::tzset();
    // Both bracketing stamps are whole seconds, as is the compared part of the log stamp, so
    // before <= stamp <= after holds even across a second's boundary.
    before = stamp_now();
    spdlog::info("stamped");
    after = stamp_now();
  }
  ::tzset();

  // "[2025-01-31 12:00:00.123Z] [info] [kestrum] stamped\n", with any digits.
  const std::string written = file();
  std::string shape = written;
  for (char& c : shape) {
    // Every digit becomes d, so the layout is checked whatever the time; the bracket below checks
    // that the digits are the UTC ones.
    if (c >= '0' && c <= '9') c = 'd';
  }
  ASSERT_EQ(shape, "[dddd-dd-dd dd:dd:dd.dddZ] [info] [kestrum] stamped\n") << written;
  // Characters 1 to 19 are "YYYY-MM-DD HH:MM:SS": the "[" is skipped and the milliseconds and Z
  // are left off.
  const std::string stamp = written.substr(1, 19);
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
}

// Text from outside, the page's records first of all, never makes a line of its own: every record
// is one line in both destinations, its control characters escaped.
TEST_F(ProgramLogging, RecordsAreSingleLinesWithTheirControlCharactersEscaped) {
  // Looks like a whole record; after a raw newline it would start a line of its own, which the
  // last check rules out.
  const std::string forged = "[2025-01-31 12:00:00.123Z] [error] [kestrum] forged";
  ASSERT_TRUE(log_page_record("info", "page text\n" + forged));
  // The NUL is appended as a one-character string, since inside a literal it would end the text;
  // it is expected back as a backslash and 0.
  ASSERT_TRUE(log_page_record("warn", "cr\rtab\tnul" + std::string(1, '\0') + "end"));
  spdlog::info(
      "escape \x1b[31mred\x1b[0m, delete \x7f, next line \xc2\x85, separator \xe2\x80\xa8");
  // The invalid byte is replaced while the valid multibyte sequence stays; the backslash and n
  // typed in the text come out unchanged, not escaped again.
  program_logger("kestrum::shell::window")->info("invalid \xff byte, kept: caf\xc3\xa9 \\n");

  const std::string written = console();
  EXPECT_EQ(file(), written);
  // Four records, four newlines: no embedded line break was written raw.
  EXPECT_EQ(count(written, "\n"), 4u) << written;
  for (const std::string_view record : {
           "[info] [webview] page text\\n[2025-01-31 12:00:00.123Z] [error] [kestrum] forged\n",
           "[warning] [webview] cr\\rtab\\tnul\\0end\n",
           "[info] [kestrum] escape \\u{1b}[31mred\\u{1b}[0m, delete \\u{7f}, next line \\u{85}, "
           "separator \\u{2028}\n",
           "[info] [kestrum::shell::window] invalid \xef\xbf\xbd byte, kept: caf\xc3\xa9 \\n\n",
       }) {
    EXPECT_EQ(count(written, record), 1u) << record << "\n" << written;
  }
  EXPECT_EQ(count(written, "\n[2025-01-31 12:00:00.123Z] [error]"), 0u);
}

TEST_F(ProgramLogging, UnknownPageLevelsAreRefused) {
  // "warning" is how the level is printed, but a page has to name it "warn".
  const auto refused = log_page_record("warning", "not written");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unknown log level \"warning\"");
  EXPECT_TRUE(log_page_record("warn", "written"));
  EXPECT_EQ(count(console(), "not written"), 0u);
  EXPECT_EQ(count(console(), "[warning] [webview] written"), 1u) << console();
}

TEST(ProgramLoggingSetUp, WithoutALogFileTheConsoleStillGetsEveryRecord) {
  TempTree tree;
  // A plain file named logs stands where the log folder should be, so the log file cannot be
  // opened.
  tree.text_file("logs", "a file where the folder should be");
  std::ostringstream console;
  const auto installed =
      install_logging({tree / "logs/kestrum.log", kLogFileMaxSize,
                       std::make_shared<spdlog::sinks::ostream_sink_mt>(console)});
  // The failure is reported, yet the console still gets records, as the check below shows.
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("Not a directory (os error 20)"), std::string::npos);
  spdlog::info("still logged");
  // Uninstalled before the stream goes out of scope, since this test has no fixture TearDown.
  uninstall_logging();
  EXPECT_EQ(count(console.str(), "[info] [kestrum] still logged"), 1u) << console.str();
}

TEST(ProgramLoggingSetUp, AfterUninstallingRecordsAreDropped) {
  // Uninstalling when nothing is installed must be harmless.
  uninstall_logging();
  EXPECT_EQ(program_logger("kestrum::shell::window"), nullptr);
  spdlog::info("nowhere");  // the default logger still exists, with no destination
  log_info("kestrum::strategies::docker", "nowhere");
  // A page record still reports success though it goes nowhere.
  EXPECT_TRUE(log_page_record("info", "nowhere"));
}

// What `work` writes to the real standard output, which goes to a file in `tree` meanwhile: the
// program's own set-up writes there.
std::string standard_output_of(const TempTree& tree, const std::function<void()>& work) {
  const fs::path captured = tree / "stdout";
  // Output still pending in stdout's buffer is written out now, so it does not land in the
  // capture.
  std::fflush(stdout);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  EXPECT_GE(saved_stdout, 0);
  std::FILE* capture = std::fopen(captured.c_str(), "w");
  EXPECT_NE(capture, nullptr);
  if (saved_stdout < 0 || capture == nullptr) return {};
  ::dup2(::fileno(capture), STDOUT_FILENO);
  // After dup2, descriptor 1 refers to the file on its own, so closing the FILE leaves the capture
  // open.
  std::fclose(capture);
  work();
  // Flushed again so what work left in stdout's buffer reaches the file before descriptor 1 is
  // restored.
  std::fflush(stdout);
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  return file_text(captured);
}

TEST(ProgramLoggingSetUp, TheProgramWritesToStandardOutputAndKestrumLogInTheLogFolder) {
  TempTree tree;
  // Ok{} only gives the variable a starting value; the work replaces it.
  Status<> installed = Ok{};
  const std::string out = standard_output_of(tree, [&] {
    installed = install_program_logging(tree / "share/com.quarn.kestrum/logs");
    spdlog::info("to both");
    // Uninstalled while standard output still goes to the capture, so the sink writing there is
    // gone before the descriptor is restored.
    uninstall_logging();
  });

  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(count(out, "] [kestrum] to both\n"), 1u) << out;
  EXPECT_EQ(file_text(tree / "share/com.quarn.kestrum/logs/kestrum.log"), out);
}

// The program starts with a log file that cannot be used all the same: its records go to standard
// output, which says in one line why the file is not written.
TEST(ProgramLoggingSetUp, ALinkInTheLogFilesPlaceIsNotFollowedAndOneLineSaysSo) {
  TempTree tree;
  const fs::path target = tree.text_file("outside/target", "theirs\n");
  const fs::path folder = tree.dir("share/com.quarn.kestrum/logs");
  tree.symlink("share/com.quarn.kestrum/logs/kestrum.log", target);
  const std::string out = standard_output_of(tree, [&] {
    { const LogPlugin plugin(folder); }
    spdlog::info("still logged");
    uninstall_logging();
  });

  // Two lines: the warning about the link and the record logged after it.
  EXPECT_EQ(count(out, "\n"), 2u) << out;
  EXPECT_EQ(count(out, "] [warning] [kestrum] Cannot use the log file " +
                           (folder / "kestrum.log").string() +
                           ": it is a link; the log goes to standard output only\n"),
            1u)
      << out;
  EXPECT_EQ(count(out, "] [info] [kestrum] still logged\n"), 1u) << out;
  // The link's target keeps its contents.
  EXPECT_EQ(file_text(target), "theirs\n");
}

}  // namespace
}  // namespace kestrum::shell
