#!/usr/bin/env bash
# Whether a program loads Qt, as the ELF file's NEEDED entries and the dynamic loader tell it.
#   qt_linked_test.sh PROGRAM none   fails when any library it loads, directly or through
#                                    another one, is Qt's
#   qt_linked_test.sh PROGRAM qt     fails when none is (the window build: the check sees Qt
#                                    where it is)
# Either way the program must load Debian's libspng (the PNG encoder) itself, and every library
# must be found.
set -euo pipefail
program=$1
want=$2

needed=$(readelf --dynamic "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
loaded=$(ldd "$program")
if [ -z "$needed" ] || grep -q 'not found' <<<"$loaded"; then
  echo "$program: its libraries could not all be read or found:"
  echo "$loaded"
  exit 1
fi
if ! grep -qx 'libspng\.so\.0' <<<"$needed"; then
  echo "$program does not load libspng.so.0 itself; it needs:"
  echo "$needed"
  exit 1
fi

qt=$(grep -i 'libqt' <<<"$loaded" || true)
case $want in
  none)
    if [ -n "$qt" ]; then
      echo "$program loads Qt:"
      echo "$qt"
      exit 1
    fi ;;
  qt)
    if [ -z "$qt" ]; then
      echo "$program loads no Qt, yet it is a window build's"
      exit 1
    fi ;;
  *)
    echo "usage: $0 PROGRAM none|qt" >&2
    exit 2 ;;
esac
echo "$program loads:"
echo "$needed"
