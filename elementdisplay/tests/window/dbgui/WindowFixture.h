/*
 * Builds the surroundings in which the element display can be tested as a user works with it.
 * WindowTest's set-up writes a slide's .par file to a temporary folder, seeds matching database
 * rows, logs a user on and installs the host frames before the dialog manager is told of them.
 * Show then sets the condition, prepares the query and opens the window. The free functions seed
 * data, change rights or work the menus, and share the database with the tests, so they delete
 * their rows before inserting them. Tear-down takes the window away before the frames that carry
 * it.
 */
#pragma once
// The element display on a seeded slide of 100 elements with a .par file,
// in host frames of an MDI area, under the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../../core/db/ElementDb.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogmanager/Pausewin.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Library.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/HostFrames.h"
#include "testing/TestingUi.h"

namespace windowtest {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using elementdb::Sql;

inline constexpr int kSlide = 6801;

// A slide of 10 x 10 elements at a pitch of 10 pixels.
inline void WriteSlide(const fs::path& file) {
  // One array of 10 x 10 elements; the images allocated below are 120 pixels on each side, larger
  // than the 100 pixels that ten elements at this pitch take up.
  duroviv::GridRecord grid;
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = grid.geometry.NumElmVert = 10;
  grid.geometry.Border = 0;
  grid.grids.push_back({10, 10, 100, 100, 0, 0});
  duroviv::Image16 ch1, ch2;
  ch1.Allocate(120, 120);
  ch2.Allocate(120, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      // Both patterns are computed from the position, so each run writes the same file. The values
      // fit 16 bits: the first channel stays below 30000 and the second reaches (119 + 119) * 200
      // = 47600.
      ch1.At(x, y) = static_cast<std::uint16_t>((x * 331 + y * 1217) % 30000);
      ch2.At(x, y) = static_cast<std::uint16_t>((x + y) * 200);
    }
  std::vector<duroviv::ElementMeasurement> elements;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      duroviv::ElementMeasurement e;
      // The index counts from 1 along the rows: row 2, column 3 is element 24. It covers the same
      // 1 to 100 as the Location values that SeedSlide inserts.
      e.subarray = 0, e.row = r, e.column = c, e.elementIndex = r * 10 + c + 1, e.layoutStatus = 0;
      elements.push_back(e);
    }
  duroviv::EmptyWellElements blanks;
  // GoogleTest's ASSERT macros return from the function they stand in without a value, so this
  // helper has to stay void.
  ASSERT_EQ(duroviv::SavePar(file.string(), blanks, {&elements, &grid, &ch1, &ch2}), 1);
}

