// The third phase of a scan: project artifacts found by walking the project folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "platform/walker.hpp"
#include "scan_fixtures.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::artifact_rule;
using testing::kCompletedText;
using testing::scan;
using testing::scan_input;
using testing::ScanRun;
using testing::searching_text;
using testing::started_text;
using testing::TempTree;

using Indicators = std::optional<std::vector<std::string>>;

// Indicator list shared by the tests whose rules accept a folder only when a package.json lies
// beside it.
const Indicators kPackageJson = std::vector<std::string>{"package.json"};

// Runs one scan whose only search is `project`, with `rules` as the project rules and an empty
// first argument to scan_input; five levels and no exclude patterns unless a test passes others.
ScanRun scan_project(const fs::path& project, std::vector<ProjectArtifactRule> rules,
                     std::uint32_t max_depth = 5, std::vector<std::string> excludes = {}) {
  return scan(scan_input({}, std::move(rules)), std::vector<fs::path>{project}, max_depth,
              std::move(excludes));
}

// The paths found, relative to `root`, in the order found.
std::vector<std::string> found_below(const ScanRun& run, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& location : run.result.locations) {
    // lexically_relative works on spellings alone, so a location spelled under a different root,
    // or lying outside it, comes back beginning with "..".
    out.push_back(location.path.lexically_relative(root).native());
  }
  return out;
}

// The folder found is not entered, so the package.json and the node_modules inside it give no
// second location: exactly one "found" event comes between "searching" and "completed".
TEST(ProjectSearch, MatchBesideItsIndicatorIsReportedAndNotEntered) {
  TempTree tree;
  tree.file("p/app/package.json");
  tree.file("p/app/node_modules/dep/package.json");
  tree.dir("p/app/node_modules/dep/node_modules");
  auto rule = artifact_rule("node_modules", kPackageJson, "Node modules");
  rule.can_regenerate = "npm install";

  const auto run = scan_project(tree / "p", {rule});
  const std::string path = (tree / "p/app/node_modules").native();
  // The found event carries size 0, since sizes arrive in separate sizeCalculated events that
  // ordered_texts leaves out; projectRoot "app" is the first component below the project folder,
  // and canRegenerate and indicators are taken from the rule.
  const std::string location =
      R"({"path":")" + path +
      R"(","name":"Node modules","risk":"MEDIUM","description":"Build output","size":0,)"
      R"("exists":true,"requiresElevation":false,"preserveRoot":false,"pattern":"node_modules",)"
      R"("globPattern":false,"canRegenerate":"npm install","indicators":["package.json"],)"
      R"("projectRoot":"app","category":"project"})";
  // started_text(1) counts the project paths given and the 1 in searching_text numbers this
  // search, as TheSameProjectTwice and MissingProjects show with other numbers.
  EXPECT_EQ(run.ordered_texts(),
            (std::vector<std::string>{started_text(1), searching_text((tree / "p").native(), 1),
                                      R"({"type":"found","location":)" + location + "}",
                                      kCompletedText}));
}

TEST(ProjectSearch, IndicatorsDecideWhichRuleAcceptsAndTheFirstAcceptingRuleWins) {
  TempTree tree;
  tree.file("p/rust/Cargo.toml");
  tree.dir("p/rust/target");
  tree.file("p/java/pom.xml");
  tree.dir("p/java/target");
  tree.dir("p/bare/target/inner/target");  // no indicator anywhere: walked into, never matched
  // java/target fails the Cargo rule for want of a Cargo.toml, is accepted by Maven and is never
  // offered to Later, so no location appears twice; rust/target is taken by Cargo first.
  const auto run = scan_project(tree / "p", {artifact_rule("target", {{"Cargo.toml"}}, "Cargo"),
                                             artifact_rule("target", {{"pom.xml"}}, "Maven"),
                                             artifact_rule("target", {{"pom.xml"}}, "Later")});
  std::vector<std::string> found;
  for (const auto& location : run.result.locations) {
    found.push_back(location.path.lexically_relative(tree / "p").native() + "=" + location.name);
  }
  // Sorted because the relative order of the rust and java branches follows the walk, which this
  // test does not pin.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"java/target=Maven", "rust/target=Cargo"}));
}

