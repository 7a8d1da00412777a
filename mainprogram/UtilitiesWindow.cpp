/*
 * Builds the utilities window, fills its nine tabs and routes their button clicks to entry points
 * of other libraries. The constructor lays out the tabs, takes a frame slot, fills the tabs and
 * hides those the user's privileges don't cover. After that TabChanged runs each change of tab: it
 * settles pending edits on the tab being left, disables its container and lets ShowTab fill and
 * enable the new one. current_ holds the tab in use, and guard_ silences TabChanged while code
 * itself moves the selection. One window is registered at a time in g_utilities, which Initialize
 * reuses and CloseWindow clears.
 */
#include "mainprogram/UtilitiesWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/ChangePassword.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PreferencesTab.h"
#include "mainprogram/Session.h"
#include "mainprogram/Utilities.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Registry.h"
#include "platform/ui/HostFrames.h"
#include "platform/ui/WindowMessages.h"

namespace tessaly {
namespace {

namespace oc = panelry::open_calls;

// Set by the constructor and cleared by CloseWindow, by the destructor or when the frame is
// destroyed. It only points to the window and does not own it. Each place that clears it first
// checks that it still points to that same window, so a late deletion of a closed window can't
// drop a newer one.
UtilitiesWindow* g_utilities = nullptr;

constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

// The connection values of the transfer library's entry points: data source,
// database, the system database account, identifier and data path. The
// account's password goes only to the library, never to the screen.
oc::TransferConnection ConnectionValues() {
  oc::TransferConnection c;
  std::string dataSource;
  // Only the account and password are taken from this call. The data source it returns goes into a
  // local and is dropped, since the session's own value from GetDataSource is used below.
  ledgerin::GetConnectionAttributes(dataSource, c.user, c.password);
  c.dataSource = GetDataSource();
  c.database = GetDatabaseName();
  c.databaseId = GetDatabaseID();
  c.dataPath = GetDataPath();
  return c;
}

// The customer identifier handed to the republishing, a setting of the
// installation ("RepublishCustomer" under the machine's setup key).
std::string RepublishCustomer() {
  // The key is read only when the open succeeds. When it fails, the value stays empty and the
  // caller hands on an empty identifier.
  platform::HKEY key;
  std::string value;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) ==
      platform::ERROR_SUCCESS)
    platform::RegQueryStringValue(key, "RepublishCustomer", &value);
  return value;
}

// For entry points that take no arguments. The result of the call goes to ReportNotInstalled
// together with the module and entry names.
void None(const char* module, const char* name) {
  ReportNotInstalled(oc::Call(module, name), module, name);
}

// The connection values are gathered at the click, not when the window is built, so a database
// switch made in between is seen. An absent flag differs from a flag of 0: CreateExportFile_VB is
// called with 0, the other transfer entries with none.
void Transfer(const char* name, std::optional<long> flag = std::nullopt) {
  ReportNotInstalled(oc::CallTransfer("Transfer", name, ConnectionValues(), flag), "Transfer", name);
}

// One button of tabs 5 to 8. The control name is both the object name and the key in buttons_, and
// the group caption is the key in groups_, so control names must be unique in the whole table and
// a caption must not be used on two tabs. The window is an argument of the call because the table
// is shared and outlives any one window.
struct ButtonRow {
  int tab;
  const char* group;
  const char* control;
  const char* caption;
  const char* label;
  std::function<void(UtilitiesWindow&)> call;
};

