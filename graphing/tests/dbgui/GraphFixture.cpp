/*
 * Prepares a database, a main window and the dialog manager for tests of the graph window, then
 * opens that window and reads what comes up. SetUp makes the connection and the shared rows first,
 * then the window frames, and finally hands the login to the element display. Tests seed slides or
 * series next and call Show, which needs all of that in place. The seeded rows use fixed ids and
 * stay in the database, so the seeding statements are written to be run again. TearDown closes the
 * dialogs before it takes away the frames they sit in.
 */
#include "GraphFixture.h"

#include <QApplication>
#include <cstdlib>
#include <fstream>

#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"

namespace graphtest {
namespace {

// The element display keeps the session's login as the dialog library hands
// it after a logon.
void LogElementDisplayOn(const fs::path& root) {
  using SetLoginInfo = int(const char*, const char*, const char*, const char*, const char*);
  // The function is looked up by name at run time, so the compiler cannot check SetLoginInfo's
  // signature; it must match the library's export.
  auto* login = platform::GetProcAddressAs<SetLoginInfo>(platform::LoadLibrary("Image"), "SetLoginInfo");
  ASSERT_NE(login, nullptr);
  // A failed ASSERT leaves only this helper, not its caller, which is why SetUp calls it as its
  // last step.
  ASSERT_EQ(
      login(arrabel::testing::Dsn().c_str(), "Cust01", arrabel::testing::TheServer().user.c_str(), "", root.c_str()),
      1);
}

}  // namespace

// The dialog comes up through the event loop, so this pumps events and looks at the slot afresh on
// each pass. A dialog of another type counts as none.
image::CElementDisplayDlg* ShownElementDisplay() {
  image::CElementDisplayDlg* shown = nullptr;
  arrabel::testing::PumpUntil([&] {
    shown = hostrel::IsDlgActive(hostrel::ElementDisplaySlot)
                ? dynamic_cast<image::CElementDisplayDlg*>(hostrel::GetDlg(hostrel::ElementDisplaySlot))
                : nullptr;
    return shown && shown->isVisible();
  });
  EXPECT_NE(shown, nullptr) << "no element display came up";
  return shown;
}

std::string ElementCell(image::CElementDisplayDlg& display, int row, int cell) {
  return display.ScreenRow(row).cells[static_cast<std::size_t>(cell)]->text().toStdString();
}

// Puts a small script's path into the environment; the script saves its first argument to seen_.
// The variable and both file names are shared by the process, so only one opener should live at a
// time.
WebPageOpener::WebPageOpener() : seen_(platform::TempDirectory() / "graph-web-page-opened") {
  const fs::path opener = platform::TempDirectory() / "graph-web-page-opener.sh";
  // A file left by an earlier run would otherwise pass for a page opened now.
  fs::remove(seen_);
  // The script writes to a .part file and renames it when done, so Opened cannot read half an
  // address.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > " << seen_.string() << ".part && mv " << seen_.string()
                        << ".part " << seen_.string() << "\n";
  fs::permissions(opener, fs::perms::owner_all);
  setenv("ARRABEL_DESKTOP_OPENER", opener.c_str(), 1);
}

WebPageOpener::~WebPageOpener() {
  unsetenv("ARRABEL_DESKTOP_OPENER");
  fs::remove(seen_);
}

std::string WebPageOpener::Opened() const {
  // The script runs as its own process, hence the wait; an empty result means nothing arrived
  // within 20 seconds.
  if (!arrabel::testing::PumpUntil([&] { return fs::exists(seen_); }, std::chrono::seconds(20))) return {};
  std::string received;
  std::getline(std::ifstream(seen_), received);
  return received;
}

bool WebPageOpener::Started() const {
  // The .part file counts too, so a script caught between writing and renaming is not missed.
  // Unlike Opened, this does not wait.
  return fs::exists(seen_) || fs::exists(seen_.string() + ".part");
}

// A failing statement marks the test as failed but does not stop it; whatever was printed is still
// returned, without its trailing newlines.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

long Number(const std::string& sql) {
  // An answer without a leading number also gives 0, so 0 does not prove that a row came back.
  return std::atol(Sql(sql).c_str());
}

// Replaces one slide and its elements, while wells and genes are shared between slides and kept if
// present. Values follow from the element number l: DiffExpr runs from -100 to 100 and repeats
// every 21 elements, CalibDiffExpr from -1000 to 1000 every 201. Element 1 gets -90 and -990, and
// element 10 a DiffExpr of 0.
void SeedSlide(int slide, int elements, const std::string& barcode) {
  const std::string s = std::to_string(slide), n = std::to_string(elements);
  Sql("DELETE FROM Cust01.tblElement WHERE KivID = " + s + "; DELETE FROM Cust01.tblKIV WHERE NumericID = " + s +
      ";"
      "INSERT INTO Cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID, MinSTB, MinCoverage, CalibCoeff) VALUES (" +
      s + ", '" + barcode +
      "', 7591, 7592, 2.5, 30, 1.0);"
      "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol)"
      " SELECT 7500, w, 750000 + w, chr(64 + (w - 1) % 16 + 1), (w - 1) / 16 + 1 FROM generate_series(1, " +
      n +
      ") w ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblGene (NumericID, Name) SELECT 750000 + g, 'Gene ' || g FROM generate_series(1, " +
      n +
      ") g ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, PlateIndex, P1Signal, P1STB, P1Coverage,"
      " P2Signal, P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)"
      " SELECT " +
      s +
      ", l, 7500, l, 1, 1000 + l, 25, 137, 2000 + 2 * l, 3000 + l, 37, 60, 10 * (l % 21 - 10),"
      " 10 * (l % 201 - 100), 2, 1 FROM generate_series(1, " +
      n + ") l");
}

// Each slide takes the time at the same index, so times must be at least as long as slides. Only
// the group's detail rows are written.
void SeedSeries(int group, const std::vector<int>& slides, const std::vector<int>& times, const std::string& unit,
                int elements) {
  std::string sql = "DELETE FROM Cust01.tblKivGroupDtls WHERE KivGroupID = " + std::to_string(group) + ";";
  for (std::size_t i = 0; i < slides.size(); ++i) {
    // Slides are written at once and the group rows only after the loop, so the rows never name a
    // slide that is not there yet.
    SeedSlide(slides[i], elements, "S" + std::to_string(slides[i]));
    sql += "INSERT INTO Cust01.tblKivGroupDtls (KivID, KivGroupID, KIVIndex, Interval, Units, Time) VALUES (" +
           std::to_string(slides[i]) + ", " + std::to_string(group) + ", " + std::to_string(i) + ", 0, '" + unit +
           "', " + std::to_string(times[i]) + ");";
  }
  Sql(sql);
}

void WriteParFile(const fs::path& file) {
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
      // The modulo keeps the sum, which reaches 184212, within 16 bits; the second channel peaks
      // at 238 * 200 = 47600 and needs none.
      ch1.At(x, y) = static_cast<std::uint16_t>((x * 331 + y * 1217) % 30000);
      ch2.At(x, y) = static_cast<std::uint16_t>((x + y) * 200);
    }
  std::vector<duroviv::ElementMeasurement> elements;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      duroviv::ElementMeasurement e;
      // Indexes count from 1 along the rows, so row 2, column 3 is element 24. The loops must
      // cover the 10 by 10 geometry set above.
      e.subarray = 0, e.row = r, e.column = c, e.elementIndex = r * 10 + c + 1, e.layoutStatus = 0;
      elements.push_back(e);
    }
  duroviv::EmptyWellElements blanks;
  ASSERT_EQ(duroviv::SavePar(file.string(), blanks, {&elements, &grid, &ch1, &ch2}), 1);
}

