#!/usr/bin/env python3
"""Writes the files of the bulk export test's set "Golden set" (export 41,
slides 5, 1, 3, 2 and 4) from the block syntax and the records of the
lookup, array and hybridization files alone, for the test's seed. A record
is its name and "=={{", its field lines (tabs, the key, "==" and the value)
and nested records one tab deeper, then "}}" (and "=" at the top level);
every line ends in CR LF. Rows come in the order of their keys, as the
stored database's clustered keys give them. Run it with a folder to write
the files there; without one it remakes the stored files here."""
import os
import sys

# The seed.
batch_types = {5: 'Human 10K'}
batches = {10: dict(barcode='BatchA', type=5, kivs=2), 12: dict(barcode=' BATCHB ', type=None, kivs=3),
           11: dict(barcode='x/y', type=None, kivs=1)}
batch_plates = {10: [100], 12: [101], 11: [101]}
plate_class = {100: 1, 101: 0}
wells = {(100, 1): dict(gene=1000, pcr=3, row='A', col=1), (100, 2): dict(gene=0, pcr=None, row='A', col=2),
         (100, 3): dict(gene=None, pcr=None, row='B', col=1), (100, 4): dict(gene=1002, pcr=1, row='B', col=2),
         (101, 1): dict(gene=1001, pcr=None, row='A', col=1)}
genes = {1000: dict(name='Alpha gene with a name longer than twenty', clone='CL1000', quorvane='QV00001000',
                    locus='LOC1', source='gb:pri', reference='REF1000'),
         1001: dict(name=' Beta ', clone='CL1001', quorvane=None, locus=None, source='embl', reference=None),
         1002: dict(name='Gamma', clone=None, quorvane=None, locus=None, source=':est', reference=None)}
hits = [dict(gene=1000, type=1, hit='BLO1234567', external='NM_1000', name='alpha hit', evalue='0.5'),
        dict(gene=1000, type=2, hit='G2', external='EST1000', name='alpha est', evalue='2'),
        dict(gene=1002, type=2, hit='GAM2', external='EST1002', name='gamma est', evalue='3')]
probes = {1: dict(barcode='P0001', name=' Sample A ', label='Cy3', organ='Liver', sex='Female', species=None,
                  social=None),
          2: dict(barcode='-9000', name='Control', label='Cy5', organ=None, sex=None, species=None, social=None),
          3: dict(barcode='P0003', name='Sample C', label='Cy5', organ=None, sex=None, species='Human',
                  social='smoker')}
kivs = {1: dict(barcode='K0001', name='First slide', notes='n1', batch=10, p1=1, p2=2, hyb='03/04/2001', n=4),
        2: dict(barcode='K0002', name=None, notes=None, batch=10, p1=1, p2=3, hyb=None, n=4),
        3: dict(barcode='K0003', name=None, notes=None, batch=12, p1=3, p2=3, hyb=None, n=1),
        4: dict(barcode='K0004', name='Four', notes=None, batch=12, p1=1, p2=2, hyb=None, n=1),
        5: dict(barcode='K0005', name='Five', notes=None, batch=12, p1=2, p2=1, hyb=None, n=1)}
# (slide, location, plate, well, P1Signal, P2Signal, P2CalibSignal, type, valid)
elements = [(1, 1, 100, 1, 11, 12, 13, 0, 1), (1, 2, 100, 2, 21, 22, 23, 0, 1), (1, 101, 100, 3, 31, 32, 33, 1, 1),
            (1, 250, 100, 4, 41, 42, 43, 2, 0), (2, 1, 100, 1, 51, 52, 53, 2, 1), (2, 2, 100, 2, 61, 62, 63, 0, 1),
            (2, 101, 100, 3, 71, 72, 73, 3, 1), (2, 250, 100, 4, 81, 82, 83, 1, 1), (3, 100, 101, 1, 91, 92, 93, 0, 1),
            (4, 100, 101, 1, 94, 95, 96, 1, 1), (5, 100, 101, 1, 97, 98, 99, 2, 1)]
chosen = [5, 1, 3, 2, 4]
export_id, set_name = 41, 'Golden set'
experiment = 'e%d' % export_id


def text(v):
    return '' if v is None else str(v).strip()


