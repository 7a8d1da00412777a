// The Create KIVs dialog driven offscreen on the test database, the Print
// Barcodes dialog, and the batches dialog's label through the label printer
// library and its job ticket through the job-ticket library, whose filled
// workbook is read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/arrays/CreateArrays.h"
#include "dialogs/panelry/batches/BatchLabels.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/tests/arrays/ArraysFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/ServerClock.h"
#include "platform/core/Exports.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "printers/ticketry/Workbook.h"
#include "printers/ticketry/tests/Templates.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrays_test::ArraysWindow;
using arrays_test::Barcode;
using arrays_test::SetBatchPlates;
using arrays_test::SetOrder;
using batches_test::AddBatch;
using panelry_test::OnNextModal;
using panelry_test::ServerDate;
using plates_test::Sql;
using platform::ui::Dialog;

// The third argument sets the kind of thing the barcode names: "1" here for plates, "2" for slides
// in SlideBarcode, and "4" for batches in the fixture's Barcode. The same id therefore gives
// different barcodes, and mixing up the helpers makes a lookup or a comparison fail.
std::string PlateBarcode(int id) {
  return panelry::Common::BuildBarcode("05", id, "1");
}
std::string SlideBarcode(int id) {
  return panelry::Common::BuildBarcode("05", id, "2");
}

// The Close button, as a user ends the window; a window with changes asks
// first and is left.
void CloseByItsButton(Dialog& window) {
  // The cast to a reference throws for another kind of dialog, so this helper serves the Create
  // KIVs window alone. The modified flag is read before the click because it decides whether the
  // question comes up; expecting the box on an unmodified window would wait for something that is
  // not shown.
  auto& d = dynamic_cast<panelry::ProcessKivs&>(window);
  BoxScript boxes;
  if (d.IsModified()) boxes.Expect("Recent changes to this Plate Group will be lost.", platform::IDOK);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CLOSE));
}

// The frame geometry includes the title bar and borders, so the whole window has to fit a 1024 by
// 768 screen and not just its client area.
void ExpectFits(QWidget& w) {
  EXPECT_LE(w.frameGeometry().width(), 1024);
  EXPECT_LE(w.frameGeometry().height(), 768);
}

// Batch 320 of plates 101 and 102 ordered as 3 arrays of 4 tips, its
// position file in the data root, plate set 502 of its type used twice.
class CreateArrays : public ArraysWindow {
 protected:
  // The base set-up comes first: it empties both mapped roots, creates the FAB folder and sets the
  // slide counter to 600. The position file copied at the end would be lost if the order were
  // turned round, and copy_file does not create the folder itself.
  void SetUp() override {
    ArraysWindow::SetUp();
    // Person 7 is the user the fixture configures the dialogs with. The name shown is built from
    // this row as login, then first and last name in brackets, giving "tester (Test User)", which
    // the tests both type and expect. Plate 102 starts with a usage count of 2 while 101 has none,
    // so a count that starts from null and one that goes on can be told apart.
    Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Plain', 0);"
        "DELETE FROM kivconfig.tblPeople WHERE NumericID = 7;"
        "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName, FName, LName) VALUES (7, 1, 'tester',"
        " 'Test', 'User');"
        "UPDATE kivproduction.tblPlateSet SET BatchTypeID = 7 WHERE NumericID = 502;"
        "UPDATE kivproduction.tblPlateProdInfo SET UsageCount = 2 WHERE NumericID = 102");
    AddBatch(320, "Create run", "7");
    SetBatchPlates(320, {101, 102});
    // The order's 2 by 2 tips are the 4 tips the dialog shows, and its 3 ordered KIVs are the
    // count it offers to create. The 14 rows per subarray agree with the position file; a file
    // with 16 brings up the conflict question.
    SetOrder(320, {{"Tip Rows", "2"},
                   {"Tip Cols", "2"},
                   {"Rows of Arrays", "1"},
                   {"Cols of Arrays", "1"},
                   {"Rows Per Subarray", "14"},
                   {"Cols Per Subarray", "14"},
                   {"Prints Per Well", "1"},
                   {"Num KIVs Ordered", "3"},
                   {"Ordered By", "tester (Test User)"}});
    // The file is named after the batch's barcode, which is how the dialog finds it while the
    // batch has no arrays yet.
    fs::copy_file(arrays_test::DataFile("create.pix"), arrays_test::FabFile(Barcode(320) + ".pix"),
                  fs::copy_options::overwrite_existing);
  }
  // Packs the usage counts into one text: the two plates, then the plate set, then the batch with
  // its state after the colon. After set-up it reads "101:-,102:2/0/-:12", where "-" stands for a
  // null count and 12 is the batch's state. Without the coalesce a single null would turn the
  // whole concatenation into null and hide the other values.
  std::string Usage() {
    return Sql(
        "SELECT (SELECT string_agg(NumericID || ':' || coalesce(UsageCount::text, '-'), ',' ORDER BY NumericID) FROM "
        "kivproduction.tblPlateProdInfo WHERE NumericID IN (101, 102)) || '/' || (SELECT coalesce(UsageCount::text, "
        "'-') FROM kivproduction.tblPlateSet WHERE NumericID = 502 AND CustomerID = '05') || '/' || (SELECT "
        "coalesce(UsageCount::text, '-') || ':' || CurState FROM kivproduction.tblBatchProdInfo WHERE NumericID = "
        "320)");
  }
  // Gives the slides as comma-separated rows joined by ";" in id order, to be compared with
  // SlideRow. The outer coalesce turns an empty table into "". A row with a null in one of these
  // columns becomes null as a whole and string_agg skips it, so slides inserted by a test with
  // just a few columns do not appear here.
  std::string Slides() {
    return Sql(
        "SELECT coalesce(string_agg(NumericID || ',' || Barcode || ',' || BatchID || ',' || NumElements || ',' || "
        "Active || ',' || Class || ',' || to_char(FabDate, 'MM/DD/YYYY') || ',' || ShipState || ',' || Tag, ';' "
        "ORDER BY NumericID), '') FROM cust01.tblKIV");
  }
  // The row expected for a slide made by the first test. Only the id and the barcode vary; the
  // date is the arrayed date that test types, so another date needs another expected row.
  std::string SlideRow(int id) { return std::to_string(id) + "," + SlideBarcode(id) + ",320,8,1,0,12/01/2026,5,-10"; }
};

