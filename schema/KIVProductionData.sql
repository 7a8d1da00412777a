-- Production data that comes with an installation: none beyond the
-- schema's own rows yet. The script runs from master, as installation runs it.
use KIVProduction
go
