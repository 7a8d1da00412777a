-- KIVStat, the statistics, to version @ARRABEL_RELEASE@ from any earlier
-- version the upgrade accepts. This release changes none of its tables.
UPDATE tblDBInfo SET Version = '@ARRABEL_RELEASE@'
go
