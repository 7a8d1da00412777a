// The upgrade run: each listed database brought to the target version by the
// installation's scripts, missing system databases built from the system's
// own schema scripts, the sample database rebuilt from its shipped SQL, the
// dictionaries, privileges and people's barcodes. Every step writes to the
// status window; a failed row does not stop the run.

#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "UpgradeDialog.h"
#include "common/AdministratorAccount.h"
#include "common/Ledgerin.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace fs = std::filesystem;

namespace lintrove {

namespace {

// Brings the listed databases to the target version and reports the outcome. OnUpgrade clears the
// log, calls RunUpgrade and then compares attempted_ with upgraded_ to choose the closing message.
// RunUpgrade takes the rows in list order, skips those already at the target, refuses versions
// that are not in ladder_ and passes the others to RunAction, which picks the steps by the row's
// key. RunScript, CreateCoreDatabase and RebuildSampleData do the work with the administrator
// login and pass each database to the system's account through SetOwner. current_ must name the
// row's database before RunAction is called, because its scripts run on that name.
constexpr const char* kBegin = "[%s]\tBegin %s %s";
// LogStep takes any of these three formats, so they must keep the same placeholders in the same
// order.
constexpr const char* kDataUpdate = "[%s]\tData Update %s %s";
constexpr const char* kAnnotationUpdate = "[%s]\t Data Update %s %s";

// Gives the user name of the configured connection, which the SetOwner calls below use as the new
// owner. The password is copied out only when the caller passes a place for it.
std::string Account(std::string* password = nullptr) {
  std::string dsn, user, pw;
  ledgerin::GetConnectionAttributes(dsn, user, pw);
  if (password) *password = pw;
  return user;
}

// A script of the system's own schema folder, found without regard to the
// case the caller writes its name in ("KIVStat.SQL" is "KIVStat.sql").
std::string SchemaScript(const std::string& name) {
  const fs::path path = fs::path(ledgerin::SchemaDirectory()) / name;
  // When no file matches, the path comes back as it was written, so the caller still has a name to
  // pass on and the missing file shows up where the script is run.
  if (auto found = platform::FindPathNoCase(path)) return found->string();
  return path.string();
}

// The transfer library's package import, bound by name when it is needed.
using ImportCabFileProc = int (*)(const char* dataSource, const char* database, const char* user, const char* password,
                                  const char* siteCode, const char* customerFolder, const char* cabinetFolder,
                                  const char* cabinet);

}  // namespace

// The button has two uses, told apart by finished_: the first press runs the upgrade, the next one
// closes the dialog. The counters are therefore not cleared here, as one dialog makes one run.
void CUpgradeDlg::OnUpgrade() {
  if (finished_) {
    EndDialog(platform::IDOK);
    return;
  }
  {
    // The inner block ends the wait cursor before a message box below is shown.
    platform::WaitCursor cursor;
    log_.clear();
    SetItemText(IDC_STATUS, log_);
    RunUpgrade();
    EnableItem(platform::IDCANCEL, false);
  }
  // A row counts as attempted as soon as it is found not to be at the target, so a refused version
  // also leads here. With 5 attempted and 4 upgraded the text says "4 out of 5". When nothing was
  // attempted, neither message appears and succeeded_ keeps its value.
  if (upgraded_ != attempted_) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Warning: %d out of %d databases successfully upgraded."
                  "\r\n\r\nArrabel Upgrade Completed with Warnings."
                  "\r\n\r\nPlease run Arrabel Server Upgrade Utility again to repeat upgrade.",
                  upgraded_, attempted_);
    Log(text);
    shared::Info(text);
    succeeded_ = false;
  } else if (attempted_ != 0) {
    Log("\r\nUpgrade complete.");
    shared::Info("Arrabel Upgrade successful.");
    succeeded_ = true;
  }
  SetItemText(platform::IDOK, "&Finish");
  finished_ = true;
  needWork_ = 0;
}

