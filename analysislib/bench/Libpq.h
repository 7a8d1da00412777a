#pragma once
// What the benchmarks that write through libpq's COPY share: the connection
// to the test database, a statement checked for its status, and the rows of
// a COPY FROM STDIN sent and finished.

#include <libpq-fe.h>

#include <cstdio>
#include <string>

#include "testing/Testing.h"

namespace spotline::bench {

// A libpq connection to the test cluster's database as the test user; the
// caller checks PQstatus and calls PQfinish.
inline PGconn* ConnectToTestDatabase() {
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  return PQconnectdb(("host=" + server.host + " port=" + server.port + " dbname=" + arrabel::testing::DatabaseName() +
                      " user=" + server.user + " passfile=" + server.passFile + " sslmode=" + server.sslMode +
                      (server.sslRootCert.empty() ? "" : " sslrootcert=" + server.sslRootCert))
                         .c_str());
}

// Runs sql; false (after printing the server's message) unless its status is want.
inline bool Exec(PGconn* pg, const char* sql, ExecStatusType want = PGRES_COMMAND_OK) {
  PGresult* r = PQexec(pg, sql);
  const bool ok = PQresultStatus(r) == want;
  if (!ok) std::printf("%s: %s", sql, PQerrorMessage(pg));
  PQclear(r);
  return ok;
}

// Sends the rows of a COPY FROM STDIN already started and ends it: true when
// the server took them.
inline bool PutCopy(PGconn* pg, const std::string& text) {
  if (PQputCopyData(pg, text.data(), static_cast<int>(text.size())) != 1 || PQputCopyEnd(pg, nullptr) != 1)
    return false;
  PGresult* r = PQgetResult(pg);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  while ((r = PQgetResult(pg))) PQclear(r);
  return ok;
}

}  // namespace spotline::bench
