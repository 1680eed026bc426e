/*
 * Checks load_cache_rules and the test helpers built on it: which message wins when a file fails
 * at more than one step, what an empty or minimal file loads to, how categories that do not
 * convert are dropped, how repeated keys are treated, and that make_scan_input makes a deep copy
 * of the rules. Error texts are compared whole, so any change in wording, in line and column
 * numbers or in the order of the checks fails here. load_error returns the message of a failed
 * load, or "(loaded)" when the load succeeds. load_rules_text returns the result itself, which
 * converts to false on failure and then holds error().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rules/rules.hpp"
#include "rules/rules_test_files.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using testing::load_error;
using testing::load_rules_text;

// Reading is the first step. A missing path and a folder both fail with the system's message, and
// bytes that are not UTF-8 are rejected before any YAML is parsed, so the broken flow sequence at
// the end of the third text is never reported.
TEST(RulesLoader, ReadFailuresComeFirst) {
  // tree / name builds a path inside the temporary folder without creating it, while tree.dir
  // gives a folder that exists, as the "Is a directory" message shows.
  const testing::TempTree tree;
  auto missing = load_cache_rules(tree / "absent.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to read rules file: No such file or directory (os error 2)");

  auto folder = load_cache_rules(tree.dir("rules"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read rules file: Is a directory (os error 21)");

  // Not UTF-8, even though the YAML is otherwise broken as well.
  EXPECT_EQ(load_error("version: 2\nname: caf\xe9\n[[["),
            "Failed to read rules file: invalid utf-8 sequence of 1 bytes from index 20");
}

// Each case has faults at more than one step, and the expected message shows which step reports
// first. An empty stream comes first. Record and syntax faults are reported by whichever comes
// first in the text. A second document or a root that is not a mapping is reported before the
// version check. The version is checked only after everything else has passed, so a missing
// version, including an empty document, reads as 0 and fails there.
TEST(RulesLoader, ErrorsInTheOrderOfTheSteps) {
  // what is printed beside a failing expectation so the output shows which case broke.
  struct Case {
    const char* what;
    std::string yaml;
    std::string error;
  };
  // Example: "version: 3" with a sound body reaches the version check and fails with 3, but
  // "version: 1" with an artifact missing its pattern fails on that record first.
  const Case cases[] = {
      {"empty file", "",
       "Failed to parse rules YAML: no YAML document found: the file is empty or holds only "
       "comments"},
      {"only comments", "# nothing here\n   \n# still nothing\n",
       "Failed to parse rules YAML: no YAML document found: the file is empty or holds only "
       "comments"},
      {"an empty document", "---\n",
       "Failed to parse rules YAML: Unsupported cache rules version: 0. Expected version 2."},
      {"no version", "tools:\n  rules: []\n",
       "Failed to parse rules YAML: Unsupported cache rules version: 0. Expected version 2."},
      {"version 3, otherwise sound", "version: 3\nproject_artifacts: []\n",
       "Failed to parse rules YAML: Unsupported cache rules version: 3. Expected version 2."},
      {"a record fault before the version", "version: 1\nproject_artifacts:\n  - name: x\n",
       "Failed to parse rules YAML: missing field `pattern` at line 3 column 5"},
      {"a record fault before a later syntax fault",
       "version: 2\nproject_artifacts: ~\ntools: [1, 2\n",
       "Failed to parse rules YAML: invalid type: null, expected a sequence at line 2 column 20"},
      {"a syntax fault before the version", "version: 3\ntools: {a: 1\n",
       "Failed to parse rules YAML: syntax error: missing comma in flow mapping at line 3 column "
       "1"},
      {"a syntax fault behind all the records", "version: 2\nnote: 1\n]\n",
       "Failed to parse rules YAML: syntax error: flow sequence with invalid extra closing bracket "
       "at line 3 column 1"},
      {"a syntax fault after the document", "version: 2\n...\n]\n",
       "Failed to parse rules YAML: syntax error: flow sequence with invalid extra closing bracket "
       "at line 3 column 1"},
      {"two sound documents", "version: 2\n---\nversion: 2\n",
       "Failed to parse rules YAML: only one document is allowed, but a second one begins at "
       "line 2 column 1"},
      {"two documents, the first of version 3", "version: 3\n---\nversion: 2\n",
       "Failed to parse rules YAML: only one document is allowed, but a second one begins at "
       "line 2 column 1"},
      {"a root that is no mapping", "- version: 2\n",
       "Failed to parse rules YAML: invalid type: sequence, expected struct CacheRulesRaw at line "
       "1 column 1"},
      {"a root written as null", "~\n",
       "Failed to parse rules YAML: invalid type: null, expected struct CacheRulesRaw at line 1 "
       "column 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(load_error(c.yaml), c.error) << c.what;
}

// A file holding only the version loads to a default CacheRules: no artifacts, no managed rules
// and no categories.
TEST(RulesLoader, OnlyVersionGivesEmptyRules) {
  auto rules = load_rules_text("version: 2\n");
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(*rules, CacheRules{});
}

// Sets every field of each of the three record kinds and compares the result with a hand-built
// CacheRules. The name and description under managed_caches do not appear in the result at all.
TEST(RulesLoader, ReadsEveryRecordField) {
  auto rules = load_rules_text(R"(
version: 2
project_artifacts:
  - pattern: "cmake-build-*"
    name: CMake build
    risk: LOW
    description: Build tree
    glob_pattern: true
    indicators: [CMakeLists.txt]
    can_regenerate: Rebuild
managed_caches:
  name: ignored
  description: ignored as well
  rules:
    - name: Docker
      strategy: docker
      risk: MEDIUM
      description: Images
      platforms: [linux, darwin]
tools:
  name: Tools
  description: Tool caches
  rules:
    - path: ~/.cache/tool
      name: Tool
      risk: HIGH
      description: Tool cache
      platforms: [linux]
      requires_elevation: true
      preserve_root: true
      glob_pattern: false
      recursive_scan: true
)");
  ASSERT_TRUE(rules) << rules.error();
  CacheRules expected;
  // The braced values follow the order of ProjectArtifactRule: pattern, name, risk, description,
  // glob_pattern, indicators, can_regenerate.
  expected.project_artifacts.push_back({"cmake-build-*", "CMake build", "LOW", "Build tree", true,
                                        std::vector<std::string>{"CMakeLists.txt"}, "Rebuild"});
  expected.managed_rules.push_back(
      {"Docker", "docker", "MEDIUM", "Images", std::vector<std::string>{"linux", "darwin"}});
  // The four trailing booleans of the global rule are requires_elevation, preserve_root,
  // glob_pattern and recursive_scan, matching true, true, false, true in the YAML.
  expected.category_sections["tools"] =
      CategorySection{"Tools",
                      "Tool caches",
                      {{"~/.cache/tool", "Tool", "HIGH", "Tool cache",
                        std::vector<std::string>{"linux"}, true, true, false, true}}};
  EXPECT_EQ(*rules, expected);
}

// Every top-level key other than the three declared ones is a category. One whose value does not
// convert is left out with no error: a list, a text, a number, a section in which one rule lacks
// its path, and Version, whose value is a number. Empty, null and rules-less sections still
// convert, each with an empty rule list.
TEST(RulesLoader, CategoriesThatDoNotConvertAreDroppedSilently) {
  auto rules = load_rules_text(R"(
version: 2
good:
  rules:
    - {path: ~/a, name: A, risk: LOW, description: a}
a_list: [1, 2]
a_note: This file lists caches.
a_number: 7
empty_section:
null_section: ~
no_rules: {name: Nothing yet}
lacks_path:
  rules:
    - {path: ~/b, name: B, risk: LOW, description: b}
    - {name: C, risk: LOW, description: c}
Version: 2
)");
  ASSERT_TRUE(rules) << rules.error();
  // The keys are sorted before the comparison because nothing is assumed about the map's order of
  // iteration.
  std::vector<std::string> keys;
  for (const auto& [key, section] : rules->category_sections)
    keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"empty_section", "good", "no_rules", "null_section"}));
  EXPECT_EQ(rules->category_sections.at("no_rules").name, "Nothing yet");
  EXPECT_TRUE(rules->category_sections.at("null_section").rules.empty());
}

// A repeated key is an error for the declared fields at the top level, in straight records and in
// the managed section, and for any key inside a category's value, even deep in undeclared parts.
// The same integer written in two spellings also counts as a repeat, but a text and a number do
// not. A repeated category key, and a repeat inside an undeclared key of a straight record, both
// load.
TEST(RulesLoader, RepeatedKeys) {
  struct Case {
    const char* what;
    std::string yaml;
    std::string error;  // "(loaded)" when the load succeeds
  };
  // artifact ends inside the first artifact record, so a line added at a four-space indent adds a
  // key to that same record.
  const std::string artifact = "version: 2\nproject_artifacts:\n  - pattern: a\n";
  const Case cases[] = {
      {"a declared top-level key", "version: 2\nversion: 2\n",
       "Failed to parse rules YAML: duplicate field `version` at line 2 column 1"},
      {"managed_caches twice", "version: 2\nmanaged_caches:\nmanaged_caches:\n",
       "Failed to parse rules YAML: duplicate field `managed_caches` at line 3 column 1"},
      {"a key of an artifact rule", artifact + "    pattern: b\n",
       "Failed to parse rules YAML: duplicate field `pattern` at line 4 column 5"},
      {"a key of the managed section",
       "version: 2\nmanaged_caches:\n  rules: []\n  description: x\n  rules: []\n",
       "Failed to parse rules YAML: duplicate field `rules` at line 5 column 3"},
      {"a key of a category's rule",
       "version: 2\ntools:\n  rules:\n    - {path: ~/a, name: A, name: B, risk: LOW, "
       "description: d}\n",
       "Failed to parse rules YAML: duplicate key \"name\" at line 4 column 28"},
      {"a key deep in an undeclared value of a category",
       "version: 2\ntools:\n  extra: {list: [{k: 1, 'k': 2}]}\n",
       "Failed to parse rules YAML: duplicate key \"k\" at line 3 column 25"},
      {"the same number written two ways in a category", "version: 2\ntools:\n  1: a\n  0x1: b\n",
       "Failed to parse rules YAML: duplicate key integer `0x1` at line 4 column 3"},
      {"a string and a number are different keys", "version: 2\ntools:\n  1: a\n  '1': b\n",
       "(loaded)"},
      {"undeclared keys of a straight record are skipped unread",
       artifact + "    name: n\n    risk: LOW\n    description: d\n    extra: {k: 1, k: 2}\n",
       "(loaded)"},
      {"a repeated category key", "version: 2\ntools: {}\ntools: {}\n", "(loaded)"},
      {"a repeated key before a syntax fault in the same category",
       "version: 2\ntools:\n  extra:\n    a: 1\n    a: 2\n    b: [1, 2\n",
       "Failed to parse rules YAML: duplicate key \"a\" at line 5 column 5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(load_error(c.yaml), c.error) << c.what;
}

// A repeated category keeps only its last occurrence. The third value, a text that would not
// convert, is replaced by the fourth, so the category survives with name Last.
TEST(RulesLoader, RepeatedCategoryKeepsTheLastOccurrence) {
  auto rules = load_rules_text(
      "version: 2\ntools:\n  name: First\ntools:\n  name: Second\ntools: not a section\n"
      "tools:\n  name: Last\n");
  ASSERT_TRUE(rules) << rules.error();
  ASSERT_EQ(rules->category_sections.count("tools"), 1u);
  EXPECT_EQ(rules->category_sections.at("tools").name, "Last");
}

// Loading the same text twice must give equal rules. The comparison is map equality, so it does
// not depend on the order in which the five categories are stored.
TEST(RulesLoader, TwoLoadsGiveEqualRules) {
  const std::string yaml =
      "version: 2\na: {name: A}\nb: {name: B}\nc: {name: C}\nd: {name: D}\ne: {name: E}\n";
  auto first = load_rules_text(yaml);
  auto second = load_rules_text(yaml);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);  // map equality, whatever the order of iteration
}

// make_scan_input pairs a copy of the rules with a platform text. The path is longer than any
// small-string buffer, so the text lives on the heap, and distinct data pointers show the copy
// owns its own storage.
TEST(ScanInput, IsADeepCopyOfTheRules) {
  auto loaded = load_rules_text(R"(
version: 2
project_artifacts:
  - {pattern: node_modules, name: Node modules, risk: LOW, description: packages,
     indicators: [package.json]}
tools:
  rules:
    - {path: ~/.cache/some/long/path/that/does/not/fit/a/small/string, name: T, risk: LOW,
       description: d, platforms: [linux]}
)");
  ASSERT_TRUE(loaded) << loaded.error();
  const CacheRules original = *loaded;
  ScanInput input = make_scan_input(*loaded, "linux");
  EXPECT_EQ(input.platform, "linux");
  EXPECT_EQ(input.rules, original);

  const GlobalCacheRule& loaded_rule = loaded->category_sections.at("tools").rules.at(0);
  GlobalCacheRule& copied_rule = input.rules.category_sections.at("tools").rules.at(0);
  EXPECT_NE(loaded_rule.path.data(), copied_rule.path.data());

  // A later load replacing the stored rules, or changes to the copy, leave the other alone.
  copied_rule.path[2] = 'X';
  // platforms and indicators are optionals. Changing them, adding a category and editing a
  // character in the copy must leave the loaded rules equal to their saved snapshot.
  copied_rule.platforms->push_back("win32");
  input.rules.project_artifacts.at(0).indicators->clear();
  input.rules.category_sections["added"] = {};
  EXPECT_EQ(*loaded, original);
  *loaded = CacheRules{};
  EXPECT_EQ(input.rules.project_artifacts.at(0).pattern, "node_modules");
}

}  // namespace
}  // namespace kestrum
