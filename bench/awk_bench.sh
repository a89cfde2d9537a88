#!/bin/sh
# awk workloads against Debian's mawk and gawk on generated data, output to /dev/null: best time of
# RUNS runs, the ratios qxsh/gawk (aim: at most 1) and qxsh/mawk (aim: at most 1.5), and peak memory.
# Usage: bench/awk_bench.sh [path/to/qxsh] [scale] [runs]
#   scale 1 is the full size (10M, 2M and 1M lines); 0.1 makes every input a tenth as long.
# Data is cached in $AWK_BENCH_DIR (default /tmp/qxsh_awk_bench), one set per scale.
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
SCALE=${2:-1}
RUNS=${3:-3}
DIR=${AWK_BENCH_DIR:-${TMPDIR:-/tmp}/qxsh_awk_bench}/s$SCALE
export LC_ALL=C
[ -x "$QXSH" ] || { echo "awk_bench: no program at $QXSH" >&2; exit 1; }
for t in /usr/bin/time mawk gawk; do
  command -v $t > /dev/null || { echo "awk_bench: $t is missing (scripts/install-deps)" >&2; exit 1; }
done
mkdir -p "$DIR"

# ---- data (fixed seeds, made once per scale) ----
gen() {  # name lines kind
  [ -s "$DIR/$1" ] && return 0
  /usr/bin/python3 - "$DIR/$1" "$2" "$3" "$SCALE" <<'PY'
import random, sys
path, lines, kind, scale = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
n = max(1, int(lines * scale))
rnd = random.Random(20261226)
words = ["alpha", "beta", "gamma", "delta", "error", "warn", "info", "debug", "trace", "fatal"]
with open(path, "w") as f:
    out = []
    for i in range(n):
        if kind == "cols":    # five columns: id, word, integer, decimal, word
            out.append("%d %s %d %d.%02d %s\n" % (i, rnd.choice(words), rnd.randrange(100000),
                                                  rnd.randrange(1000), rnd.randrange(100), rnd.choice(words)))
        else:                 # distinct keys, shuffled, with a value
            out.append("k%08d %d\n" % (rnd.randrange(10**8), i))
        if len(out) == 65536:
            f.writelines(out); out = []
    f.writelines(out)
PY
}
gen cols10m 10000000 cols
gen cols2m 2000000 cols
gen cols1m 1000000 cols
if [ ! -s "$DIR/keys1m" ]; then  # one million distinct keys
  /usr/bin/python3 - "$DIR/keys1m" "$SCALE" <<'PY'
import random, sys
n = max(1, int(1000000 * float(sys.argv[2])))
keys = list(range(n)); random.Random(7).shuffle(keys)
with open(sys.argv[1], "w") as f:
    f.writelines("key%07d %d\n" % (k, i) for i, k in enumerate(keys))
PY
fi

# ---- one measurement: best elapsed seconds and peak resident KiB of RUNS runs ----
measure() {
  best=""; peak=0; i=0
  while [ $i -lt "$RUNS" ]; do
    /usr/bin/time -f "%e %M" -o "$DIR/.time" "$@" > /dev/null
    read -r t m < "$DIR/.time"
    best=$(mawk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }')
    [ "$m" -gt "$peak" ] && peak=$m
    i=$((i + 1))
  done
  echo "$best $peak"
}

check() {  # program input: the output must be gawk's (mawk prints large totals in %.6g)
  q=$("$QXSH" awk "$1" $2 | cksum); m=$(gawk "$1" $2 | cksum)
  [ "$q" = "$m" ] && echo same || echo DIFFERENT
}

printf '%-44s %7s %7s %7s %8s %8s %9s %9s %s\n' workload "qxsh s" "mawk s" "gawk s" "q/gawk" "q/mawk" "qxsh MiB" "gawk MiB" output
row() {  # name program input
  name=$1; prog=$2; input=$3
  q=$(measure "$QXSH" awk "$prog" $input)
  m=$(measure mawk "$prog" $input)
  g=$(measure gawk "$prog" $input)
  same=$(check "$prog" "$input")
  echo "$q $m $g" | mawk -v name="$name" -v same="$same" '{
    printf "%-44s %7.2f %7.2f %7.2f %8.2f %8.2f %9.1f %9.1f %s\n", name, $1, $3, $5,
      ($5 > 0 ? $1 / $5 : 0), ($3 > 0 ? $1 / $3 : 0), $2 / 1024, $6 / 1024, same }'
}

row "{s+=\$3} END{print s} (10M lines)" '{s+=$3} END{print s}' "$DIR/cols10m"
row "{print \$1} (2M lines)" '{print $1}' "$DIR/cols2m"
row "/regex/ {n++} (1M lines)" '/err[aeiou]r|fat.l/ {n++} END{print n}' "$DIR/cols1m"
row "{c[\$1]++} for-in count (1M distinct keys)" '{c[$1]++} END{for(k in c) n++; print n}' "$DIR/keys1m"
row "BEGIN loop of 3000000 additions" 'BEGIN{for(i=0;i<3000000;i++) s+=i*2; print s}' ""
row "{ \$2 = \"\"; print } (1M lines)" '{ $2 = ""; print }' "$DIR/cols1m"