// Runs creation twice in one window. The counter stands at 600, so the first run takes ids 601 to
// 603 and the second 604 and 605. The handler is registered before ProcessKivDialog because that
// call returns only once the window has closed, and the checks on the database follow it.
TEST_F(CreateArrays, ThreeArraysFromThePositionFileThenTwoMore) {
  // Shows that the handler ran. Without it, a dialog that failed to open would skip the
  // expectations inside the handler unnoticed.
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
    ExpectFits(d);
    EXPECT_EQ(d.windowTitle().toStdString(), "Create KIVs");
    EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_CREATE_BATCH)->GetText(), Barcode(320));
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_TOCREATE), "3");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_CREATED), "0");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_ORDEREDBY), "tester (Test User)");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_FABSTATUS), "Fabrication Pending");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_TIPS), "4");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_ROWSPERSUB), "14");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_PIXFILE), "D:\\Data\\FAB\\" + Barcode(320) + ".pix");
    // Only the user with id 1 may pick another position file.
    EXPECT_FALSE(d.IsItemShown(panelry::IDC_CREATE_BROWSE));
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_CREATE_CREATE));
    arrabel::testing::TypeOver(d, panelry::IDC_CREATE_ARRAYEDBY, "tester (Test User)");
    arrabel::testing::TypeOver(d, panelry::IDC_CREATE_ARRAYEDDATE, "12/01/2026");
    // The apostrophe is there on purpose: the note goes into the database, and text that is not
    // quoted properly would break the statement or come back changed in the comparison of the
    // notes below.
    arrabel::testing::TypeOver(d, panelry::IDC_CREATE_NOTES, "Run o'clock");
    arrabel::testing::SaveScreenshot(d, "create_arrays");
    {
      BoxScript boxes;
      boxes.Expect("3 KIVs were created.\n\nFirst KIV ID:\t" + SlideBarcode(601) + "\nLast KIV ID:\t" +
                   SlideBarcode(603));
      arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CREATE);
    }
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_CREATED), "3");
    // A finished run clears the count, and with nothing to create the button goes off. Typing a
    // new count below turns it on again.
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_TOCREATE), "");
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_FABSTATUS), "Fabrication Complete");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_CREATE_CREATE));
    // The empty Created By became the current user's entry.
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_CREATEDBY), "tester (Test User)");
    // Three arrays count as one use of a plate: 101 goes from null to 1 and 102 from 2 to 3. The
    // batch moves from state 12 to 26. The same text is expected after the second run, so creating
    // more arrays must not count the plates again.
    EXPECT_EQ(Usage(), "101:1,102:3/3/3:26");
    // More arrays of the same layout; the plates' usage stays.
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_CREATE_TOCREATE, "2"));
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_CREATE_CREATE));
    {
      BoxScript boxes;
      boxes.Expect("2 KIVs were created.\n\nFirst KIV ID:\t" + SlideBarcode(604));
      arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CREATE);
    }
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_CREATED), "5");
    CloseByItsButton(d);
  });
  // The server's date is read before and after the dialog, because the ready date is written
  // somewhere between the two readings.
  const std::string before = ServerDate();
  EXPECT_EQ(ProcessKivDialog("320", nullptr), 1);
  const std::string after = ServerDate();
  ASSERT_TRUE(acted);
  EXPECT_EQ(Slides(),
            SlideRow(601) + ";" + SlideRow(602) + ";" + SlideRow(603) + ";" + SlideRow(604) + ";" + SlideRow(605));
  EXPECT_EQ(Usage(), "101:1,102:3/3/3:26");
  // The statistics rows must carry user 7, the configured user, for the three slides of the first
  // run and the two of the second.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivStats WHERE NumericID BETWEEN 601 AND 605 AND CreatedBy = 7"), "5");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || CurState || ':' || RecState || ':' || Notes, ',' ORDER BY "
                "NumericID) FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '05'"),
            "601:5:5:Run o'clock,602:5:5:Run o'clock,603:5:5:Run o'clock,604:5:5:Run o'clock,605:5:5:Run o'clock");
  // The day may turn while the dialog runs.
  EXPECT_THAT(Sql("SELECT NumKIVs || ',' || to_char(ReadyDate, 'MM/DD/YYYY') || ',' || RowsOfArrays || ',' || "
                  "RowsPerArray || ',' || TipRows FROM cust01.tblBatch WHERE NumericID = 320"),
              ::testing::AnyOf("5," + before + ",1,14,2", "5," + after + ",1,14,2"));
  // The arrayed date typed in the dialog is also kept as an attribute of the slide, one row for
  // each of the five, besides the FabDate column that Slides() reads.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProcessing v JOIN kivproduction.tblAttributes a ON "
                "a.AttributeID = v.AttributeID WHERE a.Name = 'Fabrication Date' AND v.Value = '12/01/2026'"),
            "5");
  // The batch's attributes describe the first creation: "Number of KIVs" stays 3 although two more
  // arrays followed, while NumKIVs in tblBatch has grown to 5. The position file is stored as a
  // bare name without its folder.
  EXPECT_EQ(Sql("SELECT string_agg(a.Name || '=' || v.Value, ';' ORDER BY a.Name) FROM "
                "kivproduction.tblBatchProcessing v JOIN kivproduction.tblAttributes a ON a.AttributeID = "
                "v.AttributeID WHERE v.NumericID = 320 AND a.Name IN ('Arrayer Pix File', 'Number of KIVs', "
                "'Created Staff', 'Array Staff')"),
            "Array Staff=tester (Test User);Arrayer Pix File=" + Barcode(320) +
                ".pix;Created Staff=tester (Test User);Number of KIVs=3");
}

