#!/usr/bin/env bash
# velkcal is laid out in layers, one folder each, and a file may include only
# files of its own folder or of a lower layer. Prints every include that
# points up (or into a layer the table does not know) and fails on any.
#   check_velkcal_layers.sh TOOL_DIR   (the tools/velkcal folder)
set -euo pipefail
tool_dir=$1

# Lower number, lower layer. A folder not listed here is an error, so that a
# new folder is given its place on purpose.
rank() {
  case "$1" in
    support) echo 0 ;;
    formats | formats/curves | formats/calibration) echo 1 ;;
    model) echo 2 ;;
    render) echo 3 ;;
    check | diff | plot) echo 4 ;;
    report) echo 5 ;;
    commands) echo 6 ;;
    .) echo 7 ;;  # main.cpp
    *) echo "" ;;
  esac
}

status=0
cd "$tool_dir"
while IFS= read -r file; do
  from=$(dirname "$file")
  from_rank=$(rank "$from")
  if [ -z "$from_rank" ]; then
    echo "$file: folder '$from' has no layer"
    status=1
    continue
  fi
  while IFS= read -r inc; do
    to=$(dirname "$inc")
    to_rank=$(rank "$to")
    if [ -z "$to_rank" ]; then
      echo "$file: includes $inc, in a folder with no layer"
      status=1
    elif [ "$to" != "$from" ] && [ "$to_rank" -ge "$from_rank" ]; then
      echo "$file: includes $inc, which is not below it"
      status=1
    fi
  done < <(sed -n 's|^#include "tools/velkcal/\(.*\)"|\1|p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
exit $status
