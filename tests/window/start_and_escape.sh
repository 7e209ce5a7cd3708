# The game opens its window (caption, 640 x 640, fixed size, icon), ignores
# the close request, and exits with 0 on Escape in the menu.
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

start_xvfb
start_game
find_window
[ "${WIDTH}x${HEIGHT}" = 640x640 ] || fail "client area is ${WIDTH}x${HEIGHT}, not 640x640"

hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
if ! grep -q "minimum size: 640 by 640" <<<"$hints" ||
   ! grep -q "maximum size: 640 by 640" <<<"$hints"; then
  fail "the window is resizable: $hints"
fi
xprop -id "$wid" _NET_WM_ICON | grep -q "Icon (16 x 16)" || fail "no 16 x 16 window icon"

# The close box does nothing: the window stays and the game runs on.
if command -v python3 >/dev/null; then
  send_close_request "$wid" || fail "could not send the close request"
  sleep 0.5
  kill -0 "$gpid" 2>/dev/null || fail "the close request ended the game"
  xdotool search --onlyvisible --name '^Quillaro Project$' >/dev/null || fail "the window went away"
else
  echo "note: python3 is missing, the close request is not tried"
fi

hold_key Escape
wait_exit 15
[ "$rc" -eq 0 ] || fail "exit code $rc after Escape, expected 0"
echo "ok: window ${WIDTH}x${HEIGHT}, fixed size, icon; close request ignored; Escape exits 0"
