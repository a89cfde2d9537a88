#!/bin/sh
# cat and od against the system's tools of the same name, output to /dev/null: cat of a 1 GB file,
# od -x and od -c of 50 MB of random bytes. Prints the best of RUNS elapsed times and the ratio
# (qxsh / system; aims: cat <= 1.10, od <= 1.00), and whether the od outputs are the same.
# Usage: bench/cat_od_bench.sh [path/to/qxsh] [runs]   (data is made under $TMPDIR or /tmp and removed)
set -eu
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
export LC_ALL=C
[ -x "$QXSH" ] || { echo "cat_od_bench: no program at $QXSH" >&2; exit 1; }
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_cat_od_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

# ---- data: 1 GB of mixed text and binary blocks, 50 MB of random bytes ----
head -c 52428800 /dev/urandom > "$DIR/random"
i=0
while [ $i -lt 20 ]; do cat "$DIR/random"; i=$((i + 1)); done | head -c 1073741824 > "$DIR/big"

# Best elapsed seconds of RUNS runs of the command, output to /dev/null.
measure() { best_of "" "" "$@"; }

printf '%-22s %9s %9s %7s %6s %s\n' workload "qxsh s" "system s" ratio aim output
run() {  # name aim check input applet options...
  name=$1; aim=$2; check=$3; input=$4; shift 4
  cat "$input" > /dev/null  # warm the page cache
  q=$(measure "$QXSH" "$@" "$input")
  s=$(measure "$@" "$input")
  same=-
  if [ "$check" = yes ]; then
    same=same
    "$QXSH" "$@" "$input" > "$DIR/out.q"
    "$@" "$input" > "$DIR/out.s"
    cmp -s "$DIR/out.q" "$DIR/out.s" || same=DIFFERENT
    rm -f "$DIR/out.q" "$DIR/out.s"
  fi
  awk -v n="$name" -v q="$q" -v s="$s" -v a="$aim" -v o="$same" \
    'BEGIN { printf "%-22s %9.3f %9.3f %7.2f %6.2f %s\n", n, q, s, (s > 0 ? q / s : 0), a, o }'
}

run "cat 1 GB" 1.10 no "$DIR/big" cat
run "od -x 50 MB random" 1.00 yes "$DIR/random" od -x
run "od -c 50 MB random" 1.00 yes "$DIR/random" od -c
echo "ratio: qxsh time / system tool time (aim: at most the aim column)"
