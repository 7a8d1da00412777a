// State and group tabs and the attribute grid, driven offscreen against the
// harness's database: loading a state's attributes and an object's values,
// F3 and F5, the drop-down choices, the checks and the storage of values.

#include <gtest/gtest.h>

#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "processing/Processing.h"
#include "processing/processing/AttributeGrid.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using hostrel::CSSDBDropDown;
using hostrel::CSSDBGrid;
using processing::SKeyInfo;
using processing::SProcessingObject;

// A failing statement is reported with EXPECT, so the test goes on and gets whatever text came
// back. The trailing newlines are cut so that a single value can be compared directly, for example
// a count with "3".
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Plate states 7101 (no groups), 7102 (two shown groups, two hidden) and
// 7103; one slide state. The ids stay clear of other tests' fixtures.
void LoadFixture() {
  // Clearing the id range first lets the fixture be loaded again over what an earlier run left.
  // The negative display orders put these states ahead of states with ordinary orders, which is
  // what lets tests expect 7101, 7102 and 7103 at tabs 0, 1 and 2. Names and data such as '
  // Received ' and ' 12 ' are padded on purpose, to show the trimming on load. A DisplayOrder of
  // 1000 or NULL marks an entry that must stay hidden.
  Sql("DELETE FROM kivproduction.tblStates WHERE StateID BETWEEN 7100 AND 7199;"
      "DELETE FROM kivproduction.tblStateGroup WHERE StateID BETWEEN 7100 AND 7199;"
      "DELETE FROM kivproduction.tblAttributes WHERE AttributeID BETWEEN 7100 AND 7199;"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES"
      " (7101, 1, ' Received ', -903), (7102, 1, 'Washed', -902), (7103, 1, 'Shipped', -901),"
      " (7151, 2, 'Printed', -900);"
      "INSERT INTO kivproduction.tblStateGroup (StateID, GroupID, Name, DisplayOrder) VALUES"
      " (7102, 1, 'Visible B', 2), (7102, 2, ' Visible A ', 1), (7102, 3, 'Hidden', 1000), (7102, 4, 'No Order', NULL);"
      "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
      " DisplayOrder, GroupID) VALUES"
      " (7101, 7101, 'Operator', 3, NULL, 0, 0, 1, NULL),"
      " (7102, 7101, ' Count ', 1, ' 12 ', 1, 0, 2, NULL),"
      " (7103, 7101, 'Hidden One', 0, NULL, 0, 0, 1000, NULL),"
      " (7104, 7101, 'No Order', 0, NULL, 0, 0, NULL, NULL),"
      " (7105, 7101, 'In Group', 0, NULL, 0, 0, 3, 1),"
      " (7106, 7101, 'Next Step', 6, 'Wash@7102, Start over@DROP', 0, 0, 4, NULL),"
      " (7110, 7102, 'Wash Notes', 0, NULL, 0, 0, 1, 2),"
      " (7120, 7103, 'Checked', 0, NULL, 0, 0, 1, NULL);");
}

// The flag is set before the work, so a failed configuration is reported once and not tried again.
// The ASSERT leaves only this function; the caller still goes on to load the fixture.
void ConfigureSession() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", "71", "", nullptr);
}

// The default id 7101 is also the id of a state and of an attribute. They live in different
// columns, so in an inserted row (7101, '71', 7102, '4') the first number is the plate and the
// third the attribute. The customer '71' is the one the clean-up and the row counts filter by.
SProcessingObject Plate(int id = 7101) {
  SProcessingObject o;
  o.Type = processing::kPlate;
  o.NumericID = id;
  o.CustomerID = "71";
  o.DatabaseName = "Cust01";
  return o;
}

// A missing row and a stored empty value both come back as "", so a test that must tell them apart
// also counts the rows.
std::string StoredValue(int objectId, int attributeId, const char* table = "tblPlateProcessing") {
  return Sql("SELECT Value FROM kivproduction." + std::string(table) + " WHERE NumericID = " +
             std::to_string(objectId) + " AND CustomerID = '71' AND AttributeID = " + std::to_string(attributeId));
}

