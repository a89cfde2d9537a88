#!/bin/sh
# The lsqlcipher and struct Lua modules against their peers: N inserts in one transaction through
# one prepared statement and an N-row nrows scan, against Debian's Python sqlite3 module doing the
# same on a plain database (aim: within 1.3); the same two on an encrypted database (no peer: the
# ratio is to the plain qxsh row, the cipher's cost); struct.pack/unpack of N records against
# string.pack/unpack in lua5.4 (aim: within 1.5). N is 1M at scale 1.
# Usage: bench/sqlite_bench.sh [path/to/qxsh] [runs] [scale]   (scale 0.1 runs a tenth of the work)
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
. bench/bench_lib.sh
PY=/usr/bin/python3
LUA=$(command -v lua5.4) || { echo "sqlite_bench: lua5.4 is not installed" >&2; exit 1; }
[ -x "$PY" ] || { echo "sqlite_bench: $PY is not installed" >&2; exit 1; }
[ -x "$QXSH" ] || { echo "sqlite_bench: no program at $QXSH" >&2; exit 1; }
export LC_ALL=C QX_LOG_LEVEL=info
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_sqlite_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
N=$(scaled 1000000)

# ---- the scripts: arg[1] / argv[1] is the database, arg[2] the key ("" for none) ----
cat > "$DIR/insert.lua" <<LUA
local db = lsqlcipher.open(arg[1])
if arg[2] ~= "" then db:key(arg[2]) end
db:exec("create table t(a integer, b text, c real)")
db:exec("begin")
local st = db:prepare("insert into t values (?, ?, ?)")
for i = 1, $N do
  st:bind_values(i, "text " .. i, i * 0.5)
  st:step()
  st:reset()
end
st:finalize()
db:exec("commit")
db:close()
print("inserted", $N)
LUA
cat > "$DIR/insert.py" <<PY
import sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("create table t(a integer, b text, c real)")
con.execute("begin")
cur = con.cursor()
for i in range(1, $N + 1):
    cur.execute("insert into t values (?, ?, ?)", (i, "text %d" % i, i * 0.5))
con.execute("commit")
con.close()
print("inserted\t%d" % $N)
PY
cat > "$DIR/scan.lua" <<LUA
local db = lsqlcipher.open(arg[1])
if arg[2] ~= "" then db:key(arg[2]) end
local n, s, len = 0, 0, 0
for r in db:nrows("select a, b, c from t") do n = n + 1 s = s + r.a len = len + #r.b end
db:close()
print(n, s, len)
LUA
cat > "$DIR/scan.py" <<PY
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.row_factory = sqlite3.Row
n = s = ln = 0
for r in con.execute("select a, b, c from t"):
    n += 1
    s += r["a"]
    ln += len(r["b"])
con.close()
print("%d\t%d\t%d" % (n, s, ln))
PY
for p in struct string; do
  cat > "$DIR/pack_$p.lua" <<LUA
local pack, unpack = $p.pack, $p.unpack
local fmt = "<i4 I2 d c8"
local s, len = 0, 0
for i = 1, $N do
  local rec = pack(fmt, i, i % 65536, i * 0.25, "abcdefgh")
  len = len + #rec
  local a, b, c, d = unpack(fmt, rec)
  s = s + a + b + c + #d
end
print(len, s)
LUA
done

# ---- timing ----
OUT=$DIR/out
measure() {  # best elapsed seconds of RUNS runs; BEFORE (sh text) runs untimed before each
  best=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    sh -c "$BEFORE"
    t0=$(now)
    "$@" > "$OUT"
    t1=$(now)
    best=$(awk -v a="$best" -v b="$((t1 - t0))" 'BEGIN { print (a == "" || b < a) ? b : a }')
    i=$((i + 1))
  done
  awk -v n="$best" 'BEGIN { printf "%.3f", n / 1e9 }'
}
line() {  # name qxsh-seconds peer-seconds aim same
  awk -v n="$1" -v q="$2" -v s="$3" -v a="$4" -v o="$5" \
    'BEGIN { printf "%-34s %9s %9s %7.2f %6s %s\n", n, q, s, (s > 0 ? q / s : 0), a, o }'
}
same() { cmp -s "$1" "$2" && echo same || echo DIFFERENT; }

printf '%-34s %9s %9s %7s %6s %s\n' workload "qxsh s" "peer s" ratio aim output
BEFORE="rm -f $DIR/q.db"
q=$(measure "$QXSH" lua "$DIR/insert.lua" "$DIR/q.db" ""); cp "$OUT" "$DIR/o.q"
BEFORE="rm -f $DIR/p.db"
p=$(measure "$PY" "$DIR/insert.py" "$DIR/p.db"); cp "$OUT" "$DIR/o.p"
line "insert $N, one transaction" "$q" "$p" 1.30 "$(same "$DIR/o.q" "$DIR/o.p")"
qi=$q
BEFORE="true"
q=$(measure "$QXSH" lua "$DIR/scan.lua" "$DIR/q.db" ""); cp "$OUT" "$DIR/o.q"
p=$(measure "$PY" "$DIR/scan.py" "$DIR/q.db"); cp "$OUT" "$DIR/o.p"
line "nrows scan $N rows" "$q" "$p" 1.30 "$(same "$DIR/o.q" "$DIR/o.p")"
qs=$q
BEFORE="rm -f $DIR/e.db"
q=$(measure "$QXSH" lua "$DIR/insert.lua" "$DIR/e.db" "bench key")
line "encrypted insert (to plain qxsh)" "$q" "$qi" - -
BEFORE="true"
q=$(measure "$QXSH" lua "$DIR/scan.lua" "$DIR/e.db" "bench key")
line "encrypted scan (to plain qxsh)" "$q" "$qs" - -
q=$(measure "$QXSH" lua "$DIR/pack_struct.lua"); cp "$OUT" "$DIR/o.q"
p=$(measure "$LUA" "$DIR/pack_string.lua"); cp "$OUT" "$DIR/o.p"
line "struct pack+unpack $N records" "$q" "$p" 1.50 "$(same "$DIR/o.q" "$DIR/o.p")"
echo "ratio: qxsh time / peer time (Python sqlite3 on Debian's SQLite; lua5.4 string.pack)"
