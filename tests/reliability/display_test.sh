#!/usr/bin/env bash
# The virtual display of run.sh is this user's alone: the owner opens it,
# user nobody can open it neither through its socket nor through the
# abstract one, with no cookie or with the owner's cookie file named.
# Needs root (to be nobody); exits 77 (skipped) otherwise.
set -euo pipefail
source "$1/tools/virtual-display.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root, to try the display as the user nobody"
  exit 77
fi
for tool in Xvfb xauth xdpyinfo setpriv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talverin-test-XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the trap below
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

talverin_start_display "$work"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 || fail "the owner cannot open :$display"
if grep -aq "@/tmp/.X11-unix/X$display\$" /proc/net/unix; then
  fail "the server listens on the abstract socket, which no file permission guards"
fi
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XAUTHORITY HOME=/ "$@"
}
if as_nobody xdpyinfo -display ":$display" >/dev/null 2>&1; then
  fail "nobody opens :$display without a cookie"
fi
if as_nobody env XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}" xdpyinfo -display ":$display" \
  >/dev/null 2>&1; then
  fail "nobody opens :$display with the owner's cookie file named"
fi
if [ -n "${XAUTHORITY:-}" ] && [ "$(stat -c %a "$XAUTHORITY")" != 600 ]; then
  fail "the cookie file $XAUTHORITY is not private"
fi
[ "$failures" -eq 0 ] && echo "display :$display: the owner's alone"
exit $((failures > 0))
