// Production issues: the Issue Tracking and issue edit dialogs driven
// offscreen against the harness's database, and the on-hold test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Help.h"
#include "processing/Processing.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using platform::ui::Dialog;
using processing::SIssueObject;

// Control ids for both dialogs. The tests use the first eight, object type through issue list, on
// the tracking dialog, and the rest, issue code through details, on the add, view and edit dialog.
// Items are looked up by number, so these values must match the ids the dialogs give their
// controls.
enum : int {
  IDC_OBJECT_TYPE = 1053,
  IDC_BARCODE = 1019,
  IDC_CURRENT_STATE = 1054,
  IDC_ADD = 1012,
  IDC_VIEW = 1043,
  IDC_EDIT = 1044,
  IDC_DELETE = 1045,
  IDC_ISSUE_LIST = 1041,
  IDC_ISSUE_CODE = 1046,
  IDC_ENTERED_BY = 1049,
  IDC_DATE_TIME = 1050,
  IDC_STATUS = 1052,
  IDC_DETAILS = 1051,
};

// A failing statement is recorded as a non-fatal failure, and whatever was printed is still
// returned. Trailing newlines are stripped so that a single value compares directly. Columns
// arrive joined by "|" and rows by a newline, which is why the tests compare with strings like
// "1:theirs\n2:mine".
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Both names matter. The stamps on issues combine them as "Test O'Brien (tester)", and the login
// alone decides whether the dialog treats the user as the administrator.
void LogOn(const std::string& login, const std::string& fullName) {
  ledgerin::SetLogonValues(7, 1, login, fullName, "P0000000077");
}

// Runs body on the modal dialog once it is up (from inside the call that
// runs it); fails the test when none comes up.
void WhenShown(std::function<void(Dialog&)> body) {
  // The zero timer fires only once an event loop runs, which is the modal dialog's own loop.
  // WhenShown must therefore be called before the call that opens the dialog. It returns at once,
  // so body is moved into the timer's callback, and anything body captures by reference has to
  // live until the dialog has closed. Body must also close the dialog, or the modal call does not
  // return.
  QTimer::singleShot(0, [body = std::move(body)] {
    // This is the innermost modal window, so a WhenShown nested in another one's body receives the
    // dialog opened on top of the first.
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
  });
}

// The result can be null; ListRows then yields no rows and SelectRow fails its assertion.
hostrel::CSSDBGrid* Grid(Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(IDC_ISSUE_LIST);
}

// Every row of the issue list, its cells joined by "|".
std::vector<std::string> ListRows(Dialog& d) {
  std::vector<std::string> rows;
  hostrel::CSSDBGrid* grid = Grid(d);
  for (long r = 0; grid && r < grid->GetRows(); ++r) {
    std::string row;
    // The six cells are id, status, category, state, code and details, for example "4|REVIEW|Slide
    // Fab|Hybridized|Scratched|it's for review".
    for (int c = 0; c < 6; ++c) row += (c ? "|" : "") + hostrel::GetColText(grid, static_cast<int>(r), c);
    rows.push_back(row);
  }
  return rows;
}

// Call it before awaiting a window the dialog opens: the click activates the dialog.
void SelectRow(Dialog& d, int row) {
  hostrel::CSSDBGrid* grid = Grid(d);
  ASSERT_NE(grid, nullptr);
  // A failed ASSERT leaves only this helper; the body that called it carries on.
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, row, 0));
}

// Keeps the order in which the control holds its entries, so a position in the result is also the
// index that PickIndex takes.
std::vector<std::string> Entries(Dialog& d, int list) {
  std::vector<std::string> out;
  for (int i = 0; i < d.GetCount(list); ++i) out.push_back(d.GetString(list, i));
  return out;
}

