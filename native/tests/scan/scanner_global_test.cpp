// The frame of a scan and its first phase, the global cache folders.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/tree_size.hpp"
#include "rules/scan_rules.hpp"
#include "scan/global_caches.hpp"
#include "scan/tilde.hpp"
#include "scan_fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::global_rule;
using testing::kCompletedText;
using testing::scan;
using testing::scan_input;
using testing::searching_text;
using testing::started_text;
using testing::TempTree;

// With no rules and no projects the scan still sends "started", with a total of 0, and
// "completed", and returns empty results.
TEST(ScanFrame, NothingToScanSendsStartedAndCompletedOnly) {
  const auto run = scan(scan_input());
  EXPECT_EQ(run.texts(), (std::vector<std::string>{started_text(0), kCompletedText}));
  EXPECT_TRUE(run.result.locations.empty());
  EXPECT_TRUE(run.result.parentMap.empty());
  EXPECT_TRUE(run.result.otherSizes.empty());
}

// A rule with no platform list applies everywhere, an empty list applies nowhere, and a list must
// hold "linux" exactly, since "Linux" does not match. The total of 3 is the two applicable rules
// plus the project folder.
TEST(ScanFrame, OnlyRulesForThisPlatformAreSearchedAndCounted) {
  TempTree tree;
  auto everywhere = global_rule((tree / "missing-a").native());
  auto here = global_rule((tree / "missing-b").native());
  here.platforms = std::vector<std::string>{"win32", "linux"};
  auto nowhere = global_rule((tree / "missing-c").native());
  nowhere.platforms = std::vector<std::string>{};
  auto other_case = global_rule((tree / "missing-d").native());
  other_case.platforms = std::vector<std::string>{"Linux"};

  // The skipped rule sits between the applicable ones, and the counts still run 1 and 2 without a
  // gap.
  const auto run = scan(scan_input({{"c", {everywhere, nowhere, here, other_case}}}),
                        std::vector<fs::path>{tree / "no-project"});
  // A missing path still sends its "searching"; a missing project folder counts only in the total.
  EXPECT_EQ(run.texts(),
            (std::vector<std::string>{started_text(3), searching_text(everywhere.path, 1),
                                      searching_text(here.path, 2), kCompletedText}));
}

// flatten_global_rules walks the sections sorted by key, so "alpha" comes first though it is given
// after "zeta"; it keeps each section's rules in list order, and an empty section adds nothing.
TEST(ScanFrame, CategoriesComeInKeyOrderAndRulesInFileOrder) {
  const ScanInput input = scan_input({{"zeta", {global_rule("/z1"), global_rule("/z2")}},
                                      {"alpha", {global_rule("/a1")}},
                                      {"empty", {}}});
  std::vector<std::string> seen;
  for (const auto& pair : flatten_global_rules(input.rules.category_sections)) {
    seen.push_back(pair.category + ":" + pair.rule->path);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"alpha:/a1", "zeta:/z1", "zeta:/z2"}));
}

// Every field of the rule shows up in the found event: risk "High" becomes "HIGH", globPattern is
// false and the category key is attached. The empty folder sizes to 0, reported in its own
// sizeCalculated event.
TEST(GlobalCaches, PlainRuleYieldsItsFolderWithTheRulesFields) {
  TempTree tree;
  tree.dir("cache");
  auto rule = global_rule((tree / "cache").native(), "Pip cache");
  rule.risk = "High";
  rule.description = "Downloaded wheels";
  rule.platforms = std::vector<std::string>{"linux"};
  rule.requires_elevation = true;
  rule.preserve_root = true;

  const auto run = scan(scan_input({{"python", {rule}}}));
  ASSERT_EQ(run.result.locations.size(), 1u);
  const std::string path = (tree / "cache").native();
  const std::string found =
      R"({"path":")" + path +
      R"(","name":"Pip cache","risk":"HIGH","description":"Downloaded wheels","size":0,)"
      R"("exists":true,"platforms":["linux"],"requiresElevation":true,"preserveRoot":true,)"
      R"("globPattern":false,"category":"python"})";
  EXPECT_EQ(
      run.ordered_texts(),
      (std::vector<std::string>{started_text(1), searching_text(path, 1),
                                R"({"type":"found","location":)" + found + "}", kCompletedText}));
  EXPECT_EQ(run.size_texts(), std::vector<std::string>{R"({"type":"sizeCalculated","path":")" +
                                                       path + R"(","size":0})"});
}

