// The second phase of a scan: cleanup options of managed caches, asked of a fake container
// strategy.
#include <gtest/gtest.h>

#include "scan_fixtures.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::FakeContainer;
using testing::global_rule;
using testing::kCompletedText;
using testing::scan;
using testing::scan_input;
using testing::searching_text;
using testing::started_text;

// Builds a managed rule for the "docker" strategy by default; tests pass another name to check
// that it does not match.
ManagedCacheRule docker_rule(std::string strategy = "docker") {
  ManagedCacheRule rule;
  rule.name = "Docker";
  rule.strategy = std::move(strategy);
  rule.risk = "high";                     // not used: each option has its own
  rule.description = "Container engine";  // not used either
  return rule;
}

// The two options differ in size and risk, so each location can be seen to keep its own values.
FakeContainer container_with_two_options() {
  FakeContainer container;
  container.options = std::vector<CleanupOption>{
      {"dangling_images", "Dangling images", "Untagged layers", 1234, RiskLevel::Low},
      {"build_cache", "Build cache", "Builder layers", 99, RiskLevel::High},
  };
  return container;
}

TEST(ManagedCaches, EachOptionBecomesALocationThatKeepsItsSize) {
  auto rule = docker_rule();
  rule.platforms = std::vector<std::string>{"linux"};
  const FakeContainer container = container_with_two_options();
  // No projects, depth 5, no excludes, and the fake container in place of the unavailable default.
  const auto run = scan(scan_input({}, {}, {rule}), std::nullopt, 5, {}, &container);

  const std::string first =
      R"({"path":"managed://docker/dangling_images","name":"Docker: Dangling images",)"
      R"("risk":"LOW","description":"Untagged layers","size":1234,"exists":true,)"
      R"("platforms":["linux"],"requiresElevation":false,"preserveRoot":false,)"
      R"("globPattern":false,"category":"managed_caches","managedStrategy":"docker",)"
      R"("managedOptionId":"dangling_images"})";
  const auto texts = run.ordered_texts();
  ASSERT_EQ(texts.size(), 4u);  // no "searching" for managed caches
  // The total is 0: managed caches do not count as paths to search.
  EXPECT_EQ(texts[0], started_text(0));
  EXPECT_EQ(texts[1], R"({"type":"found","location":)" + first + "}");
  // Only the path of the second option is checked; the first is compared in full above.
  EXPECT_NE(texts[2].find(R"("path":"managed://docker/build_cache")"), std::string::npos);
  EXPECT_EQ(texts[3], kCompletedText);
  EXPECT_EQ(
      run.size_texts(),
      (std::vector<std::string>{
          R"({"type":"sizeCalculated","path":"managed://docker/build_cache","size":99})",
          R"({"type":"sizeCalculated","path":"managed://docker/dangling_images","size":1234})"}));
  EXPECT_EQ(run.result.locations[0].size, 1234u);
  EXPECT_TRUE(run.result.parentMap.empty());
}

TEST(ManagedCaches, AnOptionWithAnEmptyIdStillEndsItsPathWithTheSeparator) {
  FakeContainer container;
  container.options =
      std::vector<CleanupOption>{{"", "Everything", "All of it", 5, RiskLevel::High}};
  const auto run = scan(scan_input({}, {}, {docker_rule()}), std::nullopt, 5, {}, &container);
  EXPECT_EQ(run.location_paths(), std::vector<std::string>{"managed://docker/"});
}

// NeedsElevation still yields the options, with every one marked as needing elevation.
TEST(ManagedCaches, NeedsElevationMarksEveryOption) {
  FakeContainer container = container_with_two_options();
  container.availability = Availability::NeedsElevation;
  const auto run = scan(scan_input({}, {}, {docker_rule()}), std::nullopt, 5, {}, &container);
  ASSERT_EQ(run.result.locations.size(), 2u);
  for (const auto& location : run.result.locations)
    EXPECT_TRUE(location.requiresElevation);
}

// probes records whether the strategy was asked: a strategy name that does not match, including
// "Docker" in other case, is never probed, while an unavailable one or one whose options fail is
// probed once and yields nothing. No event is sent for any of them, not even an error.
TEST(ManagedCaches, WhatIsUnavailableOrUnknownYieldsNothingAndSendsNothing) {
  struct Case {
    const char* what;
    std::string strategy;
    Availability availability;
    bool options_fail;
    int probes;
  };
  const Case cases[] = {
      {"unavailable", "docker", Availability::Unavailable, false, 1},
      {"options fail", "docker", Availability::Available, true, 1},
      {"another strategy", "podman", Availability::Available, false, 0},
      {"name differs in case", "Docker", Availability::Available, false, 0},
  };
  for (const Case& c : cases) {
    FakeContainer container = container_with_two_options();
    container.availability = c.availability;
    // The Err replaces the option list, so the query fails after a successful probe.
    if (c.options_fail) {
      container.options = Err(StrategyError{StrategyError::Kind::CommandFailed, "daemon down"});
    }
    const auto run =
        scan(scan_input({}, {}, {docker_rule(c.strategy)}), std::nullopt, 5, {}, &container);
    EXPECT_EQ(run.texts(), (std::vector<std::string>{started_text(0), kCompletedText})) << c.what;
    EXPECT_EQ(container.probes, c.probes) << c.what;
  }
}

// A darwin-only rule is skipped before the strategy is probed, leaving probes at 0.
TEST(ManagedCaches, RulesForOtherPlatformsAreNotAsked) {
  auto rule = docker_rule();
  rule.platforms = std::vector<std::string>{"darwin"};
  FakeContainer container = container_with_two_options();
  const auto run = scan(scan_input({}, {}, {rule}), std::nullopt, 5, {}, &container);
  EXPECT_TRUE(run.result.locations.empty());
  EXPECT_EQ(container.probes, 0);
}

// Identical rules are not merged: each probes and queries once and adds its options in option
// order, so every path appears twice.
TEST(ManagedCaches, TwoDockerRulesAskTwiceAndYieldTheOptionsTwice) {
  FakeContainer container = container_with_two_options();
  const auto run =
      scan(scan_input({}, {}, {docker_rule(), docker_rule()}), std::nullopt, 5, {}, &container);
  EXPECT_EQ(container.probes, 2);
  EXPECT_EQ(container.queries, 2);
  EXPECT_EQ(run.location_paths(),
            (std::vector<std::string>{
                "managed://docker/dangling_images", "managed://docker/build_cache",
                "managed://docker/dangling_images", "managed://docker/build_cache"}));
}

// Events run in phase order: the global cache's searching and found, one found event for each of
// the two managed options, then the project folder's searching, and finally completed.
TEST(ManagedCaches, ComeAfterTheGlobalCachesAndBeforeTheProjects) {
  testing::TempTree tree;
  tree.dir("cache");
  tree.dir("project");
  const FakeContainer container = container_with_two_options();
  const auto run =
      scan(scan_input({{"c", {global_rule((tree / "cache").native())}}}, {}, {docker_rule()}),
           std::vector<fs::path>{tree / "project"}, 5, {}, &container);
  std::vector<std::string> kinds;
  for (const std::string& text : run.ordered_texts()) {
    // Each text begins with {"type":" which is 9 characters long, so the text from 9 up to the
    // next quote is the event type.
    kinds.push_back(text.substr(9, text.find('"', 9) - 9));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"started", "searching", "found", "found", "found",
                                             "searching", "completed"}));
  // The project folder is the second path counted; the managed options did not raise the count.
  EXPECT_EQ(run.ordered_texts()[5], searching_text((tree / "project").native(), 2));
  // The global cache is location 0, so the first managed option follows it.
  EXPECT_EQ(run.location_paths()[1], "managed://docker/dangling_images");
}

}  // namespace
}  // namespace kestrum
