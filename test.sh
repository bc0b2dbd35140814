#!/usr/bin/env bash
# Installs what is missing, builds Talverin and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
talverin_install_deps

jobs=$(nproc)
# CI sets TALVERIN_WERROR=ON: a warning fails its build.
werror=-DTALVERIN_WERROR=${TALVERIN_WERROR:-OFF}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

# The parsers of outside bytes, fuzzed briefly, when clang can build them.
if command -v clang++ >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTALVERIN_FUZZ=ON -DTALVERIN_TESTS=OFF -DTALVERIN_BENCH=OFF -DTALVERIN_QT=OFF
  cmake --build build-fuzz -j "$jobs"
  fuzzers=$(ctest --test-dir build-fuzz -N -L fuzz | grep -c 'Test *#' || true)
  if [ "$fuzzers" -gt 0 ]; then
    ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
  fi
fi
