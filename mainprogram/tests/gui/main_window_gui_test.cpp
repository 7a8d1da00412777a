// The main window's list bar, menus and branding, the about box, the
// preferences tab and the change-password form's checks, without a database.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "mainprogram/ChangePassword.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PreferencesTab.h"
#include "mainprogram/Session.h"
#include "platform/core/Automation.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "platform/core/SerialPorts.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Help.h"
#include "platform/ui/grid/DataWidgets.h"
#include "printers/Labelwright.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::ClearByKeys;
using arrabel::testing::ClickAt;
using arrabel::testing::ClickMenu;
using arrabel::testing::ClickOn;
using arrabel::testing::ClickToCheck;
using arrabel::testing::ClickToolBoxItem;
using arrabel::testing::PickComboRow;
using arrabel::testing::PumpUntil;
using arrabel::testing::SaveScreenshot;
using arrabel::testing::TypeInto;
using arrabel::testing::TypeOver;
using platform::automation::Variant;

namespace {

constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

// Creating a key that already exists opens it, so this works in either state. Some tests call it
// only to make sure that the key is there, since DataModeIsNotWrittenWithoutTheSetupKey deletes
// the whole tree.
platform::HKEY SetupKey() {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_ALL_ACCESS, &key);
  return key;
}

// Opens a menu of the window's bar, as a user does to look at its items, and
// calls look while it is open; a second click on its title closes it.
void LookIntoMenu(tessaly::MainWindow& window, const char* title, const std::function<void()>& look) {
  // With a single title the click only opens the menu. A failed ASSERT in this helper leaves the
  // helper, not the calling test, which then runs on with the failure recorded.
  ASSERT_TRUE(ClickMenu(window, {title}));
  QMenu* menu = nullptr;
  QAction* top = nullptr;
  // The titles carry '&' marks for their access keys, which are removed before the comparison, so
  // "View" finds an action written with such a mark.
  for (QAction* a : window.menuBar()->actions())
    if (QString(a->text()).remove('&') == title) top = a;
  ASSERT_TRUE(top && top->menu());
  menu = top->menu();
  ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
  look();
  EXPECT_TRUE(ClickAt(*window.menuBar(), window.menuBar()->actionGeometry(top).center()));
  EXPECT_TRUE(PumpUntil([menu] { return !menu->isVisible(); }));
}

std::string Ini(const char* section, const char* key) {
  return platform::GetPrivateProfileString(section, key, "<none>", tessaly::SettingsFilePath());
}

namespace au = platform::automation;

// A machine setting of the label printer as the label object keeps it.
std::uint32_t LabelSetting(const char* name) {
  platform::HKEY key;
  // 99 is what comes back if the settings key cannot be opened. It equals none of the values the
  // tests store, which are 0, 2, 3 and 7.
  std::uint32_t v = 99;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey, 0, platform::KEY_READ, &key) ==
      0) {
    platform::RegQueryDwordValue(key, name, &v);
    platform::RegCloseKey(key);
  }
  return v;
}

// Creates the settings key if needed. Call it before the preferences tab is filled, because the
// label object reads these settings when it is made.
void SetLabelSetting(const char* name, std::uint32_t value) {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
  platform::RegSetDwordValue(key, name, value);
  platform::RegCloseKey(key);
}

const platform::ui::DialogTemplate kNotesTemplate{
    "Notes", 0, 0, {{1001, platform::ui::ControlKind::Label, "Unsaved notes"}}};

// A library dialog that never agrees to close (its user keeps answering
// Cancel to the question about unsaved changes).
class StubbornDialog : public hostrel::CBaseDlg {
 public:
  StubbornDialog() : CBaseDlg(kNotesTemplate) {
    // The handler counts the request and returns without giving up frame or slot, so for the
    // library the dialog simply stays open.
    OnMessage(platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
      ++refusals;
      return 0;
    });
  }
  // The dialog registers in the Genes slot, and the test that uses it must clear that slot itself,
  // as the dialog never does so on closing.
  bool Open() {
    QWidget* frameWindow = nullptr;
    long frame = hostrel::NewMDIFrame(&frameWindow, 0);
    if (frame <= 0 || !Create(frameWindow)) return false;
    hostrel::SetMDIChild(frame, this);
    hostrel::RegisterDlg(hostrel::GenesSlot, this, frameWindow);
    hostrel::SetDialogSize(this, frameWindow);
    return true;
  }
  int refusals = 0;
};

// Gives each test its own settings folder, a logged-on user and a data source. The current
// database is not set here: tests that need one set it and clear it again at their end, as it
// outlives the fixture.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter makes the folder name differ from test to test within one run, so preferences
    // saved by one test are not read by the next.
    dir_ = platform::TempDirectory() / ("shell-" + std::to_string(n_++));
    std::filesystem::create_directories(dir_);
    tessaly::InitPreferences(dir_);
    tessaly::SetLogonInfo("jdoe", 4, 2);
    tessaly::SetDataSource("LabDB");
  }
  // Static, because a new fixture object is built for every test and a plain member would start at
  // 0 each time.
  static inline int n_ = 0;
  std::filesystem::path dir_;
};

}  // namespace

