// What the gene window's two heavy paths cost beside plain ODBC in the same
// run, on a hierarchy of 500 nodes holding 50,000 gene assignments:
//  - the root listed with "Show subfolder contents" (the subtree's ids read,
//    then the gene list loaded to its last row) against a plain loop that
//    fetches the same two statements, translated before its clock;
//  - a node's 5,000 genes saved (its own connection, the transaction, the
//    stamp) against the same INSERTs, written in the server's language
//    before the clock, sent one round trip each inside one transaction.
// Each plain loop runs on a connection of the driver manager's own, made
// before its clock, with nothing of the system in what it times.
// Medians of alternating turns; exits 77 on a busy machine.

#include <QApplication>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/GeneStore.h"
#include "hierarchy/hierarchy/GeneTreeDlg.h"
#include "hierarchy/hierarchy/Library.h"
#include "navigator/bench/NavigatorBench.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

using navigator::bench::Clock;
using navigator::bench::Median;
using navigator::bench::Since;

constexpr int kRuns = 11;
constexpr int kGenes = 50000;
constexpr int kSaved = 5000;
// Measured over 3 runs: 0.95 to 1.2; the limit is a quarter past the worst.
constexpr double kListLimit = 1.6;
// Measured over 3 runs: 0.22 to 0.32; the limit is a quarter past the worst.
constexpr double kSaveLimit = 0.4;

// Ten root children with 49 children each (500 nodes); the genes spread over
// the 490 leaves; node 9999 of a second tree stays empty for the save.
std::string Fixture() {
  const std::string n = std::to_string(kGenes);
  return R"(
DELETE FROM cust01.tblGeneTree; DELETE FROM cust01.tblGeneTreeNode; DELETE FROM cust01.tblGeneTreeNodeDtls;
DELETE FROM cust01.tblGeneTreeStats; DELETE FROM cust01.tblGeneTreeNodeStats; DELETE FROM cust01.tblGene;
DELETE FROM cust01.tblCloneSource;
INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (1, 'IMAGE'), (2, 'Incyte');
INSERT INTO cust01.tblGeneTree (NumericId, Type, Name, MaxDepth) VALUES (1, '1', 'Bench', 4), (2, '2', 'Saved', 4);
INSERT INTO cust01.tblGeneTreeStats (NumericID, UpdatedBy, UpdatedTime, Tag)
  VALUES (1, 1, localtimestamp(3), 0), (2, 1, localtimestamp(3), 0);
INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description)
  SELECT r, '1.' || r || '.0.0.0', 1, '1' || lpad(r::text, 2, '0'), 'Folder ' || r FROM generate_series(1, 10) r;
INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description)
  SELECT 100 + (r - 1) * 49 + c, '1.' || r || '.' || c || '.0.0', 1,
         '1' || lpad(r::text, 2, '0') || '.' || lpad(c::text, 3, '0'), 'Leaf ' || r || '.' || c
  FROM generate_series(1, 10) r, generate_series(1, 49) c;
INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description)
  VALUES (9999, '2.1.0.0.0', 2, '201', 'Saved');
INSERT INTO cust01.tblGeneTreeNodeStats (NumericID, UpdatedBy, UpdatedTime, Tag)
  SELECT NumericId, 1, localtimestamp(3), 0 FROM cust01.tblGeneTreeNode;
INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID)
  SELECT g, 'Gene ' || g, 'C' || g, 1 + g % 2 FROM generate_series(1, )" +
         n + R"() g;
INSERT INTO cust01.tblGeneTreeNodeDtls (NodeId, GeneId) SELECT 101 + g % 490, g FROM generate_series(1, )" +
         n +
         R"() g;
ANALYZE;
)";
}

// Fetches every column of every row of the statements as text, on a plain
// connection made before the caller's clock; the first statement's ids make
// the second's list.
long PlainFetch(SQLHDBC dbc, const std::string& idsSql, const std::string& genesSqlHead,
                const std::string& genesSqlTail) {
  std::string ids;
  {
    const arrabel::testing::PlainStatement stmt(dbc);
    if (!stmt || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), idsSql))) return -1;
    char cell[64];
    SQLLEN ind = 0;
    SQLBindCol(stmt.get(), 1, SQL_C_CHAR, cell, sizeof cell, &ind);
    while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
      if (!ids.empty()) ids += ",";
      ids += cell;
    }
  }
  const arrabel::testing::PlainStatement stmt(dbc);
  if (!stmt || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), genesSqlHead + ids + genesSqlTail)))
    return -1;
  char cells[5][256];
  SQLLEN ind[5];
  for (SQLUSMALLINT c = 0; c < 5; ++c) SQLBindCol(stmt.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &ind[c]);
  long rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) ++rows;
  return rows;
}

