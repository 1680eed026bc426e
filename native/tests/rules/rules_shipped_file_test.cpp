// The rules file that ships with the program: it loads, every category converts and has a
// name, and its data keeps to what the scanner can do with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/path_compare.hpp"
#include "rules/category_metadata.hpp"
#include "rules/rules.hpp"
#include "rules/yaml_document.hpp"

namespace kestrum {
namespace {

// KESTRUM_BIN_DIR and KESTRUM_SOURCE_DIR are given by the build. The tests load the copy beside
// the binaries and compare it with the copy in the source tree.
const std::filesystem::path kInstalled =
    std::filesystem::path(KESTRUM_BIN_DIR) / "rules" / "cache_rules.yaml";
const std::filesystem::path kSource =
    std::filesystem::path(KESTRUM_SOURCE_DIR) / "rules" / "cache_rules.yaml";
// These are the platform texts a rule may name. A rule without a platforms list counts for all
// three.
const std::vector<std::string> kPlatforms = {"linux", "win32", "darwin"};

class ShippedRules : public ::testing::Test {
 protected:
  // Each test starts from the installed file, and a failed load stops the test before rules_ is
  // used.
  void SetUp() override {
    auto loaded = load_cache_rules(kInstalled);
    ASSERT_TRUE(loaded) << loaded.error();
    rules_ = std::move(*loaded);
  }

  // Every global rule with its category, in no particular order.
  std::vector<std::pair<std::string, GlobalCacheRule>> global_rules() const {
    std::vector<std::pair<std::string, GlobalCacheRule>> all;
    for (const auto& [key, section] : rules_.category_sections) {
      for (const GlobalCacheRule& rule : section.rules)
        all.emplace_back(key, rule);
    }
    return all;
  }

  // An absent platforms list is read as every platform in kPlatforms.
  static std::vector<std::string> platforms_of(const GlobalCacheRule& rule) {
    return rule.platforms.value_or(kPlatforms);
  }

  CacheRules rules_;
};

TEST_F(ShippedRules, InstalledCopyMatchesTheSource) {
  auto source = load_cache_rules(kSource);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(*source, rules_);
}

// The loader drops a section that does not convert without any message, so rules_ alone would hide
// it. Category keys are therefore counted from the raw YAML, every key except the three declared
// ones. The loaded categories must be exactly those keys, each with at least one rule.
TEST_F(ShippedRules, EveryCategoryConvertsAndHasAName) {
  // A category that does not convert is dropped without a word, so count them in the file.
  std::ifstream source(kSource, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(source), {}};
  const yaml::Document document = yaml::parse_document(text);
  // The raw parse must give a root and no fault, or the count of categories below would mean
  // nothing.
  ASSERT_TRUE(document.root && !document.fault);
  std::set<std::string> categories;
  for (const yaml::Entry& entry : document.root->entries) {
    const std::string& key = entry.key->text;
    if (key != "version" && key != "project_artifacts" && key != "managed_caches") {
      categories.insert(key);
    }
  }
  std::set<std::string> loaded;
  for (const auto& [key, section] : rules_.category_sections) {
    loaded.insert(key);
    EXPECT_FALSE(section.rules.empty()) << key;
  }
  EXPECT_EQ(loaded, categories);

  const CategoryMetadataMap metadata = category_metadata(rules_);
  EXPECT_EQ(metadata.size(), categories.size() + 2);  // with "project" and "managed_caches"
  // Every metadata entry must have a name and a description that is not empty.
  for (const auto& [key, entry] : metadata) {
    EXPECT_FALSE(entry.name.empty()) << key;
    EXPECT_TRUE(entry.description && !entry.description->empty()) << key;
  }
}

// A global path must either start with ~/ and need no elevation, or be one of the listed system
// folders. A system folder must have preserve_root set, an elevation flag matching the table and
// exactly one platform. Every listed folder must be used by some rule.
TEST_F(ShippedRules, GlobalPathsStartInTheHomeFolderExceptSystemFolders) {
  // Folders outside the home folder, each kept itself, and whether a normal user can delete
  // what lies inside.
  const std::map<std::string, bool> system_folders = {
      {"/tmp", false},           {"/var/tmp", false},       {"/var/cache/apt/archives", true},
      {"/Library/Caches", true}, {"C:/Windows/Temp", true},
  };
  std::set<std::string> seen_system;
  for (const auto& [category, rule] : global_rules()) {
    if (rule.path.starts_with("~/")) {
      EXPECT_FALSE(rule.requires_elevation) << rule.path;
      continue;
    }
    const auto found = system_folders.find(rule.path);
    ASSERT_NE(found, system_folders.end()) << category << ": " << rule.path;
    seen_system.insert(rule.path);
    EXPECT_TRUE(rule.preserve_root) << rule.path;
    EXPECT_EQ(rule.requires_elevation, found->second) << rule.path;
    EXPECT_TRUE(rule.platforms && rule.platforms->size() == 1) << rule.path;
  }
  EXPECT_EQ(seen_system.size(), system_folders.size());
}

// Checks each global rule's risk, texts, platforms and the place of any pattern. It then checks
// that no path repeats on one platform and that no recursive root lies inside another on the same
// platform. Exactly one managed rule is expected, and its strategy is docker.
TEST_F(ShippedRules, RulesKeepToWhatTheScannerDoes) {
  const std::set<std::string> risks = {"LOW", "MEDIUM", "HIGH"};
  std::map<std::string, std::vector<std::string>> paths_by_platform;
  std::map<std::string, std::vector<std::string>> recursive_roots_by_platform;
  for (const auto& [category, rule] : global_rules()) {
    EXPECT_TRUE(risks.contains(rule.risk)) << rule.path;
    EXPECT_FALSE(rule.name.empty() || rule.description.empty()) << rule.path;
    if (rule.platforms) {
      EXPECT_FALSE(rule.platforms->empty()) << rule.path;
      for (const std::string& platform : *rule.platforms) {
        EXPECT_NE(std::find(kPlatforms.begin(), kPlatforms.end(), platform), kPlatforms.end())
            << rule.path << ": " << platform;
      }
    }
    // Only the last component is matched as a pattern.
    const auto star = rule.path.find('*');
    // A slash after the star would put the pattern in a component other than the last.
    if (star != std::string::npos) {
      EXPECT_EQ(rule.path.find('/', star), std::string::npos) << rule.path;
    }
    for (const std::string& platform : platforms_of(rule)) {
      paths_by_platform[platform].push_back(rule.path);
      if (rule.recursive_scan) recursive_roots_by_platform[platform].push_back(rule.path);
    }
  }
  for (auto& [platform, paths] : paths_by_platform) {
    // Sorting puts a repeated path next to its twin, where adjacent_find finds it.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end())
        << "a path listed twice for " << platform;
  }
  // Of two nested roots the one visited first would win, and the order of categories is not
  // fixed; so roots never nest.
  for (const auto& [platform, roots] : recursive_roots_by_platform) {
    // Every ordered pair is tried, a root paired with itself included, so path_inside must be
    // false for two equal paths for this to pass.
    for (const std::string& outer : roots) {
      for (const std::string& inner : roots) {
        EXPECT_FALSE(path_inside(inner, outer)) << platform << ": " << inner << " in " << outer;
      }
    }
  }

  ASSERT_EQ(rules_.managed_rules.size(), 1u);
  EXPECT_EQ(rules_.managed_rules[0].strategy, "docker");
}

// Whenever one path lies inside another on a platform both rules cover, the outer rule's rank must
// be at least the inner rule's. Example: a HIGH rule inside a LOW folder, both on linux, fails.
// The same pair on separate platforms is skipped.
TEST_F(ShippedRules, AFolderIsAsRiskyAsWhatLiesInsideIt) {
  // Removing a folder removes every location inside it, so its risk may not read lower.
  const std::map<std::string, int> rank = {{"LOW", 0}, {"MEDIUM", 1}, {"HIGH", 2}};
  const auto all = global_rules();
  for (const auto& [outer_category, outer] : all) {
    for (const auto& [inner_category, inner] : all) {
      if (!path_inside(inner.path, outer.path)) continue;
      // platforms_of makes an absent list cover all three platforms on either side of the pair.
      const auto outer_platforms = platforms_of(outer);
      for (const std::string& platform : platforms_of(inner)) {
        if (std::find(outer_platforms.begin(), outer_platforms.end(), platform) ==
            outer_platforms.end()) {
          continue;
        }
        EXPECT_GE(rank.at(outer.risk), rank.at(inner.risk))
            << platform << ": " << inner.path << " (" << inner.risk << ") in " << outer.path << " ("
            << outer.risk << ")";
      }
    }
  }
}

// glob_pattern must be true exactly when the pattern holds *, ?, [ or {. An indicators list, when
// given, may not be empty, and every artifact must state can_regenerate.
TEST_F(ShippedRules, ProjectArtifactsAreRecognisedBesideTheirProjectFiles) {
  for (const ProjectArtifactRule& rule : rules_.project_artifacts) {
    EXPECT_EQ(rule.glob_pattern, rule.pattern.find_first_of("*?[{") != std::string::npos)
        << rule.pattern;
    EXPECT_TRUE(rule.risk == "LOW" || rule.risk == "MEDIUM" || rule.risk == "HIGH") << rule.pattern;
    EXPECT_TRUE(!rule.indicators || !rule.indicators->empty()) << rule.pattern;
    EXPECT_TRUE(rule.can_regenerate.has_value()) << rule.pattern;
  }
  // Indicators are looked for beside the folder, so a file that lives inside the artifact
  // (such as a virtual environment's pyvenv.cfg) cannot recognise it.
  const std::vector<std::pair<std::string, std::string>> recognised = {
      {"node_modules", "package.json"},
      {"target", "Cargo.toml"},
      {"target", "pom.xml"},
      {"build", "build.gradle"},
      {"build", "build.gradle.kts"},
      {".gradle", "settings.gradle"},
      {"build", "CMakeLists.txt"},
      {"cmake-build-*", "CMakeLists.txt"},
      {".venv", "pyproject.toml"},
      {".venv", "requirements.txt"},
      {".venv", "setup.py"},
      {".venv", "setup.cfg"},
      {".venv", "Pipfile"},
      {".venv", "poetry.lock"},
      {".venv", "uv.lock"},
      {"venv", "requirements.txt"},
      {".dart_tool", "pubspec.yaml"},
      {".stack-work", "stack.yaml"},
      {"_build", "mix.exs"},
      {"deps", "mix.exs"},
      {".elixir_ls", "mix.exs"},
      {"zig-out", "build.zig"},
      {".zig-cache", "build.zig"},
      {".build", "Package.swift"},
      {".swiftpm", "Package.swift"},
      {".pixi", "pixi.toml"},
      {"vendor", "composer.json"},
      {".pio", "platformio.ini"},
      {".direnv", ".envrc"},
      {"coverage", "package.json"},
      {".nyc_output", "package.json"},
      {".terraform", ".terraform.lock.hcl"},
      {"Pods", "Podfile"},
      {"[Ll]ibrary", "ProjectSettings"},
      {"[Tt]emp", "ProjectSettings"},
      {"[Oo]bj", "ProjectSettings"},
      {"[Ll]ogs", "ProjectSettings"},
      {".godot", "project.godot"},
      {"dist", "package.json"},
      {".output", "nuxt.config.ts"},
      {".vercel", "vercel.json"},
      {".vercel", "package.json"},
      {".expo", "app.json"},
      {".wrangler", "wrangler.toml"},
      {".serverless", "serverless.yml"},
      {"Binaries", "Config/DefaultEngine.ini"},
      {"Intermediate", "Config/DefaultEngine.ini"},
      {"DerivedDataCache", "Config/DefaultEngine.ini"},
  };
  // Each pair needs an artifact whose pattern is written exactly so and whose indicators include
  // that file. Patterns are compared as text here, not matched as globs.
  for (const auto& [pattern, indicator] : recognised) {
    const bool found = std::any_of(
        rules_.project_artifacts.begin(), rules_.project_artifacts.end(), [&](const auto& rule) {
          return rule.pattern == pattern && rule.indicators &&
                 std::find(rule.indicators->begin(), rule.indicators->end(), indicator) !=
                     rule.indicators->end();
        });
    EXPECT_TRUE(found) << pattern << " beside " << indicator;
  }
}

}  // namespace
}  // namespace kestrum
