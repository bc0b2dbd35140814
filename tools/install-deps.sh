# shellcheck shell=bash
# Sourced by run.sh and test.sh: installs the Debian packages Talverin needs,
# as root or through sudo; otherwise names them and stops.
TALVERIN_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format-14 clang-tidy-14 shellcheck
  googletest libgtest-dev libbenchmark-dev
  qt6-base-dev libgl1-mesa-dev libxcb1-dev fonts-dejavu-core fonts-wqy-zenhei
  xvfb xauth x11vnc icewm xdotool groff-base x11-utils
  libncurses-dev tmux
)

talverin_install_deps() {
  local missing=() p
  for p in "${TALVERIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    else
      echo "Talverin needs these packages: ${missing[*]}" >&2
      echo "Install them with: sudo apt-get install ${missing[*]}" >&2
      exit 2
    fi
  fi
  echo "Installing ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null
}
