// The configuration database: logon, users, companies, named objects and
// their grants, default databases and database descriptions.

#include <cctype>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "common/ledgerin/ConfigDatabase.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"
#include "common/shared/Text.h"

namespace odbc = platform::odbc;

namespace ledgerin {

using detail::Config;
using detail::Literal;
using detail::OpenGlobal;
using detail::Statement;

namespace {

std::string Num(long value) {
  return std::to_string(value);
}

std::string Quoted(const std::string& text) {
  return "'" + Literal(text) + "'";
}

std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// One statement that changes rows; no data counts as done.
bool Run(SQLHDBC dbc, const std::string& sql, const char* label) {
  Statement st(dbc);
  return st.Exec(Config(sql), label);
}

// The driver of the SQL Server stand-in counts as the SQL Server driver.
bool IsSqlServerDriver(const std::string& name) {
  const std::string lower = shared::ToLower(name);
  return lower == "sqlsrv32.dll" || lower.rfind("psqlodbc", 0) == 0;
}

}  // namespace

int GetDriverName(std::string& out) {
  out.clear();
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return -1;
  char name[255] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(dbc, SQL_DRIVER_NAME, name, sizeof name, &length);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(detail::TheSession().henv, dbc, nullptr, "GetDriverName:SQLExecDirect", rc);
    return -1;
  }
  out = name;
  return static_cast<int>(out.size());
}

int Logon(const std::string& login, const std::string& password, std::string& companyName, int* companyId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc || login.empty()) return -1;
  const std::string name = Literal(login);
  std::string driver;
  if (GetDriverName(driver) < 0) return -1;
  shared::gbOracle = IsSqlServerDriver(driver) ? 0 : 1;
  detail::CloseTempTableSession();  // each user session gets a table of its own

  // The server compares: it hands out the salt and work of the login's hash
  // and answers whether the key made of the offered password matches.
  std::string parameters;
  {
    Statement st(dbc);
    if (!st.Exec("SELECT compat.logon_parameters('" + name + "')", "Logon:SQLExecDirect") ||
        st.Fetch("Logon:SQLExecDirect") != 1 || !st.Text(1, parameters, 255, "Logon:SQLExecDirect"))
      return -1;
  }
  std::string proof, replacement;
  if (parameters == "plain") {
    // The password as an earlier installation stored it, replaced at once.
    proof = password;
    replacement = detail::HashPassword(password);
  } else {
    proof = detail::DeriveKey(password, parameters);
  }
  long userId = 0;
  {
    Statement st(dbc);
    if (!st.Exec("SELECT compat.logon_check('" + name + "', '" + Literal(proof) + "', '" + replacement + "')",
                 "Logon:SQLExecDirect") ||
        st.Fetch("Logon:SQLExecDirect") != 1 || !st.Long(1, userId, "Logon:SQLExecDirect"))
      return -1;
  }
  if (userId <= 0) return userId < 0 ? -1 : 0;

  Statement st(dbc);
  if (!st.Exec(Config("SELECT FName, LName, Barcode, CompanyName, CompanyID FROM &1.tblPeople People, &1.tblCompany "
                      "Company WHERE People.NumericID = " +
                      Num(userId) + " AND CompanyID = Company.NumericID"),
               "Logon:SQLExecDirect"))
    return -1;
  if (st.Fetch("Logon:SQLExecDirect") != 1) return -1;
  long company = 0;
  std::string first, last, barcode, companyText;
  if (!st.Text(1, first, 254) || !st.Text(2, last, 254) || !st.Text(3, barcode, 254) || !st.Text(4, companyText, 254) ||
      !st.Long(5, company))
    return -1;
  st.CloseCursor();
  companyName = companyText;
  if (companyId) *companyId = static_cast<int>(company);
  SetLogonValues(static_cast<int>(userId), static_cast<int>(company), login, first + " " + last, barcode);
  return static_cast<int>(userId);
}

// ---------------------------------------------------------------------------
// Users

int CreateElevenDigitBarcode(int number, const std::string& prefix, std::string& out) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned long n = number < 0 ? 0 : static_cast<unsigned long>(number);
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n > 0);
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
  std::string code = prefix + digits;
  code += shared::ComputeChecksumChar(code);
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out = code;
  return 1;
}