TEST(ProjectSearch, EmptyIndicatorListNeverAcceptsAndAbsentListAcceptsOnTheName) {
  TempTree tree;
  tree.dir("p/a/build");
  tree.file("p/a/build.gradle");
  // An indicator list that is present but empty has no name that could be found beside the folder,
  // so build is rejected even with build.gradle next to it.
  const auto none = scan_project(tree / "p", {artifact_rule("build", std::vector<std::string>{})});
  EXPECT_TRUE(none.result.locations.empty());
  // With std::nullopt no indicator is asked for, so the name alone decides.
  const auto any = scan_project(tree / "p", {artifact_rule("build", std::nullopt)});
  EXPECT_EQ(found_below(any, tree / "p"), std::vector<std::string>{"a/build"});
}

TEST(ProjectSearch, IndicatorsAreLookedUpWithLinksFollowed) {
  TempTree tree;
  tree.file("real/package.json");
  // A link to an existing file counts as the indicator, because the lookup follows it.
  tree.symlink("p/a/package.json", tree / "real/package.json");
  tree.dir("p/a/node_modules");
  // A dangling link named package.json does not count: following it finds nothing, so
  // p/b/node_modules is not reported.
  tree.symlink("p/b/package.json", tree / "nowhere");
  tree.dir("p/b/node_modules");
  const auto run = scan_project(tree / "p", {artifact_rule("node_modules", kPackageJson)});
  EXPECT_EQ(found_below(run, tree / "p"), std::vector<std::string>{"a/node_modules"});
}

TEST(ProjectSearch, IndicatorHoldingANulByteNamesNothing) {
  // The system would read the indicator only up to the NUL, as "package.json", which is there.
  TempTree tree;
  tree.file("p/a/package.json");
  tree.dir("p/a/node_modules");
  // The length 14 keeps the embedded NUL and the trailing x: 12 characters of package.json, then
  // the NUL, then x.
  const Indicators cut = std::vector<std::string>{std::string("package.json\0x", 14)};
  // The second project is the artifact folder itself, whose indicator is looked up beside it in
  // p/a, where package.json does exist; neither search may accept.
  for (const fs::path& project : {tree / "p", tree / "p/a/node_modules"}) {
    EXPECT_TRUE(
        scan_project(project, {artifact_rule("node_modules", cut)}).result.locations.empty())
        << project;
  }
}

TEST(ProjectSearch, SkippedNamesAreNeverEnteredEvenWhenARuleNamesThem) {
  TempTree tree;
  tree.dir("p/.git/node_modules");
  tree.file("p/.git/package.json");
  tree.dir("p/.hg");
  tree.dir("p/src/.svn/node_modules");
  tree.file("p/src/__pycache__");
  tree.dir("p/src/.DS_Store/node_modules");
  tree.file("p/src/package.json");
  // These rules name .git, node_modules and __pycache__ with no indicators, so only the skipping
  // keeps .git itself and the node_modules folders inside .git, .svn and .DS_Store out of the
  // result.
  const auto run = scan_project(
      tree / "p", {artifact_rule(".git", std::nullopt), artifact_rule("node_modules", std::nullopt),
                   artifact_rule("__pycache__", std::nullopt)});
  EXPECT_TRUE(run.result.locations.empty());
}

