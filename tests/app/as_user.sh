#!/usr/bin/env bash
# Runs a test program as an ordinary user when started as root, so that permission faults are
# real; runs it as it is when that is not possible (the rows that need a user then skip).
set -u
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
   setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1" 2>/dev/null; then
  cd /tmp && exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec "$@"
