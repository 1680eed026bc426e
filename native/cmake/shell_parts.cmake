# The window-free parts of the main program's shell: the embedded front end, the log file and its
# set-up, the key-value store, and the routing of GLib's log messages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

# --- Embedded front end ---------------------------------------------------------------------------
# The front end is built by `npm run build` into dist/ beside the native package. The glob is
# checked again on every build, so new content-hashed file names re-run the configuration.
set(KESTRUM_DIST_DIR "${PROJECT_SOURCE_DIR}/../dist")
cmake_path(NORMAL_PATH KESTRUM_DIST_DIR)
if(NOT EXISTS "${KESTRUM_DIST_DIR}/index.html")
  message(FATAL_ERROR
    "the front end is not built: run `npm run build` (or `make build`) first "
    "(no ${KESTRUM_DIST_DIR}/index.html)")
endif()
file(GLOB_RECURSE KESTRUM_DIST_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
     "${KESTRUM_DIST_DIR}/*")
list(SORT KESTRUM_DIST_FILES)

# A host tool, kept out of bin/ (which holds only the programs and their resources).
add_executable(embed_assets tools/embed_assets.cpp)
set_target_properties(embed_assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI kestrum_warnings)

set(KESTRUM_ASSETS_SOURCE "${CMAKE_BINARY_DIR}/generated/embedded_assets_data.cpp")
add_custom_command(
  OUTPUT "${KESTRUM_ASSETS_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND embed_assets "${KESTRUM_ASSETS_SOURCE}" "${KESTRUM_DIST_DIR}" ${KESTRUM_DIST_FILES}
  DEPENDS embed_assets ${KESTRUM_DIST_FILES}
  COMMENT "Embedding the front end (${KESTRUM_DIST_DIR})"
  VERBATIM)
add_library(kestrum_assets STATIC "${KESTRUM_ASSETS_SOURCE}")
target_include_directories(kestrum_assets PUBLIC src)
target_link_libraries(kestrum_assets PRIVATE kestrum_warnings)

# --- Window-free shell parts ----------------------------------------------------------------------
kestrum_sources(KESTRUM_SHELL_CORE_SOURCES src/shell/assets/*.cpp src/shell/plugins/log_file*.cpp
                src/shell/plugins/log_setup*.cpp src/shell/plugins/key_value_store*.cpp)
add_library(kestrum_shell_core STATIC ${KESTRUM_SHELL_CORE_SOURCES})
target_link_libraries(kestrum_shell_core PUBLIC kestrum_lib kestrum_assets
                      PRIVATE PkgConfig::BROTLI kestrum_warnings)
target_precompile_headers(kestrum_shell_core REUSE_FROM kestrum_lib)

# GLib's log messages (GTK, WebKit) routed into the program's loggers.
kestrum_sources(KESTRUM_SHELL_GLIB_SOURCES src/shell/plugins/glib_log*.cpp)
if(KESTRUM_SHELL_GLIB_SOURCES)
  add_library(kestrum_shell_glib STATIC ${KESTRUM_SHELL_GLIB_SOURCES})
  target_link_libraries(kestrum_shell_glib PUBLIC kestrum_shell_core PkgConfig::GLIB
                        PRIVATE kestrum_warnings)
  target_precompile_headers(kestrum_shell_glib REUSE_FROM kestrum_lib)
endif()

# What the test program of tests/shell links besides the common libraries.
list(APPEND KESTRUM_TEST_LIBS_shell kestrum_shell_core)
if(TARGET kestrum_shell_glib)
  list(APPEND KESTRUM_TEST_LIBS_shell kestrum_shell_glib)
endif()
