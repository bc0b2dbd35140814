#!/usr/bin/env bash
# SIGTERM ends talverin as Close does: exit code 0 and the main window's
# position stored. Usage: signal_test.sh TALVERIN TALVERIN_PRF
set -uo pipefail
program=$1 prf=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Qt's runtime folder here too, or Qt leaves one in TMPDIR.
mkdir -m 700 "$work/runtime"
export XDG_DATA_HOME=$work XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=offscreen
unset USER_INI SYSTEM_INI
"$program" 2>"$work/err" &
pid=$!
# Wait for the demo profile and the window, then ask it to end.
for _ in $(seq 100); do [ -e "$work/talverin/OS2.INI" ] && break; sleep 0.1; done
sleep 1
kill -TERM $pid
rc=124
for _ in $(seq 100); do
  if ! kill -0 $pid 2>/dev/null; then wait $pid; rc=$?; break; fi
  sleep 0.1
done
[ $rc -eq 124 ] && kill -KILL $pid
value=$("$prf" "$work/talverin/OS2.INI" get TALVERIN MAINPOS | od -An -v -tx1 | tr -d ' \n')
# x 100, y 90, then the size (the one that shows the client's lines in
# the font here)
want=640000005a000000
if [ $rc -ne 0 ] || [ "${value:0:16}" != "$want" ] || [ ${#value} -ne 32 ]; then
  echo "FAIL: exit code $rc, MAINPOS $value (want $want and a size)"
  cat "$work/err"
  exit 1
fi
echo "SIGTERM: ended as on Close"
