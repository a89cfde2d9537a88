#!/usr/bin/python3
"""The Lua library keeps the published behaviour: a table of snippets is run
by `qxsh lua -e` and by the system's lua5.4 (same core), and their outputs,
error texts and statuses must be equal byte for byte. Also the read-eval-print
loop over a pipe, line by line."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["QXSH"]
PEER = shutil.which("lua5.4")

SNIPPETS = [
    "print(1, nil, true, 2.5, 1e100, -0.0, 2^63, math.pi, 10//3, 7/2, 3 % -2, 2^-1074)",
    "io.write(1, ' ', 1.0, ' ', -0.0, ' ', 1e300, ' ', math.mininteger, '\\n')",
    "print(type(io.stdout), io.type(io.stdout), io.type(42), math.type(1), math.type(1.0), math.type('1'))",
    "error('boom')",
    "error('lvl2', 2)",
    "error()",
    "local function f() error('deep') end local function g() f() end g()",
    "local t = setmetatable({}, {__index = function(t, k) return k * 2 end}) print(t[21])",
    "print(pcall(error, 'x'), pcall(error), select('#', pcall(error)))",
    "print(select(-1, 1, 2, 3), select('#'), pcall(select, 0))",
    "print(tonumber('0x10'), tonumber(' 10 '), tonumber('z', 36), tonumber('8', 8), tonumber(''), tonumber('1e1'), pcall(tonumber, '1', 99))",
    "print(tonumber(' -ff ', 16), tonumber('1 0'), tonumber('0x'), tonumber(nil))",
    "print(pcall(setmetatable, 1, {})) print(pcall(setmetatable, {}, 1))",
    "print(pcall(setmetatable, setmetatable({}, {__metatable = 1}), {})) print(getmetatable(setmetatable({}, {__metatable = 'locked'})))",
    "print(rawlen({1, 2}), rawlen('abc'), pcall(rawlen, 5), rawequal('a', 'a'), pcall(rawget, 1), rawset({}, 1, 2)[1])",
    "print(pcall(string.rep)) print(pcall(string.sub)) print(pcall(('x').rep, 'x', {}))",
    "print(pcall(string.rep, 'x', -1), pcall(ipairs))",
    "print(collectgarbage('count') > 0, collectgarbage('step'), collectgarbage('isrunning'), collectgarbage('incremental'), collectgarbage('generational'), collectgarbage())",
    "print(pcall(collectgarbage, 'bogus'))",
    "print(load('return 1+')) print(load('x=')) print(load('return 1', 'c', 'b'))",
    "local parts = {'return ', '4', '2'} local i = 0 print(load(function() i = i + 1 return parts[i] end)())",
    "print(pcall(load, function() return {} end))",
    "print(load('return _ENV', 'c', 't', {x = 1})().x)",
    "assert(false)",
    "assert(nil, 'msg here')",
    "assert(false, {1})",
    "print(assert(1, 2, 3))",
    "print(string.format('%5.2f|%d|%q', 3.14159, 42, 'a\\nb\\0c'), string.format('%q', 1/3), string.format('%q', math.mininteger))",
    "print(string.format('%10s|%-5d|%x|%X|%o|%e|%g|%a|%i|%c', 'hi', 3, 255, 255, 8, 12345.678, 0.0001, 1.0, 7, 65))",
    "print(pcall(string.format, '%d', 3.5), pcall(string.format, '%y', 1))",
    "print(os.time({year = 2020, month = 1, day = 1, hour = 0}) ~= nil, pcall(os.time, {year = 2020, month = 1}))",
    "print(pcall(os.time, {year = 2020, month = 'x', day = 1})) print(pcall(os.time, {year = 2020, month = 1, day = 2^40}))",
    "print(pcall(os.date, '%Q')) print(os.date('!%Y-%m-%d %H:%M:%S %j %a %b', 0)) print(os.date('!*t', 3600).hour, os.date('!*t', 0).isdst)",
    "print(pcall(os.date, '*t', 2^60)) print(os.date('!%c', 0)) print(pcall(os.date, '%'))",
    "print(os.getenv('HOME') ~= nil, os.getenv('NOPE_XX'), pcall(os.getenv))",
    "print(os.difftime(10, 5), pcall(os.difftime, 1), pcall(os.setlocale, 'C', 'bad'), os.setlocale('C'), os.setlocale(nil, 'numeric'))",
    "print(package.loaded._G == _G, type(package.searchers), #package.searchers, package.loaded.string == string)",
    "print(package.searchpath('a.b', './?.x;/tmp/?.y')) print(package.searchpath('a_b', '', '_', '/'))",
    "print(#table.concat({string.rep('x', 5000), string.rep('y', 5000)}, ','), ('x'):rep(3, ','), ('abc'):byte(1, -1))",
    "local t = {} for i = 1, 300 do t[i] = tostring(i) end print(#table.concat(t), (string.gsub(table.concat(t, ' '), '%d+', '<%0>')):sub(1, 30))",
    "print(string.gsub('hello world', 'o', '0')) print(('abc'):upper(), utf8.char(72, 228), #utf8.char(8364), utf8.len('\\xff'))",
    "local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end) print(co(1), co(10))",
    "print(pcall(coroutine.wrap(function() error('in co') end)))",
    "print(coroutine.resume(coroutine.create(function() return pcall(coroutine.yield, 1) end)))",
    "warn('@on') warn('hello ', 'world') warn('@off') warn('hidden')",
    "print(pcall(warn)) print(pcall(warn, 'a', {}))",
    "print(xpcall(function() error('e1') end, function(m) return 'handled: ' .. m end)) print(pcall(xpcall))",
    "print(xpcall(function(...) return select('#', ...) end, print, 1, 2, 3))",
    "print(debug.traceback('msg', 1)) print(debug.traceback(12))",
    "local function lvl(n) if n == 0 then return debug.traceback('x') end return lvl(n - 1) end print(lvl(3))",
    "print(pcall(function() local x = nil; return x.y end)) print(pcall(function() return 1 + {} end))",
    "print(pcall(function() undefinedfunc() end)) print(pcall(function() local t = {} t.a.b = 1 end))",
    "print(pcall(string.char, 256)) print(pcall(('x').bad)) print(pcall(math.floor, 'a'))",
    "print(pcall(math.tointeger), pcall(string.byte, 'a', {}), pcall(table.insert, {}, 1, 2, 3))",
    "print(#arg, arg[0])",
    "print(io.stdout:close()) print(io.close(io.stderr))",
    "print(io.write('a', 'b') == io.stdout) io.stdout:write('c\\n')",
    "print(pcall(io.write, {})) print(pcall(io.read, {}))",
    "print(dofile('/nonexistent.lua'))",
    "print(pcall(dofile, '/nonexistent.lua')) print(loadfile('/nonexistent.lua')) print(io.open('/nonexistent/x'))",
    "print(_VERSION, math.huge, -math.huge, math.maxinteger + 1 == math.mininteger)",
    "print(load('goto x')) print(load('local x <bad> = 1'))",
    "do local x <close> = setmetatable({}, {__close = function() print('closed') end}) end print(pcall(function() local y <close> = 1 end))",
    "print(tostring(setmetatable({}, {__name = 'MyType'})):match('^MyType: 0x') ~= nil, tostring(setmetatable({}, {__tostring = function() return 'T' end})))",
    "print(pcall(tostring, setmetatable({}, {__tostring = function() return 1 end})))",
    "for k, v in pairs(setmetatable({}, {__pairs = function(t) return function(_, k) if not k then return 1, 'one' end end, t, nil end})) do print(k, v) end",
    "for i, v in ipairs(setmetatable({}, {__index = function(t, i) if i < 4 then return i * 10 end end})) do io.write(i, '=', v, ' ') end print()",
    "print(next({}), pcall(next, {}, 'nokey'))",
    "print(require('string') == string, pcall(require))",
    "print(string.pack('>i4', 258):byte(1, -1)) print(string.unpack('<i2', '\\1\\2'))",
    "print(table.unpack({1, 2, 3})) print(pcall(table.concat, {{}}))",
    "print(os.remove('/nonexistent/f')) print(os.rename('/nonexistent/a', '/nonexistent/b'))",
    "print(os.execute('exit 3')) print(os.execute('kill -9 $$'))",
    "print(math.ult(1, -1), math.abs(math.mininteger), math.fmod(7, 3), pcall(math.fmod, 1, 0), math.fmod(1, 0.0) ~= math.fmod(1, 0.0))",
]


@unittest.skipUnless(PEER, "needs the lua5.4 peer")
class SameAsPeer(unittest.TestCase):
    def run_both(self, args, stdin=b""):
        env = {"PATH": "/usr/bin:/bin", "LANG": "C", "QX_LOG_LEVEL": "info", "TZ": "UTC"}
        if os.environ.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        with tempfile.TemporaryDirectory() as tmp:
            ours = subprocess.run([EXE, "lua"] + args, input=stdin, capture_output=True, env=env, cwd=tmp, timeout=60)
            peer = subprocess.run(["lua"] + args, executable=PEER, input=stdin, capture_output=True, env=env, cwd=tmp,
                                  timeout=60)
        return ours, peer

    def test_snippets(self):
        for s in SNIPPETS:
            with self.subTest(snippet=s):
                ours, peer = self.run_both(["-e", s])
                self.assertEqual((ours.returncode, ours.stdout, ours.stderr), (peer.returncode, peer.stdout, peer.stderr))

    def test_loop_over_a_pipe(self):
        # The peer echoes its input through its line editor; this program reads
        # plain lines, so the input is put back in after each prompt.
        lines = ["x = 5", "=x", "x, x * 2", "for i = 1, 2 do", "print(i)", "end", "error('r')", "local t = {", "}",
                 "return", "print(", "  1)", "nil"]
        ours, peer = self.run_both(["-i"], ("\n".join(lines) + "\n").encode())
        self.assertEqual(ours.stderr, peer.stderr)
        self.assertEqual(ours.returncode, peer.returncode)
        got = ours.stdout.decode()
        banner, _, rest = got.partition("\n")
        self.assertRegex(banner, r"^Lua 5\.4\.\d  Copyright .* qox_vfile$")
        want = peer.stdout.decode().partition("\n")[2]
        for line in lines:  # the peer's echo of each line
            want = want.replace("> " + line + "\n", "> ", 1) if ("> " + line + "\n") in want else want
        self.assertEqual(rest, want)

    def test_interrupt_stops_the_running_chunk(self):
        # SIGINT while a chunk runs raises "interrupted!" inside it: the run
        # reports it with its traceback and ends with status 1.
        env = {"PATH": "/usr/bin:/bin", "LANG": "C", "QX_LOG_LEVEL": "info"}
        if os.environ.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        results = []
        for cmd, exe in (([EXE, "lua", "-e", "print('go') io.stdout:flush() while true do end"], None),
                         (["lua", "-e", "print('go') io.stdout:flush() while true do end"], PEER)):
            p = subprocess.Popen(cmd, executable=exe, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            self.assertEqual(p.stdout.readline(), b"go\n")
            time.sleep(0.2)
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=30)
            results.append((p.returncode, err))
        self.assertEqual(results[0], results[1])
        self.assertTrue(results[0][1].startswith(b"lua: interrupted!\nstack traceback:\n\t(command line):1: in main chunk"), results[0])


if __name__ == "__main__":
    unittest.main()
