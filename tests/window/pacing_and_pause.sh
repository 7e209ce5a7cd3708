# The flips keep 60 a second; the game stands still while its window is
# hidden or has lost the focus it had, and runs on when it is back; SIGTERM
# ends it.
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

start_xvfb
start_game QUILLARO_FLIP_LOG="$work/flips.log"
find_window

# 300 flips take 5 s: measured on the game's own flip times.
for _ in $(seq 200); do [ "$(flips)" -ge 361 ] && break; sleep 0.1; done
[ "$(flips)" -ge 361 ] || fail "only $(flips) flips in 20 s"
span=$(awk 'NR == 61 { a = $1 } NR == 361 { print $1 - a }' "$work/flips.log")
awk -v s="$span" 'BEGIN { exit !(s > 4.95 && s < 5.05) }' ||
  fail "300 flips took $span s, expected 5 s"

# expect_paused WHAT / expect_running WHAT: flips over one second.
expect_paused() {
  sleep 0.6
  local a b
  a=$(flips); sleep 1; b=$(flips)
  [ $((b - a)) -le 1 ] || fail "$1: $((b - a)) flips in 1 s, expected the game to stand still"
}
expect_running() {
  sleep 0.6
  local a b
  a=$(flips); sleep 1; b=$(flips)
  [ $((b - a)) -ge 50 ] || fail "$1: $((b - a)) flips in 1 s, expected about 60"
}

# No window manager: the window never had the focus, and must not wait for it.
expect_running "never focused"

root=$(xwininfo -root | awk '/Window id/ { print $4 }')
xdotool windowfocus "$wid"
expect_running "focused"
xdotool windowfocus "$root"
expect_paused "focus lost"
xdotool windowfocus "$wid"
expect_running "focus back"

xdotool windowunmap "$wid"
expect_paused "hidden"
xdotool windowmap "$wid"
xdotool windowfocus "$wid"
expect_running "shown again"

kill -TERM "$gpid"
wait_exit 5
[ "$rc" -eq 143 ] || fail "exit status $rc after SIGTERM, expected 143"
echo "ok: 300 flips in $span s; pauses while inactive; SIGTERM ends it"
