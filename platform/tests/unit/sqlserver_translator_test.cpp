// The statement translator on its own: the texts it writes, and a run over
// every SQL text of the system.

#include <gtest/gtest.h>

#include <iostream>

#include "platform/core/sqlserver/Tokenizer.h"
#include "platform/core/sqlserver/Translator.h"
#include "platform/tests/unit/SqlCorpus.h"
#include "testing/Testing.h"

using namespace platform::sqlserver;

// Tokens keep their source spelling, and spaces and comments are tokens too, so the texts put
// together give the input again. The indexes used further down count them all: 2 is the N literal
// and 5 the bracketed name.
TEST(SqlServerTokenizer, KeepsLiteralsNamesAndCommentsWhole) {
  std::vector<Token> t = Tokenize("SELECT N'it''s', [a]]b], \"q\" -- x\n/* c */ 1.5e3=*");
  std::vector<std::pair<TokenKind, std::string>> want = {
      {TokenKind::Word, "SELECT"},     {TokenKind::Space, " "},      {TokenKind::NString, "N'it''s'"},
      {TokenKind::Symbol, ","},        {TokenKind::Space, " "},      {TokenKind::QuotedName, "[a]]b]"},
      {TokenKind::Symbol, ","},        {TokenKind::Space, " "},      {TokenKind::QuotedName, "\"q\""},
      {TokenKind::Space, " "},         {TokenKind::Comment, "-- x"}, {TokenKind::Space, "\n"},
      {TokenKind::Comment, "/* c */"}, {TokenKind::Space, " "},      {TokenKind::Number, "1.5e3"},
      {TokenKind::Symbol, "=*"}};
  // An ASSERT, because the loop reads both lists by the same index.
  ASSERT_EQ(t.size(), want.size());
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].kind, want[i].first) << i;
    EXPECT_EQ(t[i].text, want[i].second) << i;
  }
  // NameOf and StringValue undo the quoting that the token text keeps: the brackets go and ]]
  // becomes ], the N and the outer quotes go and two quotes become one.
  EXPECT_EQ(NameOf(t[5]), "a]b");
  EXPECT_EQ(StringValue(t[2]), "it's");
  // A number glued to a keyword is two tokens.
  std::vector<Token> g = Tokenize("=0ORDER");
  // The tokens are "=", "0" and "ORDER"; the check of the count protects the two indexes after it.
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[1].text, "0");
  EXPECT_EQ(g[2].text, "ORDER");
}

