#!/usr/bin/env bash
# The main job: the demo host application arrives with its own work; until then say so.
set -euo pipefail
build_dir=${1:-build/default}
if [ -x "$build_dir/examples/clipedit/clipedit" ]; then
    exec "$build_dir/examples/clipedit/clipedit" "${@:2}"
fi
echo "The library is built in $build_dir; the demo host application (clipedit) is not written yet."
