# Entry points for building, running and testing Brevaan.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: all build configure ui-deps ui-build typeset-deps test test-cpp test-ui test-e2e sanitize fuzz check run bench clean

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

ui-build: ui-deps
	cd ui && npm run build

configure: ui-build typeset-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-cpp: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-ui: ui-deps
	cd ui && npm test

# End-to-end: the real UI in Chromium through brevaan-devserver.
test-e2e: build
	cd ui && npm run e2e

test: test-cpp test-ui test-e2e

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: ui-build typeset-deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVAAN_SANITIZE=ON -DBREVAAN_GUI=OFF -DBREVAAN_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# libFuzzer targets, built with clang, each run for a bounded time on its seed corpus.
fuzz:
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVAAN_FUZZ=ON -DBREVAAN_GUI=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_json
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done
	cd ui && npx vitest bench --run --config vitest.bench.config.ts

# Everything CI checks.
check: test sanitize fuzz

run: build
	bash scripts/run.sh $(BUILD)

clean:
	rm -rf build build-asan build-fuzz ui/dist
