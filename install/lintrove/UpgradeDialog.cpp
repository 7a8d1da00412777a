// The upgrade dialog and its survey: which of the server's databases are up
// to date, which need an upgrade and which are missing. The survey only
// reads; everything that changes the server waits for the Upgrade button.

#include "UpgradeDialog.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>

#include <strings.h>
#include <cstdlib>
#include <ctime>

#include "common/Ledgerin.h"
#include "install/Lintrove.h"
#include "platform/core/Exports.h"
#include "platform/core/Odbc.h"
#include "platform/core/WaitCursor.h"

namespace lintrove {

namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

// Ties the Custom control in the template to the factory that RegisterListView installs; both must
// use the same text.
constexpr const char* kListClass = "Lintrove.ListView";

const ui::DialogTemplate kUpgradeTemplate{
    "Dialog",
    359,
    162,
    {
        {ui::IDC_STATIC, K::Label, "Arrabel Databases", 0, 0, {8, 10, 122, 8}},
        {IDC_DATABASES, K::Custom, "", 0, 0, {7, 19, 147, 102}, kListClass},
        {ui::IDC_STATIC, K::Label, "Upgrade Status Information Window", 0, 0, {161, 10, 123, 8}},
        {IDC_STATUS, K::MultiLineEdit, "", ui::ReadOnly, 0, {161, 20, 191, 100}},
        {platform::IDCANCEL, K::PushButton, "Cancel", 0, 0, {115, 135, 50, 16}},
        {platform::IDOK, K::DefaultButton, "&Upgrade", 0, 0, {194, 135, 50, 16}},
    }};

// A report-style list view: one line per database, columns side by side.
void RegisterListView() {
  // The function-local static runs the registration on the first call only, so opening further
  // dialogs doesn't register the class again.
  static const bool registered = [] {
    ui::RegisterControlClass(kListClass, [](const ui::DialogControl&, QWidget* parent) -> QWidget* {
      auto* list = new QTreeWidget(parent);
      list->setRootIsDecorated(false);
      list->setItemsExpandable(false);
      list->setUniformRowHeights(true);
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
      list->setSelectionBehavior(QAbstractItemView::SelectRows);
      return list;
    });
    return true;
  }();
  (void)registered;
}

}  // namespace

// The comma expression registers the list class before the base class receives the template that
// refers to it. The connect string is built once here and reused by each ReadVersion call. The
// ladder is in ascending version order.
CUpgradeDlg::CUpgradeDlg(const std::string& targetVersion, const std::string& dataSource, const std::string& adminUser,
                         const std::string& adminPassword, const std::string& scriptFolder, bool selective,
                         int siteType, QWidget* parent)
    : Dialog((RegisterListView(), kUpgradeTemplate), parent),
      target_(targetVersion),
      dataSource_(dataSource),
      adminUser_(adminUser),
      adminPassword_(adminPassword),
      adminConnect_(platform::odbc::DataSourceConnectString(dataSource, adminUser, adminPassword)),
      scriptFolder_(scriptFolder),
      selective_(selective),
      siteType_(siteType),
      ladder_{"2.3.0", "2.4.0", "2.5.0", "2.6.0", "2.6.1", "2.6.2", "2.7.0"} {}

// Null when the item is missing or is not a tree widget; RowCount then reports 0.
QTreeWidget* CUpgradeDlg::List() const {
  return qobject_cast<QTreeWidget*>(Item(IDC_DATABASES));
}

int CUpgradeDlg::RowCount() const {
  return List() ? List()->topLevelItemCount() : 0;
}

// Tests equality only, without regard to case, and knows no order of versions: against the target
// "2.7.0", both "2.6.2" and "2.7" count as not there yet.
bool CUpgradeDlg::IsTarget(const std::string& version) const {
  return strcasecmp(version.c_str(), target_.c_str()) == 0;
}

bool CUpgradeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  QTreeWidget* list = List();
  list->setColumnCount(2);
  list->setHeaderLabels({"Database", "Status"});
  // Halves of whatever width the laid-out list gets, not of its width now.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(QHeaderView::Stretch);

  std::string version;
  // Without a server version the dialog still opens, but there is no survey, so the list stays
  // empty and finished_ is not set here.
  if (!ledgerin::GetDBMSVersion(dataSource_, adminUser_, adminPassword_, version)) return true;
  // atoi stops at the first character that is not a digit, so "8.1" gives 8. Survey needs this
  // number, so it must be set first.
  serverMajor_ = std::atoi(version.c_str());
  Survey();
  SetTitle(selective_ ? "Arrabel Server Upgrade: <Selective Mode>" : "Arrabel Server Upgrade");
  return true;
}

// Uses a connection of its own, separate from the one Survey opens through ledgerin. An empty
// result covers a failed connection, a failed query, a table without rows and a blank version
// alike; AddRow shows them all as "Creation Required".
std::string CUpgradeDlg::ReadVersion(const std::string& database) const {
  shared::CDatabase db;
  if (!db.OpenEx(adminConnect_)) return {};
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL("SELECT Version FROM &1.tblDBInfo", database)))
    return {};
  // Trailing blanks must go because IsTarget compares the whole text: "2.7.0  " would otherwise
  // not match "2.7.0".
  std::string version;
  if (!rs.IsEOF()) rs.GetFieldValue(short{0}, version);
  while (!version.empty() && version.back() == ' ') version.pop_back();
  return version;
}

