// Samples and plates created for other libraries, the inventory look-up and
// the QC report, against the test database.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "receiving/tests/RealOrderService.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

namespace {

using arrabel::testing::BoxScript;

// Returns the rows printed by psql, columns separated by '|', without the trailing newlines. A
// failing statement is recorded with its text and does not stop the calling test.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Customer "05" is the database Cust01; the user "tester" has no user barcode.
class RecordServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 1, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
    ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
    // The tblObjects row ties customer id 05 to the name Cust01. Id 06 is deleted and not put
    // back, which makes it the unknown customer of the tests. The lead days matter for the
    // deadlines checked later: 10 for state 1 and 3 for state 9. State 12 is the one that counts
    // as done.
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID IN ('05', '06');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
        " (9105, 'Cust01', 1, '05');"
        "DELETE FROM kivproduction.tblStates WHERE StateID IN (1, 9, 12);"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
        " (1, 1, 'Received', 1, 10), (9, 3, 'Received', 1, 3), (12, 3, 'Done', 4, 0)");
  }
  // Some tests call this again for each of their cases, so it must restore the starting point by
  // itself: empty tables, and counters of 40 and 70 that make 41 the next sample id and 71 the
  // next plate id.
  void SetUp() override {
    // The blanks around the full name are there to be trimmed; the technician is later expected as
    // "tester (Test User)". The logon is set before each test because one of them changes it.
    ledgerin::SetLogonValues(7, 1, "tester", " Test User ", "");
    Sql("DELETE FROM cust01.tblProbe; DELETE FROM cust01.tblProbeStats; DELETE FROM cust01.tblPlate;"
        "DELETE FROM cust01.tblWell; DELETE FROM cust01.tblPlateStats;"
        "DELETE FROM kivproduction.tblProbeProdInfo; DELETE FROM kivproduction.tblPlateProdInfo;"
        "DELETE FROM kivproduction.tblProbeProcessing; DELETE FROM kivproduction.tblPlateProcessing;"
        "UPDATE cust01.tblMaxValues SET NumProbes = 40, NumPlates = 70");
  }
  // Creates a sample with fixed order details and returns its id, or 0 when it is refused. Without
  // a barcode argument, the new barcode goes to a local string and is dropped.
  static long NewProbe(int state, const char* customer = "05", std::string* barcode = nullptr) {
    std::string out = "unchanged";
    const long id = CreateProbe(" Liver 1 ", "Cy3", "R-7", "", state, customer, "", "2 ug", 3, barcode ? barcode : &out,
                                1, 0, "DNase", "rush", 0);
    return id;
  }
  // Lists the attributes of one sample or plate as name=value lines in name order, so that they
  // can be compared as a single text. Production rows are held by customer as well as by number,
  // hence both conditions.
  static std::string Attributes(const std::string& table, long id) {
    return Sql("SELECT a.Name || '=' || v.Value FROM kivproduction." + table +
               " v JOIN kivproduction.tblAttributes a ON a.AttributeID = v.AttributeID WHERE v.NumericID = " +
               std::to_string(id) + " AND v.CustomerID = '05' ORDER BY a.Name");
  }
};

// A null customer and one without a tblObjects row are refused alike. Nothing may have been
// touched by then: no sample row, the counter still at 40, and the caller's barcode string as it
// was.
TEST_F(RecordServices, SampleWithoutCustomerOrOfAnUnknownOneIsNotCreated) {
  std::string barcode = "unchanged";
  EXPECT_EQ(NewProbe(9, nullptr, &barcode), 0);
  EXPECT_EQ(NewProbe(9, "06", &barcode), 0);
  EXPECT_EQ(barcode, "unchanged");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbe"), "0");
  EXPECT_EQ(Sql("SELECT NumProbes FROM cust01.tblMaxValues"), "40");
}

