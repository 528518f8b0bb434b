#!/usr/bin/env bash
# The Debian package of a build folder, made as a user makes it (cpack -G DEB): it holds the
# program, the desktop entry, the icon, the metainfo, the man page, galaxy-sweep with its man
# page, and beside the copyright file
# and the changelog the description of the file formats; the metainfo agrees with the entry and
# the icon beside it; the package needs Qt's SVG plugins, which draw the icon, and recommends
# ffmpeg, gnuplot and GNU parallel, and needs python3, which runs galaxy-sweep; its program is stripped and has no search path of its own; and lintian
# reports neither an error nor a warning on it.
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
for f in usr/bin/galaxy usr/share/applications/$id.desktop \
         usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/metainfo/$id.metainfo.xml \
         usr/share/man/man1/galaxy.1.gz usr/share/doc/galaxy/copyright \
         usr/share/doc/galaxy/changelog.gz usr/share/doc/galaxy/formats.md \
         usr/bin/galaxy-sweep usr/share/man/man1/galaxy-sweep.1.gz; do
  grep -qx "./$f" "$work/files" || fail "$f is not in $(basename "$deb"): $(cat "$work/files")"
done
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
cmp -s "$work/root/usr/share/doc/galaxy/formats.md" "$(dirname "$0")/../../docs/formats.md" ||
  fail "usr/share/doc/galaxy/formats.md is not docs/formats.md"

# lintian runs as root with a complaint of its own on stderr, which is not about the package.
command -v lintian >/dev/null || fail "lintian is missing (Debian: lintian)"
status=0
lintian "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || status=$?
if grep -q '^[EW]: ' "$work/lintian.txt" || [ "$status" -gt 1 ]; then
  cat "$work/lintian.txt" "$work/lintian.err"
  fail "lintian (exit $status) reports errors or warnings on $(basename "$deb")"
fi
echo "PASS: $(basename "$deb") holds the eleven files, lintian finds nothing; Depends: $depends"