int CUpgradeDlg::RunUpgrade() {
  ledgerin::ConfigureConnection(dataSource_);
  // The connection is opened only to prove that the data source answers before any row is touched.
  // It is closed again because the steps below open their own. On failure attempted_ stays as it
  // was.
  if (!ledgerin::OpenConnection()) {
    shared::Error("Could not connect to ODBC datasource.");
    return 0;
  }
  ledgerin::CloseConnection();
  QTreeWidget* list = List();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list->topLevelItem(i);
    current_ = row->text(0).toStdString();
    const long key = static_cast<long>(row->data(0, Qt::UserRole).toLongLong());
    // In selective mode an unselected row is passed over before it is counted, so it cannot cause
    // a warning.
    if (selective_ && !row->isSelected()) continue;
    // This has to come before ReadVersion: a production database marked 2.5.0 that already has the
    // newer column must be read as 2.6.0, or the wrong upgrade path would be judged from the old
    // number.
    if (key == kProduction && productionNeedsCorrection_) CorrectProductionVersion();
    const std::string version = ReadVersion(current_);
    if (IsTarget(version)) continue;
    ++attempted_;
    if (!version.empty()) {
      // An existing database must be at one of the versions in ladder_, compared without regard to
      // case. An empty version means a missing database, which skips this test and reaches
      // RunAction with exists set to false.
      bool known = false;
      for (const std::string& v : ladder_) known = known || strcasecmp(v.c_str(), version.c_str()) == 0;
      if (!known) {
        WriteWrongVersion(current_, version);
        continue;
      }
    }
    // The failure text is written first and replaced only on success, so the row shows it while
    // the work is going on and keeps it if the action returns false.
    row->setText(1, "Upgrade Failed");
    const bool ok = RunAction(key, !version.empty());
    if (ok) {
      row->setText(1, "Upgrade Complete");
      ++upgraded_;
    }
    repaint();
  }
  return 1;
}

void CUpgradeDlg::WriteWrongVersion(const std::string& database, const std::string& version) {
  Log(database + "\t--Unsuccessful");
  Log("\tWRONG DB VERSION (" + version + ")");
  // Three versions to a line, each followed by " " and all but the last by "or ".
  for (std::size_t first = 0; first < ladder_.size(); first += 3) {
    // With four versions A to D the first line reads "Must be Version A or B or C or " and the
    // second, which starts with a tab only, "D ".
    std::string line(first == 0 ? "\tMust be Version " : "\t");
    for (std::size_t i = first; i < ladder_.size() && i < first + 3; ++i)
      line.append(ladder_[i]).append(i + 1 < ladder_.size() ? " or " : " ");
    Log(line);
  }
}

bool CUpgradeDlg::RunAction(long key, bool exists) {
  // RunScript answers 2 for a database that is already at the target. That counts as success here,
  // so the steps chained after an upgrade script still run.
  auto script = [&](const char* file, bool upgrade) { return RunScript(current_, file, upgrade) > 0; };
  switch (key) {
    case kConfig:
      if (!exists) {
        LogStep(kBegin, "KIVConfig");
        Log("Warning: Please contact your database administrator to obtain information about creating the "
            "KIVConfig database.");
        Log("[KIVConfig]\t--Unsuccessful\r\n");
        return false;
      }
      // Returning false makes RunUpgrade leave this row marked as failed.
      if (!configNeedsUpgrade_) return false;
      {
        // The order matters and each step needs the one before: privileges are updated only after
        // the script succeeded, and barcodes are assigned only after the privileges.
        const bool ok =
            script("ConfigDBUpgrade.SQL", true) && UpdatePrivileges(siteType_) > 0 && AssignPeopleBarcodes() > 0;
        configNeedsUpgrade_ = false;
        return ok;
      }
    case kProduction:
      // An existing database is upgraded and a missing one is built from the schema script. Both
      // then get the data script, but only if the first step succeeded.
      return (exists ? script("ProductionDBUpgrade.SQL", true) : CreateCoreDatabase(current_, "Production.sql") > 0) &&
             script("KIVProductionData.SQL", false);
    case kAnnotation:
      // LoadAnnotations answers 0 when the user declines the question, so the row then counts as
      // not upgraded.
      return (exists ? script("AnnotationDBUpgrade.SQL", true) : CreateCoreDatabase(current_, "Annotation.sql") > 0) &&
             LoadAnnotations() > 0;
    case kSequence:
      return exists ? script("SequenceDBUpgrade.SQL", true) : CreateCoreDatabase(current_, "Sequence.sql") > 0;
    case kStatistics:
      return (exists ? script("KIVStatDBUpgrade.SQL", true) : CreateCoreDatabase(current_, "KIVStat.SQL") > 0) &&
             script("KIVStatData.SQL", false);
    case kSampleData:
      if (!exists) {
        LogStep(kBegin, "SampleData");
        Log("Warning: Please contact your database administrator to obtain information about creating the "
            "SampleData database.");
        Log("[SampleData]\t--Completed with Warnings\r\n");
        // A missing sample database counts as upgraded, unlike a missing KIVConfig, so it does not
        // turn the whole run into one with warnings.
        return true;
      }
      // The sample database is dropped and made anew before the customer scripts run on it, so
      // nothing that was stored in it survives.
      return RebuildSampleData() > 0 && script("CustomerDBUpgrade.SQL", true) &&
             script("CustomerDataUpdate.SQL", false);
    default:
      // Customer databases come here, since their key is an object id and not one of the negative
      // constants. exists is not looked at: a missing one has no build step, only the scripts.
      return script("CustomerDBUpgrade.SQL", true) && script("CustomerDataUpdate.SQL", false);
  }
}

