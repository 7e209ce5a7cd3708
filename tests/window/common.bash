# Shared by the real-window tests (sourced; each test is run as
# `bash TEST PROGRAM BUILD_DIR`): a private Xvfb on a display it picks itself,
# the game started on it in a scratch folder, and clean-up on every path.
set -u

program=$(realpath "$1")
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

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/game.log" ]; then echo "--- game output:" >&2; cat "$work/game.log" >&2; fi
  exit 1
}

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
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
