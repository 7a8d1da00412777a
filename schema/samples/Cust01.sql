-- Sample contents of the customer database Cust01, for trying the system
-- out along the production path: clone sources, genes, three 96-well
-- plates with their wells, an array design with its design plates, a print
-- batch with its plate group and four arrays (slides), samples, a
-- hybridization order per hybridized slide, groups, a gene tree and a
-- project tree, and in the production database the processing states and
-- attributes, grades, locations and tracking rows of those objects, and
-- the review codes and validation states a slide is released with. Plain
-- PostgreSQL, loaded into schema cust01 by scripts/run when the database
-- holds no genes yet; the id counters are moved past every id used here so
-- that new objects never collide with the samples. Barcodes are those the
-- system makes for the customer id "01": id, type character ("1" plate,
-- "2" slide, "3" sample, "4" array batch, "6" array design) and check
-- character, so that what it prints is what its selectors find. The set-up
-- step (ArrabelSetup) then makes the scans of the scanned slides and has
-- the analysis program analyse those with an analysis date, which fills
-- their elements, balance and quality figures.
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

-- The QC report finds a batch's control plate by its class (1) and this
-- type's name.
INSERT INTO tblPlateType (NumericID, Name, Description, Tag) VALUES
  (1, '96 Well', 'Standard 96-well plate', 0), (2, '384 Well', 'Standard 384-well plate', 0),
  (3, 'Control Plate V2.0', '96-well plate of ratio and auxiliary controls', 0);

INSERT INTO tblPlate (NumericID, Name, Barcode, GenerationDate, RecvDate, NumWells, Notes, PlateTypeID, Tag, Class, RecvState)
VALUES
  (1, 'Liver set 1', '011O0001', '2001-03-05 09:00', '2001-03-07 14:30', 96, 'First liver clone plate', 1, 0, 0, 0),
  (2, 'Liver set 2', '011V0002', '2001-03-05 09:10', '2001-03-07 14:30', 96, 'Second liver clone plate', 1, 0, 0, 0),
  (3, 'Controls', '01120003', '2001-03-06 11:00', '2001-03-08 10:00', 96, 'Housekeeping controls', 3, 0, 1, 0);

-- Every well of the three plates, row by row (A1 = well 1); each row of
-- twelve wells holds the twelve genes, so that every printed element has
-- a gene.
INSERT INTO tblWell (PlateID, WellID, GeneID, PCRStateID, PlateRow, PlateCol, Tag)
SELECT p, w, (w - 1) % 12 + 1, 0, chr(65 + (w - 1) / 12), (w - 1) % 12 + 1, 0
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
VALUES (1, 'March print', '014X0001', 1, 1, 2, 12, 12, 'First print run', 0, 4, '2001-03-09', '2001-03-12', 1, 1, 288);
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
  (1, '012R0001', 'Liver 1', 'Liver treated against control', 1, 1, 2, '2001-03-12', '2001-03-14 10:00', '2001-03-14 16:00', '2001-03-15 09:00', 288, 1, 0, 8, 0),
  (2, '012Y0002', 'Liver 2', 'Dye swap of Liver 1', 1, 2, 1, '2001-03-12', '2001-03-14 10:30', '2001-03-14 16:30', '2001-03-15 09:30', 288, 1, 0, 8, 0),
  (3, '01250003', 'Kidney 1', 'Kidney treated against control', 1, 3, 4, '2001-03-12', '2001-03-16 10:00', '2001-03-16 15:00', NULL, 288, 1, 0, 7, 0),
  (4, '012C0004', 'Spare', 'Printed, not hybridized', 1, NULL, NULL, '2001-03-12', NULL, NULL, NULL, 288, 1, 0, 5, 0);

