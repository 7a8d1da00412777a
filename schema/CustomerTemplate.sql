-- The customer database template: the laboratory objects of one site and
-- their element data. Every customer database is made from it (the
-- harness loads it as Cust01 and as KIVStore, the store site's database
-- of customer id "02").
--
-- Loaded into the schema that the connect string's "DATABASE=" selects;
-- every statement can run again on a loaded schema without effect.

-- Id counters: one row, one column per kind ("Num" and the kind's
-- plural), each the last id given out; the unique index on a constant
-- keeps the row single. The transfer carries NumPlates, NumKivs,
-- NumBatches, NumPlateTypes, NumBatchTypes, NumKIVDesigns,
-- NumKIVDesignTypes, NumObjectTrees and NumObjectTreeNodes by name.
CREATE TABLE IF NOT EXISTS tblMaxValues (
  NumGeneGroups integer NOT NULL DEFAULT 0,
  NumBatches integer NOT NULL DEFAULT 0,
  NumProbeGroups integer NOT NULL DEFAULT 0,
  NumKivGroups integer NOT NULL DEFAULT 0,
  NumPlates integer NOT NULL DEFAULT 0,
  NumProbes integer NOT NULL DEFAULT 0,
  NumGenes integer NOT NULL DEFAULT 0,
  NumCloneSources integer NOT NULL DEFAULT 0,
  NumSources integer NOT NULL DEFAULT 0,
  NumBatchTypes integer NOT NULL DEFAULT 0,
  NumPlateTypes integer NOT NULL DEFAULT 0,
  NumProbeTypes integer NOT NULL DEFAULT 0,
  NumKivDesignTypes integer NOT NULL DEFAULT 0,
  NumProbeBatches integer NOT NULL DEFAULT 0,
  NumKivs integer NOT NULL DEFAULT 0,
  NumKivDesigns integer NOT NULL DEFAULT 0,
  NumKivDesignPlates integer NOT NULL DEFAULT 0,
  NumObjectTrees integer NOT NULL DEFAULT 0,
  NumObjectTreeNodes integer NOT NULL DEFAULT 0,
  NumAnnotations integer NOT NULL DEFAULT 0,
  NumGeneTrees integer NOT NULL DEFAULT 0,
  NumGeneTreeNodes integer NOT NULL DEFAULT 0,
  NumBULKROWs integer NOT NULL DEFAULT 0,
  NumSQLs integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tblDBInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDBInfo_one_row ON tblDBInfo ((true));
INSERT INTO tblDBInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;

-- Change stamps: one row per object in the table of its kind ("Stats"
-- after the main table's name), all of one shape. UpdatedTime is the
-- stamp proper; the edit check compares it to the millisecond, as
-- timestamp(3) keeps it. Tag: 1 candidate for release, -1 being
-- processed for release, 0 or NULL neither. Stamp rows are written by
-- the object's own transaction after (or without) the object row, so
-- there is no foreign key to the object.
CREATE TABLE IF NOT EXISTS tblBatchStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblGeneGroupStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblGeneStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblGeneTreeNodeStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblGeneTreeStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblKivDesignStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblKivGroupStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
-- The slide's stamp row is also where the export status, QC review and
-- approval, grader and grading date of a slide are kept; those columns
-- are added by the code that keeps them.
CREATE TABLE IF NOT EXISTS tblKivStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblObjectTreeNodeStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblObjectTreeStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblPlateStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblProbeBatchStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblProbeGroupStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);
CREATE TABLE IF NOT EXISTS tblProbeStats (
  NumericID integer PRIMARY KEY,
  CustomerSite integer,
  CreatedBy integer,
  CreatedTime timestamp(3),
  UpdatedBy integer,
  UpdatedTime timestamp(3),
  Tag integer,
  CurrentRelease integer,
  InitialRelease integer
);

-- Sample amplification kinds; 0 in tblProbe means none.
CREATE TABLE IF NOT EXISTS tblAmplificationType (
  NumericID integer PRIMARY KEY,
  Name citext,
  Description citext
);

-- Array batches (plate groups). Ids from NumBatches; the newest batch of a type
-- is MAX(NumericID). Widths as the export file carries them (BatchTypeID 16-bit).
-- The barcode is looked up as unique; it is not written when a group is made,
-- and imports may bring a row whose barcode another id held, so the look-up
-- index is not unique.
CREATE TABLE IF NOT EXISTS tblBatch (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 25),
  Barcode citext CHECK (char_length(Barcode) <= 10),
  BatchTypeID smallint,
  TipRows smallint,
  TipCols smallint,
  RowsPerArray smallint,
  ColsPerArray smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  Tag smallint,
  NumKIVs smallint,
  OrderDate timestamp(3),
  ReadyDate timestamp(3),
  RowsOfArrays smallint,
  ColsOfArrays smallint,
  NumElements integer
);
CREATE INDEX IF NOT EXISTS tblBatch_Barcode ON tblBatch (Barcode);
CREATE INDEX IF NOT EXISTS tblBatch_BatchTypeID ON tblBatch (BatchTypeID);
-- The lists by id (nulls first, as above; the key's own index sorts them last).
CREATE INDEX IF NOT EXISTS tblBatch_NumericID_Ordered ON tblBatch (NumericID NULLS FIRST);

-- The plates of a batch by position; a plate may stand at two positions.
CREATE TABLE IF NOT EXISTS tblBatchDtls (
  BatchID integer NOT NULL,
  PlateID integer,
  PlateIndex smallint NOT NULL,
  Tag smallint,
  PRIMARY KEY (BatchID, PlateIndex)
);
CREATE INDEX IF NOT EXISTS tblBatchDtls_PlateID ON tblBatchDtls (PlateID);
-- A batch's plates in their order (nulls first, as above).
CREATE INDEX IF NOT EXISTS tblBatchDtls_PlateIndex_Ordered ON tblBatchDtls (BatchID, PlateIndex NULLS FIRST);

-- Batch (slide) types; ids from NumBatchTypes, 0 and below built in. NumericID is
-- 16-bit as the export file carries it. DesignID NULL for no design.
CREATE TABLE IF NOT EXISTS tblBatchType (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  DesignID integer,
  Description citext CHECK (char_length(Description) <= 255),
  Tag smallint
);

-- Slide biologics status codes (tblKIV.BiologicsStatusId); no row gives 'For Review'.
CREATE TABLE IF NOT EXISTS tblBiologicsStatusCodes (
  BiologicsStatusId integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255)
);