// A single call writes the sample row, its stamp, its tracking row and its attributes, all under
// id 41. The sample and stamp rows are in the customer's tables, the other two in the production
// tables.
TEST_F(RecordServices, SampleGetsRowStampTrackingRowAndOrderAttributes) {
  std::string barcode;
  const long id = NewProbe(9, "05", &barcode);
  ASSERT_EQ(id, 41);
  // The last argument differs by kind of record: "3" for a sample here, "1" for the plates further
  // down.
  EXPECT_EQ(barcode, panelry::Common::BuildBarcode("05", 41, "3"));
  // Empty texts and amplification type 0 are written as NULL.
  EXPECT_EQ(Sql("SELECT Barcode, Name, FluorescentLabel, coalesce(ShipBarcode, 'NULL'), coalesce(Notes, 'NULL'),"
                " ReferenceID, coalesce(AmpTypeID::text, 'NULL'), coalesce(ProbeTypeID::text, 'NULL'), Tag,"
                " RecvDate IS NOT NULL, GenerationDate IS NULL FROM cust01.tblProbe"),
            barcode + "|Liver 1|Cy3|NULL|NULL|R-7|NULL|NULL|0|t|t");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblProbeStats WHERE NumericID = 41"), "1");
  // The last column is the lead time: the deadline lies 3 days after receipt, the LeadDays of
  // state 9. An open sample has Done 0 and no Complete date.
  EXPECT_EQ(Sql("SELECT Barcode, Name, CurState, RecState, Notes, Done, Complete IS NULL,"
                " Deadline::date - Received::date FROM kivproduction.tblProbeProdInfo WHERE CustomerID = '05'"),
            barcode + "|Liver 1|9|9|rush|0|t|3");
  const std::string attributes = Attributes("tblProbeProcessing", 41);
  // The value of Date depends on the day of the run, so the text is checked in two pieces, one up
  // to "Date=" and one from the line after it.
  EXPECT_NE(attributes.find("Amount=2 ug\nCross Species=False\nDate="), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("\nNonHuman=True\nNumber Ordered=3\nSample Treatment=DNase\nTechnician=tester (Test User)"),
            std::string::npos)
      << attributes;
}

// Compare the open sample of the test before, where Done is 0 and both Complete and GenerationDate
// are NULL. Creation in state 12 fills both dates at once, each equal to the date of receipt.
TEST_F(RecordServices, SampleCreatedDoneIsCompleteOnItsCreationDate) {
  ASSERT_EQ(NewProbe(12), 41);
  EXPECT_EQ(Sql("SELECT Done, Complete = Received, Received IS NOT NULL FROM kivproduction.tblProbeProdInfo"), "1|t|t");
  EXPECT_EQ(Sql("SELECT GenerationDate = RecvDate FROM cust01.tblProbe"), "t");
}

// A user barcode wins even when a full name is known. Without one, the login is used, followed by
// the full name in parentheses unless that name is blank.
TEST_F(RecordServices, TechnicianIsTheUserBarcodeOrTheLoginWithTheFullName) {
  struct Case {
    const char* fullName;
    const char* userBarcode;
    const char* technician;
  } cases[] = {{"Ann Lee", "P0000000077", "P0000000077"}, {"  ", "", "tester"}, {"Ann Lee", "", "tester (Ann Lee)"}};
  long id = 40;
  for (const Case& c : cases) {
    ledgerin::SetLogonValues(7, 1, "tester", c.fullName, c.userBarcode);
    // The counter is not reset between the cases, so the ids run 41, 42, 43.
    ASSERT_EQ(NewProbe(9), ++id);
    const std::string attributes = Attributes("tblProbeProcessing", id);
    // Technician sorts last among the attribute names, so its line is what follows the last line
    // break.
    EXPECT_EQ(attributes.substr(attributes.rfind('\n') + 1), std::string("Technician=") + c.technician);
  }
}

// The services leave the global connection as they found it: none stays open if there was none,
// and one that the caller opened is neither closed nor replaced.
TEST_F(RecordServices, GlobalConnectionOfTheCallerStaysOpenAndAnotherIsClosedAgain) {
  ASSERT_EQ(ledgerin::GlobalConnection(), nullptr);
  EXPECT_EQ(NewProbe(9), 41);
  EXPECT_EQ(ledgerin::GlobalConnection(), nullptr);
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  // Kept to show afterwards that the very same handle is still in place, not just that some
  // connection is open.
  SQLHDBC held = ledgerin::GlobalConnection();
  EXPECT_EQ(NewProbe(9), 42);
  int id = 0;
  std::string barcode, error;
  EXPECT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "", 1, "12/01/2026", "05", "", nullptr, 0, "", "", "", nullptr,
                        "", 0, 0, 0, 0, 0),
            1)
      << error;
  EXPECT_EQ(ledgerin::GlobalConnection(), held);
  // The test opened this connection, so the test closes it; the services leave that to their
  // caller.
  ledgerin::CloseConnection();
}