// The same gene save as single statements in the server's own language,
// written before the clock: the delete, then one INSERT per gene.
std::vector<std::string> SaveStatements(const std::vector<long>& genes) {
  std::vector<std::string> texts = {"DELETE FROM cust01.tblGeneTreeNodeDtls WHERE NodeId = 9999"};
  for (long gene : genes)
    texts.push_back("INSERT INTO cust01.tblGeneTreeNodeDtls (NodeId, GeneId) VALUES (9999, " + std::to_string(gene) +
                    ")");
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
    const std::string idsSql =
        shared::FormatSQL("SELECT NumericId FROM &1.tblGeneTreeNode WHERE FullNodeLabel LIKE '1%' ", databases);
    const std::string marker = "@IDS@";
    const std::string genesSql = shared::FormatSQL(hierarchy::NodeGenesSql(marker, false), databases);
    // The plain fetch's texts in the server's language, the id list's place
    // kept by a number that the translation leaves as it is.
    const std::string place = "1234567890";
    const std::string plainIdsSql = arrabel::testing::ServerText(idsSql);
    const std::string plainGenesSql = arrabel::testing::ServerText(
        genesSql.substr(0, genesSql.find(marker)) + place + genesSql.substr(genesSql.find(marker) + marker.size()));
    const std::string head = plainGenesSql.substr(0, plainGenesSql.find(place));
    const std::string tail = plainGenesSql.substr(plainGenesSql.find(place) + place.size());

    auto* dlg = new hierarchy::GeneTreeDlg(nullptr, 0, 0, 0);
    dlg->resize(900, 600);
    dlg->show();
    QApplication::processEvents();
    dlg->PickHierarchyRow(dlg->HierarchyRow(1));
    bool ok = dlg->TreeControl()->topLevelItemCount() == 1;

    std::vector<double> listed, fetched, saved, single;
    for (int run = 0; run < kRuns && ok; ++run) {
      if (dlg->IsItemChecked(hierarchy::gene::IDC_SUBFOLDERS)) dlg->ClickItem(hierarchy::gene::IDC_SUBFOLDERS);
      auto t0 = Clock::now();
      dlg->ClickItem(hierarchy::gene::IDC_SUBFOLDERS);
      dlg->GeneResults().WaitForDoneEvent();
      listed.push_back(Since(t0));
      ok = ok && dlg->GeneResults().NumRows() == kGenes;
      QApplication::processEvents();
      {
        const arrabel::testing::PlainConnection dbc;
        t0 = Clock::now();
        ok = ok && dbc && PlainFetch(dbc.get(), plainIdsSql, head, tail) == kGenes;
        fetched.push_back(Since(t0));
      }
    }

    std::vector<long> genes;
    for (int i = 1; i <= kSaved; ++i) genes.push_back(i);
    const std::vector<std::string> saveTexts = SaveStatements(genes);
    hierarchy::SGeneTreeNode node;
    node.NumericId = 9999;
    node.TreeID = 2;
    node.FullNodeLabel = "201";
    ledgerin::GetTimestamp(databases, hierarchy::kGeneNodeStats, "9999", node.Timestamp);
    for (int run = 0; run < kRuns && ok; ++run) {
      auto t0 = Clock::now();
      ok = ok && hierarchy::SaveNodeGenes(node, genes) == 1;
      saved.push_back(Since(t0));
      const arrabel::testing::PlainConnection dbc;
      t0 = Clock::now();
      ok = ok && dbc && PlainSave(dbc.get(), saveTexts);
      single.push_back(Since(t0));
    }

    if (!ok) {
      std::printf("the benchmark's runs did not complete\n");
    } else {
      const double listRatio = Median(listed) / Median(fetched);
      const double saveRatio = Median(saved) / Median(single);
      std::printf("root with subfolders: %.1f ms, plain fetch %.1f ms: %.2f times (limit %.1f)\n", Median(listed),
                  Median(fetched), listRatio, kListLimit);
      std::printf("5,000 genes saved: %.1f ms, single INSERTs %.1f ms: %.2f times (limit %.1f)\n", Median(saved),
                  Median(single), saveRatio, kSaveLimit);
      const bool listHolds =
          arrabel::testing::AtMost("root with subfolders, times a plain fetch", listRatio, kListLimit);
      const bool saveHolds = arrabel::testing::AtMost("5,000 genes saved, times single INSERTs", saveRatio, kSaveLimit);
      result = listHolds && saveHolds ? 0 : 1;
    }
    dlg->SetModified(0);
    dlg->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
