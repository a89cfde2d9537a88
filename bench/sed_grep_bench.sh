#!/bin/sh
# sed and grep workloads against Debian's GNU sed and grep: best elapsed time of RUNS runs, the
# ratio (qxsh / GNU; aim: sed <= 1, grep <= 2) and a byte comparison of the outputs. Output goes
# to a file (GNU grep stops at the first match when its output is /dev/null).
# Usage: bench/sed_grep_bench.sh [path/to/qxsh] [scale] [runs]
#   scale 1 gives the full sizes (200 MB, 500 MB, 50 MB, 1M lines, a 10 MB line); 0.1 a tenth.
# Data is cached in $SED_GREP_BENCH_DIR or /tmp/qxsh_sed_grep_bench (per scale).
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
SCALE=${2:-1}
RUNS=${3:-3}
DIR=${SED_GREP_BENCH_DIR:-${TMPDIR:-/tmp}/qxsh_sed_grep_bench}/scale-$SCALE
export LC_ALL=C
[ -x "$QXSH" ] || { echo "sed_grep_bench: no program at $QXSH" >&2; exit 1; }
mkdir -p "$DIR"

mb() { awk -v s="$SCALE" -v m="$1" 'BEGIN { printf "%d", s * m * 1048576 }'; }
count() { awk -v s="$SCALE" -v n="$1" 'BEGIN { n = int(s * n); print n < 1 ? 1 : n }'; }

# ---- data (fixed seed, made once per scale) ----
# text-N: lines of 2..14 words (about 60 bytes), "foo" in about one line of ten, "needle" plus
# digits in about one line of a thousand, mixed case words for -i.
gen_text() {  # file bytes
  [ -s "$1" ] && return 0
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import random, sys
path, size = sys.argv[1], int(sys.argv[2])
rnd = random.Random(20250712)
vocab = ("the of and to in is was for on that with as by at from his her are this be it an "
         "which or had not but were have one all their they there been has when who will more "
         "no if out so said what up its about into than them can only other new some could time "
         "these two may then do first any my now such like our over man me even most made after "
         "also did many before must through back years where much your way well down should "
         "because each just those people Mister how too little state good very make world still "
         "own see men work long get here between both life being under never day same another "
         "know while last might us great old year off come since against go came right used take").split()
block = []
for _ in range(20000):
    n = rnd.randint(2, 14)
    words = [rnd.choice(vocab) for _ in range(n)]
    r = rnd.random()
    if r < 0.1:
        words.insert(rnd.randint(0, n), "foo")
    if r < 0.001:
        words.insert(rnd.randint(0, n), "needle%d" % rnd.randint(0, 999))
    if rnd.random() < 0.05:
        words = [w.upper() if rnd.random() < 0.3 else w for w in words]
    block.append(" ".join(words) + "\n")
chunk = "".join(block).encode()
with open(path, "wb") as f:
    written = 0
    while written < size:
        rnd.shuffle(block)
        chunk = "".join(block).encode()
        f.write(chunk[: size - written] if size - written < len(chunk) else chunk)
        written += min(len(chunk), size - written)
    f.write(b"\n")
EOF
}
gen_text "$DIR/t200" "$(mb 200)"
gen_text "$DIR/t50" "$(mb 50)"
[ -s "$DIR/t500" ] || { cat "$DIR/t200" "$DIR/t200" > "$DIR/t500"; head -c "$(mb 100)" "$DIR/t200" >> "$DIR/t500"; }
[ -s "$DIR/l1m" ] || head -n "$(count 1000000)" "$DIR/t200" > "$DIR/l1m"
# one line of 10 MB holding "foo" 100,000 times
[ -s "$DIR/line10m" ] || /usr/bin/python3 - "$DIR/line10m" "$(count 100000)" <<'EOF'
import sys
n = int(sys.argv[2])
piece = "foo" + "x" * 97
with open(sys.argv[1], "w") as f:
    f.write(piece * n + "\n")
EOF
# 10,000 words for -F -f (some occur in the text, most do not)
[ -s "$DIR/words" ] || /usr/bin/python3 - "$DIR/words" <<'EOF'
import random, sys
rnd = random.Random(7)
words = ["needle%d" % i for i in range(0, 1000, 7)] + ["Mister", "against"]
while len(words) < 10000:
    words.append("".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(5, 10))))
with open(sys.argv[1], "w") as f:
    f.write("\n".join(words) + "\n")
EOF

# ---- one measurement: best elapsed seconds of RUNS runs (nanosecond clock), output to a file ----
measure() {  # out-file command...
  out=$1; shift
  best=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    t0=$(date +%s%N)
    "$@" > "$out" || true
    t1=$(date +%s%N)
    best=$(awk -v a="$best" -v b="$(( t1 - t0 ))" 'BEGIN { b /= 1e9; print (a == "" || b < a) ? b : a }')
    i=$((i + 1))
  done
  echo "$best"
}

printf '%-30s %9s %9s %7s %5s %s\n' workload "qxsh s" "GNU s" ratio aim output
row() {  # name aim tool input args...
  name=$1; aim=$2; tool=$3; input=$4; shift 4
  q=$(measure "$DIR/out.q" "$QXSH" "$tool" "$@" "$input")
  g=$(measure "$DIR/out.g" "$tool" "$@" "$input")
  same=same; cmp -s "$DIR/out.q" "$DIR/out.g" || same=DIFFERENT
  awk -v n="$name" -v q="$q" -v g="$g" -v a="$aim" -v s="$same" 'BEGIN {
    r = g > 0 ? q / g : 0
    printf "%-30s %9.3f %9.3f %7.2f %5s %s\n", n, q, g, r, (r <= a ? "met" : "MISS"), s }'
}

row "sed s/foo/bar/g 200MB" 1 sed "$DIR/t200" 's/foo/bar/g'
row "sed -n /re/p 200MB" 1 sed "$DIR/t200" -E -n '/needle[0-9]+/p'
row "sed -e s/a/b/ -e s/c/d/ 1M" 1 sed "$DIR/l1m" -e 's/a/b/' -e 's/c/d/'
row "sed 10MB line 100k subs" 1 sed "$DIR/line10m" 's/foo/bar/g'
row "grep literal 500MB" 2 grep "$DIR/t500" needle
row "grep -F literal 500MB" 2 grep "$DIR/t500" -F needle
row "grep -E re|alt 200MB" 2 grep "$DIR/t200" -E 'needle|Mister'
row "grep -i 200MB" 2 grep "$DIR/t200" -i mister
row "grep -c 200MB" 2 grep "$DIR/t200" -c foo
row "grep -v 200MB" 2 grep "$DIR/t200" -v foo
row "grep -F -f 10k words 50MB" 2 grep "$DIR/t50" -F -f "$DIR/words"
echo "ratio: qxsh time / GNU time (scale $SCALE, best of $RUNS); aim: sed <= 1, grep <= 2"
