// What the test variant of the program (built with the CMake option KESTRUM_AUTOMATION) takes from
// its command line and environment, so that end-to-end tests can drive it:
//
//   --automation                WebKitWebDriver starts the program with it: the window's web view
//                               is created for the driver's session, "controlled by automation"
//   KESTRUM_TEST_FOLDER_PICKER  the folder picker answers these paths (one a line) instead of
//                               showing itself; an empty value is a cancelled picker
//   KESTRUM_TEST_PAGE_SCRIPT    a script run in the page once it has loaded, beside the page's own
//   KESTRUM_UPDATE_SERVER, KESTRUM_UPDATE_CA_FILE, KESTRUM_UPDATE_PUBLIC_KEY
//                               the updater's server, a certificate to trust and its public key
//
// The release build compiles test_variant_release.cpp instead: it reads no argument and no
// environment, and never allows automation.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/update_settings.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kestrum::shell {

struct TestVariant {
  bool automation = false;
  std::optional<std::vector<std::filesystem::path>> folder_picker_answer;
  std::optional<std::string> page_script;
};

// Whether this build is the test variant.
bool is_test_variant();

TestVariant read_test_variant(int argc, char** argv);

// The updater's settings: the built ones, with the test variant's overrides.
update::UpdateSettings variant_update_settings();

// Lets WebKitWebDriver drive the program: each session asks `create_view` for its web view, which
// must be controlled by automation. Does nothing in the release build.
void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> create_view);

}  // namespace kestrum::shell
