#!/bin/sh
# find against the system's find on a generated tree of 200,000 entries (times SCALE): names, types and
# sizes, and modification times on both sides of a reference file. Output to /dev/null. Prints the best of
# RUNS elapsed times, the ratio (qxsh / system; aim: at most 1.20) and whether the sorted outputs are the same.
# Usage: bench/find_bench.sh [path/to/qxsh] [runs] [scale]   (the tree is made under $TMPDIR or /tmp and removed)
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-5}
SCALE=${3:-1}
export LC_ALL=C
[ -x "$QXSH" ] || { echo "find_bench: no program at $QXSH" >&2; exit 1; }
QXSH=$(realpath "$QXSH")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_find_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

# ---- data: directories of 100 entries, three levels deep; a fifth of the files older than REF ----
python3 - "$DIR/tree" "$SCALE" <<'PY'
import os, sys, random
top, scale = sys.argv[1], float(sys.argv[2])
total = max(100, int(200000 * scale))
rnd = random.Random(42)
exts = [".c", ".h", ".txt", ".o", ""]
old = 1_600_000_000
made, dirs = 0, [top]
os.makedirs(top)
while made < total:
    parent = dirs[rnd.randrange(len(dirs))] if len(dirs) > 1 else top
    d = os.path.join(parent, "dir%d" % made)
    os.mkdir(d)
    dirs.append(d)
    made += 1
    for i in range(99):
        if made >= total:
            break
        p = os.path.join(d, "file%d%s" % (i, rnd.choice(exts)))
        with open(p, "wb") as f:
            f.write(b"x" * rnd.choice((0, 100, 900, 2000, 5000)))
        if rnd.random() < 0.2:
            os.utime(p, (old, old))
        made += 1
ref = os.path.join(top, "..", "REF")
open(ref, "wb").close()
os.utime(ref, (old + 1000, old + 1000))
PY
cd "$DIR/tree"
entries=$(find . | wc -l)

now() { date +%s%N; }
measure() {
  best=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    t0=$(now)
    "$@" > /dev/null
    t1=$(now)
    best=$(awk -v a="$best" -v b="$((t1 - t0))" 'BEGIN { print (a == "" || b < a) ? b : a }')
    i=$((i + 1))
  done
  awk -v n="$best" 'BEGIN { printf "%.3f", n / 1e9 }'
}

echo "tree: $entries entries"
printf '%-30s %9s %9s %7s %6s %s\n' workload "qxsh s" "system s" ratio aim output
run() {  # name, then find's arguments
  name=$1; shift
  find . > /dev/null  # warm the directory cache
  q=$(measure "$QXSH" find "$@")
  s=$(measure find "$@")
  "$QXSH" find "$@" | sort > "$DIR/out.q"
  find "$@" | sort > "$DIR/out.s"
  same=same
  cmp -s "$DIR/out.q" "$DIR/out.s" || same=DIFFERENT
  awk -v n="$name" -v q="$q" -v s="$s" -v o="$same" \
    'BEGIN { printf "%-30s %9.3f %9.3f %7.2f %6.2f %s\n", n, q, s, (s > 0 ? q / s : 0), 1.2, o }'
}
run "find . -name '*.c'" . -name '*.c'
run "find . -type f -size +1k" . -type f -size +1k
run "find . -newer REF" . -newer ../REF
echo "ratio: qxsh time / system find time (aim: at most 1.20)"
