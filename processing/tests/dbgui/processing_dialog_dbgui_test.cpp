// The Processing dialog driven offscreen against the harness's database:
// moving a plate forward through its states, the block while an issue is
// open, and barcodes typed into the object combo.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <cctype>
#include <functional>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Help.h"
#include "processing/Processing.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using platform::ui::Dialog;

enum : int {
  IDC_STATE_TABS = 1001,
  IDC_CURRENT_STATE = 1002,
  IDC_NOTES = 1006,
  IDC_CACHE_TEMPLATE = 1008,
  IDC_APPLY = 1031,
  IDC_CLOSE = 1032,
  IDC_ISSUE_TRACKING = 1039,
  IDC_ISSUE_PENDING = 1040,
  IDC_OBJECT = 1110,
  IDC_GRID = 1139,
};

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Runs body on the modal dialog once it is up.
void WhenShown(std::function<void(Dialog&)> body) {
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
    // A body stopped by a failed assertion leaves the dialog open: close it, so the test ends.
    if (::testing::Test::HasFatalFailure() && dialog->isVisible()) dialog->EndDialog(platform::IDCANCEL);
  });
}

QTabBar* States(Dialog& d) {
  return d.ItemAs<QTabBar>(IDC_STATE_TABS);
}
hostrel::CSSDBGrid* Grid(Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(IDC_GRID);
}

// Enters a value into the row of the named attribute as the user does.
void SetValue(Dialog& d, const std::string& attribute, const std::string& value) {
  hostrel::CSSDBGrid* grid = Grid(d);
  for (long row = 0; row < grid->GetRows(); ++row) {
    if (grid->CellText(row, processing::kAttributeNameColumn) != attribute) continue;
    gradingtest::EnterCell(*grid, row, processing::kAttributeValueColumn, value);
    return;
  }
  ADD_FAILURE() << "no row " << attribute;
}

// The user clears the object combo and scans the barcode into it key by key.
// The combo acts on its eighth character and takes no end key: an Enter
// after the apply command would press the Close button, which has the focus then.
void Scan(Dialog& d, const std::string& barcode) {
  ASSERT_TRUE(arrabel::testing::ClearByKeys(d, IDC_OBJECT));
  ASSERT_TRUE(arrabel::testing::TypeInto(d, IDC_OBJECT, barcode));
}

// Clicks the tab of a state.
void ShowState(Dialog& d, int index) {
  ASSERT_TRUE(arrabel::testing::ClickTab(*States(d), index));
}

std::string Tracking(int plate) {
  return Sql(
      "SELECT CurState, coalesce(CurGroupID, 0), coalesce(Done, 0), coalesce(to_char(Received, 'YYYY-MM-DD'), '-'),"
      " coalesce(Notes, '') FROM kivproduction.tblPlateProdInfo WHERE CustomerID = '73' AND NumericID = " +
      std::to_string(plate));
}

std::string Stored(int plate, int attribute) {
  return Sql("SELECT Value FROM kivproduction.tblPlateProcessing WHERE CustomerID = '73' AND NumericID = " +
             std::to_string(plate) + " AND AttributeID = " + std::to_string(attribute));
}

class ProcessingDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "73", "", nullptr);
    // The object combo lists through the dialog manager's connection.
    hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  }

  // Plate states Received (with a Date), Washed and Shipped; plates 7301
  // (first state, received in Washed) and 7302 (in Washed).
  void SetUp() override {
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
    Sql("DELETE FROM kivproduction.tblStates WHERE Type = 1;"
        "DELETE FROM kivproduction.tblStateGroup WHERE StateID BETWEEN 7300 AND 7399;"
        "DELETE FROM kivproduction.tblAttributes WHERE AttributeID BETWEEN 7300 AND 7399;"
        "DELETE FROM kivproduction.tblPlateProdInfo WHERE CustomerID = '73';"
        "DELETE FROM kivproduction.tblPlateProcessing WHERE CustomerID = '73';"
        "DELETE FROM kivproduction.tblProdIssues WHERE CustomerID = '73';"
        "DELETE FROM cust01.tblPlate WHERE NumericID IN (7301, 7302);"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES"
        " (7301, 1, 'Received', 1), (7302, 1, 'Washed', 2), (7303, 1, 'Shipped', 3);"
        "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
        " DisplayOrder, GroupID) VALUES"
        " (7301, 7301, 'Date', 2, NULL, 0, 0, 1, NULL),"
        " (7302, 7301, 'Operator', 0, NULL, 0, 0, 2, NULL),"
        " (7303, 7302, 'Wash Notes', 0, NULL, 0, 0, 1, NULL),"
        " (7304, 7303, 'Date', 2, NULL, 0, 0, 1, NULL);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name) VALUES (7301, '73000001', 'Plate one'),"
        " (7302, '73000002', 'Plate two');"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Barcode, CurState, RecState) VALUES"
        " ('73', 7301, '73000001', NULL, 7302), ('73', 7302, '73000002', 7302, 7302);"
        "INSERT INTO kivproduction.tblPlateProcessing (NumericID, CustomerID, AttributeID, Value) VALUES"
        " (7301, '73', 7301, '12/01/2026');");
  }

  // Sample states Labelled and Hybridised; samples 7311 and 7312 in Labelled.
  void AddSamples() {
    Sql("INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES"
        " (7311, 3, 'Labelled', 1), (7312, 3, 'Hybridised', 2);"
        "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
        " DisplayOrder, GroupID) VALUES"
        " (7311, 7311, 'Dye', 0, NULL, 0, 0, 1, NULL), (7312, 7311, 'Lot', 0, NULL, 0, 0, 2, NULL);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (7311, '73000011', 'Sample one'),"
        " (7312, '73000012', 'Sample two');"
        "INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Barcode, CurState) VALUES"
        " ('73', 7311, '73000011', 7311), ('73', 7312, '73000012', 7311);");
  }
};

int g_topic = 0;
void RecordTopic(const std::string&, int topic) {
  g_topic = topic;
}

// A key pressed while the focus is in the grid.
void PressKey(hostrel::CSSDBGrid* grid, Qt::Key key) {
  ASSERT_TRUE(arrabel::testing::PressKey(*grid->Table(), key));
}

long RowOf(hostrel::CSSDBGrid* grid, const std::string& attribute) {
  for (long row = 0; row < grid->GetRows(); ++row)
    if (grid->CellText(row, processing::kAttributeNameColumn) == attribute) return row;
  ADD_FAILURE() << "no row " << attribute;
  return -1;
}

void CloseEditor(hostrel::CSSDBGrid* grid) {
  if (QWidget* focus = QApplication::focusWidget(); focus && arrabel::testing::CellEditor(*grid))
    arrabel::testing::PressKey(*focus, Qt::Key_Escape);
  QApplication::processEvents();
}

void GoToValue(hostrel::CSSDBGrid* grid, int row) {
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, row, processing::kAttributeValueColumn));
}

