// The plate record against the test database: plates created several at a
// time, one transaction each; updates under the change stamp with the
// answers of its two dialogs; and deletion with its refusals in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/tests/plates/PlatesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/StampWindows.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using ledgerin::StampDialog;
using panelry_test::OnNextModal;
using plates_test::PlatesDb;
using plates_test::Sql;

using PlateRecords = PlatesDb;

// Checks each table that a creation writes to. The counter stands at 70, so three plates take 71
// to 73; the ids, the barcodes, the wells and the counter have to agree on that.
TEST_F(PlateRecords, ThreePlatesOf384WellsEachWithBarcodeWellsStampTrackingRowAndAttributes) {
  BoxScript boxes;
  const std::string first = panelry::Common::BuildBarcode("05", 71, "1");
  const std::string last = panelry::Common::BuildBarcode("05", 73, "1");
  boxes.Expect("3 plates with 384 wells were created.\n\nFirst plate: " + first + "\nLast plate: " + last);
  int lastId = 0;
  std::string lastBarcode;
  // Read before the creation and again after it, so that a run across midnight matches one of the
  // two days.
  const std::string before = Sql("SELECT to_char(now(), 'MM/DD/YYYY')");
  ASSERT_TRUE(panelry::CreateNewPlates(lastId, lastBarcode, 3, 384, 1, 0, 1, "", ""));
  EXPECT_EQ(lastId, 73);
  EXPECT_EQ(lastBarcode, last);
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Barcode || ':' || NumWells || ':' || PlateTypeID || ':' ||"
                " coalesce(Class::text, 'NULL') || ':' || RecvState, ',' ORDER BY NumericID) FROM cust01.tblPlate"),
            "71:" + first + ":384:1:NULL:1,72:" + panelry::Common::BuildBarcode("05", 72, "1") +
                ":384:1:NULL:1,73:" + last + ":384:1:NULL:1");
  // Three plates of 384 wells make 1152 rows, and the distinct count shows that they are spread
  // over three plates. The last well of each has to be P24, the corner of 16 rows by 24 columns.
  EXPECT_EQ(Sql("SELECT count(*), count(DISTINCT PlateID) FROM cust01.tblWell"), "1152|3");
  EXPECT_EQ(Sql("SELECT string_agg(PlateRow || PlateCol, ',' ORDER BY PlateID) FROM cust01.tblWell WHERE WellID = 384"),
            "P24,P24,P24");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateStats WHERE CreatedTime IS NOT NULL"), "3");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || CurState, ',' ORDER BY NumericID) FROM"
                " kivproduction.tblPlateProdInfo WHERE CustomerID = '05'"),
            "71:1,72:1,73:1");
  EXPECT_EQ(Sql("SELECT NumPlates FROM cust01.tblMaxValues"), "73");
  // Dated the day the plates were made, which may turn meanwhile.
  const std::string today = Sql("SELECT to_char(now(), 'MM/DD/YYYY')");
  // Plate 72 is the one in the middle, so this also shows that the attributes are written for
  // every plate of a run and not just for the first or last.
  EXPECT_THAT(plates_test::Attributes(72), ::testing::AnyOf("Date=" + before + "\nTechnician=tester (Test User)",
                                                            "Date=" + today + "\nTechnician=tester (Test User)"));
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

