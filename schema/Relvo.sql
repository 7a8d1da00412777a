-- The order-service database (KIVRelvo): orders and their transactions,
-- shipped plates and samples, primers, hybridization and expression
-- orders exchanged with the order service.
--
-- Every statement can run again on a loaded schema without effect.

-- Id counters: one row (the counter statements have no WHERE), one
-- column per kind. The unique index on a constant keeps the row single.
CREATE TABLE IF NOT EXISTS tblMaxValues (
  NumTransactions integer NOT NULL DEFAULT 0,
  NumShipPlates integer NOT NULL DEFAULT 0,
  NumShipProbes integer NOT NULL DEFAULT 0,
  NumOrderHybs integer NOT NULL DEFAULT 0,
  NumBioMaterials integer NOT NULL DEFAULT 0,
  NumPCRPrimers integer NOT NULL DEFAULT 0,
  NumExpressionNodes integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

-- Order-service transactions; ids from NumTransactions. The barcode is made
-- from the id, so it is unique by use; it is looked up but not enforced.
-- CompanyID is the customer identifier that the barcode begins with.
CREATE TABLE IF NOT EXISTS tblTransaction (
  NumericID integer PRIMARY KEY,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  TransactionType integer,
  State integer,
  CompanyID citext CHECK (char_length(CompanyID) <= 2),
  CreatedBy integer,
  ReceivedBy integer,
  CompletedBy integer,
  DateCreated timestamp(3),
  DateReceived timestamp(3),
  DateCompleted timestamp(3),
  TrackingType integer,
  TrackingNumber citext CHECK (char_length(TrackingNumber) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255),
  PO citext CHECK (char_length(PO) <= 255),
  ContactName citext CHECK (char_length(ContactName) <= 255),
  SatelliteID integer,
  OrderType integer,
  Tag integer,
  OMTag integer,
  OMState integer
);
CREATE INDEX IF NOT EXISTS tblTransaction_Barcode ON tblTransaction (Barcode);

-- Links between transactions; deleted by the full triple.
CREATE TABLE IF NOT EXISTS tblTransactionLink (
  Tag integer,
  TransactionID integer,
  TransactionLink integer,
  TransactionType integer
);
CREATE INDEX IF NOT EXISTS tblTransactionLink_TransactionID_TransactionLink_TransactionType ON tblTransactionLink (TransactionID, TransactionLink, TransactionType);

-- Bio-materials of a transaction; ids from NumBioMaterials. BioSourceID is
-- written as a value text (quoted or NULL), so it is text.
CREATE TABLE IF NOT EXISTS tblBioMaterial (
  NumericID integer PRIMARY KEY,
  Tag integer,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  TransactionID integer,
  ReferenceID citext CHECK (char_length(ReferenceID) <= 255),
  Name citext CHECK (char_length(Name) <= 255),
  Amount citext CHECK (char_length(Amount) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255),
  State integer,
  BioSourceID citext CHECK (char_length(BioSourceID) <= 255)
);
CREATE INDEX IF NOT EXISTS tblBioMaterial_TransactionID ON tblBioMaterial (TransactionID);

-- Shipped plates; ids from NumShipPlates. Barcode is the inventory id that the
-- ship plate file calls InventoryID.
CREATE TABLE IF NOT EXISTS tblShipPlate (
  NumericID integer PRIMARY KEY,
  Tag integer,
  TransactionID integer,
  ReferenceID citext CHECK (char_length(ReferenceID) <= 255),
  Name citext CHECK (char_length(Name) <= 255),
  Barcode citext CHECK (char_length(Barcode) <= 10),
  SampleState integer,
  State integer,
  NumWells integer,
  NumWellsFilled integer,
  Disposition integer,
  PCRPrimerID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  PlateBarcode citext CHECK (char_length(PlateBarcode) <= 10),
  PlateTypeID integer,
  UsageCount integer,
  Quality integer,
  Barcode2 citext CHECK (char_length(Barcode2) <= 10),
  RecvDate timestamp(3)
);
CREATE INDEX IF NOT EXISTS tblShipPlate_Barcode ON tblShipPlate (Barcode);
CREATE INDEX IF NOT EXISTS tblShipPlate_TransactionID ON tblShipPlate (TransactionID);
CREATE INDEX IF NOT EXISTS tblShipPlate_ReferenceID_Quality ON tblShipPlate (ReferenceID, Quality);

-- Shipped samples; ids from NumShipProbes. OpticalDensity is held as a 32-bit
-- float.
CREATE TABLE IF NOT EXISTS tblShipProbe (
  NumericID integer PRIMARY KEY,
  Tag integer,
  OMTag integer,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  TransactionID integer,
  Probe1ReferenceID citext CHECK (char_length(Probe1ReferenceID) <= 255),
  Probe2ReferenceID citext CHECK (char_length(Probe2ReferenceID) <= 255),
  Probe1Name citext CHECK (char_length(Probe1Name) <= 255),
  Probe2Name citext CHECK (char_length(Probe2Name) <= 255),
  SampleAmount citext CHECK (char_length(SampleAmount) <= 255),
  SampleState integer,
  SampleTreatment_Amount integer,
  SampleTreatment_Text citext CHECK (char_length(SampleTreatment_Text) <= 255),
  NumProbe1 integer,
  NumProbe2 integer,
  HybType integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  State integer,
  Probe1Barcode citext CHECK (char_length(Probe1Barcode) <= 10),
  Probe2Barcode citext CHECK (char_length(Probe2Barcode) <= 10),
  Amplification integer,
  OpticalDensity real
);
CREATE INDEX IF NOT EXISTS tblShipProbe_TransactionID ON tblShipProbe (TransactionID);

-- Hybridization order lines; ids from NumOrderHybs.
CREATE TABLE IF NOT EXISTS tblOrderHyb (
  NumericID integer PRIMARY KEY,
  Tag integer,
  OMTag integer,
  TransactionID integer,
  Probe1ID integer,
  Probe2ID integer,
  TargetProductID integer,
  CustomBatchBarcode citext CHECK (char_length(CustomBatchBarcode) <= 10),
  State integer,
  OMState integer,
  KIVBarcode citext CHECK (char_length(KIVBarcode) <= 10),
  BillCode integer
);
CREATE INDEX IF NOT EXISTS tblOrderHyb_TransactionID ON tblOrderHyb (TransactionID);

-- PCR primers; ids from NumPCRPrimers. Type 2 global, 0 a user's (and so
-- the company's).
CREATE TABLE IF NOT EXISTS tblPCRPrimer (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255),
  UserID integer,
  Primer1Name citext CHECK (char_length(Primer1Name) <= 255),
  Primer2Name citext CHECK (char_length(Primer2Name) <= 255),
  Sequence1 citext CHECK (char_length(Sequence1) <= 255),
  Sequence2 citext CHECK (char_length(Sequence2) <= 255),
  dNTPConcentration citext CHECK (char_length(dNTPConcentration) <= 255),
  MgConcentration citext CHECK (char_length(MgConcentration) <= 255),
  ShippingConcentration citext CHECK (char_length(ShippingConcentration) <= 255),
  ReactionConcentration citext CHECK (char_length(ReactionConcentration) <= 255),
  CycleInfo citext CHECK (char_length(CycleInfo) <= 255),
  AnnealingProfile citext CHECK (char_length(AnnealingProfile) <= 255),
  DenaturingProfile citext CHECK (char_length(DenaturingProfile) <= 255),
  ExtensionProfile citext CHECK (char_length(ExtensionProfile) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255),
  State integer,
  Type integer,
  Tag integer
);
CREATE INDEX IF NOT EXISTS tblPCRPrimer_UserID ON tblPCRPrimer (UserID);

