# A whole measurement played through the real window, as a player does: menu,
# five circles, the total, every records view, and quit. The record it writes
# must hold the five rounds with scores that follow from their metrics; the
# pictures of the main screens are kept as artefacts. Then the close request
# must leave the game running, and SIGTERM must end it.
# The commas in the screen checks below are part of each check:
# shellcheck disable=SC2054
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

find_python || fail "python3 is missing (scripts/setup.sh installs it)"
art=$(realpath -m "$2")/artifacts/play
rm -rf "$art"
mkdir -p "$art"
echo "pictures: $art"

# Each screen is recognised by a few pixels. The circle wipe between screens
# paints a white disc with a grey one inside it; every frame of it turns at
# least one of (400,320), (450,320) and (10,10) white, so a check list that
# wants those not white never matches a wipe frame.
calm=(400,320,notwhite 450,320,notwhite 10,10,grey)
veiled=(400,320,notwhite 450,320,notwhite 10,10,dim)
# A hovered round button is a white disc; these points lie inside the
# buttons, clear of their labels.
measure_hovered=(230,290,white "${calm[@]}")
records_hovered=(410,470,white "${calm[@]}")
quit_hovered=(560,595,white "${calm[@]}")
ok_hovered=(320,600,white "${calm[@]}")          # intro "開始", total "戻る"
next_hovered=(320,600,white "${veiled[@]}")      # result "次へ"
result_shown=(10,10,dim 630,10,dim 10,630,dim 630,630,dim)
# The records screen: its button band stays grey around the buttons, and a
# wipe frame turns (320,460) or (630,630) white.
tab_hovered() { echo "$1,$(($2 + 30)),white 320,460,grey 630,630,grey 400,620,grey"; }

# see NAME SECONDS FILE CHECK...: waits for a screen, or fails naming it.
see() {
  local name=$1
  shift
  wait_screen "$@" || fail "$name did not show within $1 s (pictures in $art)"
}

start_xvfb
start_game QUILLARO_FLIP_LOG="$work/flips.log"
find_window

# The menu, entered through the wipe: its title, then the grown circle.
pointer_to 230 230
see "the menu" 20 "$art/01-title.png" "${measure_hovered[@]}"
grown=$(($(flips) + 215))  # the circle grows for 211 frames
for _ in $(seq 200); do [ "$(flips)" -ge "$grown" ] && break; sleep 0.1; done
see "the menu" 20 "$art/02-menu.png" "${measure_hovered[@]}"
click_at 230 230

# The intro. The close request, as a window manager sends it, changes nothing.
pointer_to 320 540
see "the measurement's intro" 20 "$art/03-intro.png" "${ok_hovered[@]}"
send_close_request "$wid" || fail "could not send the close request"
sleep 0.5
kill -0 "$gpid" 2>/dev/null || fail "the close request ended the game"
xdotool search --onlyvisible --name '^Quillaro Project$' >/dev/null || fail "the window went away"
click_at 320 540

for n in 1 2 3 4 5; do
  r=$((60 * n))
  edge=$((320 + r - 1))  # the square frame's right side
  pointer_to 320 320
  see "round $n's frame" 20 "" "$edge,320,white" "320,$((320 - r)),white" \
    "$((edge - 10)),320,notwhite" "$((edge + 10)),320,notwhite" 320,320,grey 10,10,grey
  draw_circle "$r"
  # The circles, a pause of 120 frames, then the results under a dark veil.
  see "round $n's result" 20 "$art/04-result-$n.png" "${result_shown[@]}"
  pointer_to 320 540
  see "round $n's 次へ" 20 "" "${next_hovered[@]}"
  click_at 320 540
done

# The total screen: the record is written before it shows.
see "the total" 20 "$art/05-total.png" "${ok_hovered[@]}"
[ "$(stat -c %s "$work/data.sv" 2>/dev/null)" = 1976 ] ||
  fail "data.sv is not 1976 bytes when the total shows"
click_at 320 540