-- Bulk export runs; ids from NumBULKROWs. ExperimentName is not unique: a
-- merged run reuses the name. The widths of ExportFiles, ExperimentID and
-- Version are not stated; they take the widths of the texts written there
-- (a folder path, 'e' and an id, a tblDBInfo version).
CREATE TABLE IF NOT EXISTS tblBULKROWExport (
  ExportID integer PRIMARY KEY,
  ExportDate timestamp(3),
  ExportState integer,
  ExportFiles citext CHECK (char_length(ExportFiles) <= 255),
  ExperimentName citext CHECK (char_length(ExperimentName) <= 50),
  ExperimentID citext CHECK (char_length(ExperimentID) <= 50),
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE INDEX IF NOT EXISTS tblBULKROWExport_ExperimentName ON tblBULKROWExport (ExperimentName);

-- The slides whose hybridization file a bulk export wrote; a row per slide written.
CREATE TABLE IF NOT EXISTS tblBULKROWExportDtls (
  ExportID integer,
  KivID integer
);
CREATE INDEX IF NOT EXISTS tblBULKROWExportDtls_ExportID_KivID ON tblBULKROWExportDtls (ExportID, KivID);

-- Clone sources; ids from NumCloneSources. Names are unique without regard to
-- case by the dialog's check and the import's look-up; the table does not
-- refuse, since imports look up before they insert.
CREATE TABLE IF NOT EXISTS tblCloneSource (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblCloneSource_Name ON tblCloneSource (Name);

-- Data QC codes. The experiment stores the 1-based position of the chosen code
-- in the unordered list, so the rows keep their insertion order: no key is
-- added that could reorder a plain SELECT.
CREATE TABLE IF NOT EXISTS tblDataQCCodes (
  DataQCId integer,
  Description citext
);

-- Element (spot) values of a slide, one row per (KivID, Location): updates
-- address an element by that pair and a slide's rows are replaced as a whole.
-- Widths as the export file carries them. Position is written only by the
-- layout import and Confidence and Variance only by the combination of slides,
-- so all three accept NULL. Variance holds the truncated standard deviation
-- (an integer, as stored).
CREATE TABLE IF NOT EXISTS tblElement (
  WellID smallint,
  Location integer NOT NULL,
  PlateID integer,
  PlateIndex smallint,
  KivID integer NOT NULL,
  P1Signal integer,
  P1STB smallint,
  P1Coverage smallint,
  P2Signal integer,
  P2STB smallint,
  P2Coverage smallint,
  P2CalibSignal integer,
  DiffExpr smallint,
  CalibDiffExpr smallint,
  Type smallint,
  Valid smallint,
  Position integer,
  Tag smallint,
  Confidence integer,
  Variance integer,
  PRIMARY KEY (KivID, Location)
);
CREATE INDEX IF NOT EXISTS tblElement_PlateID_WellID ON tblElement (PlateID, WellID);

-- Experiment properties of a project-tree node, one row per node; inserted with
-- NodeId alone when the node's sheet first opens. DataQCId and
-- ScientificRevCodeId are 1-based positions in the code lists.
CREATE TABLE IF NOT EXISTS tblExperiment (
  NodeId integer PRIMARY KEY,
  DataQCId integer,
  DataQCDescription citext CHECK (char_length(DataQCDescription) <= 255),
  ScientificRevCodeId integer,
  ScientificRevCodeDescription citext CHECK (char_length(ScientificRevCodeDescription) <= 255),
  Description citext CHECK (char_length(Description) <= 255),
  Tag smallint
);

-- Genes; ids from NumGenes, negative ids are protected, 0 is the blank gene.
-- Widths as the export file carries them (SourceID, CloneSrcID, DefaultLinkID
-- 16-bit). The clone key (CloneID, CloneSrcID) is kept unique by the gene
-- record's check before insert, not by the table: imports and the blank gene
-- may carry an empty clone key twice.
CREATE TABLE IF NOT EXISTS tblGene (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255),
  CloneID citext CHECK (char_length(CloneID) <= 20),
  CloneSrcID smallint,
  AccessionNum citext CHECK (char_length(AccessionNum) <= 40),
  Description citext CHECK (char_length(Description) <= 255),
  AlternateName citext CHECK (char_length(AlternateName) <= 200),
  QuorvaneCloneID citext CHECK (char_length(QuorvaneCloneID) <= 10),
  Locus citext CHECK (char_length(Locus) <= 100),
  KeyWords citext CHECK (char_length(KeyWords) <= 200),
  GeneFamilies citext CHECK (char_length(GeneFamilies) <= 100),
  Comments citext CHECK (char_length(Comments) <= 255),
  ReferenceID citext CHECK (char_length(ReferenceID) <= 80),
  SourceID smallint,
  DataSource citext CHECK (char_length(DataSource) <= 40),
  Tag smallint,
  DefaultLinkID smallint
);
-- Ascending lists sort nulls first, as the original server does (the SQL
-- layer adds NULLS FIRST, and NULLS LAST to descending ones): the indexes on
-- the columns lists are ordered by keep that order, so that they serve the
-- order as well as the look-ups, read forwards or backwards. The plain
-- indexes of older databases give way to them.
DROP INDEX IF EXISTS tblGene_CloneID_CloneSrcID;
DROP INDEX IF EXISTS tblGene_Name;
DROP INDEX IF EXISTS tblGene_AccessionNum;
CREATE INDEX IF NOT EXISTS tblGene_CloneID_Ordered ON tblGene (CloneID NULLS FIRST, CloneSrcID NULLS FIRST);
CREATE INDEX IF NOT EXISTS tblGene_Name_Ordered ON tblGene (Name NULLS FIRST);
CREATE INDEX IF NOT EXISTS tblGene_AccessionNum_Ordered ON tblGene (AccessionNum NULLS FIRST);

-- Further gene data, at most one row per gene (inserted with GeneID only, then
-- updated). Exons is 25 characters in the export file but 255 where the code
-- writes it; the wider serves both. Web-link templates may name further columns
-- of this table (tblExternalDB.GeneColumns); they are not named anywhere, so
-- none is added here.
CREATE TABLE IF NOT EXISTS tblGeneAdvInfo (
  GeneID integer PRIMARY KEY,
  Exons citext CHECK (char_length(Exons) <= 255),
  Introns citext CHECK (char_length(Introns) <= 255),
  StartSite citext CHECK (char_length(StartSite) <= 100),
  Phenotypes citext CHECK (char_length(Phenotypes) <= 255),
  IsPutative citext CHECK (char_length(IsPutative) <= 1),
  PutativeId citext CHECK (char_length(PutativeId) <= 40),
  GeneEvidence citext CHECK (char_length(GeneEvidence) <= 255),
  IsPseudo citext CHECK (char_length(IsPseudo) <= 1),
  Tag smallint
);

-- Gene groups; ids from NumGeneGroups. NumericID is 16-bit as the export file
-- carries it (other readers take group ids as 32-bit values, which holds
-- every 16-bit id). Names are unique without regard to case by the dialog's
-- check.
CREATE TABLE IF NOT EXISTS tblGeneGroup (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 25),
  OwnerID integer,
  Shared integer,
  Tag smallint
);
-- Ordered by name in the lists (nulls first, as above).
DROP INDEX IF EXISTS tblGeneGroup_Name;
CREATE INDEX IF NOT EXISTS tblGeneGroup_Name_Ordered ON tblGeneGroup (Name NULLS FIRST);

