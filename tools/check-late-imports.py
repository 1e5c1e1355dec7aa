#!/usr/bin/env python3
"""Fails when a late-bound import slot of the linked program is empty.

The late-binding libraries made by make-delaylib.sh serve calls through their stubs; a call that
the headers compile as a read of the import slot itself (a dllimport declaration) links, but ld
leaves that slot empty and the program jumps to address 0 on the first call. Such functions are
resolved at run time instead (SystemFunction in app/LibraryLoad.h).
Usage: check-late-imports.py <link map> <program>
"""
import re
import struct
import sys


def sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional = struct.unpack_from("<H", image, pe + 20)[0]
    base = struct.unpack_from("<I", image, pe + 24 + 28)[0]
    table = pe + 24 + optional
    for i in range(count):
        entry = table + 40 * i
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", image, entry + 8)
        yield base + va, min(vsize, rawsize), raw


def main(map_path, program):
    image = open(program, "rb").read()
    slot = re.compile(r"^ \.idata\$5\s+0x([0-9a-f]+)\s+0x4\s+\S*delay/lib\w+_delay\.a\(\S+_s\d+\.o\)")
    empty = []
    lines = open(map_path, errors="replace").read().splitlines()
    for i, line in enumerate(lines):
        m = slot.match(line)
        if not m:
            continue
        address = int(m.group(1), 16)
        name = lines[i + 1].split()[-1] if i + 1 < len(lines) else "?"
        for start, size, raw in sections(image):
            if start <= address < start + size:
                if struct.unpack_from("<I", image, raw + address - start)[0] == 0:
                    empty.append(name)
                break
    if empty:
        sys.stderr.write("late-bound imports read through their slots (resolve them at run time): %s\n"
                         % ", ".join(empty))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
