# Front door: every target installs what is missing, then builds with CMake. `make run` needs only
# the build set; the test targets also install what the tests need (Chromium, Node.js, ...).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)

.PHONY: all deps test-deps build run test bench asan tsan fuzz-clang clean format format-check

all: build

deps:
	@bash scripts/install-deps

test-deps:
	@bash scripts/install-deps --test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/folio-check

# The browser test runs on its own, verbosely, so that its per-context report is shown.
test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -E browser-escaping
	cd $(BUILD) && ctest --output-on-failure -V -R browser-escaping

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DFOLIO_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

asan: test-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFOLIO_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the concurrency tests (shared template sets, frozen data, a whole site built
# on eight threads) and the libraries they use; any report fails.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIO_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_concurrency
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(TSAN_BUILD)/tests/test_concurrency

# One libFuzzer target built with clang (warnings as errors) and run briefly over its seeds, so the
# tree keeps building with a second compiler; the other targets build the same way by name.
FUZZ_TARGET ?= fuzz_string_to_date
fuzz-clang: test-deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIO_FUZZ=ON \
	  -DFOLIO_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGET)
	mkdir -p $(FUZZ_BUILD)/corpus  # new inputs go here, not into the seeds
	$(FUZZ_BUILD)/bin/$(FUZZ_TARGET) -runs=2000 $(FUZZ_BUILD)/corpus fuzz/corpus/$(FUZZ_TARGET:fuzz_%=%)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

# Every C++ file in the one style of .clang-format; format-check fails on any file that differs.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