// Since each plate is a transaction of its own, a failure in the second rolls back only that
// plate. The run stops there: plate 73 is not tried, the call returns false, and the last id and
// barcode name the plate that was finished.
TEST_F(PlateRecords, AFailureOnThePlateInTheMiddleKeepsTheOneBeforeAndLeavesNothingOfItself) {
  // The exception comes at well 200 of plate 72, when the plate already has other rows that must
  // disappear again. For other rows the trigger returns NEW, because a row trigger that runs
  // before the insert and returns NULL would silently skip the row.
  Sql("CREATE OR REPLACE FUNCTION cust01.test_fail_well() RETURNS trigger AS $$ BEGIN"
      " IF NEW.PlateID = 72 AND NEW.WellID = 200 THEN RAISE EXCEPTION 'injected well failure'; END IF;"
      " RETURN NEW; END $$ LANGUAGE plpgsql;"
      "CREATE TRIGGER test_fail_well BEFORE INSERT ON cust01.tblWell FOR EACH ROW EXECUTE FUNCTION "
      "cust01.test_fail_well();");
  BoxScript boxes;
  boxes.Expect("Error occured while creating plates : \n InsertWells_Db:: Db Exception");
  int lastId = 0;
  std::string lastBarcode;
  EXPECT_FALSE(panelry::CreateNewPlates(lastId, lastBarcode, 3, 384, 1, 0, 1, "", ""));
  Sql("DROP TRIGGER test_fail_well ON cust01.tblWell; DROP FUNCTION cust01.test_fail_well();");
  // An ASSERT, because the next line reads the first box and must not run on an empty list.
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].text.find("injected well failure"), std::string::npos) << boxes.Shown()[0].text;
  EXPECT_EQ(lastId, 71);
  EXPECT_EQ(lastBarcode, panelry::Common::BuildBarcode("05", 71, "1"));
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',') FROM cust01.tblPlate"), "71");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblWell WHERE PlateID = 71"), "384");
  // Counts cannot be negative, so a sum of 0 means that each of the four tables is free of plate
  // 72.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblWell WHERE PlateID = 72) +"
                " (SELECT count(*) FROM cust01.tblPlateStats WHERE NumericID = 72) +"
                " (SELECT count(*) FROM kivproduction.tblPlateProdInfo WHERE NumericID = 72) +"
                " (SELECT count(*) FROM kivproduction.tblPlateProcessing WHERE NumericID = 72)"),
            "0");
  // The id of the plate rolled back is not used up.
  EXPECT_EQ(Sql("SELECT NumPlates FROM cust01.tblMaxValues"), "71");
}

// The range of 1 to 99 is checked by the dialog and not by this function. Called with 0 it
// succeeds, and its box names no first or last plate.
TEST_F(PlateRecords, NoPlatesAskedForCreatesNothingAndSaysSo) {
  BoxScript boxes;
  boxes.Expect("0 plates with 96 wells were created.\n\nFirst plate: \nLast plate: ");
  int lastId = 0;
  std::string lastBarcode;
  EXPECT_TRUE(panelry::CreateNewPlates(lastId, lastBarcode, 0, 96, 1, 0, 1, "", ""));
  EXPECT_EQ(lastId, 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "0");
}

// Plate 81, "Old", loaded with its stamp; then a second connection acts.
struct UpdateCase {
  const char* what;
  // Empty if nothing happens in between. The text is run by a separate connection, as another
  // user's change would be.
  const char* otherConnection;  // run after the stamp was read
  StampDialog::Choice answer;
  // 1 if the plate was written, -202 if a stamp dialog ended without writing, -201 if the update
  // failed with a message box.
  int result;
  const char* name;                        // afterwards
  // Empty if no stamp dialog may come up; the answer of such a case is then not used.
  std::vector<StampDialog::Kind> dialogs;  // the stamp dialogs shown
  const char* box;                         // expected box, or null
};

