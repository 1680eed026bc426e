// The test variant's hooks (shell/test_variant.hpp); compiled only with KESTRUM_AUTOMATION.
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string_view>

#include "base/version.hpp"
#include "shell/app_config.hpp"
#include "shell/test_variant.hpp"

namespace kestrum::shell {
namespace {

using CreateView = std::function<WebKitWebView*()>;

// An unset variable gives none, while a set but empty one gives an empty text; read_test_variant
// relies on that difference.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The pointer is the function kept by allow_automation; each call asks it for a new view.
WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer create_view) {
  return (*static_cast<CreateView*>(create_view))();
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer create_view) {
  // The info is filled, handed to the session and then this function's own reference is released.
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(app::kProgramFileName);
  webkit_application_info_set_name(info, name.c_str());
  // WebDriver reports it as the session's browserVersion: the version's numbers, without the
  // last ones when they are 0.
  webkit_application_info_set_version(info, version::kMajor, version::kMinor, version::kPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Every session gets the same kept function, so each session's views come from the same factory.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), create_view);
}

}  // namespace

bool is_test_variant() {
  return true;
}

TestVariant read_test_variant(int argc, char** argv) {
  TestVariant variant;
  // Index 0, the program's own name, is skipped; the flag counts wherever it appears, and
  // repeating it changes nothing.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") variant.automation = true;
  }
  if (auto answer = environment("KESTRUM_TEST_FOLDER_PICKER")) {
    std::vector<std::filesystem::path> paths;
    std::istringstream lines(*answer);
    for (std::string line; std::getline(lines, line);) {
      // Blank lines are dropped, e.g. "a\n\nb\n" gives the paths a and b; a value made only of
      // line feeds gives an empty list.
      if (!line.empty()) paths.emplace_back(line);
    }
    // The answer is set even when the list is empty, which is what makes the picker report a
    // cancel.
    variant.folder_picker_answer = std::move(paths);
  }
  variant.page_script = environment("KESTRUM_TEST_PAGE_SCRIPT");
  return variant;
}

update::UpdateSettings variant_update_settings() {
  // The build's settings come first; the overrides are read from the process environment.
  return update::settings_with_test_overrides(update::build_update_settings(),
                                              update::process_environment);
}

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> create_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Kept for the rest of the program's life, as the context is.
  auto* kept = new CreateView(std::move(create_view));
  // Every automation session the context starts reaches on_automation_started with the kept
  // function.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), kept);
}

}  // namespace kestrum::shell