TEST_F(CreateArrays, ACounterAnsweringZeroStopsWithoutASlideZero) {
  // The counter hands out its value plus one, as 600 gives 601, so -1 makes the next id 0. That is
  // the answer the dialog has to treat as a failure and not as an id.
  Sql("UPDATE cust01.tblMaxValues SET NumKivs = -1");
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_CREATE_ARRAYEDBY, "tester (Test User)"));
    {
      BoxScript boxes;
      boxes.Expect("Inserting KIV failed: Could not get a new KIV id");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CREATE));
    }
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_CREATED), "0");
    CloseByItsButton(d);
  });
  ProcessKivDialog("320", nullptr);
  ASSERT_TRUE(acted);
  // An empty slide table alone would not show a clean stop, so the statistics and the usage counts
  // are checked as well.
  EXPECT_EQ(Slides(), "");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivStats"), "0");
  // The usage counts of that array's transaction are rolled back with it.
  EXPECT_EQ(Usage(), "101:-,102:2/0/-:12");
}

// Each case brings up one box and then expects the database just as set-up left it. The last case
// is a question answered with No; the others are messages that can only be confirmed.
TEST_F(CreateArrays, CreationStopsBeforeWritingOnAFileOrInputFault) {
  struct Case {
    const char* name;
    std::string pixText;  // empty: the fixture's file
    const char* arrayedBy;
    const char* arrayedDate;
    const char* box;
    int answer;
  };
  // Read from the test data and not from the FAB folder, so the altered texts start from the
  // unaltered file whatever an earlier case has written there.
  const std::string other = arrays_test::ReadFile(arrays_test::DataFile("create.pix"));
  const Case cases[] = {
      {"no arrayer", "", "", "", "Please enter the name of the person who arrayed the KIV(s).", platform::IDOK},
      {"not a date", "", "tester (Test User)", "13/45/2026", "Please specify a valid arrayed date.", platform::IDOK},
      {"plates of another batch", arrays_test::Replace(other, "05180102", "05180103"), "tester (Test User)", "",
       "are not consistent with the plates in batch", platform::IDOK},
      {"another layout declined", arrays_test::Replace(other, "RowsPerSubarray=14", "RowsPerSubarray=16"),
       "tester (Test User)", "", "There is a conflict between the Arrayer Parameters", platform::IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing restores the file between cases. Those with an empty text rely on the fixture's copy
    // and so have to stand before those that write their own; a case added at the end with an
    // empty text would run with the altered layout.
    if (!c.pixText.empty()) arrays_test::WriteFile(arrays_test::FabFile(Barcode(320) + ".pix"), c.pixText);
    OnNextModal([&](Dialog& dialog) {
      auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
      arrabel::testing::TypeOver(d, panelry::IDC_CREATE_ARRAYEDBY, c.arrayedBy);
      arrabel::testing::TypeOver(d, panelry::IDC_CREATE_ARRAYEDDATE, c.arrayedDate);
      {
        BoxScript boxes;
        boxes.Expect(c.box, c.answer);
        EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CREATE));
      }
      CloseByItsButton(d);
    });
    ProcessKivDialog("320", nullptr);
    EXPECT_EQ(Slides(), "");
    // These are the values from set-up: 101 without a count, 102 at 2, and the batch still in
    // state 12.
    EXPECT_EQ(Usage(), "101:-,102:2/0/-:12");
  }
}

