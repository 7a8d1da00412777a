#!/usr/bin/env python3
"""Writes the expected transfer files from their formats alone: the log
(header, table lines with the definition's key list, full and short row
lines, the patched rows and length lines), the slide and export information
files and the data file of the fixture's selective export. Lines end in
CR LF. Run it with a folder to write the files there (the tests compare them
with the stored ones); without one it remakes the stored files here."""
import os
import sys

CRLF = '\r\n'


def lines(*texts):
    return ''.join(t + CRLF for t in texts)


def patched(text, rows):
    """The placeholders of the rows and length lines replaced by texts of the
    same length: the count and the file's length, left-aligned in nine."""
    rows_line = '// Rows:' + ' ' * 10
    length_line = '// Checksum:' + ' ' * 10
    assert text.count(rows_line) == 1 and len(text) < 10 ** 9
    text = text.replace(rows_line, '// Rows: %-9d' % rows)
    return text.replace(length_line, '// Checksum: %-9d' % len(text))


# The transfer log.

def log_header(name, transfer):
    return lines('// Quorvane database transfer log file', '// Date created: 12/16/2026',
                 '// Created by: arrabel ( Ann Lee )', '//', '// File Name: ' + name, '// Customer ID: AB',
                 '// Transfer ID: ' + transfer, '// Database version: 2.7.0', '// Log file version: 2.2',
                 '// Rows:' + ' ' * 10, '// Checksum:' + ' ' * 10, '', '#')


def log_body(sections):
    """sections: (table line up to its '>', key list, [(code, text)]). A row
    repeating the code and the text of the row before it in its table gets
    the code alone; any other row the code, a tab and the text."""
    out, rows = '', 0
    for table, keys, results in sections:
        out += table + keys + CRLF
        last = None
        for code, text in results:
            out += (str(code) if (code, text) == last else '%d\t%s' % (code, text)) + CRLF
            last = (code, text)
            rows += 1
    return out, rows


def log(name, transfer, sections):
    body, rows = log_body(sections)
    return patched(log_header(name, transfer) + body, rows)


inserts = log('XY0007.cab', '7', [('<Cust02.tblElement>', '(KivID,Location)', [(0, 'Insert: Success')] * 1000)])
outcomes = log('XY0007.cab', '7', [
    ('<Cust02.tblWell>', '(WellId,PlateId)', [(0, 'Insert: Success - Data Row Exists'), (0, 'Insert: Success')]),
    ('<Cust02.tblPlate>', '(NumericID)', [(-1, 'Insert: Failure - duplicate key value')] * 2),
])
# Stopped after a check: the message as it stands, the placeholders blank.
notfound = log_header('Not found', 'Not found') + 'Transfer file is corrupted.'

# The information files beside a package.

slides = ['K7221', '\t\tCy3 : P7111/Liver', '\t\tCy5 : P7112/Kidney (NOT EXPORTED) ']


def info_head(kind, name):
    return lines('// %s for the file: %s' % (kind, name), '// Date Created: MM/DD/YY', '// Database Version: 2.7.0',
                 '', 'KIVs\t\tProbe Barcodes/Names', '--------\t--------------------')


info_kiv = info_head('KIV Information', 'XY0007.cab') + lines(*slides)
info_hst = (info_head('Export information', 'XY0007.cab') + lines(*slides) +
            lines('', '', 'Plate Barcodes/Names', '-' * 20, 'No Plates were exported in this cab file.') +
            lines('', '', 'Probe Barcodes/Names', '-' * 20, 'P7111\tLiver', 'P7112\tKidney') +
            lines('', '', 'Rows per table exported:', '-' * 39) +
            lines(*('%-25s  %5d row(s)' % (t, n) for t, n in [('tblProbe', 2), ('tblKiv', 1)])))

# The data file of a selective export of slide K7221 of the fixture, the
# creation date, the length and the ship date masked as the test masks them.

