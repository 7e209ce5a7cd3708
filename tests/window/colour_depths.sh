# The game starts and shows its menu on X screens of 16, 24 and 30 bits (a
# 30-bit screen has no window surface SDL can write: the picture goes through
# a renderer there), shows it again when the window is exposed, and Escape
# ends it with 0 on each. The pictures are kept as artefacts.
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

command -v import >/dev/null || fail "ImageMagick's import is missing (scripts/setup.sh installs it)"
art=$(realpath -m "$2")/artifacts/depths
rm -rf "$art"
mkdir -p "$art"
echo "pictures: $art"

# menu_shown PICTURE TOLERANCE [REFERENCE]: the menu is up (grey ground, the
# rims of the round buttons light), and the square of the four buttons, which
# the growing circle never crosses, matches the reference picture; colours to
# within TOLERANCE per channel (16-bit screens keep 5 or 6 bits a channel, and
# import scales them up its own way).
menu_shown() {
  python3 - "$@" <<'PY'
import sys
def load(path):
    data = open(path, "rb").read()
    if len(data) != 640 * 640 * 3:
        sys.exit("the picture is not 640 x 640")
    return data
shot, tolerance = load(sys.argv[1]), int(sys.argv[2])
def px(data, x, y):
    i = 3 * (640 * y + x)
    return tuple(data[i:i + 3])
for x, y in ((5, 5), (320, 320), (300, 470)):
    if any(abs(c - 0x50) > tolerance for c in px(shot, x, y)):
        sys.exit("(%d, %d) is #%02x%02x%02x, not the grey ground" % (x, y, *px(shot, x, y)))
for x, y in ((230, 155), (155, 230), (410, 484), (484, 410)):
    if min(px(shot, x, y)) < 0x98:
        sys.exit("(%d, %d) is #%02x%02x%02x, not a button's rim" % (x, y, *px(shot, x, y)))
if len(sys.argv) > 3:
    ref = load(sys.argv[3])
    for y in range(150, 490):
        for x in range(150, 490):
            a, b = px(shot, x, y), px(ref, x, y)
            if max(abs(p - q) for p, q in zip(a, b)) > tolerance:
                sys.exit("(%d, %d) is #%02x%02x%02x, #%02x%02x%02x at depth 24" % (x, y, *a, *b))
PY
}

# see_menu DEPTH TOLERANCE NAME [REFERENCE]: waits for menu_shown to hold for
# a picture of the window, kept as NAME-DEPTH.png.
see_menu() {
  local why
  for _ in $(seq 50); do
    why="no picture of the window"
    if import -window "$wid" "$art/$3-$1.png" &&
      convert "$art/$3-$1.png" -depth 8 "rgb:$work/$3-$1.rgb"; then
      why=$(menu_shown "$work/$3-$1.rgb" "$2" "${@:4}" 2>&1) && return 0
    fi
    sleep 0.2
  done
  fail "depth $1: no $3: $why (pictures in $art)"
}

# Depth and colour tolerance; depth 24 comes first, as the reference.
for row in 24:2 16:16 30:2; do
  depth=${row%:*}
  tolerance=${row#*:}
  start_xvfb "$depth"
  start_game
  find_window
  [ "${WIDTH}x${HEIGHT}" = 640x640 ] || fail "depth $depth: client area is ${WIDTH}x${HEIGHT}"
  reference=()
  [ "$depth" = 24 ] || reference=("$work/menu-24.rgb")
  see_menu "$depth" "$tolerance" menu "${reference[@]}"
  # Nothing but the expose handling draws an unchanged picture again.
  xdotool windowunmap --sync "$wid"
  xdotool windowmap --sync "$wid"
  xdotool windowfocus "$wid"  # unmapping dropped the keyboard focus
  see_menu "$depth" "$tolerance" exposed "$work/menu-$depth.rgb"
  hold_key Escape
  wait_exit 15
  [ "$rc" -eq 0 ] || fail "depth $depth: exit code $rc after Escape, expected 0"
  stop_xvfb
  echo "ok: depth $depth: window 640x640, the menu shown and shown again after an expose, Escape exits 0"
done
