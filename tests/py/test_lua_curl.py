#!/usr/bin/python3
"""The lcurl and lcurl.safe modules against real servers started here on
127.0.0.1 with ephemeral ports: a small Python HTTP server (files, echo of
posts and headers, redirects, slow answers, cookies) and `openssl s_server
-WWW` with a certificate made for the test. Every server is stopped by its
pid whatever the outcome."""
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import unittest

EXE = os.environ["QXSH"]

SERVER = r'''
import http.server, os, sys, time
root = sys.argv[1]

class H(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def reply(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
    def body(self):
        n = int(self.headers.get("Content-Length", 0))
        if n:
            return self.rfile.read(n)
        if self.headers.get("Transfer-Encoding", "") == "chunked":
            out = b""
            while True:
                size = int(self.rfile.readline().strip(), 16)
                if size == 0:
                    self.rfile.readline()
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
        return b""
    def do_GET(self):
        if self.path == "/headers":
            lines = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            return self.reply(200, lines.encode(), [("X-Reply", "pong"), ("Content-Type", "text/plain")])
        if self.path == "/redirect":
            return self.reply(302, b"moved", [("Location", "/final")])
        if self.path == "/final":
            return self.reply(200, b"final page")
        if self.path == "/slow":
            time.sleep(3)
            return self.reply(200, b"late")
        if self.path == "/setcookie":
            return self.reply(200, b"set", [("Set-Cookie", "flavour=oat; Path=/")])
        return super().do_GET()
    def do_POST(self):
        data = self.body()
        ctype = self.headers.get("Content-Type", "")
        self.reply(200, data, [("X-Got-Type", ctype)])
    do_PUT = do_POST

class S(http.server.ThreadingHTTPServer):
    def handle_error(self, *a):
        pass  # clients that stop a transfer on purpose reset their connection

srv = S(("127.0.0.1", 0), H)
print(srv.server_address[1], flush=True)
srv.serve_forever()
'''


def stop(proc):
    if proc.poll() is None:
        os.kill(proc.pid, signal.SIGKILL)
    proc.wait()