TEST(ProjectSearch, ExcludePatternsKeepFoldersOutWholeAndPassFilesOver) {
  TempTree tree;
  tree.dir("p/vendor-old/lib/node_modules");
  tree.dir("p/keep/node_modules");
  // A file whose name matches the exclude pattern is passed over and gives no location.
  tree.file("p/vendor-notes");
  const auto run =
      scan_project(tree / "p", {artifact_rule("node_modules", std::nullopt)}, 5, {"vendor-*"});
  EXPECT_EQ(found_below(run, tree / "p"), std::vector<std::string>{"keep/node_modules"});
}

TEST(ProjectSearch, GlobRulesMatchNamesAsPatterns) {
  TempTree tree;
  tree.dir("p/cmake-build-debug");
  tree.dir("p/cmake-build-release/cmake-build-inner");
  // Not matched: the pattern needs a hyphen after build, and cmake-build has none.
  tree.dir("p/cmake-build");
  auto rule = artifact_rule("cmake-build-*", std::nullopt, "CMake");
  rule.glob_pattern = true;
  // cmake-build-release is taken and not entered, so cmake-build-inner inside it is not reported
  // although its name matches.
  const auto run = scan_project(tree / "p", {rule});
  auto found = found_below(run, tree / "p");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"cmake-build-debug", "cmake-build-release"}));
  for (const auto& location : run.result.locations) {
    EXPECT_TRUE(location.globPattern);
    EXPECT_EQ(location.pattern, "cmake-build-*");
    // Both locations lie directly in the project folder, so the first component below it, their
    // projectRoot, is their own name.
    EXPECT_EQ(location.projectRoot, location.path.filename().native());
  }
}

TEST(ProjectSearch, ProjectFolderNamedLikeAnArtifactIsTheLocationItself) {
  TempTree tree;
  tree.file("target/debug/app");
  tree.file("target/target/x");
  tree.file("Cargo.toml");
  // The project folder is itself named target with Cargo.toml beside it, so it is the location;
  // target/target inside it is not reported because a location is not entered.
  const auto run = scan_project(tree / "target", {artifact_rule("target", {{"Cargo.toml"}})});
  ASSERT_EQ(run.result.locations.size(), 1u);
  EXPECT_EQ(run.result.locations[0].path, tree / "target");
  // projectRoot has no value here because no component lies between the project folder and the
  // location.
  EXPECT_FALSE(run.result.locations[0].projectRoot);
}

TEST(ProjectSearch, ProjectFolderWithASkippedOrExcludedNameSendsOnlyItsSearching) {
  TempTree tree;
  tree.dir(".git/node_modules");
  tree.dir("old/node_modules");
  const std::vector<ProjectArtifactRule> rules{artifact_rule("node_modules", std::nullopt)};
  // .git is a skipped name and old matches the exclude pattern, so each search sends its searching
  // event and then nothing before completed.
  for (const auto& [project, excludes] : std::vector<std::pair<fs::path, std::vector<std::string>>>{
           {tree / ".git", {}}, {tree / "old", {"old"}}}) {
    const auto run = scan_project(project, rules, 5, excludes);
    EXPECT_EQ(run.texts(),
              (std::vector<std::string>{started_text(1), searching_text(project.native(), 1),
                                        kCompletedText}));
  }
}

TEST(ProjectSearch, LinksAreNeitherReportedNorEntered) {
  TempTree tree;
  tree.dir("outside/node_modules");
  tree.dir("p/real/node_modules");
  // A link named node_modules is not reported, though its target is a real node_modules folder.
  tree.symlink("p/linked_modules/node_modules", tree / "outside/node_modules");
  // A link to a folder is not entered, so outside/node_modules is not reached through it.
  tree.symlink("p/linked_project", tree / "outside");
  const auto run = scan_project(tree / "p", {artifact_rule("node_modules", std::nullopt)});
  EXPECT_EQ(found_below(run, tree / "p"), std::vector<std::string>{"real/node_modules"});
}

