# Thin wrapper over the CMake presets; every target installs what it needs first.
JOBS ?= $(shell nproc)
# Warnings are errors wherever CI runs.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build run test asan-test bench soak clean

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

# A long session: the monkey's random actions with real playback and seeks for SOAK_SECONDS
# (default half an hour), resident memory, threads, open files and temporary files sampled every
# 10 s, and their growth after the warm-up checked. CI runs a two-minute form (ctest's
# tst_zuclipdialog_soak).
SOAK_SECONDS ?= 1800
soak: build
	QT_QPA_PLATFORM=offscreen ZU_SOAK_SECONDS=$(SOAK_SECONDS) \
	    QTEST_FUNCTION_TIMEOUT=$$(( ($(SOAK_SECONDS) + 600) * 1000 )) \
	    build/default/tests/tst_zuclipdialog_monkey -silent randomActions:soak

clean:
	rm -rf build