COLUMNS = [
    ('tblCloneSource', ' NumericID,Name,Tag '),
    ('tblGeneSource', ' NumericId,Name,SecondaryId,Sex,Organ,Tissue,Strain,Stage,CellLine,CellType,Host,VectorName,'
                      'VectorType,RstEnz1,RstEnz2,Notes,Tag '),
    ('tblGene', ' NumericID,Name,Description,AccessionNum,Tag,AlternateName,Locus,KeyWords,GeneFamilies,SourceId,'
                'DefaultLinkID,QuorvaneCloneID,CloneID,CloneSrcID,DataSource '),
    ('tblGeneAdvInfo', ' GeneId,Exons,Introns,StartSite,Phenotypes,IsPutative,PutativeId,GeneEvidence,IsPseudo,Tag '),
    ('tblGeneGroup', ' NumericID,Name,Tag,OwnerID,Shared '),
    ('tblGeneGroupDtls', ' GeneGroupID,GeneID,Tag'),
    ('tblSequenceHit', ' GeneID,Type,HitID,ExternalID,Name,SequenceId,Evalue,MatchType,Tag '),
    ('tblGeneTree', ' NumericId,Type,Name,MaxDepth,Tag '),
    ('tblGeneTreeNode', ' NumericId,NodeLabel,TreeID,FullNodeLabel,Description,Tag '),
    ('tblROGeneTreeNodeDtls', ' NodeId,HitID,Tag '),
    ('tblPlateType', ' NumericID,Name,Description,Tag '),
    ('tblPlate', ' NumericID,Barcode,Name,ShipBarcode,NumWells,RecvDate,RecvState,GenerationDate,Notes,PlateTypeID,'
                 'ReferenceID,Class,Tag '),
    ('tblWell', ' WellId,PlateId,GeneId,PlateRow,PlateCol,Tag,PCRStateID '),
    ('tblWellValidation', ' WellId,PlateId,StatusId,MatchTypeId,MatchCloneSrcId,MatchCloneId,Tag '),
    ('tblKIVDesignType', ' NumericID,Name,Description,Tag'),
    ('tblKIVDesign', ' NumericID,Name,barcode,KivDesignTypeID,NumTips,TipRows,TipCols,RowsperSubArray,'
                     'ColsperSubArray,PrintsPerWell,Description,NumElements,RowsOfArrays,ColsOfArrays,ShortName,tag'),
    ('tblKIVDesignPlateSource', ' NumericID,Name,Notes,Tag'),
    ('tblKIVDesignPlate', ' NumericID,LotNo,PlateSrcID,Class,NumWells,NumClones,Tag'),
    ('tblKIVDesignWell', ' GDPlateID,GDWellID,PlateRow,PlateCol,GeneID,class,Tag'),
    ('tblKIVDesignElements', ' DesignID,Location,GDPlateID,GDWellID,PlateIndex,Tag'),
    ('tblKIVDesignDtls', ' DesignID,PlateIndex,GDPlateID,Tag'),
    ('tblBatchType', ' NumericID,Name,Description,DesignID,Tag '),
    ('tblBatch', ' NumericID,Barcode,Name,NumKIVs,OrderDate,ReadyDate,Notes,BatchTypeID,NumElements,RowsOfArrays,'
                 'ColsOfArrays,RowsPerArray,ColsPerArray,TipRows,TipCols,Tag '),
    ('tblBatchDtls', ' BatchID,PlateIndex,PlateID,Tag '),
    ('tblProbeType', ' NumericID,Name,Description,Tag '),
    ('tblProbe', ' NumericID,Barcode,Name,ShipBarcode,FluorescentLabel,RecvDate,RecvState,GenerationDate,Notes,Tag,'
                 'ReferenceID,Organ,ExtrMethod,Sex,MedHistory,Occupation,GeoLocation,Status,CellType,TissueSource,Race,'
                 'Treatment,BloodGroup,Genotype,Species,Disease,Severity,Medication,ProbeTypeID,CauseOfDeath,'
                 'SocialHistory,MedicalTest,MedProcedure,Class '),
    ('tblKiv', ' NumericID,Barcode,BatchID,Probe1ID,Probe2ID,NumElements,ValidElements,AvgElementSize,CalibCoeff,'
               'CalibGeneGroupID,FabDate,HybDate,ScanDate,AnalyzeDate,ShipDate,ShipState,Class,Active,Notes,MinSTB,'
               'MinCoverage,STBMultiplier,Tag '),
    ('tblElement', ' KivID,Location,PlateID,PlateIndex,WellID,P1Signal,P1STB,P1Coverage,P2Signal,P2CalibSignal,P2STB,'
                   'P2Coverage,DiffExpr,CalibDiffExpr,Valid,Type,Tag '),
    ('tblObjectTree', ' NumericID,Type,Name,MaxDepth,Shared,Tag '),
    ('tblObjectTreeNode', ' NumericID,NodeLabel,TreeID,FullNodeLabel,Description,Barcode,Tag'),
    ('tblObjectTreeNodeDtls', ' NodeID,ObjectID,ObjectType,Tag'),
    ('tblExperiment', 'NodeId,Description,ScientificRevCodeId,ScientificRevCodeDescription,DataQCId,'
                      'DataQCDescription,Tag'),
]


class Date:
    def __init__(self, year, month, day):
        self.text = "'%02d/%02d/%04d'" % (month, day, year)


class Masked:
    def __init__(self, text):
        self.text = text


