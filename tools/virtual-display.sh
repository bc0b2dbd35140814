# shellcheck shell=bash
# Sourced by run.sh and by its test: starts a virtual X server (Xvfb) that
# only this user can open, on the first free display from :90 on (from
# TALVERIN_FIRST_DISPLAY when set), with its
# log in the given private work folder. The server asks every client for a
# random MIT-MAGIC-COOKIE kept in WORK/Xauthority (readable by this user
# alone) and listens on neither TCP nor the abstract socket, which no file
# permission guards. Sets display (the number), exports XAUTHORITY for the
# clients started afterwards, and appends the server's pid to pids.
talverin_start_display() {
  local work=$1 cookie
  display=${TALVERIN_FIRST_DISPLAY:-90}
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  export XAUTHORITY="$work/Xauthority"
  (umask 077 && : >"$XAUTHORITY")
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  [ ${#cookie} -eq 32 ] || { echo "no random cookie for the display" >&2; return 1; }
  xauth -q -f "$XAUTHORITY" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie"
  setsid Xvfb ":$display" -screen 0 1024x768x24 -auth "$XAUTHORITY" -nolisten tcp -nolisten local \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
  done
  [ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; return 1; }
}