TEST(ProjectSearch, ProjectPathThatIsALinkIsWalkedThroughTheLink) {
  TempTree tree;
  tree.dir("real/app/node_modules");
  tree.symlink("link", tree / "real");
  const auto run = scan_project(tree / "link", {artifact_rule("node_modules", std::nullopt)});
  // The link given as the project is followed, and locations keep the spelling through the link
  // rather than through real.
  EXPECT_EQ(run.location_paths(),
            std::vector<std::string>{(tree / "link/app/node_modules").native()});
}

TEST(ProjectSearch, MaximumDepthBoundsTheLevelsExamined) {
  TempTree tree;
  tree.dir("p/target");
  tree.dir("p/a/target");
  tree.dir("p/a/b/target");
  const std::vector<ProjectArtifactRule> rules{artifact_rule("target", std::nullopt)};
  // With depth 0 nothing below p is looked at, so p/target is not found.
  EXPECT_TRUE(scan_project(tree / "p", rules, 0).result.locations.empty());
  EXPECT_EQ(found_below(scan_project(tree / "p", rules, 1), tree / "p"),
            std::vector<std::string>{"target"});
  // Depth 2 reaches a/target; b/target at level three stays beyond it.
  auto two = found_below(scan_project(tree / "p", rules, 2), tree / "p");
  std::sort(two.begin(), two.end());
  EXPECT_EQ(two, (std::vector<std::string>{"a/target", "target"}));
  // With depth 0 the project folder itself is still examined.
  EXPECT_EQ(scan_project(tree / "p/target", rules, 0).result.locations.size(), 1u);
}

TEST(ProjectSearch, MissingProjectsAreSilentFilesSendSearchingOnly) {
  TempTree tree;
  tree.file("notes.txt");
  // Neither path gives a location: the missing one sends nothing at all, and a file is never a
  // location, even when a rule names it.
  const auto run = scan(scan_input({}, {artifact_rule("notes.txt", std::nullopt)}),
                        std::vector<fs::path>{tree / "missing", tree / "notes.txt"});
  // started_text(2) counts both paths given, yet the search of notes.txt is numbered 1, since the
  // missing path sent no searching event.
  EXPECT_EQ(run.texts(), (std::vector<std::string>{started_text(2),
                                                   searching_text((tree / "notes.txt").native(), 1),
                                                   kCompletedText}));
}

TEST(ProjectSearch, TheSameProjectTwiceIsSearchedTwice) {
  TempTree tree;
  tree.dir("p/a/target");
  const auto run = scan(scan_input({}, {artifact_rule("target", std::nullopt)}),
                        std::vector<fs::path>{tree / "p", tree / "p"});
  // The two searches are not merged, so the one artifact is reported once per search.
  EXPECT_EQ(found_below(run, tree / "p"), (std::vector<std::string>{"a/target", "a/target"}));
  // Index 3 follows started, the first searching and its found; the second search carries number
  // 2.
  EXPECT_EQ(run.ordered_texts()[3], searching_text((tree / "p").native(), 2));
}

TEST(ProjectSearch, NamesThatAreNotUtf8AreTestedAsTheEmptyText) {
  TempTree tree;
  tree.dir("p/bad\xff/target");
  tree.dir("p/\xfe");
  tree.file("p/marker");  // beside the entries below p, not beside p itself
  auto star = artifact_rule("*", {{"marker"}}, "Anything");
  star.glob_pattern = true;
  // The exact rule never matches the bad names; the "*" rule takes the first folder it meets.
  const auto exact = scan_project(tree / "p", {artifact_rule("target", std::nullopt)});
  ASSERT_EQ(exact.result.locations.size(), 1u);
  EXPECT_EQ(exact.result.locations[0].path, tree / "p/bad\xff/target");
  EXPECT_FALSE(exact.result.locations[0].projectRoot);  // "bad\xff" is no text
  // Such a location is in the result, but its "found" event cannot be written.
  EXPECT_EQ(exact.texts().size(), 4u);  // started, searching, sizeCalculated, completed

  // Both folders directly below p have marker beside them and names tested as the empty text,
  // which "*" matches; the file marker is never a location, so the count is 2.
  const auto any = scan_project(tree / "p", {star});
  EXPECT_EQ(any.result.locations.size(), 2u);
}

