#!/bin/sh
# cp, rm and cat against the system's tools of the same name: cp of a 1 GB file, cp -R of a tree of
# 20,000 small files (20 x 20 directories of 50 files), rm -r of that tree, cat of 512 MB to /dev/null.
# Prints the best of RUNS elapsed times and the ratio (qxsh / system; aims: cp and rm <= 1.20,
# cat <= 1.00), and whether the copies are the same as the originals.
# Usage: bench/copy_bench.sh [path/to/qxsh] [runs] [scale]
#   scale multiplies every size (0.1 runs a tenth of the work); data is made under $TMPDIR or /tmp.
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
export LC_ALL=C
[ -x "$QXSH" ] || { echo "fileutils_bench: no program at $QXSH" >&2; exit 1; }
case $QXSH in /*) ;; *) QXSH=$PWD/$QXSH ;; esac
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_fileutils_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

scaled() { awk -v n="$1" -v s="$SCALE" 'BEGIN { v = int(n * s); print (v < 1 ? 1 : v) }'; }
BIG_MB=$(scaled 1024)
CAT_MB=$(scaled 512)
PER_DIR=$(scaled 50)

# ---- data ----
head -c $((BIG_MB * 1048576)) /dev/urandom > "$DIR/big"
head -c $((CAT_MB * 1048576)) "$DIR/big" > "$DIR/cat" 2>/dev/null || true
[ "$CAT_MB" -le "$BIG_MB" ] || head -c $((CAT_MB * 1048576)) /dev/urandom > "$DIR/cat"
mkdir "$DIR/tree"
(
  cd "$DIR/tree"
  a=0
  while [ $a -lt 20 ]; do
    b=0
    while [ $b -lt 20 ]; do
      mkdir -p "d$a/e$b"
      f=0
      while [ $f -lt "$PER_DIR" ]; do
        printf 'file %d %d %d\n' $a $b $f > "d$a/e$b/f$f"
        f=$((f + 1))
      done
      b=$((b + 1))
    done
    a=$((a + 1))
  done
)
FILES=$((20 * 20 * PER_DIR))

now() { date +%s%N; }

# Best elapsed seconds of RUNS runs: "prepare" runs untimed before each run, then the command.
measure() {
  prep=$1; shift
  best=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    sh -c "$prep"
    sync
    t0=$(now)
    "$@" > /dev/null
    t1=$(now)
    best=$(awk -v a="$best" -v b="$((t1 - t0))" 'BEGIN { print (a == "" || b < a) ? b : a }')
    i=$((i + 1))
  done
  awk -v n="$best" 'BEGIN { printf "%.3f", n / 1e9 }'
}

printf '%-28s %9s %9s %7s %6s %s\n' workload "qxsh s" "system s" ratio aim result
report() {  # name aim qxsh-seconds system-seconds result
  awk -v n="$1" -v a="$2" -v q="$3" -v s="$4" -v o="$5" \
    'BEGIN { printf "%-28s %9.3f %9.3f %7.2f %6.2f %s\n", n, q, s, (s > 0 ? q / s : 0), a, o }'
}

cat "$DIR/big" > /dev/null
q=$(measure "rm -f '$DIR/big.copy'" "$QXSH" cp "$DIR/big" "$DIR/big.copy")
same=same; cmp -s "$DIR/big" "$DIR/big.copy" || same=DIFFERENT
s=$(measure "rm -f '$DIR/big.copy'" cp "$DIR/big" "$DIR/big.copy")
rm -f "$DIR/big.copy"
report "cp ${BIG_MB} MB file" 1.20 "$q" "$s" "$same"

q=$(measure "rm -rf '$DIR/tree.copy'" "$QXSH" cp -R "$DIR/tree" "$DIR/tree.copy")
same=same; diff -r "$DIR/tree" "$DIR/tree.copy" > /dev/null || same=DIFFERENT
s=$(measure "rm -rf '$DIR/tree.copy'" cp -R "$DIR/tree" "$DIR/tree.copy")
report "cp -R $FILES files" 1.20 "$q" "$s" "$same"

q=$(measure "rm -rf '$DIR/tree.copy'; cp -R '$DIR/tree' '$DIR/tree.copy'" "$QXSH" rm -r "$DIR/tree.copy")
gone=removed; [ -e "$DIR/tree.copy" ] && gone=LEFT
s=$(measure "rm -rf '$DIR/tree.copy'; cp -R '$DIR/tree' '$DIR/tree.copy'" rm -r "$DIR/tree.copy")
report "rm -r $FILES files" 1.20 "$q" "$s" "$gone"

cat "$DIR/cat" > /dev/null
q=$(measure ":" "$QXSH" cat "$DIR/cat")
s=$(measure ":" cat "$DIR/cat")
report "cat ${CAT_MB} MB > /dev/null" 1.00 "$q" "$s" -
echo "ratio: qxsh time / system tool time (aim: at most the aim column); scale $SCALE"
