-- The configuration database (KIVConfig): users, companies, the named
-- objects (server, data directory, system and customer databases,
-- privileges), the grants of objects to users, and the site-wide
-- element display settings (sort orders, web links).
--
-- Loaded into the schema that "DATABASE=KIVConfig" selects; every
-- statement can run again on a loaded schema without effect.

-- Id counters: one row, one column per kind, each the last id given out.
-- Ids are reserved by adding to a column and reading it back, so the row
-- must stay single: the unique index on a constant refuses a second one.
CREATE TABLE IF NOT EXISTS tblMaxValues (
  NumPeople integer NOT NULL DEFAULT 0,
  NumCompanies integer NOT NULL DEFAULT 0,
  NumObjects integer NOT NULL DEFAULT 0,
  NumSortOrders integer NOT NULL DEFAULT 0,
  NumWebLinks integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS tblMaxValues_one_row ON tblMaxValues ((true));
INSERT INTO tblMaxValues DEFAULT VALUES ON CONFLICT DO NOTHING;

-- The schema version of this database; its first row is what the logon
-- and the upgrade read.
CREATE TABLE IF NOT EXISTS tblDbInfo (
  Version citext CHECK (char_length(Version) <= 255)
);
CREATE UNIQUE INDEX IF NOT EXISTS tblDbInfo_one_row ON tblDbInfo ((true));
INSERT INTO tblDbInfo (Version) VALUES ('2.6.0') ON CONFLICT DO NOTHING;

-- Companies that users belong to. Company 1 is the laboratory that runs
-- the system. Adding a company expects the database to refuse a name that
-- is taken, so CompanyName is unique (without regard to case, as citext
-- compares).
CREATE TABLE IF NOT EXISTS tblCompany (
  NumericID integer PRIMARY KEY,
  CompanyName citext NOT NULL UNIQUE CHECK (char_length(CompanyName) <= 255),
  Address citext CHECK (char_length(Address) <= 255),
  Phone citext CHECK (char_length(Phone) <= 255),
  ContactName citext CHECK (char_length(ContactName) <= 255),
  ContactPhone citext CHECK (char_length(ContactPhone) <= 255),
  CustomerRepName citext CHECK (char_length(CustomerRepName) <= 255),
  CustomerRepPhone citext CHECK (char_length(CustomerRepPhone) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255)
);

-- Users. User 1 is the administrator account.
-- LoginName: the logon matches it with UPPER() on both sides while adding
-- a user counts it as stored; as citext both compare without regard to
-- case, and the unique index refuses a login that differs only in case.
-- Passwd holds the salted hash in one self-describing text (rows of
-- earlier installations: the password itself, blank-padded). It is plain
-- text, not citext: a hash must never match in another case.
-- Barcode: 'P', nine base-36 digits and a check character; NULL until one
-- is given.
-- DatabaseID: the default database (a tblObjects id), set to NULL when
-- that database is unregistered; no foreign key, since the grant and
-- object rows are written and removed in the order the code writes them.
CREATE TABLE IF NOT EXISTS tblPeople (
  NumericID integer PRIMARY KEY,
  CompanyID integer,
  LoginName citext NOT NULL UNIQUE CHECK (char_length(LoginName) <= 255),
  Passwd text CHECK (char_length(Passwd) <= 255),
  Barcode citext CHECK (char_length(Barcode) <= 11),
  FName citext CHECK (char_length(FName) <= 255),
  LName citext CHECK (char_length(LName) <= 255),
  MName citext CHECK (char_length(MName) <= 255),
  Phone citext CHECK (char_length(Phone) <= 255),
  EMail citext CHECK (char_length(EMail) <= 255),
  Address citext CHECK (char_length(Address) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255),
  DatabaseID integer
);
CREATE INDEX IF NOT EXISTS tblPeople_CompanyID ON tblPeople (CompanyID);

-- Named objects. Objects 1 and 2 are the server ("ArrabelServer") and the
-- data directory ("ArrabelData"), the first two that installation adds.
-- ObjectType: 0 system object, 1 customer database, 2 named privilege,
-- 3 to 5 further kinds (4 is listed with the customer databases).
-- BrontelID: the two-character identifier of a customer database, "XX"
-- for every other object; unique among the databases, since a database
-- is looked up by it.
-- ObjectName is looked up by name (first row), but installation adds its
-- privilege objects without looking, so the name is not made unique.
-- CreatedBy is a login name (or "Arrabel"/"arrabel" for installation's
-- objects), not a user id.
-- Class: read by the look-up by identifier into a 16-bit value; not
-- written when an object is added.
CREATE TABLE IF NOT EXISTS tblObjects (
  NumericID integer PRIMARY KEY,
  ObjectName citext NOT NULL CHECK (char_length(ObjectName) <= 255),
  ObjectType integer NOT NULL,
  BrontelID citext CHECK (char_length(BrontelID) <= 2),
  Location citext CHECK (char_length(Location) <= 255),
  CreatedBy citext CHECK (char_length(CreatedBy) <= 255),
  DateCreated timestamp(3),
  VersionInfo citext CHECK (char_length(VersionInfo) <= 255),
  Notes citext CHECK (char_length(Notes) <= 255),
  Class smallint
);
CREATE INDEX IF NOT EXISTS tblObjects_ObjectName ON tblObjects (ObjectName);
CREATE UNIQUE INDEX IF NOT EXISTS tblObjects_database_BrontelID ON tblObjects (BrontelID)
  WHERE ObjectType IN (1, 4);

-- Grants: one row per object held by a user. A second grant of the same
-- object would mean nothing and removing either removes both, so the pair
-- is the key (every writer either checks first or grants a new object).
CREATE TABLE IF NOT EXISTS tblPrivileges (
  UserID integer NOT NULL,
  ObjectID integer NOT NULL,
  PRIMARY KEY (UserID, ObjectID)
);
CREATE INDEX IF NOT EXISTS tblPrivileges_ObjectID ON tblPrivileges (ObjectID);

-- Kinds of external database links.
CREATE TABLE IF NOT EXISTS tblExtDBLinkTypes (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 255)
);

