# Everything starts here: each target installs what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
RUNS ?= 5

.PHONY: all deps build run test bench screenshot clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/vantomel

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	bash bench/run $(BUILD_DIR) $(RUNS)

screenshot: build
	bash scripts/screenshot $(BUILD_DIR)/vantomel docs/screenshot.png

clean:
	rm -rf $(BUILD_DIR)