-- Genes of a gene group. Adding a gene that is already in the group must be
-- refused by the database, so the pair is the key.
CREATE TABLE IF NOT EXISTS tblGeneGroupDtls (
  GeneID integer NOT NULL,
  GeneGroupID smallint NOT NULL,
  Tag smallint,
  PRIMARY KEY (GeneGroupID, GeneID)
);
CREATE INDEX IF NOT EXISTS tblGeneGroupDtls_GeneID ON tblGeneGroupDtls (GeneID);

-- Gene (library) sources; ids from NumSources. NumericID is 16-bit as the
-- export file carries it. Names are kept unique by the dialog and the imports'
-- look-up.
CREATE TABLE IF NOT EXISTS tblGeneSource (
  NumericID smallint PRIMARY KEY,
  Tag smallint,
  Name citext CHECK (char_length(Name) <= 50),
  SecondaryID citext CHECK (char_length(SecondaryID) <= 25),
  Organism citext CHECK (char_length(Organism) <= 100),
  Sex citext CHECK (char_length(Sex) <= 6),
  Organ citext CHECK (char_length(Organ) <= 100),
  Tissue citext CHECK (char_length(Tissue) <= 100),
  Strain citext CHECK (char_length(Strain) <= 100),
  Stage citext CHECK (char_length(Stage) <= 100),
  CellLine citext CHECK (char_length(CellLine) <= 25),
  CellType citext CHECK (char_length(CellType) <= 25),
  Host citext CHECK (char_length(Host) <= 100),
  VectorName citext CHECK (char_length(VectorName) <= 50),
  VectorType citext CHECK (char_length(VectorType) <= 25),
  RstEnz1 citext CHECK (char_length(RstEnz1) <= 25),
  RstEnz2 citext CHECK (char_length(RstEnz2) <= 25),
  Notes citext CHECK (char_length(Notes) <= 200)
);
CREATE INDEX IF NOT EXISTS tblGeneSource_Name ON tblGeneSource (Name);