-- Kinds of web links and a gene database to link to, kept with the
-- configuration database (the schema kivconfig).
INSERT INTO kivconfig.tblExtDBLinkTypes (NumericID, Name) VALUES (1, 'Gene'), (2, 'Sequence')
ON CONFLICT (NumericID) DO NOTHING;
INSERT INTO kivconfig.tblExternalDB (NumericID, LinkTypeID, Name, URLString, SearchTemplate, GeneColumns, ReadOnly, Notes, Tag)
VALUES (1, 1, 'NCBI Gene', 'https://www.ncbi.nlm.nih.gov/gene/', '?term=%s', 'Gene.Name', 0, 'Gene records by symbol', 0)
ON CONFLICT (NumericID) DO NOTHING;
UPDATE kivconfig.tblMaxValues SET NumWebLinks = GREATEST(NumWebLinks, 1);

-- Shared sort orders of the element display (configuration database).
INSERT INTO kivconfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES
  (1, 'Differential Expression', 1, 1, '0'), (2, 'Element Location', 1, 1, '0'), (3, 'Gene Name', 1, 1, '0')
ON CONFLICT (NumericID) DO NOTHING;
INSERT INTO kivconfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, FieldDesc, SortOrder) VALUES
  (1, 1, 'Element.CalibDiffExpr', 'Differential Expression', 'ASC/DESC'),
  (2, 1, 'Element.Location', 'Element Location', 'ASC'), (3, 1, 'Gene.Name', 'Gene Name', 'ASC')
ON CONFLICT DO NOTHING;
UPDATE kivconfig.tblMaxValues SET NumSortOrders = GREATEST(NumSortOrders, 3);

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
-- The first user may change the project (level 3), as the README says.
INSERT INTO tblProjectPrivilege (TreeID, UserID, Privilege, Tag) VALUES (1, 1, 3, 0);

-- The design's plates: the three clone plates as the design knows them
-- (lot numbers of the in-house source), their wells and the element
-- locations they feed, in the order the batch prints them.
INSERT INTO tblKivDesignPlateSource (NumericID, Name, Notes, Tag) VALUES (1, 'In-house library', 'Clone plates made here', 0);
INSERT INTO tblKivDesignPlate (NumericID, LotNo, PlateSrcID, Class, NumWells, NumClones, Tag) VALUES
  (1, 'LIV-0001', 1, 0, 96, 96, 0), (2, 'LIV-0002', 1, 0, 96, 96, 0), (3, 'CTL-0001', 1, 0, 96, 96, 0);
INSERT INTO tblKivDesignWell (GDPlateID, GDWellID, PlateRow, PlateCol, GeneID, Class, Tag)
SELECT p, w, chr(65 + (w - 1) / 12), (w - 1) % 12 + 1, (w - 1) % 12 + 1, 0, 0
FROM generate_series(1, 3) AS p, generate_series(1, 96) AS w;
INSERT INTO tblKivDesignDtls (DesignID, PlateIndex, GDPlateID, Tag) VALUES (1, 1, 1, 0), (1, 2, 2, 0), (1, 3, 3, 0);
INSERT INTO tblKivDesignElements (DesignID, Location, GDPlateID, GDWellID, PlateIndex, Tag)
SELECT 1, l, (l - 1) / 96 + 1, (l - 1) % 96 + 1, (l - 1) / 96 + 1, 0 FROM generate_series(1, 288) AS l;

-- The production database's side of the story (schema kivproduction):
-- the processing states of each kind (1 plate, 2 slide, 3 sample, 4 batch)
-- with the attributes their steps record, the array grades, storage
-- locations, the hybridization type and the production-tracking rows of
-- the sample objects. Slides 1 and 2 are hybridized, scanned and analysed
-- (the set-up analyses their scans), slide 3 is scanned and waits for its
-- analysis under an open hybridization order, slide 4 is ready to be
-- hybridized.
INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES
  (1, 1, 'Received', 1, 0), (16, 1, 'PCR Gel QC', 2, 1), (27, 1, 'RTA Gel QC', 3, 1),
  (0, 3, 'New', 1, 0), (2, 3, 'Submitted', 2, 0), (9, 3, 'Tissue', 3, 1), (12, 3, 'Probe', 4, 2),
  (13, 4, 'Arraying', 1, 2), (14, 4, 'Arrays Ordered', 2, 1), (26, 4, 'Arrays Created', 3, 1),
  (18, 4, 'Visual Grading', 4, 1), (19, 4, 'Inspection', 5, 0),
  (20, 4, 'Approve Grades', 6, 1), (21, 4, 'Validation', 7, 1),
  (5, 2, 'Fabricated', 1, 0), (24, 2, 'Ready To Hybridize', 2, 0), (23, 2, 'Hybridization Ordered', 3, 2),
  (6, 2, 'Hybridized', 4, 1), (7, 2, 'Scanned', 5, 1), (8, 2, 'Analyzed', 6, 1)