def field(tabs, key, value):
    return '\t' * tabs + '%s==%s\r\n' % (key, value)


def optional(tabs, key, value):
    return field(tabs, key, value) if value != '' else ''


def opening(tabs, name):
    return '\t' * tabs + name + '=={{\r\n'


def closing(tabs):
    return '\t' * tabs + '}}\r\n' + ('=\r\n' if tabs == 0 else '')


def hit_type(hit):
    return 'b' if 'BLO' in hit else 'g'


def type1_sequences(gene):
    return [h['external'] for h in hits if h['gene'] == gene and h['type'] == 1]


# Lookup file.

def lookup(batch):
    out = ''
    for name, fields in [
            ('AbunCalcMethod', [('AbunCalcMethodID', 'Arrabel'), ('AbunCalcDescription', 'Arrabel P2 Balancing Method'),
                                ('AbunCalcUnit', 'N/A')]),
            ('IntensitySummMethod', [('IntSummMethodID', 'Arrabel'),
                                     ('IntSummMethodDescription', 'Arrabel Intensity Summarization Method')]),
            ('Label', [('LabelType', 'Cy3'), ('LabelDescription', 'Cy3')]),
            ('Label', [('LabelType', 'Cy5'), ('LabelDescription', 'Cy5')]),
            ('BULKROWSource', [('BULKROWDataSource', 'Arrabel'), ('BULKROWDataSourceDescription', 'Arrabel')]),
            ('Technology', [('TechnologyType', 'KIV'), ('TechnologyDescription', 'Quorvane KIV Technology'),
                            ('DisplayShape', 'C'), ('DetectionLimitYN', 'N'), ('AvgFoldDiffYN', 'Y')]),
            ('SequenceType', [('SeqType', 'REP'), ('SeqTypeDescription', 'Representative Sequence')])]:
        out += opening(0, name) + ''.join(field(1, k, v) for k, v in fields) + closing(0)
    batch_genes = {w['gene'] for (p, _), w in wells.items() if p in batch_plates[batch]}
    found = sorted({(text(h['hit']), text(h['name'])) for h in hits if h['gene'] in batch_genes and h['type'] == 1})
    for hit, name in found:
        hit = hit[:8]
        if hit:
            out += (opening(0, 'ExternalHit') + field(1, 'HitID', hit) + field(1, 'HitType', hit_type(hit)) +
                    field(1, 'HitDescription', name) + field(1, 'HitDataSource', 'Genbank') + closing(0))
    return out


# Array file.

def transcript(gene):
    g = genes[gene]
    clone = (text(g['quorvane']) or text(g['clone']))[:10]
    source = text(g['source'])
    db, _, division = source.partition(':')
    rows = sorted((h for h in hits if h['gene'] == gene), key=lambda h: h['hit']) or [None]
    first = rows[0] or {}
    hit, hit_name, score = text(first.get('hit')), text(first.get('name'))[:40], ''
    sequences = [h for h in rows if h and text(h['external'])]
    for s in sequences:
        if text(s['hit']):
            hit, hit_name, score = text(s['hit']), text(s['name'])[:40], text(s['evalue'])
            if str(s['type']) == '1':
                break
    name = text(g['name'])
    out = (opening(0, 'Transcript') + field(1, 'TranscriptID', gene) + field(1, 'DisplayedName', name[:20]) +
           field(1, 'BULKROWDataSource', 'Arrabel') + field(1, 'TranscriptDescription', name[:80]) +
           optional(1, 'CloneID', clone) + optional(1, 'InternalID', text(g['reference'])[:20]) +
           optional(1, 'LocusID', text(g['locus'])[:30]) + optional(1, 'DBID', db) +
           optional(1, 'DBDivision', division))
    if hit:
        out += (field(1, 'HitID', hit[:8]) + field(1, 'HitType', hit_type(hit[:8])) +
                field(1, 'HitDataSource', 'Genbank') + optional(1, 'HitDescriptionShort', hit_name) +
                optional(1, 'HitScore', score))
    for s in sequences:
        out += (opening(1, 'Sequence') + field(2, 'SequenceID', text(s['external'])) +
                optional(2, 'LocusID', text(g['locus'])[:30]) + optional(2, 'CloneID', clone) +
                field(2, 'SeqType', 'REP'))
        if text(s['hit']):
            h = text(s['hit'])[:8]
            out += (field(2, 'HitID', h) + field(2, 'HitType', hit_type(h)) + field(2, 'HitDataSource', 'Genbank') +
                    field(2, 'HitDescriptionShort', text(s['name'])[:40]))
        out += (field(2, 'SeqDirection', "5'" if str(s['type']) == '1' else "3'") + optional(2, 'DBID', db) +
                optional(2, 'DBDivision', division) + closing(1))
    return out + closing(0)