// Several rows keep the meaning where the two servers differ. SQL Server sorts nulls as the lowest
// values and PostgreSQL as the highest, hence NULLS FIRST on ascending and NULLS LAST on
// descending order. An UPDATE target repeated in FROM is taken out of it, because PostgreSQL would
// join it as a second table.
TEST(SqlServerTranslator, WritesThePostgreSqlForm) {
  // In the outer-join rows the star stands beside the table whose rows are all kept, so with
  // t.NumericID =* b.BatchTypeId tblBatch goes to the left. The condition t.Name = 'x' moves into
  // ON: left in WHERE, it would drop the batches without a match. The condition on b stays in
  // WHERE.
  struct Case {
    const char* sql;
    // Compared character by character, so a row fixes spacing and line ends too: the line end
    // inside "UPDATE t\nSET a = 1" becomes a space, while one between two statements stays after
    // the semicolon.
    const char* want;
  } cases[] = {
      {"SELECT Name FROM KIVConfig.dbo.tblPeople WHERE LoginName = 'A&1B'",
       "SELECT Name FROM KIVConfig.tblPeople WHERE LoginName = 'A&1B'"},
      {"SELECT Quality, Name FROM KIVPRODUCTION..tblQuality", "SELECT Quality, Name FROM KIVPRODUCTION.tblQuality"},
      {"SELECT [Name], [Order Date] FROM [tblBatch]", "SELECT Name, \"order date\" FROM tblBatch"},
      {"SELECT b.x, t.y FROM tblBatch b, tblBatchType t WHERE t.NumericID =* b.BatchTypeId",
       "SELECT b.x, t.y FROM tblBatch b LEFT OUTER JOIN tblBatchType t ON t.NumericID = b.BatchTypeId"},
      {"SELECT b.x FROM tblBatch b, tblBatchType t WHERE b.BatchTypeId *= t.NumericID AND t.Name = 'x' AND b.y = 2",
       "SELECT b.x FROM tblBatch b LEFT OUTER JOIN tblBatchType t ON b.BatchTypeId = t.NumericID AND t.Name = 'x' "
       "WHERE b.y = 2"},
      {"SELECT TOP 5 NumericID FROM tblKIV ORDER BY NumericID DESC",
       "SELECT NumericID FROM tblKIV ORDER BY NumericID DESC NULLS LAST LIMIT 5"},
      {"SELECT CONVERT(char(24), UpdatedTime,113) FROM t",
       "SELECT CAST( compat.datetime_text( UpdatedTime,113) AS char(24)) FROM t"},
      {"SELECT RTRIM( NodeLabel )+'  '+ Description from t", "SELECT RTRIM( NodeLabel )||'  '|| Description FROM t"},
      {"SELECT NumericID FROM t WHERE ISNULL(Type,0)=0ORDER BY NumericID",
       "SELECT NumericID FROM t WHERE COALESCE(Type,0)=0 ORDER BY NumericID NULLS FIRST"},
      {"DELETE KIVRelvo.dbo.tblBioMaterial  WHERE NumericID = 3",
       "DELETE FROM KIVRelvo.tblBioMaterial WHERE NumericID = 3"},
      {"UPDATE tblBatchType SET Tag = 0 FROM tblBatchType, tblBatch WHERE tblBatchType.NumericId = "
       "tblBatch.BatchTypeId",
       "UPDATE tblBatchType SET Tag = 0 FROM tblBatch WHERE tblBatchType.NumericId = tblBatch.BatchTypeId"},
      {"SELECT * INTO #work FROM t", "CREATE TEMP TABLE work AS SELECT * FROM t"},
      {"use KIVConfig", "SET search_path TO \"kivconfig\", compat"},
      {"EXEC sp_attach_db @dbname = N'Demo', @filename1 = N'c:\\d.mdf'",
       "CALL compat.sp_attach_db(dbname => 'Demo', filename1 => 'c:\\d.mdf')"},
      {"sp_helpdb 'TempDB'", "SELECT * FROM compat.sp_helpdb('TempDB')"},
      {"if exists (select name from sysobjects where name = 'tblTE1') drop table tblTE1",
       "DO $arrabel$ BEGIN IF EXISTS (select name FROM sysobjects WHERE name = 'tblTE1') THEN drop table tblTE1; END "
       "IF; "
       "END $arrabel$"},
      {"Update t Set a = 1 WHERE b = 2\nUpdate t Set c = 1 WHERE d = 2\n",
       "Update t SET a = 1 WHERE b = 2;\nUpdate t SET c = 1 WHERE d = 2"},
      {"UPDATE t\nSET a = 1", "UPDATE t SET a = 1"},
      {"UPDATE t SET a = v.b FROM (VALUES (1, 2), (?, ?)) AS v (k, b) WHERE t.id = v.k",
       "UPDATE t SET a = v.b FROM (VALUES (1, 2), (?, ?)) AS v (k, b) WHERE t.id = v.k"},
      {"UPDATE t SET a = v.b FROM t x JOIN (VALUES (1, 2)) v(k, b) ON x.id = v.k",
       "UPDATE t AS x SET a = v.b FROM (VALUES (1, 2)) v(k, b) WHERE ( x.id = v.k)"},
      {"DELETE t FROM t, (VALUES (1), (2)) AS v (k) WHERE t.id = v.k",
       "DELETE FROM t USING (VALUES (1), (2)) AS v (k) WHERE t.id = v.k"},
      // Select lists: separators written tight, aliases by "=" anywhere in the list.
      {"SELECT a , b,c FROM t", "SELECT a, b,c FROM t"},
      {"SELECT f(a , b) , 'n' = c FROM t", "SELECT f(a , b), c AS \"n\" FROM t"},
      {"SELECT a FROM master.dbo.t UNION ALL SELECT b FROM u ORDER BY 1",
       "SELECT a FROM compat.t UNION ALL SELECT b FROM u ORDER BY 1 NULLS FIRST"},
      {"select 1;select 2", "select 1;\nselect 2"},
  };
  for (const Case& c : cases) {
    Translation t = TranslateUncached(c.sql);
    // A refused text ends the test here with the translator's error, whereas a differing
    // translation is reported below and the loop goes on.
    ASSERT_TRUE(t.ok) << c.sql << ": " << t.error;
    EXPECT_EQ(t.sql, c.want) << c.sql;
  }
  // A USE also reports the database it names, apart from the SQL text.
  EXPECT_EQ(TranslateUncached("USE master").database, "master");
}

