#pragma once
// Operations on the configuration database that only Ledgerin itself uses:
// the registration of customer databases and the driver's name.

#include <sql.h>

#include <functional>
#include <string>

namespace ledgerin {

// Adds the database's object (type 1, created by the current login, with
// the version of KIVConfig when versionFromConfig is set, else of the
// database itself) and grants it to the current user and to user 1; the
// new object id, or 0.
long RegisterCustomerDatabase(const std::string& database, const std::string& brontelId,
                              const std::string& dataDirectory, int versionFromConfig);
// Removes the object, its grants and the users' defaults on it and empties
// the database in use; 1 / 0.
int UnregisterCustomerDatabase(long objectId);
// The file name of the global connection's driver: its length, or -1.
int GetDriverName(std::string& out);
// The id of the object of that name that the user holds: 0 none, -1 failure.
long PrivilegeObject(long userId, const std::string& name);

namespace detail {

// The answers of the configuration database's administration functions
// when the connection has logged on as no user and when the user may not
// make the change.
inline constexpr long kNotProven = -2;
inline constexpr long kNotAllowed = -3;

// SELECT compat.<function>(<arguments>), for the user that the connection
// logged on as: the users, companies, objects and grants change only
// through these. The function's
// answer, or -1 when the call failed; a failure or refusal is shown under
// label, after beforeBox (when given) has run.
long Administer(SQLHDBC dbc, const std::string& function, const std::string& arguments, const char* label,
                const std::function<void()>& beforeBox = {});

}  // namespace detail

}  // namespace ledgerin
