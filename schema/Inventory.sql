-- The inventory database (Inventory): parts and their lots, read only.
--
-- Every statement can run again on a loaded schema without effect.

-- Inventory parts. The system only reads this database: Description and
-- Barcode of a part, found by its barcode or through a lot; partid joins the
-- two tables.
CREATE TABLE IF NOT EXISTS tblPart (
  Description citext CHECK (char_length(Description) <= 255),
  Barcode citext CHECK (char_length(Barcode) <= 20),
  partid integer PRIMARY KEY
);
CREATE INDEX IF NOT EXISTS tblPart_Barcode ON tblPart (Barcode);

-- Inventory lots; Barcode is the LotNo barcode of control plates (tblPlate.ReferenceID).
CREATE TABLE IF NOT EXISTS tblLot (
  Barcode citext CHECK (char_length(Barcode) <= 20),
  partid integer
);
CREATE INDEX IF NOT EXISTS tblLot_Barcode ON tblLot (Barcode);
CREATE INDEX IF NOT EXISTS tblLot_partid ON tblLot (partid);
