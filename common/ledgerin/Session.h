#pragma once
// Private state of Ledgerin: the session values and the global connection.

#include <sql.h>

#include <mutex>
#include <string>

#include "common/Shared.h"

namespace ledgerin::detail {

struct Session {
  std::mutex mutex;  // guards the texts, which other threads may read
  std::string dataSource;
  std::string user = "Arrabel";
  std::string password;
  bool accountSet = false;
  std::string connectString;
  std::string lastConnectionError;
  std::string databaseName;
  std::string customerId;
  std::string custDataPath;
  shared::WindowHandle mainWindow = nullptr;
  int currentUserId = 0;
  int companyId = 0;
  std::string loginName;
  std::string fullName;
  std::string barcode;
  std::string brandName;
  int iconId = 0;
  // The user whom the configuration database's changes are made for: the
  // login, user id and key of the last logon (or of the first user that a
  // new installation adds). The server acts for the user that a connection
  // logged on as; the key is kept only to answer the server's challenge again
  // when the global connection is opened anew, and no statement carries it.
  std::string actingLogin;
  std::string actingKey;
  long actingUserId = 0;

  SQLHENV poolEnvironment = nullptr;
  SQLHENV henv = nullptr;
  SQLHDBC hdbc = nullptr;
  bool open = false;
  bool inTransaction = false;
  SQLHSTMT enumeration = nullptr;
};

Session& TheSession();

// The global connection when open, else null.
inline SQLHDBC OpenGlobal() {
  Session& s = TheSession();
  return s.open ? s.hdbc : nullptr;
}

// Runs one statement on a statement handle of its own; the return code.
SQLRETURN ExecOnce(SQLHDBC hdbc, const std::string& sql);

}  // namespace ledgerin::detail