-- Gene hierarchies; ids from NumGeneTrees, negative trees reach genes through
-- sequence hits. Type is the tree's digit ('1' to '9'), the first character of
-- every FullNodeLabel of the tree. The text columns are read as text
-- of no stated width; Name takes the 255 of the other object names.
CREATE TABLE IF NOT EXISTS tblGeneTree (
  NumericId integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255),
  Type citext CHECK (char_length(Type) <= 1),
  MaxDepth integer,
  Tag smallint
);

-- Gene hierarchy nodes; ids from NumGeneTreeNodes. A subtree is every node
-- whose FullNodeLabel begins with the node's (LIKE 'label%'), hence the index.
-- The label widths are not stated; 255 holds the deepest path the tree allows.
CREATE TABLE IF NOT EXISTS tblGeneTreeNode (
  NumericId integer PRIMARY KEY,
  NodeLabel citext CHECK (char_length(NodeLabel) <= 255),
  Description citext CHECK (char_length(Description) <= 255),
  FullNodeLabel citext CHECK (char_length(FullNodeLabel) <= 255),
  TreeID integer,
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblGeneTreeNode_TreeID ON tblGeneTreeNode (TreeID);
CREATE INDEX IF NOT EXISTS tblGeneTreeNode_FullNodeLabel ON tblGeneTreeNode (FullNodeLabel);

-- Genes placed under a gene hierarchy node; a node's rows are rewritten as a
-- whole and duplicates are refused by the window.
CREATE TABLE IF NOT EXISTS tblGeneTreeNodeDtls (
  GeneId integer NOT NULL,
  NodeId integer NOT NULL,
  PRIMARY KEY (NodeId, GeneId)
);
CREATE INDEX IF NOT EXISTS tblGeneTreeNodeDtls_GeneId ON tblGeneTreeNodeDtls (GeneId);

-- Slides (arrays); ids from NumKivs. Widths as the export file carries them
-- (CalibGeneGroupID 16-bit, ShipState, Class and Active small). CalibCoeff and
-- MinSTB are read as decimal by one reader and as float by another: real, as the
-- export file binds them. The slide's adjustment settings and calibration mode
-- have no columns yet; the code that keeps them adds them.
CREATE TABLE IF NOT EXISTS tblKIV (
  NumericID integer PRIMARY KEY,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext,
  Notes citext CHECK (char_length(Notes) <= 255),
  BatchID integer,
  Probe1ID integer,
  Probe2ID integer,
  FabDate timestamp(3),
  HybDate timestamp(3),
  ScanDate timestamp(3),
  AnalyzeDate timestamp(3),
  ShipDate timestamp(3),
  NumElements integer,
  Active smallint,
  Class smallint,
  ShipState smallint,
  Tag smallint,
  CalibGeneGroupID smallint,
  ValidElements integer,
  AvgElementSize smallint,
  CalibCoeff real,
  MinSTB real,
  MinCoverage smallint,
  STBMultiplier real,
  QCReviewID integer,
  BiologicsStatusId integer,
  TechnologyTypeID integer,
  TechnologyRelease integer,
  Variance double precision,
  Confidence integer,
  CombinationGroupID integer,
  NumCombinedItems integer,
  CombinationMethodID integer,
  KivVarianceMethodID integer,
  KivConfidenceMethodID integer,
  ElementConfidenceMethodID integer,
  Probe1Cutoff integer
);
CREATE INDEX IF NOT EXISTS tblKIV_Barcode ON tblKIV (Barcode);
CREATE INDEX IF NOT EXISTS tblKIV_BatchID ON tblKIV (BatchID);
-- The lists by id (nulls first, as above).
CREATE INDEX IF NOT EXISTS tblKIV_NumericID_Ordered ON tblKIV (NumericID NULLS FIRST);

-- Array designs; ids from NumKivDesigns. Name and ShortName are kept unique by
-- the design dialog. Status NULL means no status (the list shows -1 as blank).
CREATE TABLE IF NOT EXISTS tblKivDesign (
  NumericID integer PRIMARY KEY,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 50),
  ShortName citext CHECK (char_length(ShortName) <= 10),
  KivDesignTypeID smallint,
  Description citext CHECK (char_length(Description) <= 255),
  RowsperSubArray smallint,
  ColsperSubArray smallint,
  NumTips smallint,
  TipRows smallint,
  TipCols smallint,
  PrintsPerWell smallint,
  NumElements integer,
  Status smallint,
  PlateTypeID smallint,
  RowsOfArrays smallint,
  ColsOfArrays smallint,
  Tag smallint,
  MaxBatchtypeVersion integer
);
CREATE INDEX IF NOT EXISTS tblKivDesign_Name ON tblKivDesign (Name);