// Each case loads the stamp, lets the other connection act and then updates with the stamp held. A
// later time brings up the refresh options, and a changed Tag the data security options.
// Overwriting goes through for Tag 1 but not for Tag -1, where the same answer still ends in -202.
// If the stamp cannot be written, the plate keeps its old name as well.
TEST_F(PlateRecords, UpdateChecksTheStampReadAtLoad) {
  const UpdateCase cases[] = {
      {"unchanged", "", StampDialog::Refresh, 1, "New", {}, nullptr},
      {"changed, refresh",
       "UPDATE cust01.tblPlateStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 81",
       StampDialog::Refresh,
       -202,
       "Old",
       {StampDialog::RefreshOptions},
       nullptr},
      {"changed, overwrite",
       "UPDATE cust01.tblPlateStats SET UpdatedTime = UpdatedTime + interval '2 seconds' WHERE NumericID = 81",
       StampDialog::Overwrite,
       1,
       "New",
       {StampDialog::RefreshOptions},
       nullptr},
      {"release candidate, refresh",
       "UPDATE cust01.tblPlateStats SET Tag = 1 WHERE NumericID = 81",
       StampDialog::Refresh,
       -202,
       "Old",
       {StampDialog::DataSecurityOptions},
       nullptr},
      {"release candidate, overwrite",
       "UPDATE cust01.tblPlateStats SET Tag = 1 WHERE NumericID = 81",
       StampDialog::Overwrite,
       1,
       "New",
       {StampDialog::DataSecurityOptions},
       nullptr},
      {"in release",
       "UPDATE cust01.tblPlateStats SET Tag = -1 WHERE NumericID = 81",
       StampDialog::Overwrite,
       -202,
       "Old",
       {StampDialog::DataSecurityOptions},
       nullptr},
      {"stamp cannot be written",
       "CREATE OR REPLACE FUNCTION cust01.test_fail_stamp() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no stamp';"
       " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_stamp BEFORE UPDATE ON cust01.tblPlateStats FOR EACH ROW"
       " EXECUTE FUNCTION cust01.test_fail_stamp();",
       StampDialog::Overwrite,
       -201,
       "Old",
       {},
       "Plate Update failed: Database access error updating timestamp."},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Run again for each case to empty the tables; otherwise plate 81 of the case before would
    // still be there with its changed name and stamp.
    SetUp();
    plates_test::AddPlate(81, "Old", 96);
    ledgerin::CTimestamp held;
    // Has to come before the other connection acts. AddPlate writes the time 10:00:00.250, so
    // after two seconds are added the row says 10:00:02.250 while the held stamp still has the old
    // time.
    ASSERT_EQ(ledgerin::GetTimestamp("Cust01", "tblPlateStats", "81", held), 1);
    if (*c.otherConnection) Sql(c.otherConnection);
    panelry_test::StampWindows stamps;
    // An answer is queued only if a window is expected, so that none is left waiting in a case
    // that shows no window.
    if (!c.dialogs.empty()) stamps.AnswerNext(c.answer);
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    panelry::CPlateData plate;
    plate.SetNumericID(81);
    // The blanks show that the name is trimmed: the database is expected to hold "New".
    plate.SetName(" New ");
    plate.SetTimestamp(held);
    plate.PlateTypeID = 0;
    EXPECT_EQ(plate.Update(), c.result);
    // Only the last case creates the trigger, hence IF EXISTS.
    Sql("DROP TRIGGER IF EXISTS test_fail_stamp ON cust01.tblPlateStats;"
        "DROP FUNCTION IF EXISTS cust01.test_fail_stamp();");
    EXPECT_EQ(stamps.shown, c.dialogs);
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblPlate WHERE NumericID = 81"), c.name);
    // The name is kept in the tracking row too, and both have to change together or not at all.
    EXPECT_EQ(Sql("SELECT Name FROM kivproduction.tblPlateProdInfo WHERE NumericID = 81"), c.name);
    if (c.result == 1) {
      // No type is written as 0 (creation writes NULL); the ship barcode stays.
      EXPECT_EQ(Sql("SELECT coalesce(PlateTypeID::text, 'NULL') || '/' || coalesce(ShipBarcode, 'none') FROM"
                    " cust01.tblPlate WHERE NumericID = 81"),
                "0/none");
      // AddPlate writes user 3 into the stamp, so 7 shows that the update put in the user who is
      // logged on.
      EXPECT_EQ(Sql("SELECT UpdatedBy FROM cust01.tblPlateStats WHERE NumericID = 81"), "7");
    }
  }
}

TEST_F(PlateRecords, UpdateRefusesTooLongFieldsBeforeWriting) {
  plates_test::AddPlate(81, "Old", 96);
  BoxScript boxes;
  boxes.Expect("Plate name is too long (26 characters.)\nPlease use 25 characters or less");
  panelry::CPlateData plate;
  plate.SetNumericID(81);
  // One character more than the 25 allowed. The box gives the actual length, and the result is
  // -201, as for other failed updates.
  plate.SetName(std::string(26, 'n'));
  EXPECT_EQ(plate.Update(), -201);
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblPlate WHERE NumericID = 81"), "Old");
}

// The Delete Object dialog that comes up: its message and list caption, answered.
struct Shown {
  // Filled while the dialog is up; the fields stay empty if none appears, so the comparisons in
  // the test then fail.
  std::string message, caption, button;
};
// Returns at once, and the handler runs later, when the deletion opens its dialog. It therefore
// captures the pointer and the answer by value, and the object pointed to has to live until the
// deletion is over.
void AnswerDeleteList(Shown* shown, int answer) {
  OnNextModal([shown, answer](platform::ui::Dialog& d) {
    shown->message = d.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE);
    shown->caption = d.ItemText(panelry::IDC_DELETE_OBJECT_CAPTION);
    shown->button = d.ItemText(platform::IDOK);
    // The answer is the button of that end code, clicked.
    if (!arrabel::testing::ClickOn(d, answer)) d.reject();
  });
}

