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
