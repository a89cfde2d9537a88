#!/bin/sh
# The Lua tables against the system's tools: 100,000 calls of str.awk and of str.sed on a short text
# against lua5.4's string.gsub doing the same edit (the cost of a fresh interpreter per call),
# str.md5 of a 100 MB file against md5sum, and os.system3("cat F|sort") on a 20 MB file against
# io.popen of the Debian cat and sort in lua5.4. Prints the best of RUNS elapsed times, the ratio
# (qxsh / peer) and whether the results are the same.
# Usage: bench/lua_tables_bench.sh [path/to/qxsh] [runs] [scale]   (scale 0.1 runs a tenth of the work)
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
. bench/bench_lib.sh
PEER=$(command -v lua5.4) || { echo "lua_tables_bench: lua5.4 is not installed" >&2; exit 1; }
export LC_ALL=C QX_LOG_LEVEL=info
[ -x "$QXSH" ] || { echo "lua_tables_bench: no program at $QXSH" >&2; exit 1; }
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_lua_tables_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM

CALLS=$(scaled 100000)
MD5_MB=$(scaled 100)
SORT_MB=$(scaled 20)

# ---- data ----
"$PEER" -e "
  local f = io.open('$DIR/big', 'wb')
  local block = {}
  for i = 1, 16384 do block[i] = string.char((i * 7 + i // 256) % 256) end
  block = table.concat(block)
  for i = 1, $MD5_MB * 64 do f:write(block) end
  f:close()
  local g = io.open('$DIR/lines', 'w')
  local words = {'pear', 'apple', 'fig', 'plum', 'kiwi', 'lime', 'date', 'yuzu'}
  local total, i = 0, 0
  while total < $SORT_MB * 1048576 do
    i = i + 1
    local line = words[(i * 5) % 8 + 1] .. ' ' .. ((i * 7919) % 100003) .. ' ' .. string.rep('z', i % 40) .. '\n'
    g:write(line)
    total = total + #line
  end
  g:close()"

TEXT='alpha beta gamma delta'
cat > "$DIR/awk.lua" <<LUA
local r
for i = 1, $CALLS do r = str.awk("$TEXT\n", '{ gsub(/a/, "o"); print }') end
io.write(r)
LUA
cat > "$DIR/sed.lua" <<LUA
local r
for i = 1, $CALLS do r = str.sed("$TEXT\n", "s/a/o/g") end
io.write(r)
LUA
cat > "$DIR/gsub.lua" <<LUA
local r
for i = 1, $CALLS do r = string.gsub("$TEXT\n", "a", "o") end
io.write(r)
LUA
cat > "$DIR/md5.lua" <<LUA
local f = io.open(arg[1], "rb") local s = f:read("a") f:close()
print(str.md5(s))
LUA
cat > "$DIR/sys3.lua" <<LUA
local status, out = os.system3("cat $DIR/lines|sort")
print(status, #out, str.md5(out))
LUA
cat > "$DIR/popen.lua" <<LUA
local p = io.popen("cat $DIR/lines|sort") local out = p:read("a") p:close()
print(0, #out, out)
LUA

# Best elapsed seconds of RUNS runs; the last run's output kept in $DIR/$1.
timed() {
  BENCH_OUT=$DIR/$1
  shift
  best_of "" "" "$@"
}
report() {  # name qxsh-seconds peer-seconds same
  awk -v n="$1" -v q="$2" -v s="$3" -v o="$4" \
    'BEGIN { printf "%-34s %9.3f %9.3f %7.2f %s\n", n, q, s, (s > 0 ? q / s : 0), o }'
}
same() { if [ "$1" = "$2" ]; then echo same; else echo DIFFERENT; fi; }

printf '%-34s %9s %9s %7s %s\n' workload "qxsh s" "peer s" ratio result

q=$(timed q.awk "$QXSH" lua "$DIR/awk.lua"); s=$(timed s.gsub "$PEER" "$DIR/gsub.lua")
report "str.awk x$CALLS / string.gsub" "$q" "$s" "$(same "$(cat "$DIR/q.awk")" "$(cat "$DIR/s.gsub")")"
q=$(timed q.sed "$QXSH" lua "$DIR/sed.lua")
report "str.sed x$CALLS / string.gsub" "$q" "$s" "$(same "$(cat "$DIR/q.sed")" "$(cat "$DIR/s.gsub")")"

cat "$DIR/big" > /dev/null
q=$(timed q.md5 "$QXSH" lua "$DIR/md5.lua" "$DIR/big"); s=$(timed s.md5 md5sum "$DIR/big")
report "str.md5 $MD5_MB MB / md5sum" "$q" "$s" "$(same "$(cat "$DIR/q.md5")" "$(cut -d' ' -f1 "$DIR/s.md5")")"

q=$(timed q.sys3 "$QXSH" lua "$DIR/sys3.lua"); s=$(timed s.sys3 "$PEER" "$DIR/popen.lua")
peer_sum=$(sed '1s/^0\t[0-9]*\t//' "$DIR/s.sys3" | head -c -1 | md5sum | cut -d' ' -f1)
peer_line="0	$(head -1 "$DIR/s.sys3" | cut -f2)	$peer_sum"
report "os.system3 cat|sort $SORT_MB MB / popen" "$q" "$s" "$(same "$(cat "$DIR/q.sys3")" "$peer_line")"
echo "ratio: qxsh time / peer time (scale $SCALE, best of $RUNS)"