TEST(Branding, BrandCodesChooseCompanyIconAndReportPicture) {
  struct Case {
    const char *brand, *printBrand;
    const char* company;
    int icon, picture;
  };
  // Brand chooses company word and icon, PrintBrand alone chooses the report picture: brand "1"
  // with print brand "2" gives Brontel and icon 10 but picture 31. Codes other than "1" and "2",
  // such as "3", "7" or an empty text, end at Quorvane with 20 and 21.
  const Case cases[] = {{"1", "1", "Brontel", 10, 11},
                        {"2", "2", "Velmora", 30, 31},
                        {"3", "7", "Quorvane", 20, 21},
                        {"1", "2", "Brontel", 10, 31},
                        {"", "", "Quorvane", 20, 21}};
  platform::HKEY key = SetupKey();
  for (const Case& c : cases) {
    // The installation writes both as texts.
    platform::RegSetStringValue(key, "Brand", c.brand);
    platform::RegSetStringValue(key, "PrintBrand", c.printBrand);
    // The branding is worked out from the registry in this call, so it has to follow the two
    // writes.
    tessaly::SetUpBranding();
    const tessaly::Branding& b = tessaly::GetBranding();
    EXPECT_EQ(b.companyWord, c.company) << c.brand;
    EXPECT_EQ(b.brandIcon, c.icon) << c.brand;
    EXPECT_EQ(b.reportPicture, c.picture) << c.printBrand;
    // The long title begins with a space, the short one below does not and names no company.
    EXPECT_EQ(tessaly::LongTitle(), std::string(" ") + c.company + " Arrabel 2.7.0");
  }
  EXPECT_EQ(tessaly::ShortTitle(), "Arrabel 2.7.0");
  // Removing the values and setting up again returns the shared branding to its default. The about
  // box test relies on that, as it expects "Quorvane" in the title.
  platform::RegDeleteValue(key, "Brand");
  platform::RegDeleteValue(key, "PrintBrand");
  tessaly::SetUpBranding();
}

TEST_F(Shell, ListBarFollowsDatabaseDebugModeAndPrivilege) {
  struct Case {
    bool database, debug;
    std::vector<std::string> items, automation;
  };
  const std::vector<std::string> always = {"Navigator", "Utilities", "Help", "Logout", "Exit"};
  const std::vector<std::string> objects = {"Genes", "Plates", "Probes", "KIVs", "Analysis", "Projects"};
  // Appends b to a copy of a. The order matters, because the item keys are compared as a sequence:
  // the database's objects come first, the items that are always there after them.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<std::string> withBatch = objects;
  withBatch.push_back("Batch");
  // The privilege test runs on the database layer's closed connection here,
  // so only the debug mode brings "Batch".
  const Case cases[] = {
      {false, false, always, {}},
      {false, true, always, {}},
      {true, false, join(objects, always), {}},
      {true, true, join(withBatch, always), {"Picogreen", "Statistics"}},
  };
  for (const Case& c : cases) {
    // Database and debug mode are set before the window is constructed, and the bar is examined
    // without showing the window, so the constructor has to have built it from this state.
    if (c.database)
      tessaly::SetCurrentDatabase(3, "Cust01", "01", "/data/cust01");
    else
      tessaly::ClearCurrentDatabase();
    tessaly::SetPreference(Variant(c.debug), tessaly::kPrefDebugMode);
    tessaly::MainWindow window;
    tessaly::ListBar* bar = window.SSMenuBar();
    EXPECT_EQ(bar->ItemKeys(0), c.items) << c.database << c.debug;
    // Debug mode alone adds the second group. Without a database that group exists but is empty,
    // as the second case shows.
    EXPECT_EQ(bar->GroupCount(), c.debug ? 2 : 1);
    if (c.debug) {
      EXPECT_EQ(bar->GroupKey(1), "Automation");
      EXPECT_EQ(bar->ItemKeys(1), c.automation);
    }
    // The menu's batch item needs both conditions, just like the "Batch" item of the list bar.
    EXPECT_EQ(window.MenuItem("mnuViewBatches")->isVisible(), c.database && c.debug);
    if (c.database) {
      // Item keys and image keys are separate names: the item "Probes" shows the image "Probe",
      // and "Statistics" in the second group uses that same image.
      EXPECT_EQ(bar->ItemImageKey(0, "Probes"), "Probe");
      EXPECT_EQ(bar->ItemImageKey(0, "Projects"), "Project");
    }
    if (c.database && c.debug) {
      EXPECT_EQ(bar->ItemImageKey(1, "Statistics"), "Probe");
      window.show();
      SaveScreenshot(window, "main_window_debug_mode");
    }
    // Panels 3, 4 and 5 hold data source, logon name and database. The first two come from the
    // fixture, and the last is empty when no database is current.
    EXPECT_EQ(window.StatusPanelText(3), "LabDB");
    EXPECT_EQ(window.StatusPanelText(4), "jdoe");
    EXPECT_EQ(window.StatusPanelText(5), c.database ? "Cust01" : "");
    EXPECT_EQ(window.windowTitle().toStdString(), tessaly::LongTitle());
  }
  tessaly::ClearCurrentDatabase();
}