-- The design plates of a design by position (one row per position).
CREATE TABLE IF NOT EXISTS tblKivDesignDtls (
  DesignID integer NOT NULL,
  PlateIndex smallint NOT NULL,
  GDPlateID integer,
  Tag smallint,
  PRIMARY KEY (DesignID, PlateIndex)
);
CREATE INDEX IF NOT EXISTS tblKivDesignDtls_GDPlateID ON tblKivDesignDtls (GDPlateID);

-- Which design well feeds each element location of a design. One row per
-- location and design is expected, but the readers keep the first of a
-- repeated location, so (DesignID, Location) is indexed, not enforced.
CREATE TABLE IF NOT EXISTS tblKivDesignElements (
  DesignID integer,
  Location integer,
  GDPlateID integer,
  GDWellID smallint,
  PlateIndex smallint,
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblKivDesignElements_DesignID_Location ON tblKivDesignElements (DesignID, Location);
CREATE INDEX IF NOT EXISTS tblKivDesignElements_GDPlateID_GDWellID ON tblKivDesignElements (GDPlateID, GDWellID);

-- Design plates; ids from NumKivDesignPlates. (LotNo, PlateSrcID) identifies a
-- design plate for the look-ups.
CREATE TABLE IF NOT EXISTS tblKivDesignPlate (
  NumericID integer PRIMARY KEY,
  LotNo citext CHECK (char_length(LotNo) <= 20),
  PlateSrcID smallint,
  Class smallint,
  NumWells smallint,
  NumClones smallint,
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblKivDesignPlate_LotNo_PlateSrcID ON tblKivDesignPlate (LotNo, PlateSrcID);

-- Sources of design plates; NumericID is 16-bit as the export file carries it.
CREATE TABLE IF NOT EXISTS tblKivDesignPlateSource (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  Notes citext CHECK (char_length(Notes) <= 255),
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblKivDesignPlateSource_Name ON tblKivDesignPlateSource (Name);

-- Array design types; ids from NumKivDesignTypes.
CREATE TABLE IF NOT EXISTS tblKivDesignType (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  Description citext CHECK (char_length(Description) <= 255),
  Tag smallint
);

-- Wells of a design plate. PlateRow is VARCHAR(2) in the export file while
-- tblWell has CHAR(2); as citext both read the same.
CREATE TABLE IF NOT EXISTS tblKivDesignWell (
  GDPlateID integer NOT NULL,
  GDWellID smallint NOT NULL,
  PlateRow citext CHECK (char_length(PlateRow) <= 2),
  PlateCol integer,
  GeneID integer,
  Class smallint,
  Tag smallint,
  PRIMARY KEY (GDPlateID, GDWellID)
);
CREATE INDEX IF NOT EXISTS tblKivDesignWell_GeneID ON tblKivDesignWell (GeneID);

-- Slide groups; ids from NumKivGroups. NumericID is 16-bit as the export file
-- carries it. Names are unique without regard to case by the dialog's check.
CREATE TABLE IF NOT EXISTS tblKivGroup (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 25),
  OwnerID integer,
  Shared integer,
  Experiment smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  Tag smallint
);
-- Ordered by name in the lists (nulls first, as above).
DROP INDEX IF EXISTS tblKivGroup_Name;
CREATE INDEX IF NOT EXISTS tblKivGroup_Name_Ordered ON tblKivGroup (Name NULLS FIRST);

-- Slides of a slide group with their place in a time series. A slide already
-- in the group must be refused by the database, so the pair is the key.
CREATE TABLE IF NOT EXISTS tblKivGroupDtls (
  KivID integer NOT NULL,
  KivGroupID smallint NOT NULL,
  KIVIndex smallint,
  Interval integer,
  Units citext CHECK (char_length(Units) <= 12),
  Time integer,
  Tag smallint,
  PRIMARY KEY (KivGroupID, KivID)
);
CREATE INDEX IF NOT EXISTS tblKivGroupDtls_KivID ON tblKivGroupDtls (KivID);

-- Project hierarchies; ids from NumObjectTrees. Type is one character (1-9,
-- A-Z), unique among trees with positive ids.
CREATE TABLE IF NOT EXISTS tblObjectTree (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255),
  Type citext CHECK (char_length(Type) <= 1),
  tag integer,
  MaxDepth integer,
  Shared integer
);

-- Project hierarchy nodes; ids from NumObjectTreeNodes. The label widths are
-- not fixed by their readers; 255 holds the deepest path.
CREATE TABLE IF NOT EXISTS tblObjectTreeNode (
  NumericId integer PRIMARY KEY,
  NodeLabel citext CHECK (char_length(NodeLabel) <= 255),
  Description citext CHECK (char_length(Description) <= 255),
  FullNodeLabel citext CHECK (char_length(FullNodeLabel) <= 255),
  TreeID integer,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblObjectTreeNode_TreeID ON tblObjectTreeNode (TreeID);
CREATE INDEX IF NOT EXISTS tblObjectTreeNode_FullNodeLabel ON tblObjectTreeNode (FullNodeLabel);
CREATE INDEX IF NOT EXISTS tblObjectTreeNode_NodeLabel ON tblObjectTreeNode (NodeLabel);

-- Objects placed under a project hierarchy node (ObjectType 2 slides, ...).
CREATE TABLE IF NOT EXISTS tblObjectTreeNodeDtls (
  ObjectID integer NOT NULL,
  ObjectType integer NOT NULL,
  NodeId integer NOT NULL,
  Tag smallint,
  PRIMARY KEY (NodeId, ObjectID, ObjectType)
);
CREATE INDEX IF NOT EXISTS tblObjectTreeNodeDtls_ObjectID_ObjectType ON tblObjectTreeNodeDtls (ObjectID, ObjectType);

-- PCR states of wells (tblWell.PCRStateID).
CREATE TABLE IF NOT EXISTS tblPcrState (
  NumericID integer PRIMARY KEY,
  Name citext
);

-- Plates; ids from NumPlates. Widths as the export file carries them. The
-- barcode is looked up as unique; the look-up index is not unique for the
-- reason given at tblBatch. ReferenceID takes the record's 25 characters (the
-- New Plates dialog allows 20). PlateTypeID 0 is written NULL on insert and 0
-- on update; both mean no type.
CREATE TABLE IF NOT EXISTS tblPlate (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 25),
  Barcode citext CHECK (char_length(Barcode) <= 10),
  GenerationDate timestamp(3),
  RecvDate timestamp(3),
  NumWells smallint,
  ReferenceID citext CHECK (char_length(ReferenceID) <= 25),
  Notes citext CHECK (char_length(Notes) <= 255),
  ShipBarcode citext CHECK (char_length(ShipBarcode) <= 10),
  PlateTypeID smallint,
  Tag smallint,
  Class smallint,
  RecvState smallint
);
CREATE INDEX IF NOT EXISTS tblPlate_Barcode ON tblPlate (Barcode);
CREATE INDEX IF NOT EXISTS tblPlate_ShipBarcode ON tblPlate (ShipBarcode);
CREATE INDEX IF NOT EXISTS tblPlate_ReferenceID ON tblPlate (ReferenceID);
-- The lists by id (nulls first, as above).
CREATE INDEX IF NOT EXISTS tblPlate_NumericID_Ordered ON tblPlate (NumericID NULLS FIRST);

