#!/usr/bin/env bash
# The installed programs: installed into a fresh prefix (then moved, as a
# packager's staging folder is), they find their help from their own place,
# the no-display message of talverin points nowhere in the source tree, and
# every installed program has its manual page.
# Usage: install_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1 build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

for name in talverin talverin-prf talverin-script talverin-assoc; do
  [ -x "$prefix/bin/$name" ] || [ "$name" = talverin ] || fail "$name is not installed"
done
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  [ -s "$prefix/share/man/man1/$name.1" ] || fail "$name has no manual page"
done
[ -s "$prefix/share/talverin/talverin.hlp" ] || fail "the help library is not installed"

# Help is found from the program's place: no HELP, run from another folder,
# and the box "Cannot find helpfile" would fail the script's first line.
mkdir "$work/profiles"
echo end | "$prefix/bin/talverin-prf" "$work/profiles/OS2.INI" load &&
  echo end | "$prefix/bin/talverin-prf" "$work/profiles/OS2SYS.INI" load ||
  fail "talverin-prf cannot make the empty profiles"
printf 'expect nomsgbox\nmenu 16\nexpect help 4110\nmenu 11\n' >"$work/help.script"
(cd / && env -u HELP USER_INI="$work/profiles/OS2.INI" SYSTEM_INI="$work/profiles/OS2SYS.INI" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" "$prefix/bin/talverin-script" "$work/help.script") >"$work/out" 2>&1 ||
  fail "installed talverin-script without its help: $(cat "$work/out")"

# Without a display, the build's talverin points at ./run.sh and the
# installed one does not.
no_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    timeout 20 "$1" 2>&1 </dev/null
}
if [ -x "$prefix/bin/talverin" ]; then
  said=$(no_display "$prefix/bin/talverin")
  case $said in
    *run.sh*) fail "the installed talverin points at run.sh: $said" ;;
    "talverin: no display"*) ;;
    *) fail "the installed talverin without a display says: $said" ;;
  esac
  said=$(no_display "$build/app/talverin")
  case $said in
    *./run.sh*) ;;
    *) fail "the build's talverin does not point at ./run.sh: $said" ;;
  esac
fi

if [ $failures -eq 0 ]; then echo "install: all cases held"; fi
exit $((failures > 0))