// The first case sits exactly on all four limits: 80 for the name, 3 for the label, 255 for the
// notes and 25 for the reference. Each of the others exceeds one limit by a single character and
// keeps the remaining fields within theirs, so the message can only come from that field.
TEST_F(RecordServices, SampleFieldsAreCheckedAtTheirLimits) {
  struct Case {
    std::string name, label, notes, reference;
    const char* message;  // null: accepted
  } cases[] = {
      {std::string(80, 'n'), "Cy5", std::string(255, 'x'), std::string(25, 'r'), nullptr},
      {std::string(81, 'n'), "", "", "", "Probe name is too long (81 characters.)\nPlease use 80 characters or less"},
      {"", "Cy3x", "", "", "Probe label is too long (4 characters.)\nPlease use 3 characters or less"},
      {"", "", std::string(256, 'x'), "", "Notes are too long (256 characters.)\nPlease use 255 characters or less"},
      {"", "", "", std::string(26, 'r'), "Reference ID is too long (26 characters.)\nPlease use 25 characters or less"},
  };
  for (const Case& c : cases) {
    BoxScript boxes;
    if (c.message) boxes.Expect(c.message);
    panelry::CProbeData probe(c.name, c.label, "0", c.notes);
    probe.SetReferenceID(c.reference);
    EXPECT_EQ(probe.Validate(), c.message ? 0 : 1) << c.name.size();
    if (c.message) {
      // The text shown in the box is also kept in the object.
      EXPECT_EQ(probe.GetMessage(), c.message);
    }
  }
  BoxScript boxes;
  panelry::CProbeData probe("", "", "0", "");
  // The last argument is the length limit, passed as text: "Liver" has 5 characters and is
  // accepted, while "female" below has 6 and is refused.
  probe.AddAnnotation("Organ", "Liver", "Organ", "5");
  EXPECT_EQ(probe.Validate(), 1);
  probe.AddAnnotation("Sex", "female", "Sex", "5");
  boxes.Expect("The length of Sex annotation  is too long (6 characters).\nPlease use 5 characters or less.");
  EXPECT_EQ(probe.Validate(), 0);
}

// In UTF-8 the accented letter takes two bytes, so a limit counted in bytes would see 50 against
// 25 and refuse the first case. A refused plate keeps its message in ErrorText, which is empty
// after a successful check.
TEST_F(RecordServices, PlateFieldsAreCheckedAtTheirLimitsInCharacters) {
  std::string accented;
  for (int i = 0; i < 25; ++i) accented += "\xc3\xa9";  // 25 characters, 50 bytes
  struct Case {
    std::string name, notes, reference;
    const char* message;
  } cases[] = {
      {accented, std::string(255, 'x'), std::string(25, 'r'), nullptr},
      {std::string(26, 'n'), "", "", "Plate name is too long (26 characters.)\nPlease use 25 characters or less"},
      {"", std::string(256, 'x'), "", "Note is too long (256 characters.)\nPlease use 255 characters or less"},
      {"", "", std::string(26, 'r'), "Reference ID is too long (26 characters.)\nPlease use 25 characters or less"},
  };
  for (const Case& c : cases) {
    BoxScript boxes;
    if (c.message) boxes.Expect(c.message);
    panelry::CPlateData plate;
    plate.SetName(c.name);
    plate.SetNotes(c.notes);
    plate.SetReferenceID(c.reference);
    EXPECT_EQ(plate.Validate(), c.message ? 0 : 1);
    EXPECT_EQ(plate.ErrorText, c.message ? c.message : "");
  }
}