long AddUser(const std::string& login, const std::string& firstName, const std::string& lastName,
             const std::string& middleName, const std::string& phone, const std::string& email,
             const std::string& address, const std::string& notes, const std::string& password, long companyId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  {
    Statement st(dbc);
    if (!st.Exec(Config("SELECT COUNT (*) from &1.tblPeople WHERE LoginName=" + Quoted(login)),
                 "AddUser:SQLExecDirect"))
      return 0;
    long count = 0;
    if (st.Fetch(nullptr) != 1 || !st.Long(1, count)) return -1;
    if (count > 0) {
      shared::Warning("User Already Exists");
      return 0;
    }
  }
  // The password itself is never stored. It is hashed as typed, as the logon
  // checks it: hashes of earlier releases were made of the trimmed entry, and
  // since the logon never trimmed, the entry that logged on then still does.
  const std::string hash = detail::HashPassword(password);
  if (hash.empty()) return 0;
  if (!BeginTransaction()) return 0;
  const long id = GetNextIndex(dbc, "NumPeople", 1, "KIVConfig");
  if (id == 0) {
    EndTransaction(1);
    shared::Error("AddUser::GetNextIndex()");
    return 0;
  }
  std::string barcode;
  CreateElevenDigitBarcode(static_cast<int>(id), "P", barcode);
  const std::string sql =
      "INSERT INTO &1.tblPeople (NumericID, CompanyID, LoginName, Passwd, Barcode, FName, LName, MName, Phone, "
      "EMail, Address, Notes)VALUES (" +
      Num(id) + ", " + Num(companyId) + "," + Quoted(login) + ",'" + hash + "','" + barcode + "'," + Quoted(firstName) +
      "," + Quoted(lastName) + "," + Quoted(middleName) + "," + Quoted(phone) + "," + Quoted(email) + "," +
      Quoted(address) + "," + Quoted(notes) + ")";
  if (!Run(dbc, sql, "AddUser:SQLExecDirect")) {
    EndTransaction(1);
    return 0;
  }
  EndTransaction(0);
  return id;
}

int ModifyUserInfo(long userId, const std::string& firstName, const std::string& lastName,
                   const std::string& middleName, const std::string& phone, const std::string& email,
                   const std::string& address, const std::string& notes, const std::string& password) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // Blanks alone are no new password; any other is kept as typed (see AddUser).
  std::string given = password;
  shared::TrimWhite(given);
  std::string sql = "UPDATE &1.tblPeople SET FName = " + Quoted(firstName) + ", LName = " + Quoted(lastName) +
                    ", MName = " + Quoted(middleName) + ", Phone = " + Quoted(phone) + ", EMail = " + Quoted(email) +
                    ", Address = " + Quoted(address) + ", Notes = " + Quoted(notes);
  if (!given.empty()) {
    const std::string hash = detail::HashPassword(password);
    if (hash.empty()) return 0;
    sql += ", Passwd = '" + hash + "'";
  }
  sql += " WHERE NumericID = " + Num(userId);
  if (!BeginTransaction()) return 0;
  const bool ok = Run(dbc, sql, "ModifyUserInfo:SQLExecDirect");
  EndTransaction(ok ? 0 : 1);
  return ok ? 1 : 0;
}

int ModifyPassword(long userId, const std::string& password) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // As typed, as AddUser keeps it.
  const std::string hash = detail::HashPassword(password);
  if (hash.empty()) return 0;
  Statement st(dbc);
  if (!st.Exec(Config("UPDATE &1.tblPeople SET Passwd = '" + hash + "' WHERE NumericID = " + Num(userId)),
               "ModifyPassword:SQLExecDirect"))
    return 0;
  // A user that is gone has had no password changed.
  SQLLEN rows = 0;
  return odbc::Succeeded(SQLRowCount(st.get(), &rows)) && rows > 0 ? 1 : 0;
}

int RemoveUser(long userId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!BeginTransaction()) return 0;
  const bool ok =
      Run(dbc, "DELETE from &1.tblPrivileges WHERE UserID = " + Num(userId),
          "RemoveUser:RemovePrivilege:SQLExecDirect") &&
      Run(dbc, "DELETE FROM &1.tblPeople WHERE NumericID = " + Num(userId), "RemoveUser:DeletePerson:SQLExecDirect");
  EndTransaction(ok ? 0 : 1);
  return ok ? 1 : 0;
}