// The states, groups and attributes are loaded once for the whole suite, while the stored values,
// the grid and the drop-down are new for each test. A test must therefore leave the fixture's
// definitions as it found them, or the tests after it see the change.
class AttributeGrid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ConfigureSession();
    LoadFixture();
  }

  void SetUp() override {
    // Removing every value of customer '71' lets a test take a later count of that customer's rows
    // as exactly what it stored itself.
    Sql("DELETE FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71';");
    ledgerin::GetConnectString(connect_);
    grid_ = std::make_unique<CSSDBGrid>();
    dropDown_ = std::make_unique<CSSDBDropDown>();
    processing::InitAttributeGrid(*grid_, *dropDown_);
    // The grid shown in a window, as the processing window shows it, for the user's clicks.
    window_ = std::make_unique<QWidget>();
    (new QVBoxLayout(window_.get()))->addWidget(grid_.get());
    window_->resize(500, 300);
    window_->show();
  }

  // A click on the row's cell in the column (the attribute's name unless told).
  void ClickRow(long row, int column = processing::kAttributeNameColumn) {
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid_, static_cast<int>(row), column)) << "row " << row;
  }

  // A plate whose states are loaded (first state 7101), received in 7102.
  SProcessingObject LoadedPlate() {
    // The tab bar is thrown away; the call is made for what it writes into the plate, the state
    // names and FirstState. The received-state row depends on both: FirstState decides whether it
    // appears, and the names turn RecState 7102 into "Washed".
    SProcessingObject plate = Plate();
    QTabBar tabs;
    processing::GetStateList(connect_.c_str(), plate, tabs);
    plate.RecState = 7102;
    plate.CurState = 7101;
    return plate;
  }

  // Type, Data, Required; the other cells as the list loader fills them.
  void AddRow(int id, const std::string& name, int type, const std::string& data = "", int required = 0,
              const std::string& value = "") {
    // The cells are split at tabs, so no argument may contain one. The value is the last parameter
    // but the third cell, after id and name. Rows are appended, so the first call makes row 0, the
    // second row 1.
    const std::string row = std::to_string(id) + "\t" + name + "\t" + value + "\t" + std::to_string(type) + "\t" +
                            data + "\t" + std::to_string(required) + "\t0";
    hostrel::SSAddItem(grid_.get(), row.c_str(), -1);
  }

  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    for (long row = 0; row < grid_->GetRows(); ++row) out.push_back(hostrel::GetColText(grid_.get(), row, column));
    return out;
  }

  // Only the first column, the text the user picks, is collected. A query row may have a second
  // column, which tests read with CellText(row, 1).
  std::vector<std::string> Choices() {
    std::vector<std::string> out;
    for (long row = 0; row < dropDown_->GetRows(); ++row) out.push_back(dropDown_->CellText(row, 0));
    return out;
  }

  long Current() { return hostrel::GetGridRow(grid_.get()); }

  std::string Value(long row) { return hostrel::GetColText(grid_.get(), row, processing::kAttributeValueColumn); }

  // The click goes to the value column because ProcessRowChange prepares nothing from another
  // column. lastRow is the row prepared before, and -1 stands for none; passing the row itself
  // makes the call leave the drop-down alone.
  long PrepareRow(long row, long lastRow = -1) {
    ClickRow(row, processing::kAttributeValueColumn);
    return processing::ProcessRowChange(*grid_, *dropDown_, lastRow);
  }

  std::string connect_;
  // Before the grid, so that the grid goes first and leaves the window.
  std::unique_ptr<QWidget> window_;
  // Adding the grid to the layout makes the window its Qt parent, and a parent deletes its
  // children. Members are destroyed in reverse order, so the grid is deleted first and detaches
  // itself; in the other order it would be deleted twice.
  std::unique_ptr<CSSDBGrid> grid_;
  std::unique_ptr<CSSDBDropDown> dropDown_;
};

// --- State and group tabs ---

TEST_F(AttributeGrid, StateTabsFollowTheDisplayOrderAndFillTheRecord) {
  SProcessingObject plate = Plate();
  // A name from an earlier load is planted under id 1. GetStateName(1) must be empty afterwards,
  // which shows that the load replaces the names instead of adding to them.
  plate.StateNames[1] = "left from another kind";
  QTabBar tabs;
  int count = processing::GetStateList(connect_.c_str(), plate, tabs);
  // The database may hold further plate states, so only a minimum is required. The last state is
  // likewise compared with the last tab instead of a fixed id.
  ASSERT_GE(count, 3);
  EXPECT_EQ(tabs.count(), count);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "Received");
  EXPECT_EQ(tabs.tabData(1).toInt(), 7102);
  EXPECT_EQ(tabs.tabData(2).toInt(), 7103);
  EXPECT_EQ(plate.FirstState, 7101);
  EXPECT_EQ(plate.LastState, tabs.tabData(count - 1).toInt());
  EXPECT_EQ(plate.GetStateName(7101), "Received");
  // 7151 is a state of type 2, so it has no place among a plate's names.
  EXPECT_EQ(plate.GetStateName(7151), "");
  EXPECT_EQ(plate.GetStateName(1), "");
  EXPECT_EQ(processing::FindStateTab(7103, tabs), 2);
  // An unknown state falls back to tab 0, so a result of 0 does not tell the first tab from a
  // state that was not found.
  EXPECT_EQ(processing::FindStateTab(424242, tabs), 0);

  SProcessingObject batch;
  batch.Type = processing::kBatch;
  // LastState and the tabs still hold something from before. An empty list must clear both, or the
  // batch would keep the plate's tabs and a last state of 99.
  batch.LastState = 99;
  EXPECT_EQ(processing::GetStateList(connect_.c_str(), batch, tabs), 0);
  EXPECT_EQ(tabs.count(), 0);
  EXPECT_EQ(batch.LastState, 0);
}

TEST_F(AttributeGrid, GroupTabsShowOnlyVisibleGroupsOrDefault) {
  QTabBar tabs;
  // A state without groups still gets one tab, whose data 0 is the group id that selects the
  // attributes with no group.
  EXPECT_EQ(processing::GetGroupList(connect_.c_str(), tabs, 7101), 1);
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "Default");
  EXPECT_EQ(tabs.tabData(0).toInt(), 0);

  // The result is not the number of tabs: 3 comes back here while two tabs are made. Code that
  // needs the tabs has to ask the tab bar. The tab data holds the group id, not the position, so
  // "Visible A" at tab 0 carries 2.
  EXPECT_EQ(processing::GetGroupList(connect_.c_str(), tabs, 7102), 3);
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.tabText(0).toStdString(), "Visible A");
  EXPECT_EQ(tabs.tabData(0).toInt(), 2);
  EXPECT_EQ(tabs.tabText(1).toStdString(), "Visible B");
  EXPECT_EQ(tabs.tabData(1).toInt(), 1);
}

