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

# The array record ("KIVO") of the catalogue test's seeded slide 101 of
# Cust01 (site "01"): two elements, the slide's batch and two samples (one
# handle each into fresh lists), no calibration group, production rows.
def i16(v):
    return struct.pack('<h', v)

def u8(v):
    return struct.pack('<B', v)

def f32(v):
    return struct.pack('<f', v)

def ts(year, month, day, hour=0, minute=0, second=0):
    return struct.pack('<hHHHHHI', year, month, day, hour, minute, second, 0)

def fixed(text, width):
    return text.encode('utf-8').ljust(width, b' ')

kiv_row = [i32(101), fixed('K0000101', 10), i32(7), i32(11), i32(12), i32(2), i32(2), i16(100), f32(1.25), None,
           ts(2026, 3, 5, 10, 20, 30), ts(2026, 3, 6), None, None, None, u8(1), u8(1), u8(1), b'slide notes',
           f32(2.5), i16(50), f32(1.5), i16(0)]
elements = [
    [i32(101), i32(1), i32(5), i16(1), i16(1), i32(1000), i16(20), i16(90), i32(2000), i32(2100), i16(30), i16(80),
     i16(10), i16(12), u8(1), u8(0), i16(0), i32(1)],
    [i32(101), i32(2), i32(5), i16(1), i16(2), i32(1500), i16(25), i16(95), None, i32(900), i16(35), i16(85),
     i16(-7), i16(-5), u8(0), u8(2), i16(0), i32(2)],
]
prod_info = [[i32(101), fixed('01', 2), fixed('K0000101', 10), b'slide one', i16(3), i16(4),
              ts(2026, 4, 1, 12), u8(2), ts(2026, 3, 7, 8, 30), None, i16(1), u8(0), b'prod notes', i32(5),
              i16(1), i16(7), i32(9)]]
processing = [[i32(101), fixed('01', 2), i32(1), b'value one'], [i32(101), fixed('01', 2), i32(2), b'value two']]
kivo = (b'KIVO' + i32(101) + i32(1) + i32(1) + table(b'TKIV', [kiv_row]) + table(b'TELM', elements) +
        table(b'TGPI', prod_info) + table(b'TGPC', processing) +
        i32(1) + i32(0) +        # the batch
        i32(2) + i32(0) + i32(1) +  # the two samples
        i32(0) +                 # no calibration gene group
        i32(1) + i32(0))         # the analysis file

# A sequence file of a database without distributed sequences.
empty_sequences = struct.pack('<I', 0xF0F0F0F0) + table(b'TSEQ', []) + table(b'TSTR', [])

for name, data in [('table_record.bin', records), ('table_short_long.bin', short_long),
                   ('customer_file.bin', customer), ('store_file.bin', store), ('kivo_record.bin', kivo),
                   ('empty_sequences.seq', empty_sequences)]:
    with open(name, 'wb') as f:
        f.write(data)
