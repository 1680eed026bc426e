// Input built to hurt the loader: deep nesting, alias bombs, huge files, floods of keys. Each
// must end in a clear parse failure, never in a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rules/rules.hpp"
#include "rules/rules_test_files.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

using testing::load_error;
using testing::load_rules_text;

// Joins `times` copies of `piece`, reserving the whole length first so that the 100000-fold inputs
// do not grow piece by piece.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST(RulesHostileInput, DeepNestingStopsAtTheNestingLimit) {
  const std::string expected = "collections nest deeper than 64 levels at line ";
  // Four unclosed shapes (flow mappings, flow sequences, a flow mapping under a nested key, block
  // items that each open another), then a 70-deep flow sequence that closes properly.
  const std::string cases[] = {
      std::string(100000, '{'),
      "version: 2\ntools: " + std::string(100000, '['),
      "version: 2\ntools:\n  extra: " + std::string(100000, '{'),
      "version: 2\nproject_artifacts:\n  - pattern: p\n    skipped:\n      " +
          repeated("- ", 100000) + "x\n",
      // Closed nesting is refused as well, also where the reading would skip it.
      "version: 2\nproject_artifacts:\n  - pattern: p\n    skipped: " + std::string(70, '[') +
          std::string(70, ']') + "\n",
  };
  // Only the prefix and the phrase are checked, since the reported line and column differ from
  // case to case.
  for (const std::string& yaml : cases) {
    const std::string error = load_error(yaml);
    EXPECT_TRUE(error.starts_with("Failed to parse rules YAML: ")) << error;
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
  // A root that is a sequence is refused as such before its depth matters.
  EXPECT_EQ(load_error(std::string(100000, '[')),
            "Failed to parse rules YAML: invalid type: sequence, expected struct CacheRulesRaw at "
            "line 1 column 1");
  // Just inside the limit is fine.
  EXPECT_EQ(load_error("version: 2\ntools:\n  extra: " + std::string(60, '[') +
                       std::string(60, ']') + "\n"),
            "(loaded)");
}

TEST(RulesHostileInput, AliasesCannotBlowTheDocumentUp) {
  std::string yaml = "version: 2\nbomb:\n  a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Each level lists eight aliases of the level below, so a12 stands for 8^13 = 549755813888
  // copies of lol, and the loader must refuse before expanding them.
  for (int level = 1; level <= 12; ++level) {
    yaml += "  a" + std::to_string(level) + ": &a" + std::to_string(level) + " [" +
            repeated("*a" + std::to_string(level - 1) + ", ", 7) + "*a" +
            std::to_string(level - 1) + "]\n";
  }
  const std::string error = load_error(yaml);
  EXPECT_TRUE(error.starts_with("Failed to parse rules YAML: aliases expand the document beyond "))
      << error;

  // Aliases nest as deep as what they name.
  std::string chain = "version: 2\nchain:\n  c0: &c0 [x]\n";
  // Each cN wraps c(N-1) in one more sequence, so c70 reaches past 64 levels although the text
  // itself is never bracketed deeply.
  for (int level = 1; level <= 70; ++level) {
    chain += "  c" + std::to_string(level) + ": &c" + std::to_string(level) + " [*c" +
             std::to_string(level - 1) + "]\n";
  }
  EXPECT_NE(load_error(chain).find("collections nest deeper than 64 levels"), std::string::npos);

  // The alias sits inside the node its anchor names, and column 14 is where *loop begins.
  EXPECT_EQ(load_error("version: 2\nloop: &loop [*loop]\n"),
            "Failed to parse rules YAML: an alias refers to a node that contains it at line 2 "
            "column 14");
  EXPECT_EQ(
      load_error("version: 2\nx: *nowhere\n"),
      "Failed to parse rules YAML: an alias refers to an anchor that is not defined at line 2 "
      "column 4");
}

// Anchors on a scalar and on a sequence give the second rule the same values as the first.
TEST(RulesHostileInput, AliasesOfSoundValuesWork) {
  auto rules = load_rules_text(R"(
version: 2
tools:
  rules:
    - {path: ~/a, name: A, risk: LOW, description: &same Same text, platforms: &unix [linux]}
    - {path: ~/b, name: B, risk: LOW, description: *same, platforms: *unix}
)");
  ASSERT_TRUE(rules) << rules.error();
  const auto& tool_rules = rules->category_sections.at("tools").rules;
  ASSERT_EQ(tool_rules.size(), 2u);
  EXPECT_EQ(tool_rules[1].description, "Same text");
  EXPECT_EQ(tool_rules[1].platforms, std::vector<std::string>{"linux"});
}