const std::vector<ButtonRow>& Buttons() {
  // Built once, at the first call. The order of the rows is the order on screen: the first row
  // with a new caption creates its group below the earlier ones of that tab, and later rows add
  // lines to it.
  static const std::vector<ButtonRow> rows = {
      {kTabAdmin, "Kiv Design", "KivDesign", "&Kiv Designs...", "Create/Modify Kiv Designs",
       [](UtilitiesWindow&) {
         // This entry point takes a selection as well; it starts with an empty one, as the plate
         // set button does.
         ReportNotInstalled(oc::CallWithSelection("Panelry", "KivDesignDialog", "", nullptr), "Panelry",
                            "KivDesignDialog");
       }},
      {kTabAdmin, "Classifications", "cmdTypes", "&Object Types...",
       "Edit KIV, Plate, Probe and Kiv Design Classifications",
       [](UtilitiesWindow&) { None("Panelry", "TypesDialog"); }},
      {kTabAdmin, "Classifications", "cmdCloneSources", "Clo&ne Sources...", "Edit Clone Source Names",
       [](UtilitiesWindow&) { None("Panelry", "CloneSourceDialog"); }},
      {kTabAdmin, "Data Management", "cmdImport", "&Synchronize", "Update Database with Microarray Transfer File",
       [](UtilitiesWindow&) { Transfer("ImportTransferFile_VB"); }},
      {kTabAdmin, "Data Management", "cmdDownload", "&Download", "Download files from Internet",
       [](UtilitiesWindow&) {
         // A failed call shows a message of its own here instead of going through
         // ReportNotInstalled.
         if (!oc::CallWithText("Quillent", "DownloadFiles", GetDataPath()))
           ShowMessage("Unable to Initialize Download Module.\r\nDownload requires Internet Explorer 4.01 or newer.");
       }},
      {kTabAdmin, "Data Management", "cmdImpSeq", "I&mport Sequences", "Import Sequences from Microarray Sequence File",
       [](UtilitiesWindow&) { None("Panelry", "ImportSeqTransferFile"); }},
      {kTabAdmin, "Data Management", "cmdTransfer", "&Transfer", "Transfer KIVs to another database",
       [](UtilitiesWindow&) {
         // Mode 1 here and mode 0 under cmdKIVStore open the same entry point, so the number is
         // all that tells the two buttons apart.
         ReportNotInstalled(oc::CallWithMode("Panelry", "ImportExportDialog", 1), "Panelry", "ImportExportDialog");
       }},
      {kTabAdmin, "Data Management", "cmdExportBulkrow", "&Export", "Export KIV Data",
       [](UtilitiesWindow&) { None("Panelry", "ExportBulkrowDialog"); }},
      {kTabAdmin, "Site Configuration", "cmdWebLinks", "&Web Links...", "Configure Links to World-Wide-Web Databases",
       [](UtilitiesWindow& w) {
         ReportNotInstalled(oc::CallWithParent("Panelry", "WebLinkDialog", &w), "Panelry", "WebLinkDialog");
       }},
      {kTabAdmin, "Site Configuration", "cmdSort", "So&rt Builder...", "Edit Custom Sort Criteria for Data Analysis",
       [](UtilitiesWindow&) { None("Panelry", "SortBuilderDialog"); }},
      {kTabAdmin, "Satellite Destinations", "cmdEditSatellites", "Sa&tellites...",
       "Create, Edit, and Delete Satellite Databases", [](UtilitiesWindow&) { None("Panelry", "EditSatellites"); }},
      {kTabLaboratory, "Laboratory Management", "cmdAutoAnalyze", "&Auto Analyze", "Perform Batch  KIV Analysis",
       [](UtilitiesWindow&) { None("Panelry", "AutoImageAnalysis"); }},
      {kTabLaboratory, "Laboratory Management", "cmdProcessing", "P&rocessing", "Edit Processing Attributes",
       [](UtilitiesWindow&) { None("processing", "EditStatesDialog"); }},
      {kTabLaboratory, "Laboratory Management", "cmdScanner", "&Scanner", "Configure Scanner Settings",
       [](UtilitiesWindow&) { None("Panelry", "ScannerSetup"); }},
      {kTabLaboratory, "Order Management", "CmdHybOrder", "&Hyb Order", "Hybridization Orders",
       [](UtilitiesWindow&) { None("Receiving", "ManualHybOrderDialog"); }},
      {kTabLaboratory, "Order Management", "cmdEditHybOrder", "&Edit Order", "Update Hybridization Orders",
       [](UtilitiesWindow&) { None("Receiving", "ChangeHybOrderDialog"); }},
      {kTabQuorvane, "Microarray Data Management", "cmdKIVStore", "&KIV Store", "Object Transfer and Satellite Export",
       [](UtilitiesWindow&) {
         ReportNotInstalled(oc::CallWithMode("Panelry", "ImportExportDialog", 0), "Panelry", "ImportExportDialog");
       }},
      {kTabQuorvane, "Microarray Data Management", "cmdExpSeq", "E&xport Sequences", "Export Sequence Database",
       [](UtilitiesWindow&) { None("Panelry", "CreateSeqExportFile"); }},
      {kTabQuorvane, "Microarray Data Management", "cmdPCRStatus", "&PCR Status", "Import Plate PCR Status",
       [](UtilitiesWindow&) { None("Panelry", "GathrinPCRStatus"); }},
      {kTabQuorvane, "Satellite Customers", "cmdSatellites", "Manage", "Manage Satellite Customers",
       [](UtilitiesWindow&) { None("Panelry", "EditSatellites"); }},
      {kTabQuorvane, "Satellite Customers", "cmdRepublish", "Republishing", "Republish Plate Annotations",
       [](UtilitiesWindow&) {
         // The customer setting is read from the registry at each click, so a changed value counts
         // without reopening the window.
         ReportNotInstalled(oc::CallWithText("Republishing", "RepublishSatellitePlateAnnotations", RepublishCustomer()),
                            "Republishing", "RepublishSatellitePlateAnnotations");
       }},
      {kTabQuorvane, "Expression", "ImportExpression", "&Import", "Import Expression Data",
       [](UtilitiesWindow&) { None("Gathrin", "ImportExpressionDialog"); }},
      {kTabQuorvane, "Microarray Data Delivery", "cmdExport", "&Export", "Export Customer Data",
       [](UtilitiesWindow&) { Transfer("CreateExportFile_VB", 0); }},
      {kTabQuorvane, "Microarray Data Delivery", "cmdSend", "&Send", "Send File To Web Server",
       [](UtilitiesWindow&) { Transfer("SendFile_VB"); }},
      {kTabQuorvane, "Microarray Data Delivery", "cmdLog", "Process &Log", "Process Customer Log File",
       [](UtilitiesWindow&) { Transfer("LogFileViewer_VB"); }},
      {kTabOrders, "Receiving", "cmdReceiveProbes", "Probe &Shipments", "Receive Online Probe Shipments",
       [](UtilitiesWindow&) { None("Receiving", "ReceiveProbes"); }},
      {kTabOrders, "Receiving", "cmdPlateShipments", "&Plate Shipments", "Receive Online Plate Shipments",
       [](UtilitiesWindow&) { None("Receiving", "ReceivePlates"); }},
      {kTabOrders, "Receiving", "cmdShippingLabels", "Shipping &Labels", "Generate Shipping Labels",
       [](UtilitiesWindow&) { None("Receiving", "PrintShippingLabels"); }},
      {kTabOrders, "Inventory Management", "cmdLocation", "Lo&cation...", "Manage KIV Inventory",
       [](UtilitiesWindow&) { None("Receiving", "InventoryManagerDialog"); }},
      {kTabOrders, "Hybridization Orders", "cmdOrderHybridizations", "Online &Orders", "Process Online Relvo Orders",
       [](UtilitiesWindow&) { None("Receiving", "OrderHybridizations"); }},
      {kTabOrders, "Hybridization Orders", "cmdRedoOrder", "&Redo Orders", "Redo Online Relvo Orders",
       [](UtilitiesWindow&) { None("Receiving", "RedoHybridizations"); }},
      {kTabOrders, "Hybridization Orders", "cmdEditOrder", "&Edit Orders", "Update Hybridization Orders",
       [](UtilitiesWindow&) { None("Receiving", "ChangeHybOrderDialog"); }},
      {kTabOrders, "Hybridization Orders", "cmdManualOrder", "&Manual Orders", "Manual Hybridization Orders",
       [](UtilitiesWindow&) { None("Receiving", "ManualHybOrderDialog"); }},
      {kTabOrders, "Hybridization Orders", "cmdQCHybOrder", "&QC Hyb Orders", "Manual QC Hybridization Orders",
       [](UtilitiesWindow&) { None("Receiving", "QCHybOrderDialog"); }},
      {kTabOrders, "PlateSet Management", "cmdPlateSetPr", "Pla&te Sets...", "Create/Copy Plate Sets",
       [](UtilitiesWindow&) {
         ReportNotInstalled(oc::CallWithSelection("Receiving", "PlateSetDialog", "", nullptr), "Receiving",
                            "PlateSetDialog");
       }},
      {kTabOrders, "PlateSet Management", "cmdCompressPlateSet", "Co&mpression...", "Compress Plate Sets",
       [](UtilitiesWindow&) { None("Receiving", "CompressPlateSetDialog"); }},
      {kTabOrders, "PlateSet Management", "cmdShipPlateQuality", "Plate Q&uality...", "Modify Inventory Plate Quality",
       [](UtilitiesWindow&) { None("Receiving", "ShipPlateQualityDialog"); }},
  };
  return rows;
}

