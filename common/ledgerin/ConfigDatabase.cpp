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

// Callers pass raw text and add no quotes, since Literal is applied here; text that has been
// through Literal already belongs between plain quotes instead.
std::string Quoted(const std::string& text) {
  return "'" + Literal(text) + "'";
}

std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

// The key part of a hash as the client makes it
// ("$pbkdf2-sha256$<iterations>$<salt>$<key>").
std::string KeyOf(const std::string& hash) {
  // The search from position 0 tests for the prefix, and the last '$' starts the key:
  // "$pbkdf2-sha256$1000$salt$abc" gives "abc". Text without the prefix gives an empty key, which
  // LogOnAgain takes as nothing to log on with.
  const std::size_t at = hash.rfind('$');
  return hash.rfind("$pbkdf2-sha256$", 0) == 0 && at != std::string::npos ? hash.substr(at + 1) : std::string();
}

// The three fields change under one lock, so LogOnAgain, which copies them under the same mutex,
// gets a login, id and key that belong together.
void SetActing(const std::string& login, long userId, const std::string& key) {
  detail::Session& s = detail::TheSession();
  std::lock_guard lock(s.mutex);
  s.actingLogin = login;
  s.actingUserId = userId;
  s.actingKey = key;
}

// The acting user's new key after a change of their own password.
void ChangedPassword(long userId, const std::string& hash) {
  detail::Session& s = detail::TheSession();
  std::lock_guard lock(s.mutex);
  // A change of another user's password must leave the key alone, as LogOnAgain would otherwise
  // answer for the acting user with a key that is not theirs.
  if (!s.actingKey.empty() && s.actingUserId == userId) s.actingKey = KeyOf(hash);
}

// The logon on dbc: the server's challenge for the login answered with the
// key of the password (or, when isKey, with the key itself). The user id, 0
// for no match, -1 on a failure; *key: the key that matched.
long AnswerChallenge(SQLHDBC dbc, const std::string& login, const std::string& password, bool isKey, std::string* key,
                     const char* label) {
  // Literal without the quotes, because both statements below write the quotes themselves.
  const std::string name = Literal(login);
  std::string parameters;
  {
    // The block ends this statement before the second one is made on the same connection.
    Statement st(dbc);
    if (!st.Exec("SELECT compat.logon_parameters('" + name + "')", label) || st.Fetch(label) != 1 ||
        !st.Text(1, parameters, 511, label))
      return -1;
  }
  // The answer is the parameters, a space and the nonce: "abc 123" splits into "abc" and "123". An
  // answer without a space is a failure (-1), not a wrong password (0).
  const std::size_t space = parameters.find(' ');
  if (space == std::string::npos) return -1;
  const std::string nonce = parameters.substr(space + 1);
  parameters.resize(space);
  std::string offered, replacement;
  // LogOnAgain passes the key it kept, so nothing is derived and the parameters go unused.
  if (isKey) {
    offered = password;
  } else if (parameters == "plain") {
    // The password as an earlier installation stored it, replaced at once.
    offered = password;
    // The proof is still made of the old password, which is what the server holds at this point;
    // the new hash travels in the same statement as the proof.
    replacement = detail::HashPassword(password);
  } else {
    offered = detail::DeriveKey(password, parameters);
  }
  // The proof depends on the nonce as well as on the key, so a new challenge needs a new proof and
  // the key itself stays out of the statement.
  const std::string proof = detail::LogonProof(offered, nonce);
  long userId = 0;
  {
    Statement st(dbc);
    if (!st.Exec("SELECT compat.logon_answer('" + name + "', '" + Literal(proof) + "', '" +
                     Literal(detail::StoredHash(replacement)) + "')",
                 label) ||
        st.Fetch(label) != 1 || !st.Long(1, userId, label))
      return -1;
  }
  // After a replacement the old password would answer no later challenge, so the key of the new
  // hash is handed out. The key is set even when the id is 0; Logon looks at the id before it uses
  // the key.
  if (key) *key = replacement.empty() ? offered : KeyOf(replacement);
  return userId;
}

