-- KIVAnnotation, the annotation dictionaries, to version @ARRABEL_RELEASE@ from
-- any earlier version the upgrade accepts. This release changes none of its
-- tables; the upgrade then loads the dictionary files of this folder.
UPDATE tblDBInfo SET Version = '@ARRABEL_RELEASE@'
go