def element_rows(slide):
    """The slide's elements in location order with their well, one per
    type-1 sequence of the well's gene; an element whose gene has none
    keeps its row without one."""
    rows = []
    for kiv, location, plate, well, p1, p2, p2cal, kind, valid in sorted(e for e in elements if e[0] == slide):
        w = wells[(plate, well)]
        for sequence in type1_sequences(w['gene']) or ['']:
            rows.append(dict(location=location, plate=plate, well=w, p1=p1, p2=p2, p2cal=p2cal, type=kind,
                             valid=valid, sequence=sequence))
    return [r for r in rows if text(r['well']['gene']) != '0']


def array(batch, slides):
    b = batches[batch]
    batch_genes = sorted({w['gene'] for (p, _), w in wells.items() if p in batch_plates[batch] and w['gene'] in genes})
    out = (opening(0, 'Transcript') + field(1, 'TranscriptID', 'Unassigned') + field(1, 'DisplayedName', 'Unassigned') +
           field(1, 'BULKROWDataSource', 'Arrabel') + field(1, 'TranscriptDescription', 'Unassigned') + closing(0))
    out += ''.join(transcript(g) for g in batch_genes)
    first = kivs[slides[0]]
    purpose = (batch_types.get(b['type']) or 'N/A') if b['type'] is not None else ('N/A' if batch < 0 else 'Custom KIV')
    out += (opening(0, 'MicroArrayDesign') + field(1, 'ArrayDesignID', text(b['barcode'])) +
            field(1, 'TechnologyType', 'KIV') + field(1, 'BULKROWDataSource', 'Arrabel') +
            field(1, 'NumArrayElements', first['n']) + field(1, 'Purpose', purpose))
    for r in element_rows(slides[0]):
        n = r['location']
        out += (opening(1, 'SummaryArrayElement') + field(2, 'SummaryElementID', n) +
                optional(2, 'SequenceID', r['sequence']) + field(2, 'SummaryRow', (n - 1) // 100 + 1) +
                field(2, 'SummaryCol', n % 100 or 100) +
                field(2, 'TranscriptID', text(r['well']['gene']) or 'Unassigned') +
                field(2, 'ControlTranscriptYN', 'Y' if plate_class[r['plate']] == 1 else 'N') +
                field(2, 'PlateID', r['plate']) + field(2, 'PlateRow', r['well']['row']) +
                field(2, 'PlateCol', r['well']['col']) + closing(1))
    out += (opening(1, 'MicroArrayBatch') + field(2, 'BatchID', text(b['barcode'])) + field(2, 'NumArrays', b['kivs']) +
            closing(1) + closing(0))
    return out


# Hybridization file.

def hybridization(slide):
    k = kivs[slide]
    samples = sorted({k['p1'], k['p2']})
    out = ''
    for p in samples:
        s = probes[p]
        social = text(s['social'])
        out += (opening(0, 'TissueSpecimen') + field(1, 'TissueID', p) + field(1, 'BULKROWDataSource', 'Arrabel') +
                optional(1, 'Organ', text(s['organ'])) + opening(1, 'DonorSnapshot') + field(2, 'DonorID', p) +
                field(2, 'RelationNumber', '1') + field(2, 'RelationType', 'SELF') +
                optional(2, 'Species', text(s['species'])) + optional(2, 'Sex', text(s['sex'])[:1]) +
                (opening(2, 'SocialHistory') + field(3, 'Item', social) + closing(2) if social else '') +
                closing(1) + closing(0))
    for p in samples:
        s = probes[p]
        out += (opening(0, 'PrepSample') + field(1, 'PrepSampleID', text(s['barcode'])) +
                field(1, 'BULKROWDataSource', 'Arrabel') + field(1, 'PrepSampleDescription', text(s['name'])) +
                field(1, 'LabelType', text(s['label'])) + opening(1, 'Sample') +
                field(2, 'SampleID', text(s['barcode'])) + field(2, 'TissueID', p) + closing(1) + closing(0))
    out += (opening(0, 'ArrayExperiment') + field(1, 'ArrayExperimentID', experiment) +
            field(1, 'BULKROWDataSource', 'Arrabel') + field(1, 'ExperimentDescription', set_name) +
            field(1, 'HierarchyYN', 'N') + closing(0))
    name = text(k['name'])
    first, second = text(probes[k['p1']]['name']), text(probes[k['p2']]['name'])
    if len(first) + len(second) > 88:
        first, second = first[:44], second[:44]
    hyb_name = name[:89] + ' ' + k['barcode'] if name else k['barcode'] + '-' + second + '/' + first
    barcode = text(batches[k['batch']]['barcode'])
    out += (opening(0, 'Hybridization') + field(1, 'HybID', k['barcode']) + field(1, 'HybName', hyb_name) +
            field(1, 'HybDescription', text(k['notes'])) + field(1, 'BULKROWDataSource', 'Arrabel') +
            field(1, 'TechnologyType', 'KIV') + field(1, 'ArrayDesignID', barcode) +
            field(1, 'ArrayBULKROWDataSource', 'Arrabel') + field(1, 'BatchID', barcode) +
            field(1, 'RunDate', text(k['hyb'])) + field(1, 'ArrayExperimentID', experiment))
    pair = [text(probes[k['p1']]['barcode']), text(probes[k['p2']]['barcode'])]

    def control(b):
        try:
            return 'Y' if int(b) <= -9000 else 'N'
        except ValueError:
            return 'N'

    for b in pair:
        out += opening(1, 'HybPrepSample') + field(2, 'PrepSampleID', b) + field(2, 'ControlSampleYN', control(b)) + \
            closing(1)
    rows = element_rows(slide)
    for channel, b in ((1, pair[0]), (2, pair[1])):
        out += (opening(1, 'Image') + field(2, 'ImageID', channel) + field(2, 'PrepSampleID', b) +
                field(2, 'CombinedYN', 'Y') + opening(2, 'SummarizedImage') +
                field(3, 'IntSummMethodID', 'Arrabel'))
        # One intensity per element, whatever its gene's sequences.
        seen = []
        for r in rows:
            if r['location'] in seen:
                continue
            seen.append(r['location'])
            out += (opening(3, 'SummarizedIntensity') + field(4, 'SummaryElementID', r['location']) +
                    field(4, 'SummarizedIntensity', r['p1'] if channel == 1 else r['p2']) +
                    field(4, 'SummarizationError', '0') + closing(3))
        out += opening(3, 'NormalizedImage') + field(4, 'AbunCalcMethodID', 'Arrabel')
        for r in rows:
            present = r['valid'] == 1 and r['type'] in (2, 0 if channel == 1 else 1)
            out += (opening(4, 'TranscriptAbun') + field(5, 'SummaryElementID', r['location']) +
                    field(5, 'TranscriptAbundance', r['p1'] if channel == 1 else r['p2cal']) +
                    field(5, 'PresenceIndicator', 'P' if present else 'A') +
                    field(5, 'TranscriptID', text(r['well']['gene']) or 'Unassigned') +
                    field(5, 'ControlTranscriptYN', 'Y' if plate_class[r['plate']] == 1 else 'N') +
                    optional(5, 'SequenceID', r['sequence']) + optional(5, 'PCRStatus', text(r['well']['pcr'])) +
                    closing(4))
        out += closing(3) + closing(2) + closing(1)
    return out + closing(0)


def export_set():
    files = {}
    for batch in sorted({kivs[s]['batch'] for s in chosen}):
        slides = sorted(s for s in chosen if kivs[s]['batch'] == batch)
        stem = text(batches[batch]['barcode']).lower()
        files[stem + '.lkp'] = lookup(batch)
        files[stem + '.ary'] = array(batch, slides)
        for s in slides:
            files['%s_%d.hyb' % (stem, s)] = hybridization(s)
    return files


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, data in export_set().items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data.encode('utf-8'))
