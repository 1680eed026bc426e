#include "shell/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/app_state.hpp"
#include "commands/command_context.hpp"
#include "commands/task_runtime.hpp"
#include "platform/app_paths.hpp"
#include "platform/elevation.hpp"
#include "platform/platform_name.hpp"
#include "platform/user_dirs.hpp"
#include "shell/app_config.hpp"
#include "shell/app_context.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_window.hpp"
#include "shell/outbox.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_link.hpp"
#include "shell/plugin.hpp"
#include "shell/plugins/clipboard_plugin.hpp"
#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell/plugins/fs_scope.hpp"
#include "shell/plugins/log_plugin.hpp"
#include "shell/plugins/opener_plugin.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "shell/plugins/store_plugin.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "shell/test_variant.hpp"

namespace kestrum::shell {
namespace {

// Where the program runs from, found once at start: after an update has replaced the installed
// files, the running process's own file is no longer there.
struct Installation {
  std::filesystem::path folder;
  std::filesystem::path program;
};

Result<Installation> find_installation() {
  auto executable = current_executable_path();
  if (!executable) return Err("cannot find the running program: " + executable.error());
  const auto folder = executable->parent_path();
  return Installation{folder, folder / std::string(app::kProgramFileName)};
}

// Everything the program owns from start to exit, declared in the order it is built: it is torn
// down the other way round, so the task runtime (which may still be answering) goes before the
// outbox and the page bridge it answers into.
class Application {
 public:
  Application(int argc, char** argv) : argc_(argc), argv_(argv) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Status<> run();

 private:
  Status<> register_plugins(const Installation& installation);
  Status<> open_window(const AppContext& context);
  MainWindow& create_window(bool controlled_by_automation);
  void close_window();
  void at_exit();

  static gboolean on_close_signal(gpointer self);

  int argc_;
  char** argv_;
  TestVariant variant_;

  Outbox outbox_{[this] { link_->schedule_delivery(); }};
  std::unique_ptr<PageLink> link_;
  std::unique_ptr<FsScope> fs_scope_;
  std::unique_ptr<PluginRegistry> plugins_;
  StorePlugin* stores_ = nullptr;  // owned by the registry
  std::unique_ptr<AppState> state_;
  std::unique_ptr<CommandContext> commands_;
  std::unique_ptr<PageBridge> bridge_;
  AssetFinder assets_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::unique_ptr<MainWindow> window_;
  // Last member: the first to go, waiting for the tasks that are still answering.
  std::unique_ptr<TaskRuntime> runtime_ =
      std::make_unique<TaskRuntime>(TaskRuntime::default_workers());
};

Status<> Application::register_plugins(const Installation& installation) {
  const auto data_folder = app_data_dir(app::kIdentifier);
  const auto log_folder = app_log_dir(app::kIdentifier);

  plugins_ = std::make_unique<PluginRegistry>(main_window_permissions());
  plugins_->add(std::make_unique<LogPlugin>(log_folder));
  if (!data_folder) return Err("no per-user data folder: the home folder is not known");
  auto stores = std::make_unique<StorePlugin>(*data_folder);
  stores_ = stores.get();
  plugins_->add(std::move(stores));

  std::vector<std::filesystem::path> own_folders = {*data_folder};
  if (log_folder) own_folders.push_back(*log_folder);
  fs_scope_ = std::make_unique<FsScope>(std::move(own_folders));
  plugins_->add(std::make_unique<DialogPlugin>(
      *fs_scope_, [this]() -> GtkWindow* { return window_ ? window_->window() : nullptr; },
      variant_.folder_picker_answer));
  plugins_->add(std::make_unique<FsPlugin>(*fs_scope_));
  plugins_->add(std::make_unique<ClipboardPlugin>());
  plugins_->add(std::make_unique<OpenerPlugin>());
  plugins_->add(std::make_unique<ProcessPlugin>(installation.program,
                                                std::vector<std::string>(argv_, argv_ + argc_),
                                                [this] { stores_->save_all(); }));
  plugins_->add(
      std::make_unique<UpdaterPlugin>(*runtime_, variant_update_settings(), installation.folder));
  return Ok{};
}

MainWindow& Application::create_window(bool controlled_by_automation) {
  if (!window_) {
    window_ = std::make_unique<MainWindow>(
        MainWindow::Options{web_context_.get(), controlled_by_automation, [] { gtk_main_quit(); }},
        *link_);
    window_->show_start_page();
  }
  return *window_;
}

Status<> Application::open_window(const AppContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return Err(
        "failed to build the application: cannot open a display for the window (is a "
        "graphical session running?)");
  }
  // Nothing of the page is kept on disk: it keeps nothing in browser storage.
  web_context_.reset(webkit_web_context_new_ephemeral());
  assets_ = context.assets;
  register_asset_scheme(web_context_.get(), assets_);
  if (variant_.page_script) link_->set_page_script(*variant_.page_script);

  if (variant_.automation) {
    allow_automation(web_context_.get(), [this] { return create_window(true).view(); });
  } else {
    create_window(false);
  }
  // A desktop program asked to end by its session or from a terminal closes its window.
  g_unix_signal_add(SIGTERM, on_close_signal, this);
  g_unix_signal_add(SIGINT, on_close_signal, this);
  return Ok{};
}

void Application::close_window() {
  if (window_) {
    window_->close();
  } else {
    gtk_main_quit();
  }
}

gboolean Application::on_close_signal(gpointer self) {
  spdlog::info("asked to end: closing the window");
  static_cast<Application*>(self)->close_window();
  return G_SOURCE_CONTINUE;
}

void Application::at_exit() {
  window_.reset();
  plugins_->at_exit();
  if (!runtime_->idle()) {
    // The window is gone and nothing can take the answers any more: the running commands end
    // with the process instead of holding it open unseen.
    spdlog::info("ending while commands are still running");
    spdlog::default_logger()->flush();
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

Status<> Application::run() {
  variant_ = read_test_variant(argc_, argv_);
  auto installation = find_installation();
  if (!installation) return Err(installation.error());

  // 1. The plugins, in their fixed order.
  if (auto registered = register_plugins(*installation); !registered) return registered;
  spdlog::info("{} {} starting{}", app::kProductName, app::kVersion,
               is_test_variant() ? " (test variant)" : "");

  // 2. The one managed state. 3. The only handler of native commands.
  state_ = std::make_unique<AppState>();
  commands_ = std::make_unique<CommandContext>(CommandContext{
      *state_,
      *runtime_,
      std::string(platform_name()),
      [folder = installation->folder]() -> Result<std::filesystem::path> { return folder; },
      current_executable_path,
      run_elevated,
  });
  bridge_ = std::make_unique<PageBridge>(*commands_, *plugins_, outbox_);
  link_ = std::make_unique<PageLink>(*bridge_, outbox_);

  // 4. The context, on a thread with a large stack.
  auto context = build_app_context_on_own_thread();
  if (!context) return Err(context.error());

  // 5. The application and its window. 6. The main loop.
  if (auto opened = open_window(*context); !opened) return opened;
  gtk_main();
  at_exit();
  return Ok{};
}

}  // namespace

Status<> run_application(int argc, char** argv) {
  Application application(argc, argv);
  return application.run();
}

}  // namespace kestrum::shell
