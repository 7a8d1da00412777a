#!/usr/bin/env python3
"""Writes the expected files of the dialog library's tests from the formats
alone: the arrayer's order, queue and position files, the design export and
error files, the gene-cluster export and the automatic-analysis log. Each is
built from the printf formats, key lists and orders the file is defined by and
from the inputs the tests store, never from the library. Run it here to
remake the files; with --check it compares them with the kept ones instead
and fails on any difference."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def crlf(text):
    """Text-mode line ends, as the Windows peers read them."""
    return text.replace('\n', '\r\n')


def check_char(text):
    total = sum(ord(c.upper()) * (i + 1) for i, c in enumerate(text))
    r = total % 36
    return chr(ord('0') + r) if r < 10 else chr(ord('A') + r - 10)


def barcode(prefix, number, kind):
    if number < 10000:
        digits = '%04d' % number
    else:
        value, digits = number + 456560, ''
        while value:
            value, d = divmod(value, 36)
            digits = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'[d] + digits
        digits = digits.rjust(4, '0')
    return (prefix + kind + check_char(prefix + kind + digits) + digits).upper()


# The worked examples of the barcode rule.
assert barcode('05', 42, '1') == '051R0042'
assert barcode('05', 9999, '1') == '05179999'
assert barcode('05', 10000, '2') == '052OA000'
assert barcode('05', 1223055, '3') == '053JZZZZ'
assert barcode('12', 7, 'B') == '12BC0007'


# ---------------------------------------------------------------- arrays
def order_file(batch, grid, tip_rows, tip_cols, prints, design=None, plate_set=None):
    """The ".plt" of a batch: grid is the batch's plate barcodes in print
    order; design is (barcode, name, tips, batch type name); plate_set is
    (barcode, name, [(index, barcode)])."""
    path = 'D:\\Data\\FAB\\' + batch + '.plt'
    tips = tip_rows * tip_cols
    big = len(grid)
    design_tips = design[2] if design else 0
    compressed = design_tips == 16 and tips == 16
    virtual = design_tips == 16 and tips != 16
    n = -(-big // 4) if compressed else big
    m = big + 2 if virtual else big
    keys = [
        ('PlateFile', path), ('NumKivs', 25), ('NumPlates', n), ('Num96Plates', m), ('NumberOfTips', tips),
        ('RowsOfTips', tip_rows), ('ColsOfTips', tip_cols), ('ColsofArrays', 1), ('RowsofArrays', 1),
        ('ColsPerSubarray', 14), ('RowsPerSubarray', 14), ('NumPrintsPerWell', prints),
        ('VirtualMapping', 1 if design_tips == 16 else 0), ('KivDesign', design[0] if design else ''),
        ('KivDesignName', design[1] if design else ''), ('BatchType', design[3] if design else ''),
        ('Batch', batch), ('PlateSet', plate_set[0] if plate_set else ''),
        ('PlateSetName', plate_set[1] if plate_set else ''), ('PlateFormat', '384' if str(tips) == '16' else '96'),
        ('RowPrintSpacingMicrons', 175), ('ColPrintSpacingMicrons', 175)]
    out = 'Plate information file for batch: %s\t%s\n' % (batch, '@DATE@')
    out += '-' * 28 + '\n\n'
    out += '[Parameters]\n' + ''.join('%s=%s\n' % kv for kv in keys)
    out += ('\nThis file contains %d plate identification numbers to be used in conjunction\n'
            'with data file generation for a given print session.\n\n'
            'Note that this header must be followed by a single pound symbol and the listing\n'
            'must be as shown (a single index value in each row followed by the\n'
            'corresponding plate number).\n\n\n') % n
    out += '%12s%18s\n' % ('Index', 'Plate Number') + '#\n'

    def grid_lines():
        text = ''
        for i, code in enumerate(grid):
            first = prints < 2 or (i + 1) % prints == 1
            text += ('%10d%19s' if first else '%10d%28s') % (i + 1, code.strip())
            if compressed:
                text += '\t%9d%c' % (i // 4 + 1, chr(ord('A') + i % 4))
            text += '\n'
        return text

    def set_lines(with_order):
        text = ''
        for p, code in plate_set[2]:
            indented = prints > 1 and p % prints != 1
            text += ('%10d%28s' if indented else '%10d%19s') % (p, code.strip())
            if with_order:
                place = 1 if p == 1 else big if p == 2 else 0 if p in (3, 4) else p - 3
                text += '\t%9d' % place
            text += '\n'
        return text

    second = '\n%12s%18s%16s\n' % ('Index', 'Plate Number', 'Plate Order') + '#96Design\n'
    if compressed:
        out += set_lines(False) + second + grid_lines()
    elif virtual:
        out += grid_lines() + second + set_lines(True)
    else:
        out += grid_lines()
    return crlf(out)


def position_file(tip_cols, tip_rows, kivs, rows_per, cols_per, prints, path, plates, when):
    out = 'File: ' + path + ' ' * 5 + when + '\n\n'
    out += '[Parameters]'
    for line in ['NumberOfTips=%d' % (tip_cols * tip_rows), 'NumKIVs=%d' % kivs, 'ColsOfKIVs=9', 'RowsOfKIVs=4',
                 'ColsofArrays=%d' % tip_cols, 'RowsofArrays=%d' % tip_rows, 'ColsPerSubarray=%d' % cols_per,
                 'RowsPerSubarray=%d' % rows_per, 'ColPrintSpacingMicrons=100', 'RowPrintSpacingMicrons=100',
                 'NumPrintsPerWell=%d' % prints, 'Version=2.5', '']:
        out += '\n' + line
    out += '\nPixel\tPlate Index\tPlate ID\tSample\tPlate Row\tPlate Col\n'
    out += '-----\t-----------\t--------\t------\t---------\t--------- #'
    pixel = 0
    for k in range(12):
        for _ in range(2):
            for index, plate in enumerate(plates, 1):
                for c in (k + 1, k + 13):
                    for r in range(1, 17):
                        pixel += 1
                        out += '\n%5d%6d%15s%8d%12s%15d' % (pixel, index, plate, c + 24 * (r - 1),
                                                           chr(ord('A') + r - 1), c)
    return crlf(out)


def arrays():
    plate = lambda p: barcode('05', p, '1')
    batch = lambda b: barcode('05', b, '4')
    liver = (barcode('05', 31, '6'), 'Liver', 16, 'Liver.09')
    files = {
        'plain.plt.golden': order_file(batch(310), [plate(p) for p in (101, 102, 103, 104)], 2, 2, 1),
        'twoprints.plt.golden': order_file(batch(311), [plate(p) for p in (101, 101, 102, 102, 103, 103)], 2, 2, 2),
        'compressed.plt.golden': order_file(batch(312), [plate(p) for p in range(201, 249)], 4, 4, 1, liver,
                                            ('05SET504', 'Liver 384', [(p, 'Q%d' % p) for p in range(1, 13)])),
        'virtual.plt.golden': order_file(batch(313), [plate(p) for p in (101, 105, 106, 107, 108, 109, 110, 102)],
                                         2, 2, 1, liver,
                                         ('05SET501', 'Liver set', [(p - 100, 'B%d' % p) for p in range(101, 111)])),
        'queue.Q.golden': crlf('[Parameters]\nPlateFile=%s\n' % 'D:\\Data\\FAB\\@BARCODE@.plt'),
        'golden.pix.golden': position_file(2, 12, 36, 16, 16, 1, 'D:\\Data\\FAB\\golden.pix', ['05P1ONE'],
                                           'Monday, March 01, 1999, 14:05:09'),
    }
    return {os.path.join('arrays', k): v for k, v in files.items()}


# ---------------------------------------------------------------- designs
def read_lines(name):
    with open(os.path.join(HERE, 'designs', name), newline='') as f:
        return [line.rstrip('\r\n').split('\t') for line in f.read().splitlines()]


PLATE_SOURCES = {'Arrabel Lots': 1, 'Customer Lots': 2}
CLONES = {('C-1', 'IMAGE'): 501, ("C'2", 'IMAGE'): 502, ('C-3', 'Riken'): 503}
CLONE_SOURCE_IDS = {'IMAGE': 11, 'Riken': 12}


def plate_errors(name, tips):
    """The error file of a design-plate import of 4-tip designs."""
    lines = read_lines(name)
    names = lines[0]
    seen, out = set(), ''
    for n, fields in enumerate(lines[1:], 2):
        fields = [f if i != 2 or f in PLATE_SOURCES else '' for i, f in enumerate(fields)]
        for i, f in enumerate(fields):
            if f == '':
                out += 'Error Line %d: Data Value for %s is blank\n' % (n, names[i])
        index, cls, wells, clones = int(fields[0]), int(fields[3]), int(fields[4]), int(fields[5])
        if cls not in (0, 1):
            out += 'Error Line %d: Data for %s : \n Class can have only values of 0 or 1\n' % (n, names[3])
        elif wells != 96:
            out += ('Error Line %d: Data for %s : \n Currently only NumWells = %d for NumTips = %s is supported \n'
                    % (n, names[4], 96, tips))
        elif clones > wells:
            out += ('Error Line %d: Data for %s : \n Max NumClones should be <= %d on a Plate \n Also %s should be '
                    '<= %s \n' % (n, names[5], wells, names[5], names[4]))
        elif index in seen:
            out += 'Error Line %d: Duplicate data found for Plate %d .\n' % (n, index)
        else:
            seen.add(index)
    return crlf(out)


def design_exports():
    """The design-plate and gene-layout exports of plates2.dsg with
    layout.gen laid over it. Beside the six columns the gene layout's export
    writes the seventh, the element type, and an explicit gene 0 as "0", so
    that it reads back to the same wells."""
    plates = [(int(f[0]), f[1], f[2], int(f[3])) for f in read_lines('plates2.dsg')[1:]]
    wells = {}
    for f in read_lines('layout.gen')[1:]:
        key = (f[0], f[2], int(f[3]))
        if key in wells:
            continue  # the first line for a well wins
        gene = None if f[4] == '' else 0 if f[4] == '0' else CLONES[(f[4], f[5])]
        wells[key] = (gene, int(f[6]) if len(f) > 6 else 0)
    clone_of = {v: k for k, v in CLONES.items()}
    dsg = 'PlateIndex\tLotNo\tLotSource\tClass\tNumWells\tNumClones\n'
    gen = 'PlateReferenceID\tPlateSource\tPlateRow\tPlateCol\tCloneID\tCloneSource\tClass\n'
    for index, lot, source, cls in sorted(plates):
        clones = sum(1 for (l, _, _), (g, _) in wells.items() if l == lot and g in clone_of)
        dsg += '%d\t%s\t%s\t%d\t%d\t%d\n' % (index, lot, source, cls, 96, clones)
    for index, lot, source, cls in sorted(plates, key=lambda p: (PLATE_SOURCES[p[2]], p[1])):
        for row in 'ABCDEFGH':
            for col in range(1, 13):
                gene, element = wells.get((lot, row, col), (None, 0))
                clone, clone_source = clone_of[gene] if gene in clone_of else ('0' if gene == 0 else '', '')
                gen += '\t'.join([lot, source, row, str(col), clone, clone_source, str(element)]) + '\n'
    return {os.path.join('designs', 'export.dsg.golden'): dsg, os.path.join('designs', 'export.gen.golden'): gen}


# ---------------------------------------------------------------- series
def cluster_value(stored):
    if stored is None:
        return ''
    v = max(-100.0, min(100.0, stored * 0.1))
    s = 1 if v > 0 else -1
    if v == 0:
        return ''  # the logarithm of 0 has no value to write
    return '%+.3f' % (s * math.log(s * v))


def cluster_export():
    """The log-transformed export of group 41: slides 3132, 3131 and 3133 at
    1, 2 and 3 hours; locations 1 to 3 hold wells 1 to 3 of plate 3151, genes
    3161 to 3163. Each value stands under its slide's heading, so a slide
    without a row at a location leaves its field empty."""
    slides = [(3132, '1', 'hours'), (3131, '2', 'hours'), (3133, '3', 'hours')]
    stored = {(3132, 1): 25, (3132, 2): -25, (3132, 3): 0, (3131, 1): 50, (3131, 3): None,
              (3133, 1): 1000, (3133, 2): 2000, (3133, 3): -30}
    out = 'CloneID\tNAME' + ''.join('\t%s %s' % (i, u) for _, i, u in slides) + '\n'
    for location in (1, 2, 3):
        out += 'C%d\tGene %d' % (3160 + location, location)
        out += ''.join('\t' + cluster_value(stored.get((kiv, location))) for kiv, _, _ in slides) + '\n'
    return {os.path.join('slidegroups', 'series_cluster_export.txt'): crlf(out)}


# ---------------------------------------------------------------- scan
def analysis_log():
    """The log of the list in analysis-list.txt, read by the list rules, on
    the tests' clock of 12/15/26 14:05:09. The outcome of each slide is the
    test's: 3302's tracking update is refused (its boxes go to the log, and an
    analysis whose tracking failed is no success), 3399 does not exist, 3305's
    code is refused and 3306's scans are broken."""
    listed = []
    with open(os.path.join(HERE, 'scan', 'analysis-list.txt'), newline='') as f:
        for line in f.read().split('\n'):
            line = line.rstrip('\r').strip(' ')  # a text-mode line end is no part of the line
            option = line.split('\t', 1)[1].upper() if '\t' in line else ''
            if len(line) >= 8:
                listed.append((line[:8], option == 'EXPORT'))
    date, time = '12/15/26', '14:05:09'
    succeeded = {'05K03301', '05K03303', '05K03304'}
    messages = {'05K03302': ['Database Error: ERROR: tracking row is held; Error while executing the query ',
                             'Automation,ImageAnalysis: KIVProduction Database access error.']}
    out = 'Analysis Started: %s %s\n' % (date, time)
    for code, export in listed:
        out += ''.join('Message: %s\n' % m for m in messages.get(code, []))
        ok = code in succeeded
        out += '%s: %s : %s%s\n' % ('Success' if ok else 'Failure', code, time,
                                    ' Marked for Export' if ok and export else '')
    out += 'Analysis Completed: %d of %d KIV(s) : %s %s\n' % (len(succeeded), len(listed), date, time)
    return {os.path.join('scan', 'AutoAnalysis.log'): out}


def main():
    files = {}
    for part in (arrays, design_exports, cluster_export, analysis_log):
        files.update(part())
    files[os.path.join('designs', 'bad.err.golden')] = plate_errors('bad.dsg', '4')
    check = '--check' in sys.argv[1:]
    failed = False
    for name, text in sorted(files.items()):
        path = os.path.join(HERE, name)
        data = text.encode('utf-8')
        if check:
            with open(path, 'rb') as f:
                kept = f.read()
            if kept != data:
                failed = True
                at = next((i for i, (a, b) in enumerate(zip(kept, data)) if a != b), min(len(kept), len(data)))
                print('%s differs at byte %d: kept %r, made %r' % (name, at, kept[at:at + 40], data[at:at + 40]))
        else:
            with open(path, 'wb') as f:
                f.write(data)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
