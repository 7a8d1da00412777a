// Owner placeholders, outer-join marks and SQL literals.

#include <gtest/gtest.h>

#include <cstring>

#include "common/Shared.h"

using namespace shared;

namespace {

// Sets the global dialect flag for one scope and puts the old value back on leaving, even when an
// assertion returns early. The tests below use it to run the SQL text helpers as SQL Server (0) or
// Oracle (1) and compare the text they build. The placeholder cases are kept in one table with an
// expected text for each dialect; the literal, date and identifier helpers are checked directly.
struct DialectGuard {
  explicit DialectGuard(int oracle) : saved(gbOracle.load()) { gbOracle = oracle; }
  ~DialectGuard() { gbOracle = saved; }
  int saved;
};

// One input with the text expected while gbOracle is 0 (sqlServer) and while it is 1 (oracle).
struct Case {
  const char* sql;
  const char* databases;
  const char* sqlServer;
  const char* oracle;
};

// The character after "&" counts from "0": "&1" is the first name and "&:" the tenth, while "&0"
// and "&;" stay as they are. SQL Server gets ".dbo" after the name. An outer-join mark takes four
// characters, "(+)" and the one after it, so "(+) p" becomes "=*p" for SQL Server and "(+)=p" for
// Oracle. Neither rewrite happens inside a quoted literal.
const Case kCases[] = {
    {"SELECT LoginName FROM &1.tblPeople WHERE LoginName = 'A&1B'", "KIVConfig",
     "SELECT LoginName FROM KIVConfig.dbo.tblPeople WHERE LoginName = 'A&1B'",
     "SELECT LoginName FROM KIVConfig.tblPeople WHERE LoginName = 'A&1B'"},
    {"WHERE BatchType.NumericID (+)= Batch.BatchTypeID", "KIVConfig", "WHERE BatchType.NumericID =* Batch.BatchTypeID",
     "WHERE BatchType.NumericID (+)= Batch.BatchTypeID"},
    // A doubled quote does not end the literal.
    {"WHERE a = 'it''s &1 (+)=' AND &1.t.x = 1", "D", "WHERE a = 'it''s &1 (+)=' AND D.dbo.t.x = 1",
     "WHERE a = 'it''s &1 (+)=' AND D.t.x = 1"},
    {"&0 &; &A end&", "D", "&0 &; &A end&", "&0 &; &A end&"},
    {"&&1.x", "D", "&D.dbo.x", "&D.x"},
    {"&:.t &9.u", "a,b,c,d,e,f,g,h,i,j,k,l", "j.dbo.t i.dbo.u", "j.t i.u"},
    // The blank after a comma belongs to the next name.
    {"&2.tblLocations", "KIVConfig, KIVProduction", " KIVProduction.dbo.tblLocations", " KIVProduction.tblLocations"},
    {"&1.tblX", "", ".dbo.tblX", ".tblX"},
    // A number beyond the list stands for an empty name.
    {"&3.tblX", "a,b", ".dbo.tblX", ".tblX"},
    {"(+) p.PlateTypeId", "D", "=*p.PlateTypeId", "(+)=p.PlateTypeId"},
    // A mark cut short by the end of the text stays as it is.
    {"x (+)", "D", "x (+)", "x (+)"},
    {"x (+", "D", "x (+", "x (+"},
    {"", "D", "", ""},
};

}  // namespace

TEST(FormatSql, RewritesPlaceholdersAndOuterJoinsForBothDialects) {
  for (const Case& c : kCases) {
    {
      DialectGuard g(0);
      EXPECT_EQ(FormatSQL(c.sql, c.databases), c.sqlServer) << c.sql;
      // The old content shows that the output form replaces the text instead of appending to it.
      std::string out = "old";
      EXPECT_EQ(FormatSQL(c.sql, out, c.databases), 1);
      EXPECT_EQ(out, c.sqlServer);
    }
    {
      DialectGuard g(1);
      EXPECT_EQ(FormatSQL(c.sql, c.databases), c.oracle) << c.sql;
    }
  }
}

TEST(FormatSql, KeepsNoStateBetweenCalls) {
  DialectGuard g(0);
  EXPECT_EQ(FormatSQL("&2.t", "a,b"), "b.dbo.t");
  // The second list has one name only; a list kept from the first call would give "b" again.
  EXPECT_EQ(FormatSQL("&2.t", "c"), ".dbo.t");
}

TEST(FormatSql, BufferFormRefusesAResultThatDoesNotFit) {
  DialectGuard g(0);
  char buf[16];
  std::strcpy(buf, "&1.tblX");
  EXPECT_EQ(FormatSQL(buf, sizeof buf, "KIVConfig"), 0);  // "KIVConfig.dbo.tblX" needs 19 bytes
  // A refused result leaves the buffer as it was, so the placeholder is still there and a caller
  // must check for 0.
  EXPECT_STREQ(buf, "&1.tblX");
  char big[32];
  std::strcpy(big, "&1.tblX");
  EXPECT_EQ(FormatSQL(big, sizeof big, "KIVConfig"), 1);
  EXPECT_STREQ(big, "KIVConfig.dbo.tblX");
}

