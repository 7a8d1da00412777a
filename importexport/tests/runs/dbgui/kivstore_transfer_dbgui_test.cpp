// The slide-store transfer dialog against the real import/export object,
// registered as the set-up registers it: a slide travels from one customer
// database into another, and its analysis file and its batch's arrayer file
// arrive in the other site's data folder as they left, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/kivstore/KivStore.h"
#include "dialogs/tests/support/HostWindows.h"
#include "dialogs/tests/support/Modal.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"
#include "platform/core/Exports.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
namespace t = arrabel::testing;
using catalogue_testing::ErrorLog;
using catalogue_testing::Sql;
using panelry::CKivStoreTransferDlg;
using porticle_testing::ReadAll;
using porticle_testing::WriteAll;

// The slide search's controls.
enum : int { kSearchButton = 4, kFoundGrid = 1106 };

std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * seed + i / 251);
  return bytes;
}

class KivStorePorticle : public catalogue_testing::CatalogueTest {
 protected:
  static void SetUpTestSuite() {
    CatalogueTest::SetUpTestSuite();
    // As the set-up does: the server loaded by name registers its classes.
    platform::HMODULE module = platform::LoadLibrary("Porticle");
    ASSERT_NE(module, nullptr);
    auto* registerServer = platform::GetProcAddressAs<std::int32_t()>(module, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), 0);
  }
  void SetUp() override {
    CatalogueTest::SetUp();
    porticle::CancelEvent()->Reset();
    here_ = fs::path(porticle_testing::TempPath("kivstore-cust01"));
    there_ = fs::path(porticle_testing::TempPath("kivstore-cust02"));
    for (const fs::path& site : {here_, there_}) {
      fs::remove_all(site);
      fs::create_directories(site / "Analysis");
      fs::create_directories(site / "Fab");
    }
    catalogue_testing::SeedSlide("cust01", 101, "01");
    Sql("UPDATE cust01.tblKIV SET Class = 0;"
        // A database of another test may hold either identifier.
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 OR ObjectID IN (SELECT NumericID FROM "
        "kivconfig.tblObjects WHERE ObjectType = 1 AND BrontelID IN ('01', '03'));"
        "DELETE FROM kivconfig.tblObjects WHERE NumericID IN (9611, 9612) OR (ObjectType = 1 AND BrontelID IN "
        "('01', '03'));"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) VALUES "
        "(9611, 'Cust01', 1, '01', '" + here_.string() + "'), (9612, 'Cust02', 1, '03', '" + there_.string() +
        "');"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 9611), (7, 9612);");
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(t::Dsn(), 0, 0), 1);
    hostrel::SetGlobalConnection(t::Dsn(), t::TheServer().user, "");
  }
  void TearDown() override {
    porticle::CancelEvent()->Reset();
    ErrorLog::Clear();
  }

  // Finds the slide, chooses the other database and runs the transfer.
  void Transfer() {
    ASSERT_EQ(host_.Configure("Cust01", "01", here_.c_str(), t::Dsn(), 7), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", here_.string(), nullptr);
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
    CKivStoreTransferDlg dlg(t::Dsn(), t::TheServer().user, "", 1);
    panelry_test::RunModal(dlg, [&](platform::ui::Dialog&) {
      auto* combo = dlg.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TRANSFER_TYPE);
      ASSERT_TRUE(arrabel::testing::PickComboRow(*combo, 0, 0));
      panelry_test::OnNextModal(
          [](platform::ui::Dialog& search) {
            ASSERT_TRUE(t::ClickOn(search, kSearchButton));
            auto* grid = search.ItemAs<hostrel::CSSDBGrid>(kFoundGrid);
            EXPECT_TRUE(t::PumpUntil([&] { return grid->GetRows() == 1; }));
            ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 0, 1));
            // The search picks several slides: Apply adds them, Close ends it.
            EXPECT_TRUE(t::ClickOn(search, platform::IDOK));
            EXPECT_TRUE(t::ClickOn(search, platform::IDCANCEL));
          },
          &dlg);
      ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_FIND));
      auto* destinations = dlg.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_DESTINATIONS);
      ASSERT_EQ(destinations->GetRows(), 1);
      EXPECT_EQ(hostrel::GetColText(destinations, 0, 1), "Cust02");
      ASSERT_TRUE(arrabel::testing::ClickCell(*destinations, 0, 1));
      EXPECT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
      if (dlg.isVisible()) {
        EXPECT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_CLOSE));
      }
    });
  }

  panelry_test::HostWindows host_;
  fs::path here_, there_;
};

TEST_F(KivStorePorticle, AnalysisAndArrayerFilesArriveWhole) {
  // Two chunks and a bit, and a file under one chunk.
  const std::string analysis = Bytes(65535 * 2 + 17, 7), arrayer = Bytes(4099, 13);
  WriteAll((here_ / "Analysis" / "K0000101.par").string(), analysis);
  WriteAll((here_ / "Fab" / "B0000007.pix").string(), arrayer);
  {
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect("Transfer complete.");
    Transfer();
  }
  EXPECT_EQ(Sql("SELECT NumericID, Barcode FROM cust02.tblKIV"), "101|K0000101\n");
  ASSERT_TRUE(fs::exists(there_ / "Analysis" / "K0000101.par"));
  ASSERT_TRUE(fs::exists(there_ / "Fab" / "B0000007.pix"));
  EXPECT_TRUE(ReadAll((there_ / "Analysis" / "K0000101.par").string()) == analysis);
  EXPECT_TRUE(ReadAll((there_ / "Fab" / "B0000007.pix").string()) == arrayer);
  // Nothing was written beside the folders under a name made of the
  // unconverted path.
  for (const fs::path& site : {here_, there_}) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(site)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Analysis", "Fab"}));
  }
}

// A site whose data folder is not where the configuration says sends no
// empty analysis file in place of its own: the export is refused.
TEST_F(KivStorePorticle, AnExportFromAMissingDataFolderIsRefused) {
  fs::remove_all(here_ / "Analysis");
  {
    t::BoxScript boxes;
    boxes.Expect("item(s) added.");
    boxes.Expect("Error: the folder " + (here_ / "Analysis").string() + " does not exist");
    Transfer();
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM cust02.tblKIV"), "0\n");
  EXPECT_FALSE(fs::exists(there_ / "Analysis" / "K0000101.par"));
}

}  // namespace
