#!/usr/bin/env bash
# Runs the X window manager tests: a private X server (Xvfb, on a display
# number it picks itself, with its own cookie) and a window manager with a
# task bar (IceWM, with an empty configuration of its own), then the test
# program on that display. Both servers end with the script.
set -euo pipefail
program=$1
shift
for tool in Xvfb xauth icewm; do
  command -v "$tool" >/dev/null || { echo "x11_test: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XAUTHORITY=$work/xauth
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null || true
: >"$work/display"
exec 3>"$work/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
number=$(tr -d '\n' <"$work/display")
[ -n "$number" ] || { echo "x11_test: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
# The cookie for the display Xvfb chose.
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number"
# The X keyboard library hands strndup buffers that end without a NUL, which
# the sanitizers' strict string checks take for an overflow; the later
# option wins.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"

mkdir -p "$work/icewm"
ICEWM_PRIVCFG=$work/icewm icewm >"$work/icewm.log" 2>&1 </dev/null &
pids+=($!)

mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$program" "$@"
