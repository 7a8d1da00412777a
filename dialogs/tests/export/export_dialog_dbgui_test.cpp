// The export dialog offscreen over the harness's server: the empty list, the
// count after Find, Add and Remove, the chosen slides reaching the real bulk
// export, and the transfer package's list at a recording stand-in of the
// transfer library's CreateExportFile.

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <list>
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
#include "transfer/Transfer.h"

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

// What the stand-in of the transfer library was handed.
struct Recorded {
  int calls = 0;
  transfer::DBInfo info;
  int flag = 0;
  std::vector<std::string> objects;  // "type id barcode"
  bool dialogEnabled = true;
} recorded;

int RecordingCreateExportFile(const transfer::DBInfo& info, int flag, std::list<transfer::ExportData*>* objects) {
  ++recorded.calls;
  recorded.info = info;
  recorded.flag = flag;
  if (QWidget* modal = QApplication::activeModalWidget()) recorded.dialogEnabled = modal->isEnabled();
  for (const transfer::ExportData* o : *objects)
    recorded.objects.push_back(std::to_string(o->ObjectType) + " " + std::to_string(o->ObjectID) + " " + o->Barcode);
  return 1;
}

fs::path DataRoot() { return platform::ArrabelRoot() / "export-data"; }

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
    fs::create_directories(DataRoot() / "Transfer");
    Sql("INSERT INTO Cust01.tblBatchType (NumericID, Name) VALUES (5, 'Human 10K');"
        "INSERT INTO Cust01.tblBatch (NumericID, Barcode, BatchTypeID, NumKIVs) VALUES (10, 'B10', 5, 2);"
        "INSERT INTO Cust01.tblProbe (NumericID, Barcode, Name) VALUES (1, 'P0001', 'Liver'), (2, 'P0002', 'Heart');"
        "INSERT INTO Cust01.tblKIV (NumericID, Barcode, BatchID, Probe1ID, Probe2ID) VALUES"
        " (1, 'K0001', 10, 1, 2), (2, 'K0002', 10, 2, NULL);");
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
  platform::RegisterExport("Transfer", "CreateExportFile", platform::AsExport(&RecordingCreateExportFile));
  BoxScript boxes;
  boxes.Expect("Please select one or more KIVs to export.")
      .Expect("2 item(s) added.")
      .Expect("1 item(s) added.")
      .Expect("The BULKROW files were generated in the directory");
  panelry_test::OnNextModal([&](Dialog& d) {
    // Closed on every way out, a failed check included.
    struct Closer {
      Dialog& d;
      ~Closer() {
        if (d.isVisible()) d.ClickItem(kClose);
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
    d.ClickItem(kExport);  // the empty list
    // A search that chose nothing.
    panelry_test::OnNextModal([](Dialog& search) { search.ClickItem(platform::IDCANCEL); }, &d);
    d.ClickItem(kFind);
    EXPECT_EQ(d.ItemText(kCount), "0");
    Select(d, kAvailable, {0, 1});
    d.ClickItem(kAdd);
    EXPECT_EQ(d.ItemText(kCount), "2");
    Select(d, kAvailable, {0});
    d.ClickItem(kAdd);  // the same slide again
    EXPECT_EQ(d.ItemText(kCount), "3");
    Select(d, kList, {2});
    d.ClickItem(kRemove);
    EXPECT_EQ(d.ItemText(kCount), "2");

    d.SetCurSel(kTypes, 0);
    panelry_test::OnNextModal(
        [](Dialog& name) {
          name.SetItemText(1000, "From the dialog");
          name.ClickItem(platform::IDOK);
        },
        &d);
    d.ClickItem(kExport);
    EXPECT_TRUE(d.isEnabled());

    // A slide whose barcode is longer than the package's field.
    hostrel::SSAddItem(d.ItemAs<hostrel::CSSDBGrid>(kList), "7\tABCDEFGHIJKLMNOPQRST\t\t\t\t", -1);
    d.SetCurSel(kTypes, 1);
    d.ClickItem(kExport);
    arrabel::testing::SaveScreenshot(d, "export_dialog");
    EXPECT_EQ(hostrel::GetColText(d.ItemAs<hostrel::CSSDBGrid>(kList), 2, 0), "7");  // the list is kept
  });
  EXPECT_EQ(entry(), 1);
  EXPECT_EQ(Sql("SELECT string_agg(d.KivID::text, ',' ORDER BY d.KivID) FROM Cust01.tblBULKROWExportDtls d JOIN "
                "Cust01.tblBULKROWExport e ON e.ExportID = d.ExportID WHERE e.ExperimentName = 'From the dialog'"),
            "1,2");
  EXPECT_EQ(boxes.Shown().at(0).caption, "Export");
  ASSERT_EQ(recorded.calls, 1);
  EXPECT_EQ(recorded.flag, 1);
  EXPECT_FALSE(recorded.dialogEnabled);
  EXPECT_EQ(recorded.info.dataSource, arrabel::testing::Dsn());
  EXPECT_EQ(recorded.info.database, "Cust01");
  EXPECT_EQ(recorded.info.user, arrabel::testing::TheServer().user);
  EXPECT_EQ(recorded.info.customerId, "XY");
  EXPECT_EQ(recorded.info.dataPath, DataRoot().string());
  EXPECT_EQ(recorded.info.version, "");
  EXPECT_EQ(recorded.objects, (std::vector<std::string>{"2 1 K0001", "2 2 K0002", "2 7 ABCDEFGHIJKLMNOPQRS"}));
}

}  // namespace
