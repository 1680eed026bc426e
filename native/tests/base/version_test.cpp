// The version the build compiled in is the one package.json gives now: a build folder configured
// before the version changed, or a version written by hand somewhere else, fails here.
#include "base/version.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "support/package_version.hpp"

namespace kestrum {
namespace {

TEST(Version, IsPackageJsonsVersionWithItsThreeNumbers) {
  const std::string written = testing::package_version();
  EXPECT_EQ(version::kText, written);

  // The numbers are the text's own, up to its pre-release or build metadata.
  const std::string numbers =
      fmt::format("{}.{}.{}", version::kMajor, version::kMinor, version::kPatch);
  ASSERT_TRUE(written.starts_with(numbers)) << numbers << " is not where " << written << " starts";
  const std::string rest = written.substr(numbers.size());
  EXPECT_TRUE(rest.empty() || rest.front() == '-' || rest.front() == '+') << written;
}

}  // namespace
}  // namespace kestrum
