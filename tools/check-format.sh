#!/usr/bin/env bash
# Fails, naming the files, when a C++ source differs from .clang-format.
# The version is pinned: another clang-format formats a few constructs
# differently, and CI installs this one (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=clang-format-14
command -v "$tool" >/dev/null 2>&1 || { echo "check-format.sh: $tool is needed" >&2; exit 2; }
bad=()
while IFS= read -r -d '' f; do
  "$tool" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format.sh: these files differ from .clang-format (run $tool -i on them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format.sh: every source is formatted"