TEST_F(CreateArrays, PrintLabelsSendsTheBatchsArraysToThePrintBarcodesDialog) {
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  // The slides are inserted with 612 ahead of 611, so finding 611 first in the list shows that the
  // dialog sorts them and does not rely on the order of insertion.
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (612, '" + SlideBarcode(612) +
      "', 320, 0), (611, '" + SlideBarcode(611) + "', 320, 0)");
  int result = -1;
  OnNextModal([&](Dialog& outer) {
    // The inner handler is registered before the click on the labels button, since that click does
    // not return until the Print Barcodes dialog has closed. Passing the outer dialog sets the
    // wait for a window other than the one already open.
    OnNextModal(
        [&](Dialog& dialog) {
          auto& labels = dynamic_cast<panelry::CPrintBarcodesDlg&>(dialog);
          ExpectFits(labels);
          EXPECT_EQ(labels.windowTitle().toStdString(), "Print Barcodes");
          EXPECT_EQ(labels.ItemText(panelry::IDC_LABELS_CUSTOMER), "Cust01");
          EXPECT_EQ(labels.ItemText(panelry::IDC_LABELS_TYPE), "KIV");
          ASSERT_EQ(labels.GetCount(panelry::IDC_LABELS_LIST), 2);
          EXPECT_EQ(labels.GetString(panelry::IDC_LABELS_LIST, 0), SlideBarcode(611));
          EXPECT_EQ(labels.ItemText(panelry::IDC_LABELS_COPIES), "1");
          EXPECT_TRUE(arrabel::testing::TypeOver(labels, panelry::IDC_LABELS_COPIES, "2"));
          arrabel::testing::SaveScreenshot(labels, "print_barcodes");
          // Printing leaves the dialog open for another run, so it needs its own Cancel before
          // control comes back to the Create KIVs window.
          arrabel::testing::ClickOn(labels, panelry::IDC_LABELS_PRINT);
          EXPECT_TRUE(labels.isVisible());
          arrabel::testing::ClickOn(labels, platform::IDCANCEL);
        },
        &outer);
    arrabel::testing::ClickOn(outer, panelry::IDC_CREATE_LABELS);
    CloseByItsButton(outer);
  });
  result = ProcessKivDialog("320", nullptr);
  EXPECT_EQ(result, 1);
  // Two copies of each array's label, in the list's order.
  EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()),
            (std::vector<labelwright::testing::LabelTexts>{{SlideBarcode(611), "Cust01", "KIV"},
                                                           {SlideBarcode(611), "Cust01", "KIV"},
                                                           {SlideBarcode(612), "Cust01", "KIV"},
                                                           {SlideBarcode(612), "Cust01", "KIV"}}));
}

// Only the last part of the stored path counts, with both "\" and "/" taken as separators, and it
// is looked up in the FAB folder. So "C:\Arrayer\Out\run7.pix" becomes "D:\Data\FAB\run7.pix". The
// third case ends in the name of the file set-up copied and is therefore shown without the "file
// not found" note.
TEST_F(CreateArrays, AStoredPositionFileNameStaysInTheDataRootsFabFolder) {
  struct Case {
    const char* name;
    std::string stored;
    std::string shown;
  };
  const std::string fab = "D:\\Data\\FAB\\";
  const Case cases[] = {
      {"a Windows path", "C:\\Arrayer\\Out\\run7.pix", fab + "run7.pix -- file not found."},
      {"a POSIX path climbing out", "../../../etc/run7.pix", fab + "run7.pix -- file not found."},
      {"mixed separators", "\\\\srv\\share/out\\..\\" + Barcode(320) + ".pix", fab + Barcode(320) + ".pix"},
      // Nothing is left to open: the path stays empty and Create KIVs cannot find a file.
      {"only a climb", "C:\\Arrayer\\..", ""},
  };
  // Arrays exist, so the file is the one stored at the first creation.
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (611, '" + SlideBarcode(611) + "', 320, 0)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ledgerin::OpenConnection();
    // State 14 holds what was recorded at creation, while SetOrder writes the order under state
    // 13. A name stored under 13 would not be the one read once the batch has arrays.
    ledgerin::SetAttributeValue(320, "05", 4, 14, "Arrayer Pix File", c.stored);
    ledgerin::CloseConnection();
    OnNextModal([&](Dialog& d) {
      EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_PIXFILE), c.shown);
      EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_FABSTATUS), "Fabrication Complete");
      CloseByItsButton(d);
    });
    ProcessKivDialog("320", nullptr);
  }
}

