#!/usr/bin/env bash
# Installs what is missing, builds Talverin and starts it: on the display
# when there is one, else in this terminal (the text renderer). With
# --vnc, or with no display and no terminal, it starts a virtual X server
# (Xvfb) that only this user can open (a random cookie in a private work
# folder, no TCP, no abstract socket), with a window manager (IceWM) and a
# VNC server (x11vnc) that listens on 127.0.0.1 only and asks for a one-time
# password, printed below with the address to give a VNC viewer. Ctrl+C ends
# Talverin and both servers.
set -euo pipefail
cd "$(dirname "$0")"
vnc=
if [ "${1:-}" = "--vnc" ]; then
  vnc=1
elif [ $# -gt 0 ]; then
  echo "usage: ./run.sh [--vnc]" >&2
  exit 2
fi
source tools/install-deps.sh
source tools/virtual-display.sh
talverin_install_deps

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The programs and what they install, so that cmake --install works next.
cmake --build build -j "$jobs" --target programs
program=build/app/talverin

if [ -z "$vnc" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec "$program"
  fi
  # No display: the windows in this terminal.
  if [ -t 0 ] && [ -t 1 ]; then
    exec env TALVERIN_RENDERER=text "$program"
  fi
fi

echo "No display: starting Talverin in a virtual X server, shown through VNC on 127.0.0.1."
work=$(mktemp -d)
pids=()
talverin_pid=
cleanup() {
  local pid
  # Talverin first, politely: it ends as on Close and stores its position.
  if [ -n "$talverin_pid" ] && kill -TERM "$talverin_pid" 2>/dev/null; then
    for _ in $(seq 50); do kill -0 "$talverin_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$talverin_pid" 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The servers and Talverin each run in a session of their own, so that
# Ctrl+C reaches only this script, which then ends Talverin (which stores its
# position) before the servers.

# XAUTHORITY, exported from here on, lets the window manager, the VNC
# server and Talverin in.
talverin_start_display "$work" || exit 1

# A window manager with a task list, so that the windows have their title
# bars, can be moved, minimised and closed, and are listed.
DISPLAY=":$display" setsid icewm >"$work/icewm.log" 2>&1 </dev/null &
pids+=($!)

# A one-time password, kept in a file only this user can read.
umask 077
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8)
x11vnc -storepasswd "$password" "$work/passwd" >/dev/null 2>&1
port=5900
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
setsid x11vnc -display ":$display" -auth "$XAUTHORITY" -localhost -listen 127.0.0.1 -rfbport "$port" -rfbauth "$work/passwd" \
  -noipv6 -forever -shared -quiet -nopw -noxdamage >"$work/x11vnc.log" 2>&1 &
pids+=($!)

echo
echo "  VNC address:  127.0.0.1:$port   (display :$((port - 5900)))"
echo "  Password:     $password   (for this run only)"
echo "  From another machine: ssh -L $port:127.0.0.1:$port $(id -un)@$(hostname), then connect to 127.0.0.1:$port"
echo "  Ctrl+C ends Talverin and the servers."
echo

# Qt wants a private runtime folder; a bare session (ssh, a container) has none.
runtime=${XDG_RUNTIME_DIR:-}
if [ -z "$runtime" ]; then
  runtime="$work/runtime"
  mkdir -m 700 "$runtime"
fi
DISPLAY=":$display" XDG_RUNTIME_DIR="$runtime" setsid "$program" </dev/null &
talverin_pid=$!
wait "$talverin_pid" || true
talverin_pid=