// The driver of the SQL Server stand-in counts as the SQL Server driver.
bool IsSqlServerDriver(const std::string& name) {
  // The first name must match as a whole, the second only at its start, both without regard to
  // case: "PSQLODBCW.DLL" matches.
  const std::string lower = shared::ToLower(name);
  return lower == "sqlsrv32.dll" || lower.rfind("psqlodbc", 0) == 0;
}

}  // namespace

namespace detail {

long Administer(SQLHDBC dbc, const std::string& function, const std::string& arguments, const char* label,
                const std::function<void()>& beforeBox) {
  // The server acts for the user that this connection logged on as: the
  // statement carries no key.
  Statement st(dbc);
  // Stays -1 unless the first column is read, so a call that yields no answer cannot pass for a
  // success.
  long answer = -1;
  // The statement keeps its diagnostics until they are shown.
  const bool ran = st.Exec("SELECT compat." + function + "(" + arguments + ")", nullptr);
  // A statement that did not run is treated like a failed fetch, so both are shown by the one
  // branch below.
  const int fetched = ran ? st.Fetch(nullptr) : -1;
  if (fetched < 0 || (fetched == 1 && !st.Long(1, answer, nullptr))) {
    // With no label the failure path leaves beforeBox out; the refusals further down run it with
    // or without a label.
    if (beforeBox && label) beforeBox();
    st.Show(label, SQL_ERROR);
    return -1;
  }
  // No row at all is a failure too, but there are no diagnostics to show for it.
  if (fetched == 0) return -1;
  // The label becomes the first line of the message; without one the message stands alone.
  const std::string where = label ? std::string(label) + "\n" : std::string();
  // Must come before the messages below, since a caller uses it for what has to happen before a
  // box appears.
  if ((answer == kNotProven || answer == kNotAllowed) && beforeBox) beforeBox();
  if (answer == kNotProven)
    shared::Error(where +
                  "The server did not accept the password of the logged-on user, or has locked the login out for a "
                  "while. Nothing was changed.");
  else if (answer == kNotAllowed)
    shared::Error(where + "The logged-on user may not make this change. Nothing was changed.");
  // The refusals are returned as they are (-2, -3). Callers test for >= 0, > 0 or an exact answer,
  // so a refusal counts as a failure with each of these tests.
  return answer;
}

}  // namespace detail

int GetDriverName(std::string& out) {
  // Emptied first, so that a failure leaves no earlier name behind.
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

// Returns the user id, 0 when the server finds no match for login and password, and -1 on a
// failure, an empty login included.
int Logon(const std::string& login, const std::string& password, std::string& companyName, int* companyId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc || login.empty()) return -1;
  std::string driver;
  if (GetDriverName(driver) < 0) return -1;
  // RegisterCustomerDatabase reads this flag later to choose where the version comes from. Each
  // driver that IsSqlServerDriver does not know sets it to 1.
  shared::gbOracle = IsSqlServerDriver(driver) ? 0 : 1;
  detail::CloseTempTableSession();  // each user session gets a table of its own

  // The server compares: it hands out the salt and work of the login's hash
  // with a challenge of this connection's, and answers whether the proof made
  // of the offered password answers it. Every other session of the account
  // sees these statements: none holds the key.
  std::string key;
  const long userId = AnswerChallenge(dbc, login, password, false, &key, "Logon:SQLExecDirect");
  // The two negative outcomes stay apart: 0 lets the caller ask for the password again, -1 says
  // that the logon could not be carried out.
  if (userId <= 0) return userId < 0 ? -1 : 0;
  // Recorded as soon as the server has accepted the proof, so the session and the connection name
  // the same user even when the reads below fail.
  SetActing(login, userId, key);

  Statement st(dbc);
  // The join needs the company's row as well: a user whose CompanyID matches no company yields no
  // row, and the logon ends with -1.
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
  // The caller's variables are set only now that all five columns have been read, so a failed
  // logon leaves them as they were.
  companyName = companyText;
  if (companyId) *companyId = static_cast<int>(company);
  SetLogonValues(static_cast<int>(userId), static_cast<int>(company), login, first + " " + last, barcode);
  return static_cast<int>(userId);
}