// The recorded layout has 16 rows per subarray while the position file, like the order, has 14.
// The order therefore gives no cause for complaint, and the refusal comes from comparing the file
// with the first creation.
TEST_F(CreateArrays, MoreArraysNeedTheLayoutOfTheFirstCreation) {
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (611, '" + SlideBarcode(611) + "', 320, 0)");
  ledgerin::OpenConnection();
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"Tip Rows", "2"},
                                                        {"Tip Cols", "2"},
                                                        {"Rows of Arrays", "1"},
                                                        {"Cols of Arrays", "1"},
                                                        {"Rows Per Subarray", "16"},
                                                        {"Cols Per Subarray", "14"},
                                                        {"Array Staff", "tester (Test User)"},
                                                        {"Arrayer Pix File", Barcode(320) + ".pix"}})
    ledgerin::SetAttributeValue(320, "05", 4, 14, name, value);
  ledgerin::CloseConnection();
  OnNextModal([&](Dialog& dialog) {
    auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_CREATED), "1");
    // With one array present no count is offered, so the button stays off until a number is typed.
    // The typed 1 is needed to get as far as the layout check.
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_CREATE_CREATE));
    EXPECT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_CREATE_TOCREATE, "1"));
    {
      BoxScript boxes;
      boxes.Expect("The Pix file has changed...");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CREATE));
    }
    CloseByItsButton(d);
  });
  ProcessKivDialog("320", nullptr);
  // The one row is the slide the test inserted itself; the refused run adds none.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV"), "1");
}

// The user moves into a box (typing nothing).
void Enter(Dialog& d, int id) {
  arrabel::testing::TypeInto(d, id, "");
}

// An empty date box is filled with the server's date on entry, but only while Create KIVs is
// enabled; a date already present stays. Filling counts as a change, so in the first two cases
// closing the window brings up the question about lost changes.
TEST_F(CreateArrays, EnteringAnEmptyDateBoxFillsTodayWhileArraysCanBeCreated) {
  struct Case {
    const char* name;
    bool arraysExist;
    int box;
    const char* typed;  // the box's text before it is entered
    const char* shown;  // afterwards; nullptr: the server's date
    bool modified;
  };
  const Case cases[] = {
      {"created date, empty", false, panelry::IDC_CREATE_CREATEDDATE, "", nullptr, true},
      {"arrayed date, empty", false, panelry::IDC_CREATE_ARRAYEDDATE, "", nullptr, true},
      {"arrayed date already given", false, panelry::IDC_CREATE_ARRAYEDDATE, "11/30/2026", "11/30/2026", false},
      // Arrays exist and no count is typed: Create KIVs is disabled.
      {"created date, nothing to create", true, panelry::IDC_CREATE_CREATEDDATE, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the slide of an earlier case is removed before the state of
    // the next is set up. Whether a slide exists decides if the button starts enabled.
    Sql("DELETE FROM cust01.tblKIV");
    if (c.arraysExist)
      Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (611, '" + SlideBarcode(611) +
          "', 320, 0)");
    OnNextModal([&](Dialog& dialog) {
      auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_CREATE_CREATE), !c.arraysExist);
      // The box shows the text as the window opened with it, unmodified, which
      // no typing reaches: typing marks the window modified.
      d.SetItemText(c.box, c.typed);
      d.SetModified(0);
      // The day may turn between the readings around the entry.
      const std::string before = ServerDate();
      Enter(d, c.box);
      const std::string after = ServerDate();
      const std::string shown = d.ItemText(c.box);
      if (c.shown)
        EXPECT_EQ(shown, c.shown);
      else
        EXPECT_THAT(shown, ::testing::AnyOf(before, after));
      EXPECT_EQ(d.IsModified(), c.modified);
      CloseByItsButton(d);
    });
    ProcessKivDialog("320", nullptr);
  }
}