ON CONFLICT (StateID) DO NOTHING;
INSERT INTO kivproduction.tblStateGroup (StateID, GroupID, Name, DisplayOrder) VALUES
  (13, 1, 'Layout', 1), (13, 2, 'Order', 2)
ON CONFLICT DO NOTHING;
-- Data types: 0 text, 1 number, 2 date, 3 user name, 7 barcode.
INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, ReadOnly, DataType, Data, Required, DisplayOrder, GroupID) VALUES
  (1, 13, 'Kiv Design', 1, 1, NULL, 1, 1, 1), (2, 13, 'Tip Rows', 1, 1, '1', 1, 2, 1), (3, 13, 'Tip Cols', 1, 1, '2', 1, 3, 1),
  (4, 13, 'Rows Per Subarray', 1, 1, '12', 1, 4, 1), (5, 13, 'Cols Per Subarray', 1, 1, '12', 1, 5, 1),
  (6, 13, 'Ordered By', 1, 3, NULL, 1, 6, 2), (7, 13, 'Num KIVs Ordered', 1, 1, '4', 1, 7, 2),
  (8, 13, 'Notes', 1, 0, NULL, 0, 8, 2),
  (9, 7, 'Technician', 1, 3, NULL, 1, 1, NULL), (10, 7, 'Scan Date', 1, 2, NULL, 1, 2, NULL),
  (11, 8, 'Image Processing Date', 1, 2, NULL, 0, 1, NULL),
  (12, 6, 'Hybridization Date', 0, 2, NULL, 1, 1, NULL), (13, 6, 'Hybridized By', 0, 3, NULL, 1, 2, NULL),
  (14, 1, 'Received By', 0, 3, NULL, 1, 1, NULL), (15, 16, 'Gel Result', 0, 0, 'Pass', 0, 1, NULL),
  (16, 12, 'Labelled By', 0, 3, NULL, 1, 1, NULL), (17, 12, 'Label Date', 0, 2, NULL, 1, 2, NULL),
  -- The rest of the arrayer's order, which the plate group's job ticket prints.
  (18, 13, 'Rows of Arrays', 1, 1, '1', 1, 9, 1), (19, 13, 'Cols of Arrays', 1, 1, '1', 1, 10, 1),
  (20, 13, 'Prints Per Well', 1, 1, '1', 1, 11, 1),
  -- Who looked the graded arrays over before their grades are approved.
  (21, 19, 'Inspected By', 0, 3, NULL, 1, 1, NULL)
ON CONFLICT (AttributeID) DO NOTHING;
UPDATE kivproduction.tblMaxValues SET NumAttributes = GREATEST(NumAttributes, 21);
INSERT INTO kivproduction.tblQuality (Quality, Name, ObjectTypeID, DisplayOrder) VALUES
  (1, 'Grade A', 2, 1), (2, 'Grade B', 2, 2), (3, 'Reject', 2, 3)
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblLocations (Name, LocationID) VALUES ('Slide cabinet', 1), ('Freezer A', 2)
ON CONFLICT (LocationID) DO NOTHING;
INSERT INTO kivproduction.tblScanType (ScanTypeID, Name) VALUES (1, 'Two Colour') ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblHybType (HybTypeID, Name, ScanTypeID, AnalysisObjectID) VALUES
  (1, 'Two-colour hybridization', 1, 2)
ON CONFLICT DO NOTHING;

INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Barcode, Name, CurState, RecState, Received, Complete, Done, Quality, Tag)
SELECT '01', NumericID, Barcode, Name, 16, 1, RecvDate, RecvDate + interval '1 day', 1, 1, 0 FROM tblPlate
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Barcode, Name, CurState, RecState, Received, Complete, Done, Quality, Tag)
SELECT '01', NumericID, Barcode, Name, 12, 0, RecvDate, RecvDate + interval '1 day', 1, 1, 0 FROM tblProbe
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, Barcode, Name, CurState, RecState, ReqState, Received, Complete, Done, Tag)
VALUES ('01', 1, '014X0001', 'March print', 26, 13, 26, '2001-03-09', '2001-03-12', 1, 0)
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, Name, CurState, RecState, ReqState, Received, Complete, Done, Location, Quality, UsageCount, DatabaseName, Tag)
VALUES
  ('01', 1, '012R0001', 'Liver 1', 8, 5, 8, '2001-03-12', '2001-03-15 09:00', 1, 1, 1, 1, 'Cust01', 0),
  ('01', 2, '012Y0002', 'Liver 2', 8, 5, 8, '2001-03-12', '2001-03-15 09:30', 1, 1, 1, 1, 'Cust01', 0),
  ('01', 3, '01250003', 'Kidney 1', 7, 5, 8, '2001-03-12', NULL, 0, 1, 2, 1, 'Cust01', 0),
  ('01', 4, '012C0004', 'Spare', 24, 5, 23, '2001-03-12', NULL, 0, 1, 1, 0, 'Cust01', 0)
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, OrderedBy, OrderedDate, CommitDate, Contact, BillCode, Notes, OrderedBarcode)
VALUES
  ('01', 1, 1, 1, 2, 1, '2001-03-13', '2001-03-14', 'Liver study', 1, 'Treated against control', '012R0001'),
  ('01', 2, 1, 2, 1, 1, '2001-03-13', '2001-03-14', 'Liver study', 1, 'Dye swap', '012Y0002'),
  ('01', 3, 1, 3, 4, 1, '2001-03-15', '2001-03-16', 'Kidney study', NULL, 'Open order', '01250003')
ON CONFLICT DO NOTHING;

INSERT INTO kivproduction.tblBatchProcessing (NumericID, CustomerID, AttributeID, Value) VALUES
  (1, '01', 1, '1'), (1, '01', 2, '1'), (1, '01', 3, '2'), (1, '01', 4, '12'), (1, '01', 5, '12'),
  (1, '01', 6, 'admin'), (1, '01', 7, '4'), (1, '01', 8, 'First print run'), (1, '01', 18, '1'), (1, '01', 19, '1'),
  (1, '01', 20, '1')
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblKIVProcessing (NumericID, CustomerID, AttributeID, Value) VALUES
  (1, '01', 12, '03/14/2001 10:00:00'), (1, '01', 13, 'admin'), (1, '01', 9, 'admin'), (1, '01', 10, '03/14/2001 16:00:00'),
  (1, '01', 11, '03/15/2001 09:00:00'),
  (2, '01', 12, '03/14/2001 10:30:00'), (2, '01', 13, 'admin'), (2, '01', 9, 'admin'), (2, '01', 10, '03/14/2001 16:30:00'),
  (2, '01', 11, '03/15/2001 09:30:00'),
  (3, '01', 12, '03/16/2001 10:00:00'), (3, '01', 13, 'admin'), (3, '01', 9, 'admin'), (3, '01', 10, '03/16/2001 15:00:00')
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblPlateProcessing (NumericID, CustomerID, AttributeID, Value)
SELECT NumericID, '01', 14, 'admin' FROM tblPlate UNION ALL SELECT NumericID, '01', 15, 'Pass' FROM tblPlate
ON CONFLICT DO NOTHING;
INSERT INTO kivproduction.tblProbeProcessing (NumericID, CustomerID, AttributeID, Value)
SELECT NumericID, '01', 16, 'admin' FROM tblProbe UNION ALL SELECT NumericID, '01', 17, '03/02/2001' FROM tblProbe
ON CONFLICT DO NOTHING;