// The three blockers stop the creation at the sample row, at its stamp and at its tracking row in
// turn. Whatever the other steps have written must be undone, the counter included.
TEST_F(RecordServices, FailedSampleCreationLeavesNothingBehind) {
  // A row already holding the next id makes one step fail.
  struct Case {
    const char* blocker;
    const char* message;
  } cases[] = {
      {"INSERT INTO cust01.tblProbe (NumericID, Name) VALUES (41, 'old')", "Database Error: "},
      {"INSERT INTO cust01.tblProbeStats (NumericID) VALUES (41)",
       "Probe Insert failed: Database access error inserting timestamp."},
      {"INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID) VALUES ('05', 41)",
       "Probe Insert failed: KIVProduction Database access error. \n"},
  };
  for (const Case& c : cases) {
    // Clears the blocker of the case before and sets the counter back to 40, so that 41 is the
    // next id again.
    SetUp();
    Sql(c.blocker);
    BoxScript boxes;
    boxes.Expect(c.message);
    panelry::CProbeData probe("Spleen", "Cy5", "0", "");
    // The state is set by hand because the object is used directly, without CreateProbe, which
    // takes the state as an argument.
    probe.SetState("9");
    EXPECT_EQ(probe.CreateProbe_Db(), 0) << c.message;
    // A sum of 1 over the three tables means that only the blocker itself is left.
    EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblProbe) + (SELECT count(*) FROM cust01.tblProbeStats) +"
                  " (SELECT count(*) FROM kivproduction.tblProbeProdInfo)"),
              "1")
        << c.message;
    EXPECT_EQ(Sql("SELECT NumProbes FROM cust01.tblMaxValues"), "40");
  }
}

// The plate counterpart of the test above, with 71 as the next id. The third blocker takes well
// 50, in the middle of the 96 to be written, so wells left over from a partly written plate would
// show up in the row count.
TEST_F(RecordServices, FailedPlateCreationLeavesNoPlateWellsStampOrTrackingRow) {
  struct Case {
    const char* blocker;
    const char* error;
  } cases[] = {
      {"INSERT INTO cust01.tblPlateStats (NumericID) VALUES (71)",
       "CreatePlate_Db failed: CreatePlate_Db()::InsertTimeStamp Error."},
      {"INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID) VALUES ('05', 71)",
       "CreatePlate_Db failed: CreatePlate_Db::Error while Inserting the Production Database Object.\n"},
      {"INSERT INTO cust01.tblWell (PlateID, WellID) VALUES (71, 50)",
       "CreatePlate_Db failed: InsertWells_Db:: Db Exception"},
  };
  for (const Case& c : cases) {
    SetUp();
    Sql(c.blocker);
    BoxScript boxes;
    int id = 0;
    std::string barcode, error;
    EXPECT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "", 1, "12/01/2026", "05", "", nullptr, 0, "", "P", "",
                          nullptr, "", 0, 0, 0, 0, 0),
              0);
    // rfind from position 0 can only match at the start, so more detail may follow the expected
    // text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(
        Sql("SELECT (SELECT count(*) FROM cust01.tblPlate) + (SELECT count(*) FROM cust01.tblWell) +"
            " (SELECT count(*) FROM cust01.tblPlateStats) + (SELECT count(*) FROM kivproduction.tblPlateProdInfo)"),
        "1")
        << c.error;
    EXPECT_EQ(Sql("SELECT NumPlates FROM cust01.tblMaxValues"), "70");
    // Plate creation reports these failures through its error argument, whereas sample creation
    // shows a box for them.
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

