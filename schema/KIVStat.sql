-- The statistics database (KIVStat): image-analysis and quality-control
-- results of slides and batches.
--
-- Every statement can run again on a loaded schema without effect.

-- Id counters: one row, one column per kind, each the last id given out;
-- the unique index on a constant keeps the row single.
-- No counter of this database is named yet; the code that takes ids here
-- adds its columns.
CREATE TABLE IF NOT EXISTS tblMaxValues ();
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tblDbInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDbInfo_one_row ON tblDbInfo ((true));
INSERT INTO tblDbInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;

-- Image-analysis and QC results of a slide, one row per slide and customer (KivId is the slide's id in that customer's database), deleted before each QC run writes it again.
-- Not the customer database's change-stamp table tblKivStats.
CREATE TABLE IF NOT EXISTS tblKivStat (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  KivID integer NOT NULL,
  QCReviewID integer,
  ExpressionApprovalID integer,
  QCNote citext CHECK (char_length(QCNote) <= 255),
  exported integer,
  GradedBy integer,
  GradedOn timestamp(3),
  GradeAgain integer,
  Barcode citext CHECK (char_length(Barcode) <= 10),
  NumElements integer,
  NumArys integer,
  P1AveFg integer,
  P1StdDevFg double precision,
  P1AveBg integer,
  P1StdDevBg double precision,
  P2AveFg integer,
  P2StdDevFg double precision,
  P2AveBg integer,
  P2StdDevBg double precision,
  P1StoB double precision,
  P2StoB double precision,
  P1RangeMin integer,
  P1RangeMax integer,
  P2RangeMin integer,
  P2RangeMax integer,
  BatchBarcode citext CHECK (char_length(BatchBarcode) <= 10),
  BatchID integer,
  AnalyzeDate timestamp(3),
  BatchType integer,
  ScanDate timestamp(3),
  HybDate timestamp(3),
  fabDate timestamp(3),
  P1ProbeID integer,
  P2ProbeID integer,
  numFail integer,
  numPass integer,
  MedianSegmentedElsArea integer,
  nSegmentedEls integer,
  nChiSquare1 integer,
  nChiSquare2 integer,
  ChiSquare1 double precision,
  ChiSquare2 double precision,
  ElmsPass1 integer,
  ElmsPass2 integer,
  ElmsPass1and2 integer,
  P1DynRangeLog double precision,
  P2DynRangeLog double precision,
  RawBalCoeffYeast double precision,
  AnalysisVersion citext CHECK (char_length(AnalysisVersion) <= 15),
  ArrabelVersion citext CHECK (char_length(ArrabelVersion) <= 15),
  PRIMARY KEY (KivID, CustomerID)
);

-- Per-subarray results of a slide; a slide's rows are replaced together.
CREATE TABLE IF NOT EXISTS tblAryStat (
  CustomerId citext CHECK (char_length(CustomerId) <= 2) NOT NULL,
  KivId integer NOT NULL,
  AryIndex integer NOT NULL,
  P1AveFg integer,
  P1StdDevFg double precision,
  P1AveBg integer,
  P1StdDevBg double precision,
  P2AveFg integer,
  P2StdDevFg double precision,
  P2AveBg integer,
  P2StdDevBg double precision,
  P1StoB double precision,
  P2StoB double precision,
  P1Carryover double precision,
  P2Carryover double precision,
  BalCoeff double precision,
  PRIMARY KEY (KivId, CustomerId, AryIndex)
);

-- QC validation of a batch, one row per batch and customer (counted, then
-- updated or inserted). An inserted row carries the batch barcode in Barcode.
-- Not the customer database's change-stamp table tblBatchStats.
CREATE TABLE IF NOT EXISTS tblBatchStat (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  BatchID integer NOT NULL,
  QCReviewID integer,
  QCNotes citext CHECK (char_length(QCNotes) <= 255),
  GradedBy integer,
  GradedOn timestamp(3),
  Barcode citext CHECK (char_length(Barcode) <= 10),
  GradeAgain integer,
  PRIMARY KEY (BatchID, CustomerID)
);

