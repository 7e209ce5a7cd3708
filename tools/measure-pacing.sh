#!/usr/bin/env bash
# Measures the frame pacing of the real window: runs the game under its own
# Xvfb with QUILLARO_FLIP_LOG set (the window back end then logs the time of
# every presented frame), and checks that 3600 flips take 60 s +- 0.5 s.
# Also prints the process's CPU use over that minute and its peak memory.
#
# usage: tools/measure-pacing.sh [-n RUNS] [PROGRAM]   (default: 3 runs of build/quillaro)
# Exit status 0 when the median of the runs is within the tolerance.
set -euo pipefail

runs=3
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/quillaro}")
[ -x "$program" ] || { echo "measure-pacing: no program at $program" >&2; exit 2; }
for c in Xvfb xdotool awk; do
  command -v "$c" >/dev/null || { echo "measure-pacing: $c is missing" >&2; exit 2; }
done

frames=3600
skip=60            # leave start-up out: measure from the 61st flip on
need=$((skip + frames + 1))
ticks=$(getconf CLK_TCK)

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

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

results=()
for run in $(seq "$runs"); do
  # Xvfb picks a free display itself and reports its number.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "measure-pacing: Xvfb did not start" >&2; exit 2; }
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY

  log="$work/flips-$run.log"
  : >"$log"
  # In a scratch folder, so that no save file of the player's is touched.
  (cd "$work" && exec env QUILLARO_FLIP_LOG="$log" "$program" >/dev/null 2>&1) &
  gpid=$!

  until [ "$(wc -l <"$log")" -gt "$skip" ]; do
    kill -0 "$gpid" 2>/dev/null || { echo "measure-pacing: the game ended early" >&2; exit 2; }
    sleep 0.05
  done
  cpu0=$(cpu_ticks "$gpid")
  t0=$(date +%s.%N)
  until [ "$(wc -l <"$log")" -ge "$need" ]; do
    kill -0 "$gpid" 2>/dev/null || { echo "measure-pacing: the game ended early" >&2; exit 2; }
    sleep 0.2
  done
  cpu1=$(cpu_ticks "$gpid")
  t1=$(date +%s.%N)
  rss=$(awk '/^VmHWM/ { print $2 }' "/proc/$gpid/status")
  kill "$gpid"; wait "$gpid" 2>/dev/null || true; gpid=""
  kill "$xpid"; wait "$xpid" 2>/dev/null || true; xpid=""
  rm -f "$work/display"

  line=$(awk -v a=$((skip + 1)) -v b="$need" -v frames="$frames" \
             -v cpu="$((cpu1 - cpu0))" -v ticks="$ticks" -v t0="$t0" -v t1="$t1" -v rss="$rss" '
    NR == a { m0 = $1; r0 = $2 }
    NR > a && NR <= b { d = $1 - prev; if (d > worst) worst = d }
    { prev = $1 }
    NR == b {
      printf "%.4f %.4f %.1f %.1f %d", $1 - m0, $2 - r0, worst * 1000,
             100 * cpu / ticks / (t1 - t0), rss / 1024
    }' "$log")
  read -r mono real worst cpu rssmb <<<"$line"
  echo "run $run: $frames flips in $mono s (monotonic), $real s (realtime);" \
       "longest frame $worst ms; CPU $cpu % of a core; peak RSS $rssmb MB"
  results+=("$mono")
done

median=$(printf '%s\n' "${results[@]}" | sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
if awk -v m="$median" 'BEGIN { exit !(m >= 59.5 && m <= 60.5) }'; then
  echo "median: $frames flips in $median s: within 60 s +- 0.5 s"
else
  echo "median: $frames flips in $median s: OUTSIDE 60 s +- 0.5 s"
  exit 1
fi