TEST_F(RecordServices, PlateRefusalsComeBackAsErrorTexts) {
  // Marker values: a refused plate has neither id nor barcode, so both must come back as they went
  // in.
  int id = -1;
  std::string barcode = "unchanged", error;
  EXPECT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "", 1, "12/01/2026", nullptr, "", nullptr, 0, "", "P", "",
                        nullptr, "", 0, 0, 0, 0, 0),
            0);
  EXPECT_EQ(error, "Customer ID is not Valid");
  BoxScript boxes;
  EXPECT_EQ(CreatePlate(&id, &barcode, &error, 100, 0, 0, "", 1, "12/01/2026", "05", "", nullptr, 0, "", "P", "",
                        nullptr, "", 0, 0, 0, 0, 0),
            0);
  EXPECT_EQ(error, "CreatePlate_Db failed: InsertPlate_Db::Unable to create plate with 100 wells");
  EXPECT_EQ(id, -1);
  EXPECT_EQ(barcode, "unchanged");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "0");
  // The size of 100 wells is refused without using up a plate number.
  EXPECT_EQ(Sql("SELECT NumPlates FROM cust01.tblMaxValues"), "70");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RecordServices, PlateOf384WellsWithItsStampTrackingRowAndDate) {
  int id = 0;
  std::string barcode, error;
  // The blanks around the lot are trimmed, and it is stored as the plate's ReferenceID. There are
  // two separate note texts: "n" goes to the plate row and "prod" to the tracking row.
  ASSERT_EQ(CreatePlate(&id, &barcode, &error, 384, 1, 0, " LOT-9 ", 1, "12/01/2026", "05", "extra", nullptr, 0, "S-1",
                        "Plate 1", "n", nullptr, "prod", 2, 5, 0, 33, 0),
            1)
      << error;
  EXPECT_EQ(id, 71);
  EXPECT_EQ(barcode, panelry::Common::BuildBarcode("05", 71, "1"));
  EXPECT_EQ(Sql("SELECT Barcode, ShipBarcode, Name, NumWells, Tag, ReferenceID, Class,"
                " coalesce(PlateTypeID::text, 'NULL'), RecvState, RecvDate::date, Notes FROM cust01.tblPlate"),
            barcode + "|S-1|Plate 1|384|0|LOT-9|1|NULL|1|2026-12-01|n");
  EXPECT_EQ(Sql("SELECT count(*), max(WellID) FROM cust01.tblWell WHERE PlateID = 71"), "384|384");
  // Wells are numbered along the rows. With 24 columns, well 24 ends row A, 25 begins row B, and
  // 384 = 16 x 24 is the last well of row P.
  EXPECT_EQ(Sql("SELECT PlateRow, PlateCol FROM cust01.tblWell WHERE PlateID = 71 AND WellID IN (1, 25, 384)"
                " ORDER BY WellID"),
            "A|1\nB|1\nP|24");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateStats WHERE NumericID = 71"), "1");
  // The plate is received on 1 December in state 1, whose 10 lead days put the deadline on 11
  // December. Of the trailing call arguments, 2 arrives as Quality, 5 as UsageCount and 33 as
  // CurGroupID.
  EXPECT_EQ(Sql("SELECT CurState, RecState, coalesce(ReqState, 0), Received::date, Deadline::date, Notes, Quality, "
                "UsageCount,"
                " CurGroupID, Done FROM kivproduction.tblPlateProdInfo WHERE NumericID = 71"),
            "1|1|0|2026-12-01|2026-12-11|prod|2|5|33|0");
  // A record made for a customer id has no technician; only the date is written.
  EXPECT_EQ(Attributes("tblPlateProcessing", 71), "Date=12/01/2026");
}

// CreatePlate_Db works on the connection it is given and must not commit there, because the
// transaction belongs to the caller. A commit of its own would leave rows, or a counter at 71,
// after the rollback.
TEST_F(RecordServices, PlateCreatedInTheCallersTransactionGoesWithItsRollback) {
  panelry::CPlateData plate("05");
  plate.SetNumWells("96");
  plate.SetRecvState(1);
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, panelry::Config().connect), 1);
  ASSERT_TRUE(db.BeginTrans());
  std::string error;
  ASSERT_EQ(plate.CreatePlate_Db(db, error), 1) << error;
  // The object has its id and barcode before the caller commits. After a rollback they name a
  // plate that does not exist, so a caller should pass them on only once the commit has succeeded.
  EXPECT_EQ(plate.NumericID, 71);
  EXPECT_EQ(plate.GetBarcode(), panelry::Common::BuildBarcode("05", 71, "1"));
  ASSERT_TRUE(db.Rollback());
  db.Close();
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblPlate) + (SELECT count(*) FROM cust01.tblWell) +"
                " (SELECT count(*) FROM cust01.tblPlateStats) + (SELECT count(*) FROM kivproduction.tblPlateProdInfo)"),
            "0");
  EXPECT_EQ(Sql("SELECT NumPlates FROM cust01.tblMaxValues"), "70");
}

