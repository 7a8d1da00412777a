#include "mainprogram/DataAccess.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "common/Ledgerin.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

constexpr int kFieldLength = 255;
bool connectionOpen = false;
SQLHSTMT recordSet = nullptr;

}  // namespace

void RaiseError(int number, const std::string& description) {
  throw ArrabelError(static_cast<std::int16_t>(number), description);
}

void OpenDatabase(std::optional<int> option) {
  if (connectionOpen) {
    HourglassOff();
    RaiseError(-7, "Error opening connection: The database connection is already open.");
  }
  if (ledgerin::OpenConnection() != 1) {
    HourglassOff();
    RaiseError(-7, "Unable to connect to ODBC DataSource.");
  }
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
  return recordSet && ledgerin::GetRecord(recordSet) == 1;
}

std::optional<long> GetLongField(int field) {
  SQLINTEGER value = 0;
  SQLLEN indicator = 0;
  char buffer[kFieldLength + 1] = {};
  if (ledgerin::GetFieldValue(recordSet, field, SQL_C_SLONG, buffer, &indicator) != 1) {
    RaiseError(-9, "Error encountered getting long (32 bit) field value (field num = " + std::to_string(field) + ").");
  }
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

std::string GetStringField(int field) {
  char buffer[kFieldLength + 1] = {};
  SQLLEN indicator = 0;
  const std::string n = std::to_string(field);
  if (ledgerin::GetFieldValue(recordSet, field, SQL_C_CHAR, buffer, &indicator) != 1) {
    RaiseError(-3, "Error encountered getting string field value (field num = " + n + ").");
  }
  if (indicator == SQL_NULL_DATA) return "";
  if (indicator > kFieldLength) {
    RaiseError(-3, "Error encountered getting string field value (field num = " + n +
                       "):  Returned string was longer then 255 characters.");
  }
  std::string s(buffer);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

void CloseQuery() {
  SQLHSTMT s = recordSet;
  recordSet = nullptr;
  if (ledgerin::CloseRecordSet(s) != 1) RaiseError(-5, "Error encountered closing recordset.");
}

void ConfigureDatabase(const std::string& dataSource) {
  int ok = ledgerin::ConfigureConnection(dataSource, 0, 0);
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
  SetLogonInfo("", 0, 0);
  ShowMessage("Unable to Logon as " + userName + ".\r\n\r\n" +
              "Make sure that you have entered your correct user name and password.");
  return false;
}

void NextCustomerDatabase(long& id, std::string& name) {
  long found = 0;
  if (ledgerin::GetObjects(GetUserID(), 1, name, &found) != 1) {
    id = 0;
    name.clear();
    return;
  }
  id = found;
  name = TrimNullString(name);
}

}  // namespace tessaly
