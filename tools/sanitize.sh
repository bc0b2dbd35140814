#!/usr/bin/env bash
# Builds Talverin with the address and undefined-behaviour sanitizers (clang)
# in build-asan and runs every test there; the first report of either stops
# the test that made it, so a finding always fails the run.
#
#   tools/sanitize.sh [ctest arguments...]    e.g. tools/sanitize.sh -R Prf
#
# TALVERIN_SANITIZE_TARGETS (names separated by blanks) builds only those
# targets instead of everything; the ctest arguments then pick their tests.
#
# Exit status: that of the build, else that of ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "sanitize.sh: clang++ is needed for the sanitizer build" >&2
  exit 2
fi

build=${TALVERIN_ASAN_BUILD:-build-asan}
jobs=$(nproc)
started=$(date +%s)

# Benchmarks measure speed; under the sanitizers they would only cost time.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVERIN_SANITIZE=ON -DTALVERIN_FUZZ=OFF -DTALVERIN_BENCH=OFF \
  -DTALVERIN_WERROR="${TALVERIN_WERROR:-OFF}"
if [ -n "${TALVERIN_SANITIZE_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$build" -j "$jobs" --target $TALVERIN_SANITIZE_TARGETS
else
  cmake --build "$build" -j "$jobs"
fi

# halt_on_error: the first finding ends the process with a failure.
# Leaks inside the system libraries Qt draws on (fontconfig, the GL
# loader) are not ours; the suppressions name only those.
supp="$root/tests/reliability/lsan.supp"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
if [ -f "$supp" ]; then
  export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1800 -LE fuzz "$@" || status=$?

echo "sanitize.sh: build and tests took $(( $(date +%s) - started )) s" >&2
exit $status
