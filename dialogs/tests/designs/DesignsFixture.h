/*
 * Gives the design tests a known set of rows, helpers for files and, for the dialog tests, a real
 * main window with host frames. DesignsDb::SetUp runs the plate fixture's set-up and then replaces
 * the design rows, so tests add their own designs after it. DesignsWindow installs its frames
 * before that set-up runs, and its Configure override hands the frame procedures to the dialogs.
 * The file helpers share one work folder that survives between runs, so a test that checks for a
 * new file must remove the old one first.
 */
#pragma once
// The design database of the design tests, over the plate tests' database:
// design plate sources 1 "Arrabel Lots" and 2 "Customer Lots", clone
// sources IMAGE and Riken with three genes, design type 1, and designs made
// by AddDesign. Files are copied into a folder with a dot in its name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/tests/plates/PlatesFixture.h"
#include "platform/core/Registry.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"

namespace designs_test {

namespace fs = std::filesystem;
using plates_test::Sql;

// With ARRABEL_BINARY_DIR set to /b this gives /b/test-output/designs/run.1; without it the path
// starts at the current directory. Creating a folder that already exists is no error, so each
// helper may call this freely.
inline fs::path WorkFolder() {
  const char* binary = std::getenv("ARRABEL_BINARY_DIR");
  fs::path folder = fs::path(binary ? binary : ".") / "test-output" / "designs" / "run.1";
  fs::create_directories(folder);
  return folder;
}

// Points into the source tree. Tests work on a Copy, so that nothing they do changes the fixture
// file itself.
inline fs::path DataFile(const std::string& name) {
  return arrabel::testing::SourceDir() / "dialogs" / "tests" / "data" / "designs" / name;
}

// A fixture file copied into the work folder; its path there.
inline std::string Copy(const std::string& name) {
  const fs::path to = WorkFolder() / name;
  // Without overwrite_existing the call would throw as soon as an earlier test or run had left the
  // file there.
  fs::copy_file(DataFile(name), to, fs::copy_options::overwrite_existing);
  return to.string();
}

// Read in binary, so line ends and tabs compare exactly. A file that cannot be opened gives an
// empty string.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Registers a stub text viewer under App Paths for the program name; the
// stub writes its arguments to the returned file, named only once written.
inline std::string RegisterViewer(const std::string& program) {
  const std::string viewer = (WorkFolder() / "viewer.sh").string();
  {
    // The inner block closes the script, which flushes it to disk before anything can start it.
    std::ofstream script(viewer);
    // $0 is the script's own path, so the output lands beside it as viewer.sh.shown. The move
    // comes last, so whoever waits for that name finds the arguments complete.
    script << "#!/bin/sh\necho \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.shown\"\n";
  }
  fs::permissions(viewer, fs::perms::owner_all);
  platform::HKEY key;
  EXPECT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program, 0,
                                     platform::KEY_ALL_ACCESS, &key),
            0);
  // A null value name sets the key's default value, which is where App Paths keeps a program's
  // full path.
  platform::RegSetStringValue(key, nullptr, viewer);
  platform::RegCloseKey(key);
  // Removes what an earlier run left, so the file appearing means that the viewer was started by
  // this test.
  fs::remove(viewer + ".shown");
  return viewer + ".shown";
}

// A design row with its stamp.
inline void AddDesign(int id, const std::string& name, const std::string& shortName, const std::string& tips,
                      const std::string& rows = "NULL", const std::string& cols = "NULL") {
  // Tips, rows and cols go in unquoted, so they take a number or NULL as text. The names are put
  // between quotes as they are, so an apostrophe in them must already be doubled. The design
  // starts without a status.
  Sql("INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, KivDesignTypeID, NumTips, "
      "RowsperSubArray, ColsperSubArray, PrintsperWell, NumElements, Status, Tag) VALUES (" +
      std::to_string(id) + ", '" + panelry::Common::BuildBarcode("05", id, "6") + "', '" + name + "', '" + shortName +
      "', 1, " + tips + ", " + rows + ", " + cols +
      ", 1, 0, NULL, 0);"
      "INSERT INTO cust01.tblKivDesignStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES (" +
      std::to_string(id) + ", 3, '2026-01-01', 3, '2026-01-01 10:00:00.250', 0)");
}