-- Plate types; ids from NumPlateTypes.
CREATE TABLE IF NOT EXISTS tblPlateType (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  Description citext CHECK (char_length(Description) <= 255),
  Tag smallint
);

-- Samples (probes); ids from NumProbes. Widths as the export file carries
-- them; the Barcode of 10 holds the 8-character sample barcodes and the
-- import's cut to 10. The sample record also stores notes, state, customer,
-- amounts, flags and generation dates whose columns are
-- added by the code that keeps them.
CREATE TABLE IF NOT EXISTS tblProbe (
  NumericID integer PRIMARY KEY,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 80),
  Notes citext CHECK (char_length(Notes) <= 255),
  ReferenceID citext CHECK (char_length(ReferenceID) <= 25),
  FluorescentLabel citext CHECK (char_length(FluorescentLabel) <= 3),
  TissueSource citext CHECK (char_length(TissueSource) <= 255),
  GenerationDate timestamp(3),
  RecvDate timestamp(3),
  ProbeTypeID smallint,
  AmpTypeID integer,
  Organ citext CHECK (char_length(Organ) <= 255),
  ExtrMethod citext CHECK (char_length(ExtrMethod) <= 255),
  Sex citext CHECK (char_length(Sex) <= 255),
  MedHistory citext CHECK (char_length(MedHistory) <= 255),
  Occupation citext CHECK (char_length(Occupation) <= 255),
  GeoLocation citext CHECK (char_length(GeoLocation) <= 255),
  Status citext CHECK (char_length(Status) <= 255),
  CellType citext CHECK (char_length(CellType) <= 255),
  Race citext CHECK (char_length(Race) <= 255),
  Treatment citext CHECK (char_length(Treatment) <= 255),
  BloodGroup citext CHECK (char_length(BloodGroup) <= 255),
  Genotype citext CHECK (char_length(Genotype) <= 255),
  Species citext CHECK (char_length(Species) <= 255),
  Disease citext CHECK (char_length(Disease) <= 255),
  Severity citext CHECK (char_length(Severity) <= 255),
  Medication citext CHECK (char_length(Medication) <= 255),
  CauseOfDeath citext CHECK (char_length(CauseOfDeath) <= 255),
  SocialHistory citext CHECK (char_length(SocialHistory) <= 255),
  MedicalTest citext CHECK (char_length(MedicalTest) <= 255),
  MedProcedure citext CHECK (char_length(MedProcedure) <= 255),
  Compound citext CHECK (char_length(Compound) <= 255),
  ShipBarcode citext CHECK (char_length(ShipBarcode) <= 10),
  Tag smallint,
  RecvState smallint,
  Class smallint
);
CREATE INDEX IF NOT EXISTS tblProbe_Barcode ON tblProbe (Barcode);
-- The lists by id (nulls first, as above).
CREATE INDEX IF NOT EXISTS tblProbe_NumericID_Ordered ON tblProbe (NumericID NULLS FIRST);