def value(table, column, v):
    """A value as the data file holds it: Tag -1; a site's own sample type
    dropped; text trimmed, line feeds removed, quotes doubled and enclosed;
    an empty value null; numbers as they are. The wells of a selective
    export keep their genes, which the package carries."""
    if column.lower() == 'tag':
        return '-1'
    if table == 'tblProbe' and column == 'ProbeTypeID' and isinstance(v, int) and v > 0:
        v = None
    if isinstance(v, (Date, Masked)):
        return v.text
    if isinstance(v, str):
        v = v.strip()
        return "'" + v.replace('\n', '').replace("'", "''") + "'" if v else 'null'
    return 'null' if v is None else str(v)


def data_file(database, rows):
    out = lines('// Quorvane  database update file', '// Date created: MM/DD/YY', '// Created By: Arrabel', '//',
                '// File Name: XY0007.cab', '// Customer ID: XY', '// Transfer ID: 7', '// Database version: 2.7.0',
                '// Transfer file version: 2.1', '// Rows:' + ' ' * 10, '// Checksum:' + ' ' * 10, '', '#')
    count = 0
    for table, columns in COLUMNS:
        out += '<%s.%s>{%s}' % (database, table, columns) + CRLF
        names = [c.strip() for c in columns.split(',')]
        for row in rows.get(table, []):
            assert set(row) <= set(names), (table, row)
            out += '\t'.join(value(table, n, row.get(n)) for n in names) + CRLF
            count += 1
    text = patched(out, count)
    at = text.index('// Checksum: ') + 13
    return text[:at] + '#' * 9 + text[at + 9:]


selective = data_file('Cust01', {
    'tblCloneSource': [dict(NumericID=7191, Name='IMAGE')],
    'tblGeneSource': [dict(NumericId=7192, Name='GenBank')],
    'tblGene': [dict(NumericID=7181, Name='ACTB', SourceId=7192, CloneSrcID=7191), dict(NumericID=7182, Name='GAPDH')],
    'tblPlateType': [dict(NumericID=7161, Name='384')],
    'tblPlate': [dict(NumericID=7171, Barcode='PL7171', Name='Plate one', NumWells=384, RecvDate=Date(2001, 3, 7),
                      PlateTypeID=7161)],
    'tblWell': [dict(WellId=1, PlateId=7171, GeneId=7182, PlateRow='A', PlateCol=1)],
    'tblKIVDesignType': [dict(NumericID=7121, Name='Standard')],
    'tblKIVDesign': [dict(NumericID=7131, Name='Design A', barcode='D7131', KivDesignTypeID=7121)],
    'tblKIVDesignPlateSource': [dict(NumericID=7211, Name='Source')],
    'tblKIVDesignPlate': [dict(NumericID=7201, LotNo='L1', PlateSrcID=7211)],
    'tblKIVDesignWell': [dict(GDPlateID=7201, GDWellID=1, PlateRow='B', PlateCol=2, GeneID=7181)],
    'tblKIVDesignElements': [dict(DesignID=7131, Location=1, GDPlateID=7201, GDWellID=1, PlateIndex=0)],
    'tblKIVDesignDtls': [dict(DesignID=7131, PlateIndex=0, GDPlateID=7201)],
    'tblBatchType': [dict(NumericID=7141, Name='Type B', DesignID=7131)],
    'tblBatch': [dict(NumericID=7151, Barcode='B7151', Name='Batch one', NumKIVs=1, Notes="It's ready",
                      BatchTypeID=7141)],
    'tblBatchDtls': [dict(BatchID=7151, PlateIndex=0, PlateID=7171)],
    'tblProbeType': [dict(NumericID=7101, Name='Total RNA')],
    'tblProbe': [dict(NumericID=7111, Barcode='P7111', Name='Liver', FluorescentLabel='Cy3',
                      Notes="O'Brien's\r\nsample", ProbeTypeID=7101, Tag=1),
                 dict(NumericID=7112, Barcode='P7112', Name='Kidney', FluorescentLabel='Cy5', Tag=0)],
    'tblKiv': [dict(NumericID=7221, Barcode='K7221', BatchID=7151, Probe1ID=7111, Probe2ID=7112, NumElements=2,
                    FabDate=Date(2001, 3, 7), ShipDate=Masked("'SHIPDATE'"))],
    'tblElement': [dict(KivID=7221, Location=1, PlateID=7171, PlateIndex=0, WellID=1),
                   dict(KivID=7221, Location=2, PlateID=7171, PlateIndex=0, WellID=1)],
})

FILES = {'inserts.log': inserts, 'outcomes.log': outcomes, 'notfound.log': notfound, 'info.kiv': info_kiv,
         'info.hst': info_hst, 'selective.dat': selective}

if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, text in FILES.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(text.encode('utf-8'))
