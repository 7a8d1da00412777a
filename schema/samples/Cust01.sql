-- Sample contents of the customer database Cust01, for trying the system
-- out: clone sources, genes, three 96-well plates with their wells, an array
-- design, a print batch, samples, slides, groups, a gene tree and a project
-- tree. Plain PostgreSQL, loaded into schema cust01 by scripts/run when the
-- database holds no genes yet; the id counters are moved past every id
-- used here so that new objects never collide with the samples. Barcodes
-- are those the system makes for the customer id "01": id, type character
-- ("1" plate, "2" slide, "3" sample, "4" array batch, "6" array design) and
-- check character, so that what it prints is what its selectors find.

INSERT INTO tblCloneSource (NumericID, Name, Tag) VALUES
  (1, 'IMAGE Consortium', 0), (2, 'In-house library', 0);

INSERT INTO tblGeneSource (NumericID, Tag, Name, Organism, Tissue, VectorName) VALUES
  (1, 0, 'Human liver cDNA', 'Homo sapiens', 'Liver', 'pT7T3D');

INSERT INTO tblGene (NumericID, Name, CloneID, CloneSrcID, AccessionNum, Description, Locus, SourceID, Tag) VALUES
  (1, 'ACTB', '1000101', 1, 'NM_001101', 'actin beta', '7p22.1', 1, 0),
  (2, 'GAPDH', '1000102', 1, 'NM_002046', 'glyceraldehyde-3-phosphate dehydrogenase', '12p13.31', 1, 0),
  (3, 'TP53', '1000103', 1, 'NM_000546', 'tumor protein p53', '17p13.1', 1, 0),
  (4, 'MYC', '1000104', 1, 'NM_002467', 'MYC proto-oncogene', '8q24.21', 1, 0),
  (5, 'EGFR', '1000105', 1, 'NM_005228', 'epidermal growth factor receptor', '7p11.2', 1, 0),
  (6, 'BRCA1', '1000106', 1, 'NM_007294', 'BRCA1 DNA repair associated', '17q21.31', 1, 0),
  (7, 'ALB', '1000107', 1, 'NM_000477', 'albumin', '4q13.3', 1, 0),
  (8, 'APOE', '1000108', 1, 'NM_000041', 'apolipoprotein E', '19q13.32', 1, 0),
  (9, 'CYP3A4', '2000201', 2, 'NM_017460', 'cytochrome P450 family 3 subfamily A member 4', '7q22.1', 1, 0),
  (10, 'TNF', '2000202', 2, 'NM_000594', 'tumor necrosis factor', '6p21.33', 1, 0),
  (11, 'IL6', '2000203', 2, 'NM_000600', 'interleukin 6', '7p15.3', 1, 0),
  (12, 'HBB', '2000204', 2, 'NM_000518', 'hemoglobin subunit beta', '11p15.4', 1, 0);

INSERT INTO tblPlateType (NumericID, Name, Description, Tag) VALUES
  (1, '96 Well', 'Standard 96-well plate', 0), (2, '384 Well', 'Standard 384-well plate', 0);

INSERT INTO tblPlate (NumericID, Name, Barcode, GenerationDate, RecvDate, NumWells, Notes, PlateTypeID, Tag, Class, RecvState)
VALUES
  (1, 'Liver set 1', '011O0001', '2001-03-05 09:00', '2001-03-07 14:30', 96, 'First liver clone plate', 1, 0, 0, 0),
  (2, 'Liver set 2', '011V0002', '2001-03-05 09:10', '2001-03-07 14:30', 96, 'Second liver clone plate', 1, 0, 0, 0),
  (3, 'Controls', '01120003', '2001-03-06 11:00', '2001-03-08 10:00', 96, 'Housekeeping controls', 1, 0, 0, 0);

-- Every well of the three plates, row by row (A1 = well 1); the first
-- twelve wells of each plate hold the twelve genes, the rest are empty.
INSERT INTO tblWell (PlateID, WellID, GeneID, PCRStateID, PlateRow, PlateCol, Tag)
SELECT p, w, CASE WHEN w <= 12 THEN w END, 0, chr(65 + (w - 1) / 12), (w - 1) % 12 + 1, 0
FROM generate_series(1, 3) AS p, generate_series(1, 96) AS w;

INSERT INTO tblKivDesignType (NumericID, Name, Description, Tag) VALUES (1, 'Standard', 'Standard array design', 0);
INSERT INTO tblKivDesign (NumericID, Barcode, Name, ShortName, KivDesignTypeID, Description, RowsperSubArray,
                          ColsperSubArray, NumTips, TipRows, TipCols, PrintsPerWell, NumElements, Status, PlateTypeID,
                          RowsOfArrays, ColsOfArrays, Tag)
