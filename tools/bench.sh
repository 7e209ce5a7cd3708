#!/usr/bin/env bash
# Runs the frame-cost benchmark and the real-window measurements, and prints
# one table: each figure's median, its target, and (for CPU times) its ratio
# to a plain copy of the 640 x 640 back screen measured in the same run, which
# is steadier than the absolute figures on a busy machine.
#
# usage: tools/bench.sh [--quick] [BUILD_DIR]   (default: build)
#   --quick  leaves out the minute-long pacing measurement
#
# Needs the build's quillaro, quillaro-replay, quillaro-bench-frames and
# quillaro-bench-present (Google Benchmark installed at configure time),
# Xvfb and python3.
set -euo pipefail

fail() { echo "bench: $*" >&2; exit 2; }

quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
for p in quillaro quillaro-replay quillaro-bench-frames quillaro-bench-present quillaro-bench-launch; do
  [ -x "$build/$p" ] || fail "no $build/$p (configure with Google Benchmark installed)"
done
for c in Xvfb python3; do
  command -v "$c" >/dev/null || fail "$c is missing"
done

reps=9
# shellcheck source=scripts/xvfb.bash
source "$here/scripts/xvfb.bash"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ms() { date +%s%N | awk '{ printf "%.3f", $1 / 1e6 }'; }

echo "bench: frame costs ($reps repetitions)..." >&2
"$build/quillaro-bench-frames" --benchmark_filter='-/first' --benchmark_repetitions=$reps \
  --benchmark_min_time=0.1 \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  >"$work/frames.json" 2>/dev/null
# The first drawing of a view happens once per process: one process each.
for _ in $(seq 5); do
  "$build/quillaro-bench-frames" --benchmark_filter='/first' --benchmark_format=json 2>/dev/null
done | python3 -c '
import json, sys
text = sys.stdin.read()
dec = json.JSONDecoder(); i = 0; runs = []
while i < len(text):
    while i < len(text) and text[i].isspace(): i += 1
    if i >= len(text): break
    obj, i = dec.raw_decode(text, i); runs.extend(obj["benchmarks"])
json.dump(runs, sys.stdout)' >"$work/first.json"

# ---- The real window, under a private Xvfb ----
start_xvfb

echo "bench: presenting in the window..." >&2
"$build/quillaro-bench-present" --benchmark_repetitions=$reps --benchmark_min_time=0.1 \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  >"$work/present.json" 2>/dev/null

# Start-up to the first presented frame: the launcher notes the monotonic
# clock just before it becomes the game; the game logs its first flip.
startup_ms() {
  : >"$work/flips.log"
  (cd "$work" && exec "$build/quillaro-bench-launch" "$build/quillaro" >"$work/launch" 2>/dev/null) &
  gpid=$!
  for _ in $(seq 200); do [ -s "$work/flips.log" ] && break; sleep 0.02; done
  kill "$gpid" 2>/dev/null; wait "$gpid" 2>/dev/null || true; gpid=""
  awk -v t0="$(head -n 1 "$work/launch")" 'NR == 1 { printf "%.1f\n", ($1 - t0) * 1000 }' "$work/flips.log"
}
export QUILLARO_FLIP_LOG="$work/flips.log"
echo "bench: start-up..." >&2
startup_ms >/dev/null  # warms the font cache and the page cache
for _ in $(seq 7); do startup_ms; done | median >"$work/startup"

# The menu at rest: CPU from /proc over 20 s once the circle is complete
# (title wipe 53 frames, circle about 211), and the peak resident memory.
echo "bench: the idle menu (20 s)..." >&2
: >"$work/flips.log"
(cd "$work" && exec "$build/quillaro") >/dev/null 2>&1 &
gpid=$!
until [ "$(wc -l <"$work/flips.log")" -ge 330 ]; do
  kill -0 "$gpid" 2>/dev/null || fail "the game ended early"
  sleep 0.1
done
ticks=$(getconf CLK_TCK)
cpu0=$(awk '{ print $14 + $15 }' "/proc/$gpid/stat"); t0=$(now_ms)
sleep 20
cpu1=$(awk '{ print $14 + $15 }' "/proc/$gpid/stat"); t1=$(now_ms)
awk -v c="$((cpu1 - cpu0))" -v k="$ticks" -v a="$t0" -v b="$t1" \
  'BEGIN { printf "%.2f\n", 100 * c / k / ((b - a) / 1000) }' >"$work/idle"
awk '/^VmHWM/ { printf "%.1f\n", $2 / 1024 }' "/proc/$gpid/status" >"$work/rss"
kill "$gpid"; wait "$gpid" 2>/dev/null || true; gpid=""
unset QUILLARO_FLIP_LOG
stop_xvfb

# ---- Headless replay of a whole measurement, and of a tour of every screen ----
echo "bench: replays..." >&2
python3 "$here/bench/make_script.py" measurement >"$work/measurement.txt"
python3 "$here/bench/make_script.py" tour >"$work/tour.txt"
mkdir -p "$work/replay"
for _ in $(seq 7); do
  rm -f "$work/replay/data.sv"
  a=$(now_ms)
  (cd "$work/replay" && "$build/quillaro-replay" "$work/measurement.txt" >/dev/null)
  b=$(now_ms)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", (b - a) / 1000 }'
