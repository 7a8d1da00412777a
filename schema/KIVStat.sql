-- The statistics database (KIVStat): image-analysis and quality-control
-- results of slides and batches.
--
-- Every statement can run again on a loaded schema without effect.

-- Id counters: one row, one column per kind, each the last id given out;
-- the unique index on a constant keeps the row single.
-- No counter of this database is named yet; the Parts that take ids here
-- add their columns.
CREATE TABLE IF NOT EXISTS tblMaxValues ();
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tblDbInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDbInfo_one_row ON tblDbInfo ((true));
INSERT INTO tblDbInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;
