#pragma once
// A second database of the run's server beside this program's own, for
// tests that need another installation: its own configuration and customer
// databases, reached through a data source of its own.

#include <string>

namespace arrabel::testing {

// Creates a database cloned from the template (every schema loaded, no
// rows of this program's) and adds the data source dsn naming it to this
// program's ODBC configuration, beside the program's own. Returns psql's
// exit code (0 on success); the database's name in *database, the messages
// in *output.
int CreateOtherDatabase(const std::string& dsn, std::string* database, std::string* output = nullptr);

// Drops a database made by CreateOtherDatabase (its connections are ended).
void DropOtherDatabase(const std::string& database);

// Psql on that database: the same as Psql on this program's own, over a
// kept connection of the calling thread of its own.
int PsqlIn(const std::string& database, const std::string& sql, std::string* output = nullptr);

}  // namespace arrabel::testing
