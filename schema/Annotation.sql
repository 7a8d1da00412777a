-- The annotation database (KIVAnnotation): the dictionaries of sample
-- annotations (organs, diseases, species and the like).
--
-- Every statement can run again on a loaded schema without effect.

-- Id counters: one row; each dictionary's counter is the column named
-- exactly like the dictionary table (replacing a dictionary sets it back
-- to 0). The unique index on a constant keeps the row single.
CREATE TABLE IF NOT EXISTS tblMaxValues (
  tblBloodGroup integer NOT NULL DEFAULT 0,
  tblCauseOfDeath integer NOT NULL DEFAULT 0,
  tblCellType integer NOT NULL DEFAULT 0,
  tblCompound integer NOT NULL DEFAULT 0,
  tblDisease integer NOT NULL DEFAULT 0,
  tblExtrMethod integer NOT NULL DEFAULT 0,
  tblGenotype integer NOT NULL DEFAULT 0,
  tblGeoLocation integer NOT NULL DEFAULT 0,
  tblMedHistory integer NOT NULL DEFAULT 0,
  tblMedicalTest integer NOT NULL DEFAULT 0,
  tblMedication integer NOT NULL DEFAULT 0,
  tblMedProcedure integer NOT NULL DEFAULT 0,
  tblOccupation integer NOT NULL DEFAULT 0,
  tblOrgan integer NOT NULL DEFAULT 0,
  tblRace integer NOT NULL DEFAULT 0,
  tblSeverity integer NOT NULL DEFAULT 0,
  tblSex integer NOT NULL DEFAULT 0,
  tblSocialHistory integer NOT NULL DEFAULT 0,
  tblSpecies integer NOT NULL DEFAULT 0,
  tblStatus integer NOT NULL DEFAULT 0,
  tblTissueSource integer NOT NULL DEFAULT 0,
  tblTreatment integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS tblDbInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDbInfo_one_row ON tblDbInfo ((true));
INSERT INTO tblDbInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;

-- External sources of dictionary entries (-1, <All>, is not a row).
CREATE TABLE IF NOT EXISTS tblDataSource (
  SourceID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255)
);

-- The dictionaries: numbered descriptions, each with its counter of the
-- same name in tblMaxValues. Loading cuts descriptions to 255 characters,
-- the dialog to 200; the wider serves both. Entries added by the dialog
-- write ExternalID, SourceID and Notes as NULL while the searches filter on
-- ExternalSource; both columns are kept, as the code names them.
CREATE TABLE IF NOT EXISTS tblBloodGroup (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblCauseOfDeath (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblCellType (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblCompound (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblDisease (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblExtrMethod (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblGenotype (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblGeoLocation (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblMedHistory (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblMedicalTest (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblMedication (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblMedProcedure (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblOccupation (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblOrgan (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblRace (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblSeverity (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblSex (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblSocialHistory (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblSpecies (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblStatus (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblTissueSource (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);

CREATE TABLE IF NOT EXISTS tblTreatment (
  NumericID integer PRIMARY KEY,
  Description citext CHECK (char_length(Description) <= 255),
  ExternalID citext CHECK (char_length(ExternalID) <= 255),
  SourceID integer,
  Notes citext CHECK (char_length(Notes) <= 255),
  ExternalSource integer
);