VALUES (1, '01630001', 'Liver 288', 'LIV288', 1, 'Three liver plates, one print per well', 12, 12, 2, 1, 2, 1, 288, 1, 1,
        1, 1, 0);

INSERT INTO tblBatchType (NumericID, Name, DesignID, Description, Tag) VALUES
  (1, 'Liver 288 print', 1, 'Prints of the Liver 288 design', 0);
INSERT INTO tblBatch (NumericID, Name, Barcode, BatchTypeID, TipRows, TipCols, RowsPerArray, ColsPerArray, Notes, Tag,
                      NumKIVs, OrderDate, ReadyDate, RowsOfArrays, ColsOfArrays, NumElements)
VALUES (1, 'March print', '014X0001', 1, 1, 2, 12, 24, 'First print run', 0, 4, '2001-03-09', '2001-03-12', 1, 1, 288);
INSERT INTO tblBatchDtls (BatchID, PlateID, PlateIndex, Tag) VALUES (1, 1, 1, 0), (1, 2, 2, 0), (1, 3, 3, 0);

INSERT INTO tblProbeType (NumericID, Name, Description, Tag) VALUES
  (1, 'Total RNA', 'Total RNA sample', 0), (2, 'mRNA', 'Poly-A RNA sample', 0);
INSERT INTO tblAmplificationType (NumericID, Name, Description) VALUES (1, 'None', 'Not amplified'), (2, 'T7', 'T7 amplification');
INSERT INTO tblProbe (NumericID, Barcode, Name, Notes, FluorescentLabel, TissueSource, GenerationDate, RecvDate,
                      ProbeTypeID, AmpTypeID, Organ, Sex, Species, Tag, RecvState, Class)
VALUES
  (1, '013U0001', 'Liver control', 'Pooled normal liver', 'Cy3', 'Biopsy', '2001-03-01', '2001-03-02', 1, 1, 'Liver', 'Female', 'Homo sapiens', 0, 0, 0),
  (2, '01310002', 'Liver treated', 'Liver after 24 h treatment', 'Cy5', 'Biopsy', '2001-03-01', '2001-03-02', 1, 2, 'Liver', 'Female', 'Homo sapiens', 0, 0, 0),
  (3, '01380003', 'Kidney control', 'Pooled normal kidney', 'Cy3', 'Autopsy', '2001-03-03', '2001-03-04', 2, 1, 'Kidney', 'Male', 'Homo sapiens', 0, 0, 0),
  (4, '013F0004', 'Kidney treated', 'Kidney after 24 h treatment', 'Cy5', 'Autopsy', '2001-03-03', '2001-03-04', 2, 2, 'Kidney', 'Male', 'Homo sapiens', 0, 0, 0);

INSERT INTO tblKIV (NumericID, Barcode, Name, Notes, BatchID, Probe1ID, Probe2ID, FabDate, HybDate, ScanDate, AnalyzeDate,
                    NumElements, Active, Class, ShipState, Tag)
VALUES
  (1, '012R0001', 'Liver 1', 'Liver treated against control', 1, 1, 2, '2001-03-12', '2001-03-14 10:00', '2001-03-14 16:00', '2001-03-15 09:00', 288, 1, 0, 0, 0),
  (2, '012Y0002', 'Liver 2', 'Dye swap of Liver 1', 1, 2, 1, '2001-03-12', '2001-03-14 10:30', '2001-03-14 16:30', '2001-03-15 09:30', 288, 1, 0, 0, 0),
  (3, '01250003', 'Kidney 1', 'Kidney treated against control', 1, 3, 4, '2001-03-12', '2001-03-16 10:00', '2001-03-16 15:00', NULL, 288, 1, 0, 0, 0),
  (4, '012C0004', 'Spare', 'Printed, not hybridized', 1, NULL, NULL, '2001-03-12', NULL, NULL, NULL, 288, 1, 0, 0, 0);

-- Kinds of web links and a gene database to link to, kept with the
-- configuration database (the schema kivconfig).
INSERT INTO kivconfig.tblExtDBLinkTypes (NumericID, Name) VALUES (1, 'Gene'), (2, 'Sequence')
ON CONFLICT (NumericID) DO NOTHING;
INSERT INTO kivconfig.tblExternalDB (NumericID, LinkTypeID, Name, URLString, SearchTemplate, GeneColumns, ReadOnly, Notes, Tag)
VALUES (1, 1, 'NCBI Gene', 'https://www.ncbi.nlm.nih.gov/gene/', '?term=%s', 'Gene.Name', 0, 'Gene records by symbol', 0)
ON CONFLICT (NumericID) DO NOTHING;
UPDATE kivconfig.tblMaxValues SET NumWebLinks = GREATEST(NumWebLinks, 1);

