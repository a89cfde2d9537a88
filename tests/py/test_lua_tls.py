#!/usr/bin/python3
"""The Lua TLS module against real peers on 127.0.0.1: its client against
`openssl s_server` with a CA and server certificate made here (verification
succeeds with that CA, fails with a wrong host name, without a host name or
with a CA it does not know), its server against `openssl s_client` (with the script's identity and
with the ephemeral one), and a DTLS client and server driven against each
other in one state, cookie exchange included."""
import os
import socket
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["QXSH"]
ENV = dict(os.environ, QX_LOG_LEVEL="info")

CLIENT = r"""
local socket = require("socket.core")
local port, ca, host = ...
local s = assert(socket.tcp())
s:settimeout(20)
assert(s:connect("127.0.0.1", tonumber(port)))
local function rd(n)
  local d, err, part = s:receive(n)
  if d then return d end
  if part and #part > 0 then return part end
  error("receive: " .. err)
end
local function wr(d) return assert(s:send(d)) end
local cfg = mbedtls.ssl.newconfig("tls-client", ca ~= "" and ca or nil)
local ctx = mbedtls.ssl.newcontext(cfg, rd, wr)
if host ~= "" then ctx:sethostname(host) end
local ok, err = ctx:handshake()
if not ok then print("handshake failed: " .. err) os.exit(1) end
print("handshake ok")
print(ctx:write("hello tls\n"))
local got = ""
while not got:find("\n") do
  local d, e = ctx:read(100000)
  if not d then print("read: " .. e) break end
  got = got .. d
end
io.write("echo: ", got)
print(ctx:closenotify())
"""

SERVER = r"""
local socket = require("socket.core")
local cert, key = ...
local l = assert(socket.tcp())
assert(l:bind("127.0.0.1", 0))
assert(l:listen(1))
local _, port = l:getsockname()
print(port)
io.stdout:flush()
l:settimeout(20)
local s = assert(l:accept())
s:settimeout(20)
local cfg = mbedtls.ssl.newconfig("tls-server", nil, cert ~= "" and cert or nil, key ~= "" and key or nil)
local ctx = mbedtls.ssl.newcontext(cfg, function(n)
  local d, err, part = s:receive(n)
  if d then return d end
  if part and #part > 0 then return part end
  error("receive: " .. err)
end, function(d) return assert(s:send(d)) end)
print(pcall(ctx.sethostname, ctx, "x"))
local ok, err = ctx:handshake()
if not ok then print("handshake failed: " .. err) os.exit(1) end
local line = ""
while not line:find("\n") do
  local d, e = ctx:read(64)
  if not d then print("read: " .. e) os.exit(1) end
  line = line .. d
end
io.write("got: ", line)
print(ctx:write("pong " .. line))
print(ctx:closenotify())
"""

