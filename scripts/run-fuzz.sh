#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for SECONDS (default 60),
# starting from the inputs in fuzz/regressions/<target>/. A crash, a leak or a hang stops the
# target and fails the script; libFuzzer writes the input to build/fuzz/artifacts/<target>/ (copy
# it into fuzz/regressions/<target>/ once fixed). Usage: scripts/run-fuzz.sh [SECONDS] [JOBS];
# scripts/run-fuzz.sh --build-only [JOBS] builds the targets and runs none.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
if [ "${1:-}" = "--build-only" ]; then
    build_only=true
    shift
    set -- 0 "$@"
fi
seconds=${1:-60}
jobs=${2:-$(nproc)}
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DZUPCLIP_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DZUPCLIP_BUILD_EXAMPLES=OFF \
    -DZUPCLIP_BUILD_BENCH=OFF -DZUPCLIP_WERROR=${ZUPCLIP_WERROR:-OFF} > /dev/null
cmake --build "$build" -j "$jobs" --target fuzz_clipdialog fuzz_segmentjson fuzz_segmentlist fuzz_player \
    fuzz_h264restart
$build_only && exit 0
export QT_QPA_PLATFORM=offscreen
cat tests/lsan.supp fuzz/lsan.supp > "$build/lsan.supp"
export LSAN_OPTIONS="suppressions=$PWD/$build/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in fuzz_segmentjson fuzz_segmentlist fuzz_clipdialog fuzz_player fuzz_h264restart; do
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target/
    mkdir -p "$corpus" "$artifacts"
    log=$build/$target.log
    echo "== $target: $seconds s"
    # The parser targets need full stacks, so that the suppression of Qt's JSON parser leak
    # matches; the dialog target is too slow with them and needs none.
    unwind=1
    case $target in fuzz_segmentjson | fuzz_segmentlist) unwind=0 ;; esac
    if ASAN_OPTIONS=fast_unwind_on_malloc=$unwind "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "fuzz/regressions/$target" \
        > "$log" 2>&1; then
        grep -E "stat::number_of_executed_units|stat::new_units_added" "$log" | sed "s/^/   /"
        echo "   $target: 0 findings"
    else
        tail -n 60 "$log"
        echo "   $target: FINDING (input in $artifacts)"
        status=1
    fi
done
exit $status
