# Top-level entry points. `make run` and `make test` set up everything themselves.
BUILD ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The virtual desktop and the shell's test driver (tools/), shared by make run,
# the tests, bench and soak.
export PYTHONPATH := $(CURDIR)/tools$(if $(PYTHONPATH),:$(PYTHONPATH))

.PHONY: all bootstrap web configure build run test test-unit test-asan test-web test-e2e test-desktops test-debian13 fuzz soak bench package format format-check clean

all: build

bootstrap:
	scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUALMOR_TEST_HOOKS=ON $(CMAKE_FLAGS)

# Every build builds the web UI (npm) when it is out of date; this builds only it.
web: configure
	cmake --build $(BUILD) --target web_ui

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-desktop $(BUILD)

# The C++ formatting first, as it fails in seconds; then unit tests (plain, then
# sanitized), fuzzing, web units, browser tests, whole-program tests.
test: format-check build test-unit test-asan fuzz test-web test-e2e

test-unit: build
	scripts/with-desktop ctest --test-dir $(BUILD) --output-on-failure -j 2

# The unit suites and the integration suites (supervision against the stand-in
# daemon, the stand-in itself), with the stand-in sanitized too.
test-asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUALMOR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target sanitized_tests
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -L 'unit|integration' -j 2

# libFuzzer targets under ASan and UBSan, FUZZ_SECONDS each, from the seed corpora in fuzz/corpus/.
# The clang is the release's own, the one scripts/bootstrap installs.
fuzz: bootstrap
	clang=$$(scripts/bootstrap --clang-version) && \
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-$$clang \
	  -DCMAKE_CXX_COMPILER=clang++-$$clang -DQUALMOR_FUZZ=ON -DQUALMOR_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	UBSAN_OPTIONS=print_stacktrace=1 fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

test-web: web
	cd web && npm run budget
	cd web && npm test
	cd web && QUALMOR_BUILD_DIR=$(abspath $(BUILD)) npm run e2e

test-e2e: build package
	QUALMOR_BUILD_DIR=$(abspath $(BUILD)) QUALMOR_PACKAGE_DIR=$(abspath $(PACKAGE_BUILD)) /usr/bin/python3 -m pytest -q tests/e2e

# Only the whole-program tests on GNOME, KDE Plasma and sway (part of test-e2e).
test-desktops: build
	QUALMOR_BUILD_DIR=$(abspath $(BUILD)) /usr/bin/python3 -m pytest -q -m desktops tests/e2e

# The formatting check, the build, the unit, web and whole-program tests (every
# desktop) on Debian 13, in a chroot kept in /var/cache/qualmor/trixie (made on
# the first run, about 5 minutes); scripts/debian13 says more. Not part of
# `make test`, which tests on the machine's own release.
test-debian13:
	scripts/debian13

# The Debian package: a release build without test hooks, checked by lintian.
package: bootstrap
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUALMOR_TEST_HOOKS=OFF -DQUALMOR_BUILD_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_BUILD)/qualmor-host_*.deb

bench: build
	bench/run $(BUILD)

# About 15 minutes of the real shell's life on a virtual desktop; not part of
# `make test`. QUALMOR_SOAK_SCALE=0.1 runs every phase with a tenth of the cycles.
soak: build
	soak/run $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

format-check: bootstrap
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD) web/dist
