#!/bin/sh
# cut, tr, uniq and split against the system's tools of the same name (coreutils), output to /dev/null or to a
# scratch directory: cut -d, -f2,4 and cut -c1-20 of 1M CSV lines, tr a-z A-Z and tr -d '[:digit:]' of 500 MB,
# uniq -c of 2M sorted short lines, split -l 100000 and split -b 10m of 500 MB. Prints the best of RUNS
# elapsed times, the ratio (qxsh / system; aim: at most 1.00) and whether the outputs are the same.
# Usage: bench/text_bench.sh [path/to/qxsh] [runs] [scale]
#   scale multiplies every data size (0.1 gives 100k lines and 50 MB); data is made under $TMPDIR or /tmp
#   and removed at the end.
set -eu
cd "$(dirname "$0")/.."
QXSH=$(realpath "${1:-build/src/opt/qxsh/qxsh}")
RUNS=${2:-3}
SCALE=${3:-1}
export LC_ALL=C
[ -x "$QXSH" ] || { echo "text_bench: no program at $QXSH" >&2; exit 1; }
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxtb.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

scaled() { awk -v n="$1" -v s="$SCALE" 'BEGIN { v = int(n * s); print (v > 0 ? v : 1) }'; }
CSV_LINES=$(scaled 1000000)
BIG_BYTES=$(scaled 524288000)
UNIQ_LINES=$(scaled 2000000)

# ---- data ----
awk -v n="$CSV_LINES" 'BEGIN { srand(7); for (i = 0; i < n; i++)
  printf "%d,name%d,%.3f,city%d,%s,%d\n", i, int(rand() * 100000), rand() * 1000, int(rand() * 500),
         substr("abcdefghijklmnopqrstuvwxyz", 1 + int(rand() * 20), 6), int(rand() * 1e6) }' > "$DIR/csv"
# Text with words, digits and punctuation, repeated up to the size.
awk 'BEGIN { srand(3); for (i = 0; i < 80000; i++) { w = ""; k = 1 + int(rand() * 9)
  for (j = 0; j < k; j++) w = w substr("etaoinshrdlucmfwypvbgkqjxz0123456789", 1 + int(rand() * 36), 1)
  printf "%s%s", w, (i % 12 == 11) ? ".\n" : " " } }' > "$DIR/chunk"
size=$(wc -c < "$DIR/chunk")
reps=$((BIG_BYTES / size + 1))
i=0
while [ $i -lt $reps ]; do cat "$DIR/chunk"; i=$((i + 1)); done | head -c "$BIG_BYTES" > "$DIR/big"
awk -v n="$UNIQ_LINES" 'BEGIN { srand(5); k = 0; while (k < n) { r = 1 + int(rand() * 4)
  for (j = 0; j < r && k < n; j++) { printf "w%07d\n", k; } k += r } }' | sort > "$DIR/sorted"

now() { date +%s%N; }

# Best elapsed seconds of RUNS runs: the command with its output to /dev/null, then the clean-up command.
measure() {
  clean=$1
  shift
  best=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    t0=$(now)
    "$@" > /dev/null
    t1=$(now)
    sh -c "$clean"
    best=$(awk -v a="$best" -v b="$((t1 - t0))" 'BEGIN { print (a == "" || b < a) ? b : a }')
    i=$((i + 1))
  done
  awk -v n="$best" 'BEGIN { printf "%.3f", n / 1e9 }'
}

printf '%-28s %9s %9s %7s %s\n' workload "qxsh s" "system s" ratio output
report() {  # name qxsh-seconds system-seconds same
  awk -v n="$1" -v q="$2" -v s="$3" -v o="$4" \
    'BEGIN { printf "%-28s %9.3f %9.3f %7.2f %s\n", n, q, s, (s > 0 ? q / s : 0), o }'
}

# A filter reading its input file on the standard input.
filter() {  # name input applet options...
  name=$1; input=$2; shift 2
  cat "$input" > /dev/null  # warm the page cache
  q=$(measure true sh -c 'exec "$0" "$@" < "'"$input"'"' "$QXSH" "$@")
  s=$(measure true sh -c 'exec "$0" "$@" < "'"$input"'"' "$@")
  "$QXSH" "$@" < "$input" > "$DIR/out.q"
  "$@" < "$input" > "$DIR/out.s"
  same=same
  cmp -s "$DIR/out.q" "$DIR/out.s" || same=DIFFERENT
  rm -f "$DIR/out.q" "$DIR/out.s"
  report "$name" "$q" "$s" "$same"
}

# split into a scratch directory; the pieces of both tools are compared by their checksums.
splits() {  # name options...
  name=$1; shift
  mkdir -p "$DIR/sq" "$DIR/ss"
  cat "$DIR/big" > /dev/null
  q=$(measure "rm -f $DIR/sq/*" "$QXSH" split "$@" "$DIR/big" "$DIR/sq/x")
  s=$(measure "rm -f $DIR/ss/*" split "$@" "$DIR/big" "$DIR/ss/x")
  "$QXSH" split "$@" "$DIR/big" "$DIR/sq/x"
  split "$@" "$DIR/big" "$DIR/ss/x"
  same=same
  [ "$(cd "$DIR/sq" && md5sum x* )" = "$(cd "$DIR/ss" && md5sum x*)" ] || same=DIFFERENT
  rm -f "$DIR"/sq/* "$DIR"/ss/*
  report "$name" "$q" "$s" "$same"
}

filter "cut -d, -f2,4 ($CSV_LINES lines)" "$DIR/csv" cut -d, -f2,4
filter "cut -c1-20 ($CSV_LINES lines)" "$DIR/csv" cut -c1-20
filter "tr a-z A-Z ($BIG_BYTES B)" "$DIR/big" tr a-z A-Z
filter "tr -d [:digit:] ($BIG_BYTES B)" "$DIR/big" tr -d '[:digit:]'
filter "uniq -c ($UNIQ_LINES lines)" "$DIR/sorted" uniq -c
splits "split -l 100000 ($BIG_BYTES B)" -l 100000
splits "split -b 10m ($BIG_BYTES B)" -b 10m
echo "ratio: qxsh time / system tool time (aim: at most 1.00)"
