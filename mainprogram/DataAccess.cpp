/*
 * Wraps the database layer and turns many of its status codes into ArrabelError exceptions,
 * messages or reset results. Queries share one connection flag and one statement handle; the order
 * is OpenDatabase, RunQuery, FetchNextRecord with the field getters, CloseQuery, CloseDatabase,
 * and ReadQuery runs that order as a whole. The enumerators and record readers open nothing
 * themselves, so their caller opens and closes around them. SaveDatabaseRecord and
 * SetUserDefaultDatabase use the layer's connection directly, past the flag.
 */
#include "mainprogram/DataAccess.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <exception>

#include "common/Ledgerin.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

// Longest text a field may return; the read buffers add one byte for the terminating null.
constexpr int kFieldLength = 255;
bool connectionOpen = false;
SQLHSTMT recordSet = nullptr;

}  // namespace

// The number is narrowed to 16 bits, which the codes used here, -2 to -25, fit easily.
void RaiseError(int number, const std::string& description) {
  throw ArrabelError(static_cast<std::int16_t>(number), description);
}

void OpenDatabase(std::optional<int> option) {
  // Connections do not nest: a second open is refused before the layer is called, and the first
  // one stays as it was.
  if (connectionOpen) {
    HourglassOff();
    RaiseError(-7, "Error opening connection: The database connection is already open.");
  }
  if (ledgerin::OpenConnection() != 1) {
    HourglassOff();
    const std::string why = ledgerin::LastConnectionError();
    RaiseError(-7, "Unable to connect to ODBC DataSource." + (why.empty() ? std::string() : "\n" + why));
  }
  // Set before the transaction is begun, so after a failed begin the connection still counts as
  // open and the caller has to close it.
  connectionOpen = true;
  if (option && (*option & 8) == 8 && ledgerin::BeginTransaction() != 1) {
    RaiseError(-7, "Error connecting to database (the transaction could not be begun).");
  }
}

void CloseDatabase(std::optional<int> transactionEnd) {
  if (!connectionOpen) RaiseError(-8, "Debug Warning: The database connection is already closed.");
  if (transactionEnd && ledgerin::EndTransaction(*transactionEnd) != 1) {
    connectionOpen = false;
    RaiseError(-8, "Error encountered closing connection.");
  }
  // Cleared before the close is tried, so that a failed close does not make the next OpenDatabase
  // refuse with -7.
  connectionOpen = false;
  if (ledgerin::CloseConnection() != 1) RaiseError(-8, "Error encountered closing connection.");
}

bool IsDatabaseOpen() {
  return connectionOpen;
}

void RunQuery(const std::string& sql) {
  if (ledgerin::OpenRecordSet(&recordSet, sql, 0) != 1) {
    RaiseError(-2, "Error encountered opening recordset with SQL string: " + sql + ".");
  }
}

bool FetchNextRecord() {
  // Without a record set the answer is false and the layer is not called, so a read loop simply
  // ends.
  return recordSet && ledgerin::GetRecord(recordSet) == 1;
}

