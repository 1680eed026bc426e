// One install at a time, and the end of the one under way when the program ends: against a
// server that sends half of the package and then nothing more, so that the install is caught in
// the middle of its download.
#include "update/install_slot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>

#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"

namespace kestrum::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstallSlotTest : public ::testing::Test {
 protected:
  InstallSlotTest() {
    const fs::path package = server_.root() / "package.tar.gz";
    testing::write_package(package, testing::release_entries("new"));
    stalled_ = {testing::kTestVersion, "", "", server_.address() + "/stall/package.tar.gz",
                key_.sign(package)};
  }
  // An install under way; stopped when it goes, so that a failed assertion never leaves it
  // waiting on the server for ever.
  struct RunningInstall {
    InstallSlot& slot;
    std::future<Status<>> result;
    ~RunningInstall() { slot.stop_and_wait(30s); }
  };

  // Starts the stalled install in the slot and waits until its download has begun.
  std::future<Status<>> start_stalled_install() {
    auto begun = std::make_shared<std::promise<void>>();
    auto begun_once = std::make_shared<std::once_flag>();
    auto waiting = begun->get_future();
    auto install = std::async(std::launch::async, [this, begun, begun_once] {
      return slot_.download_and_install(settings_, stalled_, install_dir_,
                                        [&](std::uint64_t, std::optional<std::uint64_t>) {
                                          std::call_once(*begun_once, [&] { begun->set_value(); });
                                        });
    });
    EXPECT_EQ(waiting.wait_for(60s), std::future_status::ready) << "the download never began";
    return install;
  }

  testing::Certificate certificate_;
  testing::SigningKey key_;
  testing::HttpsServer server_{certificate_};
  UpdateSettings settings_{server_.address(), key_.public_key_setting(),
                           certificate_.certificate_file().string(), "0.1.0",
                           testing::kTestPlatform};
  AvailableUpdate stalled_;
  kestrum::testing::TempTree installed_;
  fs::path install_dir_ = testing::make_installed_version(installed_);
  testing::FolderSnapshot before_ = testing::snapshot(install_dir_);
  InstallSlot slot_;
};

TEST_F(InstallSlotTest, ASecondInstallWhileOneRunsIsRefused) {
  RunningInstall first{slot_, start_stalled_install()};
  auto second = slot_.download_and_install(settings_, stalled_, install_dir_, {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "An update is already being installed");
  EXPECT_EQ(first.result.wait_for(0s), std::future_status::timeout)
      << "the first install was disturbed";
}

TEST_F(InstallSlotTest, StoppingGivesTheInstallUpAndLeavesNothingBehind) {
  RunningInstall install{slot_, start_stalled_install()};
  // The partial download lies in its staging folder beside the installed one.
  EXPECT_EQ(testing::names_in(installed_.root()).size(), 2u);

  ASSERT_TRUE(slot_.stop_and_wait(10s)) << "the install did not end";
  // Its answer follows the end of its work.
  ASSERT_EQ(install.result.wait_for(10s), std::future_status::ready);
  auto result = install.result.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The update was given up: the program is ending");
  EXPECT_EQ(testing::snapshot(install_dir_), before_);
  EXPECT_EQ(testing::names_in(installed_.root()), std::set<std::string>{"kestrum"});

  // The program is ending: nothing is installed any more.
  auto later = slot_.download_and_install(settings_, stalled_, install_dir_, {});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "The update was given up: the program is ending");
  EXPECT_EQ(testing::names_in(installed_.root()), std::set<std::string>{"kestrum"});
}

TEST_F(InstallSlotTest, StoppingAnIdleSlotReturnsAtOnce) {
  EXPECT_TRUE(slot_.stop_and_wait(0ms));
}

}  // namespace
}  // namespace kestrum::update
