#include "rules/category_metadata.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrum {
namespace {

TEST(DefaultCategoryName, FromTheKey) {
  struct Case {
    std::string key;
    std::string name;
  };
  const Case cases[] = {
      {"package_manager_caches", "Package Manager"},
      {"editor_caches_old", "Editor Old"},
      {"tool_cache", "Tool Cache"},  // only the plural is removed
      {"myCaches", "MyCaches"},
      {"_caches", ""},
      {"", ""},
      {"__leading__and___trailing__", "Leading And Trailing"},
      {"browser_caches_caches", "Browser"},
      {"a_cachess", "As"},
      {"_ca_cachesches", "Caches"},  // what the removal joins up is not searched again
      {"already Spaced\tout", "Already Spaced Out"},
      {"mIxed_CASE", "MIxed CASE"},  // the rest of a word is kept as it is
      {"\xc3\x9f"
       "er_caches",
       "SSer"},                                           // ß upper-cases to two letters
      {"\xc3\xa9t\xc3\xa9_caches", "\xc3\x89t\xc3\xa9"},  // é becomes É
      {"\xc7\x86ungla", "\xc7\x84ungla"},                 // ǆ: upper case Ǆ, not title case ǅ
      {"word\xe3\x80\x80other", "Word Other"},            // ideographic space is white space
      {"3d_tools", "3d Tools"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(default_category_name(c.key), c.name) << c.key;
}

TEST(CategoryMetadata, NamesAndDescriptions) {
  CacheRules rules;
  rules.category_sections["package_manager_caches"] = {};
  rules.category_sections["named"] = CategorySection{"Own Name", "Own description", {}};
  rules.category_sections["empty_name"] = CategorySection{"", std::nullopt, {}};
  CategoryMetadataMap expected = {
      {"package_manager_caches", {"Package Manager", std::nullopt}},
      {"named", {"Own Name", "Own description"}},
      {"empty_name", {"", std::nullopt}},
  };
  EXPECT_EQ(category_metadata(rules), expected);
  EXPECT_TRUE(category_metadata(CacheRules{}).empty());
}

TEST(CategoryMetadata, BuiltInEntriesOnlyWithRulesAndOverFileCategories) {
  CacheRules rules;
  rules.category_sections["project"] = CategorySection{"Mine", "From the file", {}};
  rules.category_sections["managed_caches"] = CategorySection{};
  // Platforms play no part: a rule for another system still brings its entry.
  rules.managed_rules.push_back({"Docker", "docker", "LOW", "d", std::vector<std::string>{"x"}});

  CategoryMetadataMap metadata = category_metadata(rules);
  EXPECT_EQ(metadata.at("project"), (CategoryMetadata{"Mine", "From the file"}));
  EXPECT_EQ(metadata.at("managed_caches"),
            (CategoryMetadata{"Managed", "Tools with built-in cleanup commands"}));

  rules.project_artifacts.emplace_back();
  metadata = category_metadata(rules);
  EXPECT_EQ(metadata.at("project"),
            (CategoryMetadata{"Project Artifacts",
                              "Build artifacts and dependency caches found in project "
                              "directories"}));
  EXPECT_EQ(metadata.size(), 2u);
}

}  // namespace
}  // namespace kestrum
