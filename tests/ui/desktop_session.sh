# Sourced by the tests that run the program under openbox on Xvfb: a folder of the test's own to
# work in, the programs it starts ended (last first) and the folder removed however the test ends,
# waiting for a condition, openbox started, and a failure that keeps a picture of the screen.
#   source desktop_session.sh NAME     (NAME names the failure's screenshot)
session_name=$1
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

# fail MESSAGE...: says what failed, keeps the screen as it was and the program's output, exit 1.
fail() {
  echo "FAIL${fail_context:+ $fail_context}: $*"
  local shot="${TMPDIR:-/tmp}/${session_name}_failure.png"
  import -window root "$shot" 2>/dev/null && echo "the screen at the failure: $shot"
  echo "--- program output"
  cat "$work/app.log" 2>/dev/null || true
  exit 1
}

# wait_for SECONDS COMMAND...: COMMAND again and again until it succeeds; false after SECONDS.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

start_openbox() {
  openbox --sm-disable >openbox.log 2>&1 &
  pids+=($!)
  wait_for 60 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"
}