CREATE TABLE IF NOT EXISTS tblProduct (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255),
  InternalName citext CHECK (char_length(InternalName) <= 255),
  CompanyID citext CHECK (char_length(CompanyID) <= 2)
);

-- The detail of an expression order, one row per transaction.
CREATE TABLE IF NOT EXISTS tblExpressionOrder (
  TransactionID integer PRIMARY KEY,
  Instance integer,
  Options integer,
  DatabaseName citext CHECK (char_length(DatabaseName) <= 255),
  SatelliteID integer,
  Dataset citext CHECK (char_length(Dataset) <= 255),
  ReferenceID citext CHECK (char_length(ReferenceID) <= 255),
  Description citext CHECK (char_length(Description) <= 255),
  ReleaseID integer,
  ExportType integer,
  Tag integer
);

-- Expression tree nodes of an expression order; ids from NumExpressionNodes.
CREATE TABLE IF NOT EXISTS tblExpressionNode (
  NumericID integer PRIMARY KEY,
  Tag integer,
  TransactionID integer,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  NodeLabel citext CHECK (char_length(NodeLabel) <= 255),
  FullNodeLabel citext CHECK (char_length(FullNodeLabel) <= 255)
);
CREATE INDEX IF NOT EXISTS tblExpressionNode_TransactionID ON tblExpressionNode (TransactionID);

-- The last shipping-label number of each customer identifier.
CREATE TABLE IF NOT EXISTS tblLabels (
  BrontelID citext CHECK (char_length(BrontelID) <= 2) PRIMARY KEY,
  MaxLabel integer
);

-- The order service's own users; the primers of a company are found through
-- them. CompanyID is the customer identifier, compared as a text literal.
CREATE TABLE IF NOT EXISTS tblPeople (
  NumericID integer PRIMARY KEY,
  CompanyID citext CHECK (char_length(CompanyID) <= 2)
);
CREATE INDEX IF NOT EXISTS tblPeople_CompanyID ON tblPeople (CompanyID);