// --- Loading the grid ---

TEST_F(AttributeGrid, TheFirstTabOfThePlatesFirstStateStartsWithTheReceivedState) {
  SProcessingObject plate = LoadedPlate();
  // The value is stored with trailing spaces and must be shown as "24".
  Sql("INSERT INTO kivproduction.tblPlateProcessing VALUES (7101, '71', 7102, '24  ')");
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7101, *grid_, 0, 0), 1);
  // The added row has the id -1, which no attribute uses. Of the six attributes of state 7101,
  // 7103 and 7104 are hidden by their display order and 7105 belongs to group 1, which leaves
  // 7101, 7102 and 7106.
  EXPECT_EQ(Column(processing::kAttributeIdColumn), (std::vector<std::string>{"-1", "7101", "7102", "7106"}));
  EXPECT_EQ(Column(processing::kAttributeNameColumn),
            (std::vector<std::string>{"Received State", "Operator", "Count", "Next Step"}));
  // Type 5 takes its choices from the query in the data cell, so the received state is chosen
  // through the same drop-down path as any other query row.
  EXPECT_EQ(hostrel::GetColText(grid_.get(), 0, processing::kAttributeTypeColumn), "5");
  EXPECT_NE(hostrel::GetColText(grid_.get(), 0, processing::kAttributeDataColumn).find("tblStates WHERE Type=1"),
            std::string::npos);
  EXPECT_EQ(hostrel::GetColText(grid_.get(), 2, processing::kAttributeDataColumn), "12");
  EXPECT_EQ(hostrel::GetColText(grid_.get(), 2, processing::kAttributeRequiredColumn), "1");

  ASSERT_EQ(processing::GetAttributes(connect_.c_str(), plate, 7101, *grid_, 1), 1);
  EXPECT_EQ(Column(processing::kAttributeValueColumn), (std::vector<std::string>{"Washed", "", "24", ""}));
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(grid_->GetCol(), processing::kAttributeValueColumn);
}

TEST_F(AttributeGrid, TheReceivedStateRowBelongsOnlyToPlatesAndSamplesOnTheirFirstTab) {
  SProcessingObject plate = LoadedPlate();
  // A group tab other than the first, with the group of its attributes.
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7101, *grid_, 1, 1), 1);
  EXPECT_EQ(Column(processing::kAttributeNameColumn), (std::vector<std::string>{"In Group"}));
  // Another state than the first.
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7102, *grid_, 2, 0), 1);
  EXPECT_EQ(Column(processing::kAttributeNameColumn), (std::vector<std::string>{"Wash Notes"}));
  // A slide on its first state.
  SProcessingObject slide = plate;
  // Only the type differs from the plate; FirstState is still 7101 and the attributes are found by
  // their state. The missing -1 row can therefore be due to the type alone.
  slide.Type = processing::kSlide;
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), slide, 7101, *grid_, 0, 0), 1);
  EXPECT_EQ(Column(processing::kAttributeIdColumn), (std::vector<std::string>{"7101", "7102", "7106"}));
  // A sample has it.
  SProcessingObject sample = plate;
  sample.Type = processing::kSample;
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), sample, 7101, *grid_, 0, 0), 1);
  EXPECT_EQ(hostrel::GetColText(grid_.get(), 0, processing::kAttributeIdColumn), "-1");
}

// --- Storing ---

TEST_F(AttributeGrid, ValuesAreStoredByAttributeButNotTheReceivedState) {
  SProcessingObject plate = LoadedPlate();
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7101, *grid_, 0, 0), 1);
  // This row has the id -1 and no attribute behind it, so its value must not reach the table.
  grid_->SetCellText(0, processing::kAttributeValueColumn, "Shipped");
  // The outer spaces are dropped on storing, while the quotes inside must come through the SQL
  // statement unchanged.
  grid_->SetCellText(1, processing::kAttributeValueColumn, "  O'Neil (Jo O'Neil) ");
  grid_->SetCellText(2, processing::kAttributeValueColumn, "-3.5");
  int state = 7101;
  EXPECT_EQ(processing::UpdateAttributes(plate, state, *grid_), 1);
  EXPECT_EQ(state, 7101);
  EXPECT_EQ(StoredValue(7101, 7101), "O'Neil (Jo O'Neil)");
  EXPECT_EQ(StoredValue(7101, 7102), "-3.5");
  EXPECT_EQ(StoredValue(7101, 7106), "");
  // The three rows are attributes 7101, 7102 and 7106. This count shows that the empty value of
  // 7106 was written as a row, which StoredValue alone cannot tell, and that the received state
  // added none.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71'"), "3");
}