TEST_F(ProcessingDialog, APlateMovesToItsNextStateWithItsValuesStored) {
  WhenShown([](Dialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Plate Processing");
    // Without a current state the plate opens on its first state.
    ASSERT_EQ(States(d)->count(), 3);
    EXPECT_EQ(States(d)->currentIndex(), 0);
    EXPECT_EQ(d.ItemText(IDC_CURRENT_STATE), "Received");
    EXPECT_TRUE(d.IsItemEnabled(IDC_ISSUE_TRACKING));
    EXPECT_FALSE(d.IsItemEnabled(IDC_APPLY));

    ShowState(d, 1);
    SetValue(d, "Wash Notes", "rinsed twice");
    ASSERT_TRUE(arrabel::testing::TypeOver(d, IDC_NOTES, "handle with care"));
    EXPECT_TRUE(d.IsItemEnabled(IDC_APPLY));
    arrabel::testing::SaveScreenshot(d, "processing-dialog");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_APPLY));
    EXPECT_FALSE(d.IsItemEnabled(IDC_APPLY));
    EXPECT_EQ(d.ItemText(IDC_CURRENT_STATE), "Washed");
    EXPECT_EQ(Stored(7301, 7303), "rinsed twice");
    EXPECT_EQ(Tracking(7301), "7302|0|0|2026-12-01|handle with care");

    // Values of an earlier state are stored without moving the plate back.
    ShowState(d, 0);
    SetValue(d, "Operator", "Ann");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_APPLY));
    EXPECT_EQ(Stored(7301, 7302), "Ann");
    EXPECT_EQ(Tracking(7301), "7302|0|0|2026-12-01|handle with care");

    // The last state finishes the plate.
    ShowState(d, 2);
    SetValue(d, "Date", "12/15/2026");
    {
      BoxScript boxes;
      boxes.Expect("Processing data has changed. Would you like to save your changes?", platform::IDYES);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
    }
  });
  EXPECT_EQ(processing::ProcessingDialog(processing::kPlate, 7301), 1);
  EXPECT_EQ(Stored(7301, 7304), "12/15/2026");
  EXPECT_EQ(Tracking(7301), "7303|0|1|2026-12-01|handle with care");
}

TEST_F(ProcessingDialog, AnOpenIssueKeepsThePlateFromLaterStates) {
  Sql("INSERT INTO kivproduction.tblProdIssues (IssueID, IssueCodeID, CustomerID, ObjectID, ObjectTypeID, StatusID)"
      " VALUES (7301, 1, '73', 7302, 1, 0)");
  WhenShown([](Dialog& d) {
    EXPECT_EQ(d.HelpContext(), 10);  // a plate's topic
    EXPECT_EQ(States(d)->currentIndex(), 1);
    EXPECT_TRUE(d.IsItemChecked(IDC_ISSUE_PENDING));
    {
      BoxScript boxes;
      boxes.Expect("Object has open issues pending.\nALL open issues must be closed before proceeding.");
      ShowState(d, 2);
    }
    EXPECT_EQ(States(d)->currentIndex(), 1);
    // Earlier states stay open to the user.
    ShowState(d, 0);
    EXPECT_EQ(States(d)->currentIndex(), 0);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
  });
  processing::ProcessingDialog(processing::kPlate, 7302);
  EXPECT_EQ(Tracking(7302), "7302|0|0|-|");
}

TEST_F(ProcessingDialog, BarcodesTypedIntoTheObjectComboApplyOrSwitchObjects) {
  WhenShown([](Dialog& d) {
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(IDC_OBJECT);
    EXPECT_EQ(combo->GetText(), "73000001");
    SetValue(d, "Operator", "Bob");
    // The apply command applies and keeps the object.
    Scan(d, "LNSVEBJ!");
    EXPECT_FALSE(d.IsItemEnabled(IDC_APPLY));
    EXPECT_EQ(Stored(7301, 7302), "Bob");
    EXPECT_EQ(combo->GetText(), "73000001");
    // Typed in small letters it is the same command.
    hostrel::CSSDBGrid* grid = Grid(d);
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, RowOf(grid, "Operator"), processing::kAttributeValueColumn));
    ASSERT_NE(arrabel::testing::CellEditor(*grid), nullptr);
    for (const char* key : {"\b", "\b", "\b", "E", "v", "e", "\n"}) {
      QWidget* editor = QApplication::focusWidget();
      ASSERT_NE(editor, nullptr);
      if (*key == '\b')
        arrabel::testing::PressKey(*editor, Qt::Key_Backspace);
      else if (*key == '\n')
        arrabel::testing::PressKey(*editor, Qt::Key_Return, "\r");
      else
        arrabel::testing::PressKey(*editor, Qt::Key_A + (std::toupper(*key) - 'A'), key);
    }
    QApplication::processEvents();
    ASSERT_TRUE(d.IsItemEnabled(IDC_APPLY));
    arrabel::testing::ClearByKeys(d, IDC_OBJECT);
    arrabel::testing::TypeInto(d, IDC_OBJECT, "lnsvebj!");
    EXPECT_FALSE(d.IsItemEnabled(IDC_APPLY));
    EXPECT_EQ(Stored(7301, 7302), "Eve");
    EXPECT_EQ(combo->GetText(), "73000001");

    {
      BoxScript boxes;
      boxes.Expect("Requested object not found.");
      Scan(d, "79999999");
    }
    EXPECT_EQ(combo->GetText(), "73000001");

    // Another plate's barcode shows that plate.
    Scan(d, "73000002");
    EXPECT_EQ(States(d)->currentIndex(), 1);
    EXPECT_EQ(d.ItemText(IDC_CURRENT_STATE), "Washed");
    SetValue(d, "Wash Notes", "not kept");
    {
      BoxScript boxes;
      boxes.Expect("Would you like to save your changes?", platform::IDNO);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
    }
  });
  processing::ProcessingDialog(processing::kPlate, 7301);
  EXPECT_EQ(Stored(7302, 7303), "");
}

