// The shipped rules run by the scanner over real trees: a kind of artifact is found beside its
// indicator and not without it, and Xcode's folders are found in a Mac's home folder only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/location.hpp"
#include "rules/rules.hpp"
#include "scan_fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;
using testing::scan;
using testing::TempTree;

const fs::path kInstalled = fs::path(KESTRUM_BIN_DIR) / "rules" / "cache_rules.yaml";

// Points $HOME at an empty folder of the test, so the global rules never look at the real home
// folder, and puts it back afterwards.
class ShippedRulesOnATree : public ::testing::Test {
 protected:
  void SetUp() override {
    home_variable_.set(home_.root().native());
    auto loaded = load_cache_rules(kInstalled);
    ASSERT_TRUE(loaded) << loaded.error();
    rules_ = std::move(*loaded);
  }

  // The shipped rules for `platform`; with `categories`, only those of the global categories (on
  // this machine the linux ones would scan its real system folders).
  ScanInput shipped(const std::string& platform,
                    std::optional<std::set<std::string>> categories = std::nullopt) const {
    ScanInput input = make_scan_input(rules_, platform);
    if (categories) {
      std::erase_if(input.rules.category_sections,
                    [&](const auto& entry) { return !categories->contains(entry.first); });
    }
    return input;
  }

  // Every location found, as "path below root=name RISK", sorted.
  static std::vector<std::string> found(const ScanInput& input, const fs::path& root,
                                        std::optional<std::vector<fs::path>> projects = {}) {
    const auto run = scan(input, std::move(projects));
    std::vector<std::string> out;
    for (const CacheLocation& location : run.result.locations) {
      out.push_back(location.path.lexically_relative(root).native() + "=" + location.name + " " +
                    std::string(risk_level_name(location.risk)));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempTree home_;
  CacheRules rules_;

 private:
  testing::ScopedEnv home_variable_{"HOME"};
};

TEST_F(ShippedRulesOnATree, ArtifactsAreFoundBesideTheirIndicatorOnly) {
  struct Case {
    std::string artifact;
    std::string indicator;
    std::string found_as;
  };
  const std::vector<Case> cases = {
      {"dist", "package.json", "JavaScript build output MEDIUM"},
      {".output", "nuxt.config.ts", "Nuxt or Nitro output LOW"},
      {".vercel", "vercel.json", "Vercel project files MEDIUM"},
      {".expo", "app.json", "Expo project files LOW"},
      {".wrangler", "wrangler.toml", "Wrangler local state MEDIUM"},
      {".serverless", "serverless.yml", "Serverless Framework package LOW"},
      {"Binaries", "Config/DefaultEngine.ini", "Unreal binaries MEDIUM"},
      {"Intermediate", "Config/DefaultEngine.ini", "Unreal intermediate files LOW"},
      {"DerivedDataCache", "Config/DefaultEngine.ini", "Unreal derived data cache LOW"},
      {"Saved", "Config/DefaultEngine.ini", "Unreal saved files HIGH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.artifact);
    TempTree tree;
    tree.file("p/with/" + c.indicator);
    tree.file("p/with/" + c.artifact + "/output.bin");
    // The indicator inside the folder rather than beside it recognises nothing.
    tree.file("p/without/" + c.artifact + "/" + c.indicator);
    EXPECT_EQ(found(shipped("linux", std::set<std::string>{}), tree / "p",
                    std::vector<fs::path>{tree / "p"}),
              (std::vector<std::string>{"with/" + c.artifact + "=" + c.found_as}));
  }
}

TEST_F(ShippedRulesOnATree, UnrealProjectIsRecognisedByItsEngineSettingsInConfig) {
  TempTree tree;
  tree.file("p/Game/Config/DefaultEngine.ini");
  tree.file("p/Game/Game.uproject");
  tree.dir("p/Game/Intermediate/Build");
  tree.dir("p/Game/Content");
  // The settings file beside the folder, or an empty Config folder, is not an Unreal project.
  tree.file("p/flat/DefaultEngine.ini");
  tree.dir("p/flat/Intermediate");
  tree.dir("p/bare/Config");
  tree.dir("p/bare/Intermediate");
  EXPECT_EQ(found(shipped("linux", std::set<std::string>{}), tree / "p",
                  std::vector<fs::path>{tree / "p"}),
            (std::vector<std::string>{"Game/Intermediate=Unreal intermediate files LOW"}));
}

TEST_F(ShippedRulesOnATree, XcodeFoldersAreFoundOnAMacOnly) {
  home_.file("Library/Developer/Xcode/DerivedData/App-abcdef/Build/app.o");
  home_.file("Library/Developer/Xcode/iOS DeviceSupport/17.4 (21E219)/Symbols/dyld");
  home_.dir("Library/Developer/Xcode/watchOS DeviceSupport/10.4");
  home_.file("Library/Developer/Xcode/tvOS DeviceSupport");  // a file is never a location
  home_.dir("Library/Developer/Xcode/Archives/2024-05-01/App.xcarchive");
  home_.dir("Library/Developer/Xcode/UserData/CodeSnippets");
  home_.dir("Library/Developer/CoreSimulator/Caches/dyld");
  home_.dir("Library/Developer/CoreSimulator/Devices/0F1E2D3C");  // apps and their data
  EXPECT_EQ(
      found(shipped("darwin"), home_.root()),
      (std::vector<std::string>{
          "Library/Developer/CoreSimulator/Caches=Simulator caches LOW",
          "Library/Developer/Xcode/Archives=Xcode archives HIGH",
          "Library/Developer/Xcode/DerivedData=Xcode DerivedData LOW",
          "Library/Developer/Xcode/iOS DeviceSupport=Device support files (iOS DeviceSupport) "
          "MEDIUM",
          "Library/Developer/Xcode/watchOS DeviceSupport=Device support files (watchOS "
          "DeviceSupport) MEDIUM",
      }));
  EXPECT_EQ(found(shipped("linux", std::set<std::string>{"xcode_caches"}), home_.root()),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrum
