// The single-SELECT check of stored queries, on PostgreSQL texts and on the
// SQL Server texts that the stand-in translates first.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/sqlserver/SingleSelect.h"

using platform::sqlserver::SingleSelectRefusal;
using platform::sqlserver::StoredSelectRefusal;

namespace {

// One row of the tables below, shared by both tests: a label for failure messages, the SQL text
// and the expected outcome.
struct Case {
  const char* what;
  const char* sql;
  const char* refusal;  // a part of the reason; null when accepted
};

// Takes the reason that a check returned, where an empty one means that the text was accepted, and
// compares it with the row.
void Check(const Case& c, const std::string& got) {
  // All rows fail at the same source line, so the trace adds the label and the SQL text that tell
  // them apart.
  SCOPED_TRACE(std::string(c.what) + ": " + c.sql);
  // A null refusal demands acceptance. Otherwise the reason has to contain the given part, with
  // case counting: "for share" is expected back as "FOR share", the second word as it was written.
  if (!c.refusal)
    EXPECT_EQ(got, "");
  else
    EXPECT_TRUE(!got.empty() && got.find(c.refusal) != std::string::npos) << got;
}

// Accepted rows matter as much as refused ones: they keep the check from reacting to words inside
// literals, quoted names and comments, or to parts of words, such as "update" in updated_by.
TEST(SingleSelect, PostgreSqlTexts) {
  // The last rows are texts that two readers split differently. PostgreSQL takes $x$'$x$ as a
  // literal holding one quote, so the call after it runs; a reader without dollar quotes sees the
  // quote open a string that swallows the call. Likewise PostgreSQL ends a line comment at a
  // carriage return. Such forms are refused as forms, whatever they contain.
  const Case cases[] = {
      {"a plain select", "SELECT Name, StateID FROM kivproduction.tblstates WHERE Type=1 ORDER BY DisplayOrder",
       nullptr},
      {"parentheses and a union", "(SELECT 1 AS a) UNION (SELECT 2)", nullptr},
      {"a common table expression", "WITH x AS (SELECT 1 AS a) SELECT a FROM x", nullptr},
      {"keywords inside literals, names and comments",
       "SELECT 'DELETE; COPY INTO' AS \"FOR UPDATE\" /* pg_read_file(1); */ -- nextval\n FROM t", nullptr},
      {"substring's FOR is no locking clause", "SELECT substring(Name FROM 1 FOR 2) FROM t", nullptr},
      {"a name that merely contains a listed word", "SELECT updated_by, lo FROM t", nullptr},
      {"a sleep is bounded by the time-out, not refused", "SELECT pg_sleep(1)", nullptr},
      {"empty", "  -- nothing\n", "it is empty"},
      {"a second statement", "SELECT 1 AS a; COMMIT; INSERT INTO t VALUES (1)", "more than one statement"},
      {"a trailing second statement", "SELECT 1; SELECT 2", "more than one statement"},
      {"copy to a program", "COPY (SELECT 1) TO PROGRAM 'touch /tmp/x'", "not a SELECT"},
      {"copy after a select", "SELECT 1 UNION COPY t TO '/tmp/x'", "COPY"},
      {"another statement", "DELETE FROM t", "not a SELECT"},
      {"a values list", "VALUES (1)", "not a SELECT"},
      {"select into", "SELECT * INTO newtable FROM t", "INTO"},
      {"for update", "SELECT * FROM t FOR UPDATE", "FOR UPDATE"},
      {"for share", "SELECT * FROM t for share", "FOR share"},
      {"for no key update", "SELECT * FROM t FOR NO KEY UPDATE", "locking clause"},
      {"for key share", "SELECT * FROM t FOR KEY SHARE", "locking clause"},
      {"a writing common table expression", "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", "DELETE"},
      {"an update inside", "WITH d AS (UPDATE t SET a = 1 RETURNING a) SELECT a FROM d", "UPDATE"},
      {"a file function", "SELECT pg_read_file('/etc/passwd')", "pg_read_file"},
      {"a qualified file function", "SELECT * FROM pg_catalog.PG_LS_DIR('.')", "PG_LS_DIR"},
      {"a quoted function name", "SELECT \"pg_read_binary_file\"('/etc/passwd')", "pg_read_binary_file"},
      {"a large object export", "SELECT lo_export(1, '/tmp/x')", "lo_export"},
      {"a remote server", "SELECT * FROM dblink('host=x', 'DELETE FROM t') AS r(a int)", "dblink"},
      {"another session", "SELECT pg_terminate_backend(1)", "pg_terminate_backend"},
      {"a setting", "SELECT set_config('statement_timeout', '0', false)", "set_config"},
      {"a sequence", "SELECT nextval('s')", "nextval"},
      {"a text run as SQL", "SELECT query_to_xml('DELETE FROM t', true, true, '')", "query_to_xml"},
      {"a lock held past the query", "SELECT pg_advisory_lock(1)", "pg_advisory_lock"},
      {"a call behind an operator the tokenizer glues on", "SELECT 1 #pg_read_file('/etc/passwd')", "pg_read_file"},
      {"a call behind an @", "SELECT @pg_ls_dir('.')", "pg_ls_dir"},
      // Forms PostgreSQL reads otherwise than the tokenizer.
      {"a dollar quote hiding a call", "SELECT $x$'$x$, pg_read_file('/etc/passwd') --'", "dollar quote"},
      {"an escape string", "SELECT E'\\'', 1", "escape string"},
      {"a Unicode-escaped name", "SELECT U&\"pg\\005fread_file\"('/etc/passwd')", "Unicode escape"},
      {"a bracket", "SELECT a[1, pg_read_file('x')] FROM t", "bracketed name"},
      {"a line comment that ends at a carriage return", "SELECT 1 -- c\r, pg_read_file('/etc/passwd')\n",
       "line comment"},
  };
  for (const Case& c : cases) Check(c, SingleSelectRefusal(c.sql));
}

// StoredSelectRefusal judges the translation and not the text as stored. A statement that follows
// a mere line end is noticed because the translator puts a semicolon between statements, and a
// bracketed function name is caught like a plain one.
TEST(SingleSelect, SqlServerTextsAreCheckedAfterTranslation) {
  // What a procedure becomes decides its row: sp_helpdb turns into a SELECT from a function and
  // passes, while one that writes is no SELECT. SELECT INTO a # table turns into CREATE TEMP
  // TABLE, and use into SET search_path, so neither passes.
  const Case cases[] = {
      {"the received-state query",
       "SELECT Name, StateID FROM KIVProduction..tblStates WHERE Type=1 ORDER BY "
       "DisplayOrder",
       nullptr},
      {"a SQL Server select", "SELECT TOP 5 [Name], ISNULL(GroupID, -1) FROM tblStateGroup", nullptr},
      {"a second statement after a line end", "SELECT 1 AS a\nDELETE FROM tblStates", "more than one statement"},
      {"the commit between", "SELECT 1 AS a; COMMIT; INSERT INTO tblStates (StateID) VALUES (1)",
       "more than one statement"},
      {"copy to a program", "COPY (SELECT 1) TO PROGRAM 'touch /tmp/x'", "not a SELECT"},
      {"select into a table", "SELECT * INTO #t FROM tblStates", ""},
      {"a database switch", "use KIVProduction\nSELECT 1", ""},
      {"a procedure the stand-in serves by a reading function", "EXEC sp_helpdb", nullptr},
      {"a procedure that writes", "EXEC sp_configure 'x', 1", "not a SELECT"},
      {"a bracketed file function", "SELECT [pg_read_file]('/etc/passwd')", "pg_read_file"},
  };
  // Rows go in as SQL Server text, untranslated; the function does that step itself.
  for (const Case& c : cases) Check(c, StoredSelectRefusal(c.sql));
}

}  // namespace