// Tab captions and the number of each tab's container frame.
const char* const kTabCaptions[kTabCount] = {"Databases", "Companies",  "Users",    "Privileges", "Preferences",
                                             "Admin",     "Laboratory", "Quorvane", "Orders"};
// The frame numbers are not the tab indexes for the last three tabs: Laboratory is tab 6 but
// frmEnabler8, Quorvane is tab 7 but frmEnabler6, and Orders is tab 8 but frmEnabler7. Code that
// looks a container up by object name depends on this.
const int kContainerOf[kTabCount] = {0, 1, 2, 3, 4, 5, 8, 6, 7};

// Reached through the top-level window that holds the MDI area. The result is null when no host is
// installed, it has no area, or that window is not a MainWindow, so callers test it.
MainWindow* TheMainWindow() {
  platform::ui::HostFrames* host = platform::ui::InstalledHostFrames();
  return host && host->Area() ? dynamic_cast<MainWindow*>(host->Area()->window()) : nullptr;
}

// Any answer other than Yes counts as No. The title names the tab whose changes are meant.
bool AskSave(const char* title) {
  return platform::MessageBox("Would you like to save your changes?", title,
                              platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

}  // namespace

UtilitiesWindow* GetUtilitiesWindow() {
  return g_utilities;
}

// The order of the steps matters: the containers must exist before the tabs are built into them,
// the tabs before they are filled, and the frame slot before its caption and icon are set. Filling
// and the privilege checks run under guard_, and the tab that ends up current is shown last.
UtilitiesWindow::UtilitiesWindow()
    : ssUtilities(new QTabWidget),
      txtDatabase(new QLineEdit),
      txtName(new QLineEdit),
      cmdChangePassword(new QPushButton("C&hange Password")),
      cmdClose(new QPushButton("&Close")) {
  setObjectName("frmUtilities");
  setWindowTitle("Utilities");
  // Registered before anything is built, so GetUtilitiesWindow already returns this window while
  // the rest of the constructor runs.
  g_utilities = this;
  ssUtilities->setObjectName("ssUtilities");
  txtDatabase->setObjectName("txtDatabase");
  txtName->setObjectName("txtName");
  cmdChangePassword->setObjectName("cmdChangePassword");
  cmdClose->setObjectName("cmdClose");
  txtDatabase->setReadOnly(true);
  txtName->setReadOnly(true);

  // One row, and tight groups below: the window, Close with it, must fit
  // the main window's first size on a 1024 x 768 screen.
  auto* header = new QGroupBox;
  auto* headerLayout = new QGridLayout(header);
  headerLayout->addWidget(new QLabel("Current Database"), 0, 0);
  headerLayout->addWidget(txtDatabase, 0, 1);
  headerLayout->addWidget(new QLabel("User Name"), 0, 2);
  headerLayout->addWidget(txtName, 0, 3);
  headerLayout->addWidget(cmdChangePassword, 0, 4);

  for (int tab = 0; tab < kTabCount; ++tab) {
    auto* container = new QWidget;
    container->setObjectName(QString("frmEnabler%1").arg(kContainerOf[tab]));
    // Containers start disabled. ShowTab enables the one it shows and TabChanged disables the one
    // being left.
    container->setEnabled(false);
    containers_[tab] = container;
    ssUtilities->addTab(container, kTabCaptions[tab]);
  }
  tabDatabases::BuildTab(*this, containers_[kTabDatabases]);
  tabCompanies::BuildTab(*this, containers_[kTabCompanies]);
  tabUsers::BuildTab(*this, containers_[kTabUsers]);
  tabPriveleges::BuildTab(*this, containers_[kTabPrivileges]);
  prefs_ = new PreferencesTab;
  auto* prefsLayout = new QVBoxLayout(containers_[kTabPreferences]);
  prefsLayout->setContentsMargins(0, 0, 0, 0);
  prefsLayout->addWidget(prefs_);
  BuildButtons();

  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  closeRow->addWidget(cmdClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addWidget(ssUtilities, 1);
  layout->addLayout(closeRow);
  // At least wide enough for the tab bar plus 40 pixels and at least 480 high. With a tab bar hint
  // of 700 the width is 740 or the layout's own hint, whichever is larger.
  resize(sizeHint().expandedTo(QSize(ssUtilities->tabBar()->sizeHint().width() + 40, 480)));

  connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
  connect(cmdChangePassword, &QPushButton::clicked, this, [this] { ChangePassword(); });
  // Closing the frame takes the same path as the Close button, so pending changes are settled
  // there too. The handler returns 0 once CloseWindow has done the work.
  platform::ui::SetMessageHandler(this, platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
    CloseWindow();
    return platform::ui::LRESULT{0};
  });

  // Load: tab 1 selected before the tabs are bound fills nothing.
  guard_ = true;
  // The signal is connected after this call, so the selection reaches no handler. From then on
  // guard_ makes TabChanged return at once until the constructor clears it.
  ssUtilities->setCurrentIndex(kTabCompanies);
  connect(ssUtilities, &QTabWidget::currentChanged, this, [this](int tab) { TabChanged(tab); });
  slot_ = AddFrameForm(this);
  PlaceFrame(slot_, this);
  if (platform::ui::HostFrames* host = platform::ui::InstalledHostFrames()) {
    host->SetCaption(slot_, "Utilities");
    host->SetIcon(slot_, ResourceIcon(GetBranding().brandIcon));
    // Covers a frame that is destroyed without CloseWindow. The signal comes for all frames of the
    // host, hence the comparison with this window's slot.
    connect(host, &platform::ui::HostFrames::FrameDestroyed, this, [this](long id) {
      if (id == slot_ && g_utilities == this) g_utilities = nullptr;
    });
  }
  InitializeTabs();
  TestPrivileges();
  guard_ = false;
  // Read back rather than assumed to be the Companies tab: when TestPrivileges hides that tab, Qt
  // selects another one, and guard_ kept TabChanged from recording it.
  current_ = ssUtilities->currentIndex();
  ShowTab(current_);
}

UtilitiesWindow::~UtilitiesWindow() {
  if (g_utilities == this) g_utilities = nullptr;
}

// Walks the table once and creates each tab layout and group box when its first row turns up; the
// references into the maps are null until then.
void UtilitiesWindow::BuildButtons() {
  std::map<int, QVBoxLayout*> tabLayouts;
  for (const ButtonRow& row : Buttons()) {
    QVBoxLayout*& tabLayout = tabLayouts[row.tab];
    if (!tabLayout) {
      tabLayout = new QVBoxLayout(containers_[row.tab]);
      tabLayout->setSpacing(2);
    }
    QGroupBox*& group = groups_[row.group];
    if (!group) {
      group = new QGroupBox(row.group);
      group->setObjectName(row.group);
      auto* lines = new QGridLayout(group);
      lines->setContentsMargins(6, 2, 6, 2);
      lines->setVerticalSpacing(2);
      tabLayout->addWidget(group);
    }
    auto* grid = static_cast<QGridLayout*>(group->layout());
    auto* button = new QPushButton(row.caption);
    button->setObjectName(row.control);
    button->setMinimumWidth(130);
    int line = grid->rowCount();
    grid->addWidget(button, line, 0);
    grid->addWidget(new QLabel(row.label), line, 1);
    // The call is copied into the handler, so the connection does not depend on the loop variable.
    connect(button, &QPushButton::clicked, this, [this, call = row.call] { call(*this); });
    buttons_[row.control] = button;
  }
  // The stretch goes in after all groups, which keeps them together at the top of the tab.
  for (auto& [tab, layout] : tabLayouts) layout->addStretch();
  // The form's names of two of the groups.
  groups_["Microarray Data Delivery"]->setObjectName("BrontelOnly");
  groups_["Satellite Customers"]->setObjectName("ProductDev_Frame");
}

// The constructor registers the new window itself, so its result need not be stored here. A frame
// that is not yet visible is fitted to the window before it is restored; a visible one keeps the
// size the user gave it.
void UtilitiesWindow::Initialize() {
  HourglassOn();
  UtilitiesWindow* w = g_utilities ? g_utilities : new UtilitiesWindow();
  platform::ui::HostFrames* host = platform::ui::InstalledHostFrames();
  QMdiSubWindow* frame = host ? host->Frame(w->slot_) : nullptr;
  if (frame && !frame->isVisible()) platform::ui::HostFrames::FitFrameToChild(w, frame);
  platform::ui::HostFrames::RestoreFrame(frame);
  w->raise();
  w->setFocus(Qt::OtherFocusReason);
  HourglassOff();
}

// ConfigureLaboratoryButtons comes last and also sets cmdImport, cmdImpSeq, cmdDownload and
// cmdTransfer, so for these four its values replace those of ConfigureAdminButtons.
void UtilitiesWindow::InitializeTabs() {
  txtName->setText(QString::fromStdString(GetUserName()));
  txtDatabase->setText(QString::fromStdString(GetDatabaseName()));
  tabDatabases::InitDatabasesTab(*this);
  tabCompanies::InitCompaniesTab(*this);
  tabUsers::InitUsersTab(*this);
  tabPriveleges::InitPrivilegesTab(*this);
  prefs_->InitPreferencesTab();
  ConfigureAdminButtons();
  ConfigureLaboratoryButtons();
}

void UtilitiesWindow::TestPrivileges() {
  // All start as false, so when the database can't be opened the five tabs below are hidden and
  // Databases, Users, Preferences and Laboratory remain.
  bool createUser = false, transfer = false, createCompany = false, site = false, classifications = false,
       bulkrow = false, brontel = false;
  try {
    OpenDatabase();
    const long user = GetUserID();
    createUser = ledgerin::VerifyPrivilege(user, "Create User") == 1;
    transfer = ledgerin::VerifyPrivilege(user, "Transfer") == 1;
    createCompany = ledgerin::VerifyPrivilege(user, "Create Company") == 1;
    site = ledgerin::VerifyPrivilege(user, "Site Configuration") == 1;
    classifications = ledgerin::VerifyPrivilege(user, "Edit Classifications") == 1;
    bulkrow = ledgerin::VerifyPrivilege(user, "Generate Bulkrow") == 1;
    brontel = ledgerin::VerifyPrivilege(user, "Brontel") == 1;
    CloseDatabase();
  } catch (const ArrabelError& e) {
    // The error may come before or after the connection was opened, so it is closed only when it
    // is open.
    if (IsDatabaseOpen()) CloseDatabase();
    ShowMessage("Error verifying privileges " + e.Description());
  }
  (void)transfer;
  ssUtilities->setTabVisible(kTabCompanies, createCompany);
  ssUtilities->setTabVisible(kTabPrivileges, createUser);
  // One of the three privileges is enough to see the tab; ConfigureAdminButtons then decides on
  // single buttons. A user with only Edit Classifications sees the tab with cmdTypes enabled and
  // cmdWebLinks disabled.
  ssUtilities->setTabVisible(kTabAdmin, bulkrow || classifications || site);
  ssUtilities->setTabVisible(kTabQuorvane, brontel);
  ssUtilities->setTabVisible(kTabOrders, brontel);
}

// Reads the privileges first and touches the buttons only after the connection is closed. An error
// while reading skips all the setEnabled calls, so the buttons keep the state they had.
void UtilitiesWindow::ConfigureAdminButtons() {
  try {
    bool debug = GetPreference(kPrefDebugMode).ToBool();
    OpenDatabase();
    const long user = GetUserID();
    bool site = ledgerin::VerifyPrivilege(user, "Site Configuration") == 1;
    bool classifications = ledgerin::VerifyPrivilege(user, "Edit Classifications") == 1;
    bool transfer = ledgerin::VerifyPrivilege(user, "Transfer") == 1;
    bool brontel = ledgerin::VerifyPrivilege(user, "Brontel") == 1;
    CloseDatabase();
    buttons_["cmdWebLinks"]->setEnabled(site);
    buttons_["cmdSort"]->setEnabled(site);
    buttons_["cmdTypes"]->setEnabled(classifications);
    buttons_["cmdCloneSources"]->setEnabled(classifications);
    buttons_["cmdPCRStatus"]->setEnabled(brontel);
    for (const char* name : {"cmdImport", "cmdDownload", "cmdImpSeq", "cmdTransfer"})
      buttons_[name]->setEnabled(transfer || debug);
  } catch (const ArrabelError& e) {
    if (IsDatabaseOpen()) CloseDatabase();
    ShowMessage("Error verifying privileges " + e.Description());
  }
}

void UtilitiesWindow::ConfigureLaboratoryButtons() {
  try {
    OpenDatabase();
    const long user = GetUserID();
    bool transfer = ledgerin::VerifyPrivilege(user, "Transfer") == 1;
    bool image = ledgerin::VerifyPrivilege(user, "Image Analysis") == 1;
    CloseDatabase();
    // Image Analysis decides whether the whole group is shown, so the three buttons in it can be
    // enabled without a check of their own.
    groups_["Laboratory Management"]->setVisible(image);
    groups_["Order Management"]->setVisible(true);
    for (const char* name : {"cmdAutoAnalyze", "cmdProcessing", "cmdScanner"}) buttons_[name]->setEnabled(true);
    buttons_["cmdImport"]->setEnabled(transfer);
    buttons_["cmdImpSeq"]->setEnabled(transfer);
    buttons_["cmdDownload"]->setEnabled(true);
    buttons_["cmdTransfer"]->setEnabled(true);
  } catch (const ArrabelError& e) {
    if (IsDatabaseOpen()) CloseDatabase();
    ShowMessage("Error verifying privileges " + e.Description());
  }
}

// Uses find rather than operator[], so an unknown name gives null and adds no empty entry to the
// map.
QPushButton* UtilitiesWindow::Button(const std::string& control) const {
  auto it = buttons_.find(control);
  return it == buttons_.end() ? nullptr : it->second;
}

QGroupBox* UtilitiesWindow::Group(const std::string& caption) const {
  auto it = groups_.find(caption);
  return it == groups_.end() ? nullptr : it->second;
}

QWidget* UtilitiesWindow::Container(int tab) const {
  return tab >= 0 && tab < kTabCount ? containers_[tab] : nullptr;
}

std::vector<std::string> UtilitiesWindow::VisibleTabs() const {
  std::vector<std::string> tabs;
  for (int i = 0; i < ssUtilities->count(); ++i)
    if (ssUtilities->isTabVisible(i)) tabs.push_back(ssUtilities->tabText(i).toStdString());
  return tabs;
}

// Fills the tab through its module, then enables its container. Tabs 5 to 8 hold only buttons set
// up at load, so they take the default case and are just enabled. An index outside 0 to 8, such as
// the -1 Qt reports when no tab is current, shows the message and changes nothing.
void UtilitiesWindow::ShowTab(int tab) {
  if (tab < 0 || tab >= kTabCount) {
    ShowMessage("Error displaying tab.");
    return;
  }
  switch (tab) {
    case kTabDatabases:
      tabDatabases::ShowDatabasesTab();
      break;
    case kTabCompanies:
      tabCompanies::ShowCompaniesTab();
      break;
    case kTabUsers:
      tabUsers::ShowUsersTab();
      break;
    case kTabPrivileges:
      tabPriveleges::ShowPrivilegesTab();
      break;
    case kTabPreferences:
      prefs_->ShowPreferencesTab();
      break;
    default:
      break;
  }
  containers_[tab]->setEnabled(true);
}

// Qt has already moved to the new tab when this runs. Going from a modified Preferences (4) to
// Users (2), left is 4 and current_ becomes 2; the selection steps back to 4 for the question,
// returns to 2 near the end, and ShowTab(2) fills the new tab.
void UtilitiesWindow::TabChanged(int tab) {
  if (guard_) return;
  const int left = current_;
  current_ = tab;
  if (left == kTabPreferences && prefs_->Modified()) {
    // Without the guard, setCurrentIndex would call this method again from inside itself. It stays
    // set through the question and is cleared after the final move to the new tab.
    guard_ = true;
    ssUtilities->setCurrentIndex(kTabPreferences);
    if (AskSave("Preferences")) prefs_->SavePreferences();
    // Reset on both answers, so after a No the same edits don't bring up the question again the
    // next time the tab is left.
    prefs_->SetModified(false);
    prefs_->ClearFilled();
  }
  if (left == kTabDatabases && tabDatabases::Changed()) {
    // The pending switch is made before the tab is left.
    guard_ = true;
    ssUtilities->setCurrentIndex(kTabDatabases);
    guard_ = false;
    ApplyPendingDatabaseSwitch();
    tabDatabases::EnableApply(false);
    tabDatabases::ClearFilled();
  }
  if (left == kTabPrivileges && tabPriveleges::PrivilegeEditMode) {
    guard_ = true;
    ssUtilities->setCurrentIndex(kTabPrivileges);
    guard_ = false;
    tabPriveleges::ShowGrantedPrivileges();
    tabPriveleges::SetEditMode(false);
  }
  if (left >= 0 && left < kTabCount) containers_[left]->setEnabled(false);
  guard_ = true;
  // Undoes the step back made by the branches above. When none of them ran, the tab is already
  // current and this changes nothing.
  ssUtilities->setCurrentIndex(current_);
  guard_ = false;
  ShowTab(current_);
}

// Does nothing when no row is selected. Errors end here as a message, so the tab change or the
// closing that called it goes on.
void UtilitiesWindow::ApplyPendingDatabaseSwitch() {
  try {
    GridControl& grid = FormControl<GridControl>(this, "sgrdDPDatabases");
    if (HasSelectedRow(grid)) ApplyDatabaseSwitch(QString::fromStdString(GetSelectedCellText(grid, "NID")).toLong());
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
}

// Looks only at the current tab, since TabChanged has already settled the others when they were
// left. A No to either question drops the edits and the window closes all the same.
void UtilitiesWindow::CloseWindow() {
  if (closing_) return;
  if (ssUtilities->currentIndex() == kTabDatabases && tabDatabases::Changed()) ApplyPendingDatabaseSwitch();
  if (ssUtilities->currentIndex() == kTabPreferences && prefs_->Modified() && AskSave("Preferences"))
    prefs_->SavePreferences();
  if (ssUtilities->currentIndex() == kTabPrivileges && tabPriveleges::PrivilegeEditMode && AskSave("Privileges"))
    tabPriveleges::SavePrivilegeChanges();
  // Set before the frame is torn down, so a further close request arriving from then on returns at
  // once.
  closing_ = true;
  // Cleared before the frame is destroyed, so an Initialize that follows builds a new window
  // instead of raising this one.
  if (g_utilities == this) g_utilities = nullptr;
  hide();
  DestroyFrame(slot_);
}

void UtilitiesWindow::ApplyDatabaseSwitch(long databaseId) {
  // The name the database tab shows for the chosen row.
  DatabaseRecord record;
  // The name serves only the question below, so a failed lookup is not reported and does not stop
  // the switch.
  try {
    OpenDatabase();
    GetDatabaseRecord(databaseId, record);
    CloseDatabase();
  } catch (const ArrabelError&) {
    if (IsDatabaseOpen()) CloseDatabase();
  }
  const std::string& name = record.name;
  if (GetOpenDlgCount() > 0) {
    int answer = platform::MessageBox(
        "All open windows will be closed if you switch to this database.\r\nYou will have the opportunity to save "
        "changes if any have been made.\r\n\r\nDo you wish to set the current database to " +
            name + "?",
        "Databases", platform::MB_YESNO | platform::MB_ICONQUESTION);
    // Anything but Yes leaves the dialogs, the default database and the shown name as they were.
    // On Yes the dialogs are closed before the session changes to the other database.
    if (answer != platform::IDYES) return;
    KillOpenDialogs();
  }
  SetDefaultDatabase(databaseId);
  txtDatabase->setText(QString::fromStdString(GetDatabaseName()));
  tabDatabases::EnableApply(false);
}

void UtilitiesWindow::SetDefaultDatabase(long databaseId) {
  // Must be read before ConfigureSession, which sets the session up for the new database. The main
  // window's form is configured only when there was no database before; its status is refreshed
  // either way.
  const bool hadDatabase = HasDatabase();
  SetUserDefaultDatabase(GetUserID(), databaseId);
  ConfigureSession();
  if (MainWindow* main = TheMainWindow()) {
    if (!hadDatabase) main->ConfigureForm();
    main->SetStatus();
  }
}

void UtilitiesWindow::UpdateStatus() {
  if (MainWindow* main = TheMainWindow()) main->SetStatus();
}

void UtilitiesWindow::ChangePassword() {
  // The form lives on the stack, and exec returns only when it is closed, so it is gone when this
  // method ends.
  ChangePasswordForm form(this);
  form.exec();
}

}  // namespace tessaly