-- Sample batches; ids from NumProbeBatches.
CREATE TABLE IF NOT EXISTS tblProbeBatch (
  NumericID integer PRIMARY KEY,
  Barcode citext CHECK (char_length(Barcode) <= 8),
  Name citext CHECK (char_length(Name) <= 25),
  Tag integer
);

-- Samples of a sample batch; duplicates are skipped by the dialog.
CREATE TABLE IF NOT EXISTS tblProbeBatchDtls (
  ProbeBatchID integer,
  ProbeID integer
);
CREATE INDEX IF NOT EXISTS tblProbeBatchDtls_ProbeBatchID_ProbeID ON tblProbeBatchDtls (ProbeBatchID, ProbeID);

-- Sample groups. The key is GroupID here while the other group tables use
-- NumericID; its stamp row in tblProbeGroupStats has NumericID = GroupID.
CREATE TABLE IF NOT EXISTS tblProbeGroup (
  GroupID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 25),
  OwnerID integer,
  Shared integer
);
-- Ordered by name in the lists (nulls first, as above).
DROP INDEX IF EXISTS tblProbeGroup_Name;
CREATE INDEX IF NOT EXISTS tblProbeGroup_Name_Ordered ON tblProbeGroup (Name NULLS FIRST);

-- Samples of a sample group; a duplicate member must be refused by the database.
CREATE TABLE IF NOT EXISTS tblProbeGroupDtls (
  ProbeID integer NOT NULL,
  ProbeGroupID integer NOT NULL,
  PRIMARY KEY (ProbeGroupID, ProbeID)
);
CREATE INDEX IF NOT EXISTS tblProbeGroupDtls_ProbeID ON tblProbeGroupDtls (ProbeID);

-- Sample types; ids from NumProbeTypes.
CREATE TABLE IF NOT EXISTS tblProbeType (
  NumericID smallint PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  Description citext CHECK (char_length(Description) <= 255),
  Tag smallint
);

-- Annotations of project hierarchy nodes; ids from NumAnnotations. No change
-- stamps: the last save wins.
CREATE TABLE IF NOT EXISTS tblProjectAnnotation (
  TreeID integer,
  NodeID integer,
  AnnotationID integer PRIMARY KEY,
  UserID integer,
  UpdatedTime timestamp(3),
  Tag integer
);
CREATE INDEX IF NOT EXISTS tblProjectAnnotation_TreeID_NodeID ON tblProjectAnnotation (TreeID, NodeID);

-- The text of an annotation in pieces, rewritten as a whole on every save.
CREATE TABLE IF NOT EXISTS tblProjectAnnotationDtls (
  AnnotationID integer NOT NULL,
  AnnotationIndex integer NOT NULL,
  Annotation citext CHECK (char_length(Annotation) <= 255),
  Tag smallint,
  PRIMARY KEY (AnnotationID, AnnotationIndex)
);

-- Users' privileges on project hierarchies, one row per tree and user.
CREATE TABLE IF NOT EXISTS tblProjectPrivilege (
  TreeID integer NOT NULL,
  UserID integer NOT NULL,
  Privilege integer,
  Tag integer,
  PRIMARY KEY (TreeID, UserID)
);

-- Read-only gene hierarchy nodes' sequence hits; the transfer keys them by
-- (NodeId, HitID).
CREATE TABLE IF NOT EXISTS tblROGeneTreeNodeDtls (
  HitID citext CHECK (char_length(HitID) <= 10),
  NodeId integer,
  Tag smallint
);
CREATE INDEX IF NOT EXISTS tblROGeneTreeNodeDtls_NodeId_HitID ON tblROGeneTreeNodeDtls (NodeId, HitID);

-- Scientific review codes. The experiment stores the 1-based position of the
-- chosen code in the unordered list, so no key is added (see tblDataQCCodes).
CREATE TABLE IF NOT EXISTS tblScientificReviewCodes (
  ScientificRevCodeId integer,
  Description citext
);

