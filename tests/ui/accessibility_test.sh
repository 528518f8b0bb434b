#!/usr/bin/env bash
# The program as a screen reader meets it: a session bus and an AT-SPI bus of the test's own
# (dbus-run-session, at-spi2-core), the program under openbox on Xvfb, and a client reading the
# accessibility tree through pyatspi (accessibility_client.py).
#   accessibility_test.sh GALAXY_BINARY
set -euo pipefail
galaxy=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
if [ "${2:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$galaxy" --inside
fi
work=$(mktemp -d)
cd "$work"
pids=()
cleanup() {
  local p
  for ((p = ${#pids[@]} - 1; p >= 0; p--)); do kill "${pids[p]}" 2>/dev/null || true; done
  cd /
  rm -rf "$work"
}
trap cleanup EXIT
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && launcher=$l && break
done
[ -n "$launcher" ] || { echo "FAIL: no at-spi-bus-launcher (at-spi2-core)"; exit 1; }
"$launcher" --launch-immediately >launcher.log 2>&1 &
pids+=($!)
# Accessibility on, as a desktop with a screen reader running has it.
wait_for 10 busctl --user call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress >/dev/null 2>&1 ||
  { echo "FAIL: the AT-SPI bus did not start"; cat launcher.log; exit 1; }
busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true 2>/dev/null ||
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
openbox --sm-disable >openbox.log 2>&1 &
pids+=($!)
wait_for 20 wmctrl -m >/dev/null 2>&1 || { echo "FAIL: openbox did not start"; exit 1; }
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$galaxy" >app.log 2>&1 &
pids+=($!)
# Debian's own Python, where python3-pyatspi is installed.
if ! /usr/bin/python3 "$here/accessibility_client.py"; then
  echo "--- program output"
  cat app.log
  exit 1
fi
