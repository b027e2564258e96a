#!/usr/bin/env bash
# The main job: the demo host application on the built-in 60 s test pattern (or on the file and
# options given). Without a display it runs headless and writes a screenshot instead.
set -euo pipefail
build_dir=${1:-build/default}
shift || true
clipedit="$build_dir/examples/clipedit/clipedit"
# The Qt 6 build's program is clipedit6.
[ -x "$clipedit" ] || clipedit="$build_dir/examples/clipedit/clipedit6"
if [ ! -x "$clipedit" ]; then
    echo "clipedit was not built in $build_dir" >&2
    exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$clipedit" "$@"
fi
shot="$build_dir/clipedit-screenshot.png"
echo "No display: running clipedit headless; the window is written to $shot"
QT_QPA_PLATFORM=offscreen "$clipedit" --mode advanced --screenshot "$shot" "$@"