// The four buttons' states as "AVED" letters, "-" for a disabled one.
std::string Buttons(Dialog& d) {
  // For example, "-VE-" means that only View and Edit can be used.
  std::string s;
  s += d.IsItemEnabled(IDC_ADD) ? 'A' : '-';
  s += d.IsItemEnabled(IDC_VIEW) ? 'V' : '-';
  s += d.IsItemEnabled(IDC_EDIT) ? 'E' : '-';
  s += d.IsItemEnabled(IDC_DELETE) ? 'D' : '-';
  return s;
}

// Written by RecordTopic. The F1 test zeroes it first, so a value left from earlier cannot satisfy
// its check.
int g_topic = 0;
void RecordTopic(const std::string&, int topic) {
  g_topic = topic;
}

// The database connection is set up once for the suite, while the tables, the logged-on user and
// slide_ are reset before each test. A test can therefore count on issue ids starting from an
// empty table.
class ProductionIssues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    // ConfigureConnection reports success as 1, not 0.
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
  }

  void SetUp() override {
    LogOn("tester", "Test O'Brien");
    // Clearing comes first because rows from the previous test stay in the database. A code row
    // holds id, text, object kind and category. Of these, a slide (kind 2) is offered only codes 1
    // and 2: codes 3 and 4 belong to kind 1, and code 5 names category 99, which has no row. The
    // blanks around ' Smeared ' are there to show that the dialogs trim the text.
    Sql("DELETE FROM kivproduction.tblProdIssues; DELETE FROM kivproduction.tblIssueCodes;"
        "DELETE FROM kivproduction.tblIssueCategories; DELETE FROM kivproduction.tblStates;"
        "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivproduction.tblPlateProdInfo;"
        "INSERT INTO kivproduction.tblIssueCategories VALUES (2, 'Slide Fab'), (8, 'Plate Prep');"
        "INSERT INTO kivproduction.tblIssueCodes VALUES (1, 'Scratched', 2, 2), (2, ' Smeared ', 2, 2),"
        " (3, 'Plate code on slides', 1, 2), (4, 'Cracked', 1, 8), (5, 'Orphan', 2, 99);"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES (20, 2, 'Printed', 20),"
        " (21, 2, 'Hybridized', 21), (10, 1, 'Received', 10);"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode) VALUES ('01', 7, '012A0007');");
    // Customer "01" and number 7 match the row just put in tblKIVProdInfo, which is where the
    // on-hold check records an issue id. State 21 is the one named 'Hybridized', and a new issue
    // takes it as its own state.
    slide_.Type = 2;
    slide_.NumericID = 7;
    slide_.CurState = 21;
    slide_.TypeName = "KIV";
    slide_.CustomerID = "01";
    slide_.Barcode = "012A0007";
  }

  // An issue of the slide: id, code, state, status ("NULL" allowed), details.
  void AddIssue(int id, int code, int state, const std::string& status, std::string details = "d") {
    // Doubles each quote for the SQL literal. In "it's" the quote is at 2; the insert makes
    // "it''s" and the search resumes at 4, past both quotes, so the inserted one is not found
    // again.
    for (std::size_t at = details.find('\''); at != std::string::npos; at = details.find('\'', at + 2))
      details.insert(at, 1, '\'');
    // The status goes into the statement unquoted, so "NULL" becomes a real SQL NULL. Date and
    // opener are fixed, which lets a test tell an untouched opening stamp from a fresh one.
    Sql("INSERT INTO kivproduction.tblProdIssues (IssueID, IssueCodeID, StateID, CustomerID, ObjectID, ObjectTypeID, "
        "StatusID, OpenDate, OpenBy, Details) VALUES (" +
        std::to_string(id) + ", " + std::to_string(code) + ", " + std::to_string(state) + ", '01', 7, 2, " + status +
        ", '2026-01-02 03:04:05', 'First Opener (first)', '" + details + "')");
  }

  // Tests that need another object copy this one and change single fields, so the changed field
  // alone explains a different answer.
  SIssueObject slide_;
};