int CUpgradeDlg::RunScript(const std::string& database, const std::string& file, bool upgrade) {
  if (upgrade) {
    // The version is read again because an earlier step may have brought the database to the
    // target. The script is then skipped without a log entry. Data scripts have no such test and
    // run each time they are called.
    if (IsTarget(ReadVersion(database))) return 2;
    LogStep(kBegin, database);
  } else {
    LogStep(kDataUpdate, database);
  }
  SetBulkCopyOption(database, true);
  // The scripts change definitions, which the system's account may not do
  // here: they run with the administrator login, and the database is then
  // handed back to the account's owner role as before.
  const std::string path = scriptFolder_ + "\\" + file;
  int result = ledgerin::CreateDatabase(dataSource_, adminUser_, adminPassword_, database, "", path);
  // Ownership is handed over only after the script succeeded, and a failed hand-over makes the
  // whole step fail.
  if (result > 0 && !ledgerin::SetOwner(dataSource_, adminUser_, adminPassword_, Account(), database)) result = 0;
  LogResult(database, result > 0);
  return result;
}

void CUpgradeDlg::SetBulkCopyOption(const std::string& database, bool on) {
  // The name is pasted into the statement: only a plain identifier may be.
  if (!shared::IsSqlIdentifier(database)) return;
  // For KIVConfig with on set, the statement is: sp_dbOption KIVConfig, 'select into/bulkcopy',
  // TRUE. The result is dropped, so a server that refuses it does not stop the script.
  RunAsAdministrator("sp_dbOption " + database + ", 'select into/bulkcopy', " + (on ? "TRUE" : "FALSE"));
}

// Each call opens its own connection from adminConnect_, so it works whether or not the ledgerin
// connection is open.
bool CUpgradeDlg::RunAsAdministrator(const std::string& sql) const {
  shared::CDatabase db;
  if (!db.OpenEx(adminConnect_)) return false;
  return db.ExecuteSQL(sql);
}

// Repeating this is harmless, since after the first change no row says 2.5.0. Table and column
// names are compared in lower case, but the schema name must match exactly.
void CUpgradeDlg::CorrectProductionVersion() {
  // A production database that already has the 2.6.0 column but still says
  // 2.5.0 is at 2.6.0. Failures are ignored.
  RunAsAdministrator(shared::FormatSQL(
      "UPDATE &1.tblDBInfo SET Version = '2.6.0' WHERE Version = '2.5.0' AND EXISTS (SELECT * FROM "
      "information_schema.columns WHERE table_schema = 'kivproduction' AND lower(table_name) = 'tblhybridization' "
      "AND lower(column_name) = 'billcomment')",
      "KIVPRODUCTION"));
}

int CUpgradeDlg::CreateCoreDatabase(const std::string& database, const std::string& buildScript) {
  LogStep(kBegin, database);
  const int ok = BuildCoreDatabase(database, buildScript, 50);
  LogResult(database, ok > 0);
  return ok > 0 ? 1 : 0;
}