// Each row the user enters offers its own list in the value cell, however
// the row is entered: through its value cell, through its name cell, or by
// being the row a page opens on.
TEST_F(ProcessingDialog, EachRowEnteredOffersItsOwnListInTheValueCell) {
  Sql("INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
      " DisplayOrder, GroupID) VALUES (7305, 7301, 'Colour', 4, 'red, green, blue', 0, 0, 3, NULL)");
  WhenShown([](Dialog& d) {
    hostrel::CSSDBGrid* grid = Grid(d);
    const int value = processing::kAttributeValueColumn, name = processing::kAttributeNameColumn;
    ASSERT_EQ(grid->CellText(0, processing::kAttributeIdColumn), "-1");
    const long colour = RowOf(grid, "Colour"), operatorRow = RowOf(grid, "Operator");
    struct Step {
      const char* what;
      long row;
      int clickedFirst;  // the column clicked before the double click on the value cell; -1 none
      std::vector<std::string> choices;
    };
    const Step steps[] = {
        {"the row the page opens on", 0, -1, {"Received", "Washed", "Shipped"}},
        {"a list row entered at its value", colour, -1, {"red", "green", "blue"}},
        {"a text row entered at its name", operatorRow, name, {}},
        {"a list row entered at its name", colour, name, {"red", "green", "blue"}},
        {"the first row entered at its name", 0, name, {"Received", "Washed", "Shipped"}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.clickedFirst >= 0) {
        ASSERT_TRUE(arrabel::testing::ClickCell(*grid, step.row, step.clickedFirst));
      }
      ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, step.row, value));
      QWidget* editor = arrabel::testing::CellEditor(*grid);
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(arrabel::testing::EditorChoices(editor), step.choices);
      CloseEditor(grid);
    }
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
  });
  processing::ProcessingDialog(processing::kPlate, 7301);
}

// Rows entered and cells double-clicked without typing change nothing: Apply
// stays disabled and Close asks nothing.
TEST_F(ProcessingDialog, EnteringRowsWithoutTypingLeavesTheDialogUnchanged) {
  const std::string before = Tracking(7301);
  WhenShown([](Dialog& d) {
    hostrel::CSSDBGrid* grid = Grid(d);
    ASSERT_GE(grid->GetRows(), 2);
    for (long row : {1L, 0L, 1L}) {
      SCOPED_TRACE(row);
      ASSERT_TRUE(arrabel::testing::ClickCell(*grid, row, processing::kAttributeValueColumn));
      EXPECT_FALSE(d.IsItemEnabled(IDC_APPLY));
    }
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 1, processing::kAttributeValueColumn));
    CloseEditor(grid);
    EXPECT_FALSE(d.IsItemEnabled(IDC_APPLY));
    BoxScript none;
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
  });
  processing::ProcessingDialog(processing::kPlate, 7301);
  EXPECT_EQ(Tracking(7301), before);
}