TEST(ProjectSearch, FolderThatCannotBeListedIsReportedAsAnErrorAndTheWalkGoesOn) {
  // Mode 0 keeps only an unprivileged process out, so under a privileged one there is nothing to
  // show and the test returns.
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.dir("p/locked/target");
  tree.file("p/locked_artifact/Cargo.toml");
  tree.dir("p/locked_artifact/target/inside");
  tree.dir("p/open/target");
  ASSERT_EQ(::chmod((tree / "p/locked").c_str(), 0), 0);
  // Only the artifact folder is locked here; since a location is never entered, its contents are
  // never listed and no error comes from it.
  ASSERT_EQ(::chmod((tree / "p/locked_artifact/target").c_str(), 0), 0);
  const auto run = scan_project(tree / "p", {artifact_rule("target", std::nullopt)});

  // An artifact that cannot be listed is reported like any other, without a word on it.
  auto found = found_below(run, tree / "p");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"locked_artifact/target", "open/target"}));
  const std::string locked = (tree / "p/locked").native();
  std::vector<std::string> errors;
  for (const std::string& text : run.ordered_texts()) {
    if (text.starts_with(R"({"type":"error")")) errors.push_back(text);
  }
  // Exactly one error, for p/locked, whose target is never seen.
  EXPECT_EQ(errors, std::vector<std::string>{R"({"type":"error","path":")" + locked +
                                             R"(","message":"IO error for operation on )" + locked +
                                             R"x(: Permission denied (os error 13)"})x"});
}

TEST(ProjectSearch, ProjectFolderThatCannotBeListedGivesOneError) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  tree.dir("p/target");
  ASSERT_EQ(::chmod((tree / "p").c_str(), 0), 0);
  const auto run = scan_project(tree / "p", {artifact_rule("target", std::nullopt)});
  const auto texts = run.ordered_texts();
  // Started, searching, the one error for p, completed: the folder that cannot be listed gives
  // nothing besides its error.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_TRUE(texts[2].starts_with(R"({"type":"error","path":")" + (tree / "p").native()));
}

// What the search told, in order: "found <path below root>" per "found" event and
// "error <message>" per "error" event.
std::vector<std::string> told(const ScanRun& run, const fs::path& root) {
  std::vector<std::string> out;
  // Events are read in the order they were sent; kinds other than Found and Error are passed over.
  for (const ScanEvent& event : run.events) {
    if (const auto* found = std::get_if<ScanEvent::Found>(&event.value)) {
      out.push_back("found " + found->location.path.lexically_relative(root).native());
    } else if (const auto* error = std::get_if<ScanEvent::Error>(&event.value)) {
      out.push_back("error " + error->message);
    }
  }
  return out;
}

// The same for one walk of the whole tree from top to bottom, which enters everything: the
// entries among `found` and every failure, in the order that walk meets them.
std::vector<std::string> one_walk(const fs::path& root, std::size_t max_depth,
                                  const std::set<std::string>& found) {
  // No rule stops this walk, so it also enters found folders; the order of its steps is the
  // reference order for the scan.
  DirectoryWalker walker(root.native(), max_depth);
  std::vector<std::string> out;
  for (;;) {
    const auto step = walker.next();
    if (step == DirectoryWalker::Step::End) return out;
    if (step == DirectoryWalker::Step::Error) {
      out.push_back("error " + walker.error().message());
    } else if (found.count(std::string(walker.relative_path())) > 0) {
      out.push_back("found " + std::string(walker.relative_path()));
    }
  }
}