TEST_F(ProductionIssues, AnObjectIsOnHoldWhileOneOfItsIssuesIsOpen) {
  EXPECT_FALSE(processing::IsObjectOnHold(&slide_));  // no issues
  AddIssue(1, 1, 20, "1");
  AddIssue(2, 1, 20, "2");
  // Status 1 is for review and 2 is closed; neither holds the object. Only 0 and NULL do.
  EXPECT_FALSE(processing::IsObjectOnHold(&slide_));
  AddIssue(3, 5, 20, "0");  // a code without category still holds
  EXPECT_TRUE(processing::IsObjectOnHold(&slide_));
  // The check is not a pure query: when it finds an open issue it writes that issue's id into the
  // object's own row.
  EXPECT_EQ(Sql("SELECT IssueID FROM kivproduction.tblKIVProdInfo"), "3");
  // Closing the issue ends the hold but leaves the id recorded.
  Sql("UPDATE kivproduction.tblProdIssues SET StatusID = 2 WHERE IssueID = 3");
  EXPECT_FALSE(processing::IsObjectOnHold(&slide_));
  EXPECT_EQ(Sql("SELECT IssueID FROM kivproduction.tblKIVProdInfo"), "3");
  // A NULL status counts as open.
  AddIssue(4, 1, 20, "NULL");
  EXPECT_TRUE(processing::IsObjectOnHold(&slide_));
  // Issue 3 is closed by now, so the recorded id moves on to 4, the only issue still open.
  EXPECT_EQ(Sql("SELECT IssueID FROM kivproduction.tblKIVProdInfo"), "4");
  // Another kind or customer has issues of its own.
  SIssueObject plate = slide_;
  // Number and customer stay the same, so the kind alone must keep the slide's open issue 4 from
  // counting here.
  plate.Type = 1;
  EXPECT_FALSE(processing::IsObjectOnHold(&plate));
  SIssueObject other = slide_;
  other.CustomerID = "02";
  EXPECT_FALSE(processing::IsObjectOnHold(&other));
}

TEST_F(ProductionIssues, AnUnknownKindOrAnEmptyCustomerStillAnswersButRecordsNothingBeyondItsWarning) {
  // Both issues are open. The first belongs to kind 9, which the check does not know, and the
  // second to an empty customer.
  Sql("INSERT INTO kivproduction.tblProdIssues (IssueID, IssueCodeID, CustomerID, ObjectID, ObjectTypeID, StatusID) "
      "VALUES (1, 1, '01', 7, 9, 0), (2, 1, '', 7, 2, 0)");
  SIssueObject odd = slide_;
  odd.Type = 9;
  {
    // The box script lives only in this block, so the warning expected for the unknown kind is
    // kept apart from the empty-customer call below.
    BoxScript boxes;
    boxes.Expect("Unkown Object Type");
    EXPECT_TRUE(processing::IsObjectOnHold(&odd));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "WARNING");
  }
  SIssueObject noCustomer = slide_;
  noCustomer.CustomerID = "";
  EXPECT_TRUE(processing::IsObjectOnHold(&noCustomer));
  // The seeded row belongs to customer '01' and kind 2. Neither call matched it, so its IssueID is
  // still NULL, which psql prints as "t".
  EXPECT_EQ(Sql("SELECT IssueID IS NULL FROM kivproduction.tblKIVProdInfo"), "t");
}

