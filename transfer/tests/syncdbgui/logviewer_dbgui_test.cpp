// The log viewer at the exporting site: a log sent back by the importing
// site, its statistics and row pages, and Process Log on the exporting rows.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "dialogs/tests/support/Modal.h"
#include "testing/TestingUi.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/Import.h"
#include "transfer/transfer/LogViewer.h"
#include "transfer/transfer/Routines.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::Psql;
using transfer_testing::FixtureInfo;
using transfer_testing::FixtureSql;
using transfer_testing::FreshFolder;
using transfer_testing::ReadAll;
using transfer_testing::Value;
using transfer_testing::WriteAll;
using V = CLogViewerDlg;

// Entries come back in the order the list box shows them. The sorting check relies on that, and so
// does the later click on row 2, which must land on tblWell.
std::vector<std::string> Lines(const V& viewer, int id) {
  std::vector<std::string> out;
  for (int n = 0; n < viewer.GetCount(id); ++n) out.push_back(viewer.GetString(id, n));
  return out;
}

// The first column of each row shown, and the key column.
std::vector<std::string> Shown(const V& viewer, int column = 1) {
  std::vector<std::string> out;
  // The list holds items for the page on view alone, so the result is at most one page long and
  // its front is the row scrolled to the top.
  QTreeWidget* list = viewer.RowList()->List();
  for (int n = 0; n < list->topLevelItemCount(); ++n) out.push_back(list->topLevelItem(n)->text(column).toStdString());
  return out;
}

// The log and the data file start with this same header. The row count is the caller's to keep in
// step with the body it appends: SetUp passes 253 for 2 wells, 250 genes and 1 plate.
std::string Header(const std::string& customerId, int rows) {
  return "// Quorvane database transfer log file\r\n// Date created: 12/16/2026\r\n// Created by: arrabel\r\n//\r\n"
         "// File Name: XY0009.cab\r\n// Customer ID: " +
         customerId + "\r\n// Transfer ID: 9\r\n// Database version: 2.7.0\r\n// Log file version: 2.2\r\n// Rows: " +
         std::to_string(rows) + "\r\n// Checksum: 0\r\n\r\n#\r\n";
}

// A log and its package of three tables in file order tblWell (two keys,
// two rows), tblGene (250 rows, every fifth one failed) and tblPlate (one
// duplicate); ids 1-250 of tblGene are Cust01's, tagged 2.
class LogViewerWorld : public ::testing::Test {
 protected:
  // Log lines carry a result but no key, and the data lines carry the keys, so the two files are
  // written table by table in the same order. The n-th result of a table belongs to its n-th data
  // row.
  void SetUp() override {
    folder = FreshFolder("viewer") / "Transfer";
    std::string log = Header("XY", 253), dat = Header("XY", 253);
    log += "<Cust01.tblWell>(WellId,PlateId)\r\n0\tInsert: Success\r\n-1\tInsert: Failure - refused\r\n";
    dat += "<Cust01.tblWell>{ WellId,PlateId,Tag }\r\n1\t7171\t-1\r\n2\t7171\t-1\r\n";
    log += "<Cust01.tblGene>(NumericID)\r\n";
    dat += "<Cust01.tblGene>{ NumericID,Name,Tag }\r\n";
    std::string genes;
    // Multiples of 5 fail, which gives ids 5, 10 up to 250: 50 failures and 200 successes. Log
    // line, data line and SQL values are made in one pass, so the three cannot drift apart.
    for (int id = 1; id <= 250; ++id) {
      log += id % 5 == 0 ? "-1\tInsert: Failure - refused\r\n" : "0\tInsert: Success\r\n";
      dat += std::to_string(id) + "\t'G" + std::to_string(id) + "'\t-1\r\n";
      // Builds one VALUES list, "(1, 'G1', 2),(2, 'G2', 2)" and so on; the comma goes before every
      // tuple but the first. The 2 is the tag that processing a log replaces.
      genes += (id > 1 ? "," : "") + ("(" + std::to_string(id) + ", 'G" + std::to_string(id) + "', 2)");
    }
    log += "<Cust01.tblPlate>(NumericID)\r\n0\tInsert: Success - Data Row Exists\r\n";
    dat += "<Cust01.tblPlate>{ NumericID,Name,Tag }\r\n7171\t'Plate one'\t-1\r\n";
    WriteAll(folder / "XY0009.log", log);
    WriteAll(folder / "XY0009.dat", dat);
    std::string why;
    ASSERT_TRUE(cabinet::Create((folder / "XY0009.cab").string(),
                                {{(folder / "XY0009.dat").string(), "Transfer\\XY0009.dat"}}, why));
    // With the loose data file gone, the keys can come from the cabinet alone.
    fs::remove(folder / "XY0009.dat");
    // The genes go in after the fixture's own SQL and in the same run, because they need the
    // tables and the schema it sets up.
    ASSERT_EQ(Psql(FixtureSql(2) +
                   "SET search_path = cust01, compat, public; INSERT INTO tblGene (NumericID, Name, Tag) VALUES " +
                   genes + ";"),
              0);
    info = FixtureInfo(folder.parent_path());
  }
  fs::path folder;
  DBInfo info;
};