-- The quality thresholds the analysis checks each slide against (schema
-- kivstat): Direction 0 passes below HiThresh, 1 above LoThresh, 2 between.
INSERT INTO kivstat.tblQCThresh (Param, DisplayName, LoThresh, HiThresh, Direction, Prec)
SELECT v.* FROM (VALUES
  ('Balance Coefficient', 'Balance Coefficient', 0.5, 2.0, 2, 2),
  ('Cy3 Ave Bg', 'Cy3 Background', 0, 1000, 0, 0), ('Cy5 Ave Bg', 'Cy5 Background', 0, 1000, 0, 0),
  ('Cy3 SubAry Var', 'Cy3 Subarray Variation', 0, 1, 0, 2), ('Cy5 SubAry Var', 'Cy5 Subarray Variation', 0, 1, 0, 2)
) AS v WHERE NOT EXISTS (SELECT 1 FROM kivstat.tblQCThresh);

-- What a slide is reviewed and released with: the review states of the
-- slide status window (Type 0; Export 1 makes the slide an export
-- candidate, 0 keeps it back) and of the batch validation (Type 2), the
-- expression approvals, the scientific review and data QC codes of the
-- experiments and the validation states of wells. The order-status object
-- approves a batch, and releases its graded slides for hybridization, only
-- by the review code 33; any other code rejects the batch.
INSERT INTO kivstat.tblQCReview (NumericID, State, Type, Export) VALUES
  (1, 'Passed QC', 0, 1), (2, 'Failed QC', 0, 0), (3, 'Repeat Hybridization', 0, 0),
  (33, 'Batch Approved', 2, NULL), (12, 'Batch Rejected', 2, NULL)
ON CONFLICT (NumericID) DO NOTHING;
INSERT INTO kivstat.tblExpressionApproval (ExpressionApprovalID, Description) VALUES
  (1, 'Approved'), (2, 'Not Approved')
ON CONFLICT (ExpressionApprovalID) DO NOTHING;
INSERT INTO tblScientificReviewCodes (ScientificRevCodeId, Description) VALUES
  (1, 'Accepted'), (2, 'Accepted with comments'), (3, 'Repeat'), (4, 'Rejected');
INSERT INTO tblDataQCCodes (DataQCId, Description) VALUES (1, 'Passed'), (2, 'Passed with warnings'), (3, 'Failed');
INSERT INTO tblValidationStatus (NumericId, Name) VALUES
  (1, 'Not Validated'), (2, 'Validated (Self-Match)'), (3, 'Validation Failed');

-- The sample database is at the version its exports write: a transfer
-- package states 2.7.0 and refuses an older database.
UPDATE tblDBInfo SET Version = '2.7.0';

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
  NumGenes = GREATEST(NumGenes, 12), NumPlateTypes = GREATEST(NumPlateTypes, 3), NumPlates = GREATEST(NumPlates, 3),
  NumKivDesignTypes = GREATEST(NumKivDesignTypes, 1), NumKivDesigns = GREATEST(NumKivDesigns, 1),
  NumBatchTypes = GREATEST(NumBatchTypes, 1), NumBatches = GREATEST(NumBatches, 1),
  NumProbeTypes = GREATEST(NumProbeTypes, 2), NumProbes = GREATEST(NumProbes, 4), NumKivs = GREATEST(NumKivs, 4),
  NumGeneGroups = GREATEST(NumGeneGroups, 2), NumKivGroups = GREATEST(NumKivGroups, 1),
  NumGeneTrees = GREATEST(NumGeneTrees, 1), NumGeneTreeNodes = GREATEST(NumGeneTreeNodes, 3),
  NumObjectTrees = GREATEST(NumObjectTrees, 1), NumObjectTreeNodes = GREATEST(NumObjectTreeNodes, 1),
  NumKivDesignPlates = GREATEST(NumKivDesignPlates, 3);
