-- The data update of a customer database: this release brings no rows of
-- its own, so it only reads the version the upgrade left.
SELECT Version FROM tblDBInfo
go
