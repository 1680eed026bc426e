// The rules file is read as YAML 1.2 reads it: what is broken fails the load with the parser's
// message and place, and what is sound loads, in the forms a rules file is likely to hold.
#include <gtest/gtest.h>

#include <string>

#include "rules/rules.hpp"
#include "rules/rules_test_files.hpp"

namespace kestrum {
namespace {

using testing::load_error;
using testing::load_rules_text;

// Each broken text must fail with exactly this message, so any change to the parser's wording, or
// to how it counts lines and columns from 1, shows up here.
TEST(RulesYamlSyntax, BrokenYamlFailsTheLoad) {
  // `what` names the case in a failure message; `error` is the whole text that load_error must
  // return.
  struct Case {
    const char* what;
    std::string yaml;
    std::string error;
  };
  const Case cases[] = {
      // The quoted text must not swallow the rules and categories after it.
      {"a double quote left open in the middle of the file",
       "version: 2\ntools:\n  rules:\n    - path: ~/a\n      name: A\n      risk: LOW\n"
       "      description: \"Build output\n    - path: ~/b\n      name: B\n      risk: LOW\n"
       "      description: b\nother:\n  name: O\n",
       "Failed to parse rules YAML: syntax error: wrongly indented double-quoted scalar at line 7 "
       "column 20"},
      {"a single quote left open in the middle of the file",
       "version: 2\ntools:\n  name: 'Tools\nother:\n  name: O\n",
       "Failed to parse rules YAML: syntax error: wrongly indented single-quoted scalar at line 3 "
       "column 9"},
      {"a quote left open on the last line", "version: 2\ntools:\n  name: \"Tools\n",
       "Failed to parse rules YAML: syntax error: double-quoted scalar without closing quote at "
       "line 3 column 10"},
      {"a quote left open after lone carriage returns", "version: 2\rtools:\r  name: \"Tools\r",
       "Failed to parse rules YAML: syntax error: double-quoted scalar without closing quote at "
       "line 3 column 10"},
      {"a quote left open in a flow mapping", "version: 2\ntools: {name: 'Tools}\nother: {}\n",
       "Failed to parse rules YAML: syntax error: wrongly indented single-quoted scalar at line 2 "
       "column 15"},
      {"a directive without a document start", "%YAML 1.2\nversion: 2\n",
       "Failed to parse rules YAML: syntax error: a document after directives must begin with "
       "\"---\" at line 2 column 1"},
      {"a second document after a document end", "version: 2\n...\nversion: 2\n",
       "Failed to parse rules YAML: only one document is allowed, but a second one begins at "
       "line 3 column 1"},
      {"a file holding only a document end", "...\n",
       "Failed to parse rules YAML: no YAML document found: the file is empty or holds only "
       "comments"},
      {"a tab that indents", "version: 2\ntools:\n\tname: T\n",
       "Failed to parse rules YAML: syntax error: tab character may not be used as indentation at "
       "line 3 column 1"},
      {"a mapping inside a plain value", "version: 2\ntools:\n  name: a: b\n",
       "Failed to parse rules YAML: syntax error: invalid nested block mapping on the same line at "
       "line 3 column 10"},
  };
  // load_error returns "(loaded)" for a text that loads, so a broken case that wrongly loads fails
  // with that text shown in place of an error.
  for (const Case& c : cases)
    EXPECT_EQ(load_error(c.yaml), c.error) << c.what;
}

// Checks that each text loads and that its content reached the categories, not only that the load
// succeeded.
TEST(RulesYamlSyntax, SoundYamlLoads) {
  struct Case {
    const char* what;
    std::string yaml;
  };
  // Each holds the category `tools` named "T".
  const Case cases[] = {
      {"a document end before the document", "...\nversion: 2\ntools: {name: T}\n"},
      {"markers with comments and comments after the end",
       "--- # the rules\nversion: 2\ntools: {name: T}\n... # done\n# trailing\n"},
      {"a version directive", "%YAML 1.2\n---\nversion: 2\ntools: {name: T}\n"},
      {"lone carriage returns", "version: 2\rtools:\r  name: T\r"},
      {"carriage returns and line feeds", "version: 2\r\ntools:\r\n  name: T\r\n"},
      {"all three breaks mixed", "version: 2\ntools:\r  rules: []\r\n  name: T\n"},
      {"a flow value on the line after its key", "version: 2\ntools: {name:\n  T}\n"},
      {"a flow colon on the line after a quoted key", "version: 2\ntools: {\"name\"\n  : T}\n"},
      {"a flow colon after a comment", "version: 2\ntools: { \"name\" # the name\n  :T }\n"},
      {"explicit keys inside flow collections",
       "version: 2\ntools: {? name : T, extra: [? a : b]}\n"},
      {"plain scalars beginning with a question mark",
       "version: 2\ntools: {name: T, notes: [?x, a?b], ?odd: 1}\n"},
      {"a line holding only a tab", "version: 2\n\t\ntools:\n  name: T\n"},
      {"tabs after the indentation",
       "version: 2\ntools:\n  name:\tT\t\n  rules:\n  -\tpath: ~/a\n    name: A\n"
       "    risk: LOW\n    description:\td\n"},
      {"a comment right after a value", "version: 2 # the format\ntools: {name: T} # c\n"},
  };
  // Each case is loaded on its own, through a fresh temporary file.
  for (const Case& c : cases) {
    auto rules = load_rules_text(c.yaml);
    // An ASSERT returns from the whole test, so the first case that fails to load ends the run of
    // later cases; its load error is printed with its name.
    ASSERT_TRUE(rules) << c.what << ": " << rules.error();
    // category_sections is keyed by the category's key in the file ("tools"), while `name` holds
    // the value of its name field.
    const auto tools = rules->category_sections.find("tools");
    ASSERT_NE(tools, rules->category_sections.end()) << c.what;
    EXPECT_EQ(tools->second.name, "T") << c.what;
  }
}

// Syntax faults must reach the caller only through the returned error and must print nothing;
// capturing stderr around one failing load checks that.
TEST(RulesYamlSyntax, SyntaxFaultsStayOffStandardError) {
  ::testing::internal::CaptureStderr();
  // An unclosed double quote on the last line, as in the third broken case above.
  const std::string error = load_error("version: 2\ntools: {name: \"T\n");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Only the prefix is checked here; the place and the wording are covered by the first test.
  EXPECT_TRUE(error.starts_with("Failed to parse rules YAML: syntax error: ")) << error;
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace kestrum
