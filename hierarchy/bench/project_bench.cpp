// What the project window's two heavy paths cost beside plain ODBC in the
// same run, on a hierarchy of 300 nodes holding 30,000 members (10,000 of
// each kind):
//  - the root listed with "Show subfolder contents" (the three member
//    statements read, 30,000 items made and shown) against a plain loop
//    that fetches the same three statements, translated before its clock;
//  - a node's 5,000 members saved (its own connection, the transaction, the
//    stamp) against the same INSERTs, written in the server's language
//    before the clock, sent one round trip each inside one transaction.
// Each plain loop runs on a connection of the driver manager's own, made
// before its clock, with nothing of the system in what it times.
// The median of each turn's own ratio over alternating turns (both sides of
// a turn meet the same load); exits 77 on a busy machine.

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/Library.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "navigator/bench/NavigatorBench.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

using navigator::bench::Clock;
using navigator::bench::Since;

constexpr int kRuns = 15;
constexpr int kPerKind = 10000;
constexpr int kSaved = 5000;
// Measured over 3 runs: 1.1 to 1.2; the limit is a quarter past the worst.
constexpr double kListLimit = 1.5;
// Measured over 3 runs: 0.27 to 0.29; the limit is a quarter past the worst.
constexpr double kSaveLimit = 0.37;

// Ten root children with 29 children each; the members spread over the 290
// leaves; node 9999 (A11) stays empty for the save.
std::string Fixture() {
  const std::string n = std::to_string(kPerKind);
  return R"(
INSERT INTO cust01.tblObjectTree (NumericID, Type, Name, MaxDepth, Shared) VALUES (1, 'A', 'Bench', 8, 1);
INSERT INTO cust01.tblObjectTreeStats (NumericID, UpdatedBy, UpdatedTime, Tag) VALUES (1, 1, localtimestamp(3), 0);
INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode)
  SELECT r, 'A.' || r, 1, 'A' || lpad(r::text, 2, '0'), 'Folder ' || r, 'N' || r FROM generate_series(1, 10) r;
INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode)
  SELECT 100 + (r - 1) * 29 + c, 'A.' || r || '.' || c, 1, 'A' || lpad(r::text, 2, '0') || '.' || lpad(c::text, 3, '0'),
         'Leaf ' || r || '.' || c, 'L' || (100 + (r - 1) * 29 + c)
  FROM generate_series(1, 10) r, generate_series(1, 29) c;
INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode)
  VALUES (9999, 'B.1', 2, 'B01', 'Saved', 'S9999');
INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, UpdatedBy, UpdatedTime, Tag)
  SELECT NumericId, 1, localtimestamp(3), 0 FROM cust01.tblObjectTreeNode;
INSERT INTO cust01.tblPlate (NumericID, Name, Barcode) SELECT g, 'Plate ' || g, 'PL' || g FROM generate_series(1, )" +
         n + R"() g;
INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel)
  SELECT g, 'PR' || g, 'Sample ' || g, CASE WHEN g % 2 = 0 THEN 'Cy3' ELSE 'Cy5' END FROM generate_series(1, )" +
         n + R"() g;
INSERT INTO cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID)
  SELECT g, 'KV' || g, g, CASE WHEN g % 3 = 0 THEN NULL ELSE 1 + g % )" +
         n + R"( END FROM generate_series(1, )" + n + R"() g;
INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectID, ObjectType)
  SELECT 101 + g % 290, g, t FROM generate_series(1, )" +
         n + R"() g, generate_series(1, 3) t;
ANALYZE;
)";
}

// Fetches every column of every row of the statements as text, on a plain
// connection made before the caller's clock.
long PlainFetch(SQLHDBC dbc, const std::vector<std::string>& statements) {
  long rows = 0;
  for (const std::string& sql : statements) {
    const arrabel::testing::PlainStatement stmt(dbc);
    if (!stmt || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), sql))) return -1;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt.get(), &columns);
    char cells[8][256];
    SQLLEN ind[8];
    for (SQLUSMALLINT c = 0; c < columns && c < 8; ++c)
      SQLBindCol(stmt.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &ind[c]);
    while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) ++rows;
  }
  return rows;
}

