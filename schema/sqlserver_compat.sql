-- Functions, procedures and catalogue views that SQL Server has and
-- PostgreSQL lacks, so that the system's SQL texts run unchanged.
--
-- Schema conventions (every file of this folder follows them):
--  * Each logical SQL Server database is a schema of one PostgreSQL database,
--    created unquoted (PostgreSQL folds the name to lower case).
--  * Character columns are compat.citext, so that "=", "<", LIKE and ORDER BY
--    compare without regard to case, as SQL Server's default collation does.
--    Where SQL Server had a length, a check keeps it:
--        Name compat.citext CHECK (char_length(Name) <= 50)
--  * datetime is timestamp(3), bit smallint, money numeric(19,4), image bytea.
--
-- The administration that the system does on the server is emulated here over
-- PostgreSQL's own catalogue: a database is a schema, a login a role, a device
-- a row of compat.sysdevices, a configuration value a row of sysconfigures.
-- Loading this file twice is harmless.
--
-- The procedures below run with the search_path pg_catalog, compat, pg_temp,
-- so that no schema of the caller's path changes what they call. The
-- session's temporary schema is named last: left out, PostgreSQL searches it
-- first for tables and types, and a temporary "text" domain or "pg_namespace"
-- table of the caller's would stand in for the real ones inside the owner's
-- definer functions. Those functions also name their types and catalogue
-- tables with their schemas. The small functions of expressions are inlined
-- into the caller's query, run with the caller's rights and name only what
-- pg_catalog and this schema hold.

-- Case-insensitive text, as SQL Server's default collation compares it.
CREATE EXTENSION IF NOT EXISTS citext SCHEMA compat;

-- ---------------------------------------------------------------------------
-- Functions.

-- The statement's time (not the transaction's), to the millisecond.
CREATE OR REPLACE FUNCTION compat.getdate() RETURNS timestamp(3)
  LANGUAGE sql STABLE AS $$ SELECT statement_timestamp()::timestamp(3) $$;

CREATE OR REPLACE FUNCTION compat.getutcdate() RETURNS timestamp(3)
  LANGUAGE sql STABLE AS $$ SELECT (statement_timestamp() AT TIME ZONE 'UTC')::timestamp(3) $$;

CREATE OR REPLACE FUNCTION compat.isnull(value anycompatible, replacement anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT COALESCE(value, replacement) $$;

-- Length without trailing blanks.
CREATE OR REPLACE FUNCTION compat.len(value text) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT char_length(rtrim(value, ' ')) $$;

-- Position of needle in haystack from start (1-based, 0 when absent), without
-- regard to case as SQL Server's collation compares.
CREATE OR REPLACE FUNCTION compat.charindex(needle text, haystack text, start integer DEFAULT 1) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
      WHEN needle IS NULL OR haystack IS NULL THEN NULL
      WHEN needle = '' THEN 0
      ELSE COALESCE(NULLIF(strpos(lower(substr(haystack, greatest(start, 1))), lower(needle)), 0)
                    + greatest(start, 1) - 1, 0)
    END $$;

-- "+" between texts concatenates (the translator turns "+" next to a literal
-- into "||"; this serves column + column).
CREATE OR REPLACE FUNCTION compat.text_concat(a text, b text) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT a || b $$;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'compat' AND o.oprname = '+'
                   AND o.oprleft = 'text'::regtype AND o.oprright = 'text'::regtype) THEN
    CREATE OPERATOR compat.+ (LEFTARG = text, RIGHTARG = text, FUNCTION = compat.text_concat);
  END IF;
END $$;

-- A number added to a date-time adds that many days, as SQL Server counts.
CREATE OR REPLACE FUNCTION compat.datetime_add_days(value timestamp, days integer) RETURNS timestamp(3)
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT value + days * interval '1 day' $$;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'compat' AND o.oprname = '+'
                   AND o.oprleft = 'timestamp'::regtype AND o.oprright = 'integer'::regtype) THEN
    CREATE OPERATOR compat.+ (LEFTARG = timestamp, RIGHTARG = integer, FUNCTION = compat.datetime_add_days);
  END IF;
END $$;

-- SUBSTRING(text, start, length) of PostgreSQL takes SQL Server's arguments
-- (a start below 1 counts the missing characters), so it needs no stand-in.

-- CONVERT(char-type, date, style): the text of a date in one of SQL Server's styles.
CREATE OR REPLACE FUNCTION compat.datetime_text(value timestamp, style integer) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE style
      WHEN 0 THEN to_char(value, 'Mon ') || lpad(to_char(value, 'FMDD'), 2) || to_char(value, ' YYYY ')
                  || lpad(to_char(value, 'FMHH12'), 2) || to_char(value, ':MIAM')
      WHEN 100 THEN to_char(value, 'Mon ') || lpad(to_char(value, 'FMDD'), 2) || to_char(value, ' YYYY ')
                  || lpad(to_char(value, 'FMHH12'), 2) || to_char(value, ':MIAM')
      WHEN 1 THEN to_char(value, 'MM/DD/YY')
      WHEN 101 THEN to_char(value, 'MM/DD/YYYY')
      WHEN 2 THEN to_char(value, 'YY.MM.DD')
      WHEN 102 THEN to_char(value, 'YYYY.MM.DD')
      WHEN 3 THEN to_char(value, 'DD/MM/YY')
      WHEN 103 THEN to_char(value, 'DD/MM/YYYY')
      WHEN 4 THEN to_char(value, 'DD.MM.YY')
      WHEN 104 THEN to_char(value, 'DD.MM.YYYY')
      WHEN 5 THEN to_char(value, 'DD-MM-YY')
      WHEN 105 THEN to_char(value, 'DD-MM-YYYY')
      WHEN 6 THEN to_char(value, 'DD Mon YY')
      WHEN 106 THEN to_char(value, 'DD Mon YYYY')
      WHEN 7 THEN to_char(value, 'Mon DD, YY')
      WHEN 107 THEN to_char(value, 'Mon DD, YYYY')
      WHEN 8 THEN to_char(value, 'HH24:MI:SS')
      WHEN 108 THEN to_char(value, 'HH24:MI:SS')
      WHEN 9 THEN to_char(value, 'Mon ') || lpad(to_char(value, 'FMDD'), 2) || to_char(value, ' YYYY ')
                  || lpad(to_char(value, 'FMHH12'), 2) || to_char(value, ':MI:SS:MSAM')
      WHEN 109 THEN to_char(value, 'Mon ') || lpad(to_char(value, 'FMDD'), 2) || to_char(value, ' YYYY ')
                  || lpad(to_char(value, 'FMHH12'), 2) || to_char(value, ':MI:SS:MSAM')
      WHEN 10 THEN to_char(value, 'MM-DD-YY')
      WHEN 110 THEN to_char(value, 'MM-DD-YYYY')
      WHEN 11 THEN to_char(value, 'YY/MM/DD')
      WHEN 111 THEN to_char(value, 'YYYY/MM/DD')
      WHEN 12 THEN to_char(value, 'YYMMDD')
      WHEN 112 THEN to_char(value, 'YYYYMMDD')
      WHEN 13 THEN to_char(value, 'DD Mon YYYY HH24:MI:SS:MS')
      WHEN 113 THEN to_char(value, 'DD Mon YYYY HH24:MI:SS:MS')
      WHEN 14 THEN to_char(value, 'HH24:MI:SS:MS')
      WHEN 114 THEN to_char(value, 'HH24:MI:SS:MS')
      WHEN 20 THEN to_char(value, 'YYYY-MM-DD HH24:MI:SS')
      WHEN 120 THEN to_char(value, 'YYYY-MM-DD HH24:MI:SS')
      WHEN 21 THEN to_char(value, 'YYYY-MM-DD HH24:MI:SS.MS')
      WHEN 121 THEN to_char(value, 'YYYY-MM-DD HH24:MI:SS.MS')
      WHEN 126 THEN to_char(value, 'YYYY-MM-DD"T"HH24:MI:SS.MS')
    END $$;