int Logoff() {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // Cleared before the server is told, so that a LogOnAgain from here on finds an empty key and
  // does not log the user on again.
  SetActing({}, 0, {});
  Statement st(dbc);
  return st.Exec("SELECT compat.logon_end()", nullptr) ? 1 : 0;
}

namespace detail {

void LogOnAgain(SQLHDBC dbc) {
  std::string login, key;
  long userId = 0;
  {
    // The values are copied so that the mutex is free again before the server is called; other
    // users of the session need not wait for the round trips.
    Session& s = TheSession();
    std::lock_guard lock(s.mutex);
    login = s.actingLogin;
    key = s.actingKey;
    userId = s.actingUserId;
  }
  // An empty key means that nobody has logged on, or that Logoff has cleared the user.
  if (key.empty() || !dbc) return;
  {
    // Asks the server which user the connection is bound to and leaves a connection of the acting
    // user as it is. A failed question falls through to a fresh logon.
    Statement st(dbc);
    long bound = 0;
    if (st.Exec("SELECT compat.logon_user()", nullptr) && st.Fetch(nullptr) == 1 && st.Long(1, bound) &&
        bound == userId)
      return;
  }
  // A failure is told by the next change, which the server then refuses.
  AnswerChallenge(dbc, login, key, true, nullptr, nullptr);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Users

int CreateElevenDigitBarcode(int number, const std::string& prefix, std::string& out) {
  // Base 36 with the lower-case letters as the digits 10 to 35. Number 37 with prefix "P": 37 % 36
  // = 1, then 37 / 36 = 1, so "11", padded to "000000011"; prefix, nine digits and checksum make
  // eleven characters.
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // A negative number is coded as 0.
  unsigned long n = number < 0 ? 0 : static_cast<unsigned long>(number);
  std::string digits;
  // The body runs once even for 0, which therefore gets the digit "0" rather than no digit.
  do {
    digits.insert(digits.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n > 0);
  // The largest 32-bit int takes six digits in base 36, so nine hold it; longer text is not cut.
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
  std::string code = prefix + digits;
  // The checksum is taken over the lower-case code. Raising the case first would give the function
  // other characters and could change the barcode.
  code += shared::ComputeChecksumChar(code);
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out = code;
  return 1;
}

long AddUser(const std::string& login, const std::string& firstName, const std::string& lastName,
             const std::string& middleName, const std::string& phone, const std::string& email,
             const std::string& address, const std::string& notes, const std::string& password, long companyId) {
  // Returns the new id, or 0 when the user was not added; a count that cannot be read gives -1, so
  // a caller has to test for an id above 0.
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  {
    Statement st(dbc);
    // This early look spares the hashing and the index for a login that is taken. The server
    // function decides in the end: its answer 0 gives the same warning further down.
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
  const std::string made = detail::HashPassword(password);
  const std::string hash = detail::StoredHash(made);
  // Tested before the transaction opens, so this return has nothing to undo.
  if (hash.empty()) return 0;
  // From here on each way out has to end the transaction once: with 1 to undo it, with 0 to keep
  // it.
  if (!BeginTransaction()) return 0;
  const long id = GetNextIndex(dbc, "NumPeople", 1, "KIVConfig");
  if (id == 0) {
    EndTransaction(1);
    shared::Error("AddUser::GetNextIndex()");
    return 0;
  }
  std::string barcode;
  CreateElevenDigitBarcode(static_cast<int>(id), "P", barcode);
  // The arguments are matched by position: id, company, login, hash, barcode, the three names,
  // phone, e-mail, address and notes. The order must stay that of the server function.
  const long added =
      detail::Administer(dbc, "config_add_user",
                         Num(id) + ", " + Num(companyId) + ", " + Quoted(login) + ", '" + hash + "', '" + barcode +
                             "', " + Quoted(firstName) + ", " + Quoted(lastName) + ", " + Quoted(middleName) + ", " +
                             Quoted(phone) + ", " + Quoted(email) + ", " + Quoted(address) + ", " + Quoted(notes),
                         "AddUser:SQLExecDirect");
  // 1 is an added user, 2 one added by the set-up, 0 a login that is taken. Administer has already
  // told of a refusal, so only 0 needs a message here.
  if (added != 1 && added != 2) {
    EndTransaction(1);
    if (added == 0) shared::Warning("User Already Exists");
    return 0;
  }
  EndTransaction(0);
  // A user that the set-up adds (no one could administer the configuration
  // yet) makes the rest of the set-up's changes: the server has logged this
  // connection on as that user.
  if (added == 2) SetActing(login, id, KeyOf(made));
  return id;
}

int ModifyUserInfo(long userId, const std::string& firstName, const std::string& lastName,
                   const std::string& middleName, const std::string& phone, const std::string& email,
                   const std::string& address, const std::string& notes, const std::string& password) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // Blanks alone are no new password; any other is kept as typed (see AddUser).
  std::string given = password;
  // The trimmed copy serves only the test. " ab " is hashed with its blanks, while "   " hashes
  // nothing and sends NULL.
  shared::TrimWhite(given);
  std::string made, hash;
  if (!given.empty()) {
    made = detail::HashPassword(password);
    hash = detail::StoredHash(made);
    if (hash.empty()) return 0;
  }
  if (!BeginTransaction()) return 0;
  // An answer of 0 counts as done here, unlike in ModifyPassword, which needs a changed row.
  const bool ok =
      detail::Administer(dbc, "config_modify_user",
                         Num(userId) + ", " + Quoted(firstName) + ", " + Quoted(lastName) + ", " + Quoted(middleName) +
                             ", " + Quoted(phone) + ", " + Quoted(email) + ", " + Quoted(address) + ", " +
                             Quoted(notes) + ", " + (hash.empty() ? "NULL" : "'" + hash + "'"),
                         "ModifyUserInfo:SQLExecDirect") >= 0;
  EndTransaction(ok ? 0 : 1);
  // Comes after the transaction has ended, and only when it was kept: a key for a change that was
  // undone would no longer answer the server's challenge.
  if (ok && !made.empty()) ChangedPassword(userId, made);
  return ok ? 1 : 0;
}

int ModifyPassword(long userId, const std::string& password) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // As typed, as AddUser keeps it.
  const std::string made = detail::HashPassword(password);
  const std::string hash = detail::StoredHash(made);
  if (hash.empty()) return 0;
  // A single statement, so no transaction is opened around it.
  const long rows =
      detail::Administer(dbc, "config_set_password", Num(userId) + ", '" + hash + "'", "ModifyPassword:SQLExecDirect");
  // A user that is gone has had no password changed.
  if (rows <= 0) return 0;
  // Without this the acting user's own change would leave LogOnAgain with the key of the old
  // password.
  ChangedPassword(userId, made);
  return 1;
}

int RemoveUser(long userId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!BeginTransaction()) return 0;
  // Only a negative answer undoes the transaction; 0 counts as done.
  const bool ok =
      detail::Administer(dbc, "config_remove_user", Num(userId), "RemoveUser:DeletePerson:SQLExecDirect") >= 0;
  EndTransaction(ok ? 0 : 1);
  return ok ? 1 : 0;
}

int GetUserInfo(long userId, UserInfo& info) {
  // Reset first, so nothing of an earlier user remains. After a 0 the fields may be partly filled,
  // so callers must go by the return value.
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
  // The pointers follow the first ten columns of the SELECT, and a change to one list needs the
  // same change to the other. DatabaseID, column 11, is a number and is read apart.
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

// The eight values in the order that both config_add_company and config_modify_company take after
// the id; a change of order affects both calls.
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
  // Only the answer 1 is an added company; 0 and the negative answers undo the transaction.
  if (detail::Administer(dbc, "config_add_company", Num(id) + ", " + CompanyValues(company),
                         "AddCompany:SQLExecDirect") != 1) {
    EndTransaction(1);
    return 0;
  }
  EndTransaction(0);
  return id;
}

int ModifyCompanyInfo(long companyId, const CompanyInfo& c) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  return detail::Administer(dbc, "config_modify_company", Num(companyId) + ", " + CompanyValues(c),
                            "ModifyCompanyInfo:SQLExecDirect") >= 0
             ? 1
             : 0;
}