TEST_F(RecordServices, PlateWellsAreCopiedOrAnnotatedFromTheDesign) {
  // Plate 5 is the one to copy. The two design plates share source 4 and differ in their lot, so
  // LOT-1 selects design 8 and gene 903 of design 9 must not turn up.
  Sql("INSERT INTO cust01.tblWell (PlateID, WellID, GeneID, PCRStateID, PlateRow, PlateCol, Tag) VALUES"
      " (5, 1, 501, 2, 'A', 1, 1), (5, 2, NULL, 3, 'A', 2, 1);"
      "DELETE FROM cust01.tblKivDesignPlate; DELETE FROM cust01.tblKivDesignWell;"
      "INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, PlateSrcID) VALUES (8, 'LOT-1', 4), (9, 'LOT-2', 4);"
      "INSERT INTO cust01.tblKivDesignWell (GDPlateID, GDWellID, GeneID) VALUES (8, 2, 802), (8, 96, 896), (9, 3, "
      "903)");
  int id = 0;
  std::string barcode, error;
  // The copy ignores the plate's own design.
  ASSERT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "LOT-1", 1, "", "05", "", nullptr, 0, "", "", "", nullptr, "",
                        0, 0, 4, 0, 5),
            1)
      << error;
  // The copy has just the two wells that plate 5 has, not 96. Gene, PCR state and position are
  // carried over, while Tag goes from 1 to 0.
  EXPECT_EQ(Sql("SELECT WellID, coalesce(GeneID, 0), PCRStateID, PlateRow, PlateCol, Tag FROM cust01.tblWell"
                " WHERE PlateID = " +
                std::to_string(id) + " ORDER BY WellID"),
            "1|501|2|A|1|0\n2|0|3|A|2|0");
  ASSERT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "LOT-1", 1, "", "05", "", nullptr, 0, "", "", "", nullptr, "",
                        0, 0, 4, 0, 0),
            1)
      << error;
  // With 0 as the plate to copy, the genes come from the design of source 4 and LOT-1. Well 2 is
  // A2, and well 96 is H12, the end of the eighth row of 12.
  EXPECT_EQ(
      Sql("SELECT WellID, GeneID, PlateRow, PlateCol FROM cust01.tblWell WHERE GeneID IS NOT NULL AND PlateID = " +
          std::to_string(id) + " ORDER BY WellID"),
      "2|802|A|2\n96|896|H|12");
}

// Makes the order service's class unknown, as on a machine where its
// library was never registered.
void UnregisterOrderService() {
  auto* unregisterServer =
      platform::GetProcAddressAs<std::int32_t()>(platform::LoadLibrary("Stovrel"), "DllUnregisterServer");
  // Fatal, so that the function is left before a null pointer is called.
  ASSERT_NE(unregisterServer, nullptr);
  ASSERT_EQ(unregisterServer(), 0);
}

// Through the real order service, its library loaded by name and registered
// as the set-up registers it, reading its primer table.
TEST_F(RecordServices, PrimerValuesOfTheOrderItemBecomePlateAttributes) {
  int id = 0;
  std::string barcode, error;
  // The failure of the missing class has to come first, because UseRealOrderService further down
  // makes the service available for the remaining calls.
  UnregisterOrderService();
  {
    BoxScript boxes;
    // Unlike the plate refusals tested above, this one shows a box as well as returning an error
    // text.
    boxes.Expect("Trouble creating Online Relvo Manager.");
    // The 12 is the order item whose primer values are wanted. Plates created with 0 in this place
    // do not ask the order service at all, as the tests without it show.
    EXPECT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "", 1, "", "05", "", nullptr, 12, "", "", "", nullptr, "", 0,
                          0, 0, 0, 0),
              0);
    EXPECT_EQ(error, "Set PrimerDataValues failed!");
  }
  receiving_test::UseRealOrderService();
  Sql("DELETE FROM kivrelvo.tblPCRPrimer;"
      "INSERT INTO kivrelvo.tblPCRPrimer (NumericID, Name, UserID, Primer1Name, Primer2Name, Sequence1, Sequence2,"
      " ShippingConcentration, MgConcentration, dNTPConcentration, ReactionConcentration, CycleInfo,"
      " DenaturingProfile, AnnealingProfile, ExtensionProfile, Notes, State, Type, Tag)"
      " VALUES (12, 'Pair', 7, 'fwd', 'rev', 'ACGT', 'TGCA', '', '', '', '', '30', '', '', '', '', 0, 0, 0)");
  // The service can be reached now, but the primer table has no item 13. The plate is refused with
  // the same error text as before.
  EXPECT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "", 1, "", "05", "", nullptr, 13, "", "", "", nullptr, "", 0,
                        0, 0, 0, 0),
            0);
  EXPECT_EQ(error, "Set PrimerDataValues failed!");
  ASSERT_EQ(CreatePlate(&id, &barcode, &error, 96, 0, 0, "", 1, "", "05", "", nullptr, 12, "", "", "", nullptr, "", 0,
                        0, 0, 0, 0),
            1)
      << error;
  // Empty values write no attribute.
  EXPECT_EQ(Attributes("tblPlateProcessing", id),
            "Cycles=30\nPrimer 1 Name=fwd\nPrimer 1 Sequence=ACGT\nPrimer 2 Name=rev\nPrimer 2 Sequence=TGCA");
  Sql("DELETE FROM kivrelvo.tblPCRPrimer");
}

