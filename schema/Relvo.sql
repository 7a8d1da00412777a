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