-- CONVERT(datetime, text, style): a date written in one of SQL Server's styles.
CREATE OR REPLACE FUNCTION compat.text_datetime(value text, style integer) RETURNS timestamp(3)
  LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE
      WHEN style IN (1, 101, 10, 110) THEN to_timestamp(replace(value, '-', '/'), 'MM/DD/YYYY HH24:MI:SS')::timestamp
      WHEN style IN (3, 103, 5, 105, 4, 104) THEN
        to_timestamp(translate(value, '.-', '//'), 'DD/MM/YYYY HH24:MI:SS')::timestamp
      WHEN style IN (2, 102, 11, 111) THEN to_timestamp(translate(value, '.', '/'), 'YYYY/MM/DD HH24:MI:SS')::timestamp
      WHEN style IN (12, 112) THEN to_timestamp(value, 'YYYYMMDD')::timestamp
      WHEN style IN (13, 113) THEN to_timestamp(value, 'DD Mon YYYY HH24:MI:SS:MS')::timestamp
      ELSE value::timestamp
    END $$;

-- CONVERT(binary(n), number) and back: big-endian bytes, as SQL Server gives them.
CREATE OR REPLACE FUNCTION compat.to_binary(value bigint, size integer) RETURNS bytea
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT substring(decode(lpad(to_hex(value), 16, '0'), 'hex') FROM 9 - least(size, 8) FOR least(size, 8)) $$;

CREATE OR REPLACE FUNCTION compat.binary_to_int(value bytea) RETURNS bigint
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT COALESCE(('x' || lpad(encode(value, 'hex'), 16, '0'))::bit(64)::bigint, 0) $$;

-- WAITFOR DELAY 'hh:mm:ss[.mmm]'.
CREATE OR REPLACE FUNCTION compat.delay_seconds(delay text) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT extract(epoch FROM delay::interval)::double precision $$;

-- Statements that have nothing to do here (CHECKPOINT, DUMP TRANSACTION, ...).
CREATE OR REPLACE PROCEDURE compat.ignored(statement text) LANGUAGE plpgsql AS $$ BEGIN END $$;

-- ---------------------------------------------------------------------------
-- The server's catalogue.

-- Databases made with CREATE DATABASE or sp_attach_db, with the sizes they were given.
CREATE TABLE IF NOT EXISTS compat.databases (
  name compat.citext PRIMARY KEY,
  created timestamp(3) NOT NULL DEFAULT compat.getdate(),
  data_mb integer,
  log_mb integer,
  files text[]
);

CREATE TABLE IF NOT EXISTS compat.dboptions (
  dbname compat.citext NOT NULL,
  optname compat.citext NOT NULL,
  value text,
  PRIMARY KEY (dbname, optname)
);

