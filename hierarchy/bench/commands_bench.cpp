// What two of the project window's commands cost beside the plain work in
// the same run:
//  - pasting 10,000 objects, half of them listed already, into a node that
//    lists 10,000, against adding the 5,000 new ones to the same list with
//    no check, in one insertion;
//  - "Add KIVs From File..." of 2,000 barcodes against the same
//    slide-by-barcode statement run once per barcode on one connection.
// The median of each turn's own ratio over alternating turns (both sides of
// a turn meet the same load); exits 77 on a busy machine.

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "hierarchy/hierarchy/Library.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "navigator/bench/NavigatorBench.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

using navigator::bench::Clock;
using navigator::bench::Since;
namespace odbc = platform::odbc;

constexpr int kRuns = 25;
constexpr int kListed = 10000;
constexpr int kBarcodes = 2000;
// Measured over 3 runs: 1.1 to 1.2; the limit is a quarter past the worst.
constexpr double kPasteLimit = 1.5;
// Measured over 3 runs: 1 to 1.1; the limit is a quarter past the worst.
constexpr double kFileLimit = 1.4;

// Tree 1: A01 lists plates 1-10,000, A02 plates 5,001-15,000, A03 is empty
// for the barcode file; 2,000 slides with eight-character barcodes.
std::string Fixture() {
  return R"(
INSERT INTO cust01.tblObjectTree (NumericID, Type, Name, MaxDepth, Shared) VALUES (1, 'A', 'Bench', 8, 1);
INSERT INTO cust01.tblObjectTreeStats (NumericID, UpdatedBy, UpdatedTime, Tag) VALUES (1, 1, localtimestamp(3), 0);
INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode)
  SELECT r, 'A.' || r, 1, 'A' || lpad(r::text, 2, '0'), 'Folder ' || r, 'N' || r FROM generate_series(1, 3) r;
INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, UpdatedBy, UpdatedTime, Tag)
  SELECT NumericId, 1, localtimestamp(3), 0 FROM cust01.tblObjectTreeNode;
INSERT INTO cust01.tblPlate (NumericID, Name, Barcode) SELECT g, 'Plate ' || g, 'PL' || g FROM generate_series(1, 15000) g;
INSERT INTO cust01.tblKIV (NumericID, Barcode) SELECT g, 'KV' || lpad(g::text, 6, '0') FROM generate_series(1, 2000) g;
INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectID, ObjectType) SELECT 1, g, 1 FROM generate_series(1, 10000) g;
INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectID, ObjectType) SELECT 2, g, 1 FROM generate_series(5001, 15000) g;
ANALYZE;
)";
}

// Questions answered No, everything else OK: the file's samples are not wanted.
class Answers : public platform::MessageBoxService {
 public:
  int Show(const std::string&, const std::string&, unsigned style) override {
    return (style & 0xF) == platform::MB_YESNO ? platform::IDNO : platform::IDOK;
  }
};

class Chooser : public platform::FileDialogService {
 public:
  explicit Chooser(std::string path) : path_(std::move(path)) {}
  bool Show(const platform::FileDialogRequest&, std::string* path) override {
    *path = path_;
    return true;
  }

 private:
  std::string path_;
};

