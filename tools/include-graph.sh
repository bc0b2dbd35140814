#!/usr/bin/env bash
# Draws the include graph between Talverin's folders from their quoted
# #include lines, and fails naming every arrow that does not point down the
# layering below: one from a folder to a higher one, or to another folder of
# the same level (those stand side by side and know nothing of each other).
#
# An include is its path from the root ("platform/win/driver.h"), the only
# include folder of the build; one that is not (a bare name the compiler
# would find beside the including file, "../", a file that is not there)
# fails. So does a name that two files share (tests/data aside): an include
# from the root then means one file however the compiler looks, and a name
# in a message or a debugger means one file too. A header a folder keeps to
# itself (private, below) may be included from its folder and from tests/,
# fuzz/ and bench/ only. tests/, fuzz/ and bench/ may include anything, from
# the root.
#
# Usage: tools/include-graph.sh [--dot] [SOURCE_DIR]
#   --dot       the graph for Graphviz instead of text (arrows that point the
#               wrong way in red)
#   SOURCE_DIR  the tree to read (default: the one this script is in)
# Exit status: 0 when every arrow points down and every include is right,
# 1 otherwise, 2 for a usage error.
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
# Headers their folder keeps to itself: the window system's and the text
# renderer's internals, and the store's (its users take platform/prf.h and
# prfstore.h, prfpaths.h, prfbackup.h and the model's inifile.h, initext.h,
# inidiff.h; prftest.h is the seams of its tests).
private=(
  platform/win/winint.h
  platform/text/textint.h
  platform/prf/prffile.h
  platform/prf/iniindex.h
  platform/prf/prftest.h
)
read -r -a tops <<<"tools app editor wpdata msg res platform"
read -r -a beside <<<"tests fuzz bench"  # may include anything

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

declare -A count=() bad=() way=() isprivate=() byname=()
unresolved=() outside=() twice=()
for h in "${private[@]}"; do isprivate[$h]=1; done

cd "$root"
mapfile -t files < <(find "${tops[@]}" "${beside[@]}" -path tests/data -prune -o -type f \
  \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print 2>/dev/null | LC_ALL=C sort)

# A name two files share.
for file in "${files[@]}"; do
  name=${file##*/}
  byname[$name]+=" $file"
done
for name in "${!byname[@]}"; do
  read -r -a same <<<"${byname[$name]}"
  [ ${#same[@]} -lt 2 ] || twice+=("$name:${byname[$name]}")
done

declare -A known=()
nfiles=0
for file in "${files[@]}"; do
  known[$file]=1
  [[ " ${tops[*]} " == *" ${file%%/*} "* ]] || continue
  nfiles=$((nfiles + 1))
  from=$(folder_of "$file")
  [ -n "${level[$from]+x}" ] ||
    unresolved+=("$file: the folder $from has no level (add it to tools/include-graph.sh)")
done

# Every quoted include of every file, one grep for the whole tree.
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
  inc=${BASH_REMATCH[1]}
  if [ -z "${known[$inc]+x}" ]; then
    why="is not a path from the root"
    near=$(realpath -m --relative-to=. "$(dirname "$file")/$inc")
    [ -z "${known[$near]+x}" ] || why+=" (write \"$near\")"
    unresolved+=("$file:$line: \"$inc\" $why")
    continue
  fi
  from=$(folder_of "$file")
  to=$(folder_of "$inc")
  [[ " ${tops[*]} " == *" ${file%%/*} "* ]] || continue
  if [ -n "${isprivate[$inc]+x}" ] && [ "$to" != "$from" ]; then
    outside+=("$file:$line includes $inc, which $to keeps to itself")
  fi
  [ "$to" = "$from" ] && continue
  [ -n "${level[$from]+x}" ] || continue
  if [ -z "${level[$to]+x}" ]; then
    unresolved+=("$file:$line: \"$inc\" lies in $to, which has no level")
    continue
  fi
  key="$from -> $to"
  count[$key]=$((${count[$key]:-0} + 1))
  if [ "${level[$to]}" -le "${level[$from]}" ]; then
    bad[$key]+="    $file:$line includes $inc"$'\n'
    way[$key]="points up"
    [ "${level[$to]}" -lt "${level[$from]}" ] || way[$key]="points sideways"
  fi
done < <([ ${#files[@]} -eq 0 ] || grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}")

mapfile -t keys < <(printf '%s\n' "${!count[@]}" | LC_ALL=C sort)
[ -n "${keys[0]:-}" ] || keys=()

if [ "$dot" = 1 ]; then
  echo "digraph includes {"
  echo "  rankdir=TB; node [shape=box, fontname=\"DejaVu Sans\"];"
  for i in "${!levels[@]}"; do
    rank=
    for f in ${levels[$i]}; do [ ! -d "$f" ] || rank+=" \"$f\";"; done
    [ -z "$rank" ] || echo "  { rank=same;$rank }"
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
if [ ${#outside[@]} -gt 0 ]; then
  status=1
  {
    echo "Headers included from outside the folder that keeps them:"
    printf '  %s\n' "${outside[@]}"
  } >&2
fi
if [ ${#twice[@]} -gt 0 ]; then
  status=1
  {
    echo "Names that two files share:"
    printf '  %s\n' "${twice[@]}" | LC_ALL=C sort
  } >&2
fi
[ $status -ne 0 ] || [ "$dot" = 1 ] ||
  echo "Every arrow points down, and every include is a path from the root."
exit $status