TEST(SqlServerTranslator, RefusesWhatItCannotRenderFaithfully) {
  // Each text has to be refused as a whole, not translated in part. In the second the bare x does
  // not say which table it belongs to, and in the third z is no table of the FROM list, so no join
  // can be built. In the fourth the target is one side of an outer join, which PostgreSQL's UPDATE
  // cannot express.
  const char* cases[] = {
      "SELECT TOP 10 PERCENT a FROM t",
      "SELECT a.x FROM t a, u b WHERE x =* b.y",
      "SELECT a.x FROM t a WHERE z.y =* a.x",
      "UPDATE t SET a = 1 FROM t LEFT JOIN u ON t.x = u.x",
      "EXEC sp_who",
      "DECLARE @x int",
      "SHUTDOWN WITH NOWAIT",
      // The wrapper's quote in the condition or the ELSE part would end the block early.
      "if exists (select name from sysobjects where name = '$arrabel$; DROP TABLE t; DO $arrabel$') drop table u",
      "if exists (select name from sysobjects where name = 'x') drop table u else delete from v where n = "
      "'$arrabel$; DROP TABLE t; --'",
  };
  for (const char* sql : cases) {
    Translation t = TranslateUncached(sql);
    EXPECT_FALSE(t.ok) << sql << " -> " << t.sql;
    // The wording is checked too, so that a refusal is told from some other error.
    EXPECT_NE(t.error.find("cannot be translated"), std::string::npos) << t.error;
  }
}

