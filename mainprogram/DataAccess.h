#pragma once
// The main program's database access over the database layer. Failures are
// numbered errors (-2 to -25) that the calling form catches and shows with
// a text of its own and the error's description.
#include <sql.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessaly {

class ArrabelError : public std::runtime_error {
 public:
  ArrabelError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
  int Number() const { return number_; }
  std::string Description() const { return what(); }

 private:
  int number_;
};

[[noreturn]] void RaiseError(int number, const std::string& description);

// The connection: option value 8 also begins a transaction; the end value
// 0 commits, 1 rolls back.
void OpenDatabase(std::optional<int> option = std::nullopt);
void CloseDatabase(std::optional<int> transactionEnd = std::nullopt);
bool IsDatabaseOpen();

// The module's single record set.
void RunQuery(const std::string& sql);
bool FetchNextRecord();
// Field numbers count from 1; a NULL column reads as nullopt or "".
std::optional<std::int32_t> GetIntegerField(int field);  // a 16-bit column
std::optional<long> GetLongField(int field);
std::optional<float> GetSingleField(int field);
std::string GetStringField(int field);
// The date as month/day/year without leading zeros ("3/7/2001").
std::string GetDateField(int field);
void CloseQuery();
SQLHSTMT GetStatementHandle();
// OpenDatabase, RunQuery, readRows, then CloseQuery and CloseDatabase on
// every path, so that a failure never leaves the connection flagged open.
// The first error is raised; errors while closing only when
// raiseClosingErrors is set and nothing failed before.
void ReadQuery(const std::string& sql, const std::function<void()>& readRows, bool raiseClosingErrors = true);

// Start-up and session configuration.
void ConfigureDatabase(const std::string& dataSource);
bool LogonUser(const std::string& userName, const std::string& password);
void ConfigureSession();

// Enumerators over the configuration database; the caller holds the
// connection open. Each call gives the next row; at the end id becomes 0.
// Objects granted to the logged-on user: customer databases (type 1),
// type 4, or any type from 1 to 5.
void NextCustomerDatabase(long& id, std::string& name);
void NextType4Database(long& id, std::string& name);
void NextPrivilegeObject(long& id, std::string& name, int objectType);
void NextCompany(long& id, std::string& name);
// Users of the logged-on user's company, shown as UserDisplayText.
void NextUser(long& id, std::string& displayText);
// login + four blanks + "(" + first name + " " + last name + ")", with the
// parts that are empty left out.
std::string UserDisplayText(const std::string& login, const std::string& firstName, const std::string& lastName);

struct DatabaseRecord {
  long id = 0;
  std::string name, identifier, location, createdBy, dateCreated, version, notes;
};
struct CompanyRecord {
  long id = 0;
  std::string name, address, phone, contactName, contactPhone, customerRepName, customerRepPhone, notes;
};
// False when the layer could not read the row (the record keeps only its id).
bool GetDatabaseRecord(long databaseId, DatabaseRecord& record);
bool GetCompanyRecord(long companyId, CompanyRecord& record);
// Opens and closes the connection itself; the layer keeps version and notes.
void SaveDatabaseRecord(const DatabaseRecord& record);
// The new user id, 0 on failure.
long AddUserRecord(const std::string& login, const std::string& firstName, const std::string& lastName,
                   const std::string& middleName, const std::string& phone, const std::string& email,
                   const std::string& address, const std::string& notes, const std::string& password, long companyId);
// Opens and closes the connection itself; a failure is shown, not raised.
void SetUserDefaultDatabase(long userId, long databaseId);
// Raises -10 when the database was not dropped (also when the dialog was
// cancelled).
void DropDatabase(long databaseId);
void EditDatabase(long databaseId);

}  // namespace tessaly