TEST(SqlLiterals, PreProcessTrimsAndDoublesQuotes) {
  std::string t = "  O'Brien's \t";
  PreProcess(t);
  EXPECT_EQ(t, "O''Brien''s");
  // Quotes that are already doubled are doubled again, so a text must pass through PreProcess
  // exactly once.
  EXPECT_EQ(PreProcess(" ''x "), "''''x");
  EXPECT_EQ(PreProcess(static_cast<const char*>(nullptr)), "");
}

TEST(SqlLiterals, PreProcessWithMaximumMeasuresBeforeTrimming) {
  std::string t = "abcdef";
  // The return value 0 says that the text was too long, whether or not it was cut; the last
  // argument decides about the cut.
  EXPECT_EQ(PreProcess(t, 3, true), 0);
  EXPECT_EQ(t, "abc");
  t = "abcdef";
  EXPECT_EQ(PreProcess(t, 3, false), 0);
  EXPECT_EQ(t, "abcdef");
  t = " a' ";  // four characters: too long for 3, though the result is short
  EXPECT_EQ(PreProcess(t, 3, false), 0);
  EXPECT_EQ(t, "a''");
  t = "a'b";  // fits; the doubled result is longer than the maximum
  EXPECT_EQ(PreProcess(t, 3, false), 1);
  EXPECT_EQ(t, "a''b");

  t = "abcdef";
  // A text exactly as long as the maximum fits.
  EXPECT_EQ(CheckStrLength(t, 6, true), 1);
  EXPECT_EQ(CheckStrLength(t, 4, false), 0);
  EXPECT_EQ(t, "abcdef");
  EXPECT_EQ(CheckStrLength(t, 4, true), 0);
  EXPECT_EQ(t, "abcd");
}

TEST(SqlLiterals, TickDelimStringQuotesOrGivesNull) {
  // Blank text becomes the bare word NULL, without quotes, so the column is set to null and not to
  // an empty string.
  EXPECT_EQ(TickDelimString("  "), "NULL");
  EXPECT_EQ(TickDelimString(""), "NULL");
  EXPECT_EQ(TickDelimString(" it's "), "'it''s'");
  // The quote at the start is doubled, which keeps the whole input inside one literal.
  EXPECT_EQ(TickDelimString("'; DROP TABLE x; --"), "'''; DROP TABLE x; --'");
}

TEST(SqlLiterals, ArrayToSqlSet) {
  // Elements are joined without quotes, so this form suits numbers.
  EXPECT_EQ(ArrayToSQLSet({"3", "5", "8"}), "( 3, 5, 8)");
  EXPECT_EQ(ArrayToSQLSet({"7"}), "( 7)");
  EXPECT_EQ(ArrayToSQLSet({}), ")");
}

TEST(SqlLiterals, DateExpressionsPerDialect) {
  {
    DialectGuard g(0);
    EXPECT_EQ(FromDate("UpdatedTime"), "CONVERT(char(24), UpdatedTime,113)");
    // This is the 24-character form that style 113 produces, so text read through FromDate can be
    // written back through ToDate. Under Oracle the matching pair has no milliseconds.
    EXPECT_EQ(ToDate("07 Mar 2001 14:05:00:123"), "'07 Mar 2001 14:05:00:123'");
    EXPECT_EQ(ToDate(""), "NULL");
  }
  {
    DialectGuard g(1);
    EXPECT_EQ(FromDate("UpdatedTime"), "TO_CHAR(UpdatedTime, 'MM/DD/YYYY HH24:MI:SS')");
    EXPECT_EQ(ToDate("03/07/2001 14:05:00"), "TO_DATE('03/07/2001 14:05:00', 'MM/DD/YYYY HH24:MI:SS')");
  }
}

TEST(SqlLiterals, NumbersAsText) {
  EXPECT_EQ(itos(-42), "-42");
  EXPECT_EQ(dtos(3.14159, 2), "3.14");
  EXPECT_EQ(dtos(2.5, 0), "2");  // round half to even, as printf does
  EXPECT_EQ(dtos(-0.125, 3), "-0.125");
}

TEST(SqlLiterals, PlainIdentifiers) {
  EXPECT_TRUE(IsSqlIdentifier("NumPeople"));
  EXPECT_TRUE(IsSqlIdentifier("tbl_X2"));
  EXPECT_FALSE(IsSqlIdentifier(""));
  EXPECT_FALSE(IsSqlIdentifier("2x"));
  EXPECT_FALSE(IsSqlIdentifier("NumPeople = 0; DROP TABLE t"));
  EXPECT_FALSE(IsSqlIdentifier("a.b"));
  // The second argument admits dots, but the parts between them must each be a name: an empty part
  // or a dot at the end is refused.
  EXPECT_TRUE(IsSqlIdentifier("KIVConfig.dbo.tblX", true));
  EXPECT_FALSE(IsSqlIdentifier("a..b", true));
  EXPECT_FALSE(IsSqlIdentifier("a.", true));
}
