// Every window a first user can open, on a 1024 x 768 screen: the logon
// form, the main window, each tab of the utilities window and every dialog
// that its buttons and the menus open. Each one's buttons must lie inside
// the screen and inside the window or host frame that holds them; a
// screenshot of each goes to test-output.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <set>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/slides/Slides.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HostFrames.h"
#include "platform/ui/grid/DataWidgets.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using arrabel::testing::PumpUntil;
using arrabel::testing::SaveScreenshot;

namespace {

constexpr const char* kPassword = "Fit-Pass-1024";

// Boxes are answered with their default button and kept for the report.
struct AnyBox : platform::MessageBoxService {
  std::vector<std::string> texts;
  int Show(const std::string& text, const std::string&, unsigned style) override {
    texts.push_back(text);
    return platform::DefaultButton(style);
  }
};

// File choosers that a button opens (an import's first step) are cancelled.
struct AnyChooser : platform::FileDialogService {
  std::vector<std::string> titles;
  bool Show(const platform::FileDialogRequest& request, std::string*) override {
    titles.push_back(request.title);
    return false;
  }
};

std::string Name(QWidget* w) {
  std::string name = w->objectName().toStdString();
  if (name.empty()) name = w->metaObject()->className();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Every shown push button of the window lies inside holder (the window
// itself, or the frame that hosts it) and inside the screen.
void CheckButtons(QWidget* window, QWidget* holder, const std::string& what) {
  const QRect screen = QApplication::primaryScreen()->geometry();
  const QRect held(holder->mapToGlobal(QPoint(0, 0)), holder->size());
  EXPECT_TRUE(screen.contains(QRect(window->mapToGlobal(QPoint(0, 0)), window->size())) ||
              window->windowState() & Qt::WindowMaximized)
      << what << " at " << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
  int buttons = 0;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(window)) continue;
    ++buttons;
    const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(held.contains(r)) << what << ": button \"" << b->text().toStdString() << "\" at " << r.x() << ","
                                  << r.y() << " " << r.width() << "x" << r.height() << " outside its holder "
                                  << held.x() << "," << held.y() << " " << held.width() << "x" << held.height();
    EXPECT_TRUE(screen.contains(r)) << what << ": button \"" << b->text().toStdString() << "\" off the screen";
  }
  (void)buttons;
}

std::string Picture(const std::string& what) {
  std::string picture = what;
  for (char& c : picture)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return picture;
}

// The main window as it was before a window opened.
struct Before {
  explicit Before(tessaly::MainWindow& main)
      : workspace(main.Area()->viewport()->rect()),
        size(main.size()),
        state(main.windowState()),
        frames(main.Frames().FrameIds()) {}
  QRect workspace;
  QSize size;
  Qt::WindowStates state;
  std::vector<long> frames;
};

// The frame of window id lies whole inside the workspace as it was before
// the window opened, and the main window kept its size and state; the
// window is whole inside its frame and no smaller than the least size it
// was made with (nothing in it cut off or laid over another control), with
// its buttons inside the frame. It is pictured as fit_1024_<picture>.
void CheckFrame(tessaly::MainWindow& main, long id, const Before& before, const std::string& what,
                const std::string& picture) {
  platform::ui::HostFrames& frames = main.Frames();
  QMdiSubWindow* frame = frames.Frame(id);
  QWidget* child = frames.Child(id);
  ASSERT_TRUE(frame && child) << what;
  EXPECT_EQ(main.size(), before.size) << what << " made the main window grow from " << before.size.width() << "x"
                                      << before.size.height() << " to " << main.width() << "x" << main.height();
  EXPECT_EQ(main.windowState(), before.state) << what << " changed the main window's state";
  EXPECT_TRUE(before.workspace.contains(frame->geometry()))
      << what << " opens a frame " << frame->width() << "x" << frame->height() << " at " << frame->x() << ","
      << frame->y() << " in " << before.workspace.width() << "x" << before.workspace.height();
  const QRect held(child->mapTo(frame, QPoint(0, 0)), child->size());
  EXPECT_TRUE(frame->rect().contains(held)) << what << ": its window " << held.width() << "x" << held.height()
                                            << " is cut off by its frame " << frame->width() << "x" << frame->height();
  EXPECT_TRUE(child->width() >= child->minimumWidth() && child->height() >= child->minimumHeight())
      << what << ": its window is squeezed to " << child->width() << "x" << child->height() << ", below its least "
      << child->minimumWidth() << "x" << child->minimumHeight();
  CheckButtons(child, frame, what);
  SaveScreenshot(main, "fit_1024_" + Picture(picture));
}

// Each frame that was not there before is checked as above, pictured and
// closed again; a main window that grew is given its size back, so that the
// next window is checked against the same room. Returns the frames checked.
int CheckNewFrames(tessaly::MainWindow& main, const Before& before, const std::string& what, const std::string& picture,
                   const std::function<void(QMdiSubWindow*)>& also = {}) {
  platform::ui::HostFrames& frames = main.Frames();
  int shown = 0;
  for (long id : frames.FrameIds()) {
    if (std::find(before.frames.begin(), before.frames.end(), id) != before.frames.end()) continue;
    if (!frames.Frame(id) || !frames.Child(id)) continue;
    ++shown;
    CheckFrame(main, id, before, what, picture);
    if (also) also(frames.Frame(id));
    frames.DestroyFrame(id);
    QApplication::processEvents();
  }
  if (main.size() != before.size || main.windowState() != before.state) {
    main.setWindowState(before.state);
    main.resize(before.size);
    QApplication::processEvents();
  }
  return shown;
}

// The frame that open() makes is checked as above, then closed.
void CheckOpenedFrame(tessaly::MainWindow& main, const std::string& what, const std::function<void()>& open) {
  const Before before(main);
  open();
  PumpUntil([&] { return main.Frames().FrameIds().size() > before.frames.size(); }, std::chrono::seconds(5));
  QApplication::processEvents();
  EXPECT_EQ(CheckNewFrames(main, before, what, what), 1) << what;
}

// Every item of the list bar but those that end the session and the
// utilities window (checked on its own): what it opens is checked as above
// and pictured as fit_1024_<prefix><item>. Returns the items that opened a
// frame.
std::vector<std::string> CheckListBarItems(tessaly::MainWindow& main, const std::string& prefix) {
  tessaly::ListBar* bar = main.SSMenuBar();
  std::vector<std::string> opened;
  for (int group = 0; group < bar->GroupCount(); ++group) {
    for (const std::string& key : bar->ItemKeys(group)) {
      if (key == "Utilities" || key == "Logout" || key == "Exit" || key == "Help") continue;
      const Before before(main);
      EXPECT_TRUE(arrabel::testing::ClickToolBoxItem(*bar, group, key)) << key;
      PumpUntil([&] { return main.Frames().FrameIds().size() > before.frames.size(); }, std::chrono::milliseconds(500));
      QApplication::processEvents();
      const int shown = CheckNewFrames(main, before, key, prefix + key, [&](QMdiSubWindow* f) {
        // The frame shows the picture of its list-bar item.
        if (key == "Navigator" || key == "Batch") {
          EXPECT_EQ(f->windowIcon().pixmap(32).toImage(), bar->Image(key).pixmap(32).toImage()) << key;
        }
      });
      if (shown > 0) opened.push_back(key);
    }
  }
  return opened;
}

// An analysed slide, with its probes, plate and elements: what the KIVs
// window's Graph button draws.
constexpr int kAnalysedSlide = 7801;
void SeedAnalysedSlide() {
  const std::string slide = std::to_string(kAnalysedSlide);
  const std::string sql =
      "INSERT INTO Cust01.tblProbe (NumericID, Name, Barcode, FluorescentLabel) VALUES (7891, 'Liver', 'PB7891', "
      "'Cy3'), (7892, 'Kidney', 'PB7892', 'Cy5') ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblPlate (NumericID, Barcode, Class) VALUES (7800, 'PL7800', 0) ON CONFLICT DO NOTHING;"
      "DELETE FROM Cust01.tblElement WHERE KivID = " +
      slide + "; DELETE FROM Cust01.tblKIV WHERE NumericID = " + slide +
      ";"
      "INSERT INTO Cust01.tblKIV (NumericID, Barcode, Name, Notes, Probe1ID, Probe2ID, NumElements, Active, Class, "
      "ShipState, Tag, FabDate, HybDate, ScanDate, AnalyzeDate, MinSTB, MinCoverage, CalibCoeff) VALUES (" +
      slide +
      ", 'FIT07801', 'Liver against kidney', 'Hybridized and scanned on the first day', 7891, 7892, 60, 1, 0, 8, 0, "
      "'2026-01-05', '2026-01-06', '2026-01-07', '2026-01-07', 2.5, 30, 1.0);"
      "INSERT INTO Cust01.tblGene (NumericID, Name) SELECT 780000 + g, 'Gene ' || g FROM generate_series(1, 60) g "
      "ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol) SELECT 7800, w, 780000 + w, "
      "chr(64 + (w - 1) % 16 + 1), (w - 1) / 16 + 1 FROM generate_series(1, 60) w ON CONFLICT DO NOTHING;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, PlateIndex, P1Signal, P1STB, P1Coverage, "
      "P2Signal, P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid) SELECT " +
      slide +
      ", l, 7800, l, 1, 1000 + 37 * l, 25, 137, 2000 + 29 * l, 2000 + 31 * l, 37, 60, 10 * (l % 21 - 10), "
      "10 * (l % 23 - 11), 2, 1 FROM generate_series(1, 60) l";
  std::string out;
  ASSERT_EQ(arrabel::testing::Psql(sql, &out), 0) << out;
}

// The logon form is answered with the first user's name and password.
struct LogonDriver {
  QTimer timer;
  bool typed = false;
  std::function<void(tessaly::LogonForm&)> onForm;
  LogonDriver() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      tessaly::LogonForm* form = tessaly::GetLogonForm();
      if (!form || !form->isVisible() || typed) return;
      typed = true;
      if (onForm) onForm(*form);
      EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtServer, arrabel::testing::Dsn()));
      EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtUser, "firstuser"));
      EXPECT_TRUE(arrabel::testing::TypeOver(*form->txtPassword, kPassword));
      EXPECT_TRUE(arrabel::testing::ClickOn(*form->cmdOK));
    });
    timer.start(20);
  }
};

class WindowFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                             platform::KEY_ALL_ACCESS, &key);
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CompanyInfo company;
    company.name = "Fit Laboratory";
    const long companyId = ledgerin::AddCompany(company);
    const long user = ledgerin::AddUser("firstuser", "First", "User", "", "", "", "", "", kPassword, companyId);
    ASSERT_GT(user, 0);
    const std::filesystem::path data = platform::TempDirectory() / "Cust01";
    for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) std::filesystem::create_directories(data / sub);
    const long db = ledgerin::AddObject("Cust01", 1, "01", data.string(), "test", "2.6.0");
    ledgerin::AddPrivilege(user, db);
    ledgerin::SetDefaultDB(static_cast<int>(user), static_cast<int>(db));
    // What the sample installation's first user holds: everything.
    for (const std::string& name : ledgerin::PrivilegeObjectsFor(1))
      ledgerin::AddPrivilege(user, ledgerin::AddObject(name, 2, "XX", "", "Arrabel", ""));
    ledgerin::CloseConnection();
    const std::filesystem::path program = platform::TempDirectory() / "fit-program";
    std::filesystem::create_directories(program);
    tessaly::InitializeProgram(program.string() + "/", program.string());
    // Debug mode shows every list-bar item and group.
    tessaly::SetPreference(platform::automation::Variant(true), tessaly::kPrefDebugMode);
  }
};

}  // namespace

