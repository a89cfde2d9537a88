#!/bin/sh
# In-process pipelines against the OS pipeline: qxsh system3 "cat FILE|od -x" on 200 MB of random bytes and
# system3 "cat FILE|sort" on 50 MB of text lines (both times SCALE), against dash running the same pipeline of
# the Debian tools (sort with --parallel=1, the aim, and its default, shown). Output to /dev/null. Prints the best
# of RUNS elapsed times, the ratio (qxsh / dash; aim: at most 1.00), the peak resident memory of both (from
# /usr/bin/time -v: for dash, its largest process) with qxsh's as a multiple of the data the pipeline carries
# (input and every stage's output; aim: below 3), and whether the outputs are the same.
# Usage: bench/pipeline_bench.sh [path/to/qxsh] [runs] [scale]   (data is made under $TMPDIR or /tmp and removed)
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
export LC_ALL=C
[ -x "$QXSH" ] || { echo "pipeline_bench: no program at $QXSH" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "pipeline_bench: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
QXSH=$(realpath "$QXSH")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_pipeline_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

# ---- data: random bytes for od, text lines of words and numbers for sort ----
mb() { awk -v m="$1" -v s="$SCALE" 'BEGIN { n = int(m * 1048576 * s); print (n < 4096 ? 4096 : n) }'; }
head -c "$(mb 200)" /dev/urandom > "$DIR/random"
python3 - "$DIR/lines" "$(mb 50)" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
words = ["alpha", "beta", "gamma", "delta", "omega", "kappa", "sigma", "zeta", "theta", "iota"]
out, n = [], 0
while n < size:
    line = "%s %d %s\n" % (rnd.choice(words), rnd.randrange(1000000), rnd.choice(words) * rnd.randrange(1, 6))
    out.append(line)
    n += len(line)
with open(path, "w") as f:
    f.write("".join(out))
PY

now() { date +%s%N; }

# Runs the command RUNS times, output to /dev/null; sets BEST (seconds) and PEAK (largest resident KiB).
measure() {
  best=""
  PEAK=0
  i=0
  while [ $i -lt "$RUNS" ]; do
    t0=$(now)
    /usr/bin/time -v -o "$DIR/time.txt" "$@" > /dev/null
    t1=$(now)
    best=$(awk -v a="$best" -v b="$((t1 - t0))" 'BEGIN { print (a == "" || b < a) ? b : a }')
    kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$DIR/time.txt")
    [ "$kb" -gt "$PEAK" ] && PEAK=$kb
    i=$((i + 1))
  done
  BEST=$(awk -v n="$best" 'BEGIN { printf "%.3f", n / 1e9 }')
}

printf '%-26s %8s %8s %6s %5s %9s %9s %8s %s\n' workload "qxsh s" "dash s" ratio aim "qxsh MB" "dash MB" "x data" output
run() {  # name, file, the pipeline for system3, the same for dash
  name=$1; file=$2; q_pipe=$3; d_pipe=$4
  cat "$file" > /dev/null  # warm the page cache
  measure "$QXSH" system3 "$q_pipe"; q=$BEST; qm=$PEAK
  measure dash -c "$d_pipe"; d=$BEST; dm=$PEAK
  # system3 in applet mode writes each stage's end byte before the output: drop them to compare.
  "$QXSH" system3 "$q_pipe" | tr -d '\000' > "$DIR/out.q"
  dash -c "$d_pipe" > "$DIR/out.d"
  same=same
  cmp -s "$DIR/out.q" "$DIR/out.d" || same=DIFFERENT
  # The data carried: the input and what each stage wrote (here the input again and the final output).
  carried=$(( $(wc -c < "$file") * 2 + $(wc -c < "$DIR/out.d") ))
  rm -f "$DIR/out.q" "$DIR/out.d"
  awk -v n="$name" -v q="$q" -v d="$d" -v qm="$qm" -v dm="$dm" -v c="$carried" -v o="$same" 'BEGIN {
    printf "%-26s %8.3f %8.3f %6.2f %5.2f %9.1f %9.1f %8.2f %s\n", n, q, d, (d > 0 ? q / d : 0), 1.0,
      qm / 1024, dm / 1024, qm * 1024 / c, o }'
}

size_r=$(awk -v b="$(wc -c < "$DIR/random")" 'BEGIN { printf "%.0f MB", b / 1048576 }')
size_l=$(awk -v b="$(wc -c < "$DIR/lines")" 'BEGIN { printf "%.0f MB", b / 1048576 }')
run "cat $size_r|od -x" "$DIR/random" "cat $DIR/random|od -x" "cat $DIR/random | od -x"
run "cat $size_l|sort" "$DIR/lines" "cat $DIR/lines|sort" "cat $DIR/lines | sort --parallel=1"
run "cat $size_l|sort (default)" "$DIR/lines" "cat $DIR/lines|sort" "cat $DIR/lines | sort"
echo "ratio: qxsh time / dash time (aim: at most 1.00); x data: qxsh peak memory / data carried (aim: below 3)"
