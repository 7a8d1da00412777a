// The windowed services that code without windows reaches through
// platform/core: file choosers, the wait cursor, the message pump, and the
// numeric locale of the program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/core/EventPump.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/QtMessageBoxes.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowMessages.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace platform;
using arrabel::testing::ChooserScript;

namespace {

// Puts the Qt choosers in place for one test and the responder back after it.
struct QtChoosers {
  QtChoosers() { ui::InstallQtFileDialogs(); }
  // As a destructor this also runs when a failed ASSERT leaves the test early, so later tests
  // still find the responder in place.
  ~QtChoosers() { arrabel::testing::InstallChooserResponder(); }
};

// Makes a fresh folder under a unique temporary name and puts a one-letter file in it for each
// name given. The caller removes the folder.
std::filesystem::path MakeFolderWith(const std::vector<std::string>& files) {
  std::filesystem::path dir = UniqueTempFile("choose", "");
  // A plain file left at this path would keep the directory from being created; removing a path
  // that does not exist does no harm.
  std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
  for (const std::string& f : files) std::ofstream(dir / f) << "x";
  return dir;
}

}  // namespace

// The cases cover a list closed by two bars, one closed by a single bar, blanks around a bar, and
// an empty text, which gives no entries. Several patterns for one description stay together:
// "*.1;*.2" comes back as one string, not two.
TEST(FileChoosers, FilterTextSplitsIntoDescriptionsAndPatterns) {
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"Plate Import Data Files (*.plt)|*.plt|Text Files - Tab delimited (*.txt)|*.txt|All Files (*.*)|*.*||",
       {{"Plate Import Data Files (*.plt)", "*.plt"},
        {"Text Files - Tab delimited (*.txt)", "*.txt"},
        {"All Files (*.*)", "*.*"}}},
      {"KIV Design Plate Files (*.dsg) | *.dsg||", {{"KIV Design Plate Files (*.dsg)", "*.dsg"}}},
      {"GSI ScanArray(*.tif)|*.tif|Brontel Scans (*.1,*.2)|*.1;*.2|",
       {{"GSI ScanArray(*.tif)", "*.tif"}, {"Brontel Scans (*.1,*.2)", "*.1;*.2"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<FileFilterEntry> got = ParseFileFilter(c.filter);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(got.size(), c.entries.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].description, c.entries[i].first);
      EXPECT_EQ(got[i].patterns, c.entries[i].second);
    }
  }
}

// Runs the same requests with a scripted responder and then with no service at all. In both, a
// cancelled chooser is told by the false return.
TEST(FileChoosers, TheResponderAnswersThemAndTheFallbackCancels) {
  FileDialogRequest open{
      FileDialogKind::Open, "Select Plate Import File",          "Plate Files (*.plt)|*.plt||", "plt", "*.plt",
      "/data/Fab",          OFN_FILEMUSTEXIST | OFN_HIDEREADONLY};
  FileDialogRequest folder{FileDialogKind::Folder, "Select directory to hold GIF images", "", "", "", "", 0};
  {
    ChooserScript choosers;
    // Each expectation is matched by title, and a part is enough: "GIF" picks out "Select
    // directory to hold GIF images".
    choosers.Expect("Select Plate Import File", "/data/Fab/p1.plt").ExpectCancel("GIF");
    std::string path = "unchanged";
    EXPECT_TRUE(ShowFileDialog(open, &path));
    EXPECT_EQ(path, "/data/Fab/p1.plt");
    path = "unchanged";
    EXPECT_FALSE(ShowFileDialog(folder, &path));
    // Cancel must leave the caller's path as it was, so callers can pass in a current value and
    // keep it.
    EXPECT_EQ(path, "unchanged");
    ASSERT_EQ(choosers.Shown().size(), 2u);
    EXPECT_EQ(choosers.Shown()[0].request.filter, "Plate Files (*.plt)|*.plt||");
    EXPECT_EQ(choosers.Shown()[0].request.flags, unsigned(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
  }
  // The script's scope has closed by now, so this takes away the service that stands without it
  // and puts the same one back below.
  auto previous = SetFileDialogService(nullptr);
  std::string path;
  EXPECT_FALSE(ShowFileDialog(open, &path));  // no screen: Cancel
  SetFileDialogService(previous);
}

TEST(FileChoosers, QtChooserOffersTheFiltersAndReturnsThePickedFile) {
  QtChoosers qt;
  std::filesystem::path dir = MakeFolderWith({"p1.plt", "notes.txt"});
  QStringList filters;
  // ShowFileDialog blocks until the chooser closes, so the work on it is queued first and runs in
  // the chooser's event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    filters = box->nameFilters();
    EXPECT_EQ(box->windowTitle(), "Select Plate Import File");
    EXPECT_EQ(box->selectedNameFilter(), "Plate Import Data Files (*.plt)");
    box->selectFile(QString::fromStdString((dir / "p1.plt").string()));
    // QFileDialog declares accept as protected, so it is invoked by name through the meta-object
    // system.
    QMetaObject::invokeMethod(box, "accept");
  });
  FileDialogRequest open{
      FileDialogKind::Open,
      "Select Plate Import File",
      "Plate Import Data Files (*.plt)|*.plt|Text Files - Tab delimited (*.txt)|*.txt|All Files (*.*)|*.*||",
      "plt",
      "*.plt",
      dir.string(),
      OFN_FILEMUSTEXIST};
  std::string path;
  ASSERT_TRUE(ShowFileDialog(open, &path));
  EXPECT_EQ(std::filesystem::path(path), dir / "p1.plt");
  // The callback filled this list, so the comparison also shows that it ran. The patterns are gone
  // from the names because each description already carries its own.
  EXPECT_EQ(filters,
            (QStringList{"Plate Import Data Files (*.plt)", "Text Files - Tab delimited (*.txt)", "All Files (*.*)"}));

  // A saved name typed without an extension gets the default one.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->selectFile("Query");
    QMetaObject::invokeMethod(box, "accept");
  });
  // The default extension is given here as the pattern "*.txt", while the first request has a bare
  // "plt"; the name "Query" must still become "Query.txt", with neither the star nor a second dot.
  FileDialogRequest save{FileDialogKind::Save,
                         "Save Query",
                         "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|",
                         "*.txt",
                         "Query",
                         dir.string(),
                         OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR};
  ASSERT_TRUE(ShowFileDialog(save, &path));
  EXPECT_EQ(std::filesystem::path(path), dir / "Query.txt");

  // Closing the window without accepting counts as Cancel.
  QTimer::singleShot(0, [&] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(ShowFileDialog(save, &path));
  std::filesystem::remove_all(dir);
}