TEST_F(LogViewerWorld, TablesSortedFailuresFirstAndPaged) {
  V viewer;
  viewer.SetLog((folder / "XY0009.log").string(), info);
  // Kept outside the check because the page size depends on the laid-out window. It is known only
  // while the dialog is open and is tested again after it has closed.
  int pageSize = 0;
  auto check = [&] {
    EXPECT_EQ(viewer.Title(), "Log Viewer.  File: XY0009.log");
    // The file order was tblWell, tblGene, tblPlate, so this order shows the sorting. A duplicate
    // counts as a success in a table's line: tblPlate has S=1 from its single "Data Row Exists"
    // row.
    EXPECT_EQ(Lines(viewer, V::IDC_TABLES),
              (std::vector<std::string>{"tblGene          S=200   F=50   ", "tblPlate         S=1     F=0    ",
                                        "tblWell          S=1     F=1    "}));
    // The totals keep duplicates apart, unlike the table lines: 200 genes and 1 well make 201
    // successes, the plate is the 1 duplicate, 50 genes and 1 well make 51 failures, and the three
    // add up to 253.
    EXPECT_EQ(viewer.ItemText(V::IDC_SUCCESS_TOTAL) + "/" + viewer.ItemText(V::IDC_DUPLICATE_TOTAL) + "/" +
                  viewer.ItemText(V::IDC_FAILURE_TOTAL) + "/" + viewer.ItemText(V::IDC_TOTAL),
              "201/1/51/253");
    EXPECT_EQ(viewer.ItemText(V::IDC_TABLE_LINE), "tblGene          S=200   F=50   ");
    CLogListCtrl* rows = viewer.RowList();
    pageSize = rows->ItemsPerPage();
    std::vector<std::string> shown = Shown(viewer);
    ASSERT_EQ(static_cast<int>(shown.size()), std::min(pageSize, 50));
    // The failures are on view without a click on their button, and the first failed gene is id 5.
    // For a table with one key, column 2 holds the outcome; with two keys it holds the second key.
    EXPECT_EQ(shown.front(), "5");
    EXPECT_EQ(Shown(viewer, 0).front(), "-1");
    EXPECT_EQ(Shown(viewer, 2).front(), "Failed");
    // Paging through the 50 failures with the mouse on the rows' scroll bar.
    QScrollBar& bar = *rows->Bar();
    const auto click = [&bar](QStyle::SubControl part) {
      return arrabel::testing::ClickAt(bar, arrabel::testing::ScrollBarPlace(bar, part));
    };
    // Each step starts where the one before left the bar, so their order matters. The failure at
    // index n, counted from 0, has id 5 * (n + 1). With a page of 20 rows, a page down puts index
    // 20 on top (105), the up arrow index 19 (100), the drag index 49 (250) and a page up index 29
    // (150). The sums hold for pages of up to 49 rows.
    const struct Step {
      const char* act;
      std::function<bool()> run;
      int firstId;
    } steps[] = {
        {"a click below the slider", [&] { return click(QStyle::SC_ScrollBarAddPage); }, 5 * (pageSize + 1)},
        {"a click on the up arrow", [&] { return click(QStyle::SC_ScrollBarSubLine); }, 5 * pageSize},
        {"the slider dragged past the bar's end",
         [&] {
           // The drop point is 40 pixels below the bar, so the slider reaches its end whatever the
           // window's height.
           const QPoint slider = arrabel::testing::ScrollBarPlace(bar, QStyle::SC_ScrollBarSlider);
           return arrabel::testing::DragFrom(bar, slider, QPoint(slider.x(), bar.height() + 40));
         },
         250},
        {"a click above the slider", [&] { return click(QStyle::SC_ScrollBarSubPage); }, 5 * (50 - pageSize)},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.act);
      ASSERT_TRUE(s.run());
      ASSERT_FALSE(Shown(viewer).empty());
      EXPECT_EQ(Shown(viewer).front(), std::to_string(s.firstId));
    }
    // The range is waited for first, then checked, so that a wrong maximum is reported with its
    // value. It is 49 and not 50 less a page, because the last of the 50 rows can be scrolled to
    // the top.
    arrabel::testing::PumpUntil([&] { return rows->Bar()->maximum() == 49; });
    EXPECT_EQ(rows->Bar()->maximum(), 49);
    // Another class starts again at the top; a two-key table shows its second key.
    EXPECT_TRUE(arrabel::testing::ClickToCheck(viewer, V::IDC_SUCCESS));
    // The bar stood well down the failures before this click, so id 1 on top shows that the
    // position was reset as well as the class changed.
    EXPECT_EQ(Shown(viewer).front(), "1");
    EXPECT_TRUE(arrabel::testing::ClickToCheck(viewer, V::IDC_FAILED));
    EXPECT_TRUE(arrabel::testing::ClickRow(viewer, V::IDC_TABLES, 2));
    EXPECT_EQ(viewer.ItemText(V::IDC_TABLE_LINE), "tblWell          S=1     F=1    ");
    // The second well is the refused one in the log, so its WellId 2 is the single row under
    // Failed.
    EXPECT_EQ(Shown(viewer, 1), std::vector<std::string>{"2"});
    EXPECT_EQ(Shown(viewer, 2), std::vector<std::string>{"7171"});
  };
  // An ASSERT that fails inside the check leaves just that lambda. The Cancel click still runs,
  // and the modal loop ends instead of hanging the test.
  const int result = panelry_test::RunModal(viewer, [&](platform::ui::Dialog&) {
    check();
    EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL));
  });
  EXPECT_NE(result, -1);
  // Still 0 if the check gave up before it read the page size. With a page of one row, a page step
  // and a line step could not be told apart.
  EXPECT_GT(pageSize, 1);
}

