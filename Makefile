# Entry points: make test (sanitizer build and every test), make demo, make bench.
JOBS ?= $(shell nproc)
BUILD_TEST = build/test
BUILD_BENCH = build/bench

.PHONY: deps test demo bench clean

deps:
	sh scripts/install-deps.sh

$(BUILD_TEST)/build.ninja:
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=ON

test: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

demo: deps $(BUILD_TEST)/build.ninja
	cmake --build $(BUILD_TEST) -j $(JOBS) --target quillforge-demo
	QUILLFORGE_SYSTEM_CONFIG=$(CURDIR)/$(BUILD_TEST)/data/system.cfg $(BUILD_TEST)/examples/quillforge-demo

bench: deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	for b in $(BUILD_BENCH)/bench/qf-bench-*; do $$b; done

clean:
	rm -rf build