TEST_F(RecordServices, InventoryLotsAndPartsAreLookedUpByBoundBarcode) {
  // The first part is stored with blanks around its description and barcode, and both are expected
  // back trimmed.
  Sql("DELETE FROM inventory.tblPart; DELETE FROM inventory.tblLot;"
      "INSERT INTO inventory.tblPart (Description, Barcode, partid) VALUES (' Control plate  ', ' PT-1 ', 1),"
      " ('Slides', 'PT-2', 2);"
      "INSERT INTO inventory.tblLot (Barcode, partid) VALUES ('LOT-1', 1), ('O''X', 2)");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  // The results are the part's barcode, the lot and the part's description. The lot is matched
  // without regard to case and comes back as the caller wrote it. When both are given, the lot
  // decides: O'X belongs to part 2, so PT-1 is ignored. The last case would match every part if
  // the text were pasted into the statement; as a bound value it matches none.
  struct Case {
    const char* lot;
    const char* part;
    const char* results[3];
  } cases[] = {
      {"lot-1", nullptr, {"PT-1", "lot-1", "Control plate"}},
      {"O'X", "PT-1", {"PT-2", "O'X", "Slides"}},
      {"LOT-404", nullptr, {"", "", ""}},
      {nullptr, "PT-2", {"PT-2", "", "Slides"}},
      {nullptr, "PT-2' OR '1'='1", {"", "", ""}},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that a look-up without a match must be seen to clear all three.
    std::string results[3] = {"x", "y", "z"};
    // The return value 1 says that the look-up ran, not that it found something.
    EXPECT_EQ(GetMaterialManager(c.lot, c.part, results), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i], c.results[i]) << (c.lot ? c.lot : c.part) << " " << i;
  }
  ledgerin::CloseConnection();
}

TEST_F(RecordServices, InventoryThatCannotBeReachedShowsTheConnectStringWithoutPassword) {
  // The second password is brace-quoted in the connect string: hidden whole.
  for (const char* password : {"s3cret", "s3;cr}et;x"}) {
    SCOPED_TRACE(password);
    // Only the ledgerin settings are changed, since the inventory look-up takes its connection
    // from there and not from the dialogs' configuration.
    ledgerin::SetDatabaseAccount("nobody", password);
    ASSERT_EQ(ledgerin::ConfigureConnection("NoSuchSource", 0, 0), 1);
    std::string results[3] = {"x", "y", "z"};
    {
      BoxScript boxes;
      boxes.Expect("ERROR: Unable to Open Database using ConnectString '");
      EXPECT_EQ(GetMaterialManager("LOT-1", nullptr, results), 0);
      ASSERT_EQ(boxes.Shown().size(), 1u);
      const std::string text = boxes.Shown()[0].text;
      // Each fragment occurs in both passwords. Hiding the second one only up to its first ';'
      // would leave "cr" and "et" readable.
      for (const char* part : {"s3", "cr", "et"}) EXPECT_EQ(text.find(part), std::string::npos) << text;
      EXPECT_NE(text.find("PWD=****"), std::string::npos) << text;
      EXPECT_NE(text.find("NoSuchSource"), std::string::npos);
    }
    // A failed connection clears the results too, so no old values are left for the caller.
    EXPECT_EQ(results[0] + results[1] + results[2], "");
  }
  // The suite's set-up has already run, so the working account and connection must be put back
  // here for the tests that follow.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
}

