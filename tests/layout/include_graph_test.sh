#!/usr/bin/env bash
# tools/include-graph.sh on a small tree with one arrow of each wrong kind,
# includes that are not paths from the root, a private header included
# from outside and a name two files share: it must fail, name each of them
# with its line, and leave the arrows that point down alone.
# Usage: include_graph_test.sh INCLUDE_GRAPH_SH FIXTURE_DIR
set -uo pipefail
tool=$1 tree=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bash "$tool" "$tree" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "exit status $rc, not 1"

expect() {  # file, text that must be there
  grep -qF -- "$2" "$work/$1" || fail "$1 lacks: $2"
}
expect_not() {
  ! grep -qF -- "$2" "$work/$1" || fail "$1 has: $2"
}

# The graph is drawn, every arrow with its count.
expect out "msg -> platform                         1"
expect out "platform/script -> platform/win         1"
expect out "platform/win -> platform                1"
expect out "app -> platform/codepage                1"
# Each wrong arrow, marked and named with the line that makes it.
expect out "msg -> app                              1   <-- points up"
expect err "msg -> app (points up)"
expect err "msg/msg.cpp:2 includes app/globals.h"
expect err "platform/help -> platform/script (points up)"
expect err "platform/help/helpmgr.cpp:2 includes platform/script/scriptdriver.h"
expect err "platform/prf -> platform/win (points sideways)"
expect err "platform/prf/prf.cpp:2 includes platform/win/driver.h"
# Includes that are not paths from the root, in the program and in tests,
# with the path to write where the compiler would find the file beside.
expect err 'editor/table.cpp:2: "missing.h" is not a path from the root'
expect err 'editor/table.cpp:3: "os2.h" is not a path from the root'
expect err 'platform/win/winint.h:3: "driver.h" is not a path from the root (write "platform/win/driver.h")'
expect err 'platform/win/window.cpp:2: "../lasterror.h" is not a path from the root (write "platform/lasterror.h")'
expect err 'tests/win/window_test.cpp:3: "winint.h" is not a path from the root'
expect err "the folder platform/odd has no level"
# A header its folder keeps, included from another folder; from its own
# folder and from a test it is fine.
expect err "app/main.cpp:3 includes platform/win/winint.h, which platform/win keeps to itself"
expect_not err "platform/win/window.cpp:3"
expect_not err "tests/win/window_test.cpp:2"
# One name, two files.
expect err "table.h: platform/codepage/table.h platform/vio/table.h"
# Arrows that point down, and system headers, are not complained of.
expect_not err "msg -> platform"
expect_not err "platform/script -> platform/win"
expect_not err "string"
expect_not out "Every arrow points down"

# The Graphviz form marks the same arrows.
bash "$tool" --dot "$tree" >"$work/dot" 2>/dev/null
expect dot '"msg" -> "app" [label="1", color=red, fontcolor=red];'
expect dot '"msg" -> "platform" [label="1"];'

if [ $failures -ne 0 ]; then
  echo "--- standard output"
  cat "$work/out"
  echo "--- standard error"
  cat "$work/err"
  exit 1
fi
echo "include_graph_test.sh: every check passed"
