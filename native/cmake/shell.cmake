# The window of the main program: the web view on WebKitGTK 4.1 (GTK 3), the program's scheme
# serving the embedded front end, the page bridge and the plugins; and the program `kestrum`.
#
# KESTRUM_AUTOMATION builds the test variant (in a build folder of its own: `make
# build-automation`), which WebKitWebDriver can drive and which takes test hooks from its
# environment (src/shell/test_variant.hpp). The release build has none of it.
option(KESTRUM_AUTOMATION "Build the test variant of kestrum (WebDriver automation, test hooks)"
       OFF)

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

# Everything in src/shell except the window-free parts (cmake/shell_parts.cmake) and the variant
# that this build does not use.
kestrum_sources(KESTRUM_SHELL_SOURCES src/shell/*.cpp)
list(FILTER KESTRUM_SHELL_SOURCES EXCLUDE REGEX
     "/src/shell/(assets/|plugins/(log_file|log_setup|key_value_store|glib_log))")
if(KESTRUM_AUTOMATION)
  list(FILTER KESTRUM_SHELL_SOURCES EXCLUDE REGEX "/src/shell/test_variant_release\\.cpp$")
else()
  list(FILTER KESTRUM_SHELL_SOURCES EXCLUDE REGEX "/src/shell/test_variant_automation\\.cpp$")
endif()
add_library(kestrum_shell STATIC ${KESTRUM_SHELL_SOURCES})
target_link_libraries(kestrum_shell
  PUBLIC kestrum_app kestrum_update kestrum_shell_core kestrum_shell_glib
  PRIVATE PkgConfig::WEBKIT kestrum_warnings)
# Users see the headers only: WebKit's own flags (-pthread) would make their precompiled headers
# unusable.
target_include_directories(kestrum_shell SYSTEM PUBLIC ${WEBKIT_INCLUDE_DIRS})
target_precompile_headers(kestrum_shell PRIVATE
  <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h> <filesystem> <string> <vector>)

add_executable(kestrum src/kestrum/main.cpp)
set_target_properties(kestrum PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KESTRUM_BIN_DIR}")
target_link_libraries(kestrum PRIVATE kestrum_shell kestrum_warnings)

list(APPEND KESTRUM_TEST_LIBS_shell kestrum_shell)