-- Groups belong to the first user (1) and are shared.
INSERT INTO tblGeneGroup (NumericID, Name, OwnerID, Shared, Tag) VALUES (1, 'Housekeeping', 1, 1, 0), (2, 'Liver panel', 1, 1, 0);
INSERT INTO tblGeneGroupDtls (GeneID, GeneGroupID, Tag) VALUES (1, 1, 0), (2, 1, 0), (7, 2, 0), (8, 2, 0), (9, 2, 0);
INSERT INTO tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment, Notes, Tag) VALUES (1, 'Liver study', 1, 1, 0, 'Both liver slides', 0);
INSERT INTO tblKivGroupDtls (KivID, KivGroupID, KIVIndex, Tag) VALUES (1, 1, 1, 0), (2, 1, 2, 0);

INSERT INTO tblGeneTree (NumericId, Name, Type, MaxDepth, Tag) VALUES (1, 'Function', 'G', 2, 0);
INSERT INTO tblGeneTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID, Tag) VALUES
  (1, 'Metabolism', 'Metabolic enzymes and carriers', 'Metabolism', 1, 0),
  (2, 'Signalling', 'Signalling and immune response', 'Signalling', 1, 0),
  (3, 'Cytokines', 'Secreted signalling proteins', 'Signalling\Cytokines', 1, 0);
INSERT INTO tblGeneTreeNodeDtls (GeneId, NodeId) VALUES (2, 1), (7, 1), (8, 1), (9, 1), (5, 2), (10, 3), (11, 3);

INSERT INTO tblObjectTree (NumericID, Name, Type, tag, MaxDepth, Shared) VALUES (1, 'Liver project', 'P', 0, 2, 1);
INSERT INTO tblObjectTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID, Tag) VALUES
  (1, 'Treatment study', 'Treated against control', 'Treatment study', 1, 0);
INSERT INTO tblProjectPrivilege (TreeID, UserID, Privilege, Tag) VALUES (1, 1, 1, 0);

-- Change stamps: created by the first user when the samples were made.
INSERT INTO tblGeneStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
SELECT NumericID, 1, 1, '2001-03-01', 1, '2001-03-01', 0 FROM tblGene;
INSERT INTO tblPlateStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
SELECT NumericID, 1, 1, '2001-03-05', 1, '2001-03-05', 0 FROM tblPlate;
INSERT INTO tblProbeStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
SELECT NumericID, 1, 1, '2001-03-01', 1, '2001-03-01', 0 FROM tblProbe;
INSERT INTO tblKivStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
SELECT NumericID, 1, 1, '2001-03-12', 1, '2001-03-12', 0 FROM tblKIV;
INSERT INTO tblBatchStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
VALUES (1, 1, 1, '2001-03-09', 1, '2001-03-09', 0);
INSERT INTO tblKivDesignStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
VALUES (1, 1, 1, '2001-03-08', 1, '2001-03-08', 0);
INSERT INTO tblGeneGroupStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
SELECT NumericID, 1, 1, '2001-03-01', 1, '2001-03-01', 0 FROM tblGeneGroup;
INSERT INTO tblGeneTreeStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
VALUES (1, 1, 1, '2001-03-01', 1, '2001-03-01', 0);
INSERT INTO tblGeneTreeNodeStats (NumericID, CustomerSite, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)
SELECT NumericId, 1, 1, '2001-03-01', 1, '2001-03-01', 0 FROM tblGeneTreeNode;

UPDATE tblMaxValues SET
  NumCloneSources = GREATEST(NumCloneSources, 2), NumSources = GREATEST(NumSources, 1),
  NumGenes = GREATEST(NumGenes, 12), NumPlateTypes = GREATEST(NumPlateTypes, 2), NumPlates = GREATEST(NumPlates, 3),
  NumKivDesignTypes = GREATEST(NumKivDesignTypes, 1), NumKivDesigns = GREATEST(NumKivDesigns, 1),
  NumBatchTypes = GREATEST(NumBatchTypes, 1), NumBatches = GREATEST(NumBatches, 1),
  NumProbeTypes = GREATEST(NumProbeTypes, 2), NumProbes = GREATEST(NumProbes, 4), NumKivs = GREATEST(NumKivs, 4),
  NumGeneGroups = GREATEST(NumGeneGroups, 2), NumKivGroups = GREATEST(NumKivGroups, 1),
  NumGeneTrees = GREATEST(NumGeneTrees, 1), NumGeneTreeNodes = GREATEST(NumGeneTreeNodes, 3),
  NumObjectTrees = GREATEST(NumObjectTrees, 1), NumObjectTreeNodes = GREATEST(NumObjectTreeNodes, 1);