namespace {

// Reads a fixed-size column; nullopt for NULL. A failed read raises the
// caller's error.
template <class T>
std::optional<T> ReadNumber(int field, int cType, int errorNumber, const std::string& description) {
  char buffer[kFieldLength + 1] = {};
  SQLLEN indicator = 0;
  if (ledgerin::GetFieldValue(recordSet, field, cType, buffer, &indicator) != 1) {
    RaiseError(errorNumber, description);
  }
  // ODBC reports NULL as a negative length in the indicator; a length of 0 is treated the same
  // way.
  if (indicator <= 0) return std::nullopt;
  T value{};
  // Copied bytewise, because a char buffer need not be aligned for T.
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

// Reads a character or date column as text; "" for NULL or empty.
std::string ReadText(int field, int cType, const std::string& failure, const std::string& overlong) {
  char buffer[kFieldLength + 1] = {};
  SQLLEN indicator = 0;
  if (ledgerin::GetFieldValue(recordSet, field, cType, buffer, &indicator) != 1) RaiseError(-3, failure);
  if (indicator < 1) return "";
  // The indicator holds the column's length, so 256 characters raise the error instead of coming
  // back cut off.
  if (indicator > kFieldLength) RaiseError(-3, overlong);
  // Stops at the first null byte or at the reported length, whichever comes first.
  std::string s(buffer, strnlen(buffer, static_cast<size_t>(indicator)));
  // Drops trailing blanks: in "AB  " the last other character is at 1, so two characters are kept.
  // If there are only blanks, npos + 1 wraps to 0 and the result is empty.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string FieldText(int field) {
  return " (field num = " + std::to_string(field) + ")";
}

}  // namespace

std::optional<std::int32_t> GetIntegerField(int field) {
  auto v = ReadNumber<std::int16_t>(field, SQL_C_SSHORT, -16,
                                    "Error encountered getting integer (16 bit) field value" + FieldText(field) + ".");
  if (!v) return std::nullopt;
  return std::int32_t{*v};
}

std::optional<long> GetLongField(int field) {
  // SQLINTEGER has 32 bits whatever the width of long, so it matches SQL_C_SLONG; the value is
  // widened afterwards.
  auto v = ReadNumber<SQLINTEGER>(field, SQL_C_SLONG, -9,
                                  "Error encountered getting long (32 bit) field value" + FieldText(field) + ".");
  if (!v) return std::nullopt;
  return long{*v};
}

std::optional<float> GetSingleField(int field) {
  return ReadNumber<float>(field, SQL_C_FLOAT, -22,
                           "Error encountered getting real (single precision) field value" + FieldText(field) + ".");
}

std::string GetStringField(int field) {
  const std::string failure = "Error encountered getting string field value" + FieldText(field);
  return ReadText(field, SQL_C_CHAR, failure + ".", failure + ":  Returned string was longer then 255 characters.");
}

std::string GetDateField(int field) {
  // The layer reads the ODBC 2 date code as a date and writes it as text.
  return ReadText(field, SQL_C_DATE, "Error encountered getting string field value" + FieldText(field) + ".",
                  "Error encountered getting date field value.");
}

SQLHSTMT GetStatementHandle() {
  return recordSet;
}

void CloseQuery() {
  // The handle is forgotten before the close is tried, so even after a failed close nothing here
  // reads from it again.
  SQLHSTMT s = recordSet;
  recordSet = nullptr;
  if (ledgerin::CloseRecordSet(s) != 1) RaiseError(-5, "Error encountered closing recordset.");
}

// The open stands outside the try blocks: if it fails, there is nothing to close. Because readRows
// runs with the connection open, it must not call OpenDatabase or ReadQuery itself; either would
// raise -7.
void ReadQuery(const std::string& sql, const std::function<void()>& readRows, bool raiseClosingErrors) {
  OpenDatabase();
  std::exception_ptr failure;
  bool queryOpen = false;
  try {
    RunQuery(sql);
    queryOpen = true;
    readRows();
  } catch (...) {
    failure = std::current_exception();
  }
  const bool raiseClosing = raiseClosingErrors && !failure;
  try {
    // Skipped when RunQuery failed, as no record set was opened. Each closing step has its own
    // try, so an error here does not keep CloseDatabase from running.
    if (queryOpen) CloseQuery();
  } catch (...) {
    if (raiseClosing && !failure) failure = std::current_exception();
  }
  try {
    CloseDatabase();
  } catch (...) {
    if (raiseClosing && !failure) failure = std::current_exception();
  }
  // Raised only now, after both closing steps, with its original type and number.
  if (failure) std::rethrow_exception(failure);
}

void ConfigureDatabase(const std::string& dataSource) {
  int ok = ledgerin::ConfigureConnection(dataSource, 0, 0);
  // Reset whatever the result, so the next OpenDatabase starts from a closed state.
  connectionOpen = false;
  if (ok != 1) RaiseError(-25, "Connection registration failed.");
}

bool LogonUser(const std::string& userName, const std::string& password) {
  std::string companyName;
  int companyId = 0;
  int userId = ledgerin::Logon(userName, password, companyName, &companyId);
  if (userId >= 1) {
    SetLogonInfo(userName, userId, companyId);
    return true;
  }
  HourglassOff();
  // Wipes any earlier logon, so that a failed attempt does not leave the session with the previous
  // user's ids.
  SetLogonInfo("", 0, 0);
  if (LogonForm* form = GetLogonForm()) form->ClearProgress();
  ShowMessage("Unable to Logon as " + userName + ".\r\n\r\n" +
              "Make sure that you have entered your correct user name and password.");
  return false;
}

namespace {

// Shared step of the enumerators by object type. Any result but 1 resets both id and name, so a
// failure looks like the end of the list to the caller, and the same two variables can serve the
// next list, as in FillDatabaseGrid.
void NextObject(long& id, std::string& name, long objectType) {
  long found = 0;
  if (ledgerin::GetObjects(GetUserID(), objectType, name, &found) != 1) {
    id = 0;
    name.clear();
    return;
  }
  id = found;
  name = TrimNullString(name);
}

}  // namespace

void NextCustomerDatabase(long& id, std::string& name) {
  NextObject(id, name, 1);
}

void NextType4Database(long& id, std::string& name) {
  NextObject(id, name, 4);
}

void NextPrivilegeObject(long& id, std::string& name, int objectType) {
  NextObject(id, name, objectType);
}

void NextCompany(long& id, std::string& name) {
  long found = 0;
  if (ledgerin::GetAllCompanies(name, &found) != 1) {
    id = 0;
    name.clear();
    return;
  }
  id = found;
  name = TrimNullString(name);
}

// For "op1", "Ann" and "Lee" the text is "op1    (Ann Lee)"; without a last name it is "op1
// (Ann)". An empty login gives an empty text, whatever the names are.
std::string UserDisplayText(const std::string& login, const std::string& firstName, const std::string& lastName) {
  std::string text = TrimNullString(login);
  if (text.empty()) return text;
  const std::string first = TrimNullString(firstName), last = TrimNullString(lastName);
  if (!first.empty()) text += "    (" + first;
  if (!last.empty()) text += " " + last;
  // The closing bracket depends on an opening one in the text, so "op1" without names stays "op1".
  if (text.find('(') != std::string::npos) text += ")";
  return text;
}

void NextUser(long& id, std::string& displayText) {
  std::string login, first, last;
  long found = 0;
  if (ledgerin::GetUsers(GetCompanyID(), login, first, last, &found) != 1) {
    id = 0;
    displayText.clear();
    return;
  }
  id = found;
  displayText = UserDisplayText(login, first, last);
}

bool GetDatabaseRecord(long databaseId, DatabaseRecord& record) {
  ledgerin::DatabaseInfo info;
  // Starts from an empty record, so nothing from an earlier call survives a failed read.
  // ShowDatabaseDetails relies on this: it ignores the result and then shows blank boxes.
  record = DatabaseRecord{};
  record.id = databaseId;
  if (ledgerin::GetDatabaseInfo(databaseId, info) != 1) return false;
  record.name = TrimNullString(info.name);
  record.identifier = TrimNullString(info.brontelId);
  record.location = TrimNullString(info.location);
  record.createdBy = TrimNullString(info.createdBy);
  record.dateCreated = TrimNullString(info.dateCreated);
  record.version = TrimNullString(info.version);
  record.notes = TrimNullString(info.notes);
  return true;
}

bool GetCompanyRecord(long companyId, CompanyRecord& record) {
  ledgerin::CompanyInfo info;
  record = CompanyRecord{};
  record.id = companyId;
  if (ledgerin::GetCompanyInfo(companyId, info) != 1) return false;
  record.name = TrimNullString(info.name);
  record.address = TrimNullString(info.address);
  record.phone = TrimNullString(info.phone);
  record.contactName = TrimNullString(info.contactName);
  record.contactPhone = TrimNullString(info.contactPhone);
  record.customerRepName = TrimNullString(info.customerRepName);
  record.customerRepPhone = TrimNullString(info.customerRepPhone);
  record.notes = TrimNullString(info.notes);
  return true;
}

void SaveDatabaseRecord(const DatabaseRecord& record) {
  ledgerin::OpenConnection();
  // Of the whole record, only the id, version and notes are passed on; changes to the other fields
  // go nowhere.
  ledgerin::UpdateDatabaseInfo(record.id, record.version, record.notes);
  ledgerin::CloseConnection();
}

long AddUserRecord(const std::string& login, const std::string& firstName, const std::string& lastName,
                   const std::string& middleName, const std::string& phone, const std::string& email,
                   const std::string& address, const std::string& notes, const std::string& password, long companyId) {
  // The password is cut at its first null character; when there is none, find gives npos and
  // substr keeps it whole.
  return ledgerin::AddUser(TrimNullString(login), TrimNullString(firstName), TrimNullString(lastName),
                           TrimNullString(middleName), TrimNullString(phone), TrimNullString(email),
                           TrimNullString(address), TrimNullString(notes),
                           // kept as typed: the logon does not trim what it checks
                           password.substr(0, password.find('\0')), companyId);
}

void SetUserDefaultDatabase(long userId, long databaseId) {
  ledgerin::OpenConnection();
  const int ok = ledgerin::SetDefaultDB(static_cast<int>(userId), static_cast<int>(databaseId));
  // Closed before the result is looked at, so the connection is not held while the user reads the
  // message.
  ledgerin::CloseConnection();
  if (ok != 1) ShowMessage("Problem setting default database (" + std::to_string(databaseId) + ").");
}

void DropDatabase(long databaseId) {
  // Only 0 counts as not dropped. The raise keeps the caller from going on as if the database were
  // gone.
  if (ledgerin::DropCustomerDatabase(databaseId) == 0) {
    RaiseError(-10, "Unable to delete customer database (NID = " + std::to_string(databaseId) + ")." + "\r" +
                        "Please verify that the administrator userid and password were correct.");
  }
}

void EditDatabase(long databaseId) {
  ledgerin::EditCustomerDatabase(databaseId);
}

}  // namespace tessaly
