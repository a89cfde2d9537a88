# Shared pieces of the benchmark scripts, sourced by them: the clock, the
# best of RUNS timed runs of a command, and sizes scaled by SCALE.

now() { date +%s%N; }

# best_of BEFORE AFTER command...: the best elapsed seconds of RUNS runs of
# the command with its output to BENCH_OUT (default /dev/null; the last run's
# output stays there). BEFORE and AFTER are sh texts run untimed before and
# after each run ("" for none).
best_of() {
  before=$1
  after=$2
  shift 2
  best=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    [ -z "$before" ] || sh -c "$before"
    t0=$(now)
    "$@" > "${BENCH_OUT:-/dev/null}"
    t1=$(now)
    [ -z "$after" ] || sh -c "$after"
    best=$(awk -v a="$best" -v b="$((t1 - t0))" 'BEGIN { print (a == "" || b < a) ? b : a }')
    i=$((i + 1))
  done
  awk -v n="$best" 'BEGIN { printf "%.3f", n / 1e9 }'
}

# scaled N: N times SCALE, at least 1.
scaled() { awk -v n="$1" -v s="${SCALE:-1}" 'BEGIN { v = int(n * s); print (v > 0 ? v : 1) }'; }