CREATE TABLE IF NOT EXISTS tblExpressionApproval (
  ExpressionApprovalID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255)
);

-- The seven algorithm switches of a slide's analysis, replaced together.
CREATE TABLE IF NOT EXISTS tblKivAlg (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  KIVId integer NOT NULL,
  AlgorithmId integer NOT NULL,
  Algorithm integer,
  PRIMARY KEY (KIVId, CustomerID, AlgorithmId)
);

-- Visual grading and QC approval of a slide, one row per slide and customer;
-- rows are made per batch from the customer's slides without grades.
CREATE TABLE IF NOT EXISTS tblKivFab (
  CustomerID citext CHECK (char_length(CustomerID) <= 2) NOT NULL,
  KivID integer NOT NULL,
  BatchID integer,
  DurovivedGrade integer,
  DurovivedBy integer,
  DurovivedOn timestamp(3),
  ApprovedGrade integer,
  ApprovedBy integer,
  ApprovedOn timestamp(3),
  NumDropouts integer,
  NumMerges integer,
  PRIMARY KEY (KivID, CustomerID)
);
CREATE INDEX IF NOT EXISTS tblKivFab_BatchID_CustomerID ON tblKivFab (BatchID, CustomerID);

-- Control measures of a slide, one row per slide and customer (KivId is the slide's id in that customer's database), deleted before each QC run writes it again.
CREATE TABLE IF NOT EXISTS tblKivParam (
  CustomerId citext CHECK (char_length(CustomerId) <= 2) NOT NULL,
  KivId integer NOT NULL,
  P1Frag6 double precision,
  P2Frag6 double precision,
  P1CarryOver double precision,
  P2CarryOver double precision,
  P1Crosstalk double precision,
  P2Crosstalk double precision,
  P1AryFgStdDev double precision,
  P2AryFgStdDev double precision,
  P1AveBg integer,
  P2AveBg integer,
  BalCoeff double precision,
  P1TNA double precision,
  P2TNA double precision,
  BalCoeffYeast double precision,
  P1Frag21 double precision,
  P2Frag21 double precision,
  Frag46Prcnt double precision,
  Frag46BalPrcnt double precision,
  PRIMARY KEY (KivId, CustomerId)
);

-- QC review codes; 0 'For Review' is built in.
CREATE TABLE IF NOT EXISTS tblQCReview (
  NumericID integer PRIMARY KEY,
  State citext CHECK (char_length(State) <= 255),
  Type integer,
  Export integer
);

-- QC thresholds, found by Param (first match). The QC report lists them in the
-- order the table returns them, so no key is added that could reorder it.
CREATE TABLE IF NOT EXISTS tblQCThresh (
  Param citext,
  DisplayName citext,
  LoThresh real,
  HiThresh real,
  Direction integer,
  Prec integer
);

-- Ratio controls of a slide, one row per slide and customer (KivId is the slide's id in that customer's database), deleted before each QC run writes it again.
CREATE TABLE IF NOT EXISTS tblRatioControls (
  KivId integer NOT NULL,
  CustomerId citext CHECK (char_length(CustomerId) <= 2) NOT NULL,
  RatioCRaw31 double precision,
  RatioCRaw101 double precision,
  RatioCRaw251 double precision,
  RatioCRaw13 double precision,
  RatioCRaw110 double precision,
  RatioCRaw125 double precision,
  RatioCBal31 double precision,
  RatioCBal101 double precision,
  RatioCBal251 double precision,
  RatioCBal13 double precision,
  RatioCBal110 double precision,
  RatioCBal125 double precision,
  PRIMARY KEY (KivId, CustomerId)
);

-- Per-well results of a slide, addressed by (KivId, CustomerId). The analysis
-- only deletes them; the columns of a row are not named, so only the key is
-- defined here.
CREATE TABLE IF NOT EXISTS tblWellStat (
  CustomerId citext CHECK (char_length(CustomerId) <= 2),
  KivId integer
);
CREATE INDEX IF NOT EXISTS tblWellStat_KivId_CustomerId ON tblWellStat (KivId, CustomerId);