// The design tables as text, to compare before and after.
inline std::string DesignTables() {
  // Each part is a count and a sum, so plates 1 and 2 alone begin the text with "2:3". The sums
  // catch changed ids or genes where the count stays the same. An empty table sums to NULL, and
  // one NULL would blank the whole joined text, hence the coalesce calls.
  return Sql(
      "SELECT (SELECT count(*) || ':' || coalesce(sum(NumericID), 0) FROM cust01.tblKivDesignPlate) || '/' ||"
      " (SELECT count(*) || ':' || coalesce(sum(GDWellID + coalesce(GeneID, 0) + coalesce(Class, 0)), 0) FROM "
      "cust01.tblKivDesignWell) || '/' ||"
      " (SELECT count(*) || ':' || coalesce(sum(GDPlateID * PlateIndex), 0) FROM cust01.tblKivDesignDtls) || '/' ||"
      " (SELECT count(*) || ':' || coalesce(sum(Location), 0) FROM cust01.tblKivDesignElements) || '/' ||"
      " (SELECT string_agg(NumericID || ',' || coalesce(NumElements, -1) || ',' || coalesce(RowsperSubArray, -1) ||"
      " ',' || coalesce(ColsperSubArray, -1), ';' ORDER BY NumericID) FROM cust01.tblKivDesign) || '/' ||"
      " (SELECT NumKivDesignPlates FROM cust01.tblMaxValues)");
}

class DesignsDb : public plates_test::PlatesDb {
 protected:
  void SetUp() override {
    // Must come first: the rows below build on the plate tests' data, of which plate types 1 and 2
    // are kept.
    PlatesDb::SetUp();
    // The counters fix the ids handed out next, so the first new design is 41. Clone C'2 carries
    // an apostrophe, written doubled in the SQL.
    Sql("DELETE FROM cust01.tblKivDesign; DELETE FROM cust01.tblKivDesignStats; DELETE FROM cust01.tblKivDesignPlate;"
        "DELETE FROM cust01.tblKivDesignWell; DELETE FROM cust01.tblKivDesignDtls;"
        "DELETE FROM cust01.tblKivDesignElements; DELETE FROM cust01.tblKivDesignPlateSource;"
        "DELETE FROM cust01.tblKivDesignType; DELETE FROM cust01.tblCloneSource; DELETE FROM cust01.tblGene;"
        "DELETE FROM cust01.tblBatchType; DELETE FROM cust01.tblPlateType WHERE NumericID > 2;"
        "INSERT INTO cust01.tblKivDesignPlateSource (NumericID, Name) VALUES (1, 'Arrabel Lots'), (2, 'Customer Lots');"
        "INSERT INTO cust01.tblKivDesignType (NumericID, Name) VALUES (1, 'Expression');"
        "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (11, 'IMAGE'), (12, 'Riken');"
        "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, AccessionNum) VALUES"
        " (501, 'Alpha gene', 'C-1', 11, 'AC001'), (502, 'Beta gene', 'C''2', 11, 'AC002'),"
        " (503, 'Gamma gene', 'C-3', 12, 'AC003');"
        "UPDATE cust01.tblMaxValues SET NumKivDesignPlates = 200, NumKivDesigns = 40, NumPlateTypes = 10");
  }

  // The reader's caller: a transaction around the import, committed when it succeeds.
  static bool Import(panelry::CKivDesign& design, const std::string& file, bool genes) {
    shared::CDatabase db;
    EXPECT_TRUE(db.OpenEx(panelry::Config().connect));
    EXPECT_TRUE(db.BeginTrans());
    // The flag genes picks the reader. The commit below depends on its result, so a failed import
    // is never committed here.
    const bool done = genes ? design.ImportGeneLayout(db, file) : design.ImportDesignPlates(db, file);
    if (done) {
      EXPECT_TRUE(db.CommitTrans());
    }
    return done;
  }
};

// The dialogs in host frames of a real MDI area.
class DesignsWindow : public DesignsDb {
 protected:
  void SetUp() override {
    window_.resize(1100, 850);
    window_.setCentralWidget(area_);
    platform::ui::InstallHostFrames(&host_);
    window_.show();
    // Comes after the frames are installed and the window is shown, so that they are in place for
    // the set-up.
    DesignsDb::SetUp();
  }
  // Dialogs go first, then whatever is left in the slots, then the waiting events. The host frames
  // stay installed until the end because the dialogs live in them.
  void TearDown() override {
    KillOpenDialogs();
    for (int slot = 0; slot < hostrel::kDialogSlotCount; ++slot)
      if (hostrel::GetDlg(slot)) hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot, "");
    QApplication::processEvents();
    // host_ is a member and dies with the test, so it must not remain installed.
    platform::ui::InstallHostFrames(nullptr);
  }
  // Passes the addresses of members, not of locals, so the procedures stay reachable for as long
  // as the test runs.
  void Configure() override {
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, &window_,
                               &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
              1);
  }

  QMainWindow window_;
  // The main window takes ownership through setCentralWidget, so it is not deleted here.
  QMdiArea* area_ = new QMdiArea;
  // Must be declared after area_: members are initialised in the order of declaration, and this
  // one is built from that pointer.
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

}  // namespace designs_test
