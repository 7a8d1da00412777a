-- Functions, procedures and catalogue views that SQL Server has and
-- PostgreSQL lacks, so that the system's SQL texts run unchanged.
-- Case-insensitive text, as SQL Server's default collation compares it.
CREATE EXTENSION IF NOT EXISTS citext SCHEMA compat;