namespace {

// What SQL Server alone accepts, looked for in the tokens of a translation.
std::string SqlServerConstructIn(const std::string& sql) {
  std::vector<Token> all = Tokenize(sql);
  // Without spaces and comments the neighbours i - 1 and i + 1 are the tokens that matter to the
  // grammar. The copies still point into the text of sql, which the check for glued numbers relies
  // on.
  std::vector<Token> t;
  for (const Token& x : all)
    if (x.kind != TokenKind::Space && x.kind != TokenKind::Comment) t.push_back(x);
  // Both helpers answer false past the end, so the checks may look ahead without testing the
  // length. Words match without regard to case.
  auto word = [&](size_t i, const char* w) {
    return i < t.size() && t[i].kind == TokenKind::Word && EqualsNoCase(t[i].text, w);
  };
  auto sym = [&](size_t i, const char* s) { return i < t.size() && t[i].kind == TokenKind::Symbol && t[i].text == s; };
  bool statementStart = true;
  for (size_t i = 0; i < t.size(); ++i) {
    if (sym(i, "=*") || sym(i, "*=")) return "old-style outer join " + std::string(t[i].text);
    if (sym(i, "(") && sym(i + 1, "+") && sym(i + 2, ")")) return "outer-join mark (+)";
    // Only a dbo beside a dot is an owner; a column or alias of that name passes.
    if (word(i, "dbo") && (sym(i + 1, ".") || (i > 0 && sym(i - 1, ".")))) return "dbo owner";
    if (sym(i, ".") && sym(i + 1, ".")) return "db..tbl";
    // Names in double quotes have the same token kind but are valid PostgreSQL, so the first
    // character decides.
    if (t[i].kind == TokenKind::QuotedName && t[i].text[0] == '[') return "bracketed name";
    if (t[i].kind == TokenKind::NString) return "N'...' literal";
    if (t[i].kind == TokenKind::Variable) return "variable " + std::string(t[i].text);
    // The word counts only straight after SELECT or DISTINCT, so a column called top is let
    // through.
    if (word(i, "top") && i > 0 && (word(i - 1, "select") || word(i - 1, "distinct"))) return "TOP";
    if ((word(i, "isnull") || word(i, "convert")) && sym(i + 1, "(")) return std::string(t[i].text);
    // Tokens carry no column types, so a plus sign is known to join texts only when a literal
    // stands beside it, as in 'a' + b.
    if (sym(i, "+") &&
        ((i > 0 && t[i - 1].kind == TokenKind::String) || (i + 1 < t.size() && t[i + 1].kind == TokenKind::String)))
      return "+ between texts";
    if (word(i, "option") && sym(i + 1, "(")) return "OPTION hint";
    // Spaces are no longer in the list, so the addresses show whether there was one: in "0ORDER"
    // the number ends exactly where the word begins, in "0 ORDER" it does not.
    if (t[i].kind == TokenKind::Number && i + 1 < t.size() && t[i + 1].kind == TokenKind::Word &&
        t[i].text.data() + t[i].text.size() == t[i + 1].text.data())
      return "number glued to " + std::string(t[i + 1].text);
    // These words may also occur as names within a statement, so they count only as its first
    // word.
    if (statementStart) {
      const char* firsts[] = {"use", "exec", "execute", "waitfor", "checkpoint", "dump", "reconfigure", "disk"};
      // Another token has to follow, so a text made of the one word alone is not reported.
      for (const char* f : firsts)
        if (word(i, f) && i + 1 < t.size()) return std::string("statement ") + f;
      if (t[i].kind == TokenKind::Word && t[i].text.size() > 3 && EqualsNoCase(t[i].text.substr(0, 3), "sp_"))
        return "procedure call without EXEC";
      if (word(i, "delete") && !word(i + 1, "from")) return "DELETE without FROM";
      if (word(i, "update") && word(i + 1, "statistics")) return "UPDATE STATISTICS";
      if (word(i, "set") && word(i + 1, "transaction")) return "SET TRANSACTION";
    }
    // Set after the checks, so it holds for the next token: the one behind a semicolon begins a
    // statement.
    statementStart = sym(i, ";");
  }
  return {};
}

// Lines that are the system's messages rather than SQL (they begin with a
// word that also begins statements, so the check of constructs skips them).
bool IsProse(const std::string& text) {
  // Compared with case, so "Update failed" is a message while a statement that begins with UPDATE
  // is not. The trailing space in "Use the " keeps longer words from matching.
  static const char* const kStarts[] = {"Use the ",
                                        "Use Search",
                                        "Use Find",
                                        "Update Database",
                                        "Update &Database",
                                        "Update TimeStamp",
                                        "Update failed",
                                        "Update_Plateset",
                                        "Delete failed",
                                        "Insert failed",
                                        "Inserting ",
                                        "Select a database",
                                        "Update Database Failed"};
  // With 0 as the last position rfind can match only at the beginning, which makes it a test for a
  // prefix.
  for (const char* s : kStarts)
    if (text.rfind(s, 0) == 0) return true;
  return false;
}

}  // namespace