TEST_F(LogViewerWorld, AnotherSitesLogIsRefused) {
  info.customerId = "ZZ";
  V viewer;
  viewer.SetLog((folder / "XY0009.log").string(), info);
  BoxScript boxes;
  // The log's header says customer XY while the connection now says ZZ. The box names the
  // database, not the customer.
  boxes.Expect("This log file is not for database Cust01");
  EXPECT_EQ(viewer.DoModal(), -1);

  info.customerId = "XY";
  // The customer matches again and the log is intact, so the absent cabinet is the one reason left
  // for a refusal.
  fs::remove(folder / "XY0009.cab");
  V without;
  without.SetLog((folder / "XY0009.log").string(), info);
  boxes.Expect("Can not open the corresponding cab file.");
  EXPECT_EQ(without.DoModal(), -1);
}

// A log that cannot be read is told by its cause, and every box of the
// viewer keeps the window's first text as its caption, also after the title
// has taken the log's name.
TEST_F(LogViewerWorld, LoadingFailuresAreToldWithTheViewersCaption) {
  const fs::path loop = folder / "loop.log";
  // A link to itself exists as a directory entry, yet opening it fails with ELOOP. That holds for
  // root too, which cleared permission bits would not stop, and it sets this case apart from a log
  // that is not there.
  fs::create_symlink("loop.log", loop);
  // A body of rows without any table line.
  std::string flat = Header("XY", 1) + "0\tInsert: Success\r\n";
  WriteAll(folder / "flat.log", flat);
  // The cabinet is looked up under the log's own base name. Without this copy the case would stop
  // at the box about the cab file and never reach the log's body.
  fs::copy_file(folder / "XY0009.cab", folder / "flat.cab");
  struct Case {
    fs::path log;
    std::string text;
  } cases[] = {
      {loop, "Export File could not be opened " + std::to_string(ELOOP)},
      {folder / "missing.log", "Can not open the log file."},
      {folder / "flat.log", "Log or Transfer file is corrupted.\nCould not be processed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log.string());
    V viewer;
    viewer.SetLog(c.log.string(), info);
    BoxScript boxes;
    boxes.Expect(c.text);
    EXPECT_EQ(viewer.DoModal(), -1);
    const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].caption, "Log Viewer");
  }
}

