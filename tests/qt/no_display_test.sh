#!/usr/bin/env bash
# talverin without a usable display: exit code 1 and one line on standard
# error, never a crash inside Qt. Usage: no_display_test.sh TALVERIN
set -uo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# case: name, expected words, then the environment changes
check() {
  local name=$1 words=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$work" XDG_STATE_HOME="$work/state" "$@" \
    timeout 20 "$program" >"$work/out" 2>"$work/err" </dev/null
  local rc=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ $rc -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q "$words" "$work/err"; then
    echo "FAIL: $name: exit code $rc, standard error:"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

check "no display" "no display"
check "an X display nobody serves" "cannot open the X display" DISPLAY=:5987
check "a Wayland display nobody serves" "cannot reach the Wayland display" WAYLAND_DISPLAY=wayland-nobody \
  XDG_RUNTIME_DIR="$work"
check "Qt's VNC platform" "refused" QT_QPA_PLATFORM=vnc
check "a Qt platform that is not there" "no \"nosuchplatform\" platform" QT_QPA_PLATFORM=nosuchplatform

if [ $failures -eq 0 ]; then echo "no display: all cases held"; fi
exit $((failures > 0))