// One value typed into the "Checked" row, with the message it must raise or the text it must leave
// in the table. The meaning of data depends on the type: for a barcode, type 7, it is the required
// prefix.
struct CheckCase {
  const char* what;
  int type;
  std::string data;
  int required;
  std::string value;
  std::string message;  // empty: accepted
  std::string stored;
};

// A full barcode is eleven characters, ten plus the check character computed from them. That is
// why the cases below alter index 10 to break the check, and cut to ten characters to lose it.
std::string Barcode(const std::string& first10) {
  return first10 + shared::ComputeChecksumChar(first10);
}

TEST_F(AttributeGrid, ValuesAreCheckedByTheirTypeBeforeAnyIsStored) {
  const std::string good = Barcode("AB12345678");
  std::string wrongCheck = good;
  // Picking 'Y' when the right character is 'Z' makes sure the altered one is always different.
  wrongCheck[10] = wrongCheck[10] == 'Z' ? 'Y' : 'Z';
  std::string lower = good;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The accepted barcodes show two rules. The prefix " ab " matches a code starting with AB, so it
  // is trimmed and compared without regard to case, and a code typed in lower case is stored in
  // upper case. For numbers only one decimal point passes: "12.5" is accepted, "12,5" and "1.2.5"
  // are not.
  const std::vector<CheckCase> cases = {
      {"a required date left empty", 2, "", 1, "", "Please enter valid data.\nChecked is required.", ""},
      {"an optional date left empty", 2, "", 0, "", "", ""},
      {"a date", 2, "", 0, "03/04/2021", "", "03/04/2021"},
      {"no date", 2, "", 0, "someday", "Please enter a valid date for\nChecked (DD/MM/YYYY) ", ""},
      {"a number with a decimal point", 1, "", 0, "12.5", "", "12.5"},
      {"a decimal comma", 1, "", 0, "12,5", "Please enter a numeric value\nfor Checked", ""},
      {"two decimal points", 1, "", 0, "1.2.5", "Please enter a numeric value\nfor Checked", ""},
      {"a date and time", 8, "", 0, "03/04/2021 10:30", "", "03/04/2021 10:30"},
      {"a date without time", 8, "", 0, "03/04/2021",
       "Please enter a valid date for \nChecked (DD/MM/YYYY HH:MM) or\n (DD/MM/YYYY HH:MM:SS).", ""},
      {"a barcode", 7, " ab ", 0, good, "", good},
      {"a barcode typed in lower case", 7, "AB", 0, lower, "", good},
      {"a barcode of ten characters", 7, "AB", 0, good.substr(0, 10), "Please enter a valid barcode\nfor Checked", ""},
      {"a wrong check character", 7, "AB", 0, wrongCheck, "Please enter a valid barcode\nfor Checked", ""},
      {"another prefix", 7, "AC", 0, good, "Please enter a valid barcode\nfor Checked", ""},
      {"text is not checked", 0, "", 0, "anything at all", "", "anything at all"},
  };
  SProcessingObject plate = Plate(7102);
  plate.CurState = 7103;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An accepted case leaves rows behind, and a refused one must end with a count of 0, so every
    // case starts from an empty table.
    Sql("DELETE FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71';");
    processing::InitAttributeGrid(*grid_, *dropDown_);
    // A valid row stands before the one under test. If values were stored while being checked,
    // this row would already be in the table when the second is refused. It also lets the current
    // row, 1, show that the cursor was moved to the faulty cell.
    AddRow(7101, "Operator", 0, "", 0, "first row");
    AddRow(7120, "Checked", c.type, c.data, c.required, c.value);
    int state = 7103;
    BoxScript boxes;
    if (!c.message.empty()) boxes.Expect(c.message);
    int result = processing::UpdateAttributes(plate, state, *grid_);
    if (c.message.empty()) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(StoredValue(7102, 7120), c.stored);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Current(), 1);
      EXPECT_EQ(grid_->GetCol(), processing::kAttributeValueColumn);
      // Refused before anything was stored, the first row too.
      EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71'"), "0");
      for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Processing");
    }
  }
}

TEST_F(AttributeGrid, AJumpValueNamesTheNextState) {
  SProcessingObject plate = LoadedPlate();
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7101, *grid_, 0, 0), 1);
  // Count is a required attribute, so it needs a value here; left empty, it would have the whole
  // update refused before the jump is looked at.
  grid_->SetCellText(2, processing::kAttributeValueColumn, "5");
  // The number after the '@' becomes the new state, while the whole text is stored. State 17 is
  // not in the fixture, so the caller gets the number as it was typed.
  grid_->SetCellText(3, processing::kAttributeValueColumn, "Go on@17");
  int state = 7101;
  EXPECT_EQ(processing::UpdateAttributes(plate, state, *grid_), 1);
  EXPECT_EQ(state, 17);
  EXPECT_EQ(StoredValue(7101, 7106), "Go on@17");
}