TEST_F(Shell, WithoutDatabaseTheFirstActivationWarnsOnce) {
  tessaly::ClearCurrentDatabase();
  // The script is set up before the window is shown, since the box appears as a result of the
  // activation and has to be answered then.
  BoxScript boxes;
  boxes.Expect(
      "You do not have a default database selected.\r\nUse the Utilities form to select or create a database.");
  tessaly::MainWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }));
  // Hiding and showing brings a second activation. The count must stay at 1 after the events have
  // run, so the warning belongs to the first activation only.
  window.hide();
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(Shell, ItemsOfMissingModulesSayWhatIsNotInstalled) {
  tessaly::SetCurrentDatabase(3, "Cust01", "01", "/data/cust01");
  // "Statistics" sits in the second group of the list bar, which exists only in debug mode, so the
  // mode must be set before the window is made.
  tessaly::SetPreference(Variant(true), tessaly::kPrefDebugMode);
  tessaly::MainWindow window;
  window.show();
  BoxScript boxes;
  // The outside statistics module is the one left missing.
  boxes.Expect("The statistics module (Statmoor) is not installed.");
  EXPECT_TRUE(ClickToolBoxItem(*window.SSMenuBar(), 1, "Statistics"));
  // No item carries this key: only code can hand it over.
  window.ListItemClicked("NoSuchItem");  // does nothing
  EXPECT_EQ(boxes.Shown().size(), 1u);
  tessaly::ClearCurrentDatabase();
}

TEST_F(Shell, HelpWithoutAPageSaysSo) {
  tessaly::SetCurrentDatabase(3, "Cust01", "01", "/data/cust01");
  tessaly::MainWindow window;
  window.show();
  BoxScript boxes;
  // The list bar's and the menu's Help, then a library's topic without its
  // page.
  for (int i = 0; i < 3; ++i) boxes.Expect("No help is installed for this topic.");
  EXPECT_TRUE(ClickToolBoxItem(*window.SSMenuBar(), 0, "Help"));
  EXPECT_TRUE(ClickMenu(window, {"Help", "mnuHelpArrabel"}));
  // The topic is asked for directly, as a library would do it, with a help file path in this
  // test's own folder. It must end in the same message as the two clicks.
  platform::ui::ShowHelpTopic((dir_ / "Arrabel.hlp").string(), 68);
  EXPECT_EQ(boxes.Shown().size(), 3u);
  tessaly::ClearCurrentDatabase();
}

TEST_F(Shell, ViewAndWindowItemsNeedAnActiveChild) {
  tessaly::SetCurrentDatabase(3, "Cust01", "01", "/data/cust01");
  tessaly::MainWindow window;
  window.show();
  // The items are examined while their menu is open, in the state in which a user would see them.
  // With no child window the items that act on one are disabled.
  LookIntoMenu(window, "View", [&] {
    for (const char* item : {"mnuViewLocalFind", "mnuViewRefresh"})
      EXPECT_FALSE(window.MenuItem(item)->isEnabled()) << item;
  });
  LookIntoMenu(window, "Window", [&] {
    for (const char* item : {"mnuWindowMinimize", "mnuWindowClose", "mnuWindowCascade", "mnuWindowArrangeIcons"})
      EXPECT_FALSE(window.MenuItem(item)->isEnabled()) << item;
  });
  EXPECT_TRUE(window.MenuItem("mnuGenes")->isEnabled());

  QWidget* frame = nullptr;
  // The frame is made through the frame keeper itself, with a plain label as its child, so no
  // dialog library is involved. The child gets its size first because the frame is then fitted to
  // it.
  long id = window.Frames().NewFrame(&frame, 0);
  auto* child = new QLabel("child");
  child->resize(200, 100);
  window.Frames().SetChild(id, child);
  platform::ui::HostFrames::FitFrameToChild(child, frame);
  // A click into the child makes its frame the active one.
  ASSERT_TRUE(ClickOn(*child));
  ASSERT_TRUE(PumpUntil([&] { return window.Area()->activeSubWindow() == window.Frames().Frame(id); }));
  LookIntoMenu(window, "View", [&] { EXPECT_TRUE(window.MenuItem("mnuViewRefresh")->isEnabled()); });
  // Close unloads the active frame from code.
  ASSERT_TRUE(ClickMenu(window, {"Window", "mnuWindowClose"}));
  // The frame disappears through the event loop, so the test waits for the list of frame numbers
  // to become empty instead of reading it at once.
  EXPECT_TRUE(PumpUntil([&] { return window.Frames().FrameIds().empty(); }));

  // The logo sits in the bottom-right corner of the client area.
  QApplication::processEvents();
  QWidget* client = window.Area()->viewport();
  EXPECT_EQ(window.Logo()->geometry().bottomRight(), client->rect().bottomRight());
  tessaly::ClearCurrentDatabase();
}

