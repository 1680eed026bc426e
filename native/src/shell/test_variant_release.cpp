// The release build: no test hooks at all.
#include "shell/test_variant.hpp"

namespace kestrum::shell {

bool is_test_variant() {
  return false;
}

TestVariant read_test_variant(int /*argc*/, char** /*argv*/) {
  return {};
}

update::UpdateSettings variant_update_settings() {
  return update::build_update_settings();
}

void allow_automation(WebKitWebContext* /*context*/,
                      std::function<WebKitWebView*()> /*create_view*/) {}

}  // namespace kestrum::shell
