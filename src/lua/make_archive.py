#!/usr/bin/env python3
# Builds the embedded script archive: a ZIP (deflate) of the members that
# archive.list names, with fixed times so that the same inputs give the same bytes.
import glob
import os
import sys
import zipfile

LUA_DIRS = ["/usr/share/lua/5.4", "/usr/share/lua/5.3", "/usr/share/lua/5.2", "/usr/share/lua/5.1"]
STAMP = (1980, 1, 1, 0, 0, 0)


def find_packaged(rel):
    for d in LUA_DIRS:
        p = os.path.join(d, rel)
        if os.path.isfile(p):
            return p
    return None


def members(list_path):
    here = os.path.dirname(os.path.abspath(list_path))
    out = []
    with open(list_path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            name = parts[0]
            if name.endswith("/") and len(parts) == 1:
                out.append((name, None))
                continue
            if len(parts) != 2:
                sys.exit(f"{list_path}:{n}: expected 'name source'")
            src = parts[1]
            if src.startswith("./"):
                out.append((name, os.path.join(here, src[2:])))
            elif name.endswith("/*"):
                sub = src[:-2]
                for d in LUA_DIRS:
                    files = sorted(glob.glob(os.path.join(d, sub, "*.lua")))
                    if files:
                        out += [(name[:-1] + os.path.basename(p), p) for p in files]
                        break
                else:
                    sys.exit(f"{list_path}:{n}: no Debian Lua directory {sub} (run scripts/install-deps)")
            else:
                p = find_packaged(src)
                if p is None:
                    sys.exit(f"{list_path}:{n}: Debian's {src} is missing (run scripts/install-deps)")
                out.append((name, p))
    return out


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: make_archive.py LIST OUT.zip [DEPFILE]")
    list_path, out_path = sys.argv[1], sys.argv[2]
    entries = members(list_path)
    tmp = out_path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, src in entries:
            info = zipfile.ZipInfo(name, STAMP)
            if src is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
                continue
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            with open(src, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out_path)
    if len(sys.argv) == 4:
        deps = [list_path] + [s for _, s in entries if s]
        with open(sys.argv[3], "w", encoding="utf-8") as f:
            f.write(out_path.replace(" ", "\\ ") + ": " + " ".join(d.replace(" ", "\\ ") for d in deps) + "\n")


if __name__ == "__main__":
    main()