TEST_F(Shell, AboutBoxShowsReleaseAndDistribution) {
  platform::HKEY key = SetupKey();
  // Both values are written before the box is constructed, because its texts are already checked
  // before it is shown.
  platform::RegSetStringValue(key, "Build", "312");
  platform::RegSetStringValue(key, "SetupPath", "\\\\lab\\setup");
  tessaly::AboutBox about;
  EXPECT_EQ(about.windowTitle().toStdString(), "About Arrabel");
  EXPECT_EQ(about.lblTitle->text().toStdString(), "Quorvane Arrabel 2.7.0");
  EXPECT_EQ(about.lblDescription->toPlainText().toStdString(),
            "Release:      Version 2.7.0 Build 312\nDistribution: \\\\lab\\setup");  // shown as two lines
  about.show();
  BoxScript boxes;
  boxes.Expect("System Information Is Unavailable At This Time");
  ASSERT_TRUE(ClickOn(*about.cmdSysInfo));
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(Shell, ChangePasswordRefusesDifferentOrEmptyEntries) {
  tessaly::ChangePasswordForm form;
  EXPECT_EQ(form.txtLogon->text().toStdString(), "jdoe");
  EXPECT_FALSE(form.txtLogon->isEnabled());
  EXPECT_EQ(form.txtPasswd1->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.txtPasswd2->echoMode(), QLineEdit::Password);
  BoxScript boxes;
  // The boxes are expected in this order: the first click on OK meets two different entries, the
  // second meets two empty ones.
  boxes.Expect("Passwords you entered do not match. Please re-enter")
      .Expect("Passwords can not be blank.  Please re-enter");
  form.show();
  ASSERT_TRUE(TypeInto(*form.txtPasswd1, "alpha"));
  // The entries differ only in the case of the last letter, so the comparison has to respect case.
  ASSERT_TRUE(TypeInto(*form.txtPasswd2, "alphA"));
  ASSERT_TRUE(ClickOn(*form.cmdOK));
  EXPECT_EQ(form.txtPasswd1->text().toStdString(), "alpha");  // both entries kept
  EXPECT_EQ(form.txtPasswd2->text().toStdString(), "alphA");
  // The result is still 0, so the form was not accepted.
  EXPECT_EQ(form.result(), 0);
  // Two empty entries are equal and pass the comparison, which lets the second click reach the
  // check for blank passwords.
  ASSERT_TRUE(ClearByKeys(*form.txtPasswd1));
  ASSERT_TRUE(ClearByKeys(*form.txtPasswd2));
  ASSERT_TRUE(ClickOn(*form.cmdOK));
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Change Password");
}

// --- The preferences tab ---

TEST_F(Shell, PreferencesWithoutPrinterObjectOrDataModeShowDefaults) {
  platform::HKEY key = SetupKey();
  // Other tests store a data mode, so the value is deleted to obtain the default, which is browse
  // mode.
  platform::RegDeleteValue(key, "DataMode");
  tessaly::PreferencesTab tab;
  // Init comes before Show in every test of the tab: Init prepares it, and Show fills the controls
  // with the stored values or the defaults.
  tab.InitPreferencesTab();
  EXPECT_FALSE(tab.btnApply->isEnabled());
  tab.ShowPreferencesTab();
  EXPECT_EQ(tab.txtSTB->text().toStdString(), "2.5");
  EXPECT_EQ(tab.txtCoverage->text().toStdString(), "40");
  EXPECT_EQ(tab.txtPlateReportPictureSize->text().toStdString(), "0.19");
  EXPECT_EQ(tab.scmbWebBrowser->GetText(), "System Default Browser");
  EXPECT_EQ(tab.scmbLabelSize->GetText(), "3/4 in X 5/8 in");
  // Only the beginning is compared, since the device text after it depends on the machine.
  EXPECT_EQ(tab.scmbCOMPort->GetText().rfind("COM 2  ", 0), 0u) << tab.scmbCOMPort->GetText();
  EXPECT_EQ(tab.scmbLabelSize->GetRows(), 4);
  EXPECT_TRUE(tab.optBrowseMode->isChecked());
  EXPECT_FALSE(tab.btnApply->isEnabled());  // the fill is no edit

  tab.show();
  ASSERT_TRUE(ClickToCheck(*tab.optLaboratoryMode));
  EXPECT_TRUE(tab.btnApply->isEnabled());
  BoxScript boxes;
  // No label library is registered here, so neither printer setting can be saved. The two failures
  // do not stop the rest: the data mode is still written as 2 and Apply is disabled again.
  boxes.Expect("Problem saving Label Size.\rUnable to create object.")
      .Expect("Problem saving COM Port setting.\rUnable to create object.");
  ASSERT_TRUE(ClickOn(*tab.btnApply));
  EXPECT_EQ(boxes.Shown().size(), 2u);
  std::uint32_t mode = 0;
  ASSERT_EQ(platform::RegQueryDwordValue(key, "DataMode", &mode), platform::ERROR_SUCCESS);
  EXPECT_EQ(mode, 2u);
  EXPECT_FALSE(tab.btnApply->isEnabled());
  EXPECT_TRUE(tab.optLaboratoryMode->isChecked());  // read back from the registry

  // A fresh tab reads the stored mode.
  tessaly::PreferencesTab again;
  again.InitPreferencesTab();
  again.ShowPreferencesTab();
  EXPECT_TRUE(again.optLaboratoryMode->isChecked());
  EXPECT_EQ(again.DataMode(), 2);
}

// Collects the first column of every row, in list order, for comparison with a whole expected
// list.
std::vector<std::string> PortRows(platform::ui::CSSDBCombo& combo) {
  std::vector<std::string> rows;
  for (long r = 0; r < combo.GetRows(); ++r) rows.push_back(combo.CellText(r, 0));
  return rows;
}

TEST_F(Shell, SerialPortsListedAreTheFourPortsWithTheirDevices) {
  SetupKey();
  platform::HKEY ports;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports", 0,
                                     platform::KEY_ALL_ACCESS, &ports),
            platform::ERROR_SUCCESS);
  const std::string absent = (dir_ / "no-such-tty").string();
  platform::RegSetStringValue(ports, "COM1", absent);
  platform::RegSetStringValue(ports, "COM2", absent);
  platform::RegSetStringValue(ports, "COM3", "/dev/null");  // a character device, as a port is
  platform::RegSetStringValue(ports, "COM4", absent);
  tessaly::PreferencesTab tab;
  // The tab looks for further devices in this folder. Pointing it at the test's empty folder keeps
  // the list independent of the machine's own devices.
  tab.SetDeviceFolder(dir_);  // no serial devices beside the ports
  tab.InitPreferencesTab();
  tab.ShowPreferencesTab();
  // The four ports the printer takes, those this machine lacks marked; the
  // default port 2 is shown.
  const std::vector<std::string> listed = {"COM 1  " + absent + " (not present)", "COM 2  " + absent + " (not present)",
                                           "COM 3  /dev/null", "COM 4  " + absent + " (not present)"};
  EXPECT_EQ(PortRows(*tab.scmbCOMPort), listed);
  EXPECT_EQ(tab.scmbCOMPort->GetText(), "COM 2  " + absent + " (not present)");
  EXPECT_EQ(tab.COMPort(), 2);
  // The mapping must go before the next checks, which read the defaults. Port numbers start at 1
  // and device numbers at 0, so COM 4 is /dev/ttyS3.
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports");
  // Unmapped, COM n is the n-th standard serial device.
  EXPECT_EQ(platform::SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(platform::SerialDevicePath(4), "/dev/ttyS3");
}