TEST_F(AttributeGrid, ADropJumpDeletesTheValuesOfTheStateOnView) {
  SProcessingObject plate = LoadedPlate();
  // With CurState at 7102 and the grid on 7101, the two possible targets of the deletion differ.
  // Values 7101 and 7102 belong to the state on view and must go; 7110 belongs to state 7102 and
  // must stay.
  plate.CurState = 7102;  // the object has moved on; the grid shows its first state
  Sql("INSERT INTO kivproduction.tblPlateProcessing VALUES (7101, '71', 7101, 'me'), (7101, '71', 7102, '4'),"
      " (7101, '71', 7110, 'kept');");
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7101, *grid_, 0, 0), 1);
  ASSERT_EQ(processing::GetAttributes(connect_.c_str(), plate, 7101, *grid_, 0), 1);
  // The word is in lower case here and in upper case in the fixture's data, so it is matched
  // without regard to case. Nothing from the grid is stored on this path, not even the jump text
  // itself, and all the cells are emptied.
  grid_->SetCellText(3, processing::kAttributeValueColumn, "Start over@drop");
  int state = 7101;
  EXPECT_EQ(processing::UpdateAttributes(plate, state, *grid_), 1);
  EXPECT_EQ(Column(processing::kAttributeValueColumn), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(Sql("SELECT AttributeID FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71'"), "7110");
}

// --- Checks and stores inside a caller's transaction ---

TEST_F(AttributeGrid, TheChecksAloneRefuseOrReportTheJumpAndStoreNothing) {
  // A value that is no jump leaves the state at 7103, a jump sets it to its number, and a drop
  // jump gives state 0 with the drop flag set. After a refusal only the cursor and the box are
  // checked, not the two outputs.
  const struct {
    const char* what;
    int type;
    std::string value;
    std::string message;  // empty: accepted
    int state;            // after the check
    bool drop;
  } cases[] = {
      {"a number", 1, "12.5", "", 7103, false},
      {"no number", 1, "twelve", "Please enter a numeric value\nfor Checked", 7103, false},
      {"a jump", 6, "Go on@17", "", 17, false},
      {"a drop jump", 6, "Start over@drop", "", 0, true},
  };
  SProcessingObject plate = Plate(7102);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    processing::InitAttributeGrid(*grid_, *dropDown_);
    AddRow(7101, "Operator", 0, "", 0, "first row");
    AddRow(7120, "Checked", c.type, "", 0, c.value);
    int state = 7103;
    // The flag starts as the opposite of what is expected, so a check that forgets to set it fails
    // in the accepted cases.
    bool drop = !c.drop;
    BoxScript boxes;
    if (!c.message.empty()) boxes.Expect(c.message);
    EXPECT_EQ(processing::CheckAttributes(*grid_, state, drop), c.message.empty() ? 1 : 0);
    if (c.message.empty()) {
      EXPECT_EQ(state, c.state);
      EXPECT_EQ(drop, c.drop);
    } else {
      EXPECT_EQ(Current(), 1);
      for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Processing");
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71'"), "0");
  }
}

TEST_F(AttributeGrid, StoresOnTheCallersConnectionAreUndoneByItsRollback) {
  Sql("INSERT INTO kivproduction.tblPlateProcessing VALUES (7101, '71', 7102, '4'), (7101, '71', 7110, 'kept');");
  SProcessingObject plate = Plate();
  AddRow(7101, "Operator", 0, "", 0, " O'Neil ");
  AddRow(7102, "Count", 1, "", 0, "5");
  // The barcode goes in as "ab" and is expected as "AB" below, so the upper-casing is part of the
  // storing and does not depend on a check having run first.
  AddRow(7104, "Code", 7, "", 0, "ab");
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  // This reads through the harness and not through db, so it sees only what has been committed.
  // The ordering gives one fixed text to compare, at the start "7102=4,7110=kept".
  const auto stored = [] {
    return Sql(
        "SELECT string_agg(AttributeID || '=' || Value, ',' ORDER BY AttributeID) FROM "
        "kivproduction.tblPlateProcessing WHERE CustomerID = '71'");
  };
  const std::string before = stored();
  const struct {
    const char* what;
    bool drop;
    bool commit;
    std::string after;
  } cases[] = {
      {"values rolled back", false, false, before},
      {"a drop rolled back", true, false, before},
      {"values committed", false, true, "7101=O'Neil,7102=5,7104=AB,7110=kept"},
      {"a drop committed", true, true, "7110=kept"},
  };
  // The order of the cases matters. The two rollbacks must both end at the first content, the
  // third case commits new values, and the fourth starts from those. Its drop removes 7101, 7102
  // and 7104, the attributes of state 7101, and leaves 7110, which belongs to state 7102.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoxScript boxes;
    std::string error, value;
    const std::string outside = stored();
    ASSERT_TRUE(db.BeginTrans());
    EXPECT_EQ(processing::StoreAttributes(db, plate, 7101, c.drop, *grid_, error), 1) << error;
    // The transaction sees its own writes; nobody else does before the end.
    EXPECT_EQ(processing::ReadAttributeValue(db, plate, 7101, " Count ", value, error), 1) << error;
    EXPECT_EQ(value, c.drop ? "" : "5");
    EXPECT_EQ(stored(), outside);
    ASSERT_TRUE(c.commit ? db.CommitTrans() : db.Rollback());
    EXPECT_EQ(stored(), c.after);
    EXPECT_TRUE(boxes.Shown().empty());
    // Neither the trimming on storing nor a drop touches the grid, unlike UpdateAttributes, which
    // empties the cells after a drop.
    EXPECT_EQ(Value(0), " O'Neil ");  // the cells are the caller's
  }
}

