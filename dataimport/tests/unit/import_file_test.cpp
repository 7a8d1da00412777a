// Reading tab-delimited and sectioned data files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"

using gathrin::CImportFile;
using gathrin::CImportFileException;
using gathrin_test::WriteFixture;

namespace {

using Values = std::vector<std::string>;

// Every value of the first data line under the file's header.
Values FirstLine(CImportFile& file) {
  // The order matters: the header gives the names that the line is split under, and MoveFirst
  // places the file before the first data line, which MoveNext then reads.
  file.LoadHeader();
  file.MoveFirst();
  // This is EXPECT and not ASSERT because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_EQ(file.MoveNext(), 1);
  Values values;
  // The count is that of the header's names, so a short line still gives one value for each name.
  for (int i = 0; i < file.GetFieldCount(); ++i) values.push_back(file.GetValue(i));
  return values;
}

// Returns the type of the exception that act raises, or 0 when it raises none. An exception of
// another class is not caught and fails the test.
unsigned long FailureType(const std::function<void()>& act) {
  try {
    act();
  } catch (const CImportFileException& e) {
    return e.GetType();
  }
  return 0;
}

// The name goes into both the fixture's file name and the test's name, so it must be unique and
// made of letters, digits and underscores. The line is given without its line end, which the test
// adds.
struct LineCase {
  const char* name;
  const char* line;
  Values expected;
};

class DataLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(DataLine, SplitsUnderThreeFieldNames) {
  const LineCase& c = GetParam();
  // Each line is tried with both line ends, the header included; a carriage return left on the
  // last value would make the CR LF round fail.
  for (const char* end : {"\n", "\r\n"}) {
    const std::string path =
        WriteFixture(std::string("line_") + c.name + ".txt", std::string("A\tB\tC") + end + c.line + end);
    CImportFile file(path.c_str(), "", 1, 0);
    // Reading end[1] is valid for both texts: in "\n" it is the closing zero, in "\r\n" the line
    // feed.
    EXPECT_EQ(FirstLine(file), c.expected) << "line end " << (end[1] ? "CR LF" : "LF");
  }
}

// An empty text and NULL mean different things: a field that is present but blank gives an empty
// text, a field the line does not reach gives NULL. So two tabs in a row give an empty middle
// value, while a tab at the end opens no further field. Quotes have no meaning here: a tab between
// them still splits, and they stay in the values.
INSTANTIATE_TEST_SUITE_P(Cases, DataLine,
                         ::testing::Values(LineCase{"empty_middle", "a\t\tb", {"a", "", "b"}},
                                           LineCase{"closing_tab", "a\tb\t", {"a", "b", "NULL"}},
                                           LineCase{"empty", "", {"NULL", "NULL", "NULL"}},
                                           LineCase{"blanks", "   ", {"", "NULL", "NULL"}},
                                           LineCase{"trimmed", " x \t y\t z ", {"x", "y", "z"}},
                                           LineCase{"quotes_kept", "\"a\tb\"\t\"c", {"\"a", "b\"", "\"c"}},
                                           LineCase{"short", "only", {"only", "NULL", "NULL"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four values under three names raise type 17 from MoveNext itself, before any value is asked for.
TEST(ImportFile, MoreFieldsThanNamesIsAParseErrorOutsidePixMode) {
  const std::string path = WriteFixture("extra.txt", "A\tB\tC\n1\t2\t3\t4\n");
  CImportFile file(path.c_str(), "", 1, 0);
  file.LoadHeader();
  file.MoveFirst();
  try {
    file.MoveNext();
    FAIL() << "no exception";
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 17u);
    EXPECT_EQ(e.GetString(), "File parse error, more data fields than header fields\n");
  }
}

TEST(ImportFile, PixModeSplitsRunsOfBlanksAndDropsExtraValues) {
  const std::string path = WriteFixture("pix.txt", "A B C\n  12   3 45 \n1 2 3 4 5\n");
  CImportFile file(path.c_str(), "", 1, 0);
  // Delimiter and mode are set before the first read because the header line is split by them too.
  file.SetDelimiter(' ');
  file.SetPixIni(1);
  // Blanks at either end and runs between values count as one separator, so the first line gives
  // exactly three values. The second line has five; 4 and 5 are dropped without an exception.
  EXPECT_EQ(FirstLine(file), (Values{"12", "3", "45"}));
  ASSERT_EQ(file.MoveNext(), 1);
  EXPECT_EQ(file.GetValue(2), "3");
}

TEST(ImportFile, HeaderNamesAreTrimmedCaseSensitiveAndTheLaterDuplicateWins) {
  const std::string path = WriteFixture("names.txt", " Id \tName\tId\tname\t\nx\ty\tz\tw\n");
  CImportFile file(path.c_str(), "", 1, 0);
  std::vector<std::string> names{"kept"};
  // GetFieldNames reads the header by itself and appends to the list, so the entry already there
  // stays. The closing tab of the header adds no fifth name.
  file.GetFieldNames(names);
  EXPECT_EQ(names, (Values{"kept", "Id", "Name", "Id", "name"}));
  file.MoveFirst();
  ASSERT_EQ(file.MoveNext(), 1);
  // Id names columns 0 and 2, and the name leads to the later one, hence z and not x. Column 0 can
  // then be reached by its index only.
  EXPECT_EQ(file.GetValue(std::string("Id")), "z");
  EXPECT_EQ(file.GetValue(std::string("Name")), "y");
  EXPECT_EQ(file.GetValue(std::string("name")), "w");
  EXPECT_EQ(file.HeaderLine(), " Id \tName\tId\tname\t");
}

TEST(ImportFile, AnEmptyFirstLineDefinesNoFields) {
  const std::string path = WriteFixture("nohead.txt", "\n\nx\n");
  CImportFile file(path.c_str(), "", 1, 0);
  file.LoadHeader();
  EXPECT_EQ(file.GetFieldCount(), 0);
  file.MoveFirst();
  EXPECT_EQ(file.MoveNext(), 1);  // the empty line
  // With no names defined, the single value x is already one too many.
  EXPECT_EQ(FailureType([&] { file.MoveNext(); }), 17u);
}

// The pix member goes to SetPixIni and decides which line counts as the section delimiter; the
// last member is the line number expected after three calls of MoveNext.
struct SectionCase {
  const char* name;
  int pix;
  const char* content;
  Values header;
  int lineAfterThreeReads;
};

class Section : public ::testing::TestWithParam<SectionCase> {};

TEST_P(Section, HeaderFollowsTheSectionDelimiterLine) {
  const SectionCase& c = GetParam();
  const std::string path = WriteFixture(std::string("section_") + c.name + ".txt", c.content);
  CImportFile file(path.c_str(), "", 1, 1);
  file.SetPixIni(c.pix);
  std::vector<std::string> names;
  file.GetFieldNames(names);
  EXPECT_EQ(names, c.header);
  file.MoveFirst();
  // The results are ignored because the row without a delimiter line has no data to give.
  for (int i = 0; i < 3; ++i) file.MoveNext();
  EXPECT_EQ(file.GetCurrentLine(), c.lineAfterThreeReads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Section,
    ::testing::Values(
        SectionCase{"first_char", 0, "[Parameters]\nVersion=1 #\n# data\nA\tB\n1\t2\n3\t4\n5\t6\n", {"A", "B"}, 3 + 4},
        SectionCase{"pix_last_char", 1, "[Parameters]\n  Version=1 # \n#x\nA\tB\n1\t2\n3\t4\n5\t6\n", {"#x"}, 2 + 4},
        SectionCase{"missing", 0, "A\tB\n1\t2\n", {}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportFile, WithoutAHeaderTheFirstLineAfterTheSectionIsData) {
  const std::string path = WriteFixture("section_noheader.txt", "junk\n#\n1\t2\n");
  CImportFile file(path.c_str(), "", 0, 1);
  // With the header flag at 0 the names must come from the caller, and LoadHeader raises type 16.
  file.SetFieldNames({"A", "B"});
  file.MoveFirst();
  ASSERT_EQ(file.MoveNext(), 1);
  EXPECT_EQ(file.GetValue(std::string("B")), "2");
  EXPECT_EQ(file.GetCurrentLine(), 3);
  EXPECT_EQ(FailureType([&] { file.LoadHeader(); }), 16u);
}

TEST(ImportFile, CurrentLineCountsTheHeaderAndLineCountLeavesTheFileAtItsEnd) {
  std::string content = "A\tB\r\n";
  for (int i = 1; i <= 10; ++i) content += std::to_string(i) + "\tv\r\n";
  const std::string path = WriteFixture("ten.txt", content);
  CImportFile file(path.c_str(), "", 1, 0);
  file.LoadHeader();
  file.MoveFirst();
  for (int i = 0; i < 3; ++i) file.MoveNext();
  EXPECT_EQ(file.GetCurrentLine(), 4);
  EXPECT_EQ(file.GetValue(0), "3");

  // Counting leaves out the header, so it gives 10 and not 11. It also uses up the file: MoveNext
  // answers 0, however often it is called, until MoveFirst goes back to the first data line.
  EXPECT_EQ(file.GetLineCount(), 10);
  EXPECT_EQ(file.MoveNext(), 0);
  EXPECT_EQ(file.MoveNext(), 0);
  file.MoveFirst();
  ASSERT_EQ(file.MoveNext(), 1);
  EXPECT_EQ(file.GetValue(0), "1");
}

TEST(ImportFile, PositionsAndNamesOutsideTheFieldsRaiseTheirTypes) {
  const std::string path = WriteFixture("types.txt", "A\tB\n1\t2.5\n");
  CImportFile file(path.c_str(), "", 1, 0);
  file.LoadHeader();
  file.MoveFirst();
  file.MoveNext();
  // Negative positions and the first one past the end raise the same type, with the position in
  // the text. ADD_FAILURE is used so that the remaining positions are still tried.
  for (int index : {-1, -7, 2}) {
    try {
      file.GetValue(index);
      ADD_FAILURE() << index;
    } catch (const CImportFileException& e) {
      EXPECT_EQ(e.GetType(), 6u);
      EXPECT_EQ(e.GetString(), "Index=" + std::to_string(index) + " does not match a valid Field Definition\n");
    }
  }
  try {
    // Names are case-sensitive, so a does not find the column A. An unknown name is type 7, an
    // unknown position type 6.
    file.GetValue(std::string("a"));
    ADD_FAILURE();
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 7u);
    EXPECT_EQ(e.GetString(), "Fieldname a not found in fieldname map\n");
  }
  try {
    file.SetFieldSize(std::string("C"), 4);
    ADD_FAILURE();
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 7u);
    EXPECT_EQ(e.GetString(), "The fieldname=C was not found.\n");
  }
  EXPECT_EQ(FailureType([&] { file.GetFieldName(2); }), 6u);
  // A size of -1 means that none has been set.
  EXPECT_EQ(file.GetFieldSize(0), -1);
  file.SetFieldSize(std::string("A"), 12);
  EXPECT_EQ(file.GetFieldSize(0), 12);
}

TEST(ImportFile, TypedValuesNeedTheFieldsDataType) {
  const std::string path = WriteFixture("typed.txt", "N\tF\n42x\t2.5\n");
  CImportFile file(path.c_str(), "", 1, 0);
  file.LoadHeader();
  file.MoveFirst();
  file.MoveNext();
  int n = 0;
  double f = 0;
  try {
    // A field has no matching type until SetFieldType gives it one, so both typed reads raise type
    // 9 at first. Afterwards the integer is read from the leading digits, 42 out of 42x, and a
    // float field still refuses an integer.
    file.GetValue(0, n);
    ADD_FAILURE();
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 9u);
    EXPECT_EQ(e.GetString(), "[CImportFile::GetValue] Invalid data type.\n");
  }
  EXPECT_EQ(FailureType([&] { file.GetValue(1, f); }), 9u);
  file.SetFieldType(0, gathrin::CFieldDefinition::kInteger);
  file.SetFieldType(1, gathrin::CFieldDefinition::kFloat);
  file.GetValue(std::string("N"), n);
  file.GetValue(std::string("F"), f);
  EXPECT_EQ(n, 42);
  EXPECT_DOUBLE_EQ(f, 2.5);
  EXPECT_EQ(FailureType([&] { file.GetValue(1, n); }), 9u);
}

TEST(ImportFile, AMissingFileRaisesTypeTwelveOnFirstRead) {
  const std::string path = (gathrin_test::FixtureFolder() / "absent.txt").string();
  // Constructing on a missing file succeeds; the file is opened by the first read.
  CImportFile file(path.c_str(), "", 1, 0);
  try {
    file.LoadHeader();
    FAIL();
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 12u);
    // Calling rfind with position 0 tests for a prefix. Only the start and the closing line feed
    // are fixed, not the text between them.
    EXPECT_EQ(e.GetString().rfind("[CImportFile::OpenFile] ", 0), 0u) << e.GetString();
    EXPECT_EQ(e.GetString().back(), '\n');
  }
}

TEST(ImportFile, WithoutLookupsTheLookupKeyIsEmptyAndTheTypeCannotBeSet) {
  const std::string path = WriteFixture("nolookup.txt", "A\nx\n");
  CImportFile file(path.c_str(), "", 1, 0);
  file.LoadHeader();
  file.MoveFirst();
  file.MoveNext();
  // The form with an output argument returns 1 yet leaves the key as it was, whereas the form by
  // name returns an empty text.
  std::string key = "kept";
  EXPECT_EQ(file.GetLookupKey(0, key), 1);
  EXPECT_EQ(key, "kept");
  EXPECT_EQ(file.GetLookupKey(std::string("A")), "");
  EXPECT_EQ(file.SetLookupType(0, gathrin::kLookupNumeric), 0);
}

TEST(ImportFile, BarcodesAreTheLinesOfEightCharacters) {
  // Lines are measured after blanks and tabs at their ends are removed: the first barcode has
  // three blanks behind it, and the one after the tab counts as eight. The header word has seven
  // characters and drops out. Unlike GetFieldNames, GetBarcodes replaces what the list held.
  const std::string path =
      WriteFixture("barcodes.txt", "Barcode\r\n051R0042   \r\n 123456789 \r\n\t12345678\n1234567\n");
  CImportFile file(path.c_str(), "", 1, 0);
  std::vector<std::string> barcodes{"stale"};
  file.GetBarcodes(barcodes);
  EXPECT_EQ(barcodes, (Values{"051R0042", "12345678"}));
}

TEST(ImportFile, AssignmentCopiesTheSettingsButNotTheFields) {
  const std::string path = WriteFixture("copy.txt", "A;B\n1;2\n");
  CImportFile first(path.c_str(), "DSN=x", 1, 0);
  first.SetDelimiter(';');
  first.LoadHeader();
  CImportFile second;
  second = first;
  EXPECT_EQ(second.FileName(), path);
  EXPECT_EQ(second.GetFieldCount(), 0);
  // Finding B proves that the path, the header flag and the delimiter were copied, as a tab would
  // leave the header one single name. The copy has to load its own header first.
  second.LoadHeader();
  second.MoveFirst();
  second.MoveNext();
  EXPECT_EQ(second.GetValue(std::string("B")), "2");
}

TEST(ImportFileException, ContextGoesBeforeTheMessage) {
  CImportFileException e("File parse error\n", 17);
  e.AddContext("Line 3: ");
  EXPECT_EQ(e.GetString(), "Line 3: File parse error\n");
  CImportFileException copy = e;
  EXPECT_EQ(copy.GetType(), 17u);
}

}  // namespace
