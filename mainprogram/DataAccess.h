#pragma once
// The main program's database access over the database layer. Failures are
// numbered errors (-2 to -25) that the calling form catches and shows with
// a text of its own and the error's description.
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
std::optional<long> GetLongField(int field);
std::string GetStringField(int field);
void CloseQuery();

// Start-up and session configuration.
void ConfigureDatabase(const std::string& dataSource);
bool LogonUser(const std::string& userName, const std::string& password);
void ConfigureSession();

// Next customer database (object type 1) granted to the logged-on user:
// id 0 starts the enumeration and is given back at its end.
void NextCustomerDatabase(long& id, std::string& name);

}  // namespace tessaly
