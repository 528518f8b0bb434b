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
source "$here/desktop_session.sh" accessibility_test
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && launcher=$l && break
done
[ -n "$launcher" ] || fail "no at-spi-bus-launcher (at-spi2-core)"
"$launcher" --launch-immediately >launcher.log 2>&1 &
pids+=($!)
# Accessibility on, as a desktop with a screen reader running has it.
wait_for 10 busctl --user call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress >/dev/null 2>&1 ||
  { cat launcher.log; fail "the AT-SPI bus did not start"; }
busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true 2>/dev/null ||
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
start_openbox
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$galaxy" >app.log 2>&1 &
pids+=($!)
# Debian's own Python, where python3-pyatspi is installed.
if ! /usr/bin/python3 "$here/accessibility_client.py"; then
  echo "--- program output"
  cat app.log
  exit 1
fi