// The count box goes off while the batch text is incomplete and comes back when the eighth
// character completes a barcode. An unknown one falls back to the batch shown before, and a ninth
// character changes nothing. An emptied or partly typed box keeps its text and leaves the count
// disabled.
TEST_F(CreateArrays, KivsToCreateWaitsForAWholeTypedBarcode) {
  AddBatch(321, "Other run", "7");
  struct Case {
    const char* name;
    std::string typed;
    const char* box;          // nullptr: none
    std::string shown;        // the batch list's text afterwards
    bool countEnabled;        // KIVs to Create afterwards
    std::string whileTyping;  // KIVs to Create after each of the first 7 characters, when typed whole
  };
  const std::string b320 = Barcode(320), b321 = Barcode(321);
  const Case cases[] = {
      {"cleared", "", nullptr, "", false, ""},
      {"its beginning", b321.substr(0, 5), nullptr, b321.substr(0, 5), false, ""},
      {"an unknown barcode", "05999999", "Requested Plate Group not found.", b320, true, "0000000"},
      {"the batch shown", b320, nullptr, b320, true, "0000000"},
      {"too long", b320 + "9", nullptr, b320, true, "0000000"},
      {"another batch", b321, nullptr, b321, true, "0000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnNextModal([&](Dialog& dialog) {
      auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
      ASSERT_TRUE(d.IsItemEnabled(panelry::IDC_CREATE_TOCREATE));
      auto* list = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_CREATE_BATCH);
      arrabel::testing::ClearByKeys(d, panelry::IDC_CREATE_BATCH);
      std::string seen;
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      // The characters are typed one at a time so that the count box can be looked at after each.
      // For "05999999" this gives seven zeros, and the eighth character then brings up the box.
      // Texts under 8 characters record nothing, so their expected string is empty.
      for (std::size_t i = 0; i < c.typed.size(); ++i) {
        arrabel::testing::TypeInto(d, panelry::IDC_CREATE_BATCH, c.typed.substr(i, 1));
        if (i < 7 && c.typed.size() >= 8) seen += d.IsItemEnabled(panelry::IDC_CREATE_TOCREATE) ? '1' : '0';
      }
      EXPECT_EQ(seen, c.whileTyping);
      EXPECT_EQ(list->GetText(), c.shown);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_CREATE_TOCREATE), c.countEnabled);
      CloseByItsButton(d);
    });
    ProcessKivDialog("320", nullptr);
  }
}

// The names are looked up as text at run time, so a renamed or mangled export would still compile
// and link and would show up only here.
TEST_F(CreateArrays, TheProcessingLibraryFindsBothEntryPointsByName) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  ASSERT_NE(panelry, nullptr);
  for (const char* name :
       {"ProcessKivDialog", "LaunchProcessKivDialog", "PrintLabelsDialog", "LaunchPrintLabelsDialog"})
    EXPECT_NE(platform::GetProcAddress(panelry, name), nullptr) << name;
}

// --- The Print Barcodes dialog on its own ---

// Through the real label object to a Unimark 570 on the port.
TEST_F(ArraysWindow, PrintBarcodesDialogResults) {
  using labelwright::testing::LabelTexts;
  // The result tells whether the labels went out, not which button closed the window: the first
  // case prints twice, is left by Cancel and still gives 1. The two failing cases give 0, and of
  // these only the one with a silent printer shows a box.
  struct Case {
    const char* name;
    bool registered;
    bool ready;
    std::vector<std::string> barcodes;
    int presses;
    const char* box;
    int result;
    std::vector<LabelTexts> labels;
    const char* sent;  // what went out besides the status requests; null: the labels' rows
  };
  const Case cases[] = {
      {"printed twice",
       true,
       true,
       {"05K1", "05K2"},
       2,
       nullptr,
       1,
       {{"05K1", "Acme", "Plate"}, {"05K2", "Acme", "Plate"}, {"05K1", "Acme", "Plate"}, {"05K2", "Acme", "Plate"}},
       nullptr},
      // A run of no labels: the printer's label start alone.
      {"an empty list still prints", true, true, {}, 1, nullptr, 1, {}, "\x02L\rH22\rD11\rPI\r"},
      {"no printer answers", true, false, {"05K1"}, 1, "Unable to communicate with the Barcode Printer", 0, {}, ""},
      {"no printer object", false, true, {"05K1"}, 1, nullptr, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The argument asks for the library to be taken away, hence the negation. It is set for each
    // case because the registration outlasts the case before.
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(!c.registered));
    labelwright::testing::FakePrinter printer(c.ready ? labelwright::testing::UnimarkPrinter()
                                                      : labelwright::testing::NoPrinter());
    ASSERT_TRUE(printer.Ok());
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    OnNextModal([&](Dialog& d) {
      // Visibility is tested before each press and again before Cancel, so a dialog that ends
      // itself after a failure is not clicked once it has gone.
      for (int i = 0; i < c.presses && d.isVisible(); ++i) arrabel::testing::ClickOn(d, panelry::IDC_LABELS_PRINT);
      if (d.isVisible()) arrabel::testing::ClickOn(d, platform::IDCANCEL);
    });
    EXPECT_EQ(PrintLabelsDialog("Acme", "Plate", &c.barcodes), c.result);
    const std::string sent = printer.Received();
    EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(sent), c.labels);
    // With labels expected, the comparison above is enough. The other cases check the raw bytes
    // too, because an empty list of labels cannot tell silence from a run that was started without
    // labels.
    if (c.sent) {
      EXPECT_EQ(labelwright::testing::WithoutStatusRequests(sent), c.sent);
    }
  }
}

