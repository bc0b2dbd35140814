#!/usr/bin/env bash
# The installed programs: installed into a fresh prefix (then moved, as a
# packager's staging folder is), they find their help from their own place
# (talverin on a display and in a terminal, talverin-script), the
# no-display message of talverin points nowhere in the source tree, and
# every installed program has its manual page.
# Usage: install_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1 build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ./run.sh builds the target programs: every file the install takes from the
# build folder must be one that target builds, or cmake --install fails
# after ./run.sh.
if [ -f "$build/build.ninja" ] && command -v ninja >/dev/null; then
  # The words of every command that building programs runs: the files they make.
  made=$(ninja -C "$build" -t commands programs | tr ' ' '\n' | sort -u)
  while read -r file; do
    name=${file#"$build"/}
    grep -qxF -e "$name" -e "$file" <<<"$made" ||
      fail "cmake --install takes $name, which the target programs (./run.sh) does not build"
  done < <(grep -rhoE "FILES \"$build/[^\"]+\"" --include=cmake_install.cmake "$build" |
    sed 's/^FILES "//; s/"$//' | sort -u)
fi

"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

for name in talverin talverin-prf talverin-script talverin-assoc; do
  [ -x "$prefix/bin/$name" ] || [ "$name" = talverin ] || fail "$name is not installed"
done
# What the build made is installed, so that the display's and the terminal's
# checks below do not pass by finding nothing to run.
[ -x "$build/app/talverin" ] && { [ -x "$prefix/bin/talverin" ] || fail "talverin is not installed"; }
[ -x "$build/app/talverin-qt" ] && { [ -x "$prefix/libexec/talverin/talverin-qt" ] ||
  fail "talverin-qt is not installed in libexec/talverin"; }
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  [ -s "$prefix/share/man/man1/$name.1" ] || fail "$name has no manual page"
done
[ -s "$prefix/share/talverin/talverin.hlp" ] || fail "the help library is not installed"
bash "$(dirname "$0")/command_line_test.sh" "$prefix"/bin/* "$prefix"/libexec/talverin/* >"$work/cli" ||
  fail "the installed programs' command lines: $(cat "$work/cli")"

# Help is found from the program's place: no HELP, run from another folder,
# and the box "Cannot find helpfile" would fail the script's first line.
mkdir "$work/profiles"
{ echo end | "$prefix/bin/talverin-prf" "$work/profiles/OS2.INI" load &&
  echo end | "$prefix/bin/talverin-prf" "$work/profiles/OS2SYS.INI" load; } ||
  fail "talverin-prf cannot make the empty profiles"
printf 'expect nomsgbox\nmenu 16\nexpect help 4110\nmenu 11\n' >"$work/help.script"
(cd / && env -u HELP USER_INI="$work/profiles/OS2.INI" SYSTEM_INI="$work/profiles/OS2SYS.INI" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" "$prefix/bin/talverin-script" "$work/help.script") >"$work/out" 2>&1 ||
  fail "installed talverin-script without its help: $(cat "$work/out")"

# The installed talverin itself, as a person starts it: no HELP, from
# another folder, on a display (its Qt program, in libexec) and in a
# terminal. It must not warn that help is missing, and F1 in the main window
# must open the help window on the main window's panel.
env_args=(-u HELP -u USER_INI -u SYSTEM_INI -u TALVERIN_RENDERER XDG_DATA_HOME="$work/data"
  XDG_STATE_HOME="$work/state")
# Waits up to 30 seconds for the command to succeed.
await() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

qt_help() {
  local pids=() number program_pid main cookie
  mkdir -m 700 "$work/x" "$work/x/runtime" "$work/x/icewm"
  # A private server on a display number it picks itself (tests run side by
  # side), with its own cookie; a window manager with a task bar.
  export XAUTHORITY=$work/x/xauth
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes its cookie from the file as it starts.
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null
  : >"$work/x/display"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1024x768x24 -nolisten tcp 3>"$work/x/display" \
    >"$work/x/xvfb.log" 2>&1 &
  pids+=($!)
  await test -s "$work/x/display"
  number=$(tr -d '\n' <"$work/x/display")
  [ -n "$number" ] || { fail "Xvfb did not start: $(cat "$work/x/xvfb.log")"; kill "${pids[@]}"; return; }
  xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
  export DISPLAY=":$number"
  # The X keyboard library hands strndup buffers that end without a NUL,
  # which the sanitizers' strict string checks take for an overflow; the
  # later option wins.
  [ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  ICEWM_PRIVCFG=$work/x/icewm icewm >"$work/x/icewm.log" 2>&1 </dev/null &
  pids+=($!)
  (cd / && exec env "${env_args[@]}" XDG_RUNTIME_DIR="$work/x/runtime" "$prefix/bin/talverin") \
    >"$work/x/out" 2>&1 </dev/null &
  program_pid=$!
  if ! await xdotool search --onlyvisible --name '^Talverin$' >/dev/null; then
    fail "the installed talverin shows no main window on a display: $(cat "$work/x/out")"
  else
    main=$(xdotool search --onlyvisible --name '^Talverin$' | head -1)
    await xdotool windowactivate --sync "$main" >/dev/null 2>&1
    xdotool key F1
    # The warning would have come before F1 was taken.
    if xdotool search --name '^WARNING$' >/dev/null; then
      fail "the installed talverin warns on a display: $(cat "$work/x/out")"
    elif ! await xdotool search --onlyvisible --name '^Talverin Help$' >/dev/null; then
      fail "F1 opens no help window in the installed talverin on a display"
    fi
  fi
  # It ends as on Close.
  kill -TERM "$program_pid" 2>/dev/null
  # shellcheck disable=SC2016  # expanded by eval, at each try
  await eval '! kill -0 "$program_pid" 2>/dev/null' || kill -KILL "$program_pid"
  kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  unset DISPLAY XAUTHORITY
}

text_help() {
  local tmux=(env -u TMUX TMUX_TMPDIR="$work" tmux -L talverin-install)
  "${tmux[@]}" new-session -d -x 80 -y 24 \
    "cd / && env -u DISPLAY -u WAYLAND_DISPLAY ${env_args[*]@Q} '$prefix/bin/talverin' 2>'$work/text.err'"
  screen() { "${tmux[@]}" capture-pane -p 2>/dev/null; }
  if ! await eval 'screen | grep -q "F10: menu"'; then
    fail "the installed talverin shows no main window in a terminal: $(screen) $(cat "$work/text.err")"
  elif screen | grep -q "Cannot find helpfile"; then
    fail "the installed talverin warns in a terminal: $(screen)"
  else
    "${tmux[@]}" send-keys F1
    await eval 'screen | grep -q "Talverin Help"' ||
      fail "F1 opens no help in the installed talverin in a terminal: $(screen)"
  fi
  "${tmux[@]}" kill-server 2>/dev/null
}

for tool in Xvfb xauth icewm xdotool tmux; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh)"
done
[ -x "$prefix/libexec/talverin/talverin-qt" ] && qt_help
[ -x "$prefix/bin/talverin" ] && text_help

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
