#!/usr/bin/env python3
"""Reads a sequence file with struct alone: the magic, each table's tag and
row count, the first and the last row of each table decoded, and whether
the file ends right after the last row."""
import struct
import sys

# Field layouts: i 4-byte integer, d double, h 2-byte integer, s text.
LAYOUTS = {b'TSEQ': 'isdsh', b'TSTR': 'iish'}

data = open(sys.argv[1], 'rb').read()
(magic,) = struct.unpack_from('<I', data, 0)
print(f'magic {magic:08X}')
at = 4


def field(kind, at):
    tag, length = struct.unpack_from('<4si', data, at)
    assert tag == b'FDB ', tag
    at += 8
    if length == -1:
        return 'NULL', at
    raw = data[at:at + length]
    if kind == 's':
        return repr(raw.decode()), at + length
    assert length == struct.calcsize('<' + kind), (kind, length)
    return str(struct.unpack('<' + kind, raw)[0]), at + length


for expected in (b'TSEQ', b'TSTR'):
    tag, count = struct.unpack_from('<4si', data, at)
    assert tag.upper() == expected, tag
    at += 8
    rows = []
    for _ in range(max(count, 0)):
        rtag, fields = struct.unpack_from('<4si', data, at)
        assert rtag == b'DBR ' and fields == len(LAYOUTS[expected]), (rtag, fields)
        at += 8
        values = []
        for kind in LAYOUTS[expected]:
            value, at = field(kind, at)
            values.append(value)
        rows.append(' '.join(values))
    print(f'{tag.decode()} {count}')
    if rows:
        print(f'first {rows[0]}')
        print(f'last {rows[-1]}')
print('end' if at == len(data) else f'trailing {len(data) - at}')
