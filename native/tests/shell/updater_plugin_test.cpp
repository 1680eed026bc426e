// The updater as the page calls it, where no server is needed: a build with its updates off, and
// the clean-up of earlier updates at start.
#include "shell/plugins/updater_plugin.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "plugin_calls.hpp"
#include "support/file_checks.hpp"
#include "support/temp_tree.hpp"

namespace kestrum::shell {
namespace {

using nlohmann::json;

// The program's log records, as "LEVEL message" lines, while it lives.
class DefaultLogCapture {
 public:
  // The capturing logger writes to `stream_`. The pattern "%l %v" puts the level name, a space and
  // the message on each line. The destructor puts back the logger that was default before. Copying
  // is deleted, so only one object restores the previous logger.
  DefaultLogCapture() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>(
        "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_));
    logger->set_pattern("%l %v");
    spdlog::set_default_logger(logger);
  }
  ~DefaultLogCapture() { spdlog::set_default_logger(previous_); }
  DefaultLogCapture(const DefaultLogCapture&) = delete;
  DefaultLogCapture& operator=(const DefaultLogCapture&) = delete;

  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

struct UpdaterFixture {
  kestrum::testing::TempTree tree;
  // The install folder is created before any plugin is added, so folders left in the tree's root
  // lie beside it.
  std::filesystem::path install_dir = tree.dir("kestrum");
  TaskRuntime runtime{1};
  PluginRegistry plugins{main_window_permissions()};
  testing::WireRecorder recorder;

  void add_plugin(update::UpdateSettings settings) {
    plugins.add(std::make_unique<UpdaterPlugin>(runtime, std::move(settings), install_dir));
  }
  json call(std::uint64_t id, std::string name, json args) {
    testing::call_plugin(plugins, recorder, id, std::move(name), std::move(args));
    // The updater answers from runtime tasks, so the answer is read only once the runtime is idle.
    // Read sooner, it could still be null.
    runtime.wait_idle();
    return recorder.answer(id);
  }
};

TEST(UpdaterPlugin, ABuildWithoutAServerAnswersNoUpdateAndSaysWhy) {
  UpdaterFixture f;
  update::UpdateSettings settings = update::build_update_settings();
  // An empty server address turns updates off, and a check then answers with a null "ok".
  settings.server_address.clear();
  f.add_plugin(settings);
  // The capture starts after the plugin is added, so it catches only the check's record.
  const DefaultLogCapture log;
  EXPECT_EQ(f.call(1, "plugin:updater|check", json::object()), json({{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(log.text(), "info Updates are off in this build: it has no update server\n");
}

TEST(UpdaterPlugin, AtStartWhatEarlierUpdatesLeftBesideTheProgramIsRemoved) {
  UpdaterFixture f;
  f.tree.text_file("kestrum/kestrum", "the program");
  f.tree.text_file(".kestrum-update-Ab12Cd/package.tar.gz", "a partial download");
  // The capture starts before the plugin is added, because the clean-up runs while the plugin is
  // being constructed.
  const DefaultLogCapture log;
  f.add_plugin(update::build_update_settings());
  // Only the program's folder remains, and the leftover update folder with its partial download is
  // gone.
  EXPECT_EQ(kestrum::testing::names_in(f.tree.root()), std::set<std::string>{"kestrum"});
  EXPECT_EQ(log.text(), "info removed " + (f.tree / ".kestrum-update-Ab12Cd").string() +
                            ", left over from an update that did not end\n");
}

TEST(UpdaterPlugin, AnInstallWithAnUnknownHandleIsRefused) {
  UpdaterFixture f;
  f.add_plugin(update::build_update_settings());
  // No check has issued handle 7. "onEvent" carries the channel the events would go to.
  const json answer = f.call(1, "plugin:updater|download_and_install",
                             {{"rid", 7}, {"onEvent", json::object({{"channel", 1u}})}});
  EXPECT_EQ(answer["error"],
            "plugin:updater|download_and_install: no update is known by the handle 7");
}

}  // namespace
}  // namespace kestrum::shell