TEST(WaitCursor, ShowsWhileAnyWaitLastsAndGivesWayToModalWindows) {
  // Handles pending events before looking, so that a cursor change which arrives through the event
  // queue is seen. With no override cursor it gives false.
  auto cursorIs = [](Qt::CursorShape shape) {
    QCoreApplication::processEvents();
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == shape;
  };
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    // Waits nest: the cursor belongs to all of them together, and the end of the inner one must
    // not take it from the outer one.
    WaitCursor outer;
    EXPECT_TRUE(cursorIs(Qt::WaitCursor));
    {
      WaitCursor inner;
      EXPECT_TRUE(cursorIs(Qt::WaitCursor));
    }
    EXPECT_TRUE(cursorIs(Qt::WaitCursor));  // the outer wait still runs
    {
      // Stands for an open modal window: while it lives the override cursor is gone, though the
      // outer wait has not ended, and afterwards the wait cursor returns by itself.
      ui::ModalCursor box;
      QCoreApplication::processEvents();
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(cursorIs(Qt::WaitCursor));
    // A wait begun and ended by a worker thread leaves the GUI's wait alone.
    std::thread([] { WaitCursor worker; }).join();
    EXPECT_TRUE(cursorIs(Qt::WaitCursor));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EndWaitCursor();  // unmatched: harmless
  // The extra end above must not leave a wait counted as running.
  EXPECT_FALSE(IsWaitCursorShown());
}

// The handler counts the messages it gets, which shows when the queue was served: once by the
// first pump, not at all by the worker, and once more by the last pump.
TEST(EventPump, PumpingWaitServesWindowsOnTheGuiThreadAndSleepsElsewhere) {
  QWidget window;
  std::atomic<int> handled{0};
  ui::SetMessageHandler(&window, ui::WM_USER + 1, [&](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    ++handled;
    return 0;
  });
  ASSERT_TRUE(ui::PostMessage(&window, ui::WM_USER + 1));
  auto start = std::chrono::steady_clock::now();
  PumpEvents(30);
  EXPECT_EQ(handled, 1);
  // The pump must last its time even though its one message is handled early. Asking for 25 of the
  // 30 milliseconds leaves room for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

  ASSERT_TRUE(ui::PostMessage(&window, ui::WM_USER + 1));
  std::thread([] { PumpEvents(20); }).join();  // a worker cannot serve the windows
  EXPECT_EQ(handled, 1);
  // A zero wait still serves what is queued, here the message the worker left behind.
  PumpEvents(0);
  EXPECT_EQ(handled, 2);
}

TEST(NumericLocale, NumbersAreWrittenTheCWayAfterStart) {
  // With a null locale setlocale only asks for the current setting and changes nothing.
  // QApplication takes the locale from the environment on Unix, so the C setting must hold after
  // it was created.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 1234.5);
  EXPECT_STREQ(buf, "1234.50");
  // The default QLocale must write a decimal point and no thousands separator, as printf does
  // above.
  EXPECT_EQ(QLocale().toString(1234.5), "1234.5");
  QLineEdit e;
  // The line edit is the validator's parent and deletes it.
  e.setValidator(new QDoubleValidator(&e));
  QString text = "2.5";
  int pos = 0;
  // The validator reads by the default locale, so this fails if a comma is expected as the decimal
  // sign.
  EXPECT_EQ(e.validator()->validate(text, pos), QValidator::Acceptable);
}

TEST(MessageBoxes, BoxAskedForByAWorkerNeverBlocksIt) {
  auto previous = SetMessageBoxService(nullptr);
  ui::InstallQtMessageBoxes();
  // The GUI thread waits for the worker here, as it waits for a query's first rows.
  int answer = -1;
  std::thread([&] {
    answer = MessageBox("Database Error: connection lost", "Plates", MB_OKCANCEL | MB_DEFBUTTON2);
  }).join();
  // With MB_DEFBUTTON2 the default of OK and Cancel is Cancel, and the worker gets that answer
  // without anyone pressing it. The join above makes the variable ready to read here.
  EXPECT_EQ(answer, IDCANCEL);
  // The box itself still appears once the GUI thread serves its windows.
  QString shown;
  // The box opens at some later turn of the event loop, so a repeating timer looks for it; a
  // single shot could come too early.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      // Pressing the button closes the box and so ends its modal loop; later ticks find no box and
      // do nothing.
      EXPECT_TRUE(arrabel::testing::ClickOn(*box->defaultButton()));
    }
  });
  poll.start(5);
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, "Database Error: connection lost");
  SetMessageBoxService(previous);
}
