/*
 * Gives the slide tests a known database and a live main window to open dialogs in. Once per suite
 * the connection is set up and the reference rows (rights, plate, wells, genes) are filled in.
 * Before each test the window is shown, the dialogs are configured for user 7, and the slide and
 * group tables are emptied and filled again, so a derived fixture adds its rows after the base
 * SetUp. The free functions add slides and elements by plain SQL. After a test its dialogs are
 * closed before the host frames are taken away.
 */
#pragma once
// The small slide database of the slide tests: customer "05" is Cust01,
// user 7 ("tester") holds the slide rights, slides 3121 (with batch 3101 and
// samples 3111, 3112), 3122 (alone) and 3123 (inactive), each with an old
// change stamp and its tracking row; and the slide dialogs in host frames of
// a real MDI area.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QTableView>
#include <chrono>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/support/DataMode.h"
#include "platform/core/Registry.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace slides_test {

// Runs one or more statements and returns what they print, without the newlines at the end. A
// failure is recorded but does not stop the test, and the text returned is then whatever was
// printed. Nothing is escaped, so callers double the quotes in their values.
inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A fixed time in the past with a fraction of a second, so that a renewed stamp can be told from
// the old one.
constexpr const char* kOldStamp = "2026-01-01 10:00:00.25";

// A slide row with its stamp and tracking row; the other columns as given
// ("col = value" pairs after the insert, as an UPDATE).
inline void AddSlide(int id, const std::string& barcode, const std::string& name, const std::string& more = "") {
  const std::string i = std::to_string(id);
  // Three tables get a row under the same id. The values are pasted in as they are, so a quote in
  // a name must already be doubled. The UPDATE runs last and can override the defaults, as "Active
  // = 0" does for slide 3123, but it reaches tblKIV only.
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, Active, Class, ShipState, Tag) VALUES (" + i + ", '" +
      barcode + "', '" + name +
      "', 1, 0, 8, 0);"
      "INSERT INTO cust01.tblKivStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES (" +
      i + ", 3, '2026-01-01', 3, '" + kOldStamp +
      "', 0);"
      "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, Name, CurState) VALUES ('05', " +
      i + ", '" + barcode + "', '" + name + "', 8);" +
      (more.empty() ? std::string() : "UPDATE cust01.tblKIV SET " + more + " WHERE NumericID = " + i + ";"));
}

// n elements at locations 1..n on plate 3151 (wells 1..12 over and over,
// each with gene 3160 + well except well 12, which has none): P1Signal
// 100 * location, P2Signal 50 * location, STB 30 and area 50 on both
// channels, computed columns 7, all valid.
inline void AddElements(int slide, int n) {
  const std::string s = std::to_string(slide);
  // Location 13 shows the wrap: (13 - 1) % 12 + 1 is well 1 again, with P1Signal 1300 and P2Signal
  // 650. The slide must exist already, or the UPDATE at the end finds no row. The counts are set
  // to n and not added to, and locations start at 1, so this is meant for one call per slide.
  Sql("INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage,"
      " P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid) SELECT " +
      s + ", l, 3151, 1, (l - 1) % 12 + 1, 100 * l, 30, 50, 50 * l, 30, 50, 7, 7, 7, 2, 1 FROM generate_series(1, " +
      std::to_string(n) + ") l; UPDATE cust01.tblKIV SET NumElements = " + std::to_string(n) +
      ", ValidElements = " + std::to_string(n) + " WHERE NumericID = " + s);
}

using panelry_test::SetDataMode;

class SlidesWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    // A failed ASSERT leaves this function, so no rows are filled in without a connection.
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    // Each table is cleared before it is filled, so a second run on the same database ends with
    // the same rows. Well 12 falls through the CASE and gets a NULL gene; wells 1 to 11 get genes
    // 3161 to 3171. Group 72 belongs to user 9 and is not shared, so user 7 should not be offered
    // it.
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID IN ('05', '03') OR NumericID BETWEEN 7601 AND 7609;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
        " (9105, 'Cust01', 1, '05');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7601, 'Write Access', 3),"
        " (7602, 'Create KIVs', 3), (7603, 'Image Analysis', 3), (7604, 'Manufacturing', 3),"
        " (7605, 'Hybridization', 3), (7606, 'Element Validation', 3);"
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) SELECT 7, generate_series(7601, 7606);"
        "DELETE FROM cust01.tblBatchType; INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (31, 'Human 10K');"
        "DELETE FROM cust01.tblPlate; INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Tag) VALUES"
        " (3151, '05100151', 'Print plate', 96, 0);"
        "DELETE FROM cust01.tblWell; INSERT INTO cust01.tblWell (PlateID, WellID, PlateRow, PlateCol, GeneID, Tag)"
        " SELECT 3151, w, 'A', w, CASE WHEN w < 12 THEN 3160 + w END, 0 FROM generate_series(1, 12) w;"
        "DELETE FROM cust01.tblGene; INSERT INTO cust01.tblGene (NumericID, Name) SELECT 3160 + w, 'Gene ' || w"
        " FROM generate_series(1, 11) w;"
        "DELETE FROM cust01.tblGeneGroup; INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES"
        " (71, 'Housekeeping', 7, 0), (72, 'Others private', 9, 0);"
        "DELETE FROM cust01.tblGeneGroupDtls; INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES"
        " (71, 3161), (71, 3162)");
  }
  void SetUp() override {
    window_.resize(1100, 900);
    // The main window takes ownership of the area, which is why area_ is never deleted here.
    window_.setCentralWidget(area_);
    // The frames must be in place before a test opens its first dialog, since the dialogs are
    // hosted in them.
    platform::ui::InstallHostFrames(&host_);
    window_.show();
    SetDataMode(1);
    Configure("05");
    // Changes made by the test before are wiped here and not in TearDown, so the rows of a failed
    // test stay in the database until the next one starts.
    Sql("DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblKivStats; DELETE FROM cust01.tblElement;"
        "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivproduction.tblKIVProcessing;"
        "DELETE FROM cust01.tblBatch; DELETE FROM cust01.tblProbe; DELETE FROM cust01.tblKivGroup;"
        "DELETE FROM cust01.tblKivGroupDtls; DELETE FROM cust01.tblKivGroupStats;"
        "DELETE FROM cust01.tblObjectTreeNode; DELETE FROM cust01.tblObjectTreeNodeDtls;"
        "DELETE FROM cust01.tblObjectTreeNodeStats;"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (3101, '05B03101', 'Run 1', 31);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel) VALUES"
        " (3111, '05P03111', 'Liver', 'Cy3'), (3112, '05P03112', 'Kidney', 'Cy5')");
    // The one slide with a batch, both samples and all of its dates; 3122 has none of these.
    AddSlide(3121, "05K03121", "Slide A",
             "Notes = 'first print', BatchID = 3101, Probe1ID = 3111, Probe2ID = 3112, NumElements = 12,"
             " CalibCoeff = 1.234, ShipDate = '2026-11-20', FabDate = '2026-11-01', HybDate = '2026-11-05',"
             " ScanDate = '2026-11-06', AnalyzeDate = '2026-11-07'");
    AddSlide(3122, "05K03122", "Slide B");
    AddSlide(3123, "05K03123", "Slide C", "Active = 0");
  }
  void TearDown() override {
    KillOpenDialogs();
    // A window still filling its list (thirty thousand elements on a loaded
    // machine) closes once its fetch stops; left open, it covers the next
    // test's window.
    EXPECT_TRUE(arrabel::testing::PumpUntil([] { return GetOpenDlgCount() == 0; }, std::chrono::seconds(60)))
        << "a window stayed open after the test";
    // Whatever still sits in a dialog slot is deleted, so the next test starts with empty slots.
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    // Events still pending are handled while the host frames are installed.
    QApplication::processEvents();
    platform::ui::InstallHostFrames(nullptr);
    // Undoes a change of mode made by the test.
    SetDataMode(1);
  }
  void Configure(const char* customerId) {
    // The dialogs are handed the addresses of the window and of the four procedure pointers, so
    // these are members that live as long as the test and not local variables.
    ASSERT_EQ(ConfigureDialogs("Cust01", customerId, "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, &window_,
                               &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
              1);
    ledgerin::ConfigureLedgerin("Cust01", customerId, "/data/cust01", nullptr);
    // Logs user 7 on before every test, which also undoes a logon that an earlier test changed.
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
  }
  // The slides dialog through its entry point, its list in.
  panelry::CKivsDlg& OpenKivs(const char* slideId) {
    // Goes through the public entry point, so the dialog is created and placed in its slot the way
    // a host program would do it.
    EXPECT_EQ(KIVDialog(slideId, nullptr), 1);
    auto* d = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
    EXPECT_NE(d, nullptr);
    // The list is filled after the entry point has returned, so events are pumped until its first
    // row is there.
    arrabel::testing::PumpUntil([d] { return d->KivList().NumRows() > 0; });
    return *d;
  }

  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  // Built from area_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

}  // namespace slides_test