TEST_F(ProductionIssues, TheListShowsTheObjectsListedIssuesWithTheirWordsAndStates) {
  AddIssue(1, 1, 20, "2", "closed one");
  AddIssue(2, 2, 99, "NULL", "  no state  ");  // the state has no row
  AddIssue(3, 5, 20, "0");                     // its code has no category: not listed
  AddIssue(4, 1, 21, "1", "it's for review");
  AddIssue(5, 9, 21, "0");  // no such code: not listed
  // Only registers the checks; they run inside the IssueDialog call at the end of the test.
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Issue Tracking");
    EXPECT_EQ(d.ItemText(IDC_OBJECT_TYPE), "KIV");
    EXPECT_EQ(d.ItemText(IDC_BARCODE), "012A0007");
    EXPECT_EQ(d.ItemText(IDC_CURRENT_STATE), "Hybridized");
    // Rows are ordered by status rather than by id: open (2, whose NULL counts as open), review
    // (4), closed (1). State 99 has no row, so that cell is empty while the issue is still listed,
    // and the blanks around the code and details are gone.
    const std::vector<std::string> expected = {"2|OPEN|Slide Fab||Smeared|no state",
                                               "4|REVIEW|Slide Fab|Hybridized|Scratched|it's for review",
                                               "1|CLOSED|Slide Fab|Printed|Scratched|closed one"};
    EXPECT_EQ(ListRows(d), expected);
    arrabel::testing::SaveScreenshot(d, "issue-tracking");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  EXPECT_EQ(processing::IssueDialog(&slide_), 1);
}