void GraphTest::SetUp() {
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr);
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  ledgerin::SetLogonValues(kUser, 1, "tester", "Test User", "P0000000077");
  // Deleting before inserting lets the rows be set again for each test. Probes 7591 and 7592 and
  // plate 7500 are the ids that SeedSlide refers to.
  Sql("DELETE FROM kivconfig.tblObjects WHERE NumericID = 4961; INSERT INTO kivconfig.tblObjects (NumericID, "
      "ObjectName, ObjectType) VALUES (4961, 'Write Access', 2);"
      "DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7; INSERT INTO kivconfig.tblPrivileges VALUES (7, 4961);"
      "INSERT INTO Cust01.tblProbe (NumericID, Name, Barcode) VALUES (7591, 'Liver', 'PB91'), (7592, 'Kidney', "
      "'PB92') ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblPlate (NumericID, Barcode, Class) VALUES (7500, 'PL7500', 0) ON CONFLICT DO NOTHING");
  root_ = platform::TempDirectory() / "graph-data";
  fs::create_directories(root_ / "Analysis");
  main_ = std::make_unique<QMainWindow>();
  auto* area = new QMdiArea;
  main_->setCentralWidget(area);
  main_->resize(1200, 820);
  host_ = std::make_unique<platform::ui::HostFrames>(area);
  platform::ui::InstallHostFrames(host_.get());
  // InitDialogManager receives the addresses of these pointers, so they are static and outlive
  // SetUp.
  static hostrel::NewFrameProc n = platform::ui::HostNewFrame;
  static hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
  static hostrel::SetChildProc c = platform::ui::HostSetChild;
  static hostrel::SetIconProc i = platform::ui::HostSetIcon;
  ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);
  main_->show();
  LogElementDisplayOn(root_);
}

// The order matters: dialogs are closed and their slots seen empty while the frames still exist.
void GraphTest::TearDown() {
  hostrel::KillOpenDlgs();
  WaitForClose();
  arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::ElementDisplaySlot) == 0; });
  // The installed pointer is cleared before its object goes, and host_ goes before main_, which
  // owns the area it was built on.
  platform::ui::InstallHostFrames(nullptr);
  host_.reset();
  main_.reset();
  // Puts back the default for tests that chose another module.
  plotwell::SetElementDisplayModule("Image");
}

// Sets the graph up, gives it the query mask and then shows it, in that order. The result is null
// if no graph window took the slot.
plotwell::CGraphDlg* GraphTest::Show(const std::string& condition, long mode, long mask, long displayOption) {
  plotwell::SetElementDisplayModule("Image");
  plotwell::InitializeGraphDisplay(arrabel::testing::Dsn().c_str(), "Cust01",
                                   arrabel::testing::TheServer().user.c_str(), "", root_.c_str(), condition.c_str(),
                                   mode, displayOption);
  plotwell::OptimizeGraphQuery(mask, mode);
  plotwell::ShowGraphDisplay();
  QCoreApplication::processEvents();
  return Window();
}

plotwell::CGraphDlg* GraphTest::Window() const {
  return dynamic_cast<plotwell::CGraphDlg*>(hostrel::GetDlg(hostrel::GraphSlot));
}

void GraphTest::WaitForClose() {
  // Running out of time is not reported here, so a test that depends on the closing must check the
  // slot itself.
  arrabel::testing::PumpUntil([] { return hostrel::IsDlgActive(hostrel::GraphSlot) == 0; });
}

}  // namespace graphtest