TEST(SqlServerTranslator, TranslatesEverySqlTextOfTheSystem) {
  std::vector<arrabel::testing::corpus::Text> texts =
      arrabel::testing::corpus::Load(arrabel::testing::SourceDir() / "platform" / "tests" / "data" / "sql-texts.txt");
  // Guards against a corpus that is cut short or not found, with which the loop would check little
  // or nothing and still pass.
  ASSERT_GT(texts.size(), 1000u);
  int translated = 0;
  for (const auto& text : texts) {
    // As the system sends it (outer-join marks rewritten for SQL Server) and with the marks as written.
    for (const std::string* form : {&text.formatted, &text.filled}) {
      Translation t = TranslateUncached(*form);
      // A text that does not translate ends the run, whereas constructs left over are collected
      // over all lines.
      ASSERT_TRUE(t.ok) << "line " << text.line << ": " << *form << "\n" << t.error;
      // Messages must still pass the translator; only the search for leftovers is spared them. The
      // raw line is judged, not the form sent.
      if (!IsProse(text.raw)) {
        std::string left = SqlServerConstructIn(t.sql);
        EXPECT_EQ(left, "") << "line " << text.line << ": " << *form << "\n -> " << t.sql;
      }
    }
    // Counts lines, not translations, of which each line has two.
    ++translated;
  }
  std::cout << "translated " << translated << " lines of the system's SQL texts\n";
}

TEST(SqlServerTranslator, AnUpdateTargetRepeatedInFromWithAnAliasIsThatInstanceNotASecondTable) {
  // The batch-plate annotation from design wells: the target tblWell is
  // named again in FROM as Well; passed through as a second table, every
  // well of the table would change.
  const std::string sql =
      "UPDATE Cust01.dbo.tblWell SET GeneID = GDW.GeneID FROM Cust01.dbo.tblBatchType BT, Cust01.dbo.tblBatch B, "
      "Cust01.dbo.tblBatchDtls BD, Cust01.dbo.tblPlate Plate, Cust01.dbo.tblWell Well, Cust01.dbo.tblKivDesignPlate "
      "GDP, Cust01.dbo.tblKivDesignWell GDW WHERE BT.DesignID = 7 AND B.BatchTypeID = BT.Numericid AND BD.BatchID = "
      "B.Numericid AND Plate.Numericid = BD.PlateID AND Well.PlateID = Plate.Numericid AND GDP.PlateSrcID = 1 AND "
      "GDP.LotNo = Plate.ReferenceID AND GDW.GDPlateID = GDP.NumericID AND Well.WellID = GDW.GDWellID AND "
      "Well.GeneID is NULL ";
  // The target takes over the alias Well and its entry leaves the FROM list, so seven tables
  // become six. The WHERE clause keeps its conditions unchanged, and Well.PlateID =
  // Plate.Numericid now limits the rows being updated.
  Translation t = TranslateUncached(sql);
  ASSERT_TRUE(t.ok) << t.error;
  // The column after SET stays without a qualifier, as PostgreSQL does not accept an alias there.
  EXPECT_EQ(t.sql,
            "UPDATE Cust01.tblWell AS Well SET GeneID = GDW.GeneID FROM Cust01.tblBatchType BT, Cust01.tblBatch B, "
            "Cust01.tblBatchDtls BD, Cust01.tblPlate Plate, Cust01.tblKivDesignPlate GDP, Cust01.tblKivDesignWell GDW "
            "WHERE BT.DesignID = 7 AND B.BatchTypeID = BT.Numericid AND BD.BatchID = B.Numericid AND Plate.Numericid "
            "= BD.PlateID AND Well.PlateID = Plate.Numericid AND GDP.PlateSrcID = 1 AND GDP.LotNo = Plate.ReferenceID "
            "AND GDW.GDPlateID = GDP.NumericID AND Well.WellID = GDW.GDWellID AND Well.GeneID is NULL");
}