// A link to a folder counts as a folder and keeps the link's path; a plain file and a missing path
// give no location.
TEST(GlobalCaches, PlainRuleFollowsALinkToAFolderButYieldsNoFileAndNothingMissing) {
  TempTree tree;
  tree.dir("real");
  tree.symlink("link", tree / "real");
  tree.file("file");
  const auto run = scan(
      scan_input({{"c",
                   {global_rule((tree / "link").native()), global_rule((tree / "file").native()),
                    global_rule((tree / "missing").native())}}}));
  EXPECT_EQ(run.location_paths(), std::vector<std::string>{(tree / "link").native()});
}

TEST(GlobalCaches, PathsWithANulByteNameNothing) {
  // The system would see only the part before the NUL, an existing folder.
  TempTree tree;
  tree.file("real/f", 10);
  // The explicit length keeps the NUL and the bytes after it in the string; without it the literal
  // would end at the NUL.
  const std::string cut = (tree / "real").native() + std::string("\0tail", 5);
  const std::string cut_pattern = (tree / "real").native() + std::string("\0/*", 3);
  const auto run = scan(scan_input({{"c", {global_rule(cut), global_rule(cut_pattern)}}}),
                        std::vector<std::filesystem::path>{std::filesystem::path(cut)});
  EXPECT_TRUE(run.location_paths().empty());
  // tree_size must also give 0 for the cut path, though the folder before the NUL holds a 10-byte
  // file.
  EXPECT_EQ(tree_size(std::filesystem::path(cut)), 0u);
}

// A path holding "*" matches the names in its parent folder: files are skipped, a link to a folder
// counts, and each match is named as the rule's name followed by the matched name in parentheses.
TEST(GlobalCaches, PatternRuleYieldsEveryMatchingFolderNamedAfterIt) {
  TempTree tree;
  tree.dir("caches/go-build");
  tree.dir("caches/go-mod");
  tree.dir("caches/other");
  tree.file("caches/go-file");
  tree.file("caches/go-notes");
  tree.dir("elsewhere");
  tree.symlink("caches/go-linked", tree / "elsewhere");
  auto rule = global_rule((tree / "caches/go-*").native(), "Go");
  rule.recursive_scan = true;

  const auto run = scan(scan_input({{"go", {rule}}}));
  std::vector<std::string> names;
  for (const auto& location : run.result.locations) {
    names.push_back(location.name);
    // Dropping the first four characters "Go (" and the closing ")" leaves the folder name: "Go
    // (go-build)" has 13 characters, and substr(4, 8) gives "go-build".
    EXPECT_EQ(location.path, tree / "caches" / location.name.substr(4, location.name.size() - 5));
    // The path held "*", so the pattern branch was taken; the rule's flag is still false.
    EXPECT_FALSE(location.globPattern);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Go (go-build)", "Go (go-linked)", "Go (go-mod)"}));
  // Every match became a root; none lies inside another, so no parents.
  EXPECT_TRUE(run.result.parentMap.empty());
}

// The parent part, with its "." and doubled slashes, is kept in each match's path as written.
TEST(GlobalCaches, PatternRuleKeepsTheListedFolderAsWritten) {
  TempTree tree;
  tree.dir("caches/go-build");
  const std::string folder = tree.root().native() + "/.//caches/";
  const auto run = scan(scan_input({{"go", {global_rule(folder + "go-*")}}}));
  EXPECT_EQ(run.location_paths(), std::vector<std::string>{folder + "go-build"});
}

// "?" alone does not make a path a pattern: the Literal rule finds the folder named "a?" as it
// stands, while the flag turns "a?" into a pattern that also matches "ab".
TEST(GlobalCaches, OnlyAStarOrTheFlagSelectsThePatternBranch) {
  TempTree tree;
  tree.dir("c/ab");
  tree.dir("c/a?");
  auto literal = global_rule((tree / "c/a?").native(), "Literal");
  auto flagged = global_rule((tree / "c/a?").native(), "Flagged");
  flagged.glob_pattern = true;
  const auto run = scan(scan_input({{"c", {literal, flagged}}}));
  std::vector<std::string> names;
  for (const auto& location : run.result.locations)
    names.push_back(location.name);
  // Sorting from the second element leaves Literal, the first rule's single location, in place and
  // orders only the flagged rule's two matches.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Literal", "Flagged (a?)", "Flagged (ab)"}));
  // The flagged rule's locations carry globPattern true, unlike the matches of a star-only path
  // above.
  EXPECT_TRUE(run.result.locations.back().globPattern);
}

// Each of these paths yields no location and sends no event beyond the scan's frame and its one
// "searching".
TEST(GlobalCaches, PatternRuleThatCannotListItsFolderYieldsNothingSilently) {
  TempTree tree;
  for (const std::string& path : {(tree / "missing/*").native(), std::string("*"), std::string("/"),
                                  (tree / "a/\xff*").native()}) {
    auto rule = global_rule(path);
    rule.glob_pattern = true;
    const auto run = scan(scan_input({{"c", {rule}}}));
    // The three texts are the started event, the rule's searching event and the completed event.
    EXPECT_EQ(run.texts().size(), 3u) << path;  // started, searching, completed
    EXPECT_TRUE(run.result.locations.empty()) << path;
  }
}

// Entries whose names are not valid UTF-8 are dropped even when the pattern is "*"; each remaining
// match carries both its name and its full path.
TEST(GlobalCaches, GlobMatchesSkipNamesThatAreNotUtf8) {
  TempTree tree;
  tree.dir("c/ok");
  tree.dir("c/bad\xff");
  const auto matches = glob_directory_matches(fs::directory_iterator(tree / "c"), NamePattern("*"));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].name, "ok");
  EXPECT_EQ(matches[0].path, tree / "c/ok");
}