// Every serial device of the machine is offered; one picked with the mouse,
// or a device path typed into the box, becomes the printer port's device,
// and a label printer on that device (here a pseudo-terminal) is reached.
TEST_F(Shell, TheSerialPortListOffersTheMachinesDevicesAndTakesATypedDevicePath) {
  SetupKey();
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  // What the test installs goes again however it ends.
  struct Cleanup {
    // A destructor runs even when a failed ASSERT leaves the test early. Otherwise the mapped
    // ports and the registered library would stay behind and change the results of other tests.
    ~Cleanup() {
      platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports");
      platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey);
      labelwright::testing::RegisterLabelLibrary(true);
    }
  } cleanup;
  // Port 2 is the printer's current port, so a device that is picked or typed below is expected to
  // become the device of COM 2.
  SetLabelSetting("COMPort", 2);
  // The four ports name devices this machine lacks, so that only the
  // device folder's entries are found.
  platform::HKEY ports;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports", 0,
                                     platform::KEY_ALL_ACCESS, &ports),
            platform::ERROR_SUCCESS);
  const std::string absent = (dir_ / "no-such-tty").string();
  for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) platform::RegSetStringValue(ports, name, absent);
  const std::filesystem::path dev = dir_ / "dev";
  std::filesystem::create_directories(dev);
  // The names test both filter and order. "ttyprintk", "ttyUSBx" and "null" must not be offered,
  // and the numbers sort by value, so "ttyS2" comes before "ttyS10". The files are made in mixed
  // order on purpose, to show that the list does the sorting.
  for (const char* name : {"ttyUSB1", "ttyS10", "ttyACM0", "ttyS2", "ttyUSB0", "ttyprintk", "ttyUSBx", "null"})
    std::ofstream(dev / name).put('\n');
  const std::string d = dev.string() + "/";
  {
    tessaly::PreferencesTab tab;
    tab.SetDeviceFolder(dev);
    tab.InitPreferencesTab();
    tab.ShowPreferencesTab();
    tab.show();
    std::vector<std::string> expected;
    for (const char* port : {"COM 1  ", "COM 2  ", "COM 3  ", "COM 4  "})
      expected.push_back(port + absent + " (not present)");
    for (const char* device : {"ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0"}) expected.push_back(d + device);
    ASSERT_EQ(PortRows(*tab.scmbCOMPort), expected);
    // Rows count from 0: the four ports are rows 0 to 3, "ttyS2" is 4, "ttyS10" 5, "ttyUSB0" 6 and
    // "ttyUSB1" 7.
    ASSERT_TRUE(arrabel::testing::PickComboRow(*tab.scmbCOMPort, 7, 0));
    EXPECT_EQ(tab.scmbCOMPort->GetText(), d + "ttyUSB1");
    ASSERT_TRUE(ClickOn(*tab.btnApply));
    EXPECT_EQ(platform::SerialDevicePath(2), d + "ttyUSB1");
    // The refill lists the device under its port. It is marked as not present because the test's
    // file is a regular file and not a character device like /dev/null.
    EXPECT_EQ(tab.scmbCOMPort->GetText(), "COM 2  " + d + "ttyUSB1 (not present)");
  }

  // A printer on a device no list names: its path is typed.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Closes the descriptor however the test ends. It is declared after the cleanup object and is
  // therefore destroyed before it.
  struct CloseMaster {
    int fd;
    ~CloseMaster() { close(fd); }
  } closeMaster{master};
  // The name is copied at once, because ptsname returns a static buffer that a later call may
  // overwrite.
  const std::string pty = ptsname(master);
  // A fresh tab, the text typed into the port's box over what it shows, then
  // Apply; what the box shows afterwards.
  const auto typeAndApply = [&dev](const std::string& typed, const char* box) {
    tessaly::PreferencesTab tab;
    tab.SetDeviceFolder(dev);
    tab.InitPreferencesTab();
    tab.ShowPreferencesTab();
    tab.show();
    EXPECT_TRUE(TypeOver(*tab.scmbCOMPort->Edit(), typed));
    BoxScript boxes;
    if (box) boxes.Expect(box);
    EXPECT_TRUE(ClickOn(*tab.btnApply));
    return tab.scmbCOMPort->GetText();
  };
  EXPECT_EQ(typeAndApply(pty, nullptr), "COM 2  " + pty);
  EXPECT_EQ(LabelSetting("COMPort"), 2u);
  // Opening port 2 by its number must now lead to the pseudo-terminal, which proves that the typed
  // path is used and not only displayed.
  platform::SerialPort port;
  port.SetPortNumber(2);
  ASSERT_TRUE(port.Open()) << port.LastError();
  ASSERT_TRUE(port.Write("~PING\r"));
  std::string got;
  pollfd p{master, POLLIN, 0};
  // The text "~PING\r" has six bytes and may arrive in pieces, so the loop reads until six are
  // there. Each wait lasts at most 5000 ms, so a silent port ends in a failed comparison and not
  // in a hang.
  while (got.size() < 6 && poll(&p, 1, 5000) > 0) {
    char buffer[64];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "~PING\r");
  port.Close();

  // A typed text that is no device path is refused and nothing changes.
  typeAndApply("printer", "The serial port must be a device path such as /dev/ttyUSB0.");
  // The path from the last valid entry is still in place after the refusal.
  EXPECT_EQ(platform::SerialDevicePath(2), pty);
}

