# Everything starts here: each target installs what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
RUNS ?= 5
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps test-deps build run test sanitize fuzz format format-check lint install package bench screenshot pot clean

all: build

# What building and running need; the tests, the fuzzer and packaging add their own.
deps:
	@bash scripts/install-deps

test-deps:
	@bash scripts/install-deps test

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/vantomel

test: test-deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize

# The unit, window and launcher tests, the close with a screen reader
# attached and the server's status against real and misbehaving servers,
# again under AddressSanitizer with UndefinedBehaviorSanitizer, and the
# launcher's and the server's status under ThreadSanitizer (but the idle
# CPU test: the sanitizers' own threads use some).
sanitize: test-deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTOMEL_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS) --target address_sanitizer_tests
	ctest --test-dir build-asan -L 'unit|window|launcher|asan' --output-on-failure -j $(JOBS)
	ctest --test-dir build-asan -R '^(FakeServer|RealServer|RealServerWithPlayer|NoServer)\.' -E UsesNoCpu --output-on-failure -j $(JOBS)
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVANTOMEL_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target thread_sanitizer_tests
	ctest --test-dir build-tsan -L launcher --output-on-failure -j $(JOBS)
	ctest --test-dir build-tsan -R '^(FakeServer|RealServer|RealServerWithPlayer|NoServer)\.' -E UsesNoCpu --output-on-failure -j $(JOBS)

# The settings reader, the server's messages and the cover decoder under
# libFuzzer, each for FUZZ_SECONDS from its seeds in fuzz/, the corpus it
# grows in build-fuzz.
fuzz:
	@bash scripts/install-deps fuzz
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DVANTOMEL_SANITIZE=address,undefined,fuzzer-no-link -DVANTOMEL_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target settings_fuzzer server_messages_fuzzer \
	  cover_fuzzer
	@mkdir -p build-fuzz/corpus build-fuzz/corpus-server build-fuzz/corpus-cover
	@echo "fuzzing the settings reader for $(FUZZ_SECONDS) s (log: build-fuzz/fuzz.log)"
	@build-fuzz/fuzz/settings_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=70000 \
	  -print_final_stats=1 build-fuzz/corpus fuzz/corpus > build-fuzz/fuzz.log 2>&1 \
	  || { tail -60 build-fuzz/fuzz.log; exit 1; }
	@grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/fuzz.log
	@echo "fuzzing the server's messages for $(FUZZ_SECONDS) s (log: build-fuzz/fuzz-server.log)"
	@build-fuzz/fuzz/server_messages_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=400000 \
	  -print_final_stats=1 build-fuzz/corpus-server fuzz/corpus-server \
	  > build-fuzz/fuzz-server.log 2>&1 || { tail -60 build-fuzz/fuzz-server.log; exit 1; }
	@grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/fuzz-server.log
	@echo "fuzzing the cover decoder for $(FUZZ_SECONDS) s (log: build-fuzz/fuzz-cover.log)"
	@build-fuzz/fuzz/cover_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=200000 \
	  -print_final_stats=1 build-fuzz/corpus-cover fuzz/corpus-cover \
	  > build-fuzz/fuzz-cover.log 2>&1 || { tail -60 build-fuzz/fuzz-cover.log; exit 1; }
	@grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/fuzz-cover.log

# The written style: clang-format with .clang-format over every C++ file,
# and clang-tidy with .clang-tidy over the program's sources. CI runs
# format-check and lint, and fails on any deviation.
STYLED = git ls-files -z -- '*.cpp' '*.h'
format:
	@bash scripts/install-deps lint
	@$(STYLED) | xargs -0 clang-format -i

format-check:
	@bash scripts/install-deps lint
	@$(STYLED) | xargs -0 clang-format --dry-run --Werror

lint: build
	@bash scripts/install-deps lint
	@run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS) '$(CURDIR)/src/' > $(BUILD_DIR)/lint.log 2>&1 \
	  || { grep -E -A3 '(warning|error):' $(BUILD_DIR)/lint.log; exit 1; }
	@echo "clang-tidy: no findings in src/"

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A .deb in build/packages.
package: build
	@bash scripts/install-deps package
	cd $(BUILD_DIR) && cpack -G DEB -B packages

bench: test-deps build
	bash bench/run $(BUILD_DIR) $(RUNS)

# po/vantomel.pot from the sources; then msgmerge it into each po/LL.po.
pot: deps
	@bash scripts/update-pot

screenshot: test-deps build
	bash scripts/screenshot $(BUILD_DIR)/vantomel docs/screenshot.png

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz
