# Without a display no window can open: the game exits with -1 (255).
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$program") >"$work/game.log" 2>&1
rc=$?
[ "$rc" -eq 255 ] || fail "exit code $rc without a display, expected 255"
echo "ok: exit code 255 without a display"
