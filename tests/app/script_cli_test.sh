#!/usr/bin/env bash
# talverin-script on whole stories and on broken scripts: its exit codes,
# the failing line named, and the profile's bytes after each story.
# Usage: script_cli_test.sh TALVERIN_SCRIPT TALVERIN_PRF STORIES_DIR
set -uo pipefail
script=$1 prf=$2 stories=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
export USER_INI=$work/OS2.INI SYSTEM_INI=$work/OS2SYS.INI XDG_DATA_HOME=$work XDG_STATE_HOME=$work/state
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Talverin creates no profile that a setting names: the pair is made first.
{ echo end | "$prf" "$USER_INI" load && echo end | "$prf" "$SYSTEM_INI" load; } || fail "empty profiles"

mainpos() { "$prf" "$USER_INI" get TALVERIN MAINPOS | od -An -v -tx1 | tr -d ' \n'; }

# A first start and a second one on the same profile.
"$script" "$stories/main-window.script" 2>"$work/err" || fail "main-window.script: $(cat "$work/err")"
# x 120, y 200, 608 x 208 (the size that shows the client's lines in the script
# driver's font), four little-endian 32-bit numbers
want=78000000c800000060020000d0000000
[ "$(mainpos)" = "$want" ] || fail "MAINPOS after the first start is $(mainpos), not $want"
"$script" "$stories/second-start.script" 2>"$work/err" || fail "second-start.script: $(cat "$work/err")"
[ "$(mainpos)" = "$want" ] || fail "MAINPOS after the second start is $(mainpos), not $want"

# An expectation that does not hold: 1, naming the line.
printf 'expect active 10\nexpect title "Not Talverin"\nmenu 11\n' >"$work/wrong.script"
"$script" "$work/wrong.script" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "a failing expectation gave $rc, not 1"
grep -q "line 2" "$work/err" || fail "the failing line is not named: $(cat "$work/err")"

# A script that cannot be read, or does not parse: 2.
"$script" "$work/missing.script" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "a missing script gave $rc, not 2"
printf 'menu 11\nfrobnicate 3\n' >"$work/bad.script"
"$script" "$work/bad.script" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "an unparsable script gave $rc, not 2"
"$script" 2>/dev/null
rc=$?
[ $rc -eq 2 ] || fail "no script gave $rc, not 2"
# What cannot be read is named once, and a folder is no empty script: the
# program does not start (it would write its window's place).
"$script" "$work/missing.script" 2>"$work/err"
grep -qx "talverin-script: $work/missing.script: cannot be read" "$work/err" ||
  fail "a missing script is reported as: $(cat "$work/err")"
"$script" "$work/bad.script" 2>"$work/err"
grep -qx "talverin-script: $work/bad.script: line 2: .*" "$work/err" ||
  fail "an unparsable script is reported as: $(cat "$work/err")"
mkdir "$work/folder"
before=$(mainpos)
"$script" "$work/folder" 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "a folder as the script gave $rc, not 2: $(cat "$work/err")"
[ "$(mainpos)" = "$before" ] || fail "a folder as the script started the program"

# Without USER_INI and SYSTEM_INI the profiles are the data folder's, as
# Talverin's are: a first start there writes the demo, which the man page's
# stories are written for. Writing only the window's place there made a
# user profile of it, and Talverin then wrote no demo, ever.
printf 'menu 13\nselect 201 "Plain Text"\nclick 2\nmenu 11\n' >"$work/demo.script"
env -u USER_INI -u SYSTEM_INI XDG_DATA_HOME="$work/fresh" "$script" "$work/demo.script" 2>"$work/err" ||
  fail "talverin-script on a fresh data folder: $(cat "$work/err")"
[ -s "$work/fresh/talverin/OS2SYS.INI" ] ||
  fail "talverin-script on a fresh data folder leaves: $(ls "$work/fresh/talverin")"

# Lines left over when the program has ended fail the script.
printf 'menu 11\nmenu 12\n' >"$work/long.script"
"$script" "$work/long.script" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "a script with lines left over gave $rc, not 1"

if [ $failures -eq 0 ]; then echo "talverin-script: all cases held"; fi
exit $((failures > 0))
