#!/usr/bin/env python3
"""Writes march.txt, the billing export of the driven test's slides, from
the export's layout alone (its printf headings, the 104 hyphens, fields padded
with 17 blanks and cut to 12 or 16, totals "%8i", line feeds) and the rows the
test stores, counted by the report's rules. Run it here to remake the file;
with --check it compares it with the kept one instead."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PROBES = {3601: ('P3601', ' liver '), 3602: ('P3602', 'kidney cortex sample two'), 3603: ('P3603', "Ref's pool")}
# Slide id: barcode, ship date, elements, valid elements, probe 1, probe 2,
# plate ids of its element rows.
SLIDES = {
    3601: ('K3601', (2026, 3, 1), 6, 5, 3601, 3602, [9000, 9000, 100, 100, 100, 100]),
    3602: ('K3602', (2026, 3, 31), 4, None, 3603, 3601, [9001, 8999, 8999, 8999]),
    3603: ('K3603', (2026, 4, 1), 2, 2, 3601, 3602, [9000, 9000]),
    3604: ('K3604', (2026, 3, 15), 0, 0, 3601, 3602, []),
    3605: ('Z0003601', (2026, 3, 10), 3, 3, 3602, 3603, [100, 100, 100]),
}


def rows(first, last):
    """The listed slides of the range, whole days from the first to the last,
    slides with element rows only. Control elements (plates 9000 and up) are
    counted on the slide's own rows, not on a slide whose id its barcode
    happens to end in."""
    out = []
    for slide, (code, day, elements, valid, p1, p2, plates) in SLIDES.items():
        if not plates or not first <= day <= last:
            continue
        valid = elements if valid is None else valid
        controls = sum(1 for p in plates if p >= 9000)
        out.append([code.strip(), '%02d/%02d/%02d' % (day[1], day[2], day[0] % 100), PROBES[p1][0],
                    PROBES[p1][1].strip(), PROBES[p2][0], PROBES[p2][1].strip(), elements, valid - controls])
    return out


def field(text, width):
    return (str(text) + ' ' * 17)[:width]


def export(database, first, last, listed):
    out = 'CUSTOMER: %s\n' % database
    out += 'TIME      From: %s  To: %s\n\n' % (first, last)
    out += '%-12s%-12s%-12s%-16s%-12s%-16s%-12s%-12s\n' % ('Kiv ID', 'Ship Date', 'Probe1', 'Description', 'Probe2',
                                                        'Description', 'Billable', 'Non-Billable')
    out += '%44s%28s%16s%12s\n' % ('(Probe1)', '(Probe2)', 'Elements', 'Elements')
    out += '-' * 104 + '\n'
    for r in listed:
        out += ''.join(field(r[i], 16 if i in (3, 5) else 12) for i in range(6))
        out += field(r[7], 12) + '%d' % (r[6] - r[7]) + '\n'
    elements = sum(r[6] for r in listed)
    billable = sum(r[7] for r in listed)
    out += '\nTOTAL ELEMENTS:       %8i\n' % elements
    out += 'TOTAL BILLABLE:       %8i\n' % billable
    out += 'TOTAL NON-BILLABLE:   %8i\n' % (elements - billable)
    return out


def main():
    # The user sorts the list by the element count before exporting.
    listed = sorted(rows((2026, 3, 1), (2026, 3, 31)), key=lambda r: r[6])
    data = export('Cust01', '03/01/26', '03/31/26', listed).encode('utf-8')
    path = os.path.join(HERE, 'march.txt')
    if '--check' in sys.argv[1:]:
        with open(path, 'rb') as f:
            kept = f.read()
        if kept != data:
            print('march.txt differs: kept %r\nmade %r' % (kept, data))
            return 1
        return 0
    with open(path, 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