TEST_F(AttributeGrid, OneValueIsReadAndWrittenByIdOrByNameWithinTheState) {
  SProcessingObject plate = Plate();
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, connect_), 1);
  std::string error, value;
  ASSERT_TRUE(db.BeginTrans());
  // The result is the id of the attribute written, or 0 with a text in error. The attribute can be
  // given by its name or by its id as text, as in the next call.
  EXPECT_EQ(processing::WriteAttributeValue(db, plate, 7101, " Count ", "it's 7", error), 7102) << error;
  EXPECT_EQ(processing::WriteAttributeValue(db, plate, 7101, "7101", "me", error), 7101) << error;
  EXPECT_EQ(processing::WriteAttributeValue(db, plate, 7101, "7101", "me again", error), 7101) << error;
  // A name the state does not have is refused, not created.
  EXPECT_EQ(processing::WriteAttributeValue(db, plate, 7102, " Count ", "x", error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(processing::ReadAttributeValue(db, plate, 7101, " Count ", value, error), 1);
  EXPECT_EQ(value, "it's 7");
  EXPECT_EQ(processing::ReadAttributeValue(db, plate, 7101, "7101", value, error), 1);
  EXPECT_EQ(value, "me again");
  // Reading is more lenient than writing: an unknown name is a success with an empty value. The
  // same holds for "Checked", which exists but belongs to state 7103.
  EXPECT_EQ(processing::ReadAttributeValue(db, plate, 7101, "No Such", value, error), 1);
  EXPECT_EQ(value, "");
  EXPECT_EQ(processing::ReadAttributeValue(db, plate, 7101, "Checked", value, error), 1);
  EXPECT_EQ(value, "");
  ASSERT_TRUE(db.CommitTrans());
  EXPECT_EQ(StoredValue(7101, 7102), "it's 7");
  // There were three successful writes but there are two rows, since the second write to 7101
  // replaced the first.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateProcessing WHERE CustomerID = '71'"), "2");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblAttributes WHERE StateID = 7102 AND Name = ' Count '"), "0");

  // A failing statement hands back the driver's text.
  Sql("CREATE FUNCTION kivproduction.test_refuse_value() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE"
      " EXCEPTION 'value refused here'; END $$;"
      "CREATE TRIGGER test_refuse_value BEFORE UPDATE ON kivproduction.tblPlateProcessing FOR EACH ROW EXECUTE"
      " FUNCTION kivproduction.test_refuse_value()");
  // The trigger fires on updates only. It is reached because attribute 7102 already has a
  // committed row, so storing "8" has to change that row.
  ASSERT_TRUE(db.BeginTrans());
  AddRow(7102, "Count", 1, "", 0, "8");
  error.clear();
  EXPECT_EQ(processing::StoreAttributes(db, plate, 7101, false, *grid_, error), 0);
  EXPECT_NE(error.find("value refused here"), std::string::npos) << error;
  // After a failed statement the transaction can only be rolled back. The trigger and its function
  // are then removed, since they would refuse the updates of later tests as well.
  db.Rollback();
  Sql("DROP TRIGGER test_refuse_value ON kivproduction.tblPlateProcessing;"
      "DROP FUNCTION kivproduction.test_refuse_value()");
  EXPECT_EQ(StoredValue(7101, 7102), "it's 7");
}

// --- Keys ---

TEST_F(AttributeGrid, F3PutsEachTypesDefaultAndMovesOn) {
  AddRow(1, "Lot", 0, " L-7 ");
  AddRow(2, "Blank", 0, "");
  AddRow(3, "Operator", 3);
  AddRow(4, "Barcode", 7, "AB");
  AddRow(5, "Day", 2);
  AddRow(6, "Count", 1, "", 0, "3");
  AddRow(7, "Twice", 9, " [count] * 2 ");
  AddRow(8, "Choice", 4, "a,b");
  // AddRow always writes a type number, so a row with an empty type cell has to be built by hand.
  hostrel::SSAddItem(grid_.get(), "10\tNo Type\t\t\t\t0\t0", -1);
  SKeyInfo keys;
  keys.UserName = "tester (Test User)";
  // The result is the row's type, or -1 when there is nothing to put in. Type 0 gives 0, so
  // callers must test for a negative result, not for zero. The formula row gives "6" because Count
  // holds 3, and [count] finds it in spite of the case. The choice row returns 4 and moves on with
  // its value still empty.
  struct {
    long row;
    long result;
    std::string value;
  } const cases[] = {
      {0, 0, "L-7"}, {1, -1, ""}, {2, 3, "tester (Test User)"}, {3, -1, ""}, {6, 9, "6"}, {7, 4, ""}, {8, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ClickRow(c.row);
    EXPECT_EQ(processing::ProcessKeyPress(*grid_, processing::kKeyF3, keys), c.result);
    EXPECT_EQ(Value(c.row), c.value);
    // A handled key moves one row down but not past the last of the nine rows: from row 7 the
    // cursor goes to row 8, while a result of -1 leaves it in place.
    EXPECT_EQ(Current(), c.result < 0 ? c.row : std::min(c.row + 1, grid_->GetRows() - 1));
    if (c.result >= 0) {
      EXPECT_EQ(grid_->GetCol(), processing::kAttributeValueColumn);
    }
  }

  ClickRow(4);
  EXPECT_EQ(processing::ProcessKeyPress(*grid_, processing::kKeyF3, keys), 2);
  // The date depends on the day of the run, so only its shape is tested, and then that
  // keys.CurDate holds the same text as the cell.
  EXPECT_TRUE(std::regex_match(Value(4), std::regex(R"(\d\d/\d\d/\d{4})"))) << Value(4);
  EXPECT_EQ(keys.CurDate, Value(4));

  ClickRow(0);
  // F3 on this row gave 0 and moved on, so -1 and an unmoved cursor show that this key code is
  // left unhandled.
  EXPECT_EQ(processing::ProcessKeyPress(*grid_, 115, keys), -1);
  EXPECT_EQ(Current(), 0);
}

TEST_F(AttributeGrid, F3ReportsAFormulaErrorAndKeepsTheValue) {
  AddRow(1, "Count", 1, "", 0, "");
  AddRow(2, "Twice", 9, "[Count] * 2", 0, "old");
  AddRow(3, "Other", 9, "[Nope] + 1", 0, "old");
  AddRow(4, "Empty", 9, "", 0, "old");
  SKeyInfo keys;
  const struct {
    long row;
    std::string message;
  } cases[] = {
      {1, "Attribute: Twice\nFormula: [Count] * 2\nError: Attribute [Count] is empty"},
      {2, "Attribute: Other\nFormula: [Nope] + 1\nError: Unknown attribute"},
      {3, "Attribute: Empty\nFormula: \nError: wrong # args"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    BoxScript boxes;
    boxes.Expect(c.message);
    ClickRow(c.row);
    // A failed formula still returns 9, so the result does not reveal the error; only the box and
    // the unchanged value do.
    EXPECT_EQ(processing::ProcessKeyPress(*grid_, processing::kKeyF3, keys), 9);
    EXPECT_EQ(Value(c.row), "old");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Processing");
  }
}

TEST_F(AttributeGrid, F5PastesTheTemplateEntryOfTheRow) {
  for (int i = 0; i < 4; ++i) AddRow(i + 1, "Row " + std::to_string(i), 0);
  SKeyInfo keys;
  // The entries are matched to the rows by position. Three entries cover rows 0 to 2, so row 1
  // gets "t1", while row 3 has no entry and the key does nothing there.
  keys.Template = {"t0", "t1", "t2"};
  ClickRow(1);
  EXPECT_EQ(processing::ProcessKeyPress(*grid_, processing::kKeyF5, keys), 1);
  EXPECT_EQ(Value(1), "t1");
  EXPECT_EQ(Current(), 2);
  ClickRow(3);
  EXPECT_EQ(processing::ProcessKeyPress(*grid_, processing::kKeyF5, keys), -1);
  EXPECT_EQ(Value(3), "");
}

// --- Drop-downs ---

TEST_F(AttributeGrid, ListAndJumpRowsOfferTheirCommaSeparatedItems) {
  AddRow(1, "Three", 4, " Red , Green,Blue ");
  AddRow(2, "Doubled comma", 6, "First,,Second, Third");
  AddRow(3, "Nothing", 4, "");
  AddRow(4, "Plain", 0, "Red,Green");
  EXPECT_EQ(PrepareRow(0), 0);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Red", "Green", "Blue"}));
  // The drop-down is attached to the whole value column, not to one cell. It therefore has to be
  // attached or taken off at each row change, or the plain row below would offer the choices of
  // the row before.
  EXPECT_EQ(grid_->GetColumns().Item(processing::kAttributeValueColumn).GetDropDownHwnd(), dropDown_.get());
  EXPECT_EQ(PrepareRow(1, 0), 1);
  // The split stops at a doubled comma: everything after the first comma, the second one included,
  // becomes a single item.
  EXPECT_EQ(Choices(), (std::vector<std::string>{"First", ",Second, Third"}));
  EXPECT_EQ(PrepareRow(2, 1), 2);
  // Empty data gives one empty choice, not an empty list.
  EXPECT_EQ(Choices(), (std::vector<std::string>{""}));
  EXPECT_EQ(PrepareRow(3, 2), 3);
  EXPECT_EQ(grid_->GetColumns().Item(processing::kAttributeValueColumn).GetDropDownHwnd(), nullptr);
}

TEST_F(AttributeGrid, RowChangeActsOnlyOnANewRowInTheValueColumn) {
  AddRow(1, "Three", 4, "a,b,c");
  AddRow(2, "Two", 4, "d,e");
  ClickRow(0, processing::kAttributeNameColumn);
  // From another column the call only moves the cursor to the value column and returns -1. The
  // choices are filled by a later call that finds the cursor there.
  EXPECT_EQ(processing::ProcessRowChange(*grid_, *dropDown_, -1), -1);
  EXPECT_EQ(grid_->GetCol(), processing::kAttributeValueColumn);
  EXPECT_EQ(dropDown_->GetRows(), 0);
  EXPECT_EQ(PrepareRow(1), 1);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"d", "e"}));
  // The row prepared last is left as it is.
  processing::InitAttributeGrid(*grid_, *dropDown_);
  AddRow(1, "Three", 4, "a,b,c");
  AddRow(2, "Two", 4, "x");
  // The last row equals the current one, so the row is returned but the drop-down, emptied by
  // InitAttributeGrid, is not filled again.
  EXPECT_EQ(PrepareRow(1, 1), 1);
  EXPECT_EQ(dropDown_->GetRows(), 0);
}