// --- The batches dialog's label and ticket ---

class BatchPrinting : public ArraysWindow {
 protected:
  // Values that could be confused are chosen to differ: 3 tip rows against 2 columns, 12 subarray
  // rows against 14, and spacings of 175 and 180. A ticket with two fields swapped would then show
  // it. With two prints per well, each plate stands in the list twice.
  void SetUp() override {
    ArraysWindow::SetUp();
    Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Plain', 0)");
    AddBatch(330, "Two prints", "7");
    SetBatchPlates(330, {101, 101, 102, 102});
    SetOrder(330, {{"Tip Rows", "3"},
                   {"Tip Cols", "2"},
                   {"Rows of Arrays", "1"},
                   {"Cols of Arrays", "1"},
                   {"Rows Per Subarray", "12"},
                   {"Cols Per Subarray", "14"},
                   {"Prints Per Well", "2"},
                   {"Num KIVs Ordered", "25"},
                   {"Arraying Notes", "Slow pins"},
                   {"Row Print Spacing Microns", "175"},
                   {"Col Print Spacing Microns", "180"}});
  }
  // This dialog is not modal: the call returns with the window open, and the window is then
  // fetched from its slot. A helper that returns a value cannot use ASSERT, so it may hand back
  // null and the callers have to check.
  panelry::CPlateGroups* Open() {
    EXPECT_EQ(PlateGroupsDialog("330", nullptr), 1);
    return dynamic_cast<panelry::CPlateGroups*>(hostrel::GetDlg(hostrel::PlateGroupsSlot));
  }
};

// The field ranges of the installation's array template, each one cell.
constexpr const char* kTicketFields[] = {"BatchBarcode",      "Design",          "CustomerDatabase",
                                         "NumArrays",         "NumTips",         "TipRows",
                                         "TipCols",           "ColsPerSubarray", "RowsPerSubarray",
                                         "PlateSetName",      "PlateSetBarcode", "ElementSpacingRow",
                                         "ElementSpacingCol", "NumPlates",       "Notes"};

// A cell as the reader of the ticket sees it: a text, or a number after "#".
std::string Shown(const ticketry::CellValue& cell) {
  // The mark keeps a number cell apart from a text cell with the same digits: 25 stored as a
  // number reads "#25", the text "3" stays "3". The cast drops decimals, so 175.9 would also read
  // "#175".
  if (cell.kind == ticketry::CellValue::kNumber) return "#" + std::to_string(static_cast<long>(cell.number));
  return cell.text;
}

// The workbook the spreadsheet program was handed, read back: each field
// by name, the plate list and its numbers in range order.
struct FilledTicket {
  std::map<std::string, std::string> fields;
  std::vector<std::string> plates, numbers;
  bool barcodePicture = false;
};
// Problems are reported without stopping: a missing range leaves its field out of the map, so the
// comparison in the test fails as well. A workbook that does not open gives an empty ticket after
// its error is reported.
FilledTicket ReadTicket(const std::string& file) {
  FilledTicket ticket;
  std::string error;
  auto book = ticketry::Workbook::Open(file, &error);
  EXPECT_TRUE(book) << error;
  if (!book) return ticket;
  for (const char* name : kTicketFields) {
    auto range = book->NamedRange(name);
    EXPECT_TRUE(range && range->size() == 1) << name;
    if (range && !range->empty()) ticket.fields[name] = Shown(book->Cell(range->front()));
  }
  for (auto [name, list] : {std::pair{"Plates", &ticket.plates}, {"PlateNumeration", &ticket.numbers}}) {
    auto range = book->NamedRange(name);
    EXPECT_TRUE(range) << name;
    if (!range) continue;
    for (const auto& cell : *range) list->push_back(Shown(book->Cell(cell)));
    // Trailing empty cells are the template's room for more plates.
    while (!list->empty() && list->back().empty()) list->pop_back();
  }
  ticket.barcodePicture = book->PictureCount("Barcode") == 1;
  return ticket;
}

TEST_F(BatchPrinting, BarcodePrintsOneLabelOrSaysWhyNot) {
  using labelwright::testing::LabelTexts;
  struct Case {
    const char* name;
    bool registered;
    bool ready;
    const char* box;
    std::vector<LabelTexts> labels;
  };
  const Case cases[] = {
      {"printed", true, true, nullptr, {{Barcode(330), "Plain", ""}}},
      {"no printer answers", true, false, "No Printer available at this computer.", {}},
      {"no printer object", false, true, "Unable to create Barcode Printer object", {}},
  };
  // One open dialog serves the three cases while the library and printer change beneath it, so the
  // label object has to be obtained on the click and not when the window opens.
  panelry::CPlateGroups* d = Open();
  ASSERT_NE(d, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(!c.registered));
    labelwright::testing::FakePrinter printer(c.ready ? labelwright::testing::UnimarkPrinter()
                                                      : labelwright::testing::NoPrinter());
    ASSERT_TRUE(printer.Ok());
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_BARCODE);
    EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()), c.labels);
  }
}

