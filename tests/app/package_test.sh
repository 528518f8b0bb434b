#!/usr/bin/env bash
# The Debian package of a build folder, made as a user makes it (cpack -G DEB): it holds the
# program, the desktop entry, the icon, the metainfo, the man page, galaxy-sweep and the plot
# commands, each with its man page and --help, the man pages naming each other, the Python
# module with its stub, and beside the copyright file and the changelog the README, every file
# of docs/, the example snapshots, the Python examples (executable) and the notebook, as laid
# out in the source tree, so that every file the README, the pages and the man pages name is
# there; the metainfo agrees with the entry and the icon beside it, and its release with the
# changelog; the package needs Qt's SVG plugins, which draw the icon, and recommends ffmpeg,
# gnuplot and GNU parallel, and needs python3, which runs galaxy-sweep; its program is stripped
# and has no search path of its own; and lintian reports neither an error nor a warning on it.
#   package_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
source=$(cd "$(dirname "$0")/../.." && pwd)
commands=(galaxy galaxy-sweep galaxy-plot-stats galaxy-plot-sweep)
doc=usr/share/doc/galaxy
wanted=(usr/share/applications/$id.desktop usr/share/icons/hicolor/scalable/apps/$id.svg
        usr/share/metainfo/$id.metainfo.xml $doc/copyright $doc/changelog.gz $doc/README.md
        $doc/examples/python/galaxy.ipynb usr/lib/python3/dist-packages/galaxy/__init__.pyi
        usr/lib/python3/dist-packages/galaxy/py.typed)
for c in "${commands[@]}"; do wanted+=(usr/bin/$c usr/share/man/man1/$c.1.gz); done
# docs/ whole, the snapshots and the Python examples, each at its place in the source tree.
while IFS= read -r f; do wanted+=("$doc/$f"); done < <(
  cd "$source" && find docs -type f && ls examples/python/*.py &&
  find examples -maxdepth 1 -name "*.txt" ! -name CMakeLists.txt)
for f in "${wanted[@]}"; do
  grep -qx "./$f" "$work/files" || fail "$f is not in $(basename "$deb"): $(cat "$work/files")"
done
grep -q '^\./usr/lib/python3/dist-packages/galaxy/__init__\.cpython-.*\.so$' "$work/files" ||
  fail "the Python module is not in $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6svg6' <<<"$depends" || fail "no libqt6svg6 in Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "no Qt libraries in Depends: $depends"
grep -q 'python3' <<<"$depends" || fail "no python3 (galaxy-sweep) in Depends: $depends"
grep -q 'libhdf5' <<<"$depends" || fail "no HDF5 library (HDF5 snapshots) in Depends: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "ffmpeg, gnuplot, parallel" ] ||
  fail "Recommends: $recommends, not ffmpeg, gnuplot, parallel"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate-tree --no-net "$work/root" || fail "appstreamcli validate-tree"
"$work/root/usr/bin/galaxy" --version | grep -q '^galaxy ' || fail "the packaged program does not run"
"$work/root/usr/bin/galaxy-sweep" --version | grep -q "^galaxy-sweep " ||
  fail "the packaged galaxy-sweep does not run"
program=$work/root/usr/bin/galaxy
! readelf -d "$program" | grep -q '(RUNPATH)\|(RPATH)' ||
  fail "the packaged program has a search path: $(readelf -d "$program" | grep PATH)"
readelf -S "$program" | grep -q '\.debug_\|\.symtab' && fail "the packaged program is not stripped"
for f in "${wanted[@]}"; do
  case $f in
    $doc/docs/*|$doc/examples/*|$doc/README.md)
      cmp -s "$work/root/$f" "$source/${f#$doc/}" || fail "$f is not ${f#$doc/}" ;;
  esac
done
for f in "$work/root/$doc"/examples/python/*.py; do
  [ -x "$f" ] || fail "${f#$work/root/} is not executable"
done

# What the documentation names is in the package: the links of the README and of the pages,
# the files of docs/ and examples/ that they name (besides the sources of the program that
# writes the snapshots), and the files of /usr/share/doc/galaxy that the man pages name.
while IFS=: read -r page link; do
  link=${link%%#*}
  case $link in http*|mailto:*|"") continue ;; esac
  target=$work/root/$doc/$(dirname "$page")/$link
  [ -e "$target" ] || fail "$page links to $link, which is not in the package"
done < <(cd "$source" && grep -o '](\([^)]*\))' README.md docs/*.md | sed 's/\](\(.*\))$/\1/; s/:\](/:/')
while IFS= read -r named; do
  [ -e "$work/root/$doc/$named" ] || fail "the documentation names $named, which is not in the package"
done < <(cd "$source" && grep -oh '`\(docs\|examples\)/[^` ]*' README.md docs/*.md | tr -d '`' |
         grep -v '\.\(cpp\|h\)$' | sort -u)
for c in "${commands[@]}"; do
  page=$(zcat "$work/root/usr/share/man/man1/$c.1.gz")
  while IFS= read -r named; do
    [ -e "$work/root$named" ] || fail "$c(1) names $named, which is not in the package"
  done < <(grep -o '/usr/share/doc/galaxy/[^ ]*' <<<"$page" | sed 's/[.,;)]*$//' | sort -u)
  # Each page points to every other command's.
  for other in "${commands[@]}"; do
    [ "$other" = "$c" ] && continue
    grep -q "^\.BR ${other//-/\\\\-} (1)" <<<"$page" || fail "$c(1) does not point to $other(1)"
  done
  "$work/root/usr/bin/$c" --help >"$work/help.txt" || fail "the packaged $c --help failed"
  [ -s "$work/help.txt" ] || fail "the packaged $c --help printed nothing"
done

# The metainfo's release is the changelog's latest entry, in version and date.
metainfo=$work/root/usr/share/metainfo/$id.metainfo.xml
entry=$(zcat "$work/root/$doc/changelog.gz")
version=$(sed -n '1s/^galaxy (\([^)]*\)).*/\1/p' <<<"$entry")
date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' <<<"$entry" | head -1)" +%F)
grep -q "<release version=\"$version\" date=\"$date\">" "$metainfo" ||
  fail "the metainfo has no release $version of $date, the changelog's latest entry"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no licence"

# lintian runs as root with a complaint of its own on stderr, which is not about the package.
command -v lintian >/dev/null || fail "lintian is missing (Debian: lintian)"
status=0
lintian "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || status=$?
if grep -q '^[EW]: ' "$work/lintian.txt" || [ "$status" -gt 1 ]; then
  cat "$work/lintian.txt" "$work/lintian.err"
  fail "lintian (exit $status) reports errors or warnings on $(basename "$deb")"
fi
echo "PASS: $(basename "$deb") holds the ${#wanted[@]} files and what the documentation names, lintian finds nothing; Depends: $depends"