// Element l: DiffExpr 10 l - 500, CalibDiffExpr 10 l - 400, P1Coverage
// 50 + l, P2STB 37, gene "Gene l", well l of plate PL6801.
inline void SeedSlide() {
  // The old rows go first, so the seed can run before each test. Wells fill rows of twelve: well
  // 13 is B1 and well 100 is I4. Element l carries gene 6900 + l, hence element 100 has gene 7000
  // and the highest values of both expressions. Slide 6802 has three elements on the same plate.
  // All sort orders are replaced by the three given here.
  Sql("DELETE FROM Cust01.tblElement WHERE KivID IN (6801, 6802); DELETE FROM Cust01.tblKIV WHERE NumericID IN "
      "(6801, 6802);"
      "DELETE FROM Cust01.tblProbe WHERE NumericID IN (6811, 6812); DELETE FROM Cust01.tblPlate WHERE NumericID = 6851;"
      "DELETE FROM Cust01.tblWell WHERE PlateID = 6851; DELETE FROM Cust01.tblGene WHERE NumericID BETWEEN 6900 AND "
      "7000;"
      "INSERT INTO Cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID, MinSTB, MinCoverage, CalibCoeff)"
      " VALUES (6801, 'K6801', 6811, 6812, 2.5, 30, 1.27), (6802, 'K6802', 6811, 6812, 2.5, 30, 1.0);"
      "INSERT INTO Cust01.tblProbe (NumericID, Name, Barcode) VALUES (6811, 'Liver', 'PB11'), (6812, 'Kidney', 'PB12');"
      "INSERT INTO Cust01.tblPlate (NumericID, Barcode) VALUES (6851, 'PL6801');"
      "INSERT INTO Cust01.tblGene (NumericID, Name) SELECT 6900 + g, 'Gene ' || g FROM generate_series(1, 100) g;"
      "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol)"
      " SELECT 6851, w, 6900 + w, chr(64 + (w - 1) / 12 + 1), (w - 1) % 12 + 1 FROM generate_series(1, 100) w;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
      " P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)"
      " SELECT 6801, l, 6851, l, 1000 + l, 20 + l, 50 + l, 2000 + l, 3000 + l, 37, 60, 10 * l - 500, 10 * l - 400, 2, 1"
      " FROM generate_series(1, 100) l;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
      " P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)"
      " SELECT 6802, l, 6851, l, 500, 50, 50, 900, 900, 50, 50, 10, 10, 2, 1 FROM generate_series(1, 3) l;"
      "DELETE FROM KIVConfig.tblSortOrderDtls; DELETE FROM KIVConfig.tblSortOrder;"
      "INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES"
      " (1, 'Differential Expression', 1, 0, '0'), (2, 'Element Location', 1, 0, '0'), (3, 'Gene Name', 1, 0, '0');"
      "INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder) VALUES"
      " (1, 1, 'Element.CalibDiffExpr', 'ASC/DESC'), (2, 1, 'Element.Location', 'ASC'), (3, 1, 'Gene.Name', 'ASC')");
  // The sort order tables have just been rewritten, so orders remembered from an earlier test must
  // not be used.
  image::ForgetSortOrders();
}

// Grants the user "Write Access", which the cells' group commands need.
inline void GrantWriteAccess(std::initializer_list<int> users) {
  // All privileges of users 1 and 7 are cleared, not just this one, and the object is made anew.
  // Pass no other users: neither this clean-up nor RemoveWriteAccess would take their rows away.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID IN (1, 7); DELETE FROM kivconfig.tblObjects WHERE"
      " ObjectName = 'Write Access'");
  const long access = ledgerin::AddObject("Write Access", 2, "XX", "", "arrabel", "");
  ASSERT_GT(access, 0);
  for (int user : users) ASSERT_EQ(ledgerin::AddPrivilege(user, access), 1);
}

inline void RemoveWriteAccess() {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID IN (1, 7); DELETE FROM kivconfig.tblObjects WHERE"
      " ObjectName = 'Write Access'");
}

// Chooses item ("New Group", "Add To Group") from the cell's right-button
// menu and hands the group dialog that opens to act; the dialog is then
// left with its Close button. The menu's items are given back.
template <class Dlg>
std::vector<std::string> FromTheMenu(QWidget* cell, const std::string& item, const std::function<void(Dlg&)>& act) {
  namespace t = arrabel::testing;
  // The timer does its work while the click further down is still being handled, because the
  // dialog is modal and the code after the click may have to wait for it to close.
  bool done = false;
  std::vector<std::string> items;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The texts are copied once, while the menu is open, and keep their ampersands: "&New Group",
    // although item is passed as "New Group".
    if (items.empty())
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* a : menu->actions()) items.push_back(a->text().toStdString());
    auto* dlg = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
    if (done || !dlg || !dlg->isVisible()) return;
    // Set before act runs: act may pump events, and the timer would otherwise enter it a second
    // time for the same dialog.
    done = true;
    act(*dlg);
    // act may have closed the dialog itself. If the Close button can't be clicked, EndDialog ends
    // it, so that a modal dialog doesn't hold up the test.
    if (dlg->isVisible() && !t::ClickOn(*dlg, platform::IDCANCEL)) dlg->EndDialog(platform::IDCANCEL);
  });
  poll.start(5);
  EXPECT_TRUE(t::ClickContextMenuItem(*cell, cell->rect().center(), {item}));
  t::PumpUntil([&] { return done; });
  EXPECT_TRUE(done);
  return items;
}