DTLS = r"""
local ca, cert, key = ...
local c2s, s2c = {}, {}
local function qread(q) return function(n)
  local d = table.remove(q, 1)
  if not d then return "" end
  assert(#d <= n)
  return d
end end
local function qwrite(q) return function(d) q[#q + 1] = d return #d end end
local srv = mbedtls.ssl.newcontext(mbedtls.ssl.newconfig("dtls-server", nil, cert, key), qread(c2s), qwrite(s2c))
local cli = mbedtls.ssl.newcontext(mbedtls.ssl.newconfig("dtls-client", ca), qread(s2c), qwrite(c2s))
print(pcall(cli.setpeerid, cli, "peer"))
cli:sethostname("localhost")
srv:setpeerid("peer")
print(cli:gettimeout())
local cdone, sdone, sent, verify, got, reply
for round = 1, 100 do
  if not cdone then
    local ok, e = cli:handshake()
    if ok then cdone = true elseif e ~= "want-read" then error("client: " .. e) end
  elseif not sent then
    sent = cli:write("ping")
  elseif not reply then
    local d, e = cli:read(100)
    if d then reply = d elseif e ~= "want-read" then error("client read: " .. e) end
  end
  if not sdone then
    local ok, e = srv:handshake()
    if ok then sdone = true
    elseif e:find("^mbedtls error") then verify = e srv:setpeerid("peer")
    elseif e ~= "want-read" then error("server: " .. e) end
  elseif not got then
    local d, e = srv:read(100)
    if d then got = d srv:write("pong") elseif e ~= "want-read" then error("server read: " .. e) end
  end
  if reply then break end
end
print(verify ~= nil, cdone, sdone, sent, got, reply)
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, proc, limit=20.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise AssertionError("peer ended early")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise AssertionError("peer did not listen")


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()


class LuaTls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.dir = cls.tmp.name

        def ossl(*args):
            subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True)

        for ca in ("ca", "other"):
            ossl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".crt",
                 "-days", "2", "-subj", "/CN=Test " + ca)
        ossl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=localhost")
        with open(os.path.join(d, "ext.cnf"), "w") as f:
            f.write("subjectAltName=DNS:localhost\n")
        ossl("x509", "-req", "-in", "srv.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "srv.crt", "-days", "2", "-extfile", "ext.cnf")
        for name, text in (("client.lua", CLIENT), ("server.lua", SERVER), ("dtls.lua", DTLS)):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_client(self, ca, host):
        port = free_port()
        # A probe connection that fails its handshake leaves the server listening.
        srv = subprocess.Popen(["openssl", "s_server", "-accept", str(port), "-cert", self.path("srv.crt"), "-key",
                                self.path("srv.key"), "-rev", "-tls1_2"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_port(port, srv)
            return subprocess.run([EXE, "lua", self.path("client.lua"), str(port), ca, host], env=ENV,
                                  capture_output=True, text=True, timeout=120)
        finally:
            stop(srv)

    def test_client_verifies_the_server(self):
        r = self.run_client(self.path("ca.crt"), "localhost")
        self.assertTrue(r.stdout.startswith("handshake ok\n10\necho: "), r.stdout + r.stderr)
        self.assertIn("slt olleh", r.stdout)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_client_refuses_a_bad_server(self):
        rows = [
            (self.path("ca.crt"), "wrong.example"),  # name not in the certificate
            (self.path("ca.crt"), ""),               # no name to check the certificate against
            (self.path("other.crt"), "localhost"),   # a CA that did not sign it
            ("", "localhost"),                       # not in the system's store
        ]
        for ca, host in rows:
            with self.subTest(ca=ca, host=host):
                r = self.run_client(ca, host)
                self.assertRegex(r.stdout, r"^handshake failed: mbedtls error -\d+ \(X509 - Certificate verification")
                self.assertEqual(r.returncode, 1)

    def run_server(self, cert, key, client_args):
        srv = subprocess.Popen([EXE, "lua", self.path("server.lua"), cert, key], env=ENV, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        try:
            port = int(srv.stdout.readline())
            # The client's input stays open until the server has answered and closed.
            cli = subprocess.Popen(["openssl", "s_client", "-connect", "127.0.0.1:%d" % port, "-tls1_2",
                                    *client_args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
            try:
                cli.stdin.write("ping\n")
                cli.stdin.flush()
                out, _ = srv.communicate(timeout=120)
                cli_out, _ = cli.communicate(timeout=120)
            finally:
                stop(cli)
            return out, srv.returncode, cli_out
        finally:
            stop(srv)

    def test_server_with_its_own_identity(self):
        out, rc, cli = self.run_server(self.path("srv.crt"), self.path("srv.key"),
                                       ["-CAfile", self.path("ca.crt"), "-verify_return_error",
                                        "-verify_hostname", "localhost"])
        self.assertEqual(out, "false\toperation not supported\ngot: ping\n10\ntrue\n")
        self.assertEqual(rc, 0)
        self.assertIn("Verify return code: 0 (ok)", cli)
        self.assertIn("pong ping", cli)

    def test_server_with_the_ephemeral_identity(self):
        out, rc, cli = self.run_server("", "", [])
        self.assertEqual(out, "false\toperation not supported\ngot: ping\n10\ntrue\n")
        self.assertIn("CN = lua-mbedtls", cli)
        self.assertIn("self-signed certificate", cli)

    def test_dtls_client_and_server(self):
        r = subprocess.run([EXE, "lua", self.path("dtls.lua"), self.path("ca.crt"), self.path("srv.crt"),
                            self.path("srv.key")], env=ENV, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.stdout, "false\toperation not supported\nnil\ntrue\ttrue\ttrue\t4\tping\tpong\n",
                         r.stderr)
        self.assertEqual(r.returncode, 0)


if __name__ == "__main__":
    unittest.main()
