#pragma once
// Ledgerin's scope of an administrator's login for the global connection.
// It stands beside Ledgerin.h so that the installation steps that use it do
// not rebuild every client of the library.

#include <string>

namespace ledgerin {

// While it lives, the global connection (when it is not open yet) connects
// with an administrator's login instead of the account: installation steps
// that change the configuration's objects and grants with no one logged on,
// which the account may not. An empty user changes nothing.
class AdministratorAccount {
 public:
  AdministratorAccount(const std::string& user, const std::string& password);
  ~AdministratorAccount();
  AdministratorAccount(const AdministratorAccount&) = delete;
  AdministratorAccount& operator=(const AdministratorAccount&) = delete;

 private:
  bool switched_ = false;
  std::string user_, password_;
};

}  // namespace ledgerin