void CUpgradeDlg::Survey() {
  platform::WaitCursor cursor;
  ledgerin::ConfigureConnection(dataSource_);
  if (!ledgerin::OpenConnection()) {
    shared::Error("Error establishing connection to Arrabel databases.");
    return;
  }
  // AddRow counts into needWork_ and rows_, so the reset has to come before the first row.
  needWork_ = rows_ = attempted_ = upgraded_ = 0;
  AddRow("KIVConfig", kConfig);
  AddRow("KIVProduction", kProduction);
  AddRow("KIVAnnotation", kAnnotation);
  AddRow("KIVSequence", kSequence);
  AddRow("KIVStat", kStatistics);
  if (serverMajor_ >= 7) AddRow("SampleData", kSampleData);
  std::string name;
  long id = 0;
  std::vector<std::pair<std::string, long>> customers;
  // The customer list is read to its end before AddRow opens further connections. SampleData is
  // skipped here whatever its case, since the line above the loop already decides whether it gets
  // a row.
  while (ledgerin::GetDatabases(1, name, &id) == 1)
    if (strcasecmp(name.c_str(), "SampleData") != 0) customers.emplace_back(shared::Trim(name), id);
  for (const auto& [customer, key] : customers) AddRow(customer, key);
  ledgerin::CloseConnection();

  if (needWork_ > 0) {
    Log("Setup will now upgrade your databases.\r\n");
    Log("Please click Upgrade to proceed with\r\nthe Arrabel Server Upgrade.");
  } else {
    Log("All databases are up-to-date.\r\nThe Arrabel Server Upgrade is complete.");
    SetItemText(platform::IDOK, "&Finish");
    // With nothing to do, the survey itself counts as a successful run, so closing with Finish
    // makes UpgradeArrabel return 1.
    finished_ = succeeded_ = true;
    EnableItem(platform::IDCANCEL, false);
  }
}

void CUpgradeDlg::AddRow(const std::string& name, long key) {
  const std::string version = ReadVersion(name);
  if (key == kConfig) configNeedsUpgrade_ = !IsTarget(version);
  // The production version correction changes the server, so it waits for
  // the run (Cancel must leave every version as it was).
  if (key == kProduction) productionNeedsCorrection_ = !IsTarget(version);
  // With target "2.7.0", a version of "2.6.0" gives "Upgrade Required" and an empty one "Creation
  // Required"; either adds one to needWork_.
  std::string status = "Up-to-Date";
  if (!IsTarget(version)) {
    status = version.empty() ? "Creation Required" : "Upgrade Required";
    ++needWork_;
  }
  auto* row = new QTreeWidgetItem(List(), {QString::fromStdString(name), QString::fromStdString(status)});
  // The key travels with the row as hidden data, so a row can be identified without its displayed
  // name.
  row->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(key));
  ++rows_;
}

// Rewrites the control with the whole log each time. A line break is added here, so text that
// already ends in one leaves a blank line after it.
void CUpgradeDlg::Log(const std::string& line) {
  log_ += line + "\r\n";
  SetItemText(IDC_STATUS, log_);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(Item(IDC_STATUS))) {
    QScrollBar* bar = edit->verticalScrollBar();
    // The scroll bar limits the value to its maximum, so adding a full page cannot overshoot.
    bar->setValue(bar->value() + bar->pageStep());
  }
  // The run keeps this thread busy: show each line as it comes.
  repaint();
}

// The format must take three strings in this order: database, date, time. Lines over 511
// characters are cut.
void CUpgradeDlg::LogStep(const char* format, const std::string& database) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16], time[16], line[512];
  std::strftime(date, sizeof date, "%m/%d/%y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  std::snprintf(line, sizeof line, format, database.c_str(), date, time);
  Log(line);
}

void CUpgradeDlg::LogResult(const std::string& database, bool ok) {
  Log("[" + database + "]\t" + (ok ? "**Successful" : "--Unsuccessful"));
}

// The same button serves as Upgrade and as Finish, so both clicks arrive in OnUpgrade.
void CUpgradeDlg::OnOK() {
  OnUpgrade();
}

int UpgradeArrabel(const char* targetVersion, const char* dataSource, const char* adminUser, const char* adminPassword,
                   const char* scriptFolder, int selectiveMode, int siteType, shared::WindowHandle parent) {
  // Null arguments become empty strings, because constructing a std::string from null is
  // undefined.
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  CUpgradeDlg dialog(text(targetVersion), text(dataSource), text(adminUser), text(adminPassword), text(scriptFolder),
                     selectiveMode != 0, siteType, static_cast<QWidget*>(parent));
  const int result = dialog.DoModal();
  // IDOK alone is not enough: a finished run in which some database failed also returns 0.
  return result == platform::IDOK && dialog.Finished() && dialog.Succeeded() ? 1 : 0;
}

namespace {
// The constructor of this namespace-scope object enters the function in the export table during
// static initialization.
const platform::ExportRegistration kExport("Lintrove", "UpgradeArrabel", platform::Guarded<&UpgradeArrabel>);
}  // namespace

}  // namespace lintrove
