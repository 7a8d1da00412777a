// The billing report as a user runs it, against the real customer schema:
// RunBillingApp bound by name, the date dialog typed into, the list sorted
// by a heading and exported through the file chooser, the file compared
// byte for byte with the one tests/data/make_expected.py makes from the
// export's layout. Ids 3600-3699 are this file's.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "dialogs/tests/support/RightClick.h"
#include "orders/Billing.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace billing {
namespace {

namespace t = arrabel::testing;
using platform::ui::Dialog;

std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::Psql(sql, &out), 0) << sql << "\n" << out;
  return out;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Ctrl+V into a control, as a user pastes: a click into it, then the keys.
void Paste(Dialog& dialog, int id, const QString& clipboard) {
  QApplication::clipboard()->setText(clipboard);
  ASSERT_TRUE(t::ClickInto(dialog, id));
  EXPECT_TRUE(t::PressKey(*dialog.Item(id), Qt::Key_V, "", Qt::ControlModifier));
}

// A right click into a date box and its menu's Paste chosen, as a user
// pastes with the mouse; the menu's items, as RightClickMenu reads them.
std::vector<std::string> PasteByMenu(Dialog& dialog, int id, const QString& clipboard) {
  QApplication::clipboard()->setText(clipboard);
  QWidget* box = dialog.Item(id);
  const std::string paste = "&Paste\t" + QKeySequence(QKeySequence::Paste).toString().toStdString();
  return panelry_test::RightClickMenu(*box, box->rect().center(), paste);
}

using RunFn = int(const char*, const char*, const char*, const char*);

RunFn* BoundRunBillingApp() {
  platform::HMODULE module = platform::LoadLibrary("Billing");
  return module ? platform::GetProcAddressAs<RunFn>(module, "RunBillingApp") : nullptr;
}

Dialog* ModalDialogTitled(const std::string& title) {
  auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
  return d && d->isVisible() && d->Title() == title ? d : nullptr;
}

// Runs the report while step(dialogs) drives what is shown; step answers
// true when it is done.
void RunDriven(const std::string& dataSource, const std::function<bool()>& step) {
  RunFn* run = BoundRunBillingApp();
  ASSERT_NE(run, nullptr);
  bool done = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!done) done = step();
  });
  driver.start(20);
  EXPECT_EQ(run(dataSource.c_str(), "Cust01", t::TheServer().user.c_str(), ""), 1);
  driver.stop();
  EXPECT_TRUE(done);
}

class BillingReport : public ::testing::Test {
 protected:
  void SetUp() override {
    Query(
        "DELETE FROM cust01.tblElement WHERE KivID BETWEEN 3600 AND 3699;"
        "DELETE FROM cust01.tblKiv WHERE NumericID BETWEEN 3600 AND 3699;"
        "DELETE FROM cust01.tblProbe WHERE NumericID BETWEEN 3600 AND 3699;"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (3601, 'P3601', ' liver '), "
        "(3602, 'P3602', 'kidney cortex sample two'), (3603, 'P3603', 'Ref''s pool');"
        // In the range: the first day's morning, 23:30 of the last day, and a
        // slide whose barcode ends in another slide's id. Out of it: the next
        // midnight; not listed: a slide without elements.
        "INSERT INTO cust01.tblKiv (NumericID, Barcode, ShipDate, NumElements, ValidElements, Probe1ID, Probe2ID) "
        "VALUES (3601, 'K3601', '2026-03-01 09:00', 6, 5, 3601, 3602), "
        "(3602, 'K3602', '2026-03-31 23:30', 4, NULL, 3603, 3601), "
        "(3603, 'K3603', '2026-04-01 00:00', 2, 2, 3601, 3602), "
        "(3604, 'K3604', '2026-03-15 12:00', 0, 0, 3601, 3602), "
        "(3605, 'Z0003601', '2026-03-10 08:00', 3, 3, 3602, 3603);"
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID) SELECT 3601, g, CASE WHEN g <= 2 THEN 9000 "
        "ELSE 100 END FROM generate_series(1, 6) g;"
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID) SELECT 3602, g, CASE WHEN g = 1 THEN 9001 "
        "ELSE 8999 END FROM generate_series(1, 4) g;"
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID) SELECT 3603, g, 9000 FROM generate_series(1, 2) g;"
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID) SELECT 3605, g, 100 FROM generate_series(1, 3) g");
  }
};