TEST_F(WindowFit, EveryWindowOfTheFirstUserFitsA1024x768Screen) {
  ASSERT_EQ(QApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
  auto boxes = std::make_shared<AnyBox>();
  auto previous = platform::SetMessageBoxService(boxes);
  auto choosers = std::make_shared<AnyChooser>();
  auto previousChooser = platform::SetFileDialogService(choosers);

  // A modal window is checked, pictured and closed from inside its own loop.
  std::set<QWidget*> seenModal;
  std::vector<std::string> modals;
  QTimer modal;
  QObject::connect(&modal, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || seenModal.count(w) || !w->isVisible()) return;
    seenModal.insert(w);
    // A later dialog may be made at the address of one already closed.
    QObject::connect(w, &QObject::destroyed, [&seenModal, w] { seenModal.erase(w); });
    modals.push_back(Name(w));
    CheckButtons(w, w, Name(w));
    SaveScreenshot(*w, "fit_1024_" + Name(w));
    if (auto* d = qobject_cast<QDialog*>(w)) QTimer::singleShot(0, d, &QDialog::reject);
  });
  modal.start(30);

  // The logon form, then a logon.
  {
    LogonDriver logon;
    logon.onForm = [](tessaly::LogonForm& form) {
      CheckButtons(&form, &form, "frmLogon");
      SaveScreenshot(form, "fit_1024_frmLogon");
    };
    ASSERT_TRUE(tessaly::LogonSequence());
  }
  tessaly::MainWindow* main = tessaly::GetMainWindow();
  ASSERT_NE(main, nullptr);
  PumpUntil([&] { return main->isVisible(); });
  QApplication::processEvents();
  CheckButtons(main, main, "frmArrabel");
  // Its first normal size, with its frame, fits the screen's room for windows.
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  const QMargins margins =
      main->frameGeometry().size() == main->size()
          ? QMargins()
          : QMargins(main->geometry().x() - main->frameGeometry().x(), main->geometry().y() - main->frameGeometry().y(),
                     main->frameGeometry().right() - main->geometry().right(),
                     main->frameGeometry().bottom() - main->geometry().bottom());
  EXPECT_TRUE(room.contains(main->normalGeometry().marginsAdded(margins)))
      << "normal size " << main->normalGeometry().width() << "x" << main->normalGeometry().height() << " at "
      << main->normalGeometry().x() << "," << main->normalGeometry().y() << " with frame " << margins.top() << " in "
      << room.width() << "x" << room.height();
  // Every list-bar caption and item shows whole.
  EXPECT_GE(main->SSMenuBar()->width(), main->SSMenuBar()->FittingWidth() - 4);
  SaveScreenshot(*main, "fit_1024_frmArrabel");

  // The utilities window, tab by tab, whole inside the main window.
  ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Utilities"));
  QApplication::processEvents();
  tessaly::UtilitiesWindow* utilities = tessaly::GetUtilitiesWindow();
  ASSERT_NE(utilities, nullptr);
  platform::ui::HostFrames& frames = main->Frames();
  QMdiSubWindow* frame = frames.Frame(utilities->Slot());
  ASSERT_NE(frame, nullptr);
  const QRect viewport = main->Area()->viewport()->rect();
  EXPECT_TRUE(viewport.contains(frame->geometry()))
      << "utilities frame " << frame->width() << "x" << frame->height() << " at " << frame->x() << "," << frame->y()
      << " in " << viewport.width() << "x" << viewport.height();
  std::vector<std::string> tabs = utilities->VisibleTabs();
  EXPECT_GE(tabs.size(), 8u);
  for (int tab = 0; tab < utilities->ssUtilities->count(); ++tab) {
    if (!utilities->ssUtilities->isTabVisible(tab)) continue;
    EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tab));
    QApplication::processEvents();
    const std::string caption = utilities->ssUtilities->tabText(tab).toStdString();
    CheckButtons(utilities, frame, "Utilities tab " + caption);
    CheckButtons(utilities, main->Area()->viewport(), "Utilities tab " + caption + " in the client area");
    SaveScreenshot(*main,
                   "fit_1024_utilities_" + Name(utilities->ssUtilities->widget(tab)) + "_" + std::to_string(tab));

    // Each enabled button of the tab: what it opens is checked (modal ones
    // by the watcher, hosted ones here) and closed again.
    for (QPushButton* b : utilities->ssUtilities->widget(tab)->findChildren<QPushButton*>()) {
      if (!b->isVisibleTo(utilities) || !b->isEnabled() || b == utilities->cmdClose) continue;
      if (b->objectName() == "btnApply" || b->objectName() == "cmdCancelPref") continue;
      std::vector<long> before = frames.FrameIds();
      EXPECT_TRUE(arrabel::testing::ClickOn(*b));
      QApplication::processEvents();
      for (long id : frames.FrameIds()) {
        if (std::find(before.begin(), before.end(), id) != before.end()) continue;
        QMdiSubWindow* opened = frames.Frame(id);
        QWidget* child = frames.Child(id);
        if (!opened || !child) continue;
        EXPECT_TRUE(viewport.contains(opened->geometry()))
            << b->objectName().toStdString() << " opens a frame " << opened->width() << "x" << opened->height();
        CheckButtons(child, opened, b->objectName().toStdString());
        SaveScreenshot(*main, "fit_1024_frame_" + b->objectName().toStdString());
        frames.DestroyFrame(id);
      }
    }
  }
  frames.DestroyFrame(utilities->Slot());
  QApplication::processEvents();

  // Every item of the list bar: what it opens is whole inside the client
  // area, with its buttons inside its frame.
  std::vector<std::string> opened = CheckListBarItems(*main, "listbar_");
  EXPECT_GE(opened.size(), 6u);

  // Plate Groups, as the plates window's button opens it.
  CheckOpenedFrame(*main, "Plate Groups", [] { PlateGroupsDialog("", nullptr); });

  // The change-password form and the about box.
  ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Utilities"));
  QApplication::processEvents();
  utilities = tessaly::GetUtilitiesWindow();
  ASSERT_NE(utilities, nullptr);
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->cmdChangePassword));
  EXPECT_TRUE(arrabel::testing::ClickMenu(*main, {"Help", "mnuHelpAbout"}));
  modal.stop();
  EXPECT_NE(std::find(modals.begin(), modals.end(), "frmAbout"), modals.end());
  EXPECT_GE(modals.size(), 3u);
  std::string all;
  for (const std::string& m : modals) all += m + " ";
  std::cout << "modal windows checked: " << all << "\n" << boxes->texts.size() << " boxes answered\n";

  // At its first normal size the main window shows the utilities window
  // whole, Close with it.
  main->setWindowState(Qt::WindowNoState);
  PumpUntil([&] { return !(main->windowState() & Qt::WindowMaximized); });
  QApplication::processEvents();
  EXPECT_TRUE(room.contains(main->frameGeometry())) << main->width() << "x" << main->height();
  if (tessaly::UtilitiesWindow* u = tessaly::GetUtilitiesWindow()) frames.DestroyFrame(u->Slot());
  QApplication::processEvents();
  const QSize firstSize = main->size();
  ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Utilities"));
  QApplication::processEvents();
  utilities = tessaly::GetUtilitiesWindow();
  ASSERT_NE(utilities, nullptr);
  // It fits as it is: the main window need not grow past the screen's room.
  EXPECT_EQ(main->size(), firstSize);
  ASSERT_TRUE(utilities->cmdClose->isVisibleTo(utilities));
  const QRect close(utilities->cmdClose->mapTo(main->Area()->viewport(), QPoint(0, 0)), utilities->cmdClose->size());
  EXPECT_TRUE(main->Area()->viewport()->rect().contains(close))
      << "Close at " << close.x() << "," << close.y() << " in " << main->Area()->viewport()->width() << "x"
      << main->Area()->viewport()->height();
  SaveScreenshot(*main, "fit_1024_utilities_first_size");
  frames.DestroyFrame(utilities->Slot());
  QApplication::processEvents();

  // Maximized on a real desktop of 1024 x 768, with its title bar and a
  // panel, the workspace is no larger than at this size here: held at it,
  // the main window has no more room to give, and every other window opens
  // whole inside the workspace all the same.
  main->setFixedSize(firstSize);
  QApplication::processEvents();
  modal.start(30);
  std::vector<std::string> openedFirst = CheckListBarItems(*main, "first_size_");
  EXPECT_EQ(openedFirst, opened);
  for (const char* key : {"KIVs", "Analysis"})
    EXPECT_NE(std::find(openedFirst.begin(), openedFirst.end(), key), openedFirst.end()) << key;
  CheckOpenedFrame(*main, "Plate Groups at the first size", [] { PlateGroupsDialog("", nullptr); });
  modal.stop();

  // The frame that open() makes.
  auto opens = [&](const std::function<void()>& open) -> long {
    const std::vector<long> before = frames.FrameIds();
    open();
    PumpUntil([&] { return frames.FrameIds().size() > before.size(); });
    QApplication::processEvents();
    for (long id : frames.FrameIds())
      if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    return 0;
  };

  // The query builder with a KIV series query, which shows one frame more:
  // the window still holds every control at its least size.
  {
    const Before before(*main);
    const long id = opens([&] { EXPECT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Analysis")); });
    auto* analysis = qobject_cast<platform::ui::Dialog*>(frames.Child(id));
    ASSERT_NE(analysis, nullptr);
    auto* type = analysis->ItemAs<platform::ui::CSSDBCombo>(panelry::IDC_ANALYSIS_TYPE);
    ASSERT_NE(type, nullptr);
    ASSERT_FALSE(analysis->IsItemShown(panelry::IDC_ANALYSIS_ACROSS));
    ASSERT_TRUE(arrabel::testing::PickComboRow(*type, 1, 0));
    QApplication::processEvents();
    ASSERT_TRUE(analysis->IsItemShown(panelry::IDC_ANALYSIS_ACROSS));
    EXPECT_EQ(type->GetText(), "Kiv Series");
    const QSize least = analysis->minimumSizeHint();
    EXPECT_TRUE(analysis->width() >= least.width() && analysis->height() >= least.height())
        << "a KIV series query squeezes the query builder to " << analysis->width() << "x" << analysis->height()
        << ", below its least " << least.width() << "x" << least.height();
    CheckFrame(*main, id, before, "Analysis with a KIV series query", "first_size_Analysis_series");
    frames.DestroyFrame(id);
    QApplication::processEvents();
  }

  // The graph of an analysed slide, as the KIVs window's Graph button opens
  // it: beside that window, at the offset of the next frame.
  SeedAnalysedSlide();
  {
    const Before before(*main);
    const long kivsFrame = opens([] { KIVDialog(std::to_string(kAnalysedSlide).c_str(), nullptr); });
    auto* kivs = qobject_cast<platform::ui::Dialog*>(frames.Child(kivsFrame));
    ASSERT_NE(kivs, nullptr);
    PumpUntil([&] { return kivs->ItemText(panelry::IDC_KIVS_PROBE2LABEL) == "Cy5"; });
    EXPECT_EQ(kivs->ItemText(panelry::IDC_KIVS_PROBE1NAME), "Liver");
    CheckFrame(*main, kivsFrame, before, "KIVs with an analysed slide", "first_size_KIVs_slide");
    EXPECT_TRUE(kivs->IsItemEnabled(panelry::IDC_KIVS_GRAPH));
    const std::size_t answered = boxes->texts.size();
    const long graphFrame = opens([&] { EXPECT_TRUE(arrabel::testing::ClickOn(*kivs, panelry::IDC_KIVS_GRAPH)); });
    for (std::size_t k = answered; k < boxes->texts.size(); ++k) ADD_FAILURE() << "Graph: " << boxes->texts[k];
    EXPECT_NE(frames.Frame(graphFrame), nullptr) << "the Graph button opens no frame";
    if (frames.Frame(graphFrame)) {
      EXPECT_TRUE(frames.Frame(graphFrame)->isVisible());
      CheckFrame(*main, graphFrame, before, "Graph of a slide", "first_size_graph");
      frames.DestroyFrame(graphFrame);
    }
    frames.DestroyFrame(kivsFrame);
    main->setWindowState(before.state);
    QApplication::processEvents();
  }

  // Every window reached the database the user logged on to: no button
  // above (the utilities window's republishing among them) left the
  // program's connection set for another data source.
  for (const std::string& text : boxes->texts)
    EXPECT_EQ(text.find("Error Opening Database Connection"), std::string::npos) << text;

  main->setMinimumSize(0, 0);
  main->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  // The size the user gives the window is the one it has after a logout
  // and a logon.
  main->setGeometry(QRect(QPoint(30, 40), QSize(820, 560)));
  QApplication::processEvents();
  {
    LogonDriver logon;
    ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Logout"));
    PumpUntil([&] { return logon.typed && !tessaly::GetLogonForm(); }, std::chrono::seconds(20));
  }
  ASSERT_TRUE(tessaly::IsLoggedOn());
  main = tessaly::GetMainWindow();
  ASSERT_NE(main, nullptr);
  PumpUntil([&] { return main->isVisible(); });
  QApplication::processEvents();
  EXPECT_FALSE(main->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(main->size(), QSize(820, 560));

  platform::SetMessageBoxService(previous);
  platform::SetFileDialogService(previousChooser);
  tessaly::GetMainWindow()->close();
  delete tessaly::GetMainWindow();
}
