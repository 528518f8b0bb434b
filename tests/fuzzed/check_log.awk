# Checks a definitions log, one record per LF-ended line (run with LC_ALL=C):
#   awk -v complete=N -f check_log.awk FILE
# The first N lines must each be complete: slash-terminated values of whole stars (a multiple of
# six), each a number with at most one decimal or a non-finite name, then "=" and CR. A further,
# unterminated line (a write cut off by a kill) may only be the start of such a line.
# Prints "lines=N partial=0|1 stars=S" (S: stars in the last complete line) or the first fault.
BEGIN { bad = 0; stars = 0 }
NR <= complete {
  if ($0 !~ /^((-?[0-9]+(\.[0-9])?(E[-+][0-9][0-9]+)?|-?Infinity|NaN)\/)*=\r$/) {
    print "line " NR " is not a complete log line: " substr($0, 1, 80); bad = 1; exit 1
  }
  n = gsub(/\//, "/")
  if (n % 6 != 0) { print "line " NR " holds " n " values, not whole stars"; bad = 1; exit 1 }
  stars = n / 6
  next
}
NR == complete + 1 {
  if ($0 !~ /^[-0-9.EInfinityaN\/]*=?\r?$/ || ($0 ~ /\r$/ && $0 !~ /=\r$/)) {
    print "the unterminated last line is not the start of a log line: " substr($0, 1, 80)
    bad = 1; exit 1
  }
  partial = 1
  next
}
NR > complete + 1 { print "more than one unterminated line"; bad = 1; exit 1 }
END { if (!bad) print "lines=" complete " partial=" (partial ? 1 : 0) " stars=" stars }
