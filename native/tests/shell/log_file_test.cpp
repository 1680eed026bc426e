/*
 * Checks LogFileSink. It opens one log file, creating missing folders with mode 0700, and writes
 * each record at once. It begins the file anew, keeping no older copy, when the file at start
 * already holds the limit or more, or when a record would take it past the limit. It refuses a
 * link, a non-regular file, or a file with other hard links in the log's place. It keeps using the
 * folder it first opened.
 */
#include "shell/plugins/log_file.hpp"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"
#include "support/unless_blocked.hpp"

namespace kestrum::shell {
namespace {

namespace fs = std::filesystem;
using testing::file_text;
using testing::TempTree;

// A logger over the sink whose records are the bare message and a newline, so that a record of
// n characters takes n + 1 bytes in the file.
std::shared_ptr<spdlog::logger> bare_logger(std::shared_ptr<LogFileSink> sink) {
  // "%v" is the bare message; the sink adds the newline.
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
  return std::make_shared<spdlog::logger>("test", std::move(sink));
}

// One case: the starting size, the size limit, the records logged, and the exact file text
// expected afterwards.
struct RuleCase {
  const char* what;
  std::optional<std::size_t> bytes_at_start;  // none: neither the file nor its folder exists
  std::uint64_t limit;
  std::vector<std::string> records;
  std::string expected;  // the file afterwards
};

std::string filler(std::size_t bytes) {
  return std::string(bytes, 'o');
}

TEST(LogFileSink, KeepsOneFileBelowTheLimit) {
  // With a limit of 8, "abc\n" gives 4 bytes and "def\n" reaches 8 exactly, so it is appended;
  // "g\n" would give 10, so the file begins anew. 499998 bytes + "x\n" is exactly 500000 and is
  // kept, while 499999 + 2 crosses the limit. A record longer than the limit goes whole into an
  // empty file.
  const RuleCase cases[] = {
      {"499999 bytes at start stay", 499999, 500000, {}, filler(499999)},
      {"500000 bytes at start begin anew", 500000, 500000, {}, ""},
      {"more than the limit at start begins anew", 700000, 500000, {"a"}, "a\n"},
      {"a record that reaches the limit exactly is appended",
       499998,
       500000,
       {"x"},
       filler(499998) + "x\n"},
      {"a record that crosses the limit begins anew", 499999, 500000, {"x"}, "x\n"},
      {"records are appended until one would cross", 0, 8, {"abc", "def", "g"}, "g\n"},
      {"a record longer than the limit goes whole into an empty file",
       0,
       8,
       {"0123456789"},
       "0123456789\n"},
      {"a record longer than the limit begins anew", 3, 8, {"0123456789"}, "0123456789\n"},
      {"after a long record the next begins anew", 0, 8, {"0123456789", "ab"}, "ab\n"},
      {"a first start creates the folder and the file", std::nullopt, 500000, {"a", "b"}, "a\nb\n"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const fs::path path = tree / "logs/com.quarn.kestrum/kestrum.log";
    // With no starting size, neither the file nor its folder is created, so open must make both.
    if (c.bytes_at_start)
      tree.text_file("logs/com.quarn.kestrum/kestrum.log", filler(*c.bytes_at_start));
    {
      auto sink = LogFileSink::open(path, c.limit);
      ASSERT_TRUE(sink) << sink.error();
      const auto logger = bare_logger(*sink);
      for (const std::string& record : c.records)
        logger->info("{}", record);
      // Each record is in the file at once, before the sink goes.
      const std::string text = file_text(path);
      EXPECT_EQ(text.size(), c.expected.size());
      EXPECT_TRUE(text == c.expected) << text.substr(0, 40);
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      names.insert(entry.path().filename().string());
    }
    // Beginning anew replaces the file in place; no rotated copy is left.
    EXPECT_EQ(names, std::set<std::string>{"kestrum.log"}) << "no older copy remains";
  }
}

TEST(LogFileSink, AppendsToTheFileOfAnEarlierRun) {
  TempTree tree;
  const fs::path path = tree.text_file("kestrum.log", "earlier\n");
  auto sink = LogFileSink::open(path, 500000);
  ASSERT_TRUE(sink);
  bare_logger(*sink)->warn("now");
  EXPECT_EQ(file_text(path), "earlier\nnow\n");
}

TEST(LogFileSink, CreatesMissingFoldersForThisUserAlone) {
  TempTree tree;
  auto sink = LogFileSink::open(tree / "share/com.quarn.kestrum/logs/kestrum.log", 500000);
  ASSERT_TRUE(sink);
  for (const char* folder : {"share", "share/com.quarn.kestrum", "share/com.quarn.kestrum/logs"}) {
    struct stat info {};
    ASSERT_EQ(::stat((tree / folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

TEST(LogFileSink, AFileThatCannotBeOpenedIsAnError) {
  TempTree tree;
  // A regular file named "logs" makes creating the folder fail with "Not a directory".
  tree.text_file("logs", "a file where the folder should be");
  const auto sink = LogFileSink::open(tree / "logs/kestrum.log", 500000);
  ASSERT_FALSE(sink);
  EXPECT_EQ(sink.error(), "Cannot create the folder of the log file " +
                              (tree / "logs/kestrum.log").string() +
                              ": Not a directory (os error 20)");
}

// Whatever stands in the log's place: the sink is not opened, nothing is written through it, and
// the error says why.
TEST(LogFileSink, IsRefusedWhenTheFileOrItsFolderIsNotWhatItShouldBe) {
  struct Case {
    const char* what;
    std::function<void(const TempTree&)> arrange;
    std::string error;  // after "... the log file <path>: "
    std::string prefix = "Cannot use";
  };
  const Case cases[] = {
      {"a link in the file's place",
       [](const TempTree& tree) { tree.symlink("logs/kestrum.log", tree / "outside/target"); },
       "it is a link"},
      {"a link to a missing file",
       [](const TempTree& tree) { tree.symlink("logs/kestrum.log", tree / "outside/created"); },
       "it is a link"},
      {"a link in the folder's place",
       [](const TempTree& tree) {
         fs::remove(tree / "logs");
         tree.symlink("logs", tree / "outside");
       },
       "it is a link", "Cannot use the folder of"},
      {"a FIFO in the file's place",
       [](const TempTree& tree) {
         ASSERT_EQ(::mkfifo((tree / "logs/kestrum.log").c_str(), 0600), 0);
       },
       "it is not a regular file"},
      {"a folder in the file's place", [](const TempTree& tree) { tree.dir("logs/kestrum.log"); },
       "it is not a regular file"},
      {"a file with a second name",
       [](const TempTree& tree) {
         tree.text_file("logs/kestrum.log", "");
         // The hard link gives the log file a second name, which the sink must refuse.
         ASSERT_EQ(::link((tree / "logs/kestrum.log").c_str(), (tree / "outside/alias").c_str()),
                   0);
       },
       "it has other names (hard links)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.text_file("outside/target", "theirs\n");
    tree.dir("logs");
    c.arrange(tree);
    const fs::path path = tree / "logs/kestrum.log";
    // Opening a FIFO for writing can wait for a reader, so the open runs under unless_blocked; an
    // empty outer result means the open did not come back.
    const auto sink = testing::unless_blocked<Result<std::shared_ptr<LogFileSink>>>(
        [&] { return LogFileSink::open(path, 500000); });
    ASSERT_TRUE(sink) << "the open is waiting";
    ASSERT_FALSE(*sink);
    EXPECT_EQ(sink->error(), c.prefix + " the log file " + path.string() + ": " + c.error);
    // The target's text is unchanged and no file appears outside, so nothing was created or
    // written through a link.
    EXPECT_EQ(file_text(tree / "outside/target"), "theirs\n");
    EXPECT_FALSE(testing::exists_no_follow(tree / "outside/created"));
    EXPECT_FALSE(testing::exists_no_follow(tree / "outside/kestrum.log"));
  }
}

// The file begun anew at the size limit is made in the folder first opened, never through a link
// that took the folder's name meanwhile.
TEST(LogFileSink, BeginsAnewInTheFolderItOpenedAndOnlyAsANewFile) {
  TempTree tree;
  const fs::path elsewhere = tree.dir("elsewhere");
  // With a limit of 8, "abc\n" takes 4 bytes, and "defghij\n" would bring the file to 12, so the
  // file begins anew. By then the folder has moved and a link has taken its name, yet the new file
  // appears in moved/ and elsewhere stays empty.
  auto sink = LogFileSink::open(tree / "logs/kestrum.log", 8);
  ASSERT_TRUE(sink);
  const auto logger = bare_logger(*sink);
  logger->info("abc");
  fs::rename(tree / "logs", tree / "moved");
  tree.symlink("logs", elsewhere);
  logger->info("defghij");
  EXPECT_EQ(file_text(tree / "moved/kestrum.log"), "defghij\n");
  EXPECT_TRUE(testing::names_in(elsewhere).empty());
}

}  // namespace
}  // namespace kestrum::shell