// More projects than are walked ahead at once, with artifacts one and three levels below them,
// one directly in the project folder among them, files, and folders without any.
void build_many_projects(const TempTree& tree, int count) {
  // This package.json makes p/node_modules a location directly in the project folder.
  tree.file("p/package.json");
  tree.dir("p/node_modules/x");
  for (int i = 0; i < count; ++i) {
    const std::string project = "p/proj" + std::to_string(i);
    tree.file(project + "/package.json");
    tree.file(project + "/node_modules/x/index.js", 1);
    // Every third project also gets a nested package whose node_modules lies four levels below p,
    // inside the default depth of 5.
    if (i % 3 == 0) {
      tree.file(project + "/packages/a/package.json");
      tree.dir(project + "/packages/a/node_modules");
    }
    // Every fifth project gets folders with no artifact, and every seventh adds a loose file in p,
    // so the walk meets entries that give nothing.
    if (i % 5 == 0) tree.dir(project + "/src/deep/er");
    if (i % 7 == 0) tree.file("p/file" + std::to_string(i));
  }
}

TEST(ProjectSearch, ManyProjectsAreReportedInTheOrderOfOneWalk) {
  TempTree tree;
  constexpr int kProjects = 700;
  build_many_projects(tree, kProjects);
  const auto run = scan_project(tree / "p", {artifact_rule("node_modules", kPackageJson)});

  const auto found = found_below(run, tree / "p");
  std::set<std::string> expected{"node_modules"};
  for (int i = 0; i < kProjects; ++i) {
    const std::string project = "proj" + std::to_string(i);
    expected.insert(project + "/node_modules");
    if (i % 3 == 0) expected.insert(project + "/packages/a/node_modules");
  }
  // With 700 projects the expected set holds 1 + 700 + 234 = 935 paths, the 234 being i = 0, 3,
  // ..., 699.
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
  // Equal sizes on top of equal sets mean no path was reported twice.
  EXPECT_EQ(found.size(), expected.size());  // each once
  // The events and the locations come in the order of one walk.
  const auto order = one_walk(tree / "p", 5, expected);
  EXPECT_EQ(told(run, tree / "p"), order);
  std::vector<std::string> location_order;
  for (const std::string& path : found)
    location_order.push_back("found " + path);
  EXPECT_EQ(location_order, order);

  for (const CacheLocation& location : run.result.locations) {
    const std::string relative = location.path.lexically_relative(tree / "p").native();
    // For the top "node_modules", find returns npos and substr keeps the whole text, so its
    // projectRoot is its own name; for proj3/packages/a/node_modules it is proj3.
    EXPECT_EQ(location.projectRoot, relative.substr(0, relative.find('/'))) << relative;
  }
}

TEST(ProjectSearch, FailuresAmongManyProjectsComeInTheirPlaceInTheWalk) {
  if (!testing::runs_unprivileged()) return;
  TempTree tree;
  constexpr int kProjects = 400;
  build_many_projects(tree, kProjects);
  // proj1 gets no src folder from build_many_projects (1 % 5 is not 0), so the node_modules below
  // creates it; p/zz lies directly in the project folder.
  for (const char* locked : {"p/proj0/locked", "p/proj1/src/locked", "p/proj299/locked", "p/zz"}) {
    tree.dir(std::string(locked) + "/node_modules");
    // Each locked folder hides a node_modules that the scan cannot see.
    ASSERT_EQ(::chmod((tree / locked).c_str(), 0), 0);
  }
  const auto run = scan_project(tree / "p", {artifact_rule("node_modules", kPackageJson)});
  const auto found = found_below(run, tree / "p");
  const auto told_items = told(run, tree / "p");
  EXPECT_EQ(std::count_if(told_items.begin(), told_items.end(),
                          [](const std::string& item) { return item.starts_with("error "); }),
            4);
  // The errors must fall where one walk meets them, among the found events around them.
  EXPECT_EQ(told_items, one_walk(tree / "p", 5, std::set<std::string>(found.begin(), found.end())));
}

}  // namespace
}  // namespace kestrum
