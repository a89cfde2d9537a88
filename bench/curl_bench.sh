#!/bin/sh
# Download of a 500 MB file from a local HTTP server (Python's http.server,
# started here on 127.0.0.1 with an ephemeral port) to /dev/null: through
# lcurl.easy with a write callback that writes each chunk to /dev/null, against
# the curl command-line tool. Prints the best of RUNS elapsed times and the
# ratio (qxsh / curl; aim: within 1.3), and checks that both got every byte.
# Usage: bench/curl_bench.sh [path/to/qxsh] [runs] [scale]   (scale 0.1 moves 50 MB)
set -eu
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
export LC_ALL=C QX_LOG_LEVEL=info
[ -x "$QXSH" ] || { echo "curl_bench: no program at $QXSH" >&2; exit 1; }
command -v curl > /dev/null || { echo "curl_bench: the curl tool is not installed" >&2; exit 1; }
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_curl_bench.XXXXXX")
SERVER=""
cleanup() {
  [ -z "$SERVER" ] || kill "$SERVER" 2> /dev/null || true
  [ -z "$SERVER" ] || wait "$SERVER" 2> /dev/null || true
  rm -rf "$DIR"
}
trap cleanup EXIT INT TERM

MB=$(scaled 500)
head -c $((MB * 1048576)) /dev/urandom > "$DIR/big.bin"
SIZE=$(wc -c < "$DIR/big.bin")

python3 -c '
import http.server, sys, functools
h = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), h)
print(s.server_address[1], flush=True)
s.serve_forever()' "$DIR" > "$DIR/port" &
SERVER=$!
i=0
while [ ! -s "$DIR/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
PORT=$(cat "$DIR/port")
URL="http://127.0.0.1:$PORT/big.bin"

cat > "$DIR/get.lua" <<LUA
local out = io.open("/dev/null", "wb")
local n = 0
local e = lcurl.easy{url = "$URL", writefunction = function(s) n = n + #s out:write(s) end}
e:perform()
out:close()
if arg[1] then local f = io.open(arg[1], "w") f:write(n) f:close() end
LUA

# Both must receive the whole file.
GOT_CURL=$(curl -s -o /dev/null -w '%{size_download}' "$URL")
"$QXSH" lua "$DIR/get.lua" "$DIR/count" > /dev/null 2>&1
GOT_QX=$(cat "$DIR/count" 2> /dev/null || echo 0)
SAME=no
[ "$GOT_CURL" = "$SIZE" ] && [ "$GOT_QX" = "$SIZE" ] && SAME=yes

T_CURL=$(best_of "" "" curl -s -o /dev/null "$URL")
T_QX=$(best_of "" "" "$QXSH" lua "$DIR/get.lua")
RATIO=$(awk -v a="$T_QX" -v b="$T_CURL" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
printf '%-34s %10s %10s %7s  %s\n' "download to /dev/null" "qxsh s" "curl s" "ratio" "same bytes"
printf '%-34s %10s %10s %7s  %s\n' "$MB MB, easy + write callback" "$T_QX" "$T_CURL" "$RATIO" "$SAME"