// A line of 48 MiB, in the package's data member or in the log, is a
// corrupted file: it is told so, and the viewer holds no such line in memory
// (the process's peak grows by far less than the line).
TEST_F(LogViewerWorld, AnOverlongLineIsToldCorruptedWithMemoryBounded) {
  const std::size_t length = std::size_t(48) << 20;
  // Written in pieces, so that the test itself holds no such line either;
  // letters that hardly compress, as the package's limit of inflation wants.
  const auto withLongLine = [&](const fs::path& path, const std::string& head, const std::string& tail) {
    // The long line follows a valid header, table line and first row, so reading has to get past
    // good content before it meets the line. An ASSERT failing in here ends the lambda, not the
    // test.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(head.c_str(), f);
    std::string piece(1 << 20, 'x');
    std::uint32_t state = 12345;
    for (std::size_t n = 0; n < length; n += piece.size()) {
      for (char& ch : piece) {
        // The generator's state runs on from one piece to the next, so the 48 pieces differ. The
        // top byte picks the letter: 200 gives 200 % 26 = 18, an 's'. The fixed start makes the
        // file the same on each run.
        state = state * 1664525u + 1013904223u;
        ch = static_cast<char>('a' + (state >> 24) % 26);
      }
      std::fwrite(piece.data(), 1, piece.size(), f);
    }
    std::fputs(tail.c_str(), f);
    ASSERT_EQ(std::fclose(f), 0);
  };
  const std::string log = Header("XY", 2) + "<Cust01.tblPlate>(NumericID)\r\n0\tInsert: Success\r\n";
  const std::string dat = Header("XY", 2) + "<Cust01.tblPlate>{ NumericID,Name,Tag }\r\n7171\t'Plate one'\t-1\r\n";
  struct Case {
    const char* where;
    bool inData;
  } cases[] = {{"the package's data member", true}, {"the log", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const fs::path logFile = folder / "long.log", datFile = folder / "long.dat";
    // One file gets the long line and the other stays well formed with two rows, so the box can be
    // put down to the file named in the trace.
    if (c.inData) {
      WriteAll(logFile, log + "0\tInsert: Success\r\n");
      withLongLine(datFile, dat, "\r\n7172\t'Plate two'\t-1\r\n");
    } else {
      withLongLine(logFile, log, "\r\n");
      WriteAll(datFile, dat + "7172\t'Plate two'\t-1\r\n");
    }
    std::string why;
    ASSERT_TRUE(cabinet::Create((folder / "long.cab").string(), {{datFile.string(), "Transfer\\XY0009.dat"}}, why))
        << why;
    fs::remove(datFile);
    // Read after the cabinet has been made, so that the memory used for packing is already in the
    // peak and is not charged to the viewer.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    V viewer;
    viewer.SetLog(logFile.string(), info);
    BoxScript boxes;
    boxes.Expect("Log or Transfer file is corrupted.\nCould not be processed");
    // A viewer that took the file opens; the user closes it then.
    auto done = std::make_shared<bool>(false);
    // The function re-arms itself and so needs a handle to itself. It holds a weak one, since a
    // shared pointer kept in its own closure would form a cycle and never be freed.
    auto watch = std::make_shared<std::function<void()>>();
    *watch = [done, &viewer, weak = std::weak_ptr<std::function<void()>>(watch)] {
      // A last tick may still be queued when this round's viewer is gone. The flag is shared and
      // outlives the round, and it is tested before the viewer is touched.
      if (*done) return;
      // While a message box is up, that box is the active modal widget, so the watch leaves it to
      // the script and clicks only in the viewer itself.
      if (QApplication::activeModalWidget() == &viewer && viewer.isVisible()) {
        ADD_FAILURE() << "the viewer opened";
        EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL));
        return;
      }
      // The timer's lambda holds a strong reference, which keeps the function alive until the next
      // tick, 10 ms later. When a tick does not re-arm, that reference goes.
      if (auto self = weak.lock()) QTimer::singleShot(10, [self] { (*self)(); });
    };
    QTimer::singleShot(0, [watch] { (*watch)(); });
    EXPECT_EQ(viewer.DoModal(), -1);
    *done = true;
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // Linux gives the peak in KiB, so the bound is 16 MiB, a third of the 48 MiB line. A single
    // full copy of the line would exceed it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
    ASSERT_EQ(boxes.Shown().size(), 1u);
  }
}

