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