TEST_F(ProductionIssues, ButtonsFollowTheFlagsTheListAndTheAdministrator) {
  // Comparing the cases shows the rules. Flags 0x0001 give Add alone and 0x1110 give View and Edit
  // without Add. View, Edit and Delete also need an issue in the list: 0x1111 gives "AVE-" with
  // one and "A---" without. The administrator's login counts in either letter case and needs no
  // flags, and only it gets Delete.
  const struct {
    const char* login;
    int flags;
    bool withIssue;
    const char* buttons;
  } cases[] = {
      {"tester", 0x1110, true, "-VE-"}, {"tester", 0x1111, true, "AVE-"}, {"tester", 0x1111, false, "A---"},
      {"tester", 0x0001, true, "A---"}, {"ARRABEL", 0, true, "AVED"},     {"Arrabel", 0, false, "A---"},
  };
  for (const auto& c : cases) {
    // An issue left over from the previous case would enable buttons in a case that expects an
    // empty list.
    Sql("DELETE FROM kivproduction.tblProdIssues");
    if (c.withIssue) AddIssue(1, 1, 20, "0");
    LogOn(c.login, "Some One");
    WhenShown([&](Dialog& d) {
      EXPECT_EQ(Buttons(d), c.buttons) << c.login << " " << c.flags << " " << c.withIssue;
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    // The result is 1 although the dialog was cancelled, the same as after OK.
    EXPECT_EQ(processing::IssueDialogEx(&slide_, c.flags), 1);
  }
}

TEST_F(ProductionIssues, AddingStoresAnOpenIssueOfTheKindsCodeStampedWithTheUser) {
  WhenShown([&](Dialog& d) {
    EXPECT_TRUE(ListRows(d).empty());
    // Must be registered before Add is clicked: the click does not return until the inner dialog
    // has closed, as the list check straight after it relies on.
    WhenShown([&](Dialog& e) {
      EXPECT_EQ(e.Title(), "Add Issues");
      EXPECT_EQ(Entries(e, IDC_ISSUE_CODE), (std::vector<std::string>{"Scratched", "Smeared"}));
      EXPECT_EQ(e.GetCurSel(IDC_ISSUE_CODE), 0);
      EXPECT_EQ(e.GetString(IDC_STATUS, e.GetCurSel(IDC_STATUS)), "OPEN");
      EXPECT_EQ(Entries(e, IDC_STATUS), (std::vector<std::string>{"OPEN", "FOR REVIEW", "CLOSED"}));
      // A new issue starts as OPEN and the user cannot choose otherwise, though the code can be
      // picked.
      EXPECT_FALSE(e.IsItemEnabled(IDC_STATUS));
      EXPECT_TRUE(e.IsItemEnabled(IDC_ISSUE_CODE));
      EXPECT_EQ(e.ItemText(IDC_ENTERED_BY), "Test O'Brien (tester)");
      // The current time cannot be predicted, so only its length is checked: "01/02/2026 03:04:05"
      // has 19 characters.
      EXPECT_EQ(e.ItemText(IDC_DATE_TIME).size(), 19u);
      ASSERT_TRUE(arrabel::testing::PickIndex(e, IDC_ISSUE_CODE, 1));
      ASSERT_TRUE(arrabel::testing::TypeOver(e, IDC_DETAILS, "  O'Neil's slide, 'smeared'  "));
      ASSERT_TRUE(arrabel::testing::ClickOn(e, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_ADD));
    // The list is reloaded as soon as the inner dialog is accepted, before the outer one closes,
    // and the blanks around the typed details are gone.
    EXPECT_EQ(ListRows(d), (std::vector<std::string>{"1|OPEN|Slide Fab|Hybridized|Smeared|O'Neil's slide, 'smeared'"}));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  processing::IssueDialog(&slide_);
  // The first issue gets id 1; the user's text and the details keep their quotes.
  EXPECT_EQ(Sql("SELECT IssueID, IssueCodeID, StateID, CustomerID, ObjectID, ObjectTypeID, StatusID, OpenBy, "
                "OpenDate > now() - interval '1 hour', ReviewDate IS NULL, CloseBy IS NULL, Details "
                "FROM kivproduction.tblProdIssues"),
            "1|2|21|01|7|2|0|Test O'Brien (tester)|t|t|t|O'Neil's slide, 'smeared'");
  // The new issue has status 0, so it puts the slide on hold at once.
  EXPECT_TRUE(processing::IsObjectOnHold(&slide_));
}

// Another user's add holds id 1 uncommitted while this one reads the largest
// id: this insert waits on the key, meets the committed row and takes id 2.
TEST_F(ProductionIssues, TwoUsersAddingAtOnceBothKeepTheirText) {
  // Runs beside the dialog because psql blocks until its COMMIT. The sleep keeps the row
  // uncommitted for 1.5 seconds, and the dialog's insert should fall within that time.
  std::thread other([] {
    std::string out;
    EXPECT_EQ(arrabel::testing::Psql(
                  "BEGIN; INSERT INTO kivproduction.tblProdIssues (IssueID, IssueCodeID, StateID, CustomerID, "
                  "ObjectID, ObjectTypeID, StatusID, Details) VALUES (1, 1, 21, '01', 7, 2, 0, 'theirs'); "
                  "SELECT pg_sleep(1.5); COMMIT;",
                  &out),
              0)
        << out;
  });
  // The other user's row is in (uncommitted) once its session sleeps; a
  // loaded machine may take a while to get there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The pattern is anchored at 'BEGIN; INSERT', so this polling query, which starts with SELECT,
  // does not count itself. If the deadline passes, the loop simply ends and the test goes on.
  while (Sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query LIKE "
             "'BEGIN; INSERT INTO kivproduction.tblProdIssues%'") != "1" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  WhenShown([&](Dialog& d) {
    WhenShown([&](Dialog& e) {
      ASSERT_TRUE(arrabel::testing::TypeOver(e, IDC_DETAILS, "mine"));
      ASSERT_TRUE(arrabel::testing::ClickOn(e, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_ADD));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  {
    BoxScript boxes;  // no error box may come up
    processing::IssueDialog(&slide_);
  }
  // Joining before the table is read ensures the other session has finished, and a std::thread
  // that is still joinable when destroyed would end the process.
  other.join();
  EXPECT_EQ(Sql("SELECT IssueID || ':' || Details FROM kivproduction.tblProdIssues ORDER BY IssueID"),
            "1:theirs\n2:mine");
}

TEST_F(ProductionIssues, AddingForAKindWithoutCodesStoresNothing) {
  // No seeded code belongs to kind 4, so the code list in the add dialog comes up empty.
  SIssueObject batch = slide_;
  batch.Type = 4;
  batch.TypeName = "Batch";
  WhenShown([&](Dialog& d) {
    WhenShown([&](Dialog& e) {
      EXPECT_EQ(e.GetCount(IDC_ISSUE_CODE), 0);
      ASSERT_TRUE(arrabel::testing::TypeOver(e, IDC_DETAILS, "nothing to code"));
      // OK still closes the dialog without a code, but no row is inserted.
      ASSERT_TRUE(arrabel::testing::ClickOn(e, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_ADD));
    EXPECT_TRUE(ListRows(d).empty());
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  processing::IssueDialog(&batch);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblProdIssues"), "0");
}

TEST_F(ProductionIssues, ViewShowsTheStampOfTheStoredStatusAndStoresNothing) {
  AddIssue(1, 2, 20, "0", "as it was");
  WhenShown([&](Dialog& d) {
    // View, Edit and Delete work on the selected row, so one must be chosen first.
    SelectRow(d, 0);
    WhenShown([&](Dialog& e) {
      EXPECT_EQ(e.Title(), "View Issues");
      EXPECT_EQ(e.GetString(IDC_ISSUE_CODE, e.GetCurSel(IDC_ISSUE_CODE)), "Smeared");
      EXPECT_EQ(e.GetString(IDC_STATUS, e.GetCurSel(IDC_STATUS)), "OPEN");
      EXPECT_EQ(e.ItemText(IDC_ENTERED_BY), "First Opener (first)");
      // The stored 2026-01-02 is shown month first.
      EXPECT_EQ(e.ItemText(IDC_DATE_TIME), "01/02/2026 03:04:05");
      EXPECT_EQ(e.ItemText(IDC_DETAILS), "as it was");
      EXPECT_FALSE(e.IsItemEnabled(IDC_ISSUE_CODE));
      EXPECT_FALSE(e.IsItemEnabled(IDC_STATUS));
      // The text can be typed over even in view mode. Accepting the dialog with altered text is
      // what proves that View does not save.
      ASSERT_TRUE(arrabel::testing::TypeOver(e, IDC_DETAILS, "changed"));
      ASSERT_TRUE(arrabel::testing::ClickOn(e, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_VIEW));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  processing::IssueDialog(&slide_);
  EXPECT_EQ(Sql("SELECT Details, OpenBy FROM kivproduction.tblProdIssues"), "as it was|First Opener (first)");
}

TEST_F(ProductionIssues, ClosingAnIssueStampsOnlyTheCloseDateAndUser) {
  AddIssue(1, 2, 20, "0", "open");
  WhenShown([&](Dialog& d) {
    SelectRow(d, 0);
    WhenShown([&](Dialog& e) {
      EXPECT_EQ(e.Title(), "Edit Issues");
      EXPECT_FALSE(e.IsItemEnabled(IDC_ISSUE_CODE));  // only the administrator changes the code
      EXPECT_TRUE(e.IsItemEnabled(IDC_STATUS));
      // Index 2 is CLOSED in the list OPEN, FOR REVIEW, CLOSED, and it equals the stored StatusID.
      ASSERT_TRUE(arrabel::testing::PickIndex(e, IDC_STATUS, 2));
      ASSERT_TRUE(arrabel::testing::TypeOver(e, IDC_DETAILS, "fixed it's"));
      ASSERT_TRUE(arrabel::testing::ClickOn(e, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_EDIT));
    EXPECT_EQ(ListRows(d), (std::vector<std::string>{"1|CLOSED|Slide Fab|Printed|Smeared|fixed it's"}));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  processing::IssueDialogEx(&slide_, processing::kIssueEdit);
  // The opening date and user must keep the values AddIssue gave them and the review date must
  // stay NULL; only the closing pair carries the present time and the logged-on user.
  EXPECT_EQ(Sql("SELECT IssueCodeID, StatusID, to_char(OpenDate, 'MM/DD/YYYY HH24:MI:SS'), OpenBy, ReviewDate IS NULL, "
                "CloseDate > now() - interval '1 hour', CloseBy, Details FROM kivproduction.tblProdIssues"),
            "2|2|01/02/2026 03:04:05|First Opener (first)|t|t|Test O'Brien (tester)|fixed it's");
  EXPECT_FALSE(processing::IsObjectOnHold(&slide_));
}

TEST_F(ProductionIssues, EditingAnIssueWhoseCodeIsNotListedSavesTheFirstListedCode) {
  AddIssue(1, 4, 20, "1");  // a plate code filed on the slide
  // The login makes this user the administrator, so the code list is enabled and Edit works with
  // flags 0.
  LogOn("arrabel", "Lab Admin");
  WhenShown([&](Dialog& d) {
    SelectRow(d, 0);
    WhenShown([&](Dialog& e) {
      EXPECT_TRUE(e.IsItemEnabled(IDC_ISSUE_CODE));
      // Code 4 belongs to kind 1 and is missing from the slide's list, so the selection falls on
      // the first entry, Scratched.
      EXPECT_EQ(e.GetCurSel(IDC_ISSUE_CODE), 0);
      ASSERT_TRUE(arrabel::testing::ClickOn(e, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_EDIT));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  processing::IssueDialogEx(&slide_, 0);
  // Accepting without a change still writes: the code goes from 4 to 1, and the review stamp takes
  // the current user although the status was 1 before.
  EXPECT_EQ(Sql("SELECT IssueCodeID, StatusID, ReviewBy FROM kivproduction.tblProdIssues"), "1|1|Lab Admin (arrabel)");
}

TEST_F(ProductionIssues, TheAdministratorDeletesTheSelectedIssueAfterConfirming) {
  AddIssue(1, 1, 20, "0");
  AddIssue(2, 2, 20, "1");
  LogOn("Arrabel", "Lab Admin");
  // Declared outside the body because the boxes it records are examined after the dialog has
  // closed.
  BoxScript boxes;
  WhenShown([&](Dialog& d) {
    // Each answer is queued just before the click that raises its box. With no row selected,
    // Delete only warns.
    boxes.Expect("No issue was selected.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_DELETE));
    // Row 1 is issue 2, since the open issue 1 sorts ahead of the one in review.
    SelectRow(d, 1);
    boxes.Expect("Are you certain that you want\nto permanently remove this issue?", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_DELETE));
    // Answering No leaves both issues in place, and the same row can be deleted by the next click.
    EXPECT_EQ(ListRows(d).size(), 2u);
    boxes.Expect("Are you certain that you want", platform::IDYES);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_DELETE));
    EXPECT_EQ(ListRows(d), (std::vector<std::string>{"1|OPEN|Slide Fab|Printed|Scratched|d"}));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  processing::IssueDialogEx(&slide_, 0);
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, "WARNING!");
  EXPECT_EQ(shown[1].caption, "WARNING!");
  // The style also carries button bits, so the mask isolates the icon before the comparison.
  EXPECT_EQ(shown[1].style & platform::MB_ICONMASK, static_cast<unsigned>(platform::MB_ICONWARNING));
  EXPECT_EQ(Sql("SELECT IssueID FROM kivproduction.tblProdIssues"), "1");
}

TEST_F(ProductionIssues, F1OpensTheIssueTrackingHelpTopic) {
  platform::HKEY key;
  // HelpFile builds its path from the ClientPath value under this key, so the value has to exist
  // before it is called.
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key), 0);
  platform::RegSetStringValue(key, "ClientPath", "C:\\Program Files\\Arrabel");
  platform::RegCloseKey(key);
  EXPECT_EQ(processing::HelpFile(), "C:\\Program Files\\Arrabel\\Arrabel.hlp");
  // The viewer is shared by the whole process; the previous one is kept and put back at the end so
  // that later tests do not call RecordTopic.
  platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  g_topic = 0;
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.HelpContext(), 72);
    arrabel::testing::PressKey(d, Qt::Key_F1);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  processing::IssueDialog(&slide_);
  // The help context the dialog reports is the topic number that F1 hands to the viewer.
  EXPECT_EQ(g_topic, 72);
  platform::ui::SetHelpViewer(previous);
}

}  // namespace
