#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (bugprone-* and
# performance-*) over the program's own code: the sources and headers of
# app/, editor/, wpdata/, msg/, res/, platform/ and tools/ (not tests/,
# fuzz/ or bench/). The compile commands come from a build folder that is
# only configured, with clang and without tests, and reused. Each finding
# is printed once, however many files include its header; a finding that
# is wrong for a reason is suppressed on its line with
# NOLINTNEXTLINE(check) and the reason.
#
#   tools/tidy.sh [FILE...]    only these sources (paths from the root)
#
# TALVERIN_TIDY_BUILD names the build folder (default build-tidy).
# Exit status: 0 when nothing is found, 1 when something is, 2 when
# clang-tidy-14 is missing or the build cannot be configured.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tidy=clang-tidy-14
command -v "$tidy" >/dev/null 2>&1 || { echo "tidy.sh: $tidy is needed" >&2; exit 2; }

build=${TALVERIN_TIDY_BUILD:-build-tidy}
started=$(date +%s)
folders="app|editor|wpdata|msg|res|platform|tools"
# Configured again at each run (a second or two), so that a source added
# since is in the compile commands.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVERIN_TESTS=OFF -DTALVERIN_BENCH=OFF -DTALVERIN_FUZZ=OFF >/dev/null || exit 2

if [ $# -gt 0 ]; then
  files=("$@")
else
  # The build's C++ sources in the program's folders (not the generated ones
  # of the build folder).
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    sed "s|^$root/||" | grep -E "^($folders)/.*\\.cpp$" | LC_ALL=C sort -u)
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One clang-tidy a file, as many at once as there are cores; each writes
# what it says and its exit status into files of its own.
# shellcheck disable=SC2016  # the script sh runs, expanded there
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -I{} sh -c 'log="$5/$(echo "$4" | tr / _)"
    "$1" -p "$2" --quiet --use-color=false --header-filter="$3" "$4" >"$log.out" 2>&1
    echo $? >"$log.rc"' sh "$tidy" "$build" "^$root/($folders)/" {} "$out"

diagnostic='^[^ ]+:[0-9]+:[0-9]+: (warning|error): '
mapfile -t found < <(cat "$out"/*.out | grep -E "$diagnostic" | sed "s|^$root/||" | LC_ALL=C sort -u)
# A run that failed and said nothing of the code (clang-tidy itself broke).
failed=()
for rc in "$out"/*.rc; do
  log=${rc%.rc}.out
  [ "$(cat "$rc")" = 0 ] || grep -qE "$diagnostic" "$log" || failed+=("$(tail -n 3 "$log")")
done
seconds=$(($(date +%s) - started))
if [ ${#failed[@]} -gt 0 ]; then
  echo "tidy.sh: clang-tidy failed without a finding:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 2
fi
if [ ${#found[@]} -gt 0 ]; then
  echo "tidy.sh: ${#found[@]} findings in ${#files[@]} files (${seconds} s):" >&2
  printf '  %s\n' "${found[@]}" >&2
  echo "Run $tidy -p $build FILE for each one's context." >&2
  exit 1
fi
echo "tidy.sh: nothing found in ${#files[@]} files (${seconds} s)"
