#!/usr/bin/env bash
# Runs a command (a test suite) while a build runs beside it at the lowest priority, and fails
# when either fails. The suites mostly wait on timers, players and subprocesses, so a build
# started at nice 19 takes the processor time they leave without slowing them down; CI uses it
# to compile the next configuration while the current one is tested.
# Usage: scripts/with-background-build.sh "BUILD COMMAND" COMMAND [ARGS...]
# An empty build command runs COMMAND alone. The build's output goes to build/background.log
# and is printed when the build fails.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
if [ -z "$build" ]; then
    exec "$@"
fi
mkdir -p build
log=build/background.log
nice -n 19 bash -c "$build" > "$log" 2>&1 &
builder=$!
"$@"
status=$?
if ! wait "$builder"; then
    tail -n 80 "$log"
    echo "background build failed: $build (whole output in $log)" >&2
    status=1
fi
exit $status
