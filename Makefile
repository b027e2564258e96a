# Thin wrapper over the CMake presets; every target installs what it needs first.
JOBS ?= $(shell nproc)
# Warnings are errors wherever CI runs.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build run test asan-test bench clean

deps:
	@scripts/install-deps.sh

configure: deps
	cmake --preset default -DZUPCLIP_WERROR=$(WERROR)

build: configure
	cmake --build --preset default -j $(JOBS)

run: build
	@scripts/run-demo.sh build/default

test: build
	ctest --preset default -j $(JOBS)

asan-test: deps
	cmake --preset asan -DZUPCLIP_WERROR=$(WERROR)
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Release build, media made once (bench/media/), every figure beside its reference; prints the
# table and writes bench/results.json. BENCH_ARGS passes options (--reps=N,
# --benchmark_filter=REGEX).
bench: deps
	cmake --preset release -DZUPCLIP_WERROR=$(WERROR)
	cmake --build --preset release -j $(JOBS) --target zubench
	bench/make_media.sh
	build/release/bench/zubench $(BENCH_ARGS)

clean:
	rm -rf build