TEST_F(Shell, PreferencesAreCheckedOneByOneAndStoredInTheSettingsFile) {
  SetupKey();
  struct Case {
    const char *stb, *coverage, *browser;
    std::vector<std::string> boxes;
    const char *storedStb, *storedCoverage, *shownStb, *shownCoverage;
  };
  // These boxes come in every case, as no label library is registered. Only their opening words
  // are given here.
  const char* const printer[] = {"Problem saving Label Size.", "Problem saving COM Port setting."};
  // The first two cases swap the kinds of error. "-1" is a number out of range and "abc" is no
  // number, then "x" is no number and "100.5" is out of range. The limits 0 and 100 themselves are
  // accepted.
  const Case cases[] = {
      {"-1",
       "abc",
       "Netscape Navigator",
       {"The signal to background value must be greater or equal to 0.",
        "The element area coverage percentage value must be a number ranging from 0 to 100."},
       "<none>",
       "<none>",
       "2.5",
       "40"},
      {"x",
       "100.5",
       "Netscape Navigator",
       {"The signal to background value must be a number greater or equal to 0.",
        "The element area coverage percentage value must range from 0 to 100."},
       "<none>",
       "<none>",
       "2.5",
       "40"},
      {"0", "100", "MS Internet Explorer", {}, "0", "100", "0", "100"},
      {"3.75", "0", "MS Internet Explorer", {}, "3.75", "0", "3.75", "0"},
      // Stored as written; the integer preference reads back its digits.
      {"3.75", "40.5", "MS Internet Explorer", {}, "3.75", "40.5", "3.75", "40"},
  };
  for (const Case& c : cases) {
    tessaly::PreferencesTab tab;
    tab.InitPreferencesTab();
    tab.ShowPreferencesTab();
    tab.show();
    EXPECT_TRUE(TypeOver(*tab.txtSTB, c.stb));
    EXPECT_TRUE(TypeOver(*tab.txtCoverage, c.coverage));
    EXPECT_TRUE(TypeOver(*tab.scmbWebBrowser->Edit(), c.browser));
    EXPECT_TRUE(tab.Modified());
    BoxScript boxes;
    // The order of the boxes is the order of the checks: signal to background, coverage, then the
    // two printer settings.
    for (const std::string& text : c.boxes) boxes.Expect(text);
    for (const char* text : printer) boxes.Expect(text);
    EXPECT_TRUE(ClickOn(*tab.btnApply));
    EXPECT_EQ(Ini("UserPreferences", "STBThreshold"), c.storedStb) << c.stb;
    EXPECT_EQ(Ini("UserPreferences", "AreaThreshold"), c.storedCoverage) << c.coverage;
    // The browser is stored in each case, also when both numbers were refused, so one bad entry
    // does not hold back the others.
    EXPECT_EQ(Ini("UserPreferences", "Browser"), c.browser);
    // The controls are filled again after Apply. A refused entry therefore gives way to the stored
    // value, or to the default of 2.5 or 40 if there is none.
    EXPECT_EQ(tab.txtSTB->text().toStdString(), c.shownStb);
    EXPECT_EQ(tab.txtCoverage->text().toStdString(), c.shownCoverage);
    EXPECT_FALSE(tab.Modified());
    // Each case starts from an empty settings file.
    std::filesystem::remove(tessaly::SettingsFilePath());
  }
}