int GetUserInfo(long userId, UserInfo& info) {
  info = UserInfo{};
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  Statement st(dbc);
  if (!st.Exec(Config("SELECT c.CompanyName, p.LoginName, p.FName, p.LName, p.MName, p.Phone, p.EMail, p.Address, "
                      "p.Notes, p.Barcode, p.DatabaseID FROM &1.tblPeople p, &1.tblCompany c WHERE p.NumericID = " +
                      Num(userId) + " AND c.NumericID = p.CompanyID"),
               "GetUserInfo:SQLExecDirect"))
    return 0;
  if (st.Fetch("GetUserInfo:SQLExecDirect") != 1) return 0;
  std::string* texts[] = {&info.companyName, &info.login, &info.firstName, &info.lastName, &info.middleName,
                          &info.phone,       &info.email, &info.address,   &info.notes,    &info.barcode};
  for (int i = 0; i < 10; ++i)
    if (!st.Text(i + 1, *texts[i], 254, "GetUserInfo:SQLExecDirect")) return 0;
  long database = 0;
  if (!st.Long(11, database, "GetUserInfo:SQLExecDirect")) return 0;
  info.defaultDatabaseId = database;
  return 1;
}

// ---------------------------------------------------------------------------
// Companies

namespace {

std::string CompanyValues(const CompanyInfo& c) {
  return Quoted(c.name) + ", " + Quoted(c.address) + ", " + Quoted(c.phone) + ", " + Quoted(c.contactName) + ", " +
         Quoted(c.contactPhone) + ", " + Quoted(c.customerRepName) + ", " + Quoted(c.customerRepPhone) + ", " +
         Quoted(c.notes);
}

}  // namespace

long AddCompany(const CompanyInfo& company) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!BeginTransaction()) return 0;
  const long id = GetNextIndex(dbc, "NumCompanies", 1, "KIVConfig");
  if (id == 0) {
    EndTransaction(1);
    shared::Error("AddCompany::GetNextIndex()");
    return 0;
  }
  if (!Run(dbc,
           "INSERT INTO &1.tblCompany (NumericID, CompanyName, Address, Phone, ContactName, ContactPhone, "
           "CustomerRepName, CustomerRepPhone, Notes) VALUES (" +
               Num(id) + ", " + CompanyValues(company) + ")",
           "AddCompany:SQLExecDirect")) {
    EndTransaction(1);
    return 0;
  }
  EndTransaction(0);
  return id;
}

int ModifyCompanyInfo(long companyId, const CompanyInfo& c) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  return Run(dbc,
             "UPDATE &1.tblCompany SET CompanyName = " + Quoted(c.name) + ", Address = " + Quoted(c.address) +
                 ", Phone = " + Quoted(c.phone) + ", ContactName = " + Quoted(c.contactName) +
                 ", ContactPhone = " + Quoted(c.contactPhone) + ", CustomerRepName = " + Quoted(c.customerRepName) +
                 ", CustomerRepPhone = " + Quoted(c.customerRepPhone) + ", Notes = " + Quoted(c.notes) +
                 " WHERE NumericID = " + Num(companyId),
             "ModifyCompanyInfo:SQLExecDirect")
             ? 1
             : 0;
}

int RemoveCompany(long companyId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  const int users = NumRecords("KIVConfig", "tblPeople", " WHERE CompanyID = " + Num(companyId));
  if (users != 0) {
    // A failed count (-1) must not remove a company that may have users.
    if (users > 0) shared::Info("This company still contains active users.");
    return 0;
  }
  if (!BeginTransaction()) return 0;
  const bool ok =
      Run(dbc, "DELETE FROM &1.tblCompany  WHERE NumericID = " + Num(companyId), "RemoveCompany:SQLExecDirect");
  EndTransaction(ok ? 0 : 1);
  return ok ? 1 : 0;
}