// The same member save as single statements in the server's own language,
// written before the clock: the delete, then one INSERT per member.
std::vector<std::string> SaveStatements(const std::vector<hierarchy::MemberKey>& members) {
  std::vector<std::string> texts = {"DELETE FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 9999"};
  for (const auto& m : members)
    texts.push_back("INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectId, ObjectType) VALUES (9999, " +
                    std::to_string(m.objectId) + ", " + std::to_string(m.objectType) + ")");
  return texts;
}

// Sends them one round trip each inside one transaction on a plain
// connection, and commits.
bool PlainSave(SQLHDBC dbc, const std::vector<std::string>& texts) {
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  bool ok = true;
  for (const std::string& text : texts) {
    const arrabel::testing::PlainStatement stmt(dbc);
    if (!(ok = stmt && SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), text)))) break;
  }
  ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK)) && ok;
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  return ok;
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
    hierarchy::SetDialogLibraryModule("HierarchyBenchPanelry");
    hierarchy::StartLibrary();
    std::string databases;
    ledgerin::GetDatabaseName(databases);
    // The plain fetch's statements in the server's language.
    const std::vector<std::string> statements = {
        arrabel::testing::ServerText(shared::FormatSQL(hierarchy::SampleMembersSql("A"), databases)),
        arrabel::testing::ServerText(shared::FormatSQL(hierarchy::PlateMembersSql("A"), databases)),
        arrabel::testing::ServerText(shared::FormatSQL(hierarchy::SlideMembersSql("A"), databases))};

    auto* dlg = new hierarchy::TreeDlg(nullptr, 0, 0);
    dlg->resize(800, 560);
    dlg->show();
    QApplication::processEvents();
    dlg->ChooseHierarchyRow(dlg->HierarchyRow(1));
    bool ok = dlg->RootItem() && dlg->TreeControl()->topLevelItemCount() == 1;

    double listed = 0, fetched = 0, listRatio = 0;
    ok = ok && arrabel::testing::AlternatingRatio(
                   kRuns,
                   [&] {
                     if (dlg->IsItemChecked(hierarchy::IDC_SUBFOLDERS)) dlg->ClickItem(hierarchy::IDC_SUBFOLDERS);
                     const auto t0 = Clock::now();
                     dlg->ClickItem(hierarchy::IDC_SUBFOLDERS);
                     QApplication::processEvents();
                     const double ms = Since(t0);
                     return dlg->List()->Model().Count() == 3 * kPerKind ? ms : -1.0;
                   },
                   [&] {
                     const arrabel::testing::PlainConnection dbc;
                     const auto t0 = Clock::now();
                     return dbc && PlainFetch(dbc.get(), statements) == 3 * kPerKind ? Since(t0) : -1.0;
                   },
                   listed, fetched, listRatio);

    std::vector<hierarchy::MemberKey> members;
    for (int i = 1; i <= kSaved; ++i) members.push_back({i, 1 + i % 3});
    const std::vector<std::string> saveTexts = SaveStatements(members);
    hierarchy::SObjectTreeNode node;
    node.NumericId = 9999;
    node.TreeId = 2;
    ledgerin::GetTimestamp(databases, hierarchy::kNodeStats, "9999", node.Stamp);
    double saved = 0, single = 0, saveRatio = 0;
    ok = ok && arrabel::testing::AlternatingRatio(
                   kRuns,
                   [&] {
                     const auto t0 = Clock::now();
                     return hierarchy::ControlsToDB(node, members) == 1 ? Since(t0) : -1.0;
                   },
                   [&] {
                     const arrabel::testing::PlainConnection dbc;
                     const auto t0 = Clock::now();
                     return dbc && PlainSave(dbc.get(), saveTexts) ? Since(t0) : -1.0;
                   },
                   saved, single, saveRatio);

    if (!ok) {
      std::printf("the benchmark's runs did not complete\n");
    } else {
      std::printf("root with subfolders: %.1f ms, plain fetch %.1f ms: %.2f times (limit %.1f)\n", listed, fetched,
                  listRatio, kListLimit);
      std::printf("5,000 members saved: %.1f ms, single INSERTs %.1f ms: %.2f times (limit %.1f)\n", saved, single,
                  saveRatio, kSaveLimit);
      const bool listHolds =
          arrabel::testing::AtMost("root with subfolders, times a plain fetch", listRatio, kListLimit);
      const bool saveHolds =
          arrabel::testing::AtMost("5,000 members saved, times single INSERTs", saveRatio, kSaveLimit);
      result = listHolds && saveHolds ? 0 : 1;
    }
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