// The received state is chosen in its cell's list with the mouse and the
// keys; Apply stores it, and a received state later than the tab on view
// becomes the current state.
TEST_F(ProcessingDialog, AReceivedStateChosenInTheGridIsStoredAndLaterBecomesTheCurrentState) {
  WhenShown([](Dialog& d) {
    hostrel::CSSDBGrid* grid = Grid(d);
    ASSERT_EQ(grid->CellText(0, processing::kAttributeIdColumn), "-1");
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 0, processing::kAttributeValueColumn));
    auto* box = qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*grid));
    ASSERT_NE(box, nullptr);
    const int shipped = box->findText("Shipped");
    ASSERT_GE(shipped, 0);
    for (int at = box->currentIndex(); at < shipped; ++at) arrabel::testing::PressKey(*box, Qt::Key_Down);
    arrabel::testing::PressKey(*box, Qt::Key_Return, "\r");
    QApplication::processEvents();
    EXPECT_EQ(grid->CellText(0, processing::kAttributeValueColumn), "Shipped");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_APPLY));
    EXPECT_EQ(d.ItemText(IDC_CURRENT_STATE), "Shipped");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
  });
  processing::ProcessingDialog(processing::kPlate, 7301);
  EXPECT_EQ(Tracking(7301), "7303|0|1|2026-12-01|");
  EXPECT_EQ(Sql("SELECT RecState FROM kivproduction.tblPlateProdInfo WHERE CustomerID = '73' AND NumericID = 7301"),
            "7303");
}

TEST_F(ProcessingDialog, ASampleTemplateCachedInOneDialogIsPastedInTheNext) {
  AddSamples();
  // The help file comes from the installation's folder (read once).
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key), 0);
  platform::RegSetStringValue(key, "ClientPath", "C:\\Program Files\\Arrabel");
  platform::RegCloseKey(key);
  WhenShown([](Dialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Sample Processing");
    const platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
    // The dialog base answers F1: the kind's topic on the dialog, the
    // sample topic in the grid.
    EXPECT_EQ(d.HelpContext(), 68);
    g_topic = 0;
    ASSERT_TRUE(arrabel::testing::ClickCell(*Grid(d), 1, processing::kAttributeNameColumn));
    PressKey(Grid(d), Qt::Key_F1);
    EXPECT_EQ(g_topic, 68);
    platform::ui::SetHelpViewer(previous);
    SetValue(d, "Dye", "Cy5");
    SetValue(d, "Lot", "L-7");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CACHE_TEMPLATE));
    BoxScript boxes;
    boxes.Expect("Would you like to save your changes?", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
  });
  processing::ProcessingDialog(processing::kSample, 7311);

  WhenShown([](Dialog& d) {
    hostrel::CSSDBGrid* grid = Grid(d);
    ASSERT_EQ(grid->CellText(1, processing::kAttributeNameColumn), "Dye");
    GoToValue(grid, 1);
    PressKey(grid, Qt::Key_F5);
    PressKey(grid, Qt::Key_F5);
    EXPECT_EQ(grid->CellText(1, processing::kAttributeValueColumn), "Cy5");
    EXPECT_EQ(grid->CellText(2, processing::kAttributeValueColumn), "L-7");
    EXPECT_TRUE(d.IsItemEnabled(IDC_APPLY));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_APPLY));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, IDC_CLOSE));
  });
  processing::ProcessingDialog(processing::kSample, 7312);
  EXPECT_EQ(Sql("SELECT string_agg(Value, ',' ORDER BY AttributeID) FROM kivproduction.tblProbeProcessing"
                " WHERE CustomerID = '73' AND NumericID = 7312 AND AttributeID IN (7311, 7312)"),
            "Cy5,L-7");
}

}  // namespace
