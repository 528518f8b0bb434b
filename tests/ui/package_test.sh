#!/usr/bin/env bash
# The Debian package of a build folder, made as a user makes it (cpack -G DEB): it holds the
# program, the desktop entry, the icon, the metainfo and the man page, and galaxy-sweep with its
# man page; the metainfo agrees with the entry and the icon beside it; and the package needs
# Qt's SVG plugins, which draw the icon, and python3, which runs galaxy-sweep.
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
         usr/share/man/man1/galaxy.1 usr/bin/galaxy-sweep usr/share/man/man1/galaxy-sweep.1; do
  grep -qx "./$f" "$work/files" || fail "$f is not in $(basename "$deb"): $(cat "$work/files")"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6svg6' <<<"$depends" || fail "no libqt6svg6 in Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "no Qt libraries in Depends: $depends"
grep -q 'python3' <<<"$depends" || fail "no python3 (galaxy-sweep) in Depends: $depends"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate-tree --no-net "$work/root" || fail "appstreamcli validate-tree"
"$work/root/usr/bin/galaxy" --version | grep -q '^galaxy ' || fail "the packaged program does not run"
"$work/root/usr/bin/galaxy-sweep" --version | grep -q "^galaxy-sweep " || fail "the packaged galaxy-sweep does not run"
echo "PASS: $(basename "$deb") holds the seven files; Depends: $depends"
