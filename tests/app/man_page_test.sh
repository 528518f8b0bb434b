#!/usr/bin/env bash
# The man page as man shows it: groff reads it without a warning, and every option that
# `galaxy --help` names is on the page.
#   man_page_test.sh GALAXY_BINARY MAN_PAGE
set -euo pipefail
galaxy=$1
page=$2
fail() { echo "FAIL: $*"; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
shown=$(MANWIDTH=120 man -l -Tutf8 "$page" 2>&1 | col -b) || fail "man: $shown"
options=$("$galaxy" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "galaxy --help names no option"
for option in $options; do
  grep -q -- "$option" <<<"$shown" || fail "$option is in --help but not on the page"
done
echo "PASS: $(wc -w <<<"$options") options of --help on the page"
