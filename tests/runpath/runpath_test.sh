#!/usr/bin/env bash
# The program never loads a library from the folder it is started in. No RUNPATH or RPATH that
# the build makes has an empty entry (which the loader reads as the current folder) or a relative
# one; the installed program has none at all; and a libmpfr.so.6 planted in the current folder
# is not loaded by the build tree's program.
#   runpath_test.sh BUILD_DIR GALAXY CXX [EMULATOR...]
# CXX builds the planted library for the program's machine; EMULATOR runs the program there.
set -uo pipefail
build=$1 galaxy=$2 cxx=$3
shift 3
emulator=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v readelf >/dev/null || fail "readelf is missing (Debian: binutils)"

# search_path FILE: the RUNPATH and RPATH entries of FILE, one a line (an empty line for an
# empty entry), nothing when it has neither.
search_path() {
  readelf -d "$1" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*: \[\(.*\)\]$/\2/p' |
    tr ':' '\n'
}

checked=0
while IFS= read -r -d '' file; do
  cmp -s -n 4 "$file" <(printf '\177ELF') || continue
  checked=$((checked + 1))
  readelf -d "$file" 2>/dev/null | grep -q '(RUNPATH)\|(RPATH)' || continue
  while IFS= read -r entry; do
    case "$entry" in
      /* | '$ORIGIN' | '$ORIGIN/'*) ;;
      '') fail "$file has an empty entry in its search path: $(readelf -d "$file" | grep PATH)" ;;
      *) fail "$file has the relative entry \"$entry\" in its search path" ;;
    esac
  done < <(search_path "$file")
done < <(find "$build" -path "$build/CMakeFiles" -prune -o -type f -perm -u+x -print0)
[ "$checked" -gt 0 ] || fail "no program found in $build"

cmake --install "$build" --prefix "$dir/root" >"$dir/install.log" 2>&1 ||
  { cat "$dir/install.log"; fail "cmake --install"; }
installed=$dir/root/bin/galaxy
[ -x "$installed" ] || fail "cmake --install put no bin/galaxy in place"
! readelf -d "$installed" | grep -q '(RUNPATH)\|(RPATH)' ||
  fail "the installed program has a search path: $(readelf -d "$installed" | grep PATH)"

# A library of the name the program needs, which says so when it is loaded.
mkdir "$dir/here"
cat >"$dir/planted.cpp" <<'CPP'
#include <cstdio>
#include <cstdlib>
__attribute__((constructor)) static void Planted() {
  std::FILE* f = std::fopen("planted-was-loaded", "w");
  if (f) std::fclose(f);
  std::_Exit(99);
}
CPP
"$cxx" -shared -fPIC -o "$dir/here/libmpfr.so.6" "$dir/planted.cpp" || fail "$cxx cannot build the planted library"
version=$(cd "$dir/here" && "${emulator[@]}" "$galaxy" --version 2>&1)
status=$?
[ ! -e "$dir/here/planted-was-loaded" ] || fail "the program loaded libmpfr.so.6 from the current folder"
[ "$status" -eq 0 ] && grep -q '^galaxy ' <<<"$version" ||
  fail "galaxy --version beside a planted libmpfr.so.6: exit $status, $version"
echo "ok: $checked programs without an empty or relative search path entry, the installed one without any; a planted libmpfr.so.6 is not loaded"
