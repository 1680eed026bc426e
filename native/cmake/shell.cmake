# The window of the main program: the web view on WebKitGTK 4.1 (GTK 3), the program's scheme
# serving the embedded front end, the page bridge and the plugins; and the program `kestrum`.
#
# KESTRUM_AUTOMATION builds the test variant (in a build folder of its own: `make
# build-automation`), which WebKitWebDriver can drive and which takes test hooks from its
# environment (src/shell/test_variant.hpp). The release build has none of it.
option(KESTRUM_AUTOMATION "Build the test variant of kestrum (WebDriver automation, test hooks)"
       OFF)

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

# Everything in src/shell except the window-free parts (cmake/shell_parts.cmake) and the two
# variants, which the programs below choose between.
kestrum_sources(KESTRUM_SHELL_SOURCES src/shell/*.cpp)
list(FILTER KESTRUM_SHELL_SOURCES EXCLUDE REGEX
     "/src/shell/(assets/|plugins/(log_file|log_setup|key_value_store|glib_log)|test_variant_)")
add_library(kestrum_shell STATIC ${KESTRUM_SHELL_SOURCES})
target_link_libraries(kestrum_shell
  PUBLIC kestrum_app kestrum_update kestrum_shell_core kestrum_shell_glib
  PRIVATE PkgConfig::WEBKIT kestrum_warnings)
# Users see the headers only: WebKit's own flags (-pthread) would make their precompiled headers
# unusable.
target_include_directories(kestrum_shell SYSTEM PUBLIC ${WEBKIT_INCLUDE_DIRS})
target_precompile_headers(kestrum_shell PRIVATE
  <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h> <filesystem> <string> <vector>)

if(KESTRUM_AUTOMATION)
  set(kestrum_variant automation)
else()
  set(kestrum_variant release)
endif()
add_executable(kestrum src/kestrum/main.cpp src/shell/test_variant_${kestrum_variant}.cpp)
set_target_properties(kestrum PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KESTRUM_BIN_DIR}")
target_link_libraries(kestrum PRIVATE kestrum_shell PkgConfig::WEBKIT kestrum_warnings)

# The tests that open the window drive the test variant too: built beside the tests, in a folder
# of its own with the rules it loads, whatever this build's variant is.
if(KESTRUM_BUILD_TESTS)
  set(KESTRUM_TEST_VARIANT_DIR "${CMAKE_BINARY_DIR}/test-variant")
  add_executable(kestrum-test-variant src/kestrum/main.cpp src/shell/test_variant_automation.cpp)
  set_target_properties(kestrum-test-variant PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${KESTRUM_TEST_VARIANT_DIR}" OUTPUT_NAME kestrum)
  target_link_libraries(kestrum-test-variant PRIVATE kestrum_shell PkgConfig::WEBKIT
                        kestrum_warnings)
  configure_file(rules/cache_rules.yaml "${KESTRUM_TEST_VARIANT_DIR}/rules/cache_rules.yaml"
                 COPYONLY)
endif()

list(APPEND KESTRUM_TEST_LIBS_shell kestrum_shell)
# The window's tests start both variants of the window program.
set(KESTRUM_TEST_PROGRAMS_shell kestrum kestrum-test-variant)
