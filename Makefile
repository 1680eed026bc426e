# kestrum: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install what is missing first (Debian 12): Debian packages through sudo when not run by root
# (.ci/install-debian-packages), then the front end's npm packages (.ci/install-node-modules).

SHELL := /bin/bash
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
AUTOMATION_DIR ?= build-automation
JOBS ?= $(shell nproc)
# The Node.js that .ci/install-node-modules puts into .node/ when the machine's own is too old.
export PATH := $(CURDIR)/.node/node_modules/.bin:$(PATH)

# Debian packages the build and the tests need.
DEB_PACKAGES := g++ cmake ninja-build make pkg-config util-linux \
  libfyaml-dev nlohmann-json3-dev libtbb-dev libspdlog-dev libfmt-dev libbrotli-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libglib2.0-dev \
  libcurl4-openssl-dev libsodium-dev libarchive-dev minisign openssl python3 \
  libgtk-3-dev libwebkit2gtk-4.1-dev
# The end-to-end suite (e2e/): the virtual display, the WebDriver server, the buses, pkexec with
# polkitd, setpriv and unshare (util-linux), the update server's keys and certificate, and the
# GTK bindings of its clipboard reader and file manager stand-in.
E2E_PACKAGES := xvfb webkit2gtk-driver dbus dbus-daemon dbus-bin pkexec polkitd util-linux \
  minisign openssl python3 python3-gi gir1.2-gtk-3.0
# Only the benchmark compares against these (it runs the window program's figures with the
# suite's packages).
BENCH_PACKAGES := gdu

CMAKE_FLAGS := -DKESTRUM_WERROR=ON
# New build folders are Ninja's: it starts compiling a target's sources while the libraries they
# link are still being built, where make's build files wait for each library in turn. A folder
# keeps the generator it was configured with.
export CMAKE_GENERATOR ?= Ninja
# The build folder's settings, the same for `make build` and `make bench`, so that one does not
# rebuild everything after the other.
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"

.PHONY: all deps bench-deps frontend frontend-test build build-automation test test-e2e test-asan \
  bench run package format clean

all: build

deps:
	@./.ci/install-debian-packages $(DEB_PACKAGES) $(E2E_PACKAGES)
	@./.ci/install-node-modules

bench-deps:
	@./.ci/install-debian-packages $(DEB_PACKAGES) $(BENCH_PACKAGES)

# Each step below is written once, as a recipe of its own, so that `make test` can run them in a
# row against one build: it builds once (`build`), and no step after it builds or links anything
# the tests ran with. Each target that runs a step alone first builds what that step needs.

# The front end, built into dist/ (the native build embeds it).
define build_frontend
	npm run build
endef

# The front end's type check, then its lint, format check and unit tests. `npm run build` begins
# with the same type check (tsc -b).
define type_check_frontend
	npx tsc -b
endef

define check_frontend_but_types
	npx eslint .
	npx prettier --check .
	npx vitest run
endef

define build_native
	cmake -S native -B $(BUILD_DIR) $(RELEASE_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
endef

define run_native_tests
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
endef

# Every native test once more, built with AddressSanitizer and UndefinedBehaviorSanitizer, without
# optimisation: on two cores it builds in a fifth less time than at -O1, and its tests take only a
# sixth more processor time. The warnings that need the optimiser come from the release build;
# UBSan's object-size check, which needs it too, is covered by AddressSanitizer's bounds checks.
define build_and_run_sanitized_tests
	cmake -S native -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
	  -DKESTRUM_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)
endef

# The end-to-end suite: the test variant that the build makes beside its tests
# ($(BUILD_DIR)/test-variant/kestrum), in its window under Xvfb, driven through WebDriver; its
# screenshots go to $(BUILD_DIR)/e2e/. Run by root, it runs in namespaces of its own (e2e/run).
define run_e2e_suite
	KESTRUM_E2E_BUILD_DIR=$(BUILD_DIR) ./e2e/run
endef

frontend: deps
	$(build_frontend)

frontend-test: deps
	$(type_check_frontend)
	$(check_frontend_but_types)

build: deps frontend
	$(build_native)

# The test variant of the window program (WebDriver automation and test hooks, README.md), in a
# build folder of its own: $(AUTOMATION_DIR)/bin/kestrum.
build-automation: deps frontend
	cmake -S native -B $(AUTOMATION_DIR) $(RELEASE_FLAGS) \
	  -DKESTRUM_AUTOMATION=ON -DKESTRUM_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(AUTOMATION_DIR) -j $(JOBS) --target kestrum kestrum-helper

# Everything, against the one build of `build`: its `npm run build` made the front end's type
# check, the sanitizer build embeds the same dist/, and the end-to-end suite drives the programs
# the native tests ran with.
test: build
	$(run_native_tests)
	$(check_frontend_but_types)
	$(build_and_run_sanitized_tests)
	$(run_e2e_suite)

test-e2e: build
	$(run_e2e_suite)

test-asan: deps frontend
	$(build_and_run_sanitized_tests)

# The native benchmarks, then the window program's own figures (e2e/bench/run).
bench: bench-deps frontend
	cmake -S native -B $(BUILD_DIR) $(RELEASE_FLAGS) -DKESTRUM_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	./native/bench/run-bench $(BUILD_DIR)
	./e2e/bench/run $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/bin/kestrum

# A release for the updater from this build: make package SECRET_KEY=FILE BASE_URL=https://...
# The build must be configured as a release, with its update server and public key (README.md,
# "Making a release"); the package is made for the platform the build asks for, and only when the
# secret key belongs to the build's public key (native/tools/make-release checks both).
build_setting = $$(sed -n 's/^$(1):STRING=//p' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null)
package:
	@[ -n "$(SECRET_KEY)" ] && [ -n "$(BASE_URL)" ] || \
	  { echo "usage: make package SECRET_KEY=FILE BASE_URL=https://..." >&2; exit 2; }
	@[ -n "$(call build_setting,KESTRUM_UPDATE_SERVER)" ] || { echo "make package:" \
	  "$(BUILD_DIR)/ has no update server configured (its updates would be off); configure it" \
	  "once with cmake -S native -B $(BUILD_DIR) -DKESTRUM_UPDATE_SERVER=https://..." \
	  "-DKESTRUM_UPDATE_PUBLIC_KEY=..." >&2; exit 1; }
	@$(MAKE) --no-print-directory build
	./native/tools/make-release --bin $(BUILD_DIR)/bin --out $(BUILD_DIR)/release \
	  --secret-key "$(SECRET_KEY)" --base-url "$(BASE_URL)" \
	  --public-key "$(call build_setting,KESTRUM_UPDATE_PUBLIC_KEY)" \
	  --platform "$(call build_setting,KESTRUM_UPDATE_PLATFORM)"

format:
	find native/src native/tests native/bench -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(AUTOMATION_DIR) dist
