// The data file byte for byte: the value rules, the header and its patch,
// and the information files beside a package.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstdio>

#include "transfer/tests/TransferTesting.h"
#include "transfer/transfer/DataFile.h"

namespace transfer {
namespace {

using transfer_testing::ReadAll;

// Indexes without a range check, so a case must name a table that exists.
const STransferTable& Table(int index) { return ExportTables()[index]; }

TEST(TransferDataFile, ValuesFollowTheRules) {
  // A target changes the outcome only for CustomerID of table 35; left empty there, or given for
  // Barcode of table 26, it has no effect.
  struct Case {
    int table;
    const char* column;
    SQLSMALLINT type;
    bool isNull;
    std::string raw;
    std::string target;
    std::string expected;
  } cases[] = {
      {25, "Name", SQL_VARCHAR, false, "O'Brien", "", "'O''Brien'"},
      {25, "Name", SQL_VARCHAR, false, "   ", "", "null"},
      {25, "Notes", SQL_VARCHAR, false, " a\r\nb\nc ", "", "'a\rbc'"},
      {25, "Notes", SQL_LONGVARCHAR, false, "long text", "", "'long text'"},
      {25, "Tag", SQL_INTEGER, true, "", "", "-1"},
      {25, "TAG", SQL_INTEGER, false, "2", "", "-1"},
      {26, "NumericID", SQL_INTEGER, false, " 17 ", "", "17"},
      {26, "CalibCoeff", SQL_DOUBLE, false, "1.5", "", "1.5"},
      {26, "FabDate", SQL_TYPE_TIMESTAMP, false, QuotedDate(2001, 3, 7), "", "'03/07/2001'"},
      {26, "FabDate", SQL_TYPE_TIMESTAMP, true, "", "", "null"},
      {12, "GeneId", SQL_INTEGER, false, "7181", "", "null"},
      {12, "GeneId", SQL_INTEGER, false, "-5", "", "-5"},
      {25, "ProbeTypeID", SQL_INTEGER, false, "3", "", "null"},
      {25, "ProbeTypeID", SQL_INTEGER, false, "-3", "", "-3"},
      {4, "OwnerID", SQL_INTEGER, false, "12", "", "1"},
      {4, "Shared", SQL_SMALLINT, true, "", "", "1"},
      {28, "Shared", SQL_SMALLINT, false, "0", "", "1"},
      {7, "Shared", SQL_SMALLINT, false, "0", "", "0"},
      {35, "CustomerID", SQL_VARCHAR, false, "XY", "AB", "'AB'"},
      {35, "CustomerID", SQL_VARCHAR, false, "XY", "", "'XY'"},
      {26, "Barcode", SQL_VARCHAR, false, "K1", "AB", "'K1'"},
  };
  // The rows mark where each rule ends. GeneId 7181 and ProbeTypeID 3 become null while -5 and -3
  // stay; Shared turns into 1 for tables 4 and 28 but keeps its 0 in table 7; Tag is -1 for a NULL
  // as for a 2, in either spelling. Text loses outer blanks and newlines but keeps a carriage
  // return, so " a\r\nb\nc " ends as 'a\rbc'.
  for (const Case& c : cases) {
    std::string out, why;
    ASSERT_TRUE(FormatValue(Table(c.table), {c.column, c.type}, c.isNull, c.raw, c.target, out, why))
        << c.column << " " << c.raw;
    EXPECT_EQ(out, c.expected) << Table(c.table).Name << "." << c.column << " [" << c.raw << "]";
  }
  // A selective export carries the genes of its wells and keeps them.
  std::string out, why;
  // The trailing true is what differs from the table 12 row above, where the same 7181 gives null.
  ASSERT_TRUE(FormatValue(Table(12), {"GeneId", SQL_INTEGER}, false, "7181", "", out, why, true));
  EXPECT_EQ(out, "7181");
}

// A tab separates the fields of a row in the data file, so a text holding one would shift the
// fields after it. The length limit is pinned from both sides: 512 characters are refused and 511
// pass.
TEST(TransferDataFile, ValuesThePackageCannotCarryAreRefused) {
  std::string out, why;
  EXPECT_FALSE(FormatValue(Table(25), {"Notes", SQL_VARCHAR}, false, "a\tb", "", out, why));
  EXPECT_NE(why.find("tab"), std::string::npos);
  EXPECT_FALSE(FormatValue(Table(25), {"Notes", SQL_VARCHAR}, false, std::string(512, 'x'), "", out, why));
  EXPECT_NE(why.find("511"), std::string::npos);
  EXPECT_TRUE(FormatValue(Table(25), {"Notes", SQL_VARCHAR}, false, std::string(511, 'x'), "", out, why));
}

// The column list goes between the braces with its own blanks, which is why table 0 has one before
// the closing brace and table 35 has none. Table 35 belongs to the production database, so the
// name handed in, Lab1, gives way to KivProduction.
TEST(TransferDataFile, TableLinesNameTheirDatabase) {
  EXPECT_EQ(TableLine(Table(0), "Lab1"), "<Lab1.tblCloneSource>{ NumericID,Name,Tag }");
  EXPECT_EQ(TableLine(Table(35), "Lab1"),
            "<KivProduction.tblKIVProdInfo>{ NumericID,CustomerID,Barcode,Name,RecState,CurState,ReqState,Deadline,"
            "Priority,Received,Complete,SequenceID,TransferID,Done,Quality,IssueID,Location,CurGroupID,UsageCount,"
            "Notes,Tag}");
}

TEST(TransferDataFile, PatchedHeaderStatesRowsAndLength) {
  // Rows and Checksum start as blank fields of fixed width, because neither number is known before
  // the body is written.
  const std::string header = DataFileHeader("XY0007.cab", "XY", 7, "03/07/01");
  EXPECT_EQ(header,
            "// Quorvane  database update file\r\n// Date created: 03/07/01\r\n// Created By: Arrabel\r\n//\r\n"
            "// File Name: XY0007.cab\r\n// Customer ID: XY\r\n// Transfer ID: 7\r\n// Database version: 2.7.0\r\n"
            "// Transfer file version: 2.1\r\n// Rows:          \r\n// Checksum:          \r\n\r\n#\r\n");
  const std::filesystem::path path = transfer_testing::FreshFolder("patch") / "XY0007.dat";
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_TRUE(f);
  const std::string body = "<Lab1.tblCloneSource>{ NumericID,Name,Tag }\r\n1\t'a'\t-1\r\n2\t'b'\t-1\r\n";
  std::fputs((header + body).c_str(), f);
  // Patching comes after the body and through the still open stream: the stated length covers the
  // whole file, header included.
  ASSERT_TRUE(PatchHeader(f, 2));
  std::fclose(f);
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.size(), header.size() + body.size());
  EXPECT_NE(text.find("\r\n// Rows: 2        \r\n"), std::string::npos);
  // The value is the file's length, left-justified in nine characters: three digits are followed
  // by six blanks.
  const std::string checksum = "// Checksum: " + std::to_string(text.size());
  EXPECT_NE(text.find("\r\n" + checksum + std::string(9 - std::to_string(text.size()).size(), ' ') + "\r\n"),
            std::string::npos);
  // The receiving site's check: the stated length against the file's.
  auto stated = [](const std::string& t) {
    size_t at = t.find("// Checksum: ");
    return std::stol(t.substr(at + 13, 9));
  };
  std::string changed = text;
  // The sixth byte from the end is the closing quote of the last row's text. Replacing it keeps
  // the length, so the comparison still holds; erasing it makes the file one byte shorter than
  // stated.
  changed[changed.size() - 6] = 'c';
  EXPECT_EQ(stated(changed), static_cast<long>(changed.size()));
  std::string shorter = text;
  shorter.erase(shorter.size() - 6, 1);
  EXPECT_NE(stated(shorter), static_cast<long>(shorter.size()));
}

TEST(TransferDataFile, InformationFilesMatchTheirLayout) {
  const std::string slides = "K7221\n\t\tCy3 : P7111/Liver\n\t\tCy5 : P7112/Kidney (NOT EXPORTED) \n";
  const std::string statistics =
      "\n\nRows per table exported:\n---------------------------------------\n"
      "tblProbe                       2 row(s)\ntblKiv                         1 row(s)\n";
  EXPECT_EQ(SlideInformation("XY0007.cab", "MM/DD/YY", slides), transfer_testing::DataFile("info.kiv"));
  EXPECT_EQ(ExportInformation("XY0007.cab", "MM/DD/YY", slides, "", "P7111\tLiver\nP7112\tKidney\n", statistics),
            transfer_testing::DataFile("info.hst"));
  EXPECT_NE(SlideInformation("X.cab", "d", "").find("No KIVs were exported in this cab file.\r\n"), std::string::npos);
}

// The stored information files and the selective export's data file are
// those their formats give, written again by a generator that knows only
// the formats.
TEST(TransferDataFile, StoredFilesAreTheFormats) {
  const auto folder = transfer_testing::FilesFromTheFormats();
  // With an empty path the names below would be looked up in the working folder.
  ASSERT_FALSE(folder.empty());
  for (const char* name : {"info.kiv", "info.hst", "selective.dat"})
    EXPECT_EQ(ReadAll(folder / name), transfer_testing::DataFile(name)) << name;
}

}  // namespace
}  // namespace transfer
