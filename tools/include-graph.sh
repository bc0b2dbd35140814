#!/usr/bin/env bash
# Draws the include graph between Talverin's folders from their quoted
# #include lines, and fails naming every arrow that does not point down the
# layering below: one from a folder to a higher one, or to another folder of
# the same level (those stand side by side and know nothing of each other).
# Includes resolve as the compiler resolves them: the including file's own
# folder first, then the top of the tree, then platform/, then the folders a
# CMakeLists.txt makes public to its library's users
# (target_include_directories(... PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})); a name
# found in two of those is an error, as the compiler's choice would depend on
# the link order.
#
# Usage: tools/include-graph.sh [--dot] [SOURCE_DIR]
#   --dot       the graph for Graphviz instead of text (arrows that point the
#               wrong way in red)
#   SOURCE_DIR  the tree to read (default: the one this script is in)
# Exit status: 0 when every arrow points down, 1 when one does not or an
# include resolves to no file, 2 for a usage error.
set -euo pipefail

dot=0
root=
for arg in "$@"; do
  case $arg in
    --dot) dot=1 ;;
    -*) echo "usage: $0 [--dot] [SOURCE_DIR]" >&2; exit 2 ;;
    *) root=$arg ;;
  esac
done
root=${root:-$(dirname "$0")/..}
root=$(cd "$root" && pwd)

# The levels, top first. A folder may include only folders of a lower level.
levels=(
  "tools"
  "app"
  "editor"
  "wpdata"
  "msg"
  "res"
  "platform/renderer"  # which renderer a person gets
  "platform/script platform/qt platform/text"  # the input sources and renderers
  "platform/help platform/wps"
  "platform/win platform/prf platform/vio"
  "platform/codepage"  # the code pages: every cut of a text to a length goes through it
  "platform"  # the types headers, the last error and the resource tables
)
declare -A level=()
for i in "${!levels[@]}"; do
  for f in ${levels[$i]}; do level[$f]=$i; done
done
read -r -a tops <<<"tools app editor wpdata msg res platform"

# The folder of a file relative to the root: platform/X for anything under
# platform/X/, platform for the files of platform/ itself.
folder_of() {
  local p=$1
  if [[ $p == platform/*/* ]]; then
    p=${p#platform/}
    echo "platform/${p%%/*}"
  elif [[ $p == platform/* ]]; then
    echo platform
  else
    echo "${p%%/*}"
  fi
}

# a/b/../c -> a/c
normalize() {
  local IFS=/ part out=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] && unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  echo "${out[*]}"
}

declare -A count=() bad=() way=()
unresolved=()
nfiles=0

cd "$root"
public=()
while IFS= read -r cml; do
  if grep -q 'target_include_directories([^)]*PUBLIC[^)]*\${CMAKE_CURRENT_SOURCE_DIR}' "$cml"; then
    public+=("$(dirname "$cml")")
  fi
done < <(find "${tops[@]}" -name CMakeLists.txt 2>/dev/null | LC_ALL=C sort)
while IFS= read -r file; do
  nfiles=$((nfiles + 1))
  from=$(folder_of "$file")
  if [ -z "${level[$from]+x}" ]; then
    unresolved+=("$file: the folder $from has no level (add it to tools/include-graph.sh)")
    continue
  fi
  dir=$(dirname "$file")
  while IFS=: read -r line text; do
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    inc=${BASH_REMATCH[1]}
    target=
    for cand in "$dir/$inc" "$inc" "platform/$inc"; do
      cand=$(normalize "$cand")
      if [ -f "$cand" ]; then
        target=$cand
        break
      fi
    done
    why="resolves to no file"
    if [ -z "$target" ]; then
      for pub in "${public[@]}"; do
        [ -f "$pub/$inc" ] || continue
        if [ -n "$target" ]; then
          why="is both $target and $(normalize "$pub/$inc")"
          target=
          break
        fi
        target=$(normalize "$pub/$inc")
      done
    fi
    if [ -z "$target" ]; then
      unresolved+=("$file:$line: \"$inc\" $why")
      continue
    fi
    to=$(folder_of "$target")
    [ "$to" = "$from" ] && continue
    if [ -z "${level[$to]+x}" ]; then
      unresolved+=("$file:$line: \"$inc\" lies in $to, which has no level")
      continue
    fi
    key="$from -> $to"
    count[$key]=$((${count[$key]:-0} + 1))
    if [ "${level[$to]}" -le "${level[$from]}" ]; then
      bad[$key]+="    $file:$line includes $target"$'\n'
      way[$key]="points up"
      [ "${level[$to]}" -lt "${level[$from]}" ] || way[$key]="points sideways"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "${tops[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null |
  LC_ALL=C sort)

mapfile -t keys < <(printf '%s\n' "${!count[@]}" | LC_ALL=C sort)
[ -n "${keys[0]:-}" ] || keys=()

if [ "$dot" = 1 ]; then
  echo "digraph includes {"
  echo "  rankdir=TB; node [shape=box, fontname=\"DejaVu Sans\"];"
  for i in "${!levels[@]}"; do
    same=
    for f in ${levels[$i]}; do [ ! -d "$f" ] || same+=" \"$f\";"; done
    [ -z "$same" ] || echo "  { rank=same;$same }"
  done
  for key in "${keys[@]}"; do
    from=${key%% -> *}
    to=${key##* -> }
    colour=
    [ -z "${bad[$key]:-}" ] || colour=", color=red, fontcolor=red"
    echo "  \"$from\" -> \"$to\" [label=\"${count[$key]}\"$colour];"
  done
  echo "}"
else
  echo "Include graph of $nfiles files (an arrow points from the including folder to the"
  echo "included one; the number counts the #include lines):"
  for key in "${keys[@]}"; do
    mark=
    [ -z "${bad[$key]:-}" ] || mark="   <-- ${way[$key]}"
    printf '  %-36s %4d%s\n' "$key" "${count[$key]}" "$mark"
  done
fi

status=0
if [ ${#bad[@]} -gt 0 ]; then
  status=1
  {
    echo "Arrows that do not point down:"
    for key in "${keys[@]}"; do
      [ -n "${bad[$key]:-}" ] || continue
      echo "  $key (${way[$key]})"
      printf '%s' "${bad[$key]}"
    done
  } >&2
fi
if [ ${#unresolved[@]} -gt 0 ]; then
  status=1
  {
    echo "Includes that cannot be placed:"
    printf '  %s\n' "${unresolved[@]}"
  } >&2
fi
[ $status -ne 0 ] || [ "$dot" = 1 ] || echo "Every arrow points down."
exit $status
