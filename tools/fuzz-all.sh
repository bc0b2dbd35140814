#!/usr/bin/env bash
# Builds every libFuzzer target (clang) in build-fuzz and runs each one for
# a given time, all at once up to the number of processors.
#
#   tools/fuzz-all.sh [-j JOBS] [SECONDS [NAME-PATTERN]]
#
# SECONDS defaults to 600 per target. Each target starts from its own
# corpus and from what earlier runs kept in its work corpus, and grows the
# work corpus. An input that crashes, leaks or runs for more than 10 s is
# kept under build-fuzz/findings/<target>/ (earlier runs' findings stay
# there but are not counted again); the summary at the end gives the
# executions and findings of every target, and the exit status is 1 when
# there is any finding (2 for a failed build or bad usage).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then
  jobs=${2:?"-j needs a number"}
  shift 2
fi
seconds=${1:-600}
pattern=${2:-.}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: tools/fuzz-all.sh [-j JOBS] [SECONDS [NAME-PATTERN]]" >&2; exit 2 ;;
esac
for tool in clang++ jq; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fuzz-all.sh: $tool is needed" >&2; exit 2; }
done

build=${TALVERIN_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVERIN_FUZZ=ON -DTALVERIN_TESTS=OFF -DTALVERIN_BENCH=OFF -DTALVERIN_QT=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# The fuzzers are the CTest tests labelled fuzz: their command lines carry
# the program, the work corpus and the starting corpus.
list=$(ctest --test-dir "$build" -L fuzz -R "$pattern" --show-only=json-v1 |
  jq -r '.tests[] | [.name] + .command | @tsv')
if [ -z "$list" ]; then
  echo "fuzz-all.sh: no fuzz targets match '$pattern'" >&2
  exit 0
fi

logs="$build/fuzz-logs"
findings="$build/findings"
mkdir -p "$logs" "$findings"
stamp="$logs/.started"
touch "$stamp"
export LC_ALL=C.UTF-8
# A leak or an undefined-behaviour report counts as a finding too.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_one() {
  local name=$1; shift
  local prog=$1; shift
  local args=() a
  for a in "$@"; do
    case "$a" in -max_total_time=*) ;; *) args+=("$a") ;; esac
  done
  mkdir -p "$findings/$name"
  "$prog" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/$name/" "${args[@]}" >"$logs/$name.log" 2>&1
}

echo "fuzz-all.sh: $(echo "$list" | wc -l) targets, $seconds s each, $jobs at a time" >&2
pids=()
names=()
while IFS=$'\t' read -r -a row; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_one "${row[@]}" &
  pids+=($!)
  names+=("${row[0]}")
done <<<"$list"

declare -A rc
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  rc[${names[$i]}]=$status
done

found=0
printf '%-28s %14s %8s %8s  %s\n' target executions corpus findings status
for name in "${names[@]}"; do
  log="$logs/$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  corpus=$(grep -o 'corp: [0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  n=$(find "$findings/$name" -type f -newer "$stamp" | wc -l)
  status=ok
  if [ "$n" -gt 0 ] || [ "${rc[$name]}" -ne 0 ]; then
    status="exit ${rc[$name]}, see $log"
    found=1
  fi
  printf '%-28s %14s %8s %8s  %s\n' "$name" "${execs:-?}" "${corpus:-?}" "$n" "$status"
done
exit $found