// The window's Options button, clicked.
inline void OpenOptions(image::CElementDisplayDlg* w) {
  // The button is found by its object name, which is the control's number as text.
  auto* options = w->findChild<QPushButton*>("1053");
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickOn(*options));
}

// A derived fixture that overrides SetUp calls this one first, since it opens the connection and
// seeds the rows, and calls this TearDown last.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    elementdb::ConfigureSession();
    // The folder is emptied for each test. The .par file is named after barcode K6801, which
    // SeedSlide gives to slide 6801.
    root_ = platform::TempDirectory() / "element-window";
    fs::remove_all(root_);
    fs::create_directories(root_ / "Analysis");
    WriteSlide(root_ / "Analysis" / "K6801.par");
    image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", arrabel::testing::TheServer().user.c_str(), "",
                        root_.c_str());
    SeedSlide();
    // The privileges are read on the session's global connection.
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ASSERT_EQ(ledgerin::ConfigureLedgerin("Cust01", "01", root_.string(), nullptr), 1);
    // User 7 is the one the group tests grant rights to and whose groups they seed.
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
    // Settings stored by an earlier test, such as the printed columns, must not shape the window
    // of this one.
    platform::RegDeleteTree(platform::HKEY_CURRENT_USER, image::kSettingsKey);
    area_ = std::make_unique<QMdiArea>();
    // The main window as a user has it on the 1024 x 768 screen: maximized,
    // so that every frame opens where the screen shows it.
    area_->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    area_->show();
    frames_ = std::make_unique<platform::ui::HostFrames>(area_.get());
    platform::ui::InstallHostFrames(frames_.get());
    // InitDialogManager takes the addresses of the four procedures' pointers, so each needs a
    // variable of its own.
    hostrel::NewFrameProc n = platform::ui::HostNewFrame;
    hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
    hostrel::SetChildProc c = platform::ui::HostSetChild;
    hostrel::SetIconProc i = platform::ui::HostSetIcon;
    ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);
  }

  void TearDown() override {
    // The frame is destroyed while the host frames are still installed, and the wait lets the
    // window's slot become free. Only then are the host frames uninstalled and deleted, and the
    // area they were built on goes last.
    if (image::CElementDisplayDlg* w = image::TheElementDisplay()) hostrel::DestroyMDIFrame(w->FrameId());
    arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::ElementDisplaySlot) == 0; });
    pausewin::KillPausewin();
    platform::ui::InstallHostFrames(nullptr);
    frames_.reset();
    area_.reset();
  }

  // The slide's elements in the display; the open window.
  image::CElementDisplayDlg* Show(const std::string& condition = "KIV.NumericID = 6801") {
    // The condition has to be set before the query is prepared and the window shown. A failure to
    // open is recorded without stopping, so callers check the returned pointer before they use it.
    image::InitializeElementDisplay(condition.c_str(), 2, 0, 0);
    image::OptimizeElementDisplayQuery(1, 2);
    EXPECT_EQ(image::ShowElementDisplay(0), 1);
    return image::TheElementDisplay();
  }

  static std::string Cell(image::CElementDisplayDlg* w, int row, int cell) {
    return w->ScreenRow(row).cells[static_cast<std::size_t>(cell)]->text().toStdString();
  }

  fs::path root_;
  // Declared before frames_, which holds a pointer to it: members are destroyed in reverse order,
  // so the frames also go first when TearDown has not reset them.
  std::unique_ptr<QMdiArea> area_;
  std::unique_ptr<platform::ui::HostFrames> frames_;
};

}  // namespace windowtest