int RemoveCompany(long companyId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // Counted before a transaction is opened, so the refusals below can simply return.
  const int users = NumRecords("KIVConfig", "tblPeople", " WHERE CompanyID = " + Num(companyId));
  if (users != 0) {
    // A failed count (-1) must not remove a company that may have users.
    if (users > 0) shared::Info("This company still contains active users.");
    return 0;
  }
  if (!BeginTransaction()) return 0;
  const bool ok = detail::Administer(dbc, "config_remove_company", Num(companyId), "RemoveCompany:SQLExecDirect") >= 0;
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
  // In the order of the SELECT's columns; the loop's limit of 8 has to follow the length of this
  // list.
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
  // Draws the id and adds the object in one transaction; the result is the new id, or 0 for each
  // kind of failure.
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
  // Made now, by the server's clock.
  if (detail::Administer(dbc, "config_add_object",
                         Num(id) + ", " + Quoted(name) + ", " + Num(type) + ", " + Quoted(brontelId) + ", " +
                             Quoted(location) + ", " + Quoted(createdBy) + ", " + Quoted(version),
                         "AddObject:SQLExecDirect") != 1) {
    EndTransaction(1);
    return 0;
  }
  EndTransaction(0);
  return id;
}

namespace {

// Both public removals come here. The flag reaches the server function as its second argument and
// also decides whether the session forgets its database.
int RemoveObjectRows(long objectId, bool unregister) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!BeginTransaction()) return 0;
  const bool ok =
      detail::Administer(dbc, "config_remove_object", Num(objectId) + ", " + (unregister ? "true" : "false"),
                         "RemoveDatabase:DeleteFromtblObjects:SQLExecDirect") >= 0;
  EndTransaction(ok ? 0 : 1);
  // Only a removal that was kept clears the name, and it does so whichever object was removed. The
  // mutex guards the session's fields here as in SetActing.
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
  // Three outcomes that callers can tell apart: -1 for a failure, 0 for no object of that name,
  // otherwise the id from the first row.
  const int row = st.Fetch("GetObjectID:SQLExecDirect");
  if (row < 0) return -1;
  if (row == 0) return 0;
  long id = 0;
  return st.Long(1, id, "GetObjectID:SQLExecDirect") ? id : -1;
}