// Returns the whole content of the file once it exists. If the wait runs out, the expectation
// fails and the text returned is empty.
std::string ReadWhenWritten(const std::filesystem::path& file) {
  // The reader names its file only once written.
  EXPECT_TRUE(arrabel::testing::WaitUntil([&] { return std::filesystem::exists(file); })) << file;
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(RecordServices, QCReportOpensInTheRegisteredReader) {
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe";
  // Removes an entry that may already be there, so that the first call finds no reader.
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, key);
  {
    BoxScript boxes;
    boxes.Expect("Unable to launch Acrobat Reader.");
    // The call returns 1 even though no reader was started; only the box tells the user.
    EXPECT_EQ(DisplayQCReport("P1"), 1);
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  // The reader writes each argument on a line of its own.
  const std::filesystem::path dir = platform::UniqueTempFile("reader", "");
  // The unique name is wanted for a directory, so a file already created under it has to go first.
  std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "reader.sh", out = dir / "args.txt";
  // The script writes to a ".part" file and then renames it, so args.txt appears only when it is
  // complete. ReadWhenWritten depends on this, as it reads as soon as the file exists.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << out.string() << ".part\nmv "
                        << out.string() << ".part " << out.string() << "\n";
  // The script is launched as a program and therefore needs the execute permission.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  platform::HKEY reader;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &reader),
            platform::ERROR_SUCCESS);
  // A null value name sets the key's default value, which is where App Paths holds the full path
  // of a program.
  platform::RegSetStringValue(reader, nullptr, script.string());
  BoxScript boxes;
  // The blank in the name shows that the path reaches the reader as one argument; split at the
  // blank, it would give two lines in args.txt.
  EXPECT_EQ(DisplayQCReport("Plate 7"), 1);
  // The report is looked for in the Qc folder of the configured data directory, as "QC" followed
  // by the name and ".pdf". ResolvePath turns the backslashes into the path the reader is given.
  EXPECT_EQ(ReadWhenWritten(out), platform::ResolvePath("/data/cust01\\Qc\\QCPlate 7.pdf").string() + "\n");
  EXPECT_TRUE(boxes.Shown().empty());
  // Takes the script out of the registry again, so that nothing launched later finds it.
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, key);
}

}  // namespace

namespace {

// The receiving library binds the services through the export table, by
// name or by ordinal, without linking the dialog library.
TEST_F(RecordServices, ServicesAreBoundByNameAndByOrdinal) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  ASSERT_NE(panelry, nullptr);
  // Callers may bind by number alone, so these ordinals are fixed: giving one to another function
  // would make such a caller call the wrong service.
  const std::pair<const char*, unsigned> exports[] = {
      {"CreateProbe", 42}, {"CreatePlate", 46}, {"GetMaterialManager", 53}, {"DisplayQCReport", 59}};
  for (const auto& [name, ordinal] : exports) {
    EXPECT_NE(platform::GetProcAddress(panelry, name), nullptr) << name;
    EXPECT_EQ(platform::GetProcAddress(panelry, name), platform::GetProcAddress(panelry, ordinal)) << name;
  }
  // The type is taken from the declaration of CreatePlate, but the compiler cannot check that
  // ordinal 46 leads to a function of that type. The call below does so by creating a real plate.
  auto* createPlate = platform::GetProcAddressAs<decltype(CreatePlate)>(panelry, 46u);
  int id = 0;
  std::string barcode, error;
  ASSERT_EQ(createPlate(&id, &barcode, &error, 96, 0, 0, "", 1, "", "05", "", nullptr, 0, "", "", "", nullptr, "", 0, 0,
                        0, 0, 0),
            1)
      << error;
  EXPECT_EQ(Sql("SELECT Barcode FROM cust01.tblPlate WHERE NumericID = " + std::to_string(id)), barcode);
}

}  // namespace
