#!/bin/sh
# The lua applet against the system's lua5.4 (the same core): start-up (`lua -e ''`, many runs, with
# the script archive mounted and the four base scripts run), require("pl.pretty") from the archive
# against lua5.4 with Debian's Penlight on disk, a CPU-bound script of loops, table and string work,
# io.lines over a 200 MB file and io.write of 10M short lines. Prints the best of RUNS elapsed times
# and the ratio (qxsh / lua5.4; aims: start-up and require within 3, CPU within 1.05, the two I/O
# rows within 1.3), whether the outputs are the same, and where a start-up's time goes.
# Usage: bench/lua_bench.sh [path/to/qxsh] [runs] [scale]   (scale 0.1 runs a tenth of the work)
set -eu
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
PEER=$(command -v lua5.4) || { echo "lua_bench: lua5.4 is not installed" >&2; exit 1; }
export LC_ALL=C QX_LOG_LEVEL=info
[ -x "$QXSH" ] || { echo "lua_bench: no program at $QXSH" >&2; exit 1; }
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_lua_bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
scaled() { awk -v n="$1" -v s="$SCALE" 'BEGIN { v = int(n * s); print v < 1 ? 1 : v }'; }

STARTS=$(scaled 200)
LINES=$(scaled 10000000)
MB=$(scaled 200)
ITER=$(scaled 3000000)

# ---- data: MB megabytes of text lines of varied length ----
"$PEER" -e "
  local f = io.open('$DIR/text', 'w')
  local words = {'alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta'}
  local total, i, want = 0, 0, $MB * 1048576
  while total < want do
    i = i + 1
    local line = i .. ' ' .. words[i % 8 + 1] .. string.rep('x', i % 90) .. '\n'
    f:write(line)
    total = total + #line
  end
  f:close()"

cat > "$DIR/cpu.lua" <<LUA
local n = $ITER
local t, s = {}, 0
for i = 1, n do t[i] = i * 2 end
for i = 1, n do s = s + t[i] % 7 end
local parts = {}
for i = 1, n // 10 do parts[#parts + 1] = string.format("%d:%s", i, ("k" .. i):upper()) end
local joined = table.concat(parts, ",")
local count = 0
for w in joined:gmatch("%d+:K") do count = count + 1 end
local m = {}
for i = 1, n // 10 do m["key" .. (i % 1000)] = (m["key" .. (i % 1000)] or 0) + i end
print(s, #joined, count, m.key7)
LUA
cat > "$DIR/lines.lua" <<LUA
local n, bytes = 0, 0
for l in io.lines(arg[1]) do n = n + 1 bytes = bytes + #l end
print(n, bytes)
LUA
cat > "$DIR/write.lua" <<LUA
for i = 1, $LINES do io.write("line ", "text\n") end
LUA

# Best elapsed seconds of RUNS runs, output to the file $OUT.
measure() {
  BENCH_OUT=$OUT
  best_of "" "" "$@"
}
starts() {  # STARTS runs of the command
  i=0
  while [ $i -lt "$STARTS" ]; do "$@" ; i=$((i + 1)); done
}

printf '%-28s %9s %9s %7s %6s %s\n' workload "qxsh s" "lua5.4 s" ratio aim output
row() {  # name aim script-and-args...
  name=$1; aim=$2; shift 2
  OUT=$DIR/out.q; q=$(measure "$QXSH" lua "$@"); mv "$DIR/out.q" "$DIR/keep.q"
  OUT=$DIR/out.s; s=$(measure "$PEER" "$@")
  same=same; cmp -s "$DIR/keep.q" "$DIR/out.s" || same=DIFFERENT
  rm -f "$DIR/keep.q" "$DIR/out.s"
  awk -v n="$name" -v q="$q" -v s="$s" -v a="$aim" -v o="$same" \
    'BEGIN { printf "%-28s %9.3f %9.3f %7.2f %6.2f %s\n", n, q, s, (s > 0 ? q / s : 0), a, o }'
}

startrow() {  # name chunk: STARTS runs of `lua -e chunk` each
  OUT=/dev/null; q=$(measure starts "$QXSH" lua -e "$2"); s=$(measure starts "$PEER" -e "$2")
  awk -v n="$1 x$STARTS" -v q="$q" -v s="$s" \
    'BEGIN { printf "%-28s %9.3f %9.3f %7.2f %6.2f %s\n", n, q, s, (s > 0 ? q / s : 0), 3, "-" }'
}
startrow "start-up" ""
"$PEER" -e 'require("pl.pretty")' 2>/dev/null || echo "lua_bench: lua5.4 finds no Penlight (lua-penlight)" >&2
startrow "require pl.pretty" 'require("pl.pretty")'
row "cpu: loops, tables, strings" 1.05 "$DIR/cpu.lua"
cat "$DIR/text" > /dev/null
row "io.lines $MB MB" 1.30 "$DIR/lines.lua" "$DIR/text"
row "io.write $LINES lines" 1.30 "$DIR/write.lua"
echo "ratio: qxsh lua time / lua5.4 time (aim: at most the aim column)"

# ---- where a start-up's time goes ----
OUT=/dev/null; p=$(measure starts "$QXSH" cat /dev/null)
b=$("$QXSH" lua -e '
  local mods, n = {"log", "string_ex", "io_ex", "alias"}, 200
  local t0 = os.clock()
  for _ = 1, n do for _, m in ipairs(mods) do package.loaded[m] = nil pcall(require, m) end end
  io.write(string.format("%.0f", (os.clock() - t0) / n * 1e6))')
m=$("$QXSH" lua -e '
  local n, t0 = 200, os.clock()
  for _ = 1, n do local f = io.open("0:/pl/pretty.lua", "rb") f:read("a") f:close() end
  io.write(string.format("%.0f", (os.clock() - t0) / n * 1e6))')
awk -v p="$p" -v n="$STARTS" -v b="$b" -v m="$m" 'BEGIN {
  printf "start-up parts: program start without Lua (qxsh cat /dev/null) %.2f ms;", p / n * 1000
  printf " the four base scripts (inflate and compile) %d us a state; pl/pretty.lua inflated %d us\n", b, m }'