TEST_F(Shell, PlateReportPictureSizeOutsideItsRangeIsRefused) {
  SetupKey();
  // Both ends of the range count as valid: 0.1 and 0.3 are stored, 0.35 is refused. A null message
  // marks a value that is accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"0.35", "The setting for plate report picture sizes must range from 0.1 to 0.3."},
      {"big", "The setting for plate report picture sizes must be a number ranging from 0.1 to 0.3."},
      {"0.3", nullptr},
      {"0.1", nullptr},
  };
  for (const auto& [text, message] : cases) {
    tessaly::PreferencesTab tab;
    tab.InitPreferencesTab();
    tab.ShowPreferencesTab();
    // The box sits in the tab's hidden client group: no user reaches it, the
    // value comes from code only.
    tab.txtPlateReportPictureSize->setText(text);
    BoxScript boxes;
    if (message) boxes.Expect(message);
    boxes.Expect("Problem saving Label Size.").Expect("Problem saving COM Port setting.");
    // Saving is called directly, since the value also came from code. The message about the
    // picture size, if there is one, is due before the two about the printer.
    tab.SavePreferences();
    EXPECT_EQ(Ini("UserPreferences", "PlateReportPictureSize"), message ? "<none>" : text);
    std::filesystem::remove(tessaly::SettingsFilePath());
  }
}

TEST_F(Shell, DataModeIsNotWrittenWithoutTheSetupKey) {
  // The whole key is removed, not just the value. Applying must then report the failure and not
  // create the key anew.
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kSetupKey);
  tessaly::PreferencesTab tab;
  tab.InitPreferencesTab();
  tab.ShowPreferencesTab();
  EXPECT_TRUE(tab.optBrowseMode->isChecked());
  tab.show();
  ASSERT_TRUE(ClickToCheck(*tab.optLaboratoryMode));
  BoxScript boxes;
  // The printer settings are tried first, so the registry message is the third box.
  boxes.Expect("Problem saving Label Size.")
      .Expect("Problem saving COM Port setting.")
      .Expect("Unable to update the Registry settings.\r\nPlease contact the system adminstrator.");
  ASSERT_TRUE(ClickOn(*tab.btnApply));
  EXPECT_EQ(boxes.Shown().size(), 3u);
  EXPECT_TRUE(tab.optBrowseMode->isChecked());  // the refill shows the stored mode
}

TEST_F(Shell, CancelRefillsFromTheStoredValues) {
  SetupKey();
  tessaly::PreferencesTab tab;
  tab.InitPreferencesTab();
  tab.ShowPreferencesTab();
  tab.show();
  ASSERT_TRUE(TypeOver(*tab.txtSTB, "9"));
  EXPECT_TRUE(tab.btnApply->isEnabled());
  // Cancel discards the typed 9 and shows the default again. Nothing reaches the settings file, as
  // the last check confirms.
  ASSERT_TRUE(ClickOn(*tab.cmdCancelPref));
  EXPECT_EQ(tab.txtSTB->text().toStdString(), "2.5");
  EXPECT_FALSE(tab.btnApply->isEnabled());
  EXPECT_EQ(Ini("UserPreferences", "STBThreshold"), "<none>");
}