int AddPrivilege(long userId, long objectId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // The null label keeps the call's own errors unlabelled, while a refusal by the server is still
  // shown by Administer. Only the answer 1 counts as granted.
  return detail::Administer(dbc, "config_add_privilege", Num(userId) + ", " + Num(objectId), nullptr) == 1 ? 1 : 0;
}

int RemovePrivilege(long userId, long objectId) {
  // Deliberately not checked for an open connection: the failure is shown.
  SQLHDBC dbc = detail::TheSession().hdbc;
  if (!dbc) {
    shared::Error("RemovePrivilege:SQLExecDirect\nThe database connection is not open.");
    return 0;
  }
  // Object -1: every grant of the user.
  return detail::Administer(dbc, "config_remove_privilege", Num(userId) + ", " + Num(objectId),
                            "RemovePrivilege:SQLExecDirect") >= 0
             ? 1
             : 0;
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
  // No row (0) and a failed fetch (negative) are passed on as they are.
  if (row <= 0) return row;
  long id = 0;
  return st.Long(1, id, "VerifyPrivilege:SQLExecDirect") ? id : -1;
}

int VerifyPrivilege(long userId, const std::string& name) {
  // A failed query folds into 0, so a user whose grant cannot be checked is treated as one without
  // it.
  return PrivilegeObject(userId, name) > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Databases

int GetDatabaseVersion(const std::string& database, std::string& version) {
  version.clear();
  SQLHDBC dbc = OpenGlobal();
  // The name becomes part of the statement as an identifier, where the quoting of text does not
  // apply, so anything but a plain identifier is turned down.
  if (!dbc || !shared::IsSqlIdentifier(database)) return 0;
  Statement st(dbc);
  if (!st.Exec(shared::FormatSQL("SELECT Version FROM &1.tblDbInfo", database), nullptr)) return 0;
  if (st.Fetch(nullptr) != 1) return 0;
  return st.Text(1, version, 255) ? 1 : 0;
}

long RegisterCustomerDatabase(const std::string& database, const std::string& brontelId,
                              const std::string& dataDirectory, int versionFromConfig) {
  std::string version;
  // The condition is (versionFromConfig || gbOracle): with 0 and 1 the version still comes from
  // KIVConfig. It is read first, so a database whose version cannot be read is not registered.
  if (!GetDatabaseVersion(versionFromConfig || shared::gbOracle ? "KIVConfig" : database, version)) return 0;
  std::string login, fullName, barcode;
  GetLoginName(login, fullName, barcode);
  const long id = AddObject(database, 1, brontelId, dataDirectory, login, version);
  if (id == 0) return 0;
  const long user = GetCurrentUserId();
  // AddObject has ended its transaction by now, so the grants are changes of their own, and the id
  // is returned whatever they answer.
  AddPrivilege(user, id);
  // User 1 is granted each registered database; the test avoids a second grant when user 1 is the
  // one registering.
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
  // Names keep at most 31 bytes, the length with which GetDatabases reads them, and the BrontelID
  // two: "ABC" becomes "AB".
  info.name = Cut(info.name, 31);
  info.brontelId = Cut(info.brontelId, 2);
  info.id = objectId;
  return 1;
}

int UpdateDatabaseInfo(long objectId, const std::string& version, const std::string& notes) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // The server function takes the notes before the version, the reverse of this method's
  // parameters.
  return detail::Administer(dbc, "config_update_database_info",
                            Num(objectId) + ", " + Quoted(notes) + ", '" + shared::PreProcess(version.c_str()) + "'",
                            ":UpdateDatabaseInfo:SQLExecDirect") >= 0
             ? 1
             : 0;
}

// 0 stands for no default, an unknown user and a failure alike.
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
  return detail::Administer(dbc, "config_set_default_database", Num(userId) + ", " + Num(databaseId),
                            "SetDefaultDB::SQLExecDirect") >= 0
             ? 1
             : 0;
}

namespace {

bool DecimalInteger(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading white space, hence the test of the first character. "12" and "-5" pass; "
  // 12", "12 " and "12a" do not.
  return end && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

}  // namespace

int UpdateDefaultDB(const std::string& userId, const std::string& databaseId) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  long user = 0, database = 0;
  // Both texts must be whole numbers before anything is sent. The statement then gets the numbers
  // written anew, so "+07" goes out as 7.
  if (!DecimalInteger(userId, user) || !DecimalInteger(databaseId, database)) return 0;
  return detail::Administer(dbc, "config_set_default_database", Num(user) + ", " + Num(database),
                            "UpdateDefaultDB:SQLExecDirect") >= 0
             ? 1
             : 0;
}

}  // namespace ledgerin