TEST_F(LogViewerWorld, ProcessLogRefusalHasTheViewersCaption) {
  info.password = "not the account's password";
  V viewer;
  viewer.SetLog((folder / "XY0009.log").string(), info);
  // Counted before the click and compared afterwards, so the test shows that a refused login
  // changes no tag without fixing the number of rows.
  const std::string tagged = Value("SELECT COUNT(*) FROM cust01.tblGene WHERE Tag = 2");
  BoxScript boxes;
  boxes.Expect("Open Database Failed: ");
  std::string title;
  bool enabledAgain = false;
  const int result = panelry_test::RunModal(viewer, [&](platform::ui::Dialog&) {
    title = viewer.Title();
    EXPECT_TRUE(arrabel::testing::ClickOn(viewer, V::IDC_PROCESS_LOG));
    // After a refusal the button works again and the viewer stays open, hence the separate Cancel
    // click. After a completed run the button stays disabled.
    enabledAgain = viewer.IsItemEnabled(V::IDC_PROCESS_LOG);
    EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL));
  });
  EXPECT_EQ(result, platform::IDCANCEL);
  EXPECT_EQ(title, "Log Viewer.  File: XY0009.log");
  EXPECT_TRUE(enabledAgain);
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Log Viewer");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM cust01.tblGene WHERE Tag = 2"), tagged);
}

TEST_F(LogViewerWorld, CancelStopsProcessing) {
  V viewer;
  viewer.SetLog((folder / "XY0009.log").string(), info);
  BoxScript boxes;
  boxes.Expect("Are you sure that you want to stop processing the log?", platform::IDYES);
  const int result = panelry_test::RunModal(viewer, [&](platform::ui::Dialog&) {
    // Queued before Process Log is clicked, because that click does not return until processing
    // ends. The timer can fire only when events are handled in the meantime.
    QTimer::singleShot(0, [&] { EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL)); });
    EXPECT_TRUE(arrabel::testing::ClickOn(viewer, V::IDC_PROCESS_LOG));
    // Reached with the window still open only if the cancel did not take. Closing it here lets the
    // test fail instead of waiting for ever.
    if (viewer.isVisible()) {
      ADD_FAILURE() << "processing was not cancelled";
      EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL));
    }
  });
  EXPECT_EQ(result, platform::IDCANCEL);
  // A log is renamed only when it has been processed to the end, so after a cancel it keeps its
  // name and can be processed again.
  EXPECT_TRUE(fs::exists(folder / "XY0009.log"));
  EXPECT_FALSE(fs::exists(folder / "XY0009.log_processed"));
  // The rows before the cancel keep their new tags, the rest are left.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM cust01.tblGene WHERE NumericID <= 250 AND Tag = 2") != "0", true);
  // A processed plate would have tag 3, even as a duplicate, so 2 shows that the work stopped
  // before this table.
  EXPECT_EQ(Value("SELECT Tag FROM cust01.tblPlate"), "2");
}