// The statement of the command once per barcode on one connection.
bool PlainLookUps(const std::vector<std::string>& barcodes, const std::string& databases) {
  shared::CDatabase db;
  if (!db.OpenEx(arrabel::testing::ConnectString())) return false;
  for (const std::string& barcode : barcodes) {
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL(hierarchy::SlideByBarcodeSql(barcode), databases)) ||
        rs.IsEOF())
      return false;
    std::string id, code, p1, p2;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, code);
    rs.GetFieldValue(short{2}, p1);
    rs.GetFieldValue(short{3}, p2);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  {
    navigator::bench::LogOnToCust01();
    arrabel::testing::Psql(Fixture());
    arrabel::testing::Psql(
        "DELETE FROM kivconfig.tblObjects WHERE NumericID IN (4961, 4962);"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES"
        " (4961, 'Write Access', 2), (4962, 'Edit Project Hierarchy', 2);"
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7; INSERT INTO kivconfig.tblPrivileges SELECT 7, NumericID "
        "FROM kivconfig.tblObjects WHERE ObjectName IN ('Write Access', 'Edit Project Hierarchy');"
        "INSERT INTO cust01.tblProjectPrivilege VALUES (1, 7, 3);");
    platform::SetMessageBoxService(std::make_shared<Answers>());
    hierarchy::SetDialogLibraryModule("HierarchyBenchPanelry");
    hierarchy::StartLibrary();
    std::string databases;
    ledgerin::GetDatabaseName(databases);
    std::vector<std::string> barcodes;
    const auto file = platform::TempDirectory() / "bench-barcodes.txt";
    {
      std::ofstream out(file);
      for (int g = 1; g <= kBarcodes; ++g) {
        char code[16];
        std::snprintf(code, sizeof code, "KV%06d", g);
        barcodes.push_back(code);
        out << code << "\n";
      }
    }
    platform::SetFileDialogService(std::make_shared<Chooser>(file.string()));

    auto* dlg = new hierarchy::TreeDlg(nullptr, 0, 0);
    dlg->resize(800, 560);
    dlg->show();
    QApplication::processEvents();
    dlg->ChooseHierarchyRow(dlg->HierarchyRow(1));
    // Through the root, so that the node's list is read again each time.
    auto select = [&](int node) {
      dlg->SetModified(0);
      dlg->TreeControl()->setCurrentItem(dlg->RootItem());
      dlg->SetModified(0);
      dlg->TreeControl()->setCurrentItem(dlg->ItemOf(node));
      QApplication::processEvents();
      dlg->SetPane(hierarchy::kListPane);
    };
    select(2);
    bool ok = dlg->List()->Model().Count() == kListed;
    // All rows in one selection, as a shift-click makes it: row by row, each
    // change of the selection counts the selected rows again.
    if (ok)
      dlg->List()->Selection()->select(
          QItemSelection(dlg->List()->Model().index(0, 0), dlg->List()->Model().index(kListed - 1, 0)),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dlg->CopyItems();
    ok = ok && dlg->ObjectClipboard().size() == static_cast<std::size_t>(kListed);
    const std::vector<hierarchy::SMemberItem> fresh(
        ok ? dlg->ObjectClipboard().begin() + kListed / 2 : dlg->ObjectClipboard().end(), dlg->ObjectClipboard().end());

    double pasted = 0, added = 0, pasteRatio = 0;
    ok = ok && arrabel::testing::AlternatingRatio(
                   kRuns,
                   [&] {
                     select(1);
                     const auto t0 = Clock::now();
                     dlg->Paste();
                     QApplication::processEvents();
                     const double ms = Since(t0);
                     return dlg->List()->Model().Count() == kListed + kListed / 2 ? ms : -1.0;
                   },
                   [&] {
                     select(1);
                     const auto t0 = Clock::now();
                     dlg->List()->Model().InsertAll(fresh, false);
                     QApplication::processEvents();
                     const double ms = Since(t0);
                     return dlg->List()->Model().Count() == kListed + kListed / 2 ? ms : -1.0;
                   },
                   pasted, added, pasteRatio);
    double fromFile = 0, plain = 0, fileRatio = 0;
    ok = ok && arrabel::testing::AlternatingRatio(
                   kRuns,
                   [&] {
                     select(3);
                     const auto t0 = Clock::now();
                     dlg->AddSlidesFromFile();
                     QApplication::processEvents();
                     const double ms = Since(t0);
                     return dlg->List()->Model().Count() == kBarcodes ? ms : -1.0;
                   },
                   [&] {
                     const auto t0 = Clock::now();
                     return PlainLookUps(barcodes, databases) ? Since(t0) : -1.0;
                   },
                   fromFile, plain, fileRatio);

    if (!ok) {
      std::printf("the benchmark's runs did not complete\n");
    } else {
      std::printf(
          "paste of 10,000 (5,000 new) into 10,000: %.1f ms, 5,000 added unchecked %.1f ms: %.2f times (limit "
          "%.1f)\n",
          pasted, added, pasteRatio, kPasteLimit);
      std::printf("2,000 barcodes from a file: %.1f ms, the look-ups alone %.1f ms: %.2f times (limit %.1f)\n",
                  fromFile, plain, fileRatio, kFileLimit);
      const bool pasteHolds =
          arrabel::testing::AtMost("paste into the gene list, times adding unchecked", pasteRatio, kPasteLimit);
      const bool fileHolds =
          arrabel::testing::AtMost("barcodes from a file, times the look-ups alone", fileRatio, kFileLimit);
      result = pasteHolds && fileHolds ? 0 : 1;
    }
    dlg->SetModified(0);
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  arrabel::testing::TearDownDatabase();
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  return result;
}
