#!/usr/bin/env bash
# Runs shellcheck over every shell script of the tree: each tracked file
# whose name ends in .sh, and each whose first line starts it with sh or
# bash (run.sh, test.sh, .ci/run). Sourced files follow the scripts that
# source them (-x); a file only ever sourced says its shell in a
# "# shellcheck shell=bash" line. A finding that is wrong for a reason is
# disabled on its line with "# shellcheck disable=SCnnnn" and the reason.
#
# Exit status: that of shellcheck (0 when nothing is found), 2 when it is
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null 2>&1 || { echo "shellcheck.sh: shellcheck is needed" >&2; exit 2; }

scripts=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  if [[ $f == *.sh ]] || head -n 1 "$f" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then
    scripts+=("$f")
  fi
done < <(git ls-files -z)
shellcheck -x "${scripts[@]}"
echo "shellcheck.sh: ${#scripts[@]} scripts, nothing found"
