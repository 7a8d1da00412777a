#pragma once
// Private helpers of the server administration: a connection of its own made
// with an administrator login, and the statements run on it.

#include <sql.h>

#include <string>
#include <vector>

#include "common/Ledgerin.h"

namespace ledgerin::detail {

// DbConnect ... DbDisconnect as a scope.
class AdminConnection {
 public:
  AdminConnection(const std::string& dataSource, const std::string& user, const std::string& password) {
    ok_ = DbConnect(dataSource, user, password, &env_, &dbc_) == 1;
  }
  AdminConnection(const AdminConnection&) = delete;
  AdminConnection& operator=(const AdminConnection&) = delete;
  ~AdminConnection() { Close(); }
  void Close() {
    if (env_ || dbc_) DbDisconnect(env_, dbc_, nullptr);
    env_ = nullptr;
    dbc_ = nullptr;
    ok_ = false;
  }
  bool ok() const { return ok_; }
  SQLHENV env() const { return env_; }
  SQLHDBC dbc() const { return dbc_; }

 private:
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool ok_ = false;
};

// Runs one statement; on a failure shows the diagnostics under label (no box
// when label is empty). A success or "no data" is true.
bool Run(SQLHDBC hdbc, const std::string& sql, const std::string& label);
// Switches the connection to the server's "master" database.
bool UseMaster(SQLHDBC hdbc);
// The rows of a query as texts (NULL as empty), at most maxRows; false on a
// failure, shown under label.
bool Query(SQLHDBC hdbc, const std::string& sql, const std::string& label, std::vector<std::vector<std::string>>& rows,
           std::size_t maxRows = 100000);
// A database name as this layer accepts it: an identifier of letters, digits
// and underscores, so that it is safe in SQL texts and in paths.
bool IsDatabaseName(const std::string& name);
// The text with each single quote doubled.
std::string Quoted(const std::string& text);

// The scram-sha-256 verifier that the server keeps for a password (empty
// when it cannot be made). A password is sent to the server only as this.
std::string ScramVerifier(const std::string& password);
// The role that owns the databases that the account works in.
std::string OwnerRoleOf(const std::string& account);
// Creates the account (as a login with the password) and its owner role
// unless they exist; an existing login keeps its password. False when a
// statement fails, for example for want of the right to create roles.
bool EnsureAccount(SQLHDBC hdbc, const std::string& account, const std::string& password);
// Gives the connection's current database to the account's owner role and
// opens its data to the account.
bool HandOverDatabase(SQLHDBC hdbc, const std::string& account);

}  // namespace ledgerin::detail
