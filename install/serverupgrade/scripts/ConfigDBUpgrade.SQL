-- KIVConfig, the configuration, to version @ARRABEL_RELEASE@ from any earlier
-- version the upgrade accepts. This release changes none of its tables; the
-- upgrade then brings the named privileges up to date and gives every
-- person without a barcode one.
UPDATE tblDBInfo SET Version = '@ARRABEL_RELEASE@'
go
