#!/usr/bin/env python3
"""Writes the expected bytes of the export file's records and directory,
built from the format alone with struct.pack (little-endian int32 lengths and
counts, four-character tags, no padding). Run it here to remake the files."""
import struct

def i32(v):
    return struct.pack('<i', v)

def field(value):
    if value is None:
        return b'FDB ' + i32(-1)
    return b'FDB ' + i32(len(value)) + value

def row(values):
    return b'DBR ' + i32(len(values)) + b''.join(field(v) for v in values)

def table(tag, rows):
    return tag + i32(len(rows)) + b''.join(row(r) for r in rows)

# The test table's columns: int32, int16, int8, bit, float32, timestamp,
# text (10 characters), CHAR(6).
timestamp = struct.pack('<hHHHHHI', 2026, 12, 16, 4, 5, 6, 123000000)
full = [struct.pack('<i', -5), struct.pack('<h', 300), struct.pack('<B', 200), struct.pack('<B', 1),
        struct.pack('<f', 1.5), timestamp, 'héllo'.encode('utf-8'), b'AB    ']
empty = [None, None, None, None, None, None, b'', None]
records = table(b'TEST', [full, empty])

# A short row (two fields) and a long one (two fields beyond the eight).
short_long = table(b'TEST', [[struct.pack('<i', 1), struct.pack('<h', 2)], full + [b'x', b'yz']])

def directory(lists):
    counts = b''.join(i32(len(entries)) for entries in lists)
    body = b''
    for entries in lists:
        for ident, text, offset, flags in entries:
            body += i32(ident) + i32(len(text)) + text + i32(offset) + bytes([flags])
    return counts + body

def export_file(magic, genes, production, site, records, lists):
    head = struct.pack('<I', magic) + b'OBJD' + i32(genes) + i32(production) + site
    offset = len(head) + 4 + len(records)
    return head + i32(offset) + records + directory(lists)

# A customer file of one array group without members: its record (the group
# row, no detail rows, no arrays) at offset 22, then nine counts.
group = (b'GGRB' + i32(12) + i32(1) + i32(1) + table(b'KVGP', [[i32(12), b'Group A']]) + table(b'KVGD', []) +
         i32(0))
customer = export_file(0xFEFFF0AA, 1, 1, b'05', group,
                       [[(12, b'Group A', 22, 8)], [], [], [], [], [], [], [], []])

# A store file without records: an array listed twice, a gene group no object
# listed, and an array design with a text of 254 bytes; ten counts.
store = export_file(0xEDCAFACB, 0, 1, b'02', b'',
                    [[], [(3, b'', 0, 0)], [(5, b'K1', 0, 8), (5, b'K1', 0, 8)], [], [], [], [], [], [],
                     [(9, b'D' * 254, 0, 8)]])

for name, data in [('table_record.bin', records), ('table_short_long.bin', short_long),
                   ('customer_file.bin', customer), ('store_file.bin', store)]:
    with open(name, 'wb') as f:
        f.write(data)
