#pragma once
// Private helpers shared by the configuration, look-up, group and attribute
// services of Ledgerin.

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "platform/core/Odbc.h"

namespace ledgerin::detail {

// One statement on a connection; failures are shown under the caller's label.
class Statement {
 public:
  explicit Statement(SQLHDBC hdbc);
  bool ok() const { return static_cast<bool>(handle_); }
  SQLHSTMT get() const { return static_cast<SQLHSTMT>(handle_.get()); }
  // Runs sql; success, success with information and no data succeed.
  bool Exec(const std::string& sql, const char* label);
  // The next row: 1, 0 at the end, -1 on an error (shown under label).
  int Fetch(const char* label);
  // Column values of the current row; texts have trailing blanks cut and are
  // at most maxLength characters, NULL reads as empty or 0.
  bool Text(int column, std::string& out, std::size_t maxLength = 1023, const char* label = nullptr);
  bool Long(int column, long& out, const char* label = nullptr);
  void CloseCursor();
  void Show(const char* label, SQLRETURN rc);

 private:
  SQLHDBC hdbc_;
  platform::odbc::Handle handle_;
};

// The text with blanks trimmed at both ends and quotes doubled.
std::string Literal(const std::string& text);
// sql with its owner placeholders rewritten for the configuration database.
std::string Config(const std::string& sql);

// Forgets the temporary element table's session (its connection and table).
void CloseTempTableSession();

// A global connection opened anew logs on again as the acting user, by
// answering a challenge of the server, unless it is logged on as that user.
void LogOnAgain(SQLHDBC dbc);

// Passwords: the stored text of a new hash, and the key of an offered
// password under the parameters of a stored hash ("$pbkdf2-sha256$<iterations>$<salt>"),
// which the server compares with the stored key; empty for parameters that
// are not of that form.
std::string HashPassword(const std::string& password);
std::string DeriveKey(const std::string& offered, const std::string& parameters);
// A hash as the server stores it: its key replaced by "@" and the key's
// SHA-256, so that no statement carries the key.
std::string StoredHash(const std::string& hash);
// The answer to the server's logon challenge: the key (or a plain stored
// password) masked with HMACs of the nonce keyed with the key's SHA-256.
std::string LogonProof(const std::string& key, const std::string& nonce);

}  // namespace ledgerin::detail