int GetCompanyInfo(long companyId, CompanyInfo& info) {
  info = CompanyInfo{};
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  Statement st(dbc);
  if (!st.Exec(Config("SELECT CompanyName, Address, Phone, ContactName, ContactPhone, CustomerRepName, "
                      "CustomerRepPhone, Notes FROM &1.tblCompany WHERE NumericID = " +
                      Num(companyId)),
               ":GetCompanyInfo:SQLExecDirect"))
    return 0;
  if (st.Fetch(":GetCompanyInfo:SQLExecDirect") != 1) return 0;
  std::string* texts[] = {&info.name,
                          &info.address,
                          &info.phone,
                          &info.contactName,
                          &info.contactPhone,
                          &info.customerRepName,
                          &info.customerRepPhone,
                          &info.notes};
  for (int i = 0; i < 8; ++i)
    if (!st.Text(i + 1, *texts[i], 253, ":GetCompanyInfo:SQLExecDirect")) return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Objects and grants

long AddObject(const std::string& name, long type, const std::string& brontelId, const std::string& location,
               const std::string& createdBy, const std::string& version) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!BeginTransaction()) return 0;
  const long id = GetNextIndex(dbc, "NumObjects", 1, "KIVConfig");
  if (id == 0) {
    EndTransaction(1);
    shared::Error("AddObject::GetNextIndex");
    return 0;
  }
  shared::SetSessionOption(dbc, 0, nullptr);
  const char* now = shared::gbOracle ? "SYSDATE" : "GetDate()";
  if (!Run(dbc,
           "INSERT INTO &1.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location, CreatedBy, "
           "DateCreated, VersionInfo) VALUES (" +
               Num(id) + "," + Quoted(name) + ", " + Num(type) + " , " + Quoted(brontelId) + "," + Quoted(location) +
               ", " + Quoted(createdBy) + ", " + now + ", " + Quoted(version) + ")",
           "AddObject:SQLExecDirect")) {
    EndTransaction(1);
    return 0;
  }
  EndTransaction(0);
  return id;
}

namespace {

int RemoveObjectRows(long objectId, bool unregister) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!BeginTransaction()) return 0;
  bool ok = Run(dbc, "DELETE FROM &1.tblPrivileges WHERE ObjectID = " + Num(objectId),
                "RemoveDatabase:DeleteFromtblPrivileges:SQLExecDirect") &&
            Run(dbc, "DELETE FROM &1.tblObjects WHERE NumericID = " + Num(objectId),
                "RemoveDatabase:DeleteFromtblObjects:SQLExecDirect");
  if (ok && unregister)
    ok = Run(dbc, "UPDATE &1.tblPeople SET DatabaseID = NULL WHERE DatabaseID = " + Num(objectId),
             "RemoveDatabase:UpdatetblPeople:SQLExecDirect");
  EndTransaction(ok ? 0 : 1);
  if (ok && unregister) {
    detail::Session& s = detail::TheSession();
    std::lock_guard lock(s.mutex);
    s.databaseName.clear();
  }
  return ok ? 1 : 0;
}

}  // namespace

int RemoveObject(long objectId) {
  return RemoveObjectRows(objectId, false);
}

int UnregisterCustomerDatabase(long objectId) {
  return RemoveObjectRows(objectId, true);
}

long GetObjectID(const std::string& name) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return -1;
  Statement st(dbc);
  if (!st.Exec(Config("SELECT NumericID FROM &1.tblObjects WHERE ObjectName = " + Quoted(name) + " "),
               "GetObjectID:SQLExecDirect"))
    return -1;
  const int row = st.Fetch("GetObjectID:SQLExecDirect");
  if (row < 0) return -1;
  if (row == 0) return 0;
  long id = 0;
  return st.Long(1, id, "GetObjectID:SQLExecDirect") ? id : -1;
}

int AddPrivilege(long userId, long objectId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  return Run(dbc, "INSERT INTO &1.tblPrivileges (UserID, ObjectID) VALUES (" + Num(userId) + ", " + Num(objectId) + ")",
             nullptr)
             ? 1
             : 0;
}

int RemovePrivilege(long userId, long objectId) {
  // Deliberately not checked for an open connection: the failure is shown.
  SQLHDBC dbc = detail::TheSession().hdbc;
  const std::string sql = objectId == -1 ? "Delete FROM &1.tblPrivileges  WHERE UserID = " + Num(userId)
                                         : "Delete FROM &1.tblPrivileges  WHERE UserID = " + Num(userId) +
                                               " AND ObjectID = " + Num(objectId);
  if (!dbc) {
    shared::Error("RemovePrivilege:SQLExecDirect\nThe database connection is not open.");
    return 0;
  }
  return Run(dbc, sql, "RemovePrivilege:SQLExecDirect") ? 1 : 0;
}

