#!/usr/bin/env python3
"""Reads an export file with struct alone and prints its header, every
directory entry and the tag of each entry's record, one line each."""
import struct
import sys

NAMES = ['kivGroups', 'geneGroups', 'kivs', 'batches', 'plates', 'probes', 'genes', 'parFiles', 'pixFiles',
         'kivDesigns']

data = open(sys.argv[1], 'rb').read()
magic, tag, genes, production, site, offset = struct.unpack_from('<I4sii2si', data, 0)
store = magic == 0xEDCAFACB
print(f'magic {magic:08X} {tag.decode()} genes {genes} production {production} site {site.decode()} '
      f'directory {offset}')
lists = 10 if store else 9
counts = struct.unpack_from(f'<{lists}i', data, offset)
at = offset + 4 * lists
for name, count in zip(NAMES, counts):
    for _ in range(count):
        ident, length = struct.unpack_from('<ii', data, at)
        text = data[at + 8:at + 8 + length]
        record, flags = struct.unpack_from('<iB', data, at + 8 + length)
        at += 8 + length + 5
        kind = data[record:record + 4].decode() if record else '-'
        print(f'{name} {ident} {text.decode()} offset {record} flags {flags} record {kind}')
print('end' if at == len(data) else f'trailing {len(data) - at}')
