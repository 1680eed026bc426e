// The two ways the rules file's values are read: straight into the records at the top level,
// in `project_artifacts` and `managed_caches`, and through a generic value inside a category.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rules/rules.hpp"
#include "rules/rules_test_files.hpp"

namespace kestrum {
namespace {

using testing::load_error;
using testing::load_rules_text;
using Texts = std::vector<std::string>;

// A record's lines with `key` set to `value` (an empty value leaves it empty); the other
// required keys hold sound values.
std::string record_lines(std::map<std::string, std::string> fields, const std::string& key,
                         const std::string& value, const std::string& indent) {
  // fields is taken by value, so setting key changes only this copy. A key outside the required
  // set is added, which lets a case try an unknown key. std::map iterates in sorted key order, so
  // the lines come out alphabetical rather than in the order the map was written.
  fields[key] = value;
  std::string lines;
  // first starts the list item with "- ", and later keys get two spaces to line up under it.
  // Example: indent "  " gives "  - description: d", then "    name: n", "    pattern: p" and "
  // risk: LOW".
  bool first = true;
  for (const auto& [name, text] : fields) {
    // An empty text leaves "key:" with nothing after it, which YAML reads as null.
    lines += indent + (first ? "- " : "  ") + name + ":" + (text.empty() ? "" : " " + text) + "\n";
    first = false;
  }
  return lines;
}

// These are the values each artifact record needs to load. Each case overrides one of them through
// record_lines.
const std::map<std::string, std::string> kRequiredArtifactFields = {
    {"pattern", "p"}, {"name", "n"}, {"risk", "LOW"}, {"description", "d"}};
// The same for a global rule inside a category, where path takes the place of pattern.
const std::map<std::string, std::string> kRequiredGlobalFields = {
    {"path", "~/p"}, {"name", "n"}, {"risk", "LOW"}, {"description", "d"}};

// Records in project_artifacts are read straight. A field that wants a text takes any scalar as
// written: a number, a boolean, ~, a null spelling, a tagged scalar or an anchored one all become
// their text, and a trailing comment is dropped. Optional fields read a null spelling or an empty
// value as absent. A boolean takes true or false in the case spellings shown, never yes, 1, a
// quoted text or a tag, because a tagged scalar reads as a quoted one.
TEST(RulesReading, StraightRecordsTakeScalarsAsWritten) {
  struct Case {
    std::string key;
    std::string value;
    // expect edits the default record into the expected one for a load that succeeds.
    std::function<void(ProjectArtifactRule&)> expect;  // empty: the load fails with `error`
    std::string error;
  };
  const Case cases[] = {
      {"name", "42", [](auto& r) { r.name = "42"; }, ""},
      {"name", "~", [](auto& r) { r.name = "~"; }, ""},
      {"name", "null", [](auto& r) { r.name = "null"; }, ""},
      {"name", "NULL # a comment", [](auto& r) { r.name = "NULL"; }, ""},
      {"name", "", [](auto& r) { r.name = ""; }, ""},
      {"name", "true", [](auto& r) { r.name = "true"; }, ""},
      {"name", "\"quoted # text\"", [](auto& r) { r.name = "quoted # text"; }, ""},
      {"name", "&anchor ~", [](auto& r) { r.name = "~"; }, ""},
      {"name", "[a]", {}, "invalid type: sequence, expected a string"},
      {"can_regenerate", "~", [](auto& r) { r.can_regenerate.reset(); }, ""},
      {"can_regenerate", "Null", [](auto& r) { r.can_regenerate.reset(); }, ""},
      {"can_regenerate", "", [](auto& r) { r.can_regenerate.reset(); }, ""},
      {"can_regenerate", "'~'", [](auto& r) { r.can_regenerate = "~"; }, ""},
      {"can_regenerate", "3.5", [](auto& r) { r.can_regenerate = "3.5"; }, ""},
      {"glob_pattern", "True", [](auto& r) { r.glob_pattern = true; }, ""},
      {"glob_pattern", "FALSE", [](auto& r) { r.glob_pattern = false; }, ""},
      {"glob_pattern", "yes", {}, "invalid type: string \"yes\", expected a boolean"},
      {"glob_pattern", "\"true\"", {}, "invalid type: string \"true\", expected a boolean"},
      {"glob_pattern", "1", {}, "invalid type: integer `1`, expected a boolean"},
      {"glob_pattern", "", {}, "invalid type: null, expected a boolean"},
      // A tagged scalar reads as a quoted one, whatever its tag.
      {"glob_pattern", "!!bool true", {}, "invalid type: string \"true\", expected a boolean"},
      {"can_regenerate", "!!null ~", [](auto& r) { r.can_regenerate = "~"; }, ""},
      {"name", "! 42", [](auto& r) { r.name = "42"; }, ""},
      {"indicators",
       "package.json",
       {},
       "invalid type: string \"package.json\", expected a sequence"},
      {"indicators", "[a, 1, ~, true, '']",
       [](auto& r) {
         r.indicators = Texts{"a", "1", "~", "true", ""};
       },
       ""},
      {"indicators", "~", [](auto& r) { r.indicators.reset(); }, ""},
      {"indicators", "[]", [](auto& r) { r.indicators = Texts{}; }, ""},
      {"indicators", "[[a]]", {}, "invalid type: sequence, expected a string"},
      {"unknown_key", "{any: [thing, {at: all}]}", [](auto&) {}, ""},
  };
  // A failure is matched by its prefix up to " at line", so the cases need not spell out each
  // value's line and column.
  for (const Case& c : cases) {
    const std::string yaml = "version: 2\nproject_artifacts:\n" +
                             record_lines(kRequiredArtifactFields, c.key, c.value, "  ");
    auto rules = load_rules_text(yaml);
    if (!c.expect) {
      ASSERT_FALSE(rules) << yaml;
      EXPECT_TRUE(rules.error().starts_with("Failed to parse rules YAML: " + c.error + " at line"))
          << rules.error();
      continue;
    }
    ASSERT_TRUE(rules) << yaml << rules.error();
    // The base record mirrors kRequiredArtifactFields, with glob_pattern false and both optionals
    // absent, so each expect sets only the field under test.
    ProjectArtifactRule expected{"p", "n", "LOW", "d", false, std::nullopt, std::nullopt};
    c.expect(expected);
    ASSERT_EQ(rules->project_artifacts.size(), 1u);
    EXPECT_EQ(rules->project_artifacts[0], expected) << yaml;
  }
}

// Inside a category, values pass through a generic YAML value, so a text field takes only a YAML
// string. A plain scalar that resolves to a number, boolean or null makes the record fail, and
// that drops the whole category while the other categories stay. A !!str tag, even on an empty
// scalar, gives a text. A boolean takes only a plain true or false, so yes, a quoted 'true' and
// !!bool true all fail.
TEST(RulesReading, InsideACategoryOnlyYamlStringsAreTexts) {
  struct Case {
    std::string key;
    std::string value;
    std::function<void(GlobalCacheRule&)> expect;  // empty: the category is dropped
  };
  const Case cases[] = {
      {"name", "42", {}},
      {"name", "\"42\"", [](auto& r) { r.name = "42"; }},
      {"name", "~", {}},
      {"name", "", {}},
      {"name", "'null'", [](auto& r) { r.name = "null"; }},
      {"name", "true", {}},
      {"name", "-1.5e3", {}},
      {"name", ".inf", {}},
      {"name", "0x1F", {}},
      {"name", "0o17", {}},
      {"name", "1_000", [](auto& r) { r.name = "1_000"; }},  // no number in the core schema
      {"name", "yes", [](auto& r) { r.name = "yes"; }},
      {"name", "v1.2", [](auto& r) { r.name = "v1.2"; }},
      {"name", "|\n        block", [](auto& r) { r.name = "block\n"; }},
      {"name", "!!str 42", [](auto& r) { r.name = "42"; }},
      {"name", "!!str", [](auto& r) { r.name = ""; }},  // tagged, so not null
      {"requires_elevation", "!!bool true", {}},
      {"requires_elevation", "yes", {}},
      {"requires_elevation", "TRUE", [](auto& r) { r.requires_elevation = true; }},
      {"requires_elevation", "'true'", {}},
      {"requires_elevation", "~", {}},
      {"recursive_scan", "true", [](auto& r) { r.recursive_scan = true; }},
      {"platforms", "win32", {}},
      {"platforms", "[linux, darwin]",
       [](auto& r) {
         r.platforms = Texts{"linux", "darwin"};
       }},
      {"platforms", "~", [](auto& r) { r.platforms.reset(); }},
      {"platforms", "[1]", {}},
      {"platforms", "['1']", [](auto& r) { r.platforms = Texts{"1"}; }},
      {"unknown_key", "[1, {2: 3}]", [](auto&) {}},
  };
  for (const Case& c : cases) {
    // The category other is sound. Its presence in every result shows that a failing record drops
    // only its own category.
    const std::string yaml =
        "version: 2\nother: {rules: [{path: ~/o, name: o, risk: LOW, description: o}]}\n"
        "tools:\n  rules:\n" +
        record_lines(kRequiredGlobalFields, c.key, c.value, "    ");
    auto rules = load_rules_text(yaml);
    ASSERT_TRUE(rules) << yaml << rules.error();
    EXPECT_EQ(rules->category_sections.count("other"), 1u) << "other categories stay";
    const auto found = rules->category_sections.find("tools");
    if (!c.expect) {
      EXPECT_EQ(found, rules->category_sections.end()) << yaml;
      continue;
    }
    ASSERT_NE(found, rules->category_sections.end()) << yaml;
    // The fields left unset keep their defaults, and these must equal what the loader gives for
    // absent optional keys.
    GlobalCacheRule expected;
    expected.path = "~/p";
    expected.name = "n";
    expected.risk = "LOW";
    expected.description = "d";
    c.expect(expected);
    ASSERT_EQ(found->second.rules.size(), 1u);
    EXPECT_EQ(found->second.rules[0], expected) << yaml;
  }
}

// Shows how each section and list reacts to empty, null and wrongly shaped values. An empty
// project_artifacts loads but a null one fails, while managed_caches accepts either. The managed
// rules list and a platforms list must be sequences. A fault in a record reports the position of
// the value that is wrong, or of the end of the record for a missing field.
TEST(RulesReading, SectionsAndListsOfRecords) {
  struct Case {
    const char* what;
    std::string yaml;
    std::string error;  // "(loaded)" when it loads
  };
  const Case cases[] = {
      {"project_artifacts left empty", "version: 2\nproject_artifacts:\n", "(loaded)"},
      {"project_artifacts written as null", "version: 2\nproject_artifacts: ~\n",
       "Failed to parse rules YAML: invalid type: null, expected a sequence at line 2 column 20"},
      {"an artifact rule left empty", "version: 2\nproject_artifacts:\n  -\n",
       "Failed to parse rules YAML: missing field `pattern` at line 4 column 1"},
      {"an artifact rule that is a text", "version: 2\nproject_artifacts: [node_modules]\n",
       "Failed to parse rules YAML: invalid type: string \"node_modules\", expected struct "
       "ProjectArtifactRule at line 2 column 21"},
      {"managed_caches left empty", "version: 2\nmanaged_caches:\n", "(loaded)"},
      {"managed_caches written as null", "version: 2\nmanaged_caches: null\n", "(loaded)"},
      {"managed_caches as a list of rules",
       "version: 2\nmanaged_caches:\n  - {name: D, strategy: docker, risk: LOW, description: d}\n",
       "Failed to parse rules YAML: invalid type: sequence, expected struct ManagedCacheSection at "
       "line 3 column 3"},
      {"managed rules written as null", "version: 2\nmanaged_caches:\n  rules: ~\n",
       "Failed to parse rules YAML: invalid type: null, expected a sequence at line 3 column 10"},
      {"a managed rule without its strategy",
       "version: 2\nmanaged_caches:\n  rules:\n    - {name: D, risk: LOW, description: d}\n",
       "Failed to parse rules YAML: missing field `strategy` at line 4 column 7"},
      {"a managed rule with one platform as a text",
       "version: 2\nmanaged_caches:\n  rules:\n    - {name: D, strategy: docker, risk: LOW, "
       "description: d, platforms: win32}\n",
       "Failed to parse rules YAML: invalid type: string \"win32\", expected a sequence at line 4 "
       "column 73"},
      {"an artifact glob_pattern of yes",
       "version: 2\nproject_artifacts:\n  - {pattern: p, name: n, risk: LOW, description: d, "
       "glob_pattern: yes}\n",
       "Failed to parse rules YAML: invalid type: string \"yes\", expected a boolean at line 3 "
       "column 68"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(load_error(c.yaml), c.error) << c.what;

  // A managed section with only a name and a description loads with no managed rules.
  auto managed =
      load_rules_text("version: 2\nmanaged_caches:\n  name: Managed\n  description: x\n");
  ASSERT_TRUE(managed) << managed.error();
  EXPECT_TRUE(managed->managed_rules.empty());
}

// version must fit an unsigned 32-bit integer. +2 and 0x2 read as 2, while a quoted, fractional,
// negative, oversized, null or list value fails at the value's position, column 10. A value that
// fits but is not 2 passes this step and fails later at the version check, as the largest 32-bit
// value shows.
TEST(RulesReading, Version) {
  struct Case {
    std::string value;
    std::string error;  // empty: version 2 was read
  };
  const Case cases[] = {
      {"2", ""},
      {"+2", ""},
      {"0x2", ""},
      {"\"2\"",
       "invalid type: string \"2\", expected an unsigned 32-bit integer at line 1 column 10"},
      {"2.0",
       "invalid type: floating point `2.0`, expected an unsigned 32-bit integer at line 1 "
       "column 10"},
      {"-1",
       "invalid value: integer `-1`, expected an unsigned 32-bit integer at line 1 column 10"},
      {"4294967296",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer at "
       "line 1 column 10"},
      {"99999999999999999999999",
       "invalid value: integer `99999999999999999999999`, expected an "
       "unsigned 32-bit integer at line 1 column 10"},
      {"~", "invalid type: null, expected an unsigned 32-bit integer at line 1 column 10"},
      {"[2]", "invalid type: sequence, expected an unsigned 32-bit integer at line 1 column 10"},
  };
  for (const Case& c : cases) {
    // A lone version line of 2 loads, so load_error returns "(loaded)".
    const std::string error = load_error("version: " + c.value + "\n");
    EXPECT_EQ(error, c.error.empty() ? "(loaded)" : "Failed to parse rules YAML: " + c.error)
        << c.value;
  }
  EXPECT_EQ(load_error("version: 4294967295\n"),
            "Failed to parse rules YAML: Unsupported cache rules version: 4294967295. Expected "
            "version 2.");
}

// Quoted keys set the declared fields just as plain ones do. Other spellings, among them VERSION,
// Managed_caches and the null key ~, are categories. VERSION holds a number and is dropped, while
// the two empty mappings convert.
TEST(RulesReading, KeysAreComparedExactly) {
  // Quoted keys name the same fields; other spellings name categories.
  auto rules = load_rules_text(
      "\"version\": 2\n'project_artifacts': []\nVERSION: 2\nManaged_caches: {}\n~: {}\n");
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(rules->category_sections.count("Managed_caches"), 1u);
  EXPECT_EQ(rules->category_sections.count("~"), 1u);
  EXPECT_EQ(rules->category_sections.count("VERSION"), 0u);  // a number is no section
}

}  // namespace
}  // namespace kestrum
