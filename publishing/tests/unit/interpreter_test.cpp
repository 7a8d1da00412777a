// The substitution of placeholders, the loading of documents and the
// formats list, without a database.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Paths.h"
#include "publishing/Markvale.h"
#include "publishing/markvale/Run.h"
#include "testing/Testing.h"

namespace markvale {
namespace {

// Checks placeholder substitution, document loading, the whole-number test and the formats list
// directly, then runs small control files from end to end. The substitution tests fill a Run's
// globals, maps and scopes by hand and compare the text and the message left behind. The
// NestedTree fixture at the end writes its own stylesheet and control file to a temporary folder,
// executes them and reads back the output file. The base path is static in CMarkvale, so a test
// that reads below it sets it first.
std::string DataFolder() { return (arrabel::testing::SourceDir() / "publishing/tests/data").string(); }

// One row of the table: text goes in, and both the result and the remaining message must match in
// full. Rows that leave out sql take the unquoted form.
struct SubstitutionCase {
  const char* name;
  const char* text;
  const char* expected;
  const char* lastError;  // "" when no message is left
  bool sql = false;
};

class Substitution : public ::testing::TestWithParam<SubstitutionCase> {};

TEST_P(Substitution, ReplacesAsTheTwoPassesDo) {
  const SubstitutionCase& c = GetParam();
  CMarkvale object;
  CMarkvale::Run run;
  // The value of holder contains a field placeholder, so [holder] becomes <[f]> in the pass over
  // globals and <field> in the pass over fields. The value of kind is in capitals although the
  // map's key is abc, which shows that values are looked up in lower case.
  run.globals = {{"jobid", "7"}, {"outdir", "/tmp/out"}, {"holder", "<[f]>"}, {"kind", "ABC"}, {"who", "O'Brien"}};
  // Two maps are named Status; the value "never" would show up if the later one were used. The
  // name b:c makes [a:b:c] split at its first colon: field a, map b:c, value VA looked up as va.
  run.maps = {{"Status", {{"abc", "Active"}, {"x", "Ex"}}}, {"b:c", {{"va", "through b:c"}}}, {"Status", {{"abc", "never"}}}};
  // The last scope is the current one. The field kind in it has the same name as a global, and the
  // global must win.
  run.scopes = {{{"outer", "hidden"}}, {{"f", "field"}, {"a", "VA"}, {"kind", "field kind"}, {"code", "abc"}, {"name", "It's"}}};
  std::string out;
  run.PerformSubstitution(c.text, out, c.sql);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(run.lastError, c.lastError);
}

// Global names and the map names used with them match without regard to case, while a field needs
// the map's exact name. A failed translation still puts in the plain value and leaves a message:
// [code:status] gives abc. The closing lambda names each test after its row, so row names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, Substitution,
    ::testing::Values(
        SubstitutionCase{"Plain", "job [JobID] in [outdir]", "job 7 in /tmp/out", ""},
        SubstitutionCase{"NoClosingBracket", "a [jobid b", "a [jobid b", ""},
        SubstitutionCase{"UnknownKeptLaterReplaced", "[x] then [jobid] [y]", "[x] then 7 [y]", ""},
        SubstitutionCase{"MapNameHoldingColon", "[a:b:c]", "through b:c", ""},
        SubstitutionCase{"GlobalHoldingFieldPlaceholder", "[holder]", "<field>", ""},
        SubstitutionCase{"GlobalHidesField", "[kind]", "ABC", ""},
        SubstitutionCase{"GlobalMapNameWithoutCase", "[kind:status]", "Active", ""},
        SubstitutionCase{"FieldMapNameExact", "[code:Status]", "Active", ""},
        SubstitutionCase{"FieldMapNameOtherCase", "[code:status] [f]", "abc field",
                         "Unable to locate map named status for field code"},
        SubstitutionCase{"OnlyTheMappedOneTranslated", "[kind:Status]/[code]", "Active/abc", ""},
        SubstitutionCase{"UntranslatableValueInLowerCase", "[f:Status]", "field",
                         "Unable to locate value for f:Status value field"},
        SubstitutionCase{"OuterScopeInvisible", "[outer]", "[outer]", ""},
        SubstitutionCase{"NoDollarRewriting", "$1.[jobid]", "$1.7", ""},
        SubstitutionCase{"SqlValuesQuoted", "where a = '[who]' and b = '[name]'", "where a = 'O''Brien' and b = 'It''s'",
                         "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// With no scope at all, the field pass must leave [f] as it stands.
TEST(Substitution, WithoutAScopeOnlyGlobalsAreReplaced) {
  CMarkvale::Run run;
  run.globals = {{"g", "G"}};
  std::string out;
  run.PerformSubstitution("[g][f]", out);
  EXPECT_EQ(out, "G[f]");
}

// Slashes in the global outdir are accepted; only a field's value sets the flag. Two dots count
// even inside a name, as in x..y.
TEST(Substitution, AFieldValueNamingAFolderIsReported) {
  CMarkvale::Run run;
  run.globals = {{"outdir", "/data/out"}};
  for (const char* value : {"a/b", "a\\b", "..", "x..y"}) {
    run.scopes = {{{"f", value}}};
    bool refused = false;
    std::string out;
    run.PerformSubstitution("[outdir]/[f].txt", out, false, &refused);
    EXPECT_TRUE(refused) << value;
  }
  run.scopes = {{{"f", "plain name"}}};
  bool refused = false;
  std::string out;
  run.PerformSubstitution("[outdir]/[f].txt", out, false, &refused);
  EXPECT_FALSE(refused);
  EXPECT_EQ(out, "/data/out/plain name.txt");
}

TEST(Loading, AParseErrorGivesReasonLineAndPosition) {
  std::string message;
  XmlDoc doc = LoadDocument(DataFolder() + "/XML/broken.xml", message);
  EXPECT_FALSE(doc);
  // Only the start of the code is checked, so the parser's exact number may vary; the reason comes
  // before the line break.
  EXPECT_NE(message.find("\r\nError 0x"), std::string::npos) << message;
  EXPECT_NE(message.find(" on line 5, position 1\r\n"), std::string::npos) << message;

  // A missing file, as the parser says it.
  doc = LoadDocument(DataFolder() + "/XML/missing.xml", message);
  EXPECT_FALSE(doc);
  EXPECT_EQ(message, "The system cannot locate the object specified.\r\nError 0x800C0006 on line 0, position 0\r\n");
}

TEST(Loading, NoEntityIsExpandedAndNoFileIsReadThroughOne) {
  const auto folder = platform::TempDirectory() / "markvale-entities";
  std::filesystem::create_directories(folder);
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the parser opens them.
  std::ofstream(folder / "secret.txt") << "SECRET";
  std::ofstream(folder / "doc.xml") << "<?xml version=\"1.0\"?>\n<!DOCTYPE c [<!ENTITY s SYSTEM \"secret.txt\">]>\n"
                                       "<c a=\"x\">&s;</c>\n";
  std::string message;
  XmlDoc doc = LoadDocument((folder / "doc.xml").string(), message);
  // The document must still load with its entity unexpanded; stopping here also keeps a null
  // document from the calls below.
  ASSERT_TRUE(doc) << message;
  xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text)).find("SECRET"), std::string::npos);
  xmlFree(text);
}

// The whole text must be a number: a trailing blank fails, and so does 99999999999, which is
// beyond a 32-bit integer.
TEST(JobIds, OnlyWholeNumbers) {
  for (const char* good : {"7", "123456", "-3"}) EXPECT_TRUE(IsWholeNumber(good)) << good;
  for (const char* bad : {"", "1; DELETE", "7 ", "0x10", "1.5", "99999999999"}) EXPECT_FALSE(IsWholeNumber(bad)) << bad;
}

TEST(OutputFormats, TheListInFileOrderAndLookUpsByExactName) {
  CMarkvale object;
  object.SetBaseFilePath(DataFolder());
  EXPECT_EQ(CMarkvale::m_sBaseFilePath, DataFolder() + "\\");
  // A path that already ends in a backslash must not get a second one.
  object.SetBaseFilePath(DataFolder() + "\\");
  EXPECT_EQ(CMarkvale::m_sBaseFilePath, DataFolder() + "\\");
  std::vector<_formatSpec> formats;
  ASSERT_EQ(CMarkvale::ReadOutputFormats(formats), 1);
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[0].format, "Slides");
  EXPECT_EQ(formats[1].filename, "tree.xml");
  EXPECT_EQ(formats[1].description, "Slides and experiment trees as XML");
  // A failed look-up must leave the caller's string as it was.
  std::string file = "untouched";
  EXPECT_EQ(object.GetFormatFile("slides", file), 0);
  EXPECT_EQ(file, "untouched");
  EXPECT_EQ(object.GetFormatFile("Slides", file), 1);
  EXPECT_EQ(file, "slides-text.xml");

