#!/usr/bin/env bash
# Every program's command line: --help and --version answer on standard
# output with exit status 0 and start nothing (no demo profile is written,
# no window or terminal is taken); an unknown option is refused on standard
# error with exit status 2.
# Usage: command_line_test.sh PROGRAM...
set -uo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {
  env -u USER_INI -u SYSTEM_INI XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    timeout 20 "$@" >"$work/out" 2>"$work/err" </dev/null
}

for program in "$@"; do
  name=$(basename "$program")
  run "$program" --help
  rc=$?
  [ $rc -eq 0 ] || fail "$name --help: exit status $rc: $(cat "$work/err")"
  grep -q "^usage: $name " "$work/out" || fail "$name --help does not start with its usage: $(head -3 "$work/out")"
  grep -q -- "--version" "$work/out" || fail "$name --help does not name --version"
  [ -s "$work/err" ] && fail "$name --help wrote to standard error: $(cat "$work/err")"
  # Read in a terminal of 80 columns, where a longer line wraps.
  long=$(awk 'length > 79' "$work/out")
  [ -n "$long" ] && fail "$name --help has lines wider than 79 columns: $long"

  run "$program" --version
  rc=$?
  [ $rc -eq 0 ] || fail "$name --version: exit status $rc"
  grep -Eqx "$name [0-9]+\.[0-9]+(\.[0-9]+)?" "$work/out" || fail "$name --version says: $(cat "$work/out")"

  run "$program" --no-such-option
  rc=$?
  [ $rc -eq 2 ] || fail "$name --no-such-option: exit status $rc, not 2"
  grep -q -- "unknown option --no-such-option" "$work/err" ||
    fail "$name --no-such-option does not say why: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$name --no-such-option wrote to standard output"

  [ -e "$work/data" ] && fail "$name started: it wrote $(ls -A "$work/data")"
  rm -rf "$work/data" "$work/state"
done

if [ $failures -eq 0 ]; then echo "command lines: all cases held"; fi
exit $((failures > 0))
