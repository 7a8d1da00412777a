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
