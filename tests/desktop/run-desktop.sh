#!/bin/sh
# Runs one test program on a desktop of its own: an X server (Xvfb), a session bus and the
# accessibility bus with its registry, as a screen reader finds them on a real desktop.
#
#   run-desktop.sh PROGRAM [ARGUMENTS...]
#
# Where a tool is missing the program still runs, headless, with ZU_DESKTOP_MISSING naming what
# is missing, so that its desktop cases skip and say why. Everything started here is stopped by
# its process id when the program ends.

missing=""
for tool in Xvfb dbus-daemon dbus-send xprop; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
                 /usr/lib/at-spi2/at-spi-bus-launcher; do
    if [ -x "$candidate" ]; then
        launcher=$candidate
        break
    fi
done
[ -n "$launcher" ] || missing="$missing at-spi-bus-launcher(at-spi2-core)"
if [ -n "$missing" ]; then
    ZU_DESKTOP_MISSING="${missing# }" QT_QPA_PLATFORM=offscreen exec "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zudesktop.XXXXXX") || exit 1
pids=""
stop() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
    done
    for pid in $pids; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT TERM

wait_for_file() {
    tries=0
    while [ ! -s "$1" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    [ -s "$1" ]
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
pids="$!"
if ! wait_for_file "$scratch/display"; then
    echo "run-desktop.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY

dbus-daemon --session --nofork --print-address=3 3>"$scratch/bus" >/dev/null 2>&1 &
pids="$! $pids"
if ! wait_for_file "$scratch/bus"; then
    echo "run-desktop.sh: the session bus did not start" >&2
    exit 1
fi
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/bus")
export DBUS_SESSION_BUS_ADDRESS

# The launcher owns the accessibility bus and its registry and ends them when it ends. Its bus
# lives under the runtime directory, which is ours alone, as a screen reader's session would be.
XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
"$launcher" --launch-immediately >"$scratch/launcher.log" 2>&1 &
pids="$! $pids"
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    if [ $tries -ge 200 ]; then
        echo "run-desktop.sh: the accessibility bus did not start" >&2
        cat "$scratch/launcher.log" >&2
        exit 1
    fi
    sleep 0.05
done
# The name comes before the bus it hands out answers; a program that connects too early stays
# cut off for good.
tries=0
until address=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p') \
        && [ -n "$address" ] \
        && dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.ListNames >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -ge 200 ]; then
        echo "run-desktop.sh: the accessibility bus does not answer" >&2
        exit 1
    fi
    sleep 0.05
done
# Desktops publish the bus on the screen as well. Qt 5 needs that: asked over the session bus
# alone, it turns itself on before its connection stands and never registers the program.
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address" || exit 1

# A sanitized program reads its keymap through libxkbcommon, whose string copies read past the
# terminator the way strict string checks forbid; the rest of the checks stay on.
case "${ASAN_OPTIONS:-}" in
*strict_string_checks=1*)
    ASAN_OPTIONS=$(printf '%s' "$ASAN_OPTIONS" | sed 's/strict_string_checks=1/strict_string_checks=0/')
    export ASAN_OPTIONS
    ;;
esac

# The widgets paint without OpenGL; leaving it out spares each window the software GL driver.
QT_QPA_PLATFORM=xcb
QT_XCB_GL_INTEGRATION=none
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
ZU_DESKTOP=1
export QT_QPA_PLATFORM QT_XCB_GL_INTEGRATION QT_LINUX_ACCESSIBILITY_ALWAYS_ON ZU_DESKTOP
unset ZU_DESKTOP_MISSING
"$@"
