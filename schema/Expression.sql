-- The expression database (Expression): released expression data, read
-- only by the order service's expression nodes. Its trees, nodes and slides
-- have the shapes of a customer database's tables.
--
-- Every statement can run again on a loaded schema without effect.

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

-- Expression releases; the newest first in the release list.
CREATE TABLE IF NOT EXISTS tblExpressionRelease (
  releaseid integer PRIMARY KEY,
  label citext CHECK (char_length(label) <= 255)
);

-- Samples of the slides (a slide's probe 1 and probe 2), searched by name.
CREATE TABLE IF NOT EXISTS tblProbe (
  NumericID integer PRIMARY KEY,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 80)
);