TEST_F(BatchPrinting, TicketFillsTheJobTicketWithEveryPrintOfEachPlate) {
  panelry::CPlateGroups* d = Open();
  ASSERT_NE(d, nullptr);
  {
    ticketry::testing::RecordedLaunches launches;
    BoxScript boxes;
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_TICKET);
    EXPECT_TRUE(boxes.Shown().empty());
    const std::vector<std::string> files = launches.Files(1);
    ASSERT_EQ(files.size(), 1u);
    const FilledTicket ticket = ReadTicket(files[0]);
    // Both spacings carry the row spacing; the design's tip count of a
    // batch without a design is 0.
    EXPECT_EQ(ticket.fields, (std::map<std::string, std::string>{{"BatchBarcode", Barcode(330)},
                                                                 {"Design", "<User Defined>"},
                                                                 {"CustomerDatabase", "Cust01"},
                                                                 {"NumArrays", "#25"},
                                                                 {"NumTips", "#0"},
                                                                 {"TipRows", "3"},
                                                                 {"TipCols", "2"},
                                                                 {"ColsPerSubarray", "14"},
                                                                 {"RowsPerSubarray", "12"},
                                                                 {"PlateSetName", ""},
                                                                 {"PlateSetBarcode", ""},
                                                                 {"ElementSpacingRow", "#175"},
                                                                 {"ElementSpacingCol", "#175"},
                                                                 {"NumPlates", "#4"},
                                                                 {"Notes", "Slow pins"}}));
    const std::string b1 = PlateBarcode(101), b2 = PlateBarcode(102);
    EXPECT_EQ(ticket.plates, (std::vector<std::string>{b1, b1, b2, b2}));
    EXPECT_EQ(ticket.numbers, (std::vector<std::string>{"#1", "#2", "#3", "#4"}));
    EXPECT_TRUE(ticket.barcodePicture);
  }
  // A template the object cannot read: its message, and nothing opened.
  const fs::path ticketTemplate = arrays_test::TemplatesFolder() / "ArrayJobTicket.xls";
  // Cutting the file to 10 bytes keeps it present but unreadable, so the failure comes from
  // opening it and not from a missing file.
  fs::resize_file(ticketTemplate, 10);
  {
    ticketry::testing::RecordedLaunches launches;
    BoxScript boxes;
    boxes.Expect("Unable to print to Excel\nUnable to access Excel application or file.\nTemplate file: " +
                 ticketTemplate.string());
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_TICKET);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Excel");
    EXPECT_TRUE(launches.Files(0).empty());
  }
  // An incomplete order gives no ticket.
  fs::remove(ticketTemplate);
  // The good template is put back first, so that the refusal below can come only from the order.
  // Blanking a single attribute is enough, and the dialog opened earlier sees it because the order
  // is read when the button is pressed.
  arrays_test::InstallTemplates();
  SetOrder(330, {{"Rows of Arrays", ""}});
  {
    ticketry::testing::RecordedLaunches launches;
    BoxScript boxes;
    boxes.Expect("The order information is incomplete.");
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_TICKET);
    EXPECT_TRUE(launches.Files(0).empty());
  }
}

TEST_F(BatchPrinting, WithoutTheJobTicketObjectTheDialogSaysSoAsItOpensAndTicketCallsNothing) {
  // The object is removed before the dialog opens, because opening is when the dialog tries to
  // create it. The script also has to be in place by then, as the box appears during Open.
  arrays_test::InstallTicket(false);
  panelry::CPlateGroups* d = nullptr;
  {
    BoxScript boxes;
    boxes.Expect("Unable to create Job Ticket object.");
    d = Open();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Job Ticket");
    // The mask 0xF0 keeps the icon bits of the message box style, so the check does not depend on
    // which buttons the box has.
    EXPECT_EQ(boxes.Shown()[0].style & 0xF0u, static_cast<unsigned>(platform::MB_ICONWARNING));
  }
  ASSERT_NE(d, nullptr);
  // The dialog is usable: the batch is shown and its label prints.
  EXPECT_EQ(d->Batch().Barcode, Barcode(330));
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  {
    labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
    ASSERT_TRUE(printer.Ok());
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_BARCODE);
    EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()),
              (std::vector<labelwright::testing::LabelTexts>{{Barcode(330), "Plain", ""}}));
  }
  // Registered only after the dialog came up: the dialog has no object.
  arrays_test::InstallTicket(true);
  {
    ticketry::testing::RecordedLaunches launches;
    BoxScript boxes;
    boxes.Expect("Unable to create Job Ticket object.");
    arrabel::testing::ClickOn(*d, panelry::IDC_BATCHES_TICKET);
    EXPECT_TRUE(launches.Files(0).empty());
  }
}

}  // namespace
