#!/usr/bin/env bash
# Measures the frame pacing of the real window: runs the game under its own
# Xvfb with QUILLARO_FLIP_LOG set (the window back end then logs the time of
# every presented frame), and checks that 3600 flips take 60 s +- 0.5 s.
# Also prints the process's CPU use over that minute and its peak memory.
#
# usage: tools/measure-pacing.sh [-n RUNS] [PROGRAM]   (default: 3 runs of build/quillaro)
# Exit status 0 when the median of the runs is within the tolerance.
set -euo pipefail

fail() { echo "measure-pacing: $*" >&2; exit 2; }

runs=3
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$here/build/quillaro}")
[ -x "$program" ] || fail "no program at $program"
for c in Xvfb xdotool awk; do
  command -v "$c" >/dev/null || fail "$c is missing"
done

frames=3600
skip=60            # leave start-up out: measure from the 61st flip on
need=$((skip + frames + 1))
ticks=$(getconf CLK_TCK)

# shellcheck source=scripts/xvfb.bash
source "$here/scripts/xvfb.bash"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# wait_flips N PAUSE: until $log holds N flips, looking every PAUSE seconds.
wait_flips() {
  until [ "$(wc -l <"$log")" -ge "$1" ]; do
    kill -0 "$gpid" 2>/dev/null || fail "the game ended early"
    sleep "$2"
  done
}

results=()
for run in $(seq "$runs"); do
  start_xvfb

  log="$work/flips-$run.log"
  : >"$log"
  # In a scratch folder, so that no save file of the player's is touched.
  (cd "$work" && exec env QUILLARO_FLIP_LOG="$log" "$program" >/dev/null 2>&1) &
  gpid=$!

  wait_flips $((skip + 1)) 0.05
  cpu0=$(cpu_ticks "$gpid")
  t0=$(date +%s.%N)
  wait_flips "$need" 0.2
  cpu1=$(cpu_ticks "$gpid")
  t1=$(date +%s.%N)
  rss=$(awk '/^VmHWM/ { print $2 }' "/proc/$gpid/status")
  kill "$gpid"; wait "$gpid" 2>/dev/null || true; gpid=""
  stop_xvfb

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