CREATE TABLE IF NOT EXISTS compat.sysdevices (
  name compat.citext PRIMARY KEY,
  phyname text NOT NULL,
  low integer NOT NULL,
  high integer NOT NULL,
  status integer NOT NULL DEFAULT 2,
  cntrltype integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS compat.sysusages (
  dbid integer NOT NULL,
  segmap integer NOT NULL DEFAULT 7,
  lstart integer NOT NULL,
  size integer NOT NULL,
  vstart integer NOT NULL
);

CREATE TABLE IF NOT EXISTS compat.spt_values (
  name compat.citext,
  number integer NOT NULL,
  type char(3) NOT NULL,
  low integer,
  high integer,
  status integer DEFAULT 0,
  PRIMARY KEY (type, number)
);

CREATE TABLE IF NOT EXISTS compat.sysconfigures (
  config integer PRIMARY KEY,
  value integer NOT NULL,
  comment text,
  status integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS compat.syscurconfigs (
  config integer PRIMARY KEY,
  value integer NOT NULL,
  comment text,
  status integer NOT NULL DEFAULT 0
);

-- The configuration options (type 'C': name, number, minimum, maximum) and
-- the byte of a device number in a virtual address (type 'E', number 3).
INSERT INTO compat.spt_values (name, number, type, low, high) VALUES
  ('recovery interval', 101, 'C', 1, 32767),
  ('allow updates', 102, 'C', 0, 1),
  ('user connections', 103, 'C', 5, 32767),
  ('memory', 104, 'C', 1000, 1048576),
  ('open databases', 105, 'C', 5, 32767),
  ('locks', 106, 'C', 5000, 2147483647),
  ('open objects', 107, 'C', 100, 2147483647),
  ('procedure cache', 108, 'C', 1, 99),
  ('fill factor', 109, 'C', 0, 100),
  ('time slice', 110, 'C', 50, 1000),
  ('max worker threads', 503, 'C', 10, 1024),
  ('RA worker threads', 508, 'C', 0, 255),
  ('show advanced options', 518, 'C', 0, 1),
  ('hash buckets', 1504, 'C', 4999, 265003),
  ('sort pages', 1505, 'C', 64, 511),
  ('cursor threshold', 1514, 'C', -1, 2147483647),
  ('free buffers', 1515, 'C', 20, 524288),
  ('LE threshold percent', 1521, 'C', 1, 100),
  ('LE threshold maximum', 1524, 'C', 2, 500000),
  ('LE threshold minimum', 1526, 'C', 2, 500000),
  (NULL, 3, 'E', 1, 1)
ON CONFLICT DO NOTHING;

INSERT INTO compat.sysconfigures (config, value, comment)
  SELECT number, low, name FROM compat.spt_values WHERE type = 'C'
ON CONFLICT DO NOTHING;
INSERT INTO compat.syscurconfigs (config, value, comment)
  SELECT config, value, comment FROM compat.sysconfigures
ON CONFLICT DO NOTHING;

-- The server's shared "##" tables: the clients' account creates them here,
-- and no role has this schema in its search_path.
CREATE SCHEMA IF NOT EXISTS tempdb;

-- Schemas that are not logical databases.
CREATE OR REPLACE FUNCTION compat.is_system_schema(name text) RETURNS boolean
  LANGUAGE sql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog, compat, pg_temp AS $$
    SELECT name IN ('compat', 'public', 'information_schema', 'tempdb') OR name LIKE 'pg\_%' $$;

-- The logical databases: every schema that holds one, with "master" (this
-- schema) and "tempdb".
CREATE OR REPLACE VIEW compat.sysdatabases AS
  SELECT 'master'::compat.citext AS name, 1 AS dbid, NULL::timestamp(3) AS crdate, 0 AS status
  UNION ALL
  SELECT 'tempdb'::compat.citext, 2, NULL::timestamp(3), 0
  UNION ALL
  SELECT n.nspname::compat.citext, n.oid::integer, d.created, 0
  FROM pg_namespace n LEFT JOIN compat.databases d ON d.name = n.nspname
  WHERE NOT compat.is_system_schema(n.nspname::text);

-- The objects of the current database.
CREATE OR REPLACE VIEW compat.sysobjects AS
  SELECT c.relname::compat.citext AS name, c.oid::integer AS id,
         (CASE c.relkind WHEN 'v' THEN 'V ' ELSE 'U ' END)::char(2) AS xtype,
         (CASE c.relkind WHEN 'v' THEN 'V ' ELSE 'U ' END)::char(2) AS type,
         c.relnamespace::integer AS uid, NULL::timestamp(3) AS crdate
  FROM pg_class c
  WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p')
  UNION ALL
  SELECT p.proname::compat.citext, p.oid::integer, 'P '::char(2), 'P '::char(2), p.pronamespace::integer, NULL
  FROM pg_proc p
  WHERE p.pronamespace = current_schema()::regnamespace;

CREATE OR REPLACE FUNCTION compat.database_id(dbname text) RETURNS integer
  LANGUAGE sql STABLE SET search_path = pg_catalog, compat, pg_temp AS $$
    SELECT dbid FROM compat.sysdatabases WHERE name = dbname $$;

-- The schema of a logical database, refusing the names that are not ones.
CREATE OR REPLACE FUNCTION compat.database_schema(dbname compat.citext) RETURNS text
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp STABLE AS $$
#variable_conflict use_column
BEGIN
  IF dbname IS NULL OR dbname = '' THEN
    RAISE EXCEPTION 'A database name is required.' USING ERRCODE = '42000';
  END IF;
  IF compat.is_system_schema(lower(dbname)::text) OR lower(dbname) IN ('master', 'tempdb') THEN
    RAISE EXCEPTION 'The system database ''%'' cannot be changed this way.', dbname USING ERRCODE = '42000';
  END IF;
  RETURN lower(dbname);
END $$;

-- ---------------------------------------------------------------------------
-- Databases.

CREATE OR REPLACE PROCEDURE compat.create_database(dbname compat.citext, data_device compat.citext DEFAULT NULL,
                                                   data_size integer DEFAULT NULL, log_device compat.citext DEFAULT NULL,
                                                   log_size integer DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  schema_name text := compat.database_schema(dbname);
BEGIN
  IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = schema_name) THEN
    RAISE EXCEPTION 'Database ''%'' already exists.', dbname USING ERRCODE = '42000';
  END IF;
  EXECUTE format('CREATE SCHEMA %I', schema_name);
  INSERT INTO compat.databases (name, data_mb, log_mb) VALUES (schema_name, data_size, log_size);
  IF data_device IS NOT NULL AND EXISTS (SELECT 1 FROM compat.sysdevices WHERE name = data_device) THEN
    CALL compat.alter_database_on(schema_name::compat.citext, data_device, COALESCE(data_size, 2));
  END IF;
  IF log_device IS NOT NULL AND EXISTS (SELECT 1 FROM compat.sysdevices WHERE name = log_device) THEN
    CALL compat.alter_database_on(schema_name::compat.citext, log_device, COALESCE(log_size, 1));
  END IF;
END $$;

CREATE OR REPLACE PROCEDURE compat.drop_database(dbname compat.citext)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  schema_name text := compat.database_schema(dbname);
  id integer := compat.database_id(schema_name);
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = schema_name) THEN
    RAISE EXCEPTION 'Cannot drop the database ''%'', because it does not exist.', dbname USING ERRCODE = '42000';
  END IF;
  DELETE FROM compat.sysusages WHERE dbid = id;
  DELETE FROM compat.dboptions WHERE dbname = schema_name;
  DELETE FROM compat.databases WHERE name = schema_name;
  EXECUTE format('DROP SCHEMA %I CASCADE', schema_name);
END $$;

-- ALTER DATABASE db ON device = megabytes: the database takes that room on the device.
CREATE OR REPLACE PROCEDURE compat.alter_database_on(dbname compat.citext, device compat.citext, size_mb integer)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  dev compat.sysdevices;
  id integer := compat.database_id(dbname);
  used integer;
  pages integer := size_mb * 512;
BEGIN
  IF id IS NULL THEN
    RAISE EXCEPTION 'Database ''%'' does not exist.', dbname USING ERRCODE = '42000';
  END IF;
  SELECT * INTO dev FROM compat.sysdevices WHERE name = device;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Device ''%'' does not exist.', device USING ERRCODE = '42000';
  END IF;
  SELECT COALESCE(sum(size), 0) INTO used FROM compat.sysusages WHERE vstart BETWEEN dev.low AND dev.high;
  IF used + pages > dev.high - dev.low + 1 THEN
    RAISE EXCEPTION 'There is not enough room on device ''%''.', device USING ERRCODE = '42000';
  END IF;
  INSERT INTO compat.sysusages (dbid, lstart, size, vstart)
    SELECT id, COALESCE(sum(size), 0), pages, dev.low + used FROM compat.sysusages WHERE dbid = id;
END $$;

-- sp_helpdb: name, size ("     2.00 MB"), owner, id, creation date, status.
CREATE OR REPLACE FUNCTION compat.sp_helpdb(dbname compat.citext DEFAULT NULL)
  RETURNS TABLE (name compat.citext, db_size varchar(13), owner compat.citext, dbid integer, created varchar(11),
                 status text)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp STABLE AS $$
#variable_conflict use_column
BEGIN
  IF dbname IS NOT NULL AND NOT EXISTS (SELECT 1 FROM compat.sysdatabases s WHERE s.name = dbname) THEN
    RAISE EXCEPTION 'The database ''%'' does not exist.', dbname USING ERRCODE = '42000';
  END IF;
  RETURN QUERY
    SELECT s.name,
           (lpad(to_char(sizes.mb, 'FM999999990.00'), 10) || ' MB')::varchar(13),
           COALESCE(pg_get_userbyid(n.nspowner), 'sa')::compat.citext,
           s.dbid,
           to_char(COALESCE(s.crdate, now()), 'Mon DD YYYY')::varchar(11),
           COALESCE((SELECT string_agg(o.optname || '=' || o.value, ', ' ORDER BY o.optname)
                     FROM compat.dboptions o WHERE o.dbname = s.name), 'no options set')
    FROM compat.sysdatabases s
    LEFT JOIN pg_namespace n ON n.oid::integer = s.dbid AND s.dbid > 2
    LEFT JOIN compat.databases d ON d.name = s.name
    CROSS JOIN LATERAL (
      SELECT greatest(
        COALESCE(d.data_mb, 0) + COALESCE(d.log_mb, 0),
        (SELECT COALESCE(sum(u.size), 0) FROM compat.sysusages u WHERE u.dbid = s.dbid) / 512.0
          + CASE WHEN s.dbid = 2 THEN 2 ELSE 0 END,
        (SELECT COALESCE(sum(pg_total_relation_size(c.oid)), 0) FROM pg_class c
          WHERE c.relnamespace = n.oid AND c.relkind = 'r') / 1048576.0) AS mb) sizes
    WHERE dbname IS NULL OR s.name = dbname
    ORDER BY s.name;
END $$;

-- sp_dboption db, option, value: kept and shown by sp_helpdb.
CREATE OR REPLACE PROCEDURE compat.sp_dboption(dbname compat.citext DEFAULT NULL, optname text DEFAULT NULL,
                                               optvalue text DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  IF dbname IS NULL THEN
    RETURN;  -- the list of settable options: nothing to report here
  END IF;
  IF NOT EXISTS (SELECT 1 FROM compat.sysdatabases WHERE name = dbname) THEN
    RAISE EXCEPTION 'The database ''%'' does not exist.', dbname USING ERRCODE = '42000';
  END IF;
  IF optname IS NULL OR optvalue IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO compat.dboptions (dbname, optname, value)
    VALUES (dbname, trim(optname), upper(trim(optvalue)))
    ON CONFLICT (dbname, optname) DO UPDATE SET value = excluded.value;
END $$;

-- sp_attach_db: the database exists afterwards, with the names of its files.
-- PostgreSQL cannot read SQL Server data files, so its tables come from the
-- schema scripts that the caller runs next.
CREATE OR REPLACE PROCEDURE compat.sp_attach_db(dbname compat.citext, filename1 text, filename2 text DEFAULT NULL,
                                                filename3 text DEFAULT NULL, filename4 text DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  CALL compat.create_database(dbname);
  UPDATE compat.databases SET files = array_remove(ARRAY[filename1, filename2, filename3, filename4], NULL)
    WHERE name = lower(dbname);
END $$;

-- sp_changedbowner login: the current database and its tables belong to the
-- login. The current database is the caller's, so that step runs with the
-- caller's path; it calls nothing unqualified.
CREATE OR REPLACE PROCEDURE compat.change_database_owner(database_name text, loginame text)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  schema_name text := compat.database_schema(database_name::compat.citext);
  t record;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = loginame) THEN
    RAISE EXCEPTION 'The login ''%'' does not exist.', loginame USING ERRCODE = '42000';
  END IF;
  EXECUTE format('ALTER SCHEMA %I OWNER TO %I', schema_name, loginame);
  FOR t IN SELECT c.relname FROM pg_class c WHERE c.relnamespace = schema_name::regnamespace AND c.relkind IN ('r', 'v', 'S', 'p')
  LOOP
    EXECUTE format('ALTER TABLE %I.%I OWNER TO %I', schema_name, t.relname, loginame);
  END LOOP;
  -- The database's definer functions then act as its owner.
  FOR t IN SELECT p.oid::regprocedure AS routine FROM pg_proc p WHERE p.pronamespace = schema_name::regnamespace
  LOOP
    EXECUTE format('ALTER ROUTINE %s OWNER TO %I', t.routine, loginame);
  END LOOP;
END $$;

CREATE OR REPLACE PROCEDURE compat.sp_changedbowner(loginame text, map text DEFAULT NULL)
  LANGUAGE sql AS $$ CALL compat.change_database_owner(pg_catalog.current_schema()::pg_catalog.text, loginame) $$;

-- ---------------------------------------------------------------------------
-- Logins are roles that can log in; PostgreSQL keeps only the password's hash
-- (a scram-sha-256 verifier given as the password is stored as it is, so a
-- caller that makes it need not send the password). What needs rights that
-- the caller does not have fails with the server's own message.

CREATE OR REPLACE PROCEDURE compat.sp_addlogin(loginame text, passwd text DEFAULT NULL, defdb text DEFAULT NULL,
                                               deflanguage text DEFAULT NULL, sid text DEFAULT NULL,
                                               encryptopt text DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  IF loginame IS NULL OR loginame = '' THEN
    RAISE EXCEPTION 'A login name is required.' USING ERRCODE = '42000';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = loginame) THEN
    RAISE EXCEPTION 'The login ''%'' already exists.', loginame USING ERRCODE = '42000';
  END IF;
  IF passwd IS NULL THEN
    EXECUTE format('CREATE ROLE %I LOGIN', loginame);
  ELSE
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L', loginame, passwd);
  END IF;
END $$;

-- The system's account works with a logical database's data: it may read
-- and change the rows of its tables, take numbers of its sequences and call
-- its functions, but not change or drop what the database is made of.
CREATE OR REPLACE PROCEDURE compat.grant_database_access(loginame text, schema_name text)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  readable text;
  t record;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = loginame) THEN
    RAISE EXCEPTION 'The login ''%'' does not exist.', loginame USING ERRCODE = '42000';
  END IF;
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', schema_name, loginame);
  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO %I', schema_name, loginame);
  EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO %I', schema_name, loginame);
  EXECUTE format('GRANT EXECUTE ON ALL ROUTINES IN SCHEMA %I TO %I', schema_name, loginame);
  -- The password hashes are the server's alone (the logon compares them in
  -- its definer functions).
  SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO readable
    FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
    WHERE c.relnamespace = schema_name::regnamespace AND c.relname = 'tblpeople' AND a.attnum > 0
      AND NOT a.attisdropped AND a.attname <> 'passwd';
  IF readable IS NOT NULL THEN
    EXECUTE format('REVOKE SELECT ON %I.tblpeople FROM %I', schema_name, loginame);
    EXECUTE format('GRANT SELECT (%s) ON %I.tblpeople TO %I', readable, schema_name, loginame);
  END IF;
  -- The users, companies, named objects and grants of the configuration
  -- database change only through its definer functions, which check who
  -- acts (compat.config_actor).
  IF schema_name = 'kivconfig' THEN
    FOR t IN SELECT c.relname FROM pg_class c
             WHERE c.relnamespace = schema_name::regnamespace
               AND c.relname IN ('tblpeople', 'tblcompany', 'tblprivileges', 'tblobjects')
    LOOP
      EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %I.%I FROM %I', schema_name, t.relname, loginame);
    END LOOP;
  END IF;