  object.SetBaseFilePath("/nonexistent/markvale");
  // Emptied so that the last check sees only what the failing read adds.
  formats.clear();
  EXPECT_EQ(CMarkvale::ReadOutputFormats(formats), 0);
  EXPECT_TRUE(formats.empty());
}

}  // namespace
// Tree-mode control files that nest what the interpreter expects one level
// of: a run without a database, its output file read back.
class NestedTree : public ::testing::Test {
 protected:
  // The folder carries the test's name, so tests don't share files, and it is removed first
  // because an earlier run may have left an out.xml. The stylesheet copies every node and
  // attribute, so the output shows the phase's document itself.
  void SetUp() override {
    base = platform::TempDirectory() /
           ("markvale-nested-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "XML");
    std::ofstream(base / "XML" / "identity.xsl")
        << "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"xml\"/>"
           "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
           "</xsl:template></xsl:stylesheet>\n";
  }
  // Wraps the body between openoutput and closeoutput and returns the last error's text, not
  // Execute's result, so a test can look at the output of a run that reported an error.
  std::string Run(const std::string& body) {
    std::ofstream(base / "XML" / "control.xml")
        << "<?xml version=\"1.0\"?>\n<controlspec databases=\"[database]\" xsl=\"TRUE\"><openoutput name=\""
        << (base / "out.xml").string() << "\"/>" << body << "<closeoutput/></controlspec>\n";
    CMarkvale object;
    object.SetBaseFilePath(base.string());
    object.SetDatabase("Cust01");
    object.Execute("control.xml", 0, 0);
    std::string error;
    object.GetLastError(error);
    return error;
  }
  // A file that can't be opened gives an empty string.
  std::string Output() {
    std::ifstream in(base / "out.xml");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path base;
};

TEST_F(NestedTree, AControlSpecInsideAPhaseLeavesThePhaseWhole) {
  // The inner control spec makes a new output document; the phase that
  // the old one holds still ends, and is rendered from its own document.
  Run("<definephase name=\"outer\"><controlspec xsl=\"TRUE\"/></definephase>"
      "<definephase name=\"after\"><applyxsl name=\"identity.xsl\"/></definephase>");
  EXPECT_NE(Output().find("<after/>"), std::string::npos) << Output();
}

TEST_F(NestedTree, APhaseInsideAPhaseIsRefusedAndTheOuterOneKept) {
  const std::string error =
      Run("<definephase name=\"outer\"><definephase name=\"inner\"/><applyxsl name=\"identity.xsl\"/>"
          "</definephase>");
  EXPECT_NE(error.find("Error creating DefinePhase node in new XML tree"), std::string::npos) << error;
  // Checked together with the next line: an empty output would also lack "inner".
  EXPECT_NE(Output().find("<outer/>"), std::string::npos) << Output();
  EXPECT_EQ(Output().find("inner"), std::string::npos) << Output();
}

}  // namespace markvale
