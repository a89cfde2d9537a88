#!/bin/sh
# Start-up cost: N runs of `qxsh cat /dev/null` against the system's cat and
# of `qxsh -e pwd` against `dash -c pwd`; prints the best of three loops and
# the ratio (qxsh / peer; aim: within 1.3).
# Usage: bench/start_bench.sh [path/to/qxsh] [runs per loop, default 500]
set -eu
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
QXSH=${1:-build/src/opt/qxsh/qxsh}
N=${2:-500}
[ -x "$QXSH" ] || { echo "start_bench: no program at $QXSH" >&2; exit 1; }
command -v dash >/dev/null || { echo "start_bench: dash is missing" >&2; exit 1; }
# Best of three loops of N runs, in seconds.
loop() {
  best=""
  for r in 1 2 3; do
    t0=$(now)
    i=0
    while [ $i -lt "$N" ]; do "$@" >/dev/null; i=$((i + 1)); done
    t=$(($(now) - t0))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v t="$best" 'BEGIN { printf "%.3f", t / 1e9 }'
}
row() {
  printf '%-26s qxsh %s s   %-14s %s s   ratio %s\n' "$1" "$2" "$4" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')"
}
echo "start-up, $N runs per loop, best of 3"
row "cat /dev/null" "$(loop "$QXSH" cat /dev/null)" "$(loop cat /dev/null)" "cat"
row "-e pwd" "$(loop "$QXSH" -e pwd)" "$(loop dash -c pwd)" "dash -c pwd"