# The records: every tab in turn, each view kept as it is when the next
# button is hovered.
pointer_to 410 410
see "the menu after the measurement" 20 "" "${records_hovered[@]}"
click_at 410 410
tab_x=(100 200 100 200 540)
tab_y=(490 490 590 590 590)
views=(measurement-graph measurement-table minute-graph minute-table)
pointer_to "${tab_x[0]}" "${tab_y[0]}"
# shellcheck disable=SC2046
see "the records" 20 "$art/06-records.png" $(tab_hovered "${tab_x[0]}" "${tab_y[0]}")
for i in 0 1 2 3; do
  click_at "${tab_x[i]}" "${tab_y[i]}"
  pointer_to "${tab_x[i + 1]}" "${tab_y[i + 1]}"
  # shellcheck disable=SC2046
  see "the records view ${views[i]}" 20 "$art/07-records-$i-${views[i]}.png" \
    $(tab_hovered "${tab_x[i + 1]}" "${tab_y[i + 1]}")
done
click_at 540 590

pointer_to 560 560
see "the menu after the records" 20 "" "${quit_hovered[@]}"
click_at 560 560
wait_exit 20
[ "$rc" -eq 0 ] || fail "exit code $rc after 終了, expected 0"

# The record: row 9 holds the measurement, each score follows from its
# round's metrics by the score formula.
"$python" - "$work/data.sv" <<'PY' || fail "data.sv does not hold the measurement"
import math, struct, sys
data = open(sys.argv[1], "rb").read()
if len(data) != 1976:
    sys.exit("data.sv has %d bytes, not 1976" % len(data))
def double(table, c): return struct.unpack_from("<d", data, table + 48 * 9 + 8 * c)[0]
def score(c): return struct.unpack_from("<i", data, 1440 + 24 * 9 + 4 * c)[0]
bad = []
for c in range(5):
    balance, width, roundness = double(0, c), double(480, c), double(960, c)
    if roundness < 0 or width > 100:
        expected = 1
    else:
        p = roundness * balance
        p = p * (100 - width)
        p = p / 100
        p = math.sqrt(c + 1) * p
        expected = math.trunc(p)
    print("round %d: balance %.2f width %.2f roundness %.2f score %d"
          % (c + 1, balance, width, roundness, score(c)))
    if score(c) <= 1:
        bad.append("round %d scored %d, not more than 1" % (c + 1, score(c)))
    if score(c) != expected:
        bad.append("round %d stored %d, the formula gives %d" % (c + 1, score(c), expected))
if score(5) != sum(score(c) for c in range(5)):
    bad.append("the total %d is not the sum of the rounds" % score(5))
if bad:
    sys.exit("; ".join(bad))
PY

# The pictures: more than the background, and four different records views.
"$python" - "$art" <<'PY' || fail "a picture in $art is blank or wrong"
import array, glob, os, subprocess, sys
bad, views = [], {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    pixels = array.array("I", rgba)
    colours = len(set(pixels))
    other = len(pixels) - pixels.count(array.array("I", b"\x50\x50\x50\xff")[0])
    name = os.path.basename(path)
    print("%s: %d colours, %.1f %% not background" % (name, colours, 100.0 * other / len(pixels)))
    if len(pixels) != 640 * 640 or colours < 8 or other < 2000:
        bad.append(name)
    if name.startswith("07-"):
        views[name] = rgba[:640 * 440 * 4]
if len(set(views.values())) != 4:
    bad.append("the four records views are not all different")
if bad:
    sys.exit("blank or wrong: " + ", ".join(bad))
PY

# Another start on the same record: the close request leaves the window open
# and the game presenting frames; SIGTERM ends it and the record is untouched.
sum_before=$(md5sum <"$work/data.sv")
rm -f "$work/flips.log"
start_game QUILLARO_FLIP_LOG="$work/flips.log"
find_window
for _ in $(seq 100); do [ -s "$work/flips.log" ] && break; sleep 0.1; done
send_close_request "$wid" || fail "could not send the close request"
sleep 1
a=$(flips)
sleep 1
b=$(flips)
kill -0 "$gpid" 2>/dev/null || fail "the close request ended the game"
xdotool search --onlyvisible --name '^Quillaro Project$' >/dev/null ||
  fail "the close request closed the window"
[ $((b - a)) -ge 10 ] || fail "after the close request the game presented $((b - a)) frames in 1 s"
kill -TERM "$gpid"
wait_exit 10
[ "$rc" -eq 143 ] || fail "exit status $rc after SIGTERM, expected 143"
[ "$(md5sum <"$work/data.sv")" = "$sum_before" ] || fail "a start without a measurement changed data.sv"

echo "ok: measurement played through the window; record and pictures checked; close request ignored; SIGTERM ends it"