long PrivilegeObject(long userId, const std::string& name) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  Statement st(dbc);
  if (!st.Exec(Config("SELECT O.NumericID FROM &1.tblPrivileges P, &1.tblObjects O WHERE UserID = " + Num(userId) +
                      " AND ObjectID = O.NumericID AND ObjectName = " + Quoted(name)),
               "VerifyPrivilege:SQLExecDirect"))
    return -1;
  const int row = st.Fetch("VerifyPrivilege:SQLExecDirect");
  if (row <= 0) return row;
  long id = 0;
  return st.Long(1, id, "VerifyPrivilege:SQLExecDirect") ? id : -1;
}

int VerifyPrivilege(long userId, const std::string& name) {
  return PrivilegeObject(userId, name) > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Databases

int GetDatabaseVersion(const std::string& database, std::string& version) {
  version.clear();
  SQLHDBC dbc = OpenGlobal();
  if (!dbc || !shared::IsSqlIdentifier(database)) return 0;
  Statement st(dbc);
  if (!st.Exec(shared::FormatSQL("SELECT Version FROM &1.tblDbInfo", database), nullptr)) return 0;
  if (st.Fetch(nullptr) != 1) return 0;
  return st.Text(1, version, 255) ? 1 : 0;
}

long RegisterCustomerDatabase(const std::string& database, const std::string& brontelId,
                              const std::string& dataDirectory, int versionFromConfig) {
  std::string version;
  if (!GetDatabaseVersion(versionFromConfig || shared::gbOracle ? "KIVConfig" : database, version)) return 0;
  std::string login, fullName, barcode;
  GetLoginName(login, fullName, barcode);
  const long id = AddObject(database, 1, brontelId, dataDirectory, login, version);
  if (id == 0) return 0;
  const long user = GetCurrentUserId();
  AddPrivilege(user, id);
  if (user != 1) AddPrivilege(1, id);
  return id;
}

int GetDatabaseInfo(long objectId, DatabaseInfo& info) {
  info = DatabaseInfo{};
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  Statement st(dbc);
  if (!st.Exec(Config("SELECT ObjectName, BrontelID, Location, CreatedBy, DateCreated, VersionInfo, Notes from "
                      "&1.tblObjects WHERE NumericID = " +
                      Num(objectId)),
               ":GetDatabaseInfo:SQLExecDirect"))
    return 0;
  if (st.Fetch(":GetDatabaseInfo:SQLExecDirect") != 1) return 0;
  std::string* texts[] = {&info.name,        &info.brontelId, &info.location, &info.createdBy,
                          &info.dateCreated, &info.version,   &info.notes};
  for (int i = 0; i < 7; ++i)
    if (!st.Text(i + 1, *texts[i], 253, ":GetDatabaseInfo:SQLExecDirect")) return 0;
  info.name = Cut(info.name, 31);
  info.brontelId = Cut(info.brontelId, 2);
  info.id = objectId;
  return 1;
}

int UpdateDatabaseInfo(long objectId, const std::string& version, const std::string& notes) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  return Run(dbc,
             "UPDATE &1.tblObjects SET Notes = " + Quoted(notes) + " , VersionInfo = '" +
                 shared::PreProcess(version.c_str()) + "' WHERE NumericID = " + Num(objectId),
             ":UpdateDatabaseInfo:SQLExecDirect")
             ? 1
             : 0;
}

long GetDefaultDB(long userId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  Statement st(dbc);
  if (!st.Exec(Config("SELECT DatabaseID FROM &1.tblPeople WHERE NumericID=" + Num(userId)),
               ":GetDefaultDatabase:SQLExecDirect"))
    return 0;
  if (st.Fetch(nullptr) != 1) return 0;
  long id = 0;
  return st.Long(1, id) ? id : 0;
}

int SetDefaultDB(int userId, int databaseId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  return Run(dbc, "UPDATE &1.tblPeople  SET DatabaseID = " + Num(databaseId) + " WHERE NumericID = " + Num(userId),
             "SetDefaultDB::SQLExecDirect")
             ? 1
             : 0;
}

namespace {

bool DecimalInteger(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

}  // namespace

int UpdateDefaultDB(const std::string& userId, const std::string& databaseId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  long user = 0, database = 0;
  if (!DecimalInteger(userId, user) || !DecimalInteger(databaseId, database)) return 0;
  return Run(dbc, "UPDATE &1.tblPeople  SET DatabaseID = " + Num(database) + " WHERE NumericID = " + Num(user),
             "UpdateDefaultDB:SQLExecDirect")
             ? 1
             : 0;
}

}  // namespace ledgerin
