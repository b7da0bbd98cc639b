# The two commands of the README, plus benchmarks. Everything runs from a
# fresh Debian 12 machine: missing packages are installed first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test bench run clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Tests labelled gui run under a virtual X server, the others with no
# display. Audio tests start and stop their own dummy JACK server.
test: build
	@bash scripts/run-tests $(BUILD_DIR) $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*/qel_*_bench; do echo "== $$b"; "$$b" --benchmark_counters_tabular=true || exit 1; done

run: build
	@bash scripts/install-plugins
	@bash scripts/run-main

clean:
	@rm -rf $(BUILD_DIR)