// Reads the two locations, prepares the folders and devices, has the build script written to
// buildPath, runs it with the schema script, and finally registers the database as an object. It
// returns at the first failed check, and CreateCoreDatabase logs the result.
int CUpgradeDlg::BuildCoreDatabase(const std::string& database, const std::string& buildScript, long dataMb) {
  ledgerin::DatabaseInfo server, data;
  ledgerin::ConfigureConnection(dataSource_);
  if (!ledgerin::OpenConnection()) return 0;
  ledgerin::GetDatabaseInfo(1, server);
  ledgerin::GetDatabaseInfo(2, data);
  ledgerin::CloseConnection();
  const std::string config = data.location + "\\Config";
  const std::string build = config + "\\Build";
  std::error_code ec;
  // The form with an error code does not throw, so a folder that already exists or cannot be made
  // does not end the run here.
  fs::create_directories(platform::ResolvePath(build), ec);
  int devices[3] = {-1, -1, -1};
  if (!ledgerin::GetAvailableSQLDevices(dataSource_, adminUser_, adminPassword_, devices, 2)) return 0;
  std::string buildPath;
  // The log device gets a quarter of the data size: for 50 the arguments are 50 * 512 = 25600 and
  // 25600 / 4 = 6400.
  if (!ledgerin::CreateScripts(database, devices[0], dataMb * 512, devices[1], dataMb * 512 / 4, config, build,
                               buildPath, serverMajor_))
    return 0;
  // The tables come from the system's own schema scripts, never from a share.
  if (!ledgerin::CreateDatabase(dataSource_, adminUser_, adminPassword_, database, buildPath,
                                SchemaScript(buildScript))) {
    shared::Error("Database Creation Failed.");
    return 0;
  }
  ledgerin::SetOwner(dataSource_, adminUser_, adminPassword_, Account(), database);
  // The database's named object: with the administrator's login (no one is logged on).
  ledgerin::AdministratorAccount administrator(adminUser_, adminPassword_);
  if (!ledgerin::OpenConnection()) return 0;
  std::string version;
  // The version is read back from the new database, so the object is registered with what the
  // schema script wrote.
  ledgerin::GetDatabaseVersion(database, version);
  ledgerin::AddObject(database, 0, "XX", server.location + "\\Arrabel\\Config", "Arrabel", version);
  ledgerin::CloseConnection();
  return 1;
}

// Replaces the sample database in a fixed order: drop the old one, create its object, build the
// tables, load the rows, set the owner, import the images and grant access. Each failure after the
// first log line goes through fail, which logs the result and gives the 0 to return.
int CUpgradeDlg::RebuildSampleData() {
  const std::string name = "SampleData";
  LogStep(kBegin, name);
  auto fail = [&] {
    LogResult(name, false);
    return 0;
  };
  ledgerin::ConfigureConnection(dataSource_);
  if (!ledgerin::OpenConnection()) return fail();
  const long oldId = ledgerin::GetObjectID(name);
  ledgerin::CloseConnection();
  // An id of zero or less means that there is no registered sample database to drop. The
  // administrator's scope ends with this block; the creation below is given the login as arguments
  // instead.
  if (oldId > 0) {
    ledgerin::AdministratorAccount administrator(adminUser_, adminPassword_);
    if (!ledgerin::DropCustomerDatabaseSilently(oldId)) return fail();
  }
  const long id = ledgerin::CreateDemonstrationDatabase(name, "17", 25, 25, dataSource_, adminUser_, adminPassword_);
  if (id <= 0) return fail();
  ledgerin::DatabaseInfo data, sample;
  // The sample's location can be read only now, because it is looked up by the id that the
  // creation returned.
  if (!ledgerin::OpenConnection()) return fail();
  ledgerin::GetDatabaseInfo(2, data);
  ledgerin::GetDatabaseInfo(id, sample);
  ledgerin::CloseConnection();
  const std::string L = data.location;
  // No data file can be attached here: the database is built by its build
  // script from the customer template and filled from the shipped sample
  // SQL. Nothing shipped is moved, so a later run can rebuild it again.
  const std::string build = sample.location + "\\Build\\" + name + "_build.sql";
  // The chain stops at the first failure. The template must come before the sample SQL, whose rows
  // need the tables.
  if (!ledgerin::CreateDatabase(dataSource_, adminUser_, adminPassword_, name, build,
                                SchemaScript("CustomerTemplate.sql")) ||
      !ledgerin::CreateDatabase(dataSource_, adminUser_, adminPassword_, name, "",
                                (fs::path(ledgerin::SchemaDirectory()) / "samples" / "Cust01.sql").string()) ||
      !ledgerin::SetOwner(dataSource_, adminUser_, adminPassword_, Account(), name))
    return fail();
  // The sample data may ship images as a transfer package.
  const std::string support = L + "\\Support\\";
  // A missing package is no error and the step is skipped. Once the package is there, a library
  // that cannot be loaded, a missing entry point or a result of zero or less fails the rebuild.
  if (platform::FindPathNoCase(platform::ResolvePath(support + "images.cab"))) {
    auto import = platform::GetProcAddressAs<std::remove_pointer_t<ImportCabFileProc>>(
        platform::LoadLibrary("Transfer"), "ImportCabFile_VB");
    if (!import || import(dataSource_.c_str(), name.c_str(), adminUser_.c_str(), adminPassword_.c_str(), "17",
                          (L + "\\Data\\SampleData").c_str(), support.c_str(), "images.cab") <= 0)
      return fail();
  }
  if (!GrantAllPeople(id)) return fail();
  LogResult(name, true);
  return 1;
}