END $$;

-- sp_grantdbaccess login: the login may use the current database (the
-- caller's, as above).
CREATE OR REPLACE PROCEDURE compat.sp_grantdbaccess(loginame text, name_in_db text DEFAULT NULL)
  LANGUAGE sql AS $$
    CALL compat.grant_database_access(loginame, compat.database_schema(pg_catalog.current_schema()::compat.citext)) $$;

-- sp_addrole role: a role that no one logs in as (the owner of the
-- system's databases). Its maker may act as it, so that it can hand
-- databases to it.
CREATE OR REPLACE PROCEDURE compat.sp_addrole(rolename text, ownername text DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  IF rolename IS NULL OR rolename = '' THEN
    RAISE EXCEPTION 'A role name is required.' USING ERRCODE = '42000';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = rolename) THEN
    RAISE EXCEPTION 'The role ''%'' already exists.', rolename USING ERRCODE = '42000';
  END IF;
  EXECUTE format('CREATE ROLE %I NOLOGIN', rolename);
  IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = session_user) THEN
    EXECUTE format('GRANT %I TO %I', rolename, session_user);
  END IF;
END $$;

-- The logins and roles of the server, as master..syslogins lists them.
CREATE OR REPLACE VIEW compat.syslogins AS
  SELECT r.rolname::compat.citext AS name, r.oid::integer AS suid, r.rolcanlogin::integer AS isntname,
         NULL::compat.citext AS dbname, 'us_english'::compat.citext AS language
  FROM pg_roles r
  WHERE r.rolname NOT LIKE 'pg\_%';

CREATE OR REPLACE PROCEDURE compat.sp_droplogin(loginame text)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = loginame) THEN
    RAISE EXCEPTION 'The login ''%'' does not exist.', loginame USING ERRCODE = '42000';
  END IF;
  EXECUTE format('DROP ROLE %I', loginame);
END $$;

