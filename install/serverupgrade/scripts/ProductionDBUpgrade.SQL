-- KIVProduction, the production tracking, to version @ARRABEL_RELEASE@ from any
-- earlier version the upgrade accepts. The billing comment of the
-- hybridization orders came with version 2.6.0: a database from before gets
-- it (a 2.5.0 database that has it is taken for 2.6.0 before this runs).
if not exists (select * from information_schema.columns where table_schema = 'kivproduction' and table_name = 'tblhybridization' and column_name = 'billcomment')
  alter table tblHybridization add BillComment varchar(255) NULL
go
UPDATE tblDBInfo SET Version = '@ARRABEL_RELEASE@'
go
