# The two commands of the README, plus benchmarks. Everything runs from a
# fresh Debian 12 machine: missing packages are installed first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test bench run designer clean sanitize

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

# Installs the plug-ins for this user, then starts the measurement program.
run: build
	@BUILD_DIR=$(BUILD_DIR) bash scripts/install-plugins
	@BUILD_DIR=$(BUILD_DIR) bash scripts/run-main

# Builds and starts the panel designer "Facewright" on its own.
designer: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target qel_designer_program
	@"$(BUILD_DIR)/designer/Facewright"

# Every test under the sanitizers, each in a build folder of its own (not
# part of make test): the lock-free and threading tests under
# ThreadSanitizer, the whole tree (programs, plug-ins and GUI tests included)
# under AddressSanitizer with UndefinedBehaviorSanitizer. Sanitizer builds are
# heavy: few jobs. Leaks are not checked: JUCE keeps its singletons until the
# process ends (test discovery runs the test programs during the build).
SANITIZE_JOBS ?= 3
SANITIZE_CONFIGURE = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_BENCHMARKS=OFF
TSAN_TARGETS = qel_toolkit_core_tests qel_state_tests qel_correction_engine_tests qel_correction_processor_tests
TSAN_TESTS = ^(SpscQueue|PendingIndexQueue|Timer|Pak\.Concurrent|UpdateRoad|ModuleUpdate|Module|FilterCalc|CorrectionProcessor|Analyser|FFTSource|StereoFifo|RtaEngine|StandaloneEngine)

sanitize: deps
	@cmake -S . -B build-tsan $(SANITIZE_CONFIGURE) -DQEL_SANITIZER=thread > /dev/null
	@cmake --build build-tsan --parallel $(SANITIZE_JOBS) --target $(TSAN_TARGETS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/support/tsan.supp" QEL_STRESS_MS=20000 \
		ctest --test-dir build-tsan --output-on-failure --timeout 900 -R '$(TSAN_TESTS)' -E '_NOT_BUILT$$'
	@cmake -S . -B build-asan $(SANITIZE_CONFIGURE) -DQEL_SANITIZER=address > /dev/null
	@ASAN_OPTIONS="detect_leaks=0" cmake --build build-asan --parallel $(SANITIZE_JOBS)
	@ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
		bash scripts/run-tests build-asan $(SANITIZE_JOBS)

clean:
	@rm -rf $(BUILD_DIR)
