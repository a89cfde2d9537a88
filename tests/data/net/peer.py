#!/usr/bin/env python3
# Small TCP peers for the connection tests, on 127.0.0.1 with a free port
# printed as "PORT <n>" once listening. Modes:
#   echo              echoes every connection's bytes back
#   greet TEXT        sends TEXT, then echoes
#   capture FILE      stores all bytes of one connection in FILE (written at its end)
#   socks4a FILE      stores one SOCKS4 request in FILE, grants it, then echoes
#   socks5-auth       answers a SOCKS5 greeting by choosing user/password (method 2)
#   http407           answers anything with a 407 status
#   http200           answers with a 200 status and headers, then echoes
#   httpflood         answers with a 200 status and headers that never end
import socket
import sys
import threading


def echo(c):
    try:
        while True:
            d = c.recv(65536)
            if not d:
                break
            c.sendall(d)
    except OSError:
        pass
    c.close()


def read_socks4(c):
    data = b""
    # version, command, port, address, user NUL [, host NUL for 4a]
    while len(data) < 8 or data[8:].count(b"\0") < (2 if data[4:8] == b"\0\0\0\1" else 1):
        d = c.recv(4096)
        if not d:
            break
        data += d
    return data


def serve(mode, arg, c):
    if mode == "echo":
        echo(c)
    elif mode == "greet":
        c.sendall(arg.encode())
        echo(c)
    elif mode == "capture":
        data = b""
        c.settimeout(5)
        try:
            while True:
                d = c.recv(4096)
                if not d:
                    break
                data += d
        except OSError:
            pass
        with open(arg, "wb") as f:
            f.write(data)
        c.close()
    elif mode == "socks4a":
        req = read_socks4(c)
        with open(arg, "wb") as f:
            f.write(req)
        c.sendall(b"\0\x5a\0\0\0\0\0\0")
        echo(c)
    elif mode == "socks5-auth":
        c.recv(16)
        c.sendall(b"\5\2")
        echo(c)
    elif mode == "http407":
        c.recv(65536)
        c.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
        c.close()
    elif mode == "http200":
        got = b""
        while b"\r\n\r\n" not in got:
            d = c.recv(4096)
            if not d:
                return c.close()
            got += d
        c.sendall(b"HTTP/1.1 200 Connection established\r\nX-One: 1\r\nX-Two: 2\r\n\r\n")
        echo(c)
    elif mode == "httpflood":
        c.recv(65536)
        try:
            c.sendall(b"HTTP/1.1 200 OK\r\n")
            while True:  # until the client gives up
                c.sendall(b"X-Filler: " + b"f" * 100 + b"\r\n")
        except OSError:
            pass
        c.close()


def main():
    mode = sys.argv[1]
    arg = sys.argv[2] if len(sys.argv) > 2 else ""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    print("PORT", s.getsockname()[1], flush=True)
    while True:
        c, _ = s.accept()
        threading.Thread(target=serve, args=(mode, arg, c), daemon=True).start()


main()
