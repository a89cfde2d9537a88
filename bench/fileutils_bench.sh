#!/bin/sh
# ls, du, tree and cmp against the system's tools of the same name on a generated tree of 100,000
# entries (times SCALE) and two equal files of 1 GB (times SCALE), output to /dev/null. Prints the
# best of RUNS elapsed times and the ratio qxsh / system (aim: at most 1.20 on each row).
# Usage: bench/fileutils_bench.sh [path/to/qxsh] [runs] [scale]   (data is made under $TMPDIR or /tmp
# and removed; scale 0.1 makes 10,000 entries and 100 MB files)
set -eu
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
export LC_ALL=C TZ=UTC
[ -x "$QXSH" ] || { echo "fileutils_bench: no program at $QXSH" >&2; exit 1; }
command -v tree > /dev/null || { echo "fileutils_bench: the tree program is missing (scripts/install-deps)" >&2; exit 1; }
QXSH=$(cd "$(dirname "$QXSH")" && pwd)/$(basename "$QXSH")
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_fileutils_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

# ---- data: top directories of 10 sub-directories with 99 entries each (100,100 entries at scale 1);
# one file in ten holds 100 bytes, one entry in fifty is a symbolic link ----
/usr/bin/python3 - "$DIR/tree" "$SCALE" <<'EOF'
import os, sys
root, scale = sys.argv[1], float(sys.argv[2])
tops = max(1, int(round(100 * scale)))
for t in range(tops):
    for s in range(10):
        d = os.path.join(root, "dir%03d" % t, "sub%d" % s)
        os.makedirs(d)
        for i in range(99):
            name = os.path.join(d, "file%02d.%s" % (i, ("txt", "c", "h", "tar.gz")[i % 4]))
            if i % 50 == 49:
                os.symlink("file00.txt", name)
            else:
                with open(name, "wb") as f:
                    if i % 10 == 0:
                        f.write(b"x" * 100)
EOF
BYTES=$(awk -v s="$SCALE" 'BEGIN { printf "%d", 1073741824 * s }')
head -c "$BYTES" /dev/urandom > "$DIR/big1"
cp "$DIR/big1" "$DIR/big2"

# Best elapsed seconds of RUNS runs of the command, output to /dev/null.
measure() { best_of "" "" "$@"; }

cd "$DIR"
printf '%-26s %9s %9s %7s %6s\n' workload "qxsh s" "system s" ratio aim
run() {  # name tool arguments...
  name=$1
  shift
  "$QXSH" "$@" > /dev/null 2>&1 || true  # warm the caches
  q=$(measure "$QXSH" "$@")
  s=$(measure "$@")
  awk -v n="$name" -v q="$q" -v s="$s" \
    'BEGIN { printf "%-26s %9.3f %9.3f %7.2f %6.2f\n", n, q, s, (s > 0 ? q / s : 0), 1.20 }'
}

run "ls -lR tree" ls -lR tree
run "ls -R tree" ls -R tree
run "du -s tree" du -s tree
run "du -a tree" du -a tree
run "tree tree" tree tree
run "cmp of two equal files" cmp big1 big2
echo "entries: $(find tree | wc -l), file size: $BYTES bytes"
echo "ratio: qxsh time / system tool time (aim: at most the aim column)"
