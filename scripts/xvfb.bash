# Sourced by the real-window tests and tools: a scratch folder ($work), the
# game's and a private Xvfb's process ids, and clean-up on every path.
work=$(mktemp -d)
xpid=""
gpid=""

cleanup() {
  if [ -n "$gpid" ]; then kill "$gpid" 2>/dev/null; wait "$gpid" 2>/dev/null; fi
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

# start_xvfb [DEPTH]: a private Xvfb (colour depth 24 unless told) on a
# display it picks itself; exports DISPLAY. If it does not come up, calls the
# sourcing script's fail with the reason.
# shellcheck disable=SC2120
start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "1024x768x${1:-24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
}

stop_xvfb() {
  kill "$xpid"; wait "$xpid" 2>/dev/null || true; xpid=""
}