TEST_F(AttributeGrid, SqlRowsOfferTheirQueryRowsOfOneOrTwoColumns) {
  SProcessingObject plate = LoadedPlate();
  ASSERT_EQ(processing::GetAttributeList(connect_.c_str(), plate, 7101, *grid_, 0, 0), 1);
  EXPECT_EQ(PrepareRow(0), 0);
  auto choices = Choices();
  ASSERT_GE(choices.size(), 3u);
  EXPECT_EQ(choices[0], "Received");
  // The second column of the received-state query carries the state's id beside its name.
  EXPECT_EQ(dropDown_->CellText(1, 1), "7102");

  processing::InitAttributeGrid(*grid_, *dropDown_);
  // The stored queries name tables as database..table, the SQL Server form, which PostgreSQL does
  // not accept. They can run only after being rewritten for the schema.
  AddRow(1, "One column", 5, "SELECT Name FROM KIVProduction..tblStates WHERE StateID = 7103");
  AddRow(2, "Three columns", 5, "SELECT Name, StateID, Type FROM KIVProduction..tblStates");
  EXPECT_EQ(PrepareRow(0), 0);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Shipped"}));
  EXPECT_EQ(dropDown_->CellText(0, 1), "");
  // Three columns are not offered: the row still counts as prepared, but the list stays empty.
  EXPECT_EQ(PrepareRow(1, 0), 1);
  EXPECT_EQ(dropDown_->GetRows(), 0);
}

