#!/bin/bash
# include_probe.sh COMPILER OWN OTHER FLAGS...: with a target's include folders (FLAGS), the
# preprocessor finds the header OWN and reports OTHER, a layer's that the target does not link,
# as missing.
set -u
compiler=$1 own=$2 other=$3
shift 3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf '#include "%s"\n' "$own" >"$dir/own.cpp"
if ! "$compiler" -std=c++20 -E "$@" "$dir/own.cpp" -o /dev/null; then
  echo "FAIL: $own, the target's own header, is not found" >&2
  exit 1
fi
printf '#include "%s"\n' "$other" >"$dir/other.cpp"
if "$compiler" -std=c++20 -E "$@" "$dir/other.cpp" -o /dev/null 2>"$dir/error"; then
  echo "FAIL: $other is found, a header of a layer the target does not link" >&2
  exit 1
fi
if ! grep -q "$other: No such file" "$dir/error"; then
  echo "FAIL: $other is refused for another reason:" >&2
  cat "$dir/error" >&2
  exit 1
fi
echo "$own found, $other not found"