TEST_F(BillingReport, ExportOfADateRangeMatchesTheGoldenFile) {
  const std::filesystem::path folder = platform::TempDirectory() / "billing";
  std::filesystem::create_directories(folder);
  t::BoxScript boxes;
  boxes.Expect("No Valid Date Entered");  // the paste of a text with a letter
  t::ChooserScript choosers;
  // A name typed without an extension, the default one appended as a pattern.
  choosers.Expect("Save As", (folder / "march.*.TXT").string());

  int stage = 0;
  // The day may turn between the dialog's start and this look at it.
  const std::string started = QDate::currentDate().toString("MM/dd/yy").toStdString();
  RunDriven(t::Dsn(), [&] {
    if (stage == 0) {
      Dialog* dates = ModalDialogTitled("Date");
      if (!dates) return false;
      const std::string today = QDate::currentDate().toString("MM/dd/yy").toStdString();
      EXPECT_TRUE(dates->ItemText(1004) == started || dates->ItemText(1004) == today) << dates->ItemText(1004);
      EXPECT_EQ(dates->ItemText(1003), "");
      EXPECT_TRUE(t::TypeInto(*dates, 1003, "03/a01/26x"));
      EXPECT_EQ(dates->ItemText(1003), "03/01/26");
      Paste(*dates, 1003, "3/3l/26");
      EXPECT_EQ(dates->ItemText(1003), "03/01/26");
      EXPECT_TRUE(t::ClearByKeys(*dates, 1004));
      Paste(*dates, 1004, "03/31/26");
      EXPECT_EQ(dates->ItemText(1004), "03/31/26");
      EXPECT_TRUE(t::ClickOn(*dates, platform::IDOK));
      stage = 1;
      return false;
    }
    Dialog* report = ModalDialogTitled("Cust01");
    if (!report) return false;
    auto* list = report->ItemAs<QTreeWidget>(1000);
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(8).toStdString(), "Rejected(Non-Billable)");
    std::vector<std::string> values;
    for (int id : {1011, 1012, 1014, 1006, 1007, 1008}) values.push_back(report->ItemText(id));
    EXPECT_EQ(values, (std::vector<std::string>{"03/01/26", "03/31/26", "3", "13", "9", "4"}));
    t::SaveScreenshot(*report, "billing_window");
    // Sorted by the element count, then exported in that order.
    QHeaderView* header = list->header();
    EXPECT_TRUE(t::ClickAt(*header->viewport(), QPoint(header->sectionViewportPosition(6) + header->sectionSize(6) / 2,
                                                       header->height() / 2)));
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "Z0003601");
    EXPECT_TRUE(t::ClickOn(*report, 1002));
    EXPECT_TRUE(t::ClickOn(*report, platform::IDOK));
    return true;
  });
  EXPECT_FALSE(std::filesystem::exists(folder / "march.*.TXT"));
  EXPECT_EQ(FileText(folder / "march"), FileText(t::SourceDir() / "orders/billing/tests/data/march.txt"));
}

// The Paste of a date box's own menu keeps the paste rule: a text with a
// letter is refused with the box and leaves the date, a date replaces the
// whole box rather than going in at the cursor.
TEST_F(BillingReport, APasteFromTheDateBoxMenuTakesThePasteRule) {
  t::BoxScript boxes;
  boxes.Expect("No Valid Date Entered");
  bool done = false;
  RunDriven(t::Dsn(), [&] {
    Dialog* dates = ModalDialogTitled("Date");
    if (!dates || done) return done;
    done = true;
    const std::string today = dates->ItemText(1004);
    EXPECT_EQ(today.size(), 8u) << today;
    EXPECT_TRUE(t::TypeInto(*dates, 1003, "03/01/26"));
    const std::vector<std::string> items = PasteByMenu(*dates, 1003, "3/3l/26");
    EXPECT_FALSE(items.empty());
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(dates->ItemText(1003), "03/01/26");
    // The cursor at the end of today's date, as a click into the box leaves it.
    PasteByMenu(*dates, 1004, "03/31/26");
    EXPECT_EQ(dates->ItemText(1004), "03/31/26");
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(t::ClickOn(*dates, platform::IDCANCEL));
    return true;
  });
  EXPECT_TRUE(done);
}

TEST_F(BillingReport, FailuresAndCancelSayWhyAndListNothing) {
  struct Case {
    std::string dataSource;
    std::string from;     // typed into the date dialog
    bool cancel;          // the date dialog's Cancel
    std::string message;  // the box shown, empty for none
    bool reportShown;
  };
  const Case cases[] = {
      {t::Dsn(), "03/01/26", true, "", false},
      {t::Dsn(), "", false, "No Valid Date Entered", false},
      {"no-such-source", "03/01/26", false, "Unable To Connect to Datasource no-such-source", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    t::BoxScript boxes;
    if (!c.message.empty()) boxes.Expect(c.message);
    bool datesDone = false;
    bool reportSeen = false;
    RunDriven(c.dataSource, [&] {
      if (!datesDone) {
        Dialog* dates = ModalDialogTitled("Date");
        if (!dates) return false;
        EXPECT_TRUE(t::TypeInto(*dates, 1003, c.from));
        datesDone = true;
        EXPECT_TRUE(t::ClickOn(*dates, c.cancel ? platform::IDCANCEL : platform::IDOK));
        return !c.reportShown;
      }
      Dialog* report = ModalDialogTitled("Cust01");
      if (!report) return false;
      reportSeen = true;
      EXPECT_EQ(report->ItemAs<QTreeWidget>(1000)->topLevelItemCount(), 0);
      EXPECT_EQ(report->ItemText(1014), "");
      EXPECT_TRUE(t::ClickOn(*report, platform::IDOK));
      return true;
    });
    EXPECT_EQ(reportSeen, c.reportShown);
  }
}

}  // namespace
}  // namespace billing
