// The transfer log: written against logs made from the format by hand, read
// back in both header forms, and the values of data file rows.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "transfer/tests/TransferTesting.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/Tables.h"
#include "transfer/transfer/TransferLog.h"

namespace transfer {
namespace {

using transfer_testing::DataFile;
using transfer_testing::FreshFolder;
using transfer_testing::ReadAll;
using transfer_testing::WriteAll;

const char kDate[] = "12/16/2026";
const char kCreator[] = "arrabel ( Ann Lee )";

std::string Written(const std::function<void(CTransferLogWriter&)>& body, const std::string& name = "XY0007.cab",
                    const std::string& transfer = "7") {
  const auto path = FreshFolder("log") / LogFileName(name);
  CTransferLogWriter log;
  EXPECT_TRUE(log.Create(path.string()));
  EXPECT_TRUE(log.WriteHeader(kDate, kCreator, name, "AB", transfer, "2.7.0"));
  body(log);
  log.Close();
  return ReadAll(path);
}

TEST(TransferLog, WrittenLogsMatchTheFormat) {
  const auto& tables = ExportTables();
  EXPECT_EQ(Written([&](CTransferLogWriter& log) {
              log.WriteTableLine("<Cust02.tblElement>{ KivID,Location,PlateID }", tables[27].Keys);
              for (int n = 0; n < 1000; ++n) log.WriteRow(0, "Insert: ", "Success");
              EXPECT_TRUE(log.WriteTrailer(1000));
            }),
            DataFile("inserts.log"));
  EXPECT_EQ(Written([&](CTransferLogWriter& log) {
              log.WriteTableLine("<Cust02.tblWell>{ WellId,PlateId }", tables[12].Keys);
              log.WriteRow(0, "Insert: ", "Success - Data Row Exists");
              log.WriteRow(0, "Insert: ", "Success");  // another outcome: a full line
              log.WriteTableLine("<Cust02.tblPlate>{ NumericID }", tables[11].Keys);
              log.WriteRow(-1, "Insert: ", FailureMessage("duplicate key\r\n value"));
              log.WriteRow(-1, "Insert: ", FailureMessage("duplicate key\r\n value"));
              EXPECT_TRUE(log.WriteTrailer(4));
            }),
            DataFile("outcomes.log"));
  // Stopped after a check: the placeholders keep their blanks.
  EXPECT_EQ(Written([](CTransferLogWriter& log) { log.WriteText("Transfer file is corrupted."); }, "Not found",
                    "Not found"),
            DataFile("notfound.log"));
  EXPECT_EQ(LogFileName("XY0007.cab"), "XY0007.log");
  // Counts as the header holds them; the length does not change by patching.
  const auto path = FreshFolder("log-count") / "a.log";
  CTransferLogWriter log;
  ASSERT_TRUE(log.Create(path.string()));
  log.WriteHeader(kDate, kCreator, "a.cab", "AB", "1", "2.7.0");
  const long before = log.Length();
  ASSERT_TRUE(log.WriteTrailer(123));
  EXPECT_EQ(log.Length(), before);
  log.Close();
  EXPECT_NE(ReadAll(path).find("\r\n// Rows: 123      \r\n// Checksum: " + std::to_string(before)), std::string::npos);
}

// The stored logs are those the log's format gives, written again by a
// generator that knows only the format.
TEST(TransferLog, StoredLogsAreTheFormats) {
  const auto folder = transfer_testing::FilesFromTheFormats();
  ASSERT_FALSE(folder.empty());
  for (const char* name : {"inserts.log", "outcomes.log", "notfound.log"})
    EXPECT_EQ(ReadAll(folder / name), DataFile(name)) << name;
}

TEST(TransferLog, HeaderValuesThatLookLikeItsLinesStayValues) {
  // A package's file name holding the rows line's text, and a creator
  // holding a line end: the trailer patches its own line and the log is
  // read back as written.
  const auto path = FreshFolder("log-lookalike") / "XY0008.log";
  CTransferLogWriter log;
  ASSERT_TRUE(log.Create(path.string()));
  ASSERT_TRUE(log.WriteHeader(kDate, "arrabel\n// Customer ID: ZZ", "XY0008// Rows: 9.cab", "AB", "8", "2.7.0"));
  log.WriteTableLine("<Cust02.tblWell>{ WellId,PlateId }", ExportTables()[12].Keys);
  log.WriteRow(0, "Insert: ", "Success");
  ASSERT_TRUE(log.WriteTrailer(1));
  log.Close();
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("\r\n// File Name: XY0008// Rows: 9.cab\r\n// Customer ID: AB\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n// Created by: arrabel// Customer ID: ZZ\r\n//\r\n"), std::string::npos) << text;
  LogHeader h;
  std::string message;
  ASSERT_TRUE(ReadLogHeader(path.string(), "AB", "Cust01", h, message)) << message;
  EXPECT_EQ(h.cabFileName, "XY0008// Rows: 9.cab");
  EXPECT_EQ(h.customerId, "AB");
  EXPECT_EQ(h.transferId, 8);
  EXPECT_EQ(h.rowCount, 1);
}

TEST(TransferLog, CurrentFormIsReadForItsSite) {
  const auto path = FreshFolder("log-read") / "XY0007.log";
  WriteAll(path, DataFile("outcomes.log"));
  LogHeader h;
  std::string message;
  ASSERT_TRUE(ReadLogHeader(path.string(), "ab", "Cust01", h, message)) << message;
  EXPECT_TRUE(h.currentForm);
  EXPECT_EQ(h.cabFileName, "XY0007.cab");
  EXPECT_EQ(h.customerId, "AB");
  EXPECT_EQ(h.transferId, 7);
  EXPECT_EQ(h.rowCount, 4);
  EXPECT_FALSE(ReadLogHeader(path.string(), "CD", "Cust01", h, message));
  EXPECT_EQ(message, "This log file is not for database Cust01");
  EXPECT_FALSE(ReadLogHeader((path.parent_path() / "none.log").string(), "AB", "Cust01", h, message));
}

TEST(TransferLog, OlderFormChecksumAndIntegrated) {
  const std::string body = "<Cust02.tblPlate>(NumericID)\r\n0\tInsert: Success\r\n";
  std::string head = "Cab File Name: AB0012.cab\r\nCustomerId: AB\r\nIntegrated=0 \r\nROWS=1\r\nCHECKSUM=";
  std::string text = head + "XXX\r\n" + body;  // three digits, as its length has
  text.replace(text.find("XXX"), 3, std::to_string(text.size()));
  const auto path = FreshFolder("log-old") / "AB0012.log";
  WriteAll(path, text);
  LogHeader h;
  std::string message;
  ASSERT_TRUE(ReadLogHeader(path.string(), "AB", "Cust01", h, message)) << message;
  EXPECT_FALSE(h.currentForm);
  EXPECT_EQ(h.transferId, 12);
  EXPECT_EQ(h.integrated, 0);
  EXPECT_EQ(h.rowCount, 1);
  ASSERT_TRUE(MarkLogIntegrated(path.string(), message));
  const std::string marked = ReadAll(path);
  EXPECT_EQ(marked.size(), text.size());
  EXPECT_NE(marked.find("\r\nIntegrated=1 \r\nROWS=1"), std::string::npos);
  ASSERT_TRUE(ReadLogHeader(path.string(), "AB", "Cust01", h, message));
  EXPECT_EQ(h.integrated, 1);
  // A length that does not match refuses the log.
  WriteAll(path, text + "x");
  EXPECT_FALSE(ReadLogHeader(path.string(), "AB", "Cust01", h, message));
  EXPECT_EQ(message, "Log File is corrupted.\nAnd could not be processed");
}

TEST(TransferLog, RowStatusesAndDataValues) {
  struct Status {
    const char* line;
    int previous, status;
  } statuses[] = {
      {"0\tInsert: Success", kRowFailed, kRowSucceeded},
      {"0\tUpdate: SUCCESS", kRowFailed, kRowSucceeded},
      {"0\tInsert: Success - Data Row Exists", kRowSucceeded, kRowDuplicate},
      {"-1\tExists: Failure - ", kRowSucceeded, kRowFailed},
      {"0", kRowDuplicate, kRowDuplicate},
      {"-1", kRowFailed, kRowFailed},
  };
  for (const Status& s : statuses) EXPECT_EQ(RowStatus(s.line, s.previous), s.status) << s.line;

  struct Value {
    const char* token;
    bool isNull;
    const char* value;
  } values[] = {
      {"'O''Brien'", false, "O'Brien"}, {"null", true, ""},  {"'null'", false, "null"},
      {"'a\rb'", false, "a\r\nb"},      {"17", false, "17"}, {"nullify", true, ""},
      {"''''", false, "'"},             {"'O'Brien'", false, "OBrien"}, {"'a'''", false, "a'"},
      {"'''a'", false, "'a"},            {"'it's ''ok'''", false, "its 'ok'"},
  };
  for (const Value& v : values) {
    bool isNull = false;
    std::string value;
    ParseDataValue(v.token, isNull, value);
    EXPECT_EQ(isNull, v.isNull) << v.token;
    EXPECT_EQ(value, v.value) << v.token;
  }
}

// A file that cannot be read is an error, not an empty file: a folder opened
// as the data file reads nothing and says why.
TEST(TransferLog, ReadErrorsAreNotTheEndOfTheFile) {
  const auto folder = FreshFolder("read-error");
  WriteAll(folder / "rows.dat", "a\r\nb");
  std::string line;
  std::FILE* file = std::fopen((folder / "rows.dat").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadDataLine(file, line), LineRead::kLine);
  EXPECT_EQ(line, "a");
  EXPECT_EQ(ReadDataLine(file, line), LineRead::kLine);
  EXPECT_EQ(line, "b");
  EXPECT_EQ(ReadDataLine(file, line), LineRead::kEnd);
  std::fclose(file);
  std::FILE* unreadable = std::fopen(folder.c_str(), "rb");
  ASSERT_NE(unreadable, nullptr);
  EXPECT_EQ(ReadDataLine(unreadable, line), LineRead::kError);
  EXPECT_EQ(errno, EISDIR);
  std::fclose(unreadable);
}

// The longest row the format holds reads whole; a longer line is refused
// without being read whole, and nothing of it is kept.
TEST(TransferLog, LinesNoRowCanMakeAreRefused) {
  // 100 values of 511 quotes, each doubled and the whole enclosed in quotes.
  const std::string value = "'" + std::string(2 * 511, '\'') + "'";
  std::string longest = value;
  for (int n = 1; n < 100; ++n) longest += "\t" + value;
  const struct {
    const char* name;
    std::string text;
    LineRead read;
  } cases[] = {
      {"longest row", longest + "\r\n", LineRead::kLine},
      {"longest row, line feed only", longest + "\n", LineRead::kLine},
      {"one character more", longest + "x\r\n", LineRead::kTooLong},
      {"a line of 64 MB", std::string(64 << 20, 'x'), LineRead::kTooLong},
  };
  const auto folder = FreshFolder("long-lines");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(folder / "rows.dat", c.text + "next\r\n");
    std::FILE* file = std::fopen((folder / "rows.dat").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string line = "old";
    errno = 0;
    EXPECT_EQ(ReadDataLine(file, line), c.read);
    if (c.read == LineRead::kLine) {
      EXPECT_EQ(line, longest);
      EXPECT_EQ(ReadDataLine(file, line), LineRead::kLine);
      EXPECT_EQ(line, "next");
    } else {
      EXPECT_EQ(line, "");
      EXPECT_EQ(errno, EFBIG);
      // Read no further than the bound and a buffer past it.
      EXPECT_LT(std::ftell(file), 200000);
    }
    std::fclose(file);
  }
}

}  // namespace
}  // namespace transfer
