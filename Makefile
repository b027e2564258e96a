# Thin wrapper over the CMake presets; every target installs what it needs first.
JOBS ?= $(shell nproc)
# Warnings are errors wherever CI runs.
WERROR ?= $(if $(CI),ON,OFF)

# The same tree builds against Qt 5 (preset default, build/default) and Qt 6 (preset qt6,
# build/qt6); `make run` and `make build` take Qt 5 unless told QT=6.
QT ?= 5
PRESET = $(if $(filter 6,$(QT)),qt6,default)

.PHONY: deps configure build run test test-qt5 test-qt6 build-qt5 build-qt6 configure-qt6 asan-test \
	qt6-asan-test bench soak clean

deps:
	@scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET) -DZUPCLIP_WERROR=$(WERROR)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run-demo.sh build/$(PRESET)

build-qt5: deps
	cmake --preset default -DZUPCLIP_WERROR=$(WERROR)
	cmake --build --preset default -j $(JOBS)

configure-qt6: deps
	cmake --preset qt6 -DZUPCLIP_WERROR=$(WERROR)

build-qt6: configure-qt6
	cmake --build --preset qt6 -j $(JOBS)

# The whole suite against Qt 5, then against Qt 6 (whose package_side_by_side installs both
# builds into one prefix). The Qt 6 tree is compiled while the Qt 5 suite runs, at nice 19
# (scripts/with-background-build.sh): the suites mostly wait on timers, players and programs they
# start, and leave the processors to it. TEST_BACKGROUND is a build run the same way beside the
# Qt 6 suite (CI: the sanitizer build).
TEST_BACKGROUND ?=
test: build-qt5 configure-qt6
	scripts/with-background-build.sh "cmake --build --preset qt6 -j $(JOBS)" \
	    ctest --preset default -j $(JOBS)
	scripts/with-background-build.sh "$(TEST_BACKGROUND)" ctest --preset qt6 -j $(JOBS)

test-qt5: build-qt5
	ctest --preset default -j $(JOBS)

test-qt6: build-qt6
	ctest --preset qt6 -j $(JOBS)

# ASAN_BACKGROUND: a build run at nice 19 beside the sanitizer suite (CI: the fuzz targets).
ASAN_BACKGROUND ?=
asan-test: deps
	cmake --preset asan -DZUPCLIP_WERROR=$(WERROR)
	cmake --build --preset asan -j $(JOBS)
	scripts/with-background-build.sh "$(ASAN_BACKGROUND)" ctest --preset asan -j $(JOBS)

qt6-asan-test: deps
	cmake --preset qt6-asan -DZUPCLIP_WERROR=$(WERROR)
	cmake --build --preset qt6-asan -j $(JOBS)
	ctest --preset qt6-asan -j $(JOBS)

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
	    build/$(PRESET)/tests/tst_zuclipdialog_monkey -silent randomActions:soak

clean:
	rm -rf build