class LuaCurl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="qxsh_lcurl.")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.www = os.path.join(cls.dir, "www")
        os.mkdir(cls.www)
        cls.data = hashlib.sha256(b"seed").digest() * 10000 + b"\x00tail\r\n"  # 320 KB with NUL and CR bytes
        with open(os.path.join(cls.www, "data.bin"), "wb") as f:
            f.write(cls.data)
        with open(os.path.join(cls.www, "small.txt"), "wb") as f:
            f.write(b"hello over tls\n")
        script = os.path.join(cls.dir, "server.py")
        with open(script, "w") as f:
            f.write(SERVER)
        cls.http = subprocess.Popen([sys.executable, script, cls.www], stdout=subprocess.PIPE, text=True)
        cls.addClassCleanup(stop, cls.http)
        cls.port = int(cls.http.stdout.readline())
        cls.base = "http://127.0.0.1:%d" % cls.port
        # A CA and a server certificate it signed, for 127.0.0.1.
        d = cls.dir
        run = lambda *a: subprocess.run(a, cwd=d, check=True, capture_output=True)
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=qxsh test CA")
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr",
            "-subj", "/CN=127.0.0.1")
        with open(os.path.join(d, "ext.cnf"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\n")
        run("openssl", "x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf")
        cls.ca = os.path.join(d, "ca.pem")
        cls.tls = subprocess.Popen(["openssl", "s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert",
                                    os.path.join(d, "srv.pem"), "-key", os.path.join(d, "srv.key")],
                                   cwd=cls.www, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.addClassCleanup(stop, cls.tls)
        line = ""
        while not line.startswith("ACCEPT"):
            line = cls.tls.stdout.readline()
            if not line:
                raise RuntimeError("s_server did not start")
        cls.tls_base = "https://127.0.0.1:%s" % line.strip().rsplit(":", 1)[1]
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        cls.closed_port = s.getsockname()[1]
        s.close()  # nothing listens there now

    def lua(self, code, env=None):
        path = os.path.join(self.dir, "t.lua")
        with open(path, "w") as f:
            f.write("local BASE, TLS, CA, DIR, CLOSED = %r, %r, %r, %r, %d\n" %
                    (self.base, self.tls_base, self.ca, self.dir, self.closed_port))
            f.write(textwrap.dedent(code))
        e = dict(os.environ)
        e.update(env or {})
        return subprocess.run([EXE, "lua", path], capture_output=True, timeout=120, env=e)

    def check(self, code, want, env=None):
        r = self.lua(code, env)
        self.assertEqual(r.stdout.decode(errors="replace"), textwrap.dedent(want), r.stderr.decode(errors="replace"))
        self.assertEqual(r.returncode, 0)
        return r

    def test_get_into_callback_and_file(self):
        self.check('''
            local parts, calls = {}, 0
            local e = lcurl.easy{url = BASE .. "/data.bin", writefunction = function(s) calls = calls + 1 parts[#parts + 1] = s end}
            assert(e:perform() == e)
            local f = io.open(DIR .. "/cb.out", "wb") f:write(table.concat(parts)) f:close()
            print(e:getinfo_response_code(), e:getinfo("response_code"), e:getinfo(lcurl.INFO_RESPONSE_CODE), calls > 1)
            print(e:getinfo_size_download_t(), e:getinfo_content_type(), e:getinfo_effective_url() == BASE .. "/data.bin")
            local out = io.open(DIR .. "/file.out", "wb")
            e:setopt_writefunction(out)
            e:perform() out:close()
            -- a function with a context value first
            local n = 0
            e:setopt_writefunction(function(ctx, s) ctx.n = ctx.n + #s end, {n = 0})
            local ctx = {n = 0}
            e:setopt(lcurl.OPT_WRITEFUNCTION, function(c, s) c.n = c.n + #s end, ctx)
            e:perform()
            print(ctx.n)
            e:close()
            ''', "200\t200\t200\ttrue\n%d\tapplication/octet-stream\ttrue\n%d\n" % (len(self.data), len(self.data)))
        for name in ("cb.out", "file.out"):
            with open(os.path.join(self.dir, name), "rb") as f:
                self.assertEqual(f.read(), self.data, name)

    def test_default_output_keeps_the_order_of_the_script_output(self):
        self.check('''
            io.write("before ")
            lcurl.easy{url = BASE .. "/final"}:perform()
            io.write(" between ")
            local m = lcurl.multi()
            m:add_handle(lcurl.easy{url = BASE .. "/redirect"})
            while m:perform() > 0 do m:wait(100) end
            print(" after")
            ''', "before final page between moved after\n")

    def test_post_fields_mime_and_form(self):
        with open(os.path.join(self.dir, "up.txt"), "wb") as f:
            f.write(b"file body\n")
        self.check('''
            local function post(opts)
              local body, hdr = {}, {}
              opts.url = BASE .. "/echo"
              opts.writefunction = function(s) body[#body + 1] = s end
              opts.headerfunction = function(s) hdr[#hdr + 1] = s end
              local e = lcurl.easy(opts)
              e:perform()
              local h = table.concat(hdr)
              return table.concat(body), h:match("X%-Got%-Type: ([^\\r]*)"), e
            end
            local b, t = post{postfields = "a=1&b=x%20y\\0z"}
            print(#b, b == "a=1&b=x%20y\\0z", t)
            local e = lcurl.easy()
            local m = e:mime()
            m:addpart{name = "field", data = "value 1"}
            m:addpart():name("up"):filedata(DIR .. "/up.txt", "text/plain", nil, "renamed.txt")
            m:addpart():data("raw\\0bytes", "application/octet-stream", "bin", {"X-Part: 7"})
            b, t = post{mimepost = m}
            print(t:match("^multipart/form%-data; boundary=") ~= nil)
            print(b:find('name="field"\\r\\n\\r\\nvalue 1\\r\\n', 1, true) ~= nil)
            print(b:find('name="up"; filename="renamed.txt"\\r\\nContent-Type: text/plain\\r\\n\\r\\nfile body\\n', 1, true) ~= nil)
            print(b:find('X-Part: 7', 1, true) ~= nil, b:find('raw\\0bytes', 1, true) ~= nil)
            local f = lcurl.form()
            f:add_content("c", "content text")
            f:add_buffer("buf", "b.txt", "buffer\\0data", "text/x-test")
            f:add_file("file", DIR .. "/up.txt", "text/plain")
            print(f:get():find('name="c"\\r\\n\\r\\ncontent text', 1, true) ~= nil)
            local e2
            b, t, e2 = post{httppost = f}
            print(t:match("^multipart/form%-data") ~= nil, b:find('filename="b.txt"', 1, true) ~= nil,
                  b:find("buffer\\0data", 1, true) ~= nil, b:find('filename="up.txt"', 1, true) ~= nil)
            print(pcall(f.free, f))
            e2:close()
            f:free()
            print(f:get():find("content text", 1, true))
            ''', "13\ttrue\tapplication/x-www-form-urlencoded\ntrue\ntrue\ntrue\ntrue\ttrue\ntrue\n"
                 "true\ttrue\ttrue\ttrue\nfalse\tform is in use by an easy handle\nnil\n")

    def test_read_callback_upload(self):
        # Chunks longer than the library asks for are sent in pieces, none lost.
        self.check('''
            local chunks = {string.rep("a", 70000), "", "tail"}
            local i, out = 0, {}
            local e = lcurl.easy{url = BASE .. "/echo", upload = true, infilesize_large = 70004,
              readfunction = function(n) i = i + 1 if chunks[i] == "" then i = i + 1 end return chunks[i] end,
              writefunction = function(s) out[#out + 1] = s end}
            e:perform()
            local b = table.concat(out)
            print(#b, b == chunks[1] .. "tail", e:getinfo_response_code())
            ''', "70004\ttrue\t200\n")

    def test_headers_in_and_out(self):
        self.check('''
            local hdr, body = {}, {}
            local e = lcurl.easy{url = BASE .. "/headers", httpheader = {"X-Test: hello", "Accept: text/x-mine"},
              useragent = "qxsh-test/1", headerfunction = function(s) hdr[#hdr + 1] = s end,
              writefunction = function(s) body[#body + 1] = s end}
            e:perform()
            local b = table.concat(body)
            print(b:match("X%-Test: ([^\\n]*)"), b:match("Accept: ([^\\n]*)"), b:match("User%-Agent: ([^\\n]*)"))
            print(hdr[1]:match("^HTTP/1%.1 200"), table.concat(hdr):match("X%-Reply: (%w+)"), hdr[#hdr] == "\\r\\n")
            e:setopt_httpheader(nil)
            body = {}
            e:perform()
            print(table.concat(body):match("X%-Test") == nil)
            ''', "hello\ttext/x-mine\tqxsh-test/1\nHTTP/1.1 200\tpong\ttrue\ntrue\n")

    def test_redirects(self):
        self.check('''
            local body = {}
            local e = lcurl.easy{url = BASE .. "/redirect", writefunction = function(s) body[#body + 1] = s end}
            e:perform()
            print(e:getinfo_response_code(), table.concat(body), e:getinfo_redirect_url() == BASE .. "/final")
            body = {}
            e:setopt_followlocation(true)
            e:perform()
            print(e:getinfo_response_code(), table.concat(body), e:getinfo_redirect_count(),
                  e:getinfo_effective_url() == BASE .. "/final")
            e:setopt{maxredirs = 0}
            local ok, err = pcall(e.perform, e)
            print(ok, err:name(), err:no())
            ''', "302\tmoved\ttrue\n200\tfinal page\t1\ttrue\nfalse\tTOO_MANY_REDIRECTS\t47\n")

    def test_timeout_and_refused(self):
        self.check('''
            local e = lcurl.easy{url = BASE .. "/slow", timeout_ms = 300, writefunction = function() end}
            local ok, err = pcall(e.perform, e)
            print(ok, err:cat(), err:name(), err:no(), err == lcurl.error(lcurl.ERROR_EASY, lcurl.E_OPERATION_TIMEDOUT))
            local r = lcurl.easy{url = "http://127.0.0.1:" .. CLOSED .. "/"}
            ok, err = pcall(r.perform, r)
            print(ok, getmetatable(err) ~= nil, err:category(), err:no(), err:name(), err:msg())
            print(tostring(err))
            local safe = require("lcurl.safe")
            local s = safe.easy{url = "http://127.0.0.1:" .. CLOSED .. "/"}
            print(s:perform())
            print(select("#", s:perform()), s:getinfo_os_errno() ~= 0)
            ''', "false\tCURL-EASY\tOPERATION_TIMEDOUT\t28\ttrue\n"
                 "false\ttrue\tCURL-EASY\t7\tCOULDNT_CONNECT\tCouldn't connect to server\n"
                 "[CURL-EASY][COULDNT_CONNECT] Couldn't connect to server (7)\n"
                 "nil\t[CURL-EASY][COULDNT_CONNECT] Couldn't connect to server (7)\n2\ttrue\n")

    def test_https_verified_and_refused(self):
        self.check('''
            local body = {}
            local e = lcurl.easy{url = TLS .. "/small.txt", cainfo = CA, writefunction = function(s) body[#body + 1] = s end}
            e:perform()
            print(table.concat(body):sub(1, 14), e:getinfo_ssl_verifyresult())
            local n = lcurl.easy{url = TLS .. "/small.txt", writefunction = function() end}
            local ok, err = pcall(n.perform, n)
            print(ok, err:name(), err:no())
            -- the script may turn verification off, and only then it connects
            n:setopt_ssl_verifypeer(false)
            body = {}
            n:setopt_writefunction(function(s) body[#body + 1] = s end)
            n:perform()
            print(table.concat(body):sub(1, 14))
            ''', "hello over tls\t0\nfalse\tPEER_FAILED_VERIFICATION\t60\nhello over tls\n")

    def test_multi_several_transfers(self):
        self.check('''
            local m = lcurl.multi()
            local bodies, names = {}, {}
            local function add(path)
              local e = lcurl.easy{url = path}
              bodies[e] = {}
              names[e] = path:match("[^/]*$")
              e:setopt_writefunction(function(s) table.insert(bodies[e], s) end)
              m:add_handle(e)
            end
            add(BASE .. "/data.bin") add(BASE .. "/final") add(BASE .. "/redirect")
            add("http://127.0.0.1:" .. CLOSED .. "/")
            local done = {}
            repeat
              local running = m:perform()
              while true do
                local h, ok, err = m:info_read(true)
                if h == 0 then break end
                done[#done + 1] = names[h] .. " " .. (ok and #table.concat(bodies[h]) or err:name())
              end
              if running > 0 then m:wait(200) end
            until running == 0
            table.sort(done)
            print(table.concat(done, ","))
            m:close()
            print(pcall(m.perform, m))
            ''', " COULDNT_CONNECT,data.bin %d,final 10,redirect 5\nfalse\tmulti handle is closed\n" % len(self.data))

    def test_multi_callback_error_reaches_perform(self):
        self.check('''
            local function run(mod)
              local m = mod.multi()
              local good = {}
              m:add_handle(mod.easy{url = BASE .. "/final", writefunction = function(s) good[#good + 1] = s end})
              local bad = mod.easy{url = BASE .. "/data.bin", writefunction = function() error({code = 5}) end}
              m:add_handle(bad)
              local err
              repeat
                local ok, r1, r2 = pcall(m.perform, m)
                if not ok then err = r1 break end
                if r1 == nil then err = r2 break end
                if r1 > 0 then m:wait(100) end
              until r1 == 0
              local h, ok2, e2
              repeat h, ok2, e2 = m:info_read() until h == 0 or h == bad
              print(type(err) == "table" and err.code, h == bad and e2:name())
            end
            run(lcurl)
            run(require("lcurl.safe"))
            ''', "5\tWRITE_ERROR\n5\tWRITE_ERROR\n")

    def test_callback_errors_stop_the_transfer(self):
        self.check('''
            local calls = 0
            local e = lcurl.easy{url = BASE .. "/data.bin", writefunction = function(s) calls = calls + 1 error("stop here") end}
            local ok, err = pcall(e.perform, e)
            print(ok, err:match("stop here$"), calls)
            local tag = {}
            e:setopt_writefunction(function() error(tag) end)
            ok, err = pcall(e.perform, e)
            print(ok, err == tag)
            e:setopt_writefunction(function() return false end)
            ok, err = pcall(e.perform, e)
            print(ok, err:name())
            e:setopt_writefunction(function() end)
            e:setopt_progressfunction(function(dt, dn) if dn > 0 then return false end end)
            ok, err = pcall(e.perform, e)
            print(ok, err:name())
            e:setopt_progressfunction(nil)
            e:setopt_writefunction(function() return nil, "disk full" end)
            ok, err = pcall(e.perform, e)
            print(ok, err)
            -- the same handle works again afterwards
            local n = 0
            e:setopt_writefunction(function(s) n = n + #s end)
            e:perform()
            print(n)
            local up = lcurl.easy{url = BASE .. "/echo", post = true, postfieldsize = 10,
              readfunction = function() error("no data") end, writefunction = function() end}
            ok, err = pcall(up.perform, up)
            print(ok, err:match("no data$"))
            local safe = require("lcurl.safe")
            local s = safe.easy{url = BASE .. "/final", writefunction = function() error("safe stop") end}
            local r1, r2 = s:perform()
            print(r1, r2:match("safe stop$"))
            -- a callback may not close its own handle
            local c = lcurl.easy{url = BASE .. "/final"}
            c:setopt_writefunction(function() c:close() end)
            ok, err = pcall(c.perform, c)
            print(ok, err:match("easy handle is busy$"))
            ''', "false\tstop here\t1\nfalse\ttrue\nfalse\tWRITE_ERROR\nfalse\tABORTED_BY_CALLBACK\n"
                 "false\tdisk full\n%d\nfalse\tno data\nnil\tsafe stop\nfalse\teasy handle is busy\n" % len(self.data))

    def test_use_after_close_and_collection(self):
        self.check('''
            local e = lcurl.easy{url = BASE .. "/final"}
            e:close() e:close()
            for _, name in ipairs{"perform", "reset", "escape", "getinfo_response_code", "setopt_url"} do
              local ok, err = pcall(e[name], e, "x")
              io.write(name, " ", tostring(ok), " ", err, "\\n")
            end
            print(tostring(e))
            -- handles dropped while in a multi, with a share and a mime: nothing leaks or crashes
            local m, sh = lcurl.multi(), lcurl.share{share = lcurl.LOCK_DATA_COOKIE}
            for i = 1, 5 do
              local x = lcurl.easy{url = BASE .. "/final", share = sh, writefunction = function() end}
              local mm = x:mime() mm:addpart{name = "a", data = "b"}
              x:setopt_mimepost(mm)
              m:add_handle(x)
              if i == 3 then x:close() end
            end
            m:perform()
            m = nil sh = nil
            collectgarbage() collectgarbage()
            local y = lcurl.easy()
            local mm = y:mime()
            local p = mm:addpart()
            mm:free()
            print(pcall(p.data, p, "x"))
            y:setopt_mimepost(nil)
            print(pcall(y.setopt_mimepost, y, mm))
            print("ok")
            ''', "perform false easy handle is closed\nreset false easy handle is closed\n"
                 "escape false easy handle is closed\ngetinfo_response_code false easy handle is closed\n"
                 "setopt_url false easy handle is closed\nlcurl.easy (closed)\n"
                 "false\tmime part of a freed mime\nfalse\tmime is freed\nok\n")

    def test_share_cookies_between_handles(self):
        self.check('''
            local sh = lcurl.share()
            sh:setopt_share(lcurl.LOCK_DATA_COOKIE)
            local a = lcurl.easy{url = BASE .. "/setcookie", cookiefile = "", share = sh, writefunction = function() end}
            a:perform()
            local body = {}
            local b = lcurl.easy{url = BASE .. "/headers", cookiefile = "", share = sh,
              writefunction = function(s) body[#body + 1] = s end}
            b:perform()
            print(table.concat(body):match("Cookie: ([^\\n]*)"))
            a:close() b:close() sh:close()
            print(pcall(b.perform, b))
            ''', "flavour=oat\nfalse\teasy handle is closed\n")

    def test_safe_variant_returns_setopt_errors(self):
        self.check('''
            local safe = require("lcurl.safe")
            local e = safe.easy()
            local r, err = e:setopt_http_version(99)
            print(r, err:name())
            print(pcall(lcurl.easy().setopt_http_version, lcurl.easy(), 99))
            local bad, err2 = safe.easy{url = "x", maxredirs = -5}
            print(bad, err2 and err2:name())
            local m = safe.multi()
            print(m:remove_handle(safe.easy()))
            print(lcurl.OPT_URL == 10002, lcurl.OPT_SSL_VERIFYPEER, lcurl.E_OK, type(lcurl.version_info().protocols))
            ''', "nil\tUNSUPPORTED_PROTOCOL\nfalse\t[CURL-EASY][UNSUPPORTED_PROTOCOL] Unsupported protocol (1)\n"
                 "nil\tBAD_FUNCTION_ARGUMENT\nnil\t[CURL-MULTI][BAD_EASY_HANDLE] Invalid easy handle (2)\n"
                 "true\t64\t0\ttable\n")

    def test_secrets_never_logged(self):
        r = self.lua('''
            local body = {}
            local e = lcurl.easy{url = "http://someone:url-pa55word@127.0.0.1:" .. CLOSED .. "/", writefunction = function() end}
            print(pcall(e.perform, e))
            e:setopt{url = BASE .. "/headers", userpwd = "user:s3cr3tpw", proxypassword = "pr0xypw",
              writefunction = function(s) body[#body + 1] = s end}
            e:perform()
            print(table.concat(body):match("Authorization: Basic (%S+)"))
            ''', {"QX_LOG_LEVEL": "verb"})
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout + r.stderr
        for secret in (b"url-pa55word", b"s3cr3tpw", b"pr0xypw"):
            self.assertNotIn(secret, out)
        self.assertIn(b"dXNlcjpzM2NyM3Rwdw==", r.stdout)  # sent to the server, and only there


if __name__ == "__main__":
    unittest.main()