done | median >"$work/replay-time"
rm -f "$work/replay/data.sv"
(cd "$work/replay" && /usr/bin/env python3 -c '
import resource, subprocess, sys
subprocess.run([sys.argv[1], sys.argv[2]], stdout=subprocess.DEVNULL, check=True)
print("%.1f" % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))' \
  "$build/quillaro-replay" "$work/tour.txt") >"$work/tour-rss"

# ---- Pacing: 3600 presented frames ----
pacing="-"
if [ "$quick" -eq 0 ]; then
  echo "bench: pacing (about 70 s)..." >&2
  pacing=$(bash "$here/tools/measure-pacing.sh" -n 1 "$build/quillaro" 2>/dev/null |
           awk '/^run 1:/ { print $6 }')
fi

python3 - "$work" "$pacing" <<'PY'
import json, os, re, sys
work, pacing = sys.argv[1], sys.argv[2]

def medians(path):
    out = {}
    data = json.load(open(path))
    runs = data["benchmarks"] if isinstance(data, dict) else data
    for b in runs:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"]).replace("/process_time", "")
        name = re.sub(r"/iterations:[0-9]+", "", name)
        name = re.sub(r"(/-?[0-9]+)+$", "", name)  # the arguments
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b.get("time_unit", "ns")]
        out.setdefault(name, []).append(b["cpu_time"] * unit)
    return {k: sorted(v)[len(v) // 2] for k, v in out.items()}

frames = medians(os.path.join(work, "frames.json"))
frames.update(medians(os.path.join(work, "first.json")))
present = medians(os.path.join(work, "present.json"))
copy = frames["PlainCopy"]
read = lambda f: open(os.path.join(work, f)).read().strip()

rows = []
def frame(name, label, target):
    ms = frames[name]
    rows.append((label, "%.3f ms" % ms, "%.1f" % (ms / copy), "<= %g ms" % target,
                 "ok" if ms <= target else "MISS"))

rows.append(("plain copy of the 640 x 640 back screen", "%.3f ms" % copy, "1.0", "-", "-"))
frame("BackScreenCopy/changed", "back-screen copy for presenting, all changed", 2)
frame("BackScreenCopy/same", "back-screen compare for presenting, all redrawn alike", 2)
frame("MenuFrame/idle", "menu frame (circle complete)", 0.5)
frame("MenuFrame/hovered", "menu frame, a button hovered", 0.5)
frame("MenuFrame/growing", "menu frame while the circle grows", 0.5)
frame("MenuFrame/idle_presented", "menu frame at rest, presented (repeats)", 0.5)
frame("WipeFrame/heaviest", "heaviest wipe frame", 2)
frame("CaptureFrame/measurement", "stroke-capture frame, measurement", 0.5)
frame("CaptureFrame/one_minute", "stroke-capture frame, one minute", 0.5)
frame("CaptureFrame/practice", "stroke-capture frame, practice", 0.5)
frame("ButtonWaitFrame/idle", "button-wait frame", 0.5)
frame("ButtonWaitFrame/hovered", "button-wait frame, hovered", 0.5)
frame("ChoiceFrame/practice_settings", "practice settings frame (12 buttons)", 2)
frame("ChoiceFrame/records_tabs", "records tab band frame", 2)
frame("ResultCirclesFrame", "result: nearest, farthest and target circles", 2)
frame("ResultTextFrame", "result screen: dim and three text passes", 2)
frame("RecordsView/measurement_graph", "records: measurement graph", 2)
frame("RecordsView/measurement_table", "records: measurement table", 2)
frame("RecordsView/minute_graph", "records: one-minute graph", 2)
frame("RecordsView/minute_table", "records: one-minute table", 2)
frame("RecordsView/measurement_table/first", "records: measurement table, first time", 2)
frame("RecordsView/minute_table/first", "records: one-minute table, first time", 2)
for name, label in (("Present/changed", "present in the window (Xvfb), all changed"),
                    ("Present/unchanged", "present in the window (Xvfb), nothing drawn")):
    ms = present[name]
    rows.append((label, "%.3f ms" % ms, "%.1f" % (ms / copy), "<= 2 ms", "ok" if ms <= 2 else "MISS"))

def whole(label, value, unit, target, ok):
    rows.append((label, "%s %s" % (value, unit), "-", target, "ok" if ok else "MISS"))

idle = float(read("idle"))
whole("menu at rest in the window: CPU over 20 s", "%.2f" % idle, "% of a core", "<= 3 %", idle <= 3)
if pacing != "-":
    p = float(pacing)
    whole("3600 presented frames", "%.3f" % p, "s", "60.00 +- 0.05 s", abs(p - 60.0) <= 0.05)
st = float(read("startup"))
whole("start-up to the first presented frame", "%.1f" % st, "ms", "<= 150 ms", st <= 150)
rss = float(read("rss"))
whole("peak resident memory, window (menu)", "%.1f" % rss, "MB", "<= 40 MB", rss <= 40)
trss = float(read("tour-rss"))
whole("peak resident memory, headless tour", "%.1f" % trss, "MB", "<= 40 MB", trss <= 40)
rp = float(read("replay-time"))
whole("headless replay of a whole measurement", "%.3f" % rp, "s", "<= 0.5 s", rp <= 0.5)

head = ("figure (median)", "value", "x copy", "target", "")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
fmt = "| " + " | ".join("%%-%ds" % w for w in widths) + " |"
print(fmt % head)
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(fmt % r)
PY