// Through the real label printer object, its library registered by name;
// what it keeps are the machine settings it reads when it is made.
TEST_F(Shell, PrinterDefaultsComeFromTheLabelPrinterObject) {
  SetupKey();
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  // The settings are written before the tab exists, because the printer object picks them up when
  // it is made. Port 7 is deliberately outside the four ports on offer.
  SetLabelSetting("LabelSize", 2);
  SetLabelSetting("COMPort", 7);
  // A machine with all four ports (each a character device).
  platform::HKEY ports;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports", 0,
                           platform::KEY_ALL_ACCESS, &ports);
  for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) platform::RegSetStringValue(ports, port, "/dev/null");
  tessaly::PreferencesTab tab;
  tab.SetDeviceFolder(dir_);
  tab.InitPreferencesTab();
  tab.ShowPreferencesTab();
  EXPECT_EQ(tab.scmbCOMPort->GetRows(), 4);
  // The stored size is the row number of the list counted from 0, so 2 selects the third of its
  // four rows.
  EXPECT_EQ(tab.scmbLabelSize->GetText(), "2 in X 1/4 in");
  // A port outside the list shows "COM 2" and stays the current port.
  EXPECT_EQ(tab.scmbCOMPort->GetText().rfind("COM 2  ", 0), 0u) << tab.scmbCOMPort->GetText();
  EXPECT_EQ(tab.COMPort(), 7);
  tab.show();
  ASSERT_TRUE(TypeOver(*tab.txtSTB, "3"));
  {
    BoxScript boxes;
    // The tab hands over its current port 7, not the "COM 2" on display, and the object refuses
    // it. That yields the single box, and the setting remains 7.
    boxes.Expect("Problem saving COM Port setting.\rUnable to change registry setting.");
    ASSERT_TRUE(ClickOn(*tab.btnApply));
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  EXPECT_EQ(LabelSetting("LabelSize"), 2u);
  EXPECT_EQ(LabelSetting("COMPort"), 7u);

  // The user picks COM 3 and the smallest labels: both are handed over.
  ASSERT_TRUE(PickComboRow(*tab.scmbCOMPort, 2, 0));
  ASSERT_TRUE(PickComboRow(*tab.scmbLabelSize, 0, 0));
  EXPECT_EQ(tab.COMPort(), 3);
  EXPECT_EQ(tab.LabelSize(), 0);
  EXPECT_TRUE(tab.btnApply->isEnabled());
  ASSERT_TRUE(ClickOn(*tab.btnApply));
  EXPECT_EQ(LabelSetting("COMPort"), 3u);
  EXPECT_EQ(LabelSetting("LabelSize"), 0u);
  EXPECT_EQ(tab.scmbCOMPort->GetText(), "COM 3  /dev/null");
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports");
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey);
  // Takes the registration back. Other tests expect the message that the printer object cannot be
  // created, which requires the library to be absent.
  labelwright::testing::RegisterLabelLibrary(true);
}

TEST_F(Shell, ClosingTheMainWindowUnloadsFramesWhoseDialogsRefuseToClose) {
  tessaly::SetCurrentDatabase(3, "Cust01", "01", "/data/cust01");
  auto window = std::make_unique<tessaly::MainWindow>();
  window->show();
  auto& cb = tessaly::Callbacks();
  ASSERT_EQ(ConfigureDialogs("Cust01", "01", "/data/cust01", "LabDB", 2, 4, window.get(), &cb.newFrame,
                             &cb.destroyFrame, &cb.setChild, &cb.setIcon),
            1);
  // A guarded pointer, because closing the window may destroy the dialog. It then turns null, and
  // the check after the close accepts either a deleted dialog or one without a window.
  QPointer<StubbornDialog> notes = new StubbornDialog;
  ASSERT_TRUE(notes->Open());
  // The user's close box only asks the dialog, which stays.
  window->Frames().Frame(1)->close();
  ASSERT_TRUE(PumpUntil([&] { return notes->refusals == 1; }));
  EXPECT_EQ(window->Frames().FrameIds(), (std::vector<long>{1}));

  // Unlike a frame's close box, closing the main window does not depend on the dialog's consent:
  // the frames go although the dialog refuses.
  window->close();
  QApplication::processEvents();
  EXPECT_TRUE(window->Frames().FrameIds().empty());
  EXPECT_TRUE(!notes || !notes->IsWindow());
  // The dialog never leaves its slot by itself, so the slot is cleared here, before the window is
  // released.
  hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::GenesSlot, "");
  window.reset();
  tessaly::ClearCurrentDatabase();
}

// The three windows stand for three sessions that share this test's settings. Each state is left
// by closing one window and read when the next is constructed.
TEST_F(Shell, TheWindowOpensMaximizedAndThenAsTheLastSessionLeftIt) {
  tessaly::SetCurrentDatabase(3, "Cust01", "01", "/data/cust01");
  {
    tessaly::MainWindow first;
    first.show();
    QApplication::processEvents();
    EXPECT_TRUE(first.windowState() & Qt::WindowMaximized);
    // The maximized state is ended first so that the geometry applies to a normal window. The
    // events are then run to let both take effect before the close.
    first.setWindowState(Qt::WindowNoState);
    first.setGeometry(40, 50, 900, 600);
    QApplication::processEvents();
    first.close();
  }
  {
    tessaly::MainWindow second;
    EXPECT_FALSE(second.windowState() & Qt::WindowMaximized);
    // Size and state are checked before show, so they must already have been restored in the
    // constructor.
    EXPECT_EQ(second.size(), QSize(900, 600));
    second.show();
    QApplication::processEvents();
    second.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    second.close();
  }
  {
    tessaly::MainWindow third;
    EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);
  }
  tessaly::ClearCurrentDatabase();
}
