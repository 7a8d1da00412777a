// Message boxes, CheckODBCError's return-code rule and LastError.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/Shared.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

using namespace shared;
using arrabel::testing::BoxScript;

// Checks what users are told: the style, caption and answer of the message boxes, the text
// CheckODBCError makes of a return code, and the results of DbShowErrors, RsError and LastError.
// Scripted boxes are answered in the order of the Expect calls, so the script is complete before
// the first box appears. None of these tests opens a database connection.
TEST(MessageBoxes, StylesCaptionsAndAnswers) {
  BoxScript boxes;
  boxes.Expect("e").Expect("i").Expect("y", platform::IDNO).Expect("o", platform::IDCANCEL).Expect("w");
  EXPECT_EQ(Error("e"), platform::IDOK);
  EXPECT_EQ(Info("i", ""), platform::IDOK);
  EXPECT_EQ(YesNo("y", "Ask"), platform::IDNO);
  EXPECT_EQ(OkCancel("o"), platform::IDCANCEL);
  EXPECT_EQ(Warning("w"), platform::IDOK);
  auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].caption, "Arrabel");
  EXPECT_EQ(shown[0].style, platform::MB_TASKMODAL | platform::MB_ICONEXCLAMATION | platform::MB_OK);
  // A caption given as empty stays empty; the product name stands in only when the argument is
  // left out.
  EXPECT_EQ(shown[1].caption, "");
  EXPECT_EQ(shown[1].style, platform::MB_TASKMODAL | platform::MB_ICONINFORMATION | platform::MB_OK);
  EXPECT_EQ(shown[2].caption, "Ask");
  EXPECT_EQ(shown[2].style, platform::MB_TASKMODAL | platform::MB_ICONQUESTION | platform::MB_YESNO);
  EXPECT_EQ(shown[3].style, platform::MB_TASKMODAL | platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
  EXPECT_EQ(shown[4].style, shown[0].style);
}

TEST(Diagnostics, NothingToReportForCodesOtherThanErrorAndInfo) {
  for (SQLRETURN rc : {SQL_SUCCESS, SQL_NO_DATA, SQL_NEED_DATA, SQL_STILL_EXECUTING}) {
    std::string text = "label";
    EXPECT_TRUE(CheckODBCError(SQL_HANDLE_STMT, nullptr, rc, text));
    // These codes leave the label as it was, whereas a harmless warning record clears it.
    EXPECT_EQ(text, "label");
  }
}

TEST(Diagnostics, AnInvalidHandleIsAnError) {
  // What the driver manager answers for a call on a handle that is not one.
  const SQLRETURN rc = platform::odbc::ExecDirect(nullptr, "SELECT 1");
  ASSERT_EQ(rc, SQL_INVALID_HANDLE);
  std::string text = "Executing Query";
  EXPECT_FALSE(CheckODBCError(SQL_HANDLE_STMT, nullptr, rc, text));
  // A null handle has no records to read, so the report carries a fixed text and no SQLSTATE.
  EXPECT_EQ(text, "SQLERROR: Executing Query Invalid handle\n");
}

TEST(Diagnostics, ShowErrorsWithoutRecordsSaysSo) {
  BoxScript boxes;
  boxes.Expect("No SQL error information could be obtained");
  EXPECT_EQ(DbShowErrors(nullptr, nullptr, nullptr, "AllocateStatement::SQLAllocStmt", SQL_ERROR), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "No SQL error information could be obtained");
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

TEST(Diagnostics, ErrorFileLivesInThePrivateTemporaryFolder) {
  std::filesystem::path p = ErrorFilePath();
  EXPECT_EQ(p.filename(), "arrabel_error.txt");
  auto perms = std::filesystem::status(p.parent_path()).permissions();
  // Masking with the group and other bits and expecting none means that only the owner may enter
  // or read the folder.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST(Diagnostics, CancelledQueryIsRecognisedByItsText) {
  // The dialect flag is shared with other tests, so its value is put back at the end.
  int saved = gbOracle.load();
  CDBException e;
  e.m_strError = " Operation Canceled ";
  gbOracle = 0;
  EXPECT_EQ(RsError(e), -1);
  EXPECT_EQ(e.m_strError, "Operation Canceled");
  gbOracle = 1;
  // Only with the Oracle flag set does the cancel text count as no error. The first call has
  // already trimmed the text.
  EXPECT_EQ(RsError(e), 0);
  e.m_strError = "Invalid cursor state\n";
  // Another text stays an error under Oracle too.
  EXPECT_EQ(RsError(e), -1);
  gbOracle = saved;
}

TEST(Diagnostics, LastErrorText) {
  std::string text;
  errno = 0;
  // With errno at 0 the result is still 1, so a caller never gets 0 for a failure whose code was
  // lost.
  EXPECT_EQ(LastError(text), 1);
  // Set directly before the call, since library calls in between may change errno.
  errno = ENOENT;
  EXPECT_EQ(LastError(text), ENOENT);
  EXPECT_EQ(text, "No such file or directory (hex=2, dec=2)\n");
}
