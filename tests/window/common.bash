# Shared by the real-window tests (sourced; each test is run as
# `bash TEST PROGRAM BUILD_DIR`): a private Xvfb on a display it picks itself,
# the game started on it in a scratch folder, and clean-up on every path.
set -u

program=$(realpath "$1")
# shellcheck source=../../scripts/xvfb.bash
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.bash"

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/game.log" ]; then echo "--- game output:" >&2; cat "$work/game.log" >&2; fi
  exit 1
}

# start_game [NAME=VALUE]...: the game in the scratch folder, with that environment.
start_game() {
  (cd "$work" && exec env "$@" "$program") >"$work/game.log" 2>&1 &
  gpid=$!
}

# Sets wid, and X, Y, WIDTH, HEIGHT of the window's client area.
find_window() {
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Quillaro Project$' 2>/dev/null | head -n 1)
  [ -n "$wid" ] || fail "no window captioned 'Quillaro Project' appeared"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# wait_exit SECONDS: waits for the game to end and sets rc to its exit status.
wait_exit() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$gpid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$gpid" 2>/dev/null && fail "the game still runs after $1 s"
  wait "$gpid"
  rc=$?
  gpid=""
}

# Holds a key for a few frames (input is sampled once a frame). Without a
# window manager keys go to the window under the pointer.
hold_key() {
  xte "mousemove $((X + 320)) $((Y + 320))"
  sleep 0.1
  xte "keydown $1"
  sleep 0.25
  xte "keyup $1"
}

# Sends the window manager's close request, as the close box and Alt+F4 do.
send_close_request() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
win = int(sys.argv[1])
ev = Event()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = win
ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.xclient.format = 32
ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, win, 0, 0, ctypes.byref(ev))
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# Number of frames presented so far, with QUILLARO_FLIP_LOG=$work/flips.log.
flips() { wc -l <"$work/flips.log"; }

# --- Playing through the window as a player does -----------------------------
# Positions are window pixels; find_window must have set X and Y. xte moves
# the pointer through the X server, so the game sees it as real input.

# The interpreter itself, found once: a version manager's wrapper in front of
# python3 can cost a second a call, and these helpers call it often.
python=""
find_python() {
  python=$(python3 -c 'import sys; print(sys.executable)') && [ -n "$python" ]
}

pointer_to() { xte "mousemove $((X + $1)) $((Y + $2))"; }

# A click: the pointer rests on the spot for a few frames with the button up,
# then the button is held for a few frames (input is sampled once a frame).
click_at() {
  pointer_to "$1" "$2"
  sleep 0.15
  xte "mousedown 1"
  sleep 0.1
  xte "mouseup 1"
}

# draw_circle R [SECONDS] [TURNS]: presses at the bottom of the circle of
# radius R around the centre (320, 320), goes round counter-clockwise in many
# small moves and releases. The pointer rests on the start before the press:
# a stroke starts only on a press that follows a frame with the button up.
draw_circle() {
  "${python:-python3}" - "$1" "${2:-2.5}" "${3:-1.1}" "$X" "$Y" <<'PY' | xte
import math, sys
r, secs, turns, wx, wy = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
steps = int(secs * 120)
def at(t):
    return round(wx + 320 + r * math.sin(t)), round(wy + 320 + r * math.cos(t))
print("mousemove %d %d" % at(0))
print("usleep 300000")
print("mousedown 1")
for i in range(1, steps + 1):
    print("mousemove %d %d" % at(2 * math.pi * turns * i / steps))
    print("usleep %d" % (secs * 1e6 / steps))
print("usleep 50000")
print("mouseup 1")
PY
}

# wait_screen SECONDS FILE CHECK...: takes pictures of the window until every
# CHECK holds, and keeps the matching picture as FILE (a PNG; "" keeps none).
# A CHECK is x,y,kind with kind white, notwhite, grey (the background 0x505050)
# or dim (the background under the result screens' dark veil). On a timeout it
# tells which check failed and keeps the last picture beside FILE.
wait_screen() {
  "${python:-python3}" - "$wid" "$@" <<'PY'
import ctypes, struct, sys, time, zlib
wid, limit, keep, checks = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4:]
kinds = {
    "white": lambda p: min(p) >= 0xf0,
    "notwhite": lambda p: min(p) < 0xf0,
    "grey": lambda p: all(abs(c - 0x50) <= 2 for c in p),
    "dim": lambda p: all(0x30 <= c <= 0x44 for c in p) and max(p) - min(p) <= 2,
}
x11 = ctypes.CDLL("libX11.so.6")
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")

def grab():
    """The window's 640 x 640 pixels as RGB bytes, or None."""
    image = x11.XGetImage(display, wid, 0, 0, 640, 640, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    im = image.contents
    raw = ctypes.string_at(im.data, im.bytes_per_line * 640)
    ok = im.bits_per_pixel == 32 and im.byte_order == 0
    stride = im.bytes_per_line
    x11.XFree(im.data)
    x11.XFree(image)
    if not ok:
        sys.exit("unexpected pixel format")
    rgb = bytearray(640 * 640 * 3)
    for y in range(640):
        row = raw[y * stride:y * stride + 640 * 4]
        o = y * 640 * 3
        rgb[o:o + 1920:3] = row[2::4]
        rgb[o + 1:o + 1920:3] = row[1::4]
        rgb[o + 2:o + 1920:3] = row[0::4]
    return bytes(rgb)

def save(rgb, path):
    rows = b"".join(b"\0" + rgb[y * 1920:(y + 1) * 1920] for y in range(640))
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 640, 640, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))

deadline = time.monotonic() + limit
while True:
    rgb = grab()
    failed = None
    if rgb is None:
        failed = "no picture of the window"
    else:
        for check in checks:
            x, y, kind = check.split(",")
            i = 3 * (640 * int(y) + int(x))
            p = tuple(rgb[i:i + 3])
            if not kinds[kind](p):
                failed = "(%s, %s) is #%02x%02x%02x, not %s" % (x, y, *p, kind)
                break
    if failed is None:
        if keep:
            save(rgb, keep)
        sys.exit(0)
    if time.monotonic() > deadline:
        print(failed, file=sys.stderr)
        if keep and rgb is not None:
            save(rgb, keep.rsplit(".", 1)[0] + "-timeout.png")
        sys.exit(1)
    time.sleep(0.05)
PY
}
