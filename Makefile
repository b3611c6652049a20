# Entry points for building, running and testing Brevaan.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
# Warnings fail the build (CI holds the build warning-free); WERROR=OFF
# builds through them.
WERROR ?= ON
# Each test step keeps its output here; `make check` ends with a summary of them.
CHECK_LOGS ?= $(BUILD)/check-logs

# The pinned Node.js and npm that scripts/setup.sh brings where the machine's
# own Node.js is too old come first on PATH, for every npm step and test.
PINNED_NODE_BIN := $(CURDIR)/scripts/node/node_modules/.bin
ifneq ($(wildcard $(PINNED_NODE_BIN)/node),)
export PATH := $(PINNED_NODE_BIN):$(PATH)
endif

# A failing test run fails its step even when its output goes through tee.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

.PHONY: all build configure ui-deps ui-build typeset-deps test test-cpp test-ui test-e2e sanitize tsan fuzz check check-summary format-check run bench clean

all: build

# The web application: npm packages from the lock file, then its build
# output in ui/dist, which the C++ build embeds.
ui/node_modules/.installed: ui/package-lock.json
	cd ui && npm ci --no-audit --no-fund
	touch $@

ui-deps: ui/node_modules/.installed

# The PDF typesetting helper's npm packages (the Typst engine), from its lock file.
typeset/node_modules/.installed: typeset/package-lock.json
	cd typeset && npm ci --no-audit --no-fund
	touch $@

typeset-deps: typeset/node_modules/.installed

# Everything the web build reads (the type check covers src/ and e2e/).
UI_INPUTS := $(shell find ui/src ui/public ui/e2e -type f 2>/dev/null) \
  $(wildcard ui/index.html ui/package.json ui/package-lock.json ui/tsconfig.json ui/*.config.ts ui/*.config.js ui/startScript.ts)

# Rebuilt only when one of its inputs changed; an unchanged ui/dist leaves the
# embedded assets and the programs as they are.
ui/dist/index.html: ui/node_modules/.installed $(UI_INPUTS)
	cd ui && npm run build
	touch $@

ui-build: ui/dist/index.html

configure: ui-build typeset-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAAN_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-cpp: build
	mkdir -p $(CHECK_LOGS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit $(abspath $(CHECK_LOGS))/cpp.xml \
	  | tee $(CHECK_LOGS)/cpp.log

test-ui: ui-deps
	mkdir -p $(CHECK_LOGS)
	cd ui && npm run lint 2>&1 | tee $(abspath $(CHECK_LOGS))/lint.log
	cd ui && npm test 2>&1 | tee $(abspath $(CHECK_LOGS))/ui.log

# End-to-end: the real UI in Chromium through brevaan-devserver, in a network
# namespace with loopback only where the machine allows one (scripts/loopback-only.sh).
test-e2e: build
	mkdir -p $(CHECK_LOGS)
	cd ui && bash ../scripts/loopback-only.sh npm run e2e 2>&1 | tee $(abspath $(CHECK_LOGS))/e2e.log

test: test-cpp test-ui test-e2e

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: ui-build typeset-deps
	mkdir -p $(CHECK_LOGS)
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVAAN_SANITIZE=ON -DBREVAAN_GUI=OFF -DBREVAAN_BENCH=OFF \
	  -DBREVAAN_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) --output-junit $(abspath $(CHECK_LOGS))/asan.xml \
	  | tee $(CHECK_LOGS)/asan.log

# The threaded suites under ThreadSanitizer: the shell and its HTTP bridge, the
# telemetry threads, the runner and the devserver (tests/tsan.supp says what
# is suppressed and why).
# A report fails the test: the program under test ends with exit code 66.
tsan: ui-build typeset-deps
	mkdir -p $(CHECK_LOGS)
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAAN_TSAN=ON -DBREVAAN_GUI=OFF -DBREVAAN_BENCH=OFF \
	  "-DBREVAAN_TEST_SUITES=telemetry;invoke;desktop" -DBREVAAN_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp exitcode=66 second_deadlock_stack=1" \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --output-junit $(abspath $(CHECK_LOGS))/tsan.xml \
	  | tee $(CHECK_LOGS)/tsan.log

# libFuzzer targets, built with clang, each run for a bounded time on its seed corpus.
fuzz:
	mkdir -p $(CHECK_LOGS)
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAAN_FUZZ=ON -DBREVAAN_GUI=OFF \
	  -DBREVAAN_WERROR=$(WERROR)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_json
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS) 2>&1 | tee $(CHECK_LOGS)/fuzz.log

# The benchmarks run on the optimised build in $(BUILD) (RelWithDebInfo: -O2).
# Every one runs, also after another failed; the run fails at its end naming
# those that did not run to theirs.
BENCH_FAILED = $(abspath $(BUILD))/bench-failed.txt
bench: build
	@rm -f $(BENCH_FAILED)
	# Not benchmarks themselves: bench_minimal_window is the launch bench's reference window,
	# bench_peak_of the list memory bench's starter of each runner.
	for b in $(BUILD)/bench/bench_*; do \
	  case "$${b##*/}" in bench_minimal_window|bench_peak_of) continue ;; esac; \
	  echo "== $$b"; $$b || echo "$${b##*/}" >> $(BENCH_FAILED); \
	done
	cd ui && npx vitest bench --run --config vitest.bench.config.ts || echo "bench/*.bench.ts" >> $(BENCH_FAILED)
	cd ui && npx vitest run --config vitest.browser-bench.config.ts || echo "bench/*.browser.ts" >> $(BENCH_FAILED)
	@if [ -s $(BENCH_FAILED) ]; then echo "did not run to their end:" $$(cat $(BENCH_FAILED)); exit 1; fi

# Everything CI checks, then one line of what ran and what was skipped.
check: test sanitize fuzz
	@bash scripts/check_summary.sh $(CHECK_LOGS)

check-summary:
	@bash scripts/check_summary.sh $(CHECK_LOGS)

# The C++ lines this branch changed since it left main, in the format file's
# style (the C++ test run checks the same).
format-check:
	@bash scripts/check_format.sh

run: build
	bash scripts/run.sh $(BUILD)

clean:
	rm -rf build build-asan build-tsan build-fuzz ui/dist
