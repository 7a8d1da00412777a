// The export dialog offscreen over the harness's server: the empty list, the
// count after Find, Add and Remove, the chosen slides reaching the real bulk
// export, and the transfer package written by the transfer library, loaded
// by name as the programs load it, read back from its cabinet and its rows.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/export/ExportDialog.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/transfer/TransferDlg.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using platform::ui::Dialog;

enum : int {
  kRemove = 4,
  kAdd = 5,
  kAvailable = 1049,
  kList = 1050,
  kFind = 1051,
  kExport = 1055,
  kCount = 1057,
  kClose = 1058,
  kTypes = 1257,
};

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

fs::path DataRoot() {
  return platform::ArrabelRoot() / "export-data";
}

class ExportDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string& user = arrabel::testing::TheServer().user;
    ledgerin::SetDatabaseAccount(user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ASSERT_EQ(ConfigureDialogs("Cust01", "XY", DataRoot().string().c_str(), arrabel::testing::Dsn().c_str(), 1, 7,
                               nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
    ledgerin::ConfigureLedgerin("Cust01", "XY", DataRoot().string(), nullptr);
    fs::remove_all(DataRoot() / "Transfer");
    fs::create_directories(DataRoot() / "Transfer");
    // Each slide's analysis file and QC report, which its package carries.
    fs::create_directories(DataRoot() / "Analysis");
    fs::create_directories(DataRoot() / "QC");
    for (const char* slide : {"K0001", "K0002"}) {
      std::ofstream(DataRoot() / "Analysis" / (std::string(slide) + ".PAR")) << "analysis of " << slide;
      std::ofstream(DataRoot() / "QC" / ("QC" + std::string(slide) + ".PDF")) << "report of " << slide;
    }
    // The customer's last transfer is 41; the package is the next one.
    Sql("UPDATE Cust01.tblDBInfo SET Version = '2.7.0';"
        "DELETE FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY';"
        "DELETE FROM kivproduction.tblDBTransferItems WHERE CustomerId = 'XY';"
        "INSERT INTO kivproduction.tblDBTransfer (CustomerId, TransferId, TransferState) VALUES ('XY', 41, 1);"
        // The transfer's request items are gone once its package is written:
        // a copy of each is kept as it is inserted.
        "DROP TABLE IF EXISTS public.export_dialog_items;"
        "CREATE TABLE public.export_dialog_items (TransferID int, CustomerID text, ObjectType int, ObjectID int,"
        " Barcode text);"
        "CREATE OR REPLACE FUNCTION public.export_dialog_keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " INSERT INTO public.export_dialog_items VALUES (NEW.TransferID, NEW.CustomerID, NEW.ObjectType,"
        " NEW.ObjectID, NEW.Barcode); RETURN NEW; END $$;"
        "DROP TRIGGER IF EXISTS export_dialog_keep ON kivproduction.tblDBTransferItems;"
        "CREATE TRIGGER export_dialog_keep AFTER INSERT ON kivproduction.tblDBTransferItems FOR EACH ROW EXECUTE"
        " FUNCTION public.export_dialog_keep();");
    Sql("INSERT INTO Cust01.tblBatchType (NumericID, Name) VALUES (5, 'Human 10K');"
        "INSERT INTO Cust01.tblBatch (NumericID, Barcode, BatchTypeID, NumKIVs) VALUES (10, 'B10', 5, 2);"
        "INSERT INTO Cust01.tblProbe (NumericID, Barcode, Name) VALUES (1, 'P0001', 'Liver'), (2, 'P0002', 'Heart');"
        "INSERT INTO Cust01.tblKIV (NumericID, Barcode, BatchID, Probe1ID, Probe2ID) VALUES"
        " (1, 'K0001', 10, 1, 2), (2, 'K0002', 10, 2, NULL);");
  }
  static void TearDownTestSuite() {
    Sql("DROP TRIGGER IF EXISTS export_dialog_keep ON kivproduction.tblDBTransferItems;"
        "DROP FUNCTION IF EXISTS public.export_dialog_keep(); DROP TABLE IF EXISTS public.export_dialog_items;");
  }
};

void Select(Dialog& d, int grid, std::initializer_list<int> rows) {
  auto* g = d.ItemAs<hostrel::CSSDBGrid>(grid);
  // The first row with a plain click, the others added with Ctrl held.
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  for (int row : rows) {
    ASSERT_TRUE(arrabel::testing::ClickCell(*g, row, 0, modifiers));
    modifiers = Qt::ControlModifier;
  }
}

TEST_F(ExportDialog, ChosenSlidesReachTheBulkExportAndTheTransferPackage) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  auto* entry = platform::GetProcAddressAs<int()>(panelry, 37u);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(entry),
            reinterpret_cast<void*>(platform::GetProcAddress(panelry, "ExportBulkrowDialog")));
  BoxScript boxes;
  boxes.Expect("Please select one or more KIVs to export.")
      .Expect("2 item(s) added.")
      .Expect("1 item(s) added.")
      .Expect("The BULKROW files were generated in the directory")
      .Expect("Transfer file  XY0042C.cab\ngenerated successfully.");
  // What the transfer library's own window showed, and the export dialog
  // while it was open.
  std::string transferTitle, transferFile;
  bool exportEnabled = true;
  panelry_test::OnNextModal([&](Dialog& d) {
    // Closed on every way out, a failed check included.
    struct Closer {
      Dialog& d;
      ~Closer() {
        if (d.isVisible() && !arrabel::testing::ClickOn(d, kClose)) d.reject();
      }
    } closer{d};
    EXPECT_EQ(d.windowTitle().toStdString(), "Export");
    ASSERT_EQ(d.GetCount(kTypes), 2);
    EXPECT_EQ(d.GetString(kTypes, 0), "Calvexa RNA File (*.bulkrow) ");
    EXPECT_EQ(d.GetString(kTypes, 1), "Arrabel Export File (*.cab) ");
    EXPECT_EQ(d.GetCurSel(kTypes), 1);
    auto* available = d.ItemAs<hostrel::CSSDBGrid>(kAvailable);
    ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return available->GetRows() == 2; })) << available->GetRows();
    EXPECT_EQ(hostrel::GetColText(available, 0, 2), "Human 10K");
    EXPECT_EQ(hostrel::GetColText(available, 1, 4), "");
    EXPECT_EQ(d.ItemText(kCount), "0");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kExport));  // the empty list
    // A search that chose nothing.
    panelry_test::OnNextModal(
        [](Dialog& search) { EXPECT_TRUE(arrabel::testing::ClickOn(search, platform::IDCANCEL)); }, &d);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kFind));
    EXPECT_EQ(d.ItemText(kCount), "0");
    Select(d, kAvailable, {0, 1});
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kAdd));
    EXPECT_EQ(d.ItemText(kCount), "2");
    Select(d, kAvailable, {0});
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kAdd));  // the same slide again
    EXPECT_EQ(d.ItemText(kCount), "3");
    Select(d, kList, {2});
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kRemove));
    EXPECT_EQ(d.ItemText(kCount), "2");

    ASSERT_TRUE(arrabel::testing::PickIndex(d, kTypes, 0));
    panelry_test::OnNextModal(
        [](Dialog& name) {
          EXPECT_TRUE(arrabel::testing::TypeOver(name, 1000, "From the dialog"));
          EXPECT_TRUE(arrabel::testing::ClickOn(name, platform::IDOK));
        },
        &d);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kExport));
    EXPECT_TRUE(d.isEnabled());

    // A slide whose barcode is longer than the package's field: no search
    // finds one, so the row is put into the list behind the user's back.
    hostrel::SSAddItem(d.ItemAs<hostrel::CSSDBGrid>(kList), "7\tABCDEFGHIJKLMNOPQRST\t\t\t\t", -1);
    ASSERT_TRUE(arrabel::testing::PickIndex(d, kTypes, 1));
    panelry_test::OnNextModal(
        [&](Dialog& transfer) {
          transferTitle = transfer.windowTitle().toStdString();
          transferFile = transfer.ItemText(transfer::CTransferDlg::IDC_FILE_NAME);
          exportEnabled = d.isEnabled();
          EXPECT_TRUE(arrabel::testing::ClickOn(transfer, transfer::CTransferDlg::IDC_START));
          if (transfer.isVisible()) {
            EXPECT_TRUE(arrabel::testing::ClickOn(transfer, platform::IDOK));
          }
        },
        &d);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, kExport));
    arrabel::testing::SaveScreenshot(d, "export_dialog");
    EXPECT_EQ(hostrel::GetColText(d.ItemAs<hostrel::CSSDBGrid>(kList), 2, 0), "7");  // the list is kept
  });
  EXPECT_EQ(entry(), 1);
  EXPECT_EQ(Sql("SELECT string_agg(d.KivID::text, ',' ORDER BY d.KivID) FROM Cust01.tblBULKROWExportDtls d JOIN "
                "Cust01.tblBULKROWExport e ON e.ExportID = d.ExportID WHERE e.ExperimentName = 'From the dialog'"),
            "1,2");
  EXPECT_EQ(boxes.Shown().at(0).caption, "Export");
  EXPECT_EQ(transferTitle, "Export Database to File");
  EXPECT_EQ(transferFile, "XY0042C.cab");
  EXPECT_FALSE(exportEnabled);
  // The package: booked under its number, its data file carrying the chosen
  // slides that exist.
  EXPECT_EQ(Sql("SELECT TransferId || '|' || Filename FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY' AND "
                "Filename IS NOT NULL"),
            "42|XY0042C.cab");
  // Every chosen object was requested, the overlong barcode cut to the
  // request's 19 characters.
  EXPECT_EQ(Sql("SELECT string_agg(TransferID || ' ' || CustomerID || ' ' || ObjectType || ' ' || ObjectID || ' ' ||"
                " Barcode, ',' ORDER BY ObjectID) FROM public.export_dialog_items"),
            "42 XY 2 1 K0001,42 XY 2 2 K0002,42 XY 2 7 ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblDBTransferItems WHERE CustomerId = 'XY'"), "0");
  const fs::path cabinet = DataRoot() / "Transfer" / "XY0042C.cab";
  std::string listed;
  ASSERT_EQ(arrabel::testing::RunProgram({"gcab", "-l", cabinet.string()}, &listed), 0) << listed;
  // One line a member: its name, then its size, date and attributes.
  std::vector<std::string> members;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) members.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(members, (std::vector<std::string>{"Transfer\\XY0042C.dat", "Analysis\\K0001.PAR", "Analysis\\K0002.PAR",
                                               "QC\\QCK0001.PDF", "QC\\QCK0002.PDF"}))
      << listed;
  const fs::path out = platform::TempDirectory() / "export-dialog-cab";
  fs::remove_all(out);
  fs::create_directories(out);
  ASSERT_EQ(arrabel::testing::RunProgram({"gcab", "-x", "-C", out.string(), cabinet.string()}), 0);
  std::stringstream dat;
  dat << std::ifstream(out / "Transfer" / "XY0042C.dat").rdbuf();
  const std::string text = dat.str();
  EXPECT_NE(text.find("// Customer ID: XY"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1\t'K0001'\t10\t1\t2\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\n2\t'K0002'\t10\t2\tnull\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("ABCDEFGHIJKLMNOPQRS"), std::string::npos) << text;
  std::stringstream analysis;
  analysis << std::ifstream(out / "Analysis" / "K0002.PAR").rdbuf();
  EXPECT_EQ(analysis.str(), "analysis of K0002");
}

}  // namespace