CREATE OR REPLACE PROCEDURE compat.sp_password(old text, new text, loginame text DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  EXECUTE format('ALTER ROLE %I PASSWORD %L', COALESCE(loginame, session_user), new);
END $$;

-- ---------------------------------------------------------------------------
-- Configuration: sp_configure sets the configured value, RECONFIGURE makes
-- the configured values the running ones.

CREATE OR REPLACE PROCEDURE compat.sp_configure(configname compat.citext DEFAULT NULL, configvalue integer DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  opt compat.spt_values;
  n integer;
BEGIN
  IF configname IS NULL THEN
    RETURN;
  END IF;
  SELECT count(*) INTO n FROM compat.spt_values WHERE type = 'C' AND name LIKE configname || '%';
  SELECT * INTO opt FROM compat.spt_values WHERE type = 'C' AND name = configname;
  IF NOT FOUND THEN
    IF n <> 1 THEN
      RAISE EXCEPTION 'The configuration option ''%'' does not exist, or it may be an advanced option.', configname
        USING ERRCODE = '42000';
    END IF;
    SELECT * INTO opt FROM compat.spt_values WHERE type = 'C' AND name LIKE configname || '%';
  END IF;
  IF configvalue IS NULL THEN
    RETURN;
  END IF;
  IF configvalue < opt.low OR configvalue > opt.high THEN
    RAISE EXCEPTION 'Valid configuration options for ''%'' are from % to %.', opt.name, opt.low, opt.high
      USING ERRCODE = '42000';
  END IF;
  UPDATE compat.sysconfigures SET value = configvalue WHERE config = opt.number;
END $$;

CREATE OR REPLACE PROCEDURE compat.reconfigure() LANGUAGE sql SET search_path = pg_catalog, compat, pg_temp AS $$
  UPDATE compat.syscurconfigs c SET value = s.value FROM compat.sysconfigures s WHERE s.config = c.config;
$$;

-- ---------------------------------------------------------------------------
-- Devices: rows of sysdevices with the virtual addresses SQL Server gave them
-- (the device number in the high byte).

CREATE OR REPLACE PROCEDURE compat.disk_init(name compat.citext, physname text, vdevno integer, size integer,
                                             vstart integer DEFAULT NULL, cntrltype integer DEFAULT 0)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  IF vdevno < 0 OR vdevno > 255 THEN
    RAISE EXCEPTION 'The device number % is not between 0 and 255.', vdevno USING ERRCODE = '42000';
  END IF;
  IF EXISTS (SELECT 1 FROM compat.sysdevices d WHERE d.name = disk_init.name) THEN
    RAISE EXCEPTION 'Device ''%'' already exists.', name USING ERRCODE = '42000';
  END IF;
  IF EXISTS (SELECT 1 FROM compat.sysdevices d WHERE d.low / 16777216 = vdevno) THEN
    RAISE EXCEPTION 'The device number % is already used.', vdevno USING ERRCODE = '42000';
  END IF;
  INSERT INTO compat.sysdevices (name, phyname, low, high, cntrltype)
    VALUES (name, physname, vdevno * 16777216, vdevno * 16777216 + size - 1, cntrltype);
END $$;

CREATE OR REPLACE PROCEDURE compat.disk_resize(name compat.citext, size integer)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
BEGIN
  UPDATE compat.sysdevices d SET high = d.low + disk_resize.size - 1
    WHERE d.name = disk_resize.name AND d.low + disk_resize.size - 1 >= d.high;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Device ''%'' does not exist or would shrink.', name USING ERRCODE = '42000';
  END IF;
END $$;

CREATE OR REPLACE PROCEDURE compat.sp_dropdevice(logicalname compat.citext, delfile text DEFAULT NULL)
  LANGUAGE plpgsql SET search_path = pg_catalog, compat, pg_temp AS $$
#variable_conflict use_column
DECLARE
  dev compat.sysdevices;
BEGIN
  SELECT * INTO dev FROM compat.sysdevices WHERE name = logicalname;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Device ''%'' does not exist.', logicalname USING ERRCODE = '42000';
  END IF;
  IF EXISTS (SELECT 1 FROM compat.sysusages WHERE vstart BETWEEN dev.low AND dev.high) THEN
    RAISE EXCEPTION 'Device ''%'' is in use by a database.', logicalname USING ERRCODE = '42000';
  END IF;
  DELETE FROM compat.sysdevices WHERE name = logicalname;
END $$;

-- ---------------------------------------------------------------------------
-- Logons.

-- The logon of the configuration database (KIVConfig) is checked here, on
-- the server: the clients' account reads no password hash. All clients share
-- that account, and each session of a role sees the statements of the others
-- (pg_stat_activity), so no statement of the logon carries a key. A client
-- asks for the salt and iteration count of a login (an unknown login gets a
-- made-up salt that stays the same) together with a fresh challenge kept for
-- its server session alone, and answers with a proof in the manner of SCRAM:
-- the key derived from the password (the ClientKey) masked with HMACs of the
-- challenge keyed with the key's digest (the StoredKey). Only that digest is
-- stored ("@" and its SHA-256 in base64), so a stored hash is no key to log
-- on with, and the server unmasks the proof and compares digests without
-- ever receiving the key. A challenge is used up by the answer that follows
-- it, so a proof seen once is worth nothing afterwards.
--
-- A proven logon binds the user to the server session (its backend's pid and
-- start, which no other session has had or will have), and the
-- administration's functions read who acts from that binding: no act sends
-- a secret either. The binding goes at log-off (compat.logon_end), and that
-- of a session that ended matches no session again and is cleared at the next
-- logon.
--
-- Repeated failures of a login are slowed down and then locked out for a
-- while. The tables of the logon are the server's own: the account may not
-- read or change them (schema/site-roles).
--
-- Each attempt is counted as a failure before the proof is compared, and the
-- count is forgotten when the proof matches. Both are written on a connection
-- of the logon's own to the same database (dblink, as the logon role that
-- schema/site-roles --grants sets up, with the password it keeps in
-- compat.logon_loopback), so they are committed at once: a caller that rolls
-- its transaction back or has the statement cancelled does not undo them.
-- Every comparison waits the same half second before it is made.
CREATE TABLE IF NOT EXISTS compat.logon_failures (
  LoginName citext PRIMARY KEY,
  Failures integer NOT NULL DEFAULT 0,
  LastFailure timestamp(3) NOT NULL
);
CREATE TABLE IF NOT EXISTS compat.logon_secret (
  Secret text NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS logon_secret_one_row ON compat.logon_secret ((true));
INSERT INTO compat.logon_secret (Secret)
  SELECT md5(random()::text || clock_timestamp()::text) || md5(random()::text || pg_backend_pid()::text)
  ON CONFLICT DO NOTHING;
-- The logon role's name and password and where the server is reached
-- (written by schema/site-roles --grants).
CREATE TABLE IF NOT EXISTS compat.logon_loopback (
  RoleName text NOT NULL,
  Password text NOT NULL,
  Host text,
  Port text
);
CREATE UNIQUE INDEX IF NOT EXISTS logon_loopback_one_row ON compat.logon_loopback ((true));
-- The challenge that a server session was last given, for one login.
CREATE TABLE IF NOT EXISTS compat.logon_challenges (
  Pid integer NOT NULL,
  BackendStart timestamptz NOT NULL,
  LoginName citext NOT NULL,
  Nonce text NOT NULL,
  PRIMARY KEY (Pid, BackendStart)
);
-- The user that a server session logged on as, and a digest of the user's
-- stored hash then: a password changed since by someone else ends what the
-- session may do for the user.
CREATE TABLE IF NOT EXISTS compat.logon_sessions (
  Pid integer NOT NULL,
  BackendStart timestamptz NOT NULL,
  UserID integer NOT NULL,
  Proven text NOT NULL,
  PRIMARY KEY (Pid, BackendStart)
);
REVOKE ALL ON compat.logon_failures, compat.logon_secret, compat.logon_loopback, compat.logon_challenges,
  compat.logon_sessions FROM PUBLIC;

-- The stored form of a hash as a client makes it
-- ("$pbkdf2-sha256$<iterations>$<salt>$<key>"): the key replaced by its
-- digest. Anything else is returned as it is.
CREATE OR REPLACE FUNCTION compat.logon_key_image(key text) RETURNS text
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT '@' || encode(sha256(convert_to(key, 'UTF8')), 'base64') $$;
CREATE OR REPLACE FUNCTION compat.logon_stored_hash(hash text) RETURNS text
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, compat, pg_temp AS $$
    SELECT CASE WHEN hash LIKE '$pbkdf2-sha256$%$%$%' AND split_part(hash, '$', 5) NOT LIKE '@%'
                THEN array_to_string((string_to_array(hash, '$'))[1:4], '$') || '$' ||
                     compat.logon_key_image(split_part(hash, '$', 5))
                ELSE hash END $$;

-- The hashes that an earlier installation stored with the key itself.
DO $convert$
BEGIN
  IF to_regclass('kivconfig.tblpeople') IS NOT NULL THEN
    UPDATE kivconfig.tblPeople SET Passwd = compat.logon_stored_hash(Passwd)
      WHERE Passwd LIKE '$pbkdf2-sha256$%$%$%' AND split_part(Passwd, '$', 5) NOT LIKE '@%';
  END IF;
END $convert$;

-- HMAC-SHA-256 (RFC 2104).
CREATE OR REPLACE FUNCTION compat.logon_hmac(key bytea, message bytea) RETURNS bytea
  LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  k pg_catalog.bytea := CASE WHEN length(key) > 64 THEN sha256(key) ELSE key END;
  inner_pad pg_catalog.bytea;
  outer_pad pg_catalog.bytea;
BEGIN
  k := k || decode(repeat('00', 64 - length(k)), 'hex');
  inner_pad := k;
  outer_pad := k;
  FOR i IN 0..63 LOOP
    inner_pad := set_byte(inner_pad, i, get_byte(k, i) # 54);
    outer_pad := set_byte(outer_pad, i, get_byte(k, i) # 92);
  END LOOP;
  RETURN sha256(outer_pad || sha256(inner_pad || message));
END $$;

-- A key masked, or a proof unmasked: each byte XOR the byte of the same place
-- of HMAC(stored_key, nonce || ':' || n) for n = 1, 2, ... in turn.
CREATE OR REPLACE FUNCTION compat.logon_mask(value bytea, stored_key bytea, nonce text) RETURNS bytea
  LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  stream pg_catalog.bytea := '';
  masked pg_catalog.bytea := value;
BEGIN
  FOR n IN 1..(length(value) + 31) / 32 LOOP
    stream := stream || compat.logon_hmac(stored_key, convert_to(nonce || ':' || n, 'UTF8'));
  END LOOP;
  FOR i IN 0..length(value) - 1 LOOP
    masked := set_byte(masked, i, get_byte(value, i) # get_byte(stream, i));
  END LOOP;
  RETURN masked;
END $$;

-- When this server session started. The owner role is a member of the
-- account (schema/site-roles --grants), so it sees the start of the
-- account's sessions.
CREATE OR REPLACE FUNCTION compat.logon_backend_start() RETURNS timestamptz
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  started pg_catalog.timestamptz := (SELECT a.backend_start FROM pg_stat_get_activity(pg_backend_pid()) a);
BEGIN
  IF started IS NULL THEN
    RAISE EXCEPTION 'The logon of this database is not set up: run schema/site-roles --grants as an administrator.'
      USING ERRCODE = '55000';
  END IF;
  RETURN started;
END $$;

-- The challenges and bindings of sessions that have ended.
CREATE OR REPLACE FUNCTION compat.logon_forget_ended() RETURNS void
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$
    DELETE FROM compat.logon_challenges c
      WHERE NOT EXISTS (SELECT 1 FROM pg_stat_get_activity(NULL) a
                        WHERE a.pid = c.Pid AND a.backend_start = c.BackendStart);
    DELETE FROM compat.logon_sessions b
      WHERE NOT EXISTS (SELECT 1 FROM pg_stat_get_activity(NULL) a
                        WHERE a.pid = b.Pid AND a.backend_start = b.BackendStart) $$;

-- "$pbkdf2-sha256$<iterations>$<salt>" of the login's stored hash, "plain"
-- for a password that an earlier installation stored as it was typed, then
-- a space and this session's new challenge. Neither form is one that an
-- earlier client reads: it fails before it would send a key.
CREATE OR REPLACE FUNCTION compat.logon_parameters(login text) RETURNS text
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  stored pg_catalog.text;
  parameters pg_catalog.text;
  nonce pg_catalog.text := replace(gen_random_uuid()::pg_catalog.text || gen_random_uuid()::pg_catalog.text, '-', '');
BEGIN
  SELECT p.Passwd INTO stored FROM kivconfig.tblPeople p
    WHERE upper(p.LoginName::pg_catalog.text) = upper(login) LIMIT 1;
  IF FOUND AND stored LIKE '$pbkdf2-sha256$%$%$%' THEN
    parameters := array_to_string((string_to_array(stored, '$'))[1:4], '$');
  ELSIF FOUND THEN
    parameters := 'plain';
  ELSE
    parameters := '$pbkdf2-sha256$100000$' ||
                  encode(decode(md5((SELECT s.Secret FROM compat.logon_secret s LIMIT 1) || upper(login)), 'hex'),
                         'base64');
  END IF;
  PERFORM compat.logon_forget_ended();
  INSERT INTO compat.logon_challenges AS c (Pid, BackendStart, LoginName, Nonce)
    VALUES (pg_backend_pid(), compat.logon_backend_start(), upper(login), nonce)
    ON CONFLICT (Pid, BackendStart) DO UPDATE SET LoginName = EXCLUDED.LoginName, Nonce = EXCLUDED.Nonce;
  RETURN parameters || ' ' || nonce;
END $$;

-- The two steps that the logon's own connection runs. An attempt: false
-- when the login is locked out (the attempt is then not counted), else true
-- with the attempt counted as a failure.
CREATE OR REPLACE FUNCTION compat.logon_count_attempt(name text) RETURNS boolean
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  lockout_failures constant integer := 10;
  lockout_period constant interval := interval '15 minutes';
  recent integer;
BEGIN
  INSERT INTO compat.logon_failures AS f (LoginName, Failures, LastFailure) VALUES (name, 0, localtimestamp)
    ON CONFLICT (LoginName) DO NOTHING;
  SELECT CASE WHEN f.LastFailure > localtimestamp - lockout_period THEN f.Failures ELSE 0 END INTO recent
    FROM compat.logon_failures f WHERE f.LoginName = name::compat.citext FOR UPDATE;
  IF recent >= lockout_failures THEN
    RETURN false;
  END IF;
  UPDATE compat.logon_failures f SET Failures = recent + 1, LastFailure = localtimestamp
    WHERE f.LoginName = name::compat.citext;
  RETURN true;
END $$;
-- The end of an attempt: a match forgets the login's failures.
CREATE OR REPLACE FUNCTION compat.logon_settle(name text, matched boolean) RETURNS void
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
BEGIN
  DELETE FROM compat.logon_failures f WHERE f.LoginName = name::compat.citext AND matched;
END $$;
REVOKE ALL ON FUNCTION compat.logon_count_attempt(text), compat.logon_settle(text, boolean) FROM PUBLIC;

-- A value of a libpq connection string.
CREATE OR REPLACE FUNCTION compat.logon_conninfo_value(value text) RETURNS text
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT '''' || replace(replace(value, '\', '\\'), '''', '\''') || '''' $$;

-- The one value of a statement run on a connection of the logon's own,
-- made for it and committed when it ends. The caller's cancel waits for it.
CREATE OR REPLACE FUNCTION compat.logon_autonomous(statement text) RETURNS text
  LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  link compat.logon_loopback;
  connection pg_catalog.text;
  answer pg_catalog.text;
BEGIN
  SELECT * INTO link FROM compat.logon_loopback LIMIT 1;
  IF NOT FOUND OR to_regnamespace('compat_dblink') IS NULL THEN
    RAISE EXCEPTION 'The logon of this database is not set up: run schema/site-roles --grants as an administrator.'
      USING ERRCODE = '55000';
  END IF;
  connection := format('dbname=%s user=%s password=%s port=%s application_name=arrabel_logon connect_timeout=10',
                       compat.logon_conninfo_value(current_database()), compat.logon_conninfo_value(link.RoleName),
                       compat.logon_conninfo_value(link.Password),
                       compat.logon_conninfo_value(COALESCE(link.Port, current_setting('port'))));
  -- The address that this connection reached is the server's own.
  IF inet_server_addr() IS NOT NULL THEN
    connection := connection || ' host=' || compat.logon_conninfo_value(host(inet_server_addr()));
  ELSIF link.Host IS NOT NULL THEN
    connection := connection || ' host=' || compat.logon_conninfo_value(link.Host);
  END IF;
  SELECT r.v INTO answer FROM compat_dblink.dblink(connection, statement) AS r(v pg_catalog.text);
  RETURN answer;
END $$;
REVOKE ALL ON FUNCTION compat.logon_autonomous(text) FROM PUBLIC;

-- The user id when the proof answers this session's challenge for the login
-- with the login's key (or, for a plain stored password, with the password);
-- 0 when it does not, when the session has no challenge for the login or the
-- login is locked out; -1 for an unknown login. The challenge is used up
-- whatever the answer. The digests are compared keyed with the server's
-- secret, so the time taken tells nothing of where they differ. It reads the
-- hashes: only the definer functions here call it.
CREATE OR REPLACE FUNCTION compat.logon_proven(login text, proof text) RETURNS integer
  LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  secret pg_catalog.text := (SELECT s.Secret FROM compat.logon_secret s LIMIT 1);
  name pg_catalog.text := upper(login);
  nonce pg_catalog.text;
  id integer;
  stored pg_catalog.text;
  expected pg_catalog.text;
  stored_key pg_catalog.bytea;
  offered pg_catalog.bytea;
  matched boolean;
BEGIN
  DELETE FROM compat.logon_challenges c
    WHERE c.Pid = pg_backend_pid() AND c.BackendStart = compat.logon_backend_start()
    RETURNING CASE WHEN c.LoginName = name::compat.citext THEN c.Nonce END INTO nonce;
  SELECT p.NumericID, p.Passwd INTO id, stored FROM kivconfig.tblPeople p
    WHERE upper(p.LoginName::pg_catalog.text) = name LIMIT 1;
  IF NOT FOUND THEN
    PERFORM pg_sleep(0.5);
    RETURN -1;
  END IF;
  IF compat.logon_autonomous(format('SELECT compat.logon_count_attempt(%L)::pg_catalog.text', name))
     IS DISTINCT FROM 'true' THEN
    PERFORM pg_sleep(0.5);
    RETURN 0;
  END IF;
  PERFORM pg_sleep(0.5);
  IF stored LIKE '$pbkdf2-sha256$%$%$%' THEN
    expected := split_part(stored, '$', 5);
    IF expected LIKE '@%' THEN
      stored_key := decode(substr(expected, 2), 'base64');
    ELSIF expected <> '' THEN
      stored_key := sha256(convert_to(expected, 'UTF8'));
    END IF;
  ELSE
    expected := rtrim(COALESCE(stored, ''), ' ');
    IF expected <> '' THEN
      stored_key := sha256(convert_to(expected, 'UTF8'));
    END IF;
  END IF;
  BEGIN
    offered := decode(proof, 'base64');
  EXCEPTION WHEN OTHERS THEN
    offered := NULL;
  END;
  IF length(offered) NOT BETWEEN 1 AND 1024 THEN
    offered := NULL;
  END IF;
  matched := COALESCE(md5(secret || encode(stored_key, 'base64')) =
                      md5(secret || encode(sha256(compat.logon_mask(offered, stored_key, nonce)), 'base64')),
                      false);
  PERFORM compat.logon_autonomous(format('SELECT compat.logon_settle(%L, %L)::pg_catalog.text', name, matched));
  IF NOT matched THEN
    RETURN 0;
  END IF;
  -- A hash stored with its key by an earlier installation keeps its digest only.
  IF stored LIKE '$pbkdf2-sha256$%$%$%' AND expected NOT LIKE '@%' THEN
    UPDATE kivconfig.tblPeople SET Passwd = compat.logon_stored_hash(stored) WHERE NumericID = id AND Passwd = stored;
  END IF;
  RETURN id;
END $$;
REVOKE ALL ON FUNCTION compat.logon_proven(text, text) FROM PUBLIC;

-- This server session now acts for the user, with the password it has now.
CREATE OR REPLACE FUNCTION compat.logon_bind(user_id integer) RETURNS void
  LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$
BEGIN
  PERFORM compat.logon_forget_ended();
  INSERT INTO compat.logon_sessions AS b (Pid, BackendStart, UserID, Proven)
    SELECT pg_backend_pid(), compat.logon_backend_start(), p.NumericID, COALESCE(md5(p.Passwd::pg_catalog.text), '')
      FROM kivconfig.tblPeople p WHERE p.NumericID = user_id
    ON CONFLICT (Pid, BackendStart) DO UPDATE SET UserID = EXCLUDED.UserID, Proven = EXCLUDED.Proven;
END $$;
REVOKE ALL ON FUNCTION compat.logon_bind(integer) FROM PUBLIC;

-- The logon: the user id as compat.logon_proven answers it, with the session
-- bound to that user. A plain stored password that matches is replaced by
-- the hash (in its stored form) that the client made of it.
CREATE OR REPLACE FUNCTION compat.logon_answer(login text, proof text, replacement text DEFAULT NULL)
  RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  id integer := compat.logon_proven(login, proof);
BEGIN
  IF id > 0 THEN
    IF replacement LIKE '$pbkdf2-sha256$%$%$%' THEN
      UPDATE kivconfig.tblPeople SET Passwd = compat.logon_stored_hash(replacement)
        WHERE NumericID = id AND Passwd NOT LIKE '$pbkdf2-sha256$%';
    END IF;
    PERFORM compat.logon_bind(id);
  END IF;
  RETURN id;
END $$;

-- The log-off: the session acts for no one.
CREATE OR REPLACE FUNCTION compat.logon_end() RETURNS void
  LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
    DELETE FROM compat.logon_sessions b
      WHERE b.Pid = pg_backend_pid() AND b.BackendStart = compat.logon_backend_start() $$;

-- The user that this session logged on as, while its password is the one it
-- logged on with; 0 for none.
CREATE OR REPLACE FUNCTION compat.logon_user() RETURNS integer
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
BEGIN
  RETURN COALESCE((SELECT b.UserID FROM compat.logon_sessions b
                     JOIN kivconfig.tblPeople p ON p.NumericID = b.UserID
                      AND COALESCE(md5(p.Passwd::pg_catalog.text), '') = b.Proven
                   WHERE b.Pid = pg_backend_pid() AND b.BackendStart = compat.logon_backend_start()), 0);
END $$;

-- The calls of earlier clients, which sent the key itself, are refused.
CREATE OR REPLACE FUNCTION compat.logon_outdated() RETURNS integer
  LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  RAISE EXCEPTION 'This program logs on in a way that the server no longer accepts: install its current release.'
    USING ERRCODE = '0A000';
END $$;
CREATE OR REPLACE FUNCTION compat.logon_check(login text, proof text, replacement text DEFAULT NULL) RETURNS integer
  LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;

-- ---------------------------------------------------------------------------
-- Administration of the configuration database.
--
-- The clients' account may read the users, companies, named objects and
-- grants but not change them (compat.grant_database_access): every change
-- is one of the definer functions below. Each acts for the user that the
-- caller's server session logged on as (compat.logon_sessions), and does its
-- work only when that user is user 1 or holds the named privilege that the
-- act needs; a few acts are open to a user on their own row. They answer -2
-- when the session has logged on as no user (or the user is gone, or their
-- password was changed by someone else since) and -3
-- when the user may not do the act, and change nothing then. No act takes a
-- key.
--
-- Two callers need no logon: a login of the server that may act as the owner
-- role (the installation and upgrade, run with an administrator's login),
-- and a configuration database that has no one yet who could administer it
-- (no user 1 and no holder of the privilege), as on a new installation
-- before its first user is added.

-- Whether the caller is a login of the server that may act as the owner of
-- the configuration database.
CREATE OR REPLACE FUNCTION compat.config_owner_login() RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, compat, pg_temp AS $$
    SELECT pg_has_role(session_user,
                       (SELECT n.nspowner FROM pg_catalog.pg_namespace n WHERE n.nspname = 'kivconfig'), 'USAGE') $$;

-- The acting user's id, 0 for a caller that needs no logon, or -2 or -3.
-- self: a user whose own row the act changes, who may do it without the
-- privilege.
CREATE OR REPLACE FUNCTION compat.config_actor(privilege text, self integer DEFAULT NULL)
  RETURNS integer
  LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  id integer;
BEGIN
  IF compat.config_owner_login() THEN
    RETURN 0;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM kivconfig.tblPeople p WHERE p.NumericID = 1)
     AND NOT EXISTS (SELECT 1 FROM kivconfig.tblPrivileges g JOIN kivconfig.tblObjects o ON o.NumericID = g.ObjectID
                       JOIN kivconfig.tblPeople p ON p.NumericID = g.UserID
                     WHERE o.ObjectName = privilege::compat.citext) THEN
    RETURN 0;
  END IF;
  SELECT b.UserID INTO id FROM compat.logon_sessions b
    JOIN kivconfig.tblPeople p ON p.NumericID = b.UserID AND COALESCE(md5(p.Passwd::pg_catalog.text), '') = b.Proven
    WHERE b.Pid = pg_backend_pid() AND b.BackendStart = compat.logon_backend_start();
  IF id IS NULL THEN
    RETURN -2;
  END IF;
  IF id = 1 OR id = self
     OR EXISTS (SELECT 1 FROM kivconfig.tblPrivileges g JOIN kivconfig.tblObjects o ON o.NumericID = g.ObjectID
                WHERE g.UserID = id AND o.ObjectName = privilege::compat.citext) THEN
    RETURN id;
  END IF;
  RETURN -3;
END $$;
REVOKE ALL ON FUNCTION compat.config_actor(text, integer) FROM PUBLIC;

-- The privilege that adding or removing an object of the type needs.
CREATE OR REPLACE FUNCTION compat.config_object_privilege(object_type integer) RETURNS text
  LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, compat, pg_temp AS $$
    SELECT CASE WHEN object_type IN (1, 4) THEN 'Create Database' ELSE 'Create User' END $$;

-- A new user with the id and barcode that the caller reserved; 1 when added,
-- 2 when added where no one could administer the configuration yet (the
-- set-up, whose session then acts for the user it added), 0 when the login
-- is taken.
CREATE OR REPLACE FUNCTION compat.config_add_user(user_id integer, company_id integer,
                                                  user_login text, passwd text, barcode text, fname text,
                                                  lname text, mname text, phone text, email text, address text,
                                                  notes text) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create User');
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  IF passwd IS NULL OR passwd NOT LIKE '$pbkdf2-sha256$%$%$%' THEN
    RAISE EXCEPTION 'A password is stored only as its hash.' USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM kivconfig.tblPeople p WHERE p.LoginName = user_login::compat.citext) THEN
    RETURN 0;
  END IF;
  INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName, Passwd, Barcode, FName, LName, MName, Phone,
                                   EMail, Address, Notes)
    VALUES (user_id, company_id, user_login, compat.logon_stored_hash(passwd), barcode, fname, lname, mname, phone,
            email, address, notes);
  IF actor = 0 AND NOT compat.config_owner_login() THEN
    PERFORM compat.logon_bind(user_id);
    RETURN 2;
  END IF;
  RETURN 1;
END $$;

-- A user's details, and the password when passwd is not NULL; the user may
-- change their own. The number of rows changed.
CREATE OR REPLACE FUNCTION compat.config_modify_user(user_id integer, fname text, lname text,
                                                     mname text, phone text, email text, address text, notes text,
                                                     passwd text DEFAULT NULL) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create User', user_id);
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  IF passwd IS NOT NULL AND passwd NOT LIKE '$pbkdf2-sha256$%$%$%' THEN
    RAISE EXCEPTION 'A password is stored only as its hash.' USING ERRCODE = '22023';
  END IF;
  UPDATE kivconfig.tblPeople p
    SET FName = config_modify_user.fname, LName = config_modify_user.lname, MName = config_modify_user.mname,
        Phone = config_modify_user.phone, EMail = config_modify_user.email,
        Address = config_modify_user.address, Notes = config_modify_user.notes,
        Passwd = COALESCE(compat.logon_stored_hash(config_modify_user.passwd), p.Passwd)
    WHERE p.NumericID = user_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  -- A user's own new password: the session goes on acting for them.
  IF actor = user_id THEN
    PERFORM compat.logon_bind(actor);
  END IF;
  RETURN n;
END $$;

-- A new password (its hash) of a user: the user's own, or anyone's for an
-- administrator. The number of rows changed.
CREATE OR REPLACE FUNCTION compat.config_set_password(user_id integer, passwd text)
  RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer;
  n integer;
BEGIN
  -- A user that is gone has no password to change.
  IF NOT EXISTS (SELECT 1 FROM kivconfig.tblPeople p WHERE p.NumericID = user_id) THEN
    RETURN 0;
  END IF;
  actor := compat.config_actor('Create User', user_id);
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  IF passwd IS NULL OR passwd NOT LIKE '$pbkdf2-sha256$%$%$%' THEN
    RAISE EXCEPTION 'A password is stored only as its hash.' USING ERRCODE = '22023';
  END IF;
  UPDATE kivconfig.tblPeople p SET Passwd = compat.logon_stored_hash(config_set_password.passwd)
    WHERE p.NumericID = user_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  IF actor = user_id THEN
    PERFORM compat.logon_bind(actor);
  END IF;
  RETURN n;
END $$;

-- A user and the user's grants; the number of users removed.
CREATE OR REPLACE FUNCTION compat.config_remove_user(user_id integer) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create User');
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  DELETE FROM kivconfig.tblPrivileges g WHERE g.UserID = user_id;
  DELETE FROM kivconfig.tblPeople p WHERE p.NumericID = user_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A user's default database (NULL for none): the user's own or, for an
-- administrator, anyone's. The number of rows changed.
CREATE OR REPLACE FUNCTION compat.config_set_default_database(user_id integer,
                                                              database_id integer) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create User', user_id);
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  UPDATE kivconfig.tblPeople p SET DatabaseID = database_id WHERE p.NumericID = user_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A company with the id that the caller reserved; 1 when added.
CREATE OR REPLACE FUNCTION compat.config_add_company(company_id integer, company_name text,
                                                     address text, phone text, contact_name text, contact_phone text,
                                                     rep_name text, rep_phone text, notes text) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create Company');
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  INSERT INTO kivconfig.tblCompany (NumericID, CompanyName, Address, Phone, ContactName, ContactPhone,
                                    CustomerRepName, CustomerRepPhone, Notes)
    VALUES (company_id, company_name, address, phone, contact_name, contact_phone, rep_name, rep_phone, notes);
  RETURN 1;
END $$;

-- The number of companies changed.
CREATE OR REPLACE FUNCTION compat.config_modify_company(company_id integer,
                                                        company_name text, address text, phone text,
                                                        contact_name text, contact_phone text, rep_name text,
                                                        rep_phone text, notes text) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create Company');
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  UPDATE kivconfig.tblCompany c
    SET CompanyName = company_name, Address = config_modify_company.address, Phone = config_modify_company.phone,
        ContactName = contact_name, ContactPhone = contact_phone, CustomerRepName = rep_name,
        CustomerRepPhone = rep_phone, Notes = config_modify_company.notes
    WHERE c.NumericID = company_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A company that has no users; the number of companies removed (0 while it
-- has users).
CREATE OR REPLACE FUNCTION compat.config_remove_company(company_id integer) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create Company');
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  IF EXISTS (SELECT 1 FROM kivconfig.tblPeople p WHERE p.CompanyID = company_id) THEN
    RETURN 0;
  END IF;
  DELETE FROM kivconfig.tblCompany c WHERE c.NumericID = company_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A named object (a database, a privilege, a system object) with the id
-- that the caller reserved, made now; 1 when added.
CREATE OR REPLACE FUNCTION compat.config_add_object(object_id integer, object_name text,
                                                    object_type integer, brontel_id text, location text,
                                                    created_by text, version_info text) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor(compat.config_object_privilege(object_type));
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location, CreatedBy, DateCreated,
                                    VersionInfo)
    VALUES (object_id, object_name, object_type, brontel_id, location, created_by, compat.getdate(), version_info);
  RETURN 1;
END $$;

-- An object and its grants; with unregister, also the default database of
-- the users who had it. The number of objects removed.
CREATE OR REPLACE FUNCTION compat.config_remove_object(object_id integer,
                                                       unregister boolean DEFAULT false) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  object_type integer := (SELECT o.ObjectType FROM kivconfig.tblObjects o WHERE o.NumericID = object_id);
  actor integer := compat.config_actor(compat.config_object_privilege(CASE WHEN unregister THEN 1 ELSE object_type END));
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  DELETE FROM kivconfig.tblPrivileges g WHERE g.ObjectID = object_id;
  DELETE FROM kivconfig.tblObjects o WHERE o.NumericID = object_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  IF unregister THEN
    UPDATE kivconfig.tblPeople p SET DatabaseID = NULL WHERE p.DatabaseID = object_id;
  END IF;
  RETURN n;
END $$;

-- A database's notes and version; open to its holders. The number of rows
-- changed.
CREATE OR REPLACE FUNCTION compat.config_update_database_info(object_id integer,
                                                              notes text, version_info text) RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor((SELECT o.ObjectName::pg_catalog.text FROM kivconfig.tblObjects o
                                        WHERE o.NumericID = object_id AND o.ObjectType IN (1, 4)));
  n integer;
BEGIN
  IF actor = -3 THEN
    actor := compat.config_actor('Create Database');
  END IF;
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  UPDATE kivconfig.tblObjects o SET Notes = config_update_database_info.notes, VersionInfo = version_info
    WHERE o.NumericID = object_id;
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A customer database's two-character identifier; the number of rows
-- changed.
CREATE OR REPLACE FUNCTION compat.config_rename_database_identifier(old_id text, new_id text)
  RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create Database');
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  UPDATE kivconfig.tblObjects o SET BrontelID = new_id WHERE o.BrontelID = old_id::compat.citext;
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- A grant of an object to a user: an administrator of users grants any, one
-- of databases a database. 1 when granted.
CREATE OR REPLACE FUNCTION compat.config_add_privilege(user_id integer, object_id integer)
  RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  object_type integer := (SELECT o.ObjectType FROM kivconfig.tblObjects o WHERE o.NumericID = object_id);
  actor integer := compat.config_actor('Create User');
BEGIN
  IF actor = -3 AND object_type IN (1, 4) THEN
    actor := compat.config_actor('Create Database');
  END IF;
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (user_id, object_id);
  RETURN 1;
END $$;

-- A user's grant of the object, or all of the user's grants for object -1;
-- the number of grants removed.
CREATE OR REPLACE FUNCTION compat.config_remove_privilege(user_id integer, object_id integer)
  RETURNS integer
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, compat, pg_temp AS $$
DECLARE
  actor integer := compat.config_actor('Create User');
  n integer;
BEGIN
  IF actor < 0 THEN
    RETURN actor;
  END IF;
  DELETE FROM kivconfig.tblPrivileges g WHERE g.UserID = user_id AND (object_id = -1 OR g.ObjectID = object_id);
  GET DIAGNOSTICS n = ROW_COUNT;
  RETURN n;
END $$;

-- The acts of earlier clients, which sent the acting user's key, are refused
-- before anything is read or changed.
DROP FUNCTION IF EXISTS compat.config_actor(text, text, text, integer);
CREATE OR REPLACE FUNCTION compat.config_add_user(login text, proof text, user_id integer, company_id integer, user_login text, passwd text, barcode text, fname text, lname text, mname text, phone text, email text, address text, notes text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_modify_user(login text, proof text, user_id integer, fname text, lname text, mname text, phone text, email text, address text, notes text, passwd text DEFAULT NULL)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_set_password(login text, proof text, user_id integer, passwd text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_remove_user(login text, proof text, user_id integer)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_set_default_database(login text, proof text, user_id integer, database_id integer)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_add_company(login text, proof text, company_id integer, company_name text, address text, phone text, contact_name text, contact_phone text, rep_name text, rep_phone text, notes text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_modify_company(login text, proof text, company_id integer, company_name text, address text, phone text, contact_name text, contact_phone text, rep_name text, rep_phone text, notes text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_remove_company(login text, proof text, company_id integer)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_add_object(login text, proof text, object_id integer, object_name text, object_type integer, brontel_id text, location text, created_by text, version_info text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_remove_object(login text, proof text, object_id integer, unregister boolean DEFAULT false)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_update_database_info(login text, proof text, object_id integer, notes text, version_info text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_rename_database_identifier(login text, proof text, old_id text, new_id text)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_add_privilege(login text, proof text, user_id integer, object_id integer)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
CREATE OR REPLACE FUNCTION compat.config_remove_privilege(login text, proof text, user_id integer, object_id integer)
  RETURNS integer LANGUAGE sql VOLATILE SET search_path = pg_catalog, compat, pg_temp AS $$ SELECT compat.logon_outdated() $$;