// One plate is held by a plate set, a batch and two hierarchy nodes at once, and each step removes
// the hold that was just reported, so that the next kind comes to light. The first two kinds can
// only be acknowledged; for the nodes the user decides.
TEST_F(PlateRecords, DeletionIsRefusedForPlateSetsThenBatchesAndAsksForHierarchyNodes) {
  plates_test::AddPlate(81, "Held", 96);
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode) VALUES ('05', 5, '05S00005');"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateID, PlateIndex) VALUES ('05', 5, 81, "
      "1);"
      "INSERT INTO cust01.tblBatch (NumericID, Barcode) VALUES (6, '05B00006');"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (6, 81, 1);"
      "INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, Description) VALUES (31, 'Liver  ', 'study'),"
      " (32, 'Heart', 'study');"
      "INSERT INTO cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES (81, 1, 31), (81, 1, 32),"
      " (90, 1, 32);"
      "INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, UpdatedTime) VALUES (31, '2020-01-01'), (32, "
      "'2020-01-01');");
  const char* kPlateSet =
      "This plate is located in the following Plate Set(s). You must remove these Plate Set(s) before deleting this "
      "plate.";
  const char* kBatches =
      "This plate is located in the following batches. You must remove these batches before deleting this plate.";
  const char* kNodes =
      "The following project hierarchy nodes contain the plate you have chosen to delete. Do you wish to delete this "
      "plate and remove it from the listed nodes?";
  // The third step cancels and has nothing to run afterwards, so the fourth meets the same nodes
  // again and confirms the deletion. OK thus gives 0 in the first two steps, where it only closes
  // the list, and 1 in the last.
  struct Step {
    const char* message;
    const char* caption;
    const char* button;
    int answer;
    int result;
    const char* afterwards;  // SQL run after the step
  } steps[] = {
      // The plate set is named first whatever else holds the plate, and only closed.
      {kPlateSet, "Plate Sets", "&Close", platform::IDOK, 0, "DELETE FROM kivproduction.tblPlateSetPlates"},
      {kBatches, "Batches", "&Close", platform::IDOK, 0, "DELETE FROM cust01.tblBatchDtls"},
      {kNodes, "Project Hierarchy Nodes", "&Delete this Plate", platform::IDCANCEL, 0, ""},
      {kNodes, "Project Hierarchy Nodes", "&Delete this Plate", platform::IDOK, 1, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.message);
    Shown shown;
    AnswerDeleteList(&shown, step.answer);
    panelry::CPlateData plate("05");
    EXPECT_EQ(plate.DeletePlate(81), step.result);
    EXPECT_EQ(shown.message, step.message);
    EXPECT_EQ(shown.caption, step.caption);
    EXPECT_EQ(shown.button, step.button);
    // A refused or cancelled deletion must leave the plate whole, so all 96 wells are still
    // expected.
    if (step.result == 0) {
      EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblWell WHERE PlateID = 81"), "96");
    }
    if (*step.afterwards) Sql(step.afterwards);
  }
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblPlate WHERE NumericID = 81) +"
                " (SELECT count(*) FROM cust01.tblWell WHERE PlateID = 81) +"
                " (SELECT count(*) FROM cust01.tblPlateStats WHERE NumericID = 81) +"
                " (SELECT count(*) FROM kivproduction.tblPlateProdInfo WHERE NumericID = 81) +"
                " (SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE ObjectID = 81)"),
            "0");
  // The other plate's link stays; both nodes are stamped as changed.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblObjectTreeNodeDtls"), "1");
  // Both nodes started with a time in 2020 and no user, so a row counts only if the deletion wrote
  // a new time and user 7 into it.
  EXPECT_EQ(
      Sql("SELECT count(*) FROM cust01.tblObjectTreeNodeStats WHERE UpdatedTime > '2021-01-01' AND UpdatedBy = 7"),
      "2");
}

}  // namespace