// The fixture's rows marked for export, sent with their production rows,
// applied at the other site, and its log processed back at the exporting one.
TEST(LogViewer, ProcessLogMarksTheExportedRows) {
  gbInteractiveMode = 0;
  ASSERT_EQ(Psql(FixtureSql(1)), 0);
  const fs::path source = FreshFolder("viewer-source"), site = FreshFolder("viewer-site");
  DBInfo from = FixtureInfo(source);
  WriteAll(source / "Fab" / "B7151.PIX", "arrayer");
  CTransferExport engine;
  ASSERT_TRUE(engine.Execute(from, 7, (source / "Transfer" / "XY0007.cab").string(), "", 0, "", kExportProductionData))
      << engine.LastError();
  // Emptied tables would accept every row, so two rows are planted for other outcomes: plate 7171
  // makes a duplicate, and barcode P7112 under another id makes the unique index refuse the second
  // probe.
  std::string clear = "SET search_path = kivstore, compat, public;\n";
  for (const char* t : transfer_testing::kExportTables) clear += std::string("DELETE FROM ") + t + ";\n";
  ASSERT_EQ(Psql(clear + "UPDATE tblDBInfo SET Version = '2.7.0'; INSERT INTO tblPlate (NumericID, Barcode, Name) "
                         "VALUES (7171, 'PL7171', 'there'); CREATE UNIQUE INDEX viewer_probe ON tblProbe (Barcode);"
                         "INSERT INTO tblProbe (NumericID, Barcode, Name) VALUES (1, 'P7112', 'taken');"),
            0);
  // The plate exists there already and the second probe collides: Tag 4 for it.
  DBInfo to = FixtureInfo(site);
  to.database = "KIVStore";
  {
    // The importer lives inside these braces only, so it is destroyed before the index is dropped
    // and the log copied.
    CTransferImport import;
    import.SetConnection(to, "Synchronize");
    int success = -1;
    ASSERT_EQ(import.Synchronize((source / "Transfer").string(), "XY0007.cab", success, 0), 1);
  }
  // Both sites share one production database here: the import's copy of
  // the production row is put back as the exporting site has it.
  ASSERT_EQ(
      Psql("DROP INDEX kivstore.viewer_probe; UPDATE kivproduction.tblKIVProdInfo SET Tag = 2 WHERE CustomerID = 'XY'"),
      0);
  // The import leaves its log in its own site's folder. The viewer needs it next to XY0007.cab,
  // which is at the exporting site.
  fs::copy_file(site / "Transfer" / "XY0007.log", source / "Transfer" / "XY0007.log");

  V viewer;
  viewer.SetLog((source / "Transfer" / "XY0007.log").string(), from);
  BoxScript boxes;
  const int result = panelry_test::RunModal(viewer, [&](platform::ui::Dialog&) {
    const std::vector<std::string> lines = Lines(viewer, V::IDC_TABLES);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tblProbe         S=1     F=1    "), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tblKIVProdInfo   S=1     F=0    "), lines.end());
    EXPECT_TRUE(arrabel::testing::ClickOn(viewer, V::IDC_PROCESS_LOG));
    EXPECT_EQ(viewer.ItemText(V::IDC_STATUS), "Done");
    EXPECT_FALSE(viewer.IsItemEnabled(V::IDC_PROCESS_LOG));
    arrabel::testing::SaveScreenshot(viewer, "transfer-log-viewer");
    EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL));
  });
  EXPECT_EQ(result, platform::IDCANCEL);
  // Tag 3 marks a row the other site took and 4 one it refused: probe 7112 met the planted
  // barcode. The plate below gets 3 although it was a duplicate there.
  EXPECT_EQ(Value("SELECT string_agg(NumericID || ':' || Tag, ',' ORDER BY NumericID) FROM cust01.tblProbe"),
            "7111:3,7112:4");
  EXPECT_EQ(Value("SELECT Tag FROM cust01.tblPlate"), "3");
  EXPECT_EQ(Value("SELECT Tag FROM cust01.tblWell"), "3");  // two keys
  // Only customer XY's row was in the transfer, so ZZ keeps its -1.
  EXPECT_EQ(
      Value("SELECT string_agg(CustomerID || ':' || Tag, ',' ORDER BY CustomerID) FROM kivproduction.tblKIVProdInfo"),
      "XY:3,ZZ:-1");
  EXPECT_EQ(Value("SELECT TransferState FROM kivproduction.tblDBTransfer WHERE CustomerId = 'XY' AND TransferId = 7"),
            "2");
  EXPECT_FALSE(fs::exists(source / "Transfer" / "XY0007.log"));
  ASSERT_TRUE(fs::exists(source / "Transfer" / "XY0007.log_processed"));
  EXPECT_FALSE(fs::exists(source / "Transfer" / "XY0007.dat"));  // the data file was read elsewhere

  // Processed again under its new name: not renamed twice.
  V again;
  // The cabinet is still XY0007.cab, so it has to be found from the base name whatever extension
  // the log has by now.
  again.SetLog((source / "Transfer" / "XY0007.log_processed").string(), from);
  panelry_test::RunModal(again, [&](platform::ui::Dialog&) {
    EXPECT_TRUE(arrabel::testing::ClickOn(again, V::IDC_PROCESS_LOG));
    EXPECT_TRUE(arrabel::testing::ClickOn(again, platform::IDCANCEL));
  });
  EXPECT_TRUE(fs::exists(source / "Transfer" / "XY0007.log_processed"));
  EXPECT_FALSE(fs::exists(source / "Transfer" / "XY0007.log_processed_processed"));
}

}  // namespace
}  // namespace transfer