-- External (web) gene databases with their link templates; ids from
-- NumWebLinks. ReadOnly 1: only user 1 may change it.
CREATE TABLE IF NOT EXISTS tblExternalDB (
  NumericID integer PRIMARY KEY,
  LinkTypeID integer,
  Name citext CHECK (char_length(Name) <= 255),
  URLString citext CHECK (char_length(URLString) <= 255),
  SearchTemplate citext CHECK (char_length(SearchTemplate) <= 255),
  GeneColumns citext CHECK (char_length(GeneColumns) <= 255),
  ReadOnly smallint,
  Notes citext CHECK (char_length(Notes) <= 255),
  Tag integer
);

-- Saved sort orders of the element display; ids from NumSortOrders, ids
-- below 0 are built in. Series is compared as the text "0" (general) or "1"
-- (slide series). Names are unique among the visible orders by the dialog's
-- check only.
CREATE TABLE IF NOT EXISTS tblSortOrder (
  NumericID integer PRIMARY KEY,
  Name citext CHECK (char_length(Name) <= 50),
  Shared smallint,
  OwnerID integer,
  Series citext CHECK (char_length(Series) <= 1)
);

-- Items of a sort order in SeqOrder from 1; rewritten on every save.
-- SortOrder is "ASC", "DESC" or "ASC/DESC".
CREATE TABLE IF NOT EXISTS tblSortOrderDtls (
  SortOrderID integer NOT NULL,
  SeqOrder integer NOT NULL,
  FieldName citext CHECK (char_length(FieldName) <= 255),
  FieldDesc citext CHECK (char_length(FieldDesc) <= 255),
  SortOrder citext CHECK (char_length(SortOrder) <= 8),
  PRIMARY KEY (SortOrderID, SeqOrder)
);