// Gives each person in tblPeople a privilege on the object unless one is there already, so a
// repeat adds no second row. The id is pasted in as text made from a number. For id 42 each
// missing person gets the pair (numericID, 42).
int CUpgradeDlg::GrantAllPeople(long objectId) {
  const std::string id = std::to_string(objectId);
  return RunAsAdministrator(shared::FormatSQL(
             "INSERT INTO &1.tblprivileges (userid, objectid) SELECT numericID, " + id +
                 " FROM &1.tblPeople People WHERE People.NumericID NOT IN (SELECT UserID FROM &1.tblPrivileges "
                 "WHERE objectID = " +
                 id + ") ",
             "KIVCONFIG"))
             ? 1
             : 0;
}

int CUpgradeDlg::LoadAnnotations() {
  // Only a selective run asks; a full run loads the annotations without a question.
  if (selective_ && shared::YesNo("Do you want to insert annotations?", "Arrabel Upgrade") != platform::IDYES) return 0;
  LogStep(kAnnotationUpdate, "KIVAnnotation");
  ledgerin::ConfigureConnection(dataSource_);
  if (!ledgerin::OpenConnection()) return 0;
  const int loaded = ledgerin::BcpAnnotations({scriptFolder_ + "\\", "KIVAnnotation", 1});
  ledgerin::CloseConnection();
  return loaded;
}

int CUpgradeDlg::UpdatePrivileges(int siteType) {
  LogStep(kDataUpdate, "KIVConfig");
  // No one is logged on: the named objects and grants change with the
  // administrator's login that the upgrade was given.
  ledgerin::AdministratorAccount administrator(adminUser_, adminPassword_);
  const int result = ledgerin::UpgradeUserPrivileges(siteType);
  LogResult("KIVConfig", result > 0);
  return result;
}

// Reads the ids of the people without a barcode, then updates them one by one. People who already
// have a barcode are left alone, so a run after a failure deals only with the rest.
int CUpgradeDlg::AssignPeopleBarcodes() {
  shared::CDatabase db;
  if (!shared::OpenDb(db, adminConnect_)) return 0;
  std::vector<std::string> ids;
  {
    // The recordset lives in its own block so that it is gone before the updates use the same
    // connection.
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT NumericID FROM &1.tblPeople WHERE Barcode IS NULL", "KIVCONFIG")))
      return 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::string id;
      rs.GetFieldValue(short{0}, id);
      while (!id.empty() && id.back() == ' ') id.pop_back();
      if (!id.empty()) ids.push_back(id);
    }
    // A failed fetch can also end the loop, so the error is checked before the list is taken as
    // complete.
    if (rs.LastException().IsSet() && !rs.LastException().m_strError.empty()) {
      shared::Error("Database Error: " + rs.LastException().m_strError);
      return 0;
    }
  }
  for (const std::string& id : ids) {
    std::string barcode;
    ledgerin::CreateElevenDigitBarcode(std::atoi(id.c_str()), "P", barcode);
    if (!db.ExecuteSQL(shared::FormatSQL("Update &1.tblPeople SET Barcode = '" + barcode + "' WHERE NumericID =  " + id,
                                         "KIVCONFIG"))) {
      shared::CloseDb(db);
      return 0;
    }
  }
  shared::CloseDb(db);
  return 1;
}

}  // namespace lintrove