// Any mix of upper and lower case maps to its level; everything else, including an empty word, a
// leading space or non-ASCII bytes, falls back to Medium.
TEST(RiskLevel, RuleWordsMapAfterFullUpperCasing) {
  const std::pair<const char*, RiskLevel> cases[] = {
      {"low", RiskLevel::Low},           {"Low", RiskLevel::Low},
      {"LOW", RiskLevel::Low},           {"lOw", RiskLevel::Low},
      {"high", RiskLevel::High},         {"HiGh", RiskLevel::High},
      {"medium", RiskLevel::Medium},     {"MEDIUM", RiskLevel::Medium},
      {"", RiskLevel::Medium},           {"hihg", RiskLevel::Medium},
      {" low", RiskLevel::Medium},       {"low\xff", RiskLevel::Medium},
      {"lo\xc5\xb5", RiskLevel::Medium},
  };
  for (const auto& [word, level] : cases)
    EXPECT_EQ(parse_risk_level(word), level) << word;
}

// Changes $HOME for one test and puts it back afterwards.
class HomeFolder : public ::testing::Test {
 protected:
  void set_home(const std::string& home) const { home_.set(home); }

 private:
  testing::ScopedEnv home_{"HOME"};
};

// Only a leading "~", alone or followed by "/" or "\", is replaced; "~user" and a "~" later in the
// path stay as written, and an empty path stays empty.
TEST_F(HomeFolder, TildeExpandsOnlyAloneOrBeforeASeparator) {
  set_home("/home/tester");
  EXPECT_EQ(expand_tilde("~"), "/home/tester");
  EXPECT_EQ(expand_tilde("~/.cache"), "/home/tester/.cache");
  EXPECT_EQ(expand_tilde("~\\AppData"), "/home/tester\\AppData");
  EXPECT_EQ(expand_tilde("~user/.cache"), "~user/.cache");
  EXPECT_EQ(expand_tilde("/opt/~/x"), "/opt/~/x");
  EXPECT_EQ(expand_tilde(""), "");
}

// A home path that is not valid UTF-8 gives no home text, and tilde paths then stay unexpanded
// rather than failing.
TEST_F(HomeFolder, HomeThatIsNotUtf8LeavesPathsAsWritten) {
  set_home("/home/\xff");
  EXPECT_EQ(home_dir_text(), std::nullopt);
  EXPECT_EQ(expand_tilde("~/.cache"), "~/.cache");
}

// With HOME unset, and again with HOME set to an empty string, home_dir_text falls back to the
// password entry of the effective user. The fixture still puts HOME back afterwards.
TEST_F(HomeFolder, WithoutHomeThePasswordDatabaseAnswers) {
  ASSERT_EQ(::unsetenv("HOME"), 0);
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(home_dir_text(), std::string(user->pw_dir));
  set_home("");
  EXPECT_EQ(home_dir_text(), std::string(user->pw_dir));
}

// "~" and "~/.cache" resolve to the temporary home, while "~.cache" is not expanded, finds nothing
// and still gets its own "searching" event.
TEST_F(HomeFolder, RulePathsWithATildeScanTheHomeFolder) {
  TempTree tree;
  tree.dir(".cache");
  set_home(tree.root().native());
  const auto run = scan(
      scan_input({{"c", {global_rule("~"), global_rule("~/.cache"), global_rule("~.cache")}}}));
  EXPECT_EQ(run.location_paths(),
            (std::vector<std::string>{tree.root().native(), (tree / ".cache").native()}));
  // Index 5 is the third "searching": before it come started, then searching and found for "~",
  // then searching and found for "~/.cache".
  EXPECT_EQ(run.ordered_texts()[5], searching_text("~.cache", 3));
}

}  // namespace
}  // namespace kestrum
