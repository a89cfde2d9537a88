#!/bin/sh
# sort workloads against the system's sort: time ratios (qxsh / system, single-threaded system sort
# as the aim, its default threaded run shown too), peak memory and a byte comparison of the outputs.
# Usage: bench/sort_bench.sh [path/to/qxsh] [runs]   (data is cached in $SORT_BENCH_DIR or /tmp)
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
DIR=${SORT_BENCH_DIR:-${TMPDIR:-/tmp}/qxsh_sort_bench}
export LC_ALL=C
[ -x "$QXSH" ] || { echo "sort_bench: no program at $QXSH" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "sort_bench: /usr/bin/time is missing (scripts/install-deps)" >&2; exit 1; }
mkdir -p "$DIR"

# ---- data (fixed seeds, made once) ----
gen() {
  [ -s "$DIR/$1" ] && return 0
  /usr/bin/python3 - "$DIR/$1" "$1" <<'EOF'
import random, string, sys
path, kind = sys.argv[1], sys.argv[2]
rnd = random.Random(20250712)
letters = string.ascii_letters + string.digits
def word(lo, hi):
    return "".join(rnd.choices(letters, k=rnd.randint(lo, hi)))
with open(path, "w") as f:
    if kind == "text":        # one million lines of 1..99 random characters (about 50 MB)
        for _ in range(1000000):
            f.write(word(1, 99) + "\n")
    elif kind == "numeric":   # the same size, a numeric second column
        for _ in range(1000000):
            n = rnd.choice([str(rnd.randint(-10**9, 10**9)), "%.3f" % rnd.uniform(-1e6, 1e6)])
            f.write("%s %s %s\n" % (word(3, 12), n, word(10, 60)))
    elif kind == "csv":       # comma-separated records, key in the second column
        for _ in range(1000000):
            f.write("%d,%s,%s,%d,%s\n" % (rnd.randint(1, 10**6), word(2, 10), word(5, 30),
                                          rnd.randint(0, 9999), word(5, 20)))
    elif kind == "short":     # two million short lines (many repeats)
        for _ in range(2000000):
            f.write(word(1, 6) + "\n")
EOF
}
gen text; gen numeric; gen csv; gen short
[ -s "$DIR/sorted" ] || sort --parallel=1 "$DIR/text" > "$DIR/sorted"

# ---- one measurement: best elapsed seconds and the peak resident size (KiB) of RUNS runs ----
measure() {  # out-file command...
  out=$1; shift
  best=""; peak=0
  i=0
  while [ $i -lt "$RUNS" ]; do
    /usr/bin/time -f "%e %M" -o "$DIR/.time" "$@" > "$out"
    read -r t m < "$DIR/.time"
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    [ "$m" -gt "$peak" ] && peak=$m
    i=$((i + 1))
  done
  echo "$best $peak"
}

printf '%-26s %8s %8s %8s %7s %7s %9s %8s %s\n' workload "qxsh s" "sys-1 s" "sys s" "ratio" "ratio*" "peak MiB" "xinput" output
run() {  # name input options...
  name=$1; input=$2; shift 2
  size=$(stat -c %s "$input")
  set -- "$@"
  q=$(measure "$DIR/out.q" "$QXSH" sort "$@" "$input")
  s1=$(measure "$DIR/out.s" sort --parallel=1 "$@" "$input")
  sd=$(measure /dev/null sort "$@" "$input")
  same=same; cmp -s "$DIR/out.q" "$DIR/out.s" || same=DIFFERENT
  echo "$name $q $s1 $sd $size $same" | awk '{
    ratio = $4 > 0 ? $2 / $4 : 0; ratio_d = $6 > 0 ? $2 / $6 : 0
    printf "%-26s %8.2f %8.2f %8.2f %7.2f %7.2f %9.1f %8.2f %s\n", $1, $2, $4, $6, ratio, ratio_d,
           $3 / 1024, $3 * 1024 / $8, $9 }'
}

run text-whole-line "$DIR/text"
run numeric-n-k2,2 "$DIR/numeric" -n -k2,2
run csv-k2,2-t, "$DIR/csv" -k2,2 -t,
run already-sorted "$DIR/sorted"
run short-2M-lines "$DIR/short"
echo "ratio: qxsh time / single-threaded system sort (aim <= 1); ratio*: against its default threaded run;"
echo "xinput: peak resident size / input size (aim < 2.5 on the 50 MB inputs)"
