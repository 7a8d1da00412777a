-- The sequence database (KIVSequence): clone sequences and their text.
--
-- Every statement can run again on a loaded schema without effect.

-- Id counters: one row, one column per kind, each the last id given out;
-- the unique index on a constant keeps the row single.
CREATE TABLE IF NOT EXISTS tblMaxValues (
  NumSequences integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tblDbInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDbInfo_one_row ON tblDbInfo ((true));
INSERT INTO tblDbInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;

-- Clone sequences; ids from NumSequences. Negative ids are the distributed
-- sequences that the sequence file carries; positive ids are the site's own.
CREATE TABLE IF NOT EXISTS tblSequence (
  NumericID integer PRIMARY KEY,
  Direction citext CHECK (char_length(Direction) <= 4),
  Notes citext CHECK (char_length(Notes) <= 255),
  Tag smallint,
  PValue double precision
);

-- The text of a sequence in pieces, in StringIndex order. The sequence dialog
-- writes pieces of up to 2000 characters while the sequence file binds 255;
-- the wider serves both.
CREATE TABLE IF NOT EXISTS tblSeqString (
  SequenceID integer NOT NULL,
  StringIndex integer NOT NULL,
  StringText citext CHECK (char_length(StringText) <= 2000),
  Tag smallint,
  PRIMARY KEY (SequenceID, StringIndex)
);

-- tblSequence_A and tblSeqString_A are made by "SELECT * INTO" when the
-- site's own sequences are set aside, so they must not exist beforehand.
