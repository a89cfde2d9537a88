#!/bin/bash
# TLS 1.2 loopback transfer: a `qxsh lua` client over the mbedtls module and
# LuaSocket sends MB megabytes to `openssl s_server`, against `openssl
# s_client` sending the same; both with ECDHE-RSA-AES128-GCM-SHA256. Prints
# the best of RUNS elapsed times (client start to the server's exit) and the
# ratio qxsh / openssl (aim: within 1.3), once with OpenSSL as it is and once
# with its processor-specific code off (OPENSSL_ia32cap=0, in the server of
# both runs too), the fair row beside mbed TLS's plainer code.
# Usage: bench/tls_bench.sh [path/to/qxsh] [runs] [scale]   (scale 0.1 sends a tenth)
set -eu
cd "$(dirname "$0")/.."
QXSH=${1:-build/src/opt/qxsh/qxsh}
RUNS=${2:-3}
SCALE=${3:-1}
. bench/bench_lib.sh
export LC_ALL=C QX_LOG_LEVEL=info
[ -x "$QXSH" ] || { echo "tls_bench: no program at $QXSH" >&2; exit 1; }
DIR=$(mktemp -d "${TMPDIR:-/tmp}/qxsh_tls_bench.XXXXXX")
SRV=""
cleanup() { [ -z "$SRV" ] || kill "$SRV" 2>/dev/null || true; rm -rf "$DIR"; }
trap cleanup EXIT INT TERM
MB=$(scaled 200)
SUITE=ECDHE-RSA-AES128-GCM-SHA256

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$DIR/key.pem" -out "$DIR/crt.pem" -days 1 \
  -subj /CN=localhost -addext subjectAltName=DNS:localhost 2>/dev/null

cat > "$DIR/client.lua" <<'LUA'
local socket = require("socket.core")
local port, ca, mb = ...
local s = assert(socket.tcp())
assert(s:connect("127.0.0.1", tonumber(port)))
local ctx = mbedtls.ssl.newcontext(mbedtls.ssl.newconfig("tls-client", ca), function(n)
  local d, err, part = s:receive(n)
  if d then return d end
  if part and #part > 0 then return part end
  error(err)
end, function(d) return assert(s:send(d)) end)
ctx:sethostname("localhost")
assert(ctx:handshake())
local chunk = string.rep("x", 16384)
for _ = 1, tonumber(mb) * 64 do
  local off = 1
  while off <= #chunk do off = off + assert(ctx:write(chunk, off)) end
end
ctx:closenotify()
s:close()
LUA

# The server's input: a pipe held open here, since s_server ends at the end
# of its input.
mkfifo "$DIR/in"
exec 4<>"$DIR/in"

# start_server PORT: s_server for two connections (the readiness probe, then
# the client); returns when it accepts.
start_server() {
  openssl s_server -quiet -accept "$1" -cert "$DIR/crt.pem" -key "$DIR/key.pem" -tls1_2 -cipher "$SUITE" \
    -naccept 2 < "$DIR/in" > "${SINK:-/dev/null}" 2>&1 &
  SRV=$!
  until (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; do sleep 0.05; done
}

# run_one WHICH: elapsed nanoseconds of one transfer.
run_one() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  start_server "$port"
  t0=$(now)
  if [ "$1" = qxsh ]; then
    "$QXSH" lua "$DIR/client.lua" "$port" "$DIR/crt.pem" "$MB"
  else
    head -c "$((MB * 1048576))" /dev/zero | openssl s_client -quiet -no_ign_eof -tls1_2 -cipher "$SUITE" \
      -connect "127.0.0.1:$port" > /dev/null 2>&1
  fi
  wait "$SRV"
  t1=$(now)
  SRV=""
  echo $((t1 - t0))
}

best() {
  b=""
  for _ in $(seq "$RUNS"); do
    t=$(run_one "$1")
    b=$(awk -v a="$b" -v t="$t" 'BEGIN { print (a == "" || t < a) ? t : a }')
  done
  awk -v n="$b" 'BEGIN { printf "%.3f", n / 1e9 }'
}

printf "%-52s %8s %8s %7s\n" "row" "qxsh" "openssl" "ratio"
row() {
  q=$(best qxsh)
  o=$(best openssl)
  printf "%-52s %8s %8s %7s\n" "$1" "$q" "$o" "$(awk -v a="$q" -v b="$o" 'BEGIN { printf "%.2f", a / b }')"
}
row "TLS 1.2 send ${MB} MB ($SUITE)"
export OPENSSL_ia32cap=0
row "TLS 1.2 send ${MB} MB, OPENSSL_ia32cap=0"
