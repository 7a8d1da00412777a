-- A customer database (and the demonstration database) to version
-- @ARRABEL_RELEASE@ from any earlier version the upgrade accepts: the version
-- that this release's transfer packages state, below which a database cannot
-- be exported as a package. This release changes none of its tables.
UPDATE tblDBInfo SET Version = '@ARRABEL_RELEASE@'
go