TEST_F(AttributeGrid, AnSqlRowsQueryCannotChangeTheDatabase) {
  AddRow(1, "Harmful", 5, "DELETE FROM KIVProduction..tblStates WHERE StateID = 7103");
  {
    BoxScript boxes;
    boxes.Expect("PopulateDropDown::");
    // A failing query is reported in a box, and the row is returned as prepared all the same, with
    // no choices.
    EXPECT_EQ(PrepareRow(0), 0);
  }
  EXPECT_EQ(Sql("SELECT Name FROM kivproduction.tblStates WHERE StateID = 7103"), "Shipped");
  EXPECT_EQ(dropDown_->GetRows(), 0);
}

// Every form that is no single reading SELECT is refused before it runs, and
// the database is as it was.
TEST_F(AttributeGrid, StoredQueriesThatAreNoSingleSelectAreRefusedBeforeTheyRun) {
  // Starting with SELECT is not enough to pass. The forms cover a second statement after a
  // semicolon and one after a mere line break, a COPY, a SELECT INTO that would create a table, a
  // FOR UPDATE that would lock rows, and a function that reads a file on the server.
  const char* const refused[] = {
      "SELECT 1 AS a; COMMIT; INSERT INTO KIVProduction..tblStates (StateID, Type, Name) VALUES (7199, 1, 'x')",
      "SELECT 1 AS a\nDELETE FROM KIVProduction..tblStates WHERE StateID = 7103",
      "COPY (SELECT 1) TO PROGRAM 'touch /tmp/arrabel-stored-query'",
      "SELECT Name, StateID INTO KIVProduction..tblStolen FROM KIVProduction..tblStates",
      "SELECT Name, StateID FROM KIVProduction..tblStates FOR UPDATE",
      "SELECT pg_read_file('/etc/passwd'), 1",
  };
  const std::string before =
      Sql("SELECT string_agg(StateID || Name, ',' ORDER BY StateID) FROM kivproduction.tblStates");
  for (const char* query : refused) {
    SCOPED_TRACE(query);
    processing::InitAttributeGrid(*grid_, *dropDown_);
    AddRow(1, "Stored", 5, query);
    {
      BoxScript boxes;
      boxes.Expect("PopulateDropDown::The query is refused: ");
      EXPECT_EQ(PrepareRow(0), 0);
    }
    EXPECT_EQ(dropDown_->GetRows(), 0);
  }
  EXPECT_EQ(Sql("SELECT string_agg(StateID || Name, ',' ORDER BY StateID) FROM kivproduction.tblStates"), before);
  // PostgreSQL folds unquoted names to lower case. The search ignores case and schema, so the
  // table would be found however it had been created.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE tablename ILIKE 'tblstolen'"), "0");
}

TEST_F(AttributeGrid, AStoredQueryEndsAtItsTimeOut) {
  processing::SetStoredQueryTimeout(300);
  // The sleep stands in the WHERE clause so that it has to be run for the rows to be chosen; even
  // one row takes a minute.
  AddRow(1, "Slow", 5, "SELECT Name, StateID FROM KIVProduction..tblStates WHERE pg_sleep(60) IS NOT NULL");
  const auto start = std::chrono::steady_clock::now();
  {
    BoxScript boxes;
    boxes.Expect("PopulateDropDown::");
    EXPECT_EQ(PrepareRow(0), 0);
  }
  // Far below the statement's own minute, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The limit outlives this test, so it is raised again for the queries of the tests that follow.
  processing::SetStoredQueryTimeout(10000);
}

}  // namespace