-- Sequence hits of genes, at most one per (GeneID, Type). Widths as the export
-- file carries them.
CREATE TABLE IF NOT EXISTS tblSequenceHit (
  GeneID integer NOT NULL,
  HitID citext CHECK (char_length(HitID) <= 10),
  Type smallint NOT NULL,
  ExternalID citext CHECK (char_length(ExternalID) <= 40),
  Name citext CHECK (char_length(Name) <= 255),
  EValue double precision,
  MatchType smallint,
  SequenceID integer,
  Tag smallint,
  PRIMARY KEY (GeneID, Type)
);
CREATE INDEX IF NOT EXISTS tblSequenceHit_SequenceID ON tblSequenceHit (SequenceID);

-- Saved element queries; ids from NumSQLs. Names are unique over the table.
CREATE TABLE IF NOT EXISTS tblSQL (
  SqlID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  ChangeDate timestamp(3),
  OwnerID integer,
  Shared integer,
  Type integer,
  SubType integer
);
CREATE UNIQUE INDEX IF NOT EXISTS tblSQL_Name_key ON tblSQL (Name);

-- The statement pieces of a saved query, rewritten on every save.
CREATE TABLE IF NOT EXISTS tblSqlStmts (
  SqlID integer NOT NULL,
  StmtIndex integer NOT NULL,
  LeftBracketCount integer,
  RightBracketCount integer,
  Connector citext,
  CriteriaName citext,
  Operator citext,
  Value citext,
  PRIMARY KEY (SqlID, StmtIndex)
);

-- Well validation states (tblWellValidation.StatusID).
CREATE TABLE IF NOT EXISTS tblValidationStatus (
  NumericId integer PRIMARY KEY,
  Name citext
);

-- Wells of a plate, one row per (PlateID, WellID); widths as the export file
-- carries them.
CREATE TABLE IF NOT EXISTS tblWell (
  PlateID integer NOT NULL,
  WellID smallint NOT NULL,
  GeneID integer,
  PCRStateID smallint,
  PlateRow citext CHECK (char_length(PlateRow) <= 2),
  PlateCol integer,
  Tag smallint,
  PRIMARY KEY (PlateID, WellID)
);
CREATE INDEX IF NOT EXISTS tblWell_GeneID ON tblWell (GeneID);
-- Without it the planner takes the key's two columns for correlated and
-- counts a tenth of the wells as distinct keys: a slide's join of elements
-- and wells then becomes a loop over every well, each probe reading that
-- well's element of every slide stored, so that it slows as slides are added.
CREATE STATISTICS IF NOT EXISTS tblWell_PlateID_WellID (ndistinct) ON PlateID, WellID FROM tblWell;

-- Validation of a well, at most one row per well. WellID is selected as int and
-- bound as INTEGER by the export while tblWell has it 16-bit: integer holds
-- both.
CREATE TABLE IF NOT EXISTS tblWellValidation (
  PlateID integer NOT NULL,
  WellID integer NOT NULL,
  StatusID smallint,
  MatchTypeId smallint,
  MatchCloneSrcId smallint,
  MatchCloneId citext CHECK (char_length(MatchCloneId) <= 20),
  Tag smallint,
  PRIMARY KEY (PlateID, WellID)
);

-- The element display's values of an element, one row per element key:
-- the element's own values, its slide and the slide's two samples, the
-- well it was printed from with its plate and gene. The display reads the
-- columns by position, so their order is fixed. The names of the samples,
-- the gene and the plate are looked up one row each rather than joined: the
-- display reads 22 keys per statement, each its own select, and a join
-- with a small table is planned as a hash of the whole table for every one.
-- Elements whose slide or well is not recorded are kept.
CREATE OR REPLACE VIEW element_view AS
  SELECT Element.DiffExpr, Element.CalibDiffExpr, Well.GeneID,
         (SELECT Gene.Name FROM tblGene Gene WHERE Gene.NumericID = Well.GeneID) AS GeneName,
         Element.PlateID, Well.PlateRow, Well.PlateCol,
         (SELECT Probe1.Name FROM tblProbe Probe1 WHERE Probe1.NumericID = Kiv.Probe1ID) AS Probe1Name,
         (SELECT Probe2.Name FROM tblProbe Probe2 WHERE Probe2.NumericID = Kiv.Probe2ID) AS Probe2Name,
         Element.KivID, Element.Location, Element.P1Signal, Element.P1STB, Element.P1Coverage, Element.P2Signal,
         Element.P2CalibSignal, Element.P2STB, Element.P2Coverage, Kiv.Barcode AS KivBarcode, Kiv.Probe1ID,
         Kiv.Probe2ID, Element.Type,
         (SELECT Plate.Barcode FROM tblPlate Plate WHERE Plate.NumericID = Element.PlateID) AS PlateBarcode,
         Element.WellID
    FROM tblElement Element
    LEFT JOIN tblKIV Kiv ON Kiv.NumericID = Element.KivID
    LEFT JOIN tblWell Well ON Well.PlateID = Element.PlateID AND Well.WellID = Element.WellID;

-- Not defined here: the temporary element-key tables and tblTempTable,
-- which the element code creates and drops at run time.