// The explicit key is a flow sequence, reported at column 3, where its bracket opens.
TEST(RulesHostileInput, ComplexKeysAreRefused) {
  EXPECT_EQ(load_error("version: 2\n? [a, b]\n: c\n"),
            "Failed to parse rules YAML: a sequence or mapping used as a mapping key is not "
            "supported at line 2 column 3");
  // An alias that names a mapping is a complex key as well, reported where the alias begins.
  EXPECT_EQ(load_error("version: 2\nx: &k {a: 1}\n*k : c\n"),
            "Failed to parse rules YAML: a sequence or mapping used as a mapping key is not "
            "supported at line 3 column 1");
}

TEST(RulesHostileInput, NulCharactersAreRefused) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string yaml;
    std::string place;
  };
  // The place reported is the first zero byte, with a byte order mark taking no column and a lone
  // carriage return ending a line.
  const Case cases[] = {
      // Zero bytes at the start must not make the text read as UTF-16.
      {"the bytes of version: 2 in UTF-16", "v\0e\0r\0s\0i\0o\0n\0:\0 \0002\0\n\0"s,
       "line 1 column 2"},
      {"zero bytes where a mark points past them", "\x1f\0-!ver 2\n---\nAMsion:\0n"s,
       "line 1 column 2"},
      {"in a value", "version: 2\nnote: a\0b\n"s, "line 2 column 8"},
      {"after a byte order mark", "\xEF\xBB\xBFversion: 2\0\n"s, "line 1 column 11"},
      {"after lone carriage returns", "version: 2\rnote: a\0b\r"s, "line 2 column 8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        load_error(c.yaml),
        "Failed to parse rules YAML: YAML allows no NUL character, but the text holds one at " +
            c.place)
        << c.what;
  }
}

TEST(RulesHostileInput, HugeFilesAreNotRead) {
  const testing::TempTree tree;
  const auto path = tree / "cache_rules.yaml";
  { std::ofstream(path) << "version: 2\n"; }
  // The added bytes are zeros, so the expected message shows that the size check refuses the file
  // before any NUL is seen.
  std::filesystem::resize_file(path, 50u * 1024 * 1024);
  auto rules = load_cache_rules(path);
  ASSERT_FALSE(rules);
  EXPECT_EQ(rules.error(),
            "Failed to parse rules YAML: the file is larger than 4194304 bytes, the most a rules "
            "file may be");

  // The cap itself is allowed, a byte more is not.
  const std::size_t cap = 4 * 1024 * 1024;
  const std::string head = "version: 2\n#";
  // head is 12 bytes, so 12 + (cap - 13) + 1 newline makes exactly 4194304 bytes, and the next
  // call adds one x for cap + 1.
  EXPECT_EQ(load_error(head + std::string(cap - head.size() - 1, 'x') + "\n"), "(loaded)");
  EXPECT_NE(load_error(head + std::string(cap - head.size(), 'x') + "\n").find("larger than"),
            std::string::npos);
}

TEST(RulesHostileInput, FloodsOfRepeatedKeysFailAtTheFirstRepeat) {
  EXPECT_EQ(load_error("version: 2\ntools:\n" + repeated("  k: v\n", 50000)),
            "Failed to parse rules YAML: duplicate key \"k\" at line 4 column 3");
  // At the top level, a repeat is named as a duplicate field of the rules structure, not a
  // duplicate key.
  EXPECT_EQ(load_error("version: 2\n" + repeated("version: 2\n", 50000)),
            "Failed to parse rules YAML: duplicate field `version` at line 2 column 1");
}

// Twenty thousand distinct keys each become a category section, so no cap on the number of keys
// applies below that count.
TEST(RulesHostileInput, ManyDistinctKeysLoad) {
  std::string yaml = "version: 2\n";
  for (int i = 0; i < 20000; ++i)
    yaml += "category_" + std::to_string(i) + ": {name: C}\n";
  auto rules = load_rules_text(yaml);
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(rules->category_sections.size(), 20000u);
}

}  // namespace
}  // namespace kestrum
