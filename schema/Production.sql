-- Production tracking (KIVProduction): the production state and attribute
-- values of every customer's objects (keyed by object id and customer
-- id), processing states and attributes, plate sets, hybridization
-- orders, transfers, satellites and the image-processing queue.
--
-- Every statement can run again on a loaded schema without effect.

-- Id counters: one row, one column per kind, each the last id given out;
-- the unique index on a constant keeps the row single.
CREATE TABLE IF NOT EXISTS tblMaxValues (
  NumAttributes integer NOT NULL DEFAULT 0,
  NumPlateQuantitationJobs integer NOT NULL DEFAULT 0,
  NumSequenceTransfers integer NOT NULL DEFAULT 0,
  NumCompressionJobs integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tblDbInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDbInfo_one_row ON tblDbInfo ((true));
INSERT INTO tblDbInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;

-- Processing states of each object kind (Type 1 plate, 2 slide, 3 sample,
-- 4 batch). One reader takes a state by StateID alone, others by (Type,
-- StateID); the known state ids are distinct across kinds, so StateID is the
-- key. LeadDays NULL: no lead time.
CREATE TABLE IF NOT EXISTS tblStates (
  StateID integer PRIMARY KEY,
  Type integer,
  Name citext,
  DisplayOrder integer,
  LeadDays integer
);
CREATE INDEX IF NOT EXISTS tblStates_Type_DisplayOrder ON tblStates (Type, DisplayOrder);

-- Attribute groups (tabs) of a state, numbered per state. A new row is
-- inserted with state and id only, then named. DisplayOrder NULL is read as
-- hidden by one reader and sorted as 2000 by others; the column keeps NULL and
-- leaves that to the readers.
CREATE TABLE IF NOT EXISTS tblStateGroup (
  StateID integer NOT NULL,
  GroupID integer NOT NULL,
  Name citext,
  DisplayOrder integer,
  PRIMARY KEY (StateID, GroupID)
);

-- Processing attributes; ids from NumAttributes, unique over all states.
-- (StateID, Name) finds an attribute by name (unique by the editor's check).
-- The attribute code inserts only AttributeID, StateID, Name and ReadOnly; the
-- other columns accept NULL. DisplayOrder below 1000 shown, 1000 and above
-- hidden.
CREATE TABLE IF NOT EXISTS tblAttributes (
  AttributeID integer PRIMARY KEY,
  StateID integer,
  Name citext,
  ReadOnly integer DEFAULT 0,
  DataType integer,
  Data citext,
  Required integer,
  DisplayOrder integer,
  GroupID integer
);
CREATE INDEX IF NOT EXISTS tblAttributes_StateID_Name ON tblAttributes (StateID, Name);

-- Attribute values of one object, one row per (NumericID, CustomerID,
-- AttributeID): the attribute code counts and then inserts or updates.
CREATE TABLE IF NOT EXISTS tblBatchProcessing (
  NumericID integer NOT NULL,
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  AttributeID integer NOT NULL,
  Value citext CHECK (char_length(Value) <= 255),
  PRIMARY KEY (NumericID, CustomerID, AttributeID)
);
CREATE INDEX IF NOT EXISTS tblBatchProcessing_AttributeID ON tblBatchProcessing (AttributeID);

-- Attribute values of one object, one row per (NumericID, CustomerID,
-- AttributeID): the attribute code counts and then inserts or updates.
CREATE TABLE IF NOT EXISTS tblKIVProcessing (
  NumericID integer NOT NULL,
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  AttributeID integer NOT NULL,
  Value citext CHECK (char_length(Value) <= 255),
  PRIMARY KEY (NumericID, CustomerID, AttributeID)
);
CREATE INDEX IF NOT EXISTS tblKIVProcessing_AttributeID ON tblKIVProcessing (AttributeID);

-- Attribute values of one object, one row per (NumericID, CustomerID,
-- AttributeID): the attribute code counts and then inserts or updates.
CREATE TABLE IF NOT EXISTS tblPlateProcessing (
  NumericID integer NOT NULL,
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  AttributeID integer NOT NULL,
  Value citext CHECK (char_length(Value) <= 255),
  PRIMARY KEY (NumericID, CustomerID, AttributeID)
);
CREATE INDEX IF NOT EXISTS tblPlateProcessing_AttributeID ON tblPlateProcessing (AttributeID);

-- Attribute values of one object, one row per (NumericID, CustomerID,
-- AttributeID): the attribute code counts and then inserts or updates.
CREATE TABLE IF NOT EXISTS tblProbeProcessing (
  NumericID integer NOT NULL,
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  AttributeID integer NOT NULL,
  Value citext CHECK (char_length(Value) <= 255),
  PRIMARY KEY (NumericID, CustomerID, AttributeID)
);
CREATE INDEX IF NOT EXISTS tblProbeProcessing_AttributeID ON tblProbeProcessing (AttributeID);

-- The production state of one object of a customer database, one row per
-- (NumericID, CustomerID). Widths as the export file carries them; Tag is
-- 32-bit here (unlike the customer tables' 16-bit Tag).
CREATE TABLE IF NOT EXISTS tblBatchProdInfo (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  NumericID integer NOT NULL,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 80),
  CurState smallint,
  RecState smallint,
  ReqState smallint,
  Received timestamp(3),
  Complete timestamp(3),
  Deadline timestamp(3),
  Priority smallint,
  SequenceID smallint,
  TransferID integer,
  Done smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  CurGroupID integer,
  Location integer,
  Quality integer,
  UsageCount integer,
  QueueState integer,
  IssueID integer,
  Tag integer,
  PRIMARY KEY (NumericID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblBatchProdInfo_Barcode ON tblBatchProdInfo (Barcode);

-- The production state of one object of a customer database, one row per
-- (NumericID, CustomerID). Widths as the export file carries them; Tag is
-- 32-bit here (unlike the customer tables' 16-bit Tag).
-- The slide's row alone carries Quality among the exported columns.
CREATE TABLE IF NOT EXISTS tblKIVProdInfo (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  NumericID integer NOT NULL,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 80),
  CurState smallint,
  RecState smallint,
  ReqState smallint,
  Received timestamp(3),
  Complete timestamp(3),
  Deadline timestamp(3),
  Priority smallint,
  SequenceID smallint,
  TransferID integer,
  Done smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  CurGroupID integer,
  Location integer,
  Quality smallint,
  UsageCount integer,
  QueueState integer,
  IssueID integer,
  DatabaseName citext,
  Tag integer,
  PRIMARY KEY (NumericID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblKIVProdInfo_Barcode ON tblKIVProdInfo (Barcode);
-- The arrays of a customer ready to order, by grade and location.
CREATE INDEX IF NOT EXISTS tblKIVProdInfo_Stock ON tblKIVProdInfo (CustomerID, CurState, Quality, Location);

-- The production state of one object of a customer database, one row per
-- (NumericID, CustomerID). Widths as the export file carries them; Tag is
-- 32-bit here (unlike the customer tables' 16-bit Tag).
CREATE TABLE IF NOT EXISTS tblPlateProdInfo (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  NumericID integer NOT NULL,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 80),
  CurState smallint,
  RecState smallint,
  ReqState smallint,
  Received timestamp(3),
  Complete timestamp(3),
  Deadline timestamp(3),
  Priority smallint,
  SequenceID smallint,
  TransferID integer,
  Done smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  CurGroupID integer,
  Location integer,
  Quality integer,
  UsageCount integer,
  QueueState integer,
  IssueID integer,
  Tag integer,
  PRIMARY KEY (NumericID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblPlateProdInfo_Barcode ON tblPlateProdInfo (Barcode);

-- The production state of one object of a customer database, one row per
-- (NumericID, CustomerID). Widths as the export file carries them; Tag is
-- 32-bit here (unlike the customer tables' 16-bit Tag).
CREATE TABLE IF NOT EXISTS tblProbeProdInfo (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  NumericID integer NOT NULL,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 80),
  CurState smallint,
  RecState smallint,
  ReqState smallint,
  Received timestamp(3),
  Complete timestamp(3),
  Deadline timestamp(3),
  Priority smallint,
  SequenceID smallint,
  TransferID integer,
  Done smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  CurGroupID integer,
  Location integer,
  Quality integer,
  UsageCount integer,
  QueueState integer,
  IssueID integer,
  Tag integer,
  PRIMARY KEY (NumericID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblProbeProdInfo_Barcode ON tblProbeProdInfo (Barcode);

-- Plate-set compression jobs; job numbers from NumCompressionJobs.
-- TransferVolume is called text but written as a bare number with two
-- decimals: a number. Start and end times are written as 'MM/DD/YYYY
-- hh:mm:ss' texts, which a timestamp reads. Status, Num384WellPlateSets and
-- TransferVolume are not in the insert: a new job reads NULL, shown as state
-- 0.
CREATE TABLE IF NOT EXISTS tblCompressionJob (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  NumericID integer NOT NULL,
  SrcPlateSetID integer,
  Status integer,
  Num384WellPlateSets integer,
  TransferVolume double precision,
  RequestFile citext CHECK (char_length(RequestFile) <= 255),
  ResultFile citext CHECK (char_length(ResultFile) <= 255),
  Technician citext CHECK (char_length(Technician) <= 255),
  StartTime timestamp(3),
  EndTime timestamp(3),
  Machine citext CHECK (char_length(Machine) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255),
  PRIMARY KEY (NumericID, CustomerID)
);

-- Transfer bookkeeping, one row per (CustomerId, TransferId); TransferId is
-- MAX+1 within the customer, read back in the same transaction.
CREATE TABLE IF NOT EXISTS tblDBTransfer (
  CustomerId citext CHECK (char_length(CustomerId) <= 2) NOT NULL,
  TransferId integer NOT NULL,
  InvoiceState integer,
  InvoicedBy integer,
  InvoicedOn timestamp(3),
  GenerateDate timestamp(3),
  Version citext CHECK (char_length(Version) <= 255),
  TransferState integer,
  Filename citext CHECK (char_length(Filename) <= 255),
  PRIMARY KEY (CustomerId, TransferId)
);

-- The objects of a selective transfer after the dependency expansion. The
-- expansion adds only rows not yet listed, but duplicate request items can
-- repeat a row, so the index is not unique.
CREATE TABLE IF NOT EXISTS tblDBTransferDetails (
  CustomerID citext CHECK (char_length(CustomerID) <= 2),
  TransferID integer,
  ObjectType integer,
  ObjectID integer
);
CREATE INDEX IF NOT EXISTS tblDBTransferDetails_TransferID_CustomerID_ObjectType_ObjectID ON tblDBTransferDetails (TransferID, CustomerID, ObjectType, ObjectID);

-- The objects requested for a transfer, deleted after a successful selective
-- export. Barcode as the caller gave it (at most 19 characters).
CREATE TABLE IF NOT EXISTS tblDBTransferItems (
  CustomerID citext CHECK (char_length(CustomerID) <= 2),
  TransferID integer,
  ObjectType integer,
  ObjectID integer,
  Barcode citext CHECK (char_length(Barcode) <= 19)
);
CREATE INDEX IF NOT EXISTS tblDBTransferItems_TransferID_CustomerID ON tblDBTransferItems (TransferID, CustomerID);

-- Export settings of a customer, at most one row each.
CREATE TABLE IF NOT EXISTS tblExportMaster (
  CustomerId citext CHECK (char_length(CustomerId) <= 2) PRIMARY KEY,
  Internet smallint,
  Encryption smallint,
  Suspend smallint,
  QCExport smallint
);

-- Production plates that failed in a plate set; a plate's rows are cleared together.
CREATE TABLE IF NOT EXISTS tblFailedPlates (
  CustomerID citext CHECK (char_length(CustomerID) <= 2),
  NumericID integer,
  PlateSetID integer,
  FailedDate timestamp(3)
);
CREATE INDEX IF NOT EXISTS tblFailedPlates_NumericID_CustomerID ON tblFailedPlates (NumericID, CustomerID);

-- Hybridization orders, one row per slide and customer (KIVID is the slide's
-- id in that customer's database, negated for the store's slides). BillCode
-- NULL: the order is open. BillComment came with version 2.6.0 (the upgrade
-- tests for it). HybTypeID is the slide's hybridization type.
CREATE TABLE IF NOT EXISTS tblHybridization (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  KIVID integer NOT NULL,
  HybTypeID integer,
  Probe1ID integer,
  Probe2ID integer,
  OrderedBy integer,
  OrderedDate timestamp(3),
  CommitDate timestamp(3),
  SatelliteID integer,
  Contact citext CHECK (char_length(Contact) <= 255),
  OrderHybId integer,
  BillCode integer,
  BilledBy integer,
  BilledOn timestamp(3),
  BillComment citext CHECK (char_length(BillComment) <= 255),
  InvoiceState integer,
  InvoicedBy integer,
  InvoicedOn timestamp(3),
  Notes citext CHECK (char_length(Notes) <= 255),
  OrderedBarcode citext CHECK (char_length(OrderedBarcode) <= 10),
  RefHybID integer,
  PRIMARY KEY (KIVID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblHybridization_RefHybID ON tblHybridization (RefHybID);
CREATE INDEX IF NOT EXISTS tblHybridization_OrderHybId ON tblHybridization (OrderHybId);

-- Hybridization types; ScanTypeID links tblScanType.
CREATE TABLE IF NOT EXISTS tblHybType (
  HybTypeID integer PRIMARY KEY,
  Name citext,
  ScanTypeID integer,
  AnalysisObjectID integer
);

-- Remote image-analysis requests. ID is assigned by the database (the insert
-- does not write it). The program looks a request up by (KivBarcode, DBName)
-- and inserts only when none exists, so the pair is indexed; it is not made
-- unique because the image server's own writes are not known. The command
-- line is split after 255 characters; CmdLine2 holds the rest, of any
-- length. ServerGroup holds the registry value of at most 29 characters.
CREATE TABLE IF NOT EXISTS tblImageProcQueue (
  ID serial PRIMARY KEY,
  Queued timestamp(3),
  Status integer,
  Server citext CHECK (char_length(Server) <= 255),
  DBName citext CHECK (char_length(DBName) <= 255),
  KivBarcode citext CHECK (char_length(KivBarcode) <= 10),
  ServerGroup citext CHECK (char_length(ServerGroup) <= 29),
  CmdLine1 citext CHECK (char_length(CmdLine1) <= 255),
  CmdLine2 citext
);
CREATE INDEX IF NOT EXISTS tblImageProcQueue_KivBarcode_DBName ON tblImageProcQueue (KivBarcode, DBName);

CREATE TABLE IF NOT EXISTS tblIssueCategories (
  CategoryID integer PRIMARY KEY,
  Name citext
);

CREATE TABLE IF NOT EXISTS tblIssueCodes (
  IssueCodeID integer PRIMARY KEY,
  Description citext,
  ObjectTypeID integer,
  CategoryID integer
);

-- Production issues of objects. New ids are the largest present plus one.
-- Details is free text of unstated length.
CREATE TABLE IF NOT EXISTS tblProdIssues (
  CustomerID citext CHECK (char_length(CustomerID) <= 2),
  IssueID integer PRIMARY KEY,
  IssueCodeID integer,
  StateID integer,
  ObjectID integer,
  ObjectTypeID integer,
  StatusID integer,
  OpenDate timestamp(3),
  OpenBy citext CHECK (char_length(OpenBy) <= 255),
  ReviewDate timestamp(3),
  ReviewBy citext CHECK (char_length(ReviewBy) <= 255),
  CloseDate timestamp(3),
  CloseBy citext CHECK (char_length(CloseBy) <= 255),
  Details citext
);
CREATE INDEX IF NOT EXISTS tblProdIssues_CustomerID_ObjectTypeID_ObjectID ON tblProdIssues (CustomerID, ObjectTypeID, ObjectID);

-- Objects imported from the store. ImportDate is written as 'MM/DD/YY', which a
-- timestamp reads (DateStyle MDY). Any earlier row of the object is deleted
-- before the insert.
CREATE TABLE IF NOT EXISTS tblKIVStore (
  CustomerID citext CHECK (char_length(CustomerID) <= 2),
  NumericId integer,
  ObjectType integer,
  ImportDate timestamp(3),
  Notes citext CHECK (char_length(Notes) <= 255)
);
CREATE INDEX IF NOT EXISTS tblKIVStore_NumericId_ObjectType_CustomerID ON tblKIVStore (NumericId, ObjectType, CustomerID);

-- Laboratory locations, looked up by name.
CREATE TABLE IF NOT EXISTS tblLocations (
  Name citext,
  LocationID integer PRIMARY KEY
);
CREATE INDEX IF NOT EXISTS tblLocations_Name ON tblLocations (Name);

-- Plate quantitation jobs; ids from NumPlateQuantitationJobs.
CREATE TABLE IF NOT EXISTS tblPlateQuant (
  PlateQuantID integer PRIMARY KEY,
  CustomerID citext CHECK (char_length(CustomerID) <= 2),
  Date timestamp(3)
);

CREATE TABLE IF NOT EXISTS tblPlateQuantDtls (
  PlateQuantID integer NOT NULL,
  PlateQuantColumn integer NOT NULL,
  PlateID integer,
  PlateColumn integer,
  PRIMARY KEY (PlateQuantID, PlateQuantColumn)
);

-- Plate sets, one row per (NumericID, CustomerID); ids are MAX+1 within the
-- customer. DesignID is the negated id of the customer's design. One update
-- keys by NumericID alone; ids repeat only across customers, which the other
-- statements keep apart.
CREATE TABLE IF NOT EXISTS tblPlateSet (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  NumericID integer NOT NULL,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  Name citext CHECK (char_length(Name) <= 25),
  DesignID integer,
  UsageCount integer,
  PlateSetType integer,
  Quality integer,
  BatchTypeID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  PRIMARY KEY (NumericID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblPlateSet_Barcode ON tblPlateSet (Barcode);
-- A customer's plate sets by design and batch type, nulls first as the
-- original server sorts them (the SQL layer adds NULLS FIRST).
CREATE INDEX IF NOT EXISTS tblPlateSet_Design_Ordered ON tblPlateSet (CustomerID, DesignID NULLS FIRST, BatchTypeID NULLS FIRST);

-- One plate per position of a plate set, written by delete-then-insert per position.
CREATE TABLE IF NOT EXISTS tblPlateSetPlates (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  PlateSetID integer NOT NULL,
  PlateID integer,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  PlateIndex integer NOT NULL,
  PRIMARY KEY (PlateSetID, CustomerID, PlateIndex)
);
CREATE INDEX IF NOT EXISTS tblPlateSetPlates_PlateID ON tblPlateSetPlates (PlateID);

-- Parent (96-well) and child (384-well) plate sets.
CREATE TABLE IF NOT EXISTS tblPlateSetRelation (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  SourceID integer NOT NULL,
  DestinationID integer NOT NULL,
  PRIMARY KEY (CustomerID, SourceID, DestinationID)
);
CREATE INDEX IF NOT EXISTS tblPlateSetRelation_DestinationID ON tblPlateSetRelation (DestinationID);

-- Objects queued for XML publishing; a node or slide may be queued twice, so
-- there is no key. queueid is written unquoted; one reader compares it with a
-- quoted literal, which an integer column also accepts.
CREATE TABLE IF NOT EXISTS tblPublishing (
  queueid integer,
  objecttype integer,
  objectid integer,
  tag integer
);
CREATE INDEX IF NOT EXISTS tblPublishing_queueid ON tblPublishing (queueid);

-- Quality grades of each object kind.
CREATE TABLE IF NOT EXISTS tblQuality (
  Quality integer NOT NULL,
  Name citext,
  ObjectTypeID integer NOT NULL,
  DisplayOrder integer,
  PRIMARY KEY (ObjectTypeID, Quality)
);

-- Satellite sites of a customer. SatelliteID is an integer (one reader compares
-- it with a quoted literal, which an integer accepts); the settings are read
-- as 16-bit values. Its further settings are added by the code that keeps them.
CREATE TABLE IF NOT EXISTS tblSatellite (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  SatelliteID integer NOT NULL,
  SatelliteName citext CHECK (char_length(SatelliteName) <= 32),
  Internet smallint,
  ReferenceID citext CHECK (char_length(ReferenceID) <= 20),
  Description citext CHECK (char_length(Description) <= 255),
  Encryption smallint,
  Suspend smallint,
  QCExport smallint,
  PRIMARY KEY (CustomerID, SatelliteID)
);

-- Scan types (names are registry key names).
CREATE TABLE IF NOT EXISTS tblScanType (
  ScanTypeID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255)
);

-- Sequence transfer files; numbers from NumSequenceTransfers.
CREATE TABLE IF NOT EXISTS tblSequenceTransfer (
  NumericID integer PRIMARY KEY,
  Date timestamp(3),
  FileName citext CHECK (char_length(FileName) <= 255),
  UserID integer
);
