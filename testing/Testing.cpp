/*
 * Gives a test program its surroundings: child processes, a PostgreSQL database of its own with an
 * ODBC data source naming it, and scripted answers to message boxes and file choosers. The
 * server's particulars are read once from a state file and feed the psql arguments, the libpq
 * connections and the ODBC text alike. SetUpDatabase has to come before any statement, since it
 * sets the name Psql connects to. Plain SQL goes over connections kept per thread, while scripts
 * and the creating and dropping of databases start a psql. Boxes and choosers are matched against
 * queues that the script objects fill, and check when they end.
 */
#include "testing/Testing.h"

#include "testing/CustomerDatabase.h"
#include "testing/OtherDatabase.h"
#include "testing/Waiting.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/core/Paths.h"

extern char** environ;

namespace fs = std::filesystem;

namespace arrabel::testing {

// The environment variable wins over the path built in at compile time; set but empty counts as
// unset.
fs::path SourceDir() {
  if (const char* s = std::getenv("ARRABEL_SOURCE_DIR"); s && *s) return s;
  return ARRABEL_DEFAULT_SOURCE_DIR;
}

namespace {

// Runs argv[0], looked up on the PATH, with its stdout and stderr on one pipe, so both come back
// in the order written. Gives the exit code, or -1 when the pipe or the start failed or a signal
// ended the child.
int Spawn(const std::vector<std::string>& argv, char* const* environment, std::string* output) {
  int pipefd[2];
  // Close-on-exec keeps both ends out of the children, also those other threads start meanwhile;
  // the dup2 copies on 1 and 2 do not carry the flag. A stray copy of the write end would hold up
  // the end of file the read loop waits for.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the reading starts: while it is open, read never
  // reports the end of file.
  close(pipefd[1]);
  std::string out;
  // Reading comes before waitpid, because a child that fills the pipe blocks until someone reads,
  // and would never exit.
  if (err == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  if (output) *output = out;
  if (err != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The child gets the environment as it stands at the call, with the PATH and PG variables
// TheServer has set by then.
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  return Spawn(argv, environ, output);
}

// Copies this process's environment without the entries named in changes, then appends changes, so
// a new value replaces the old instead of standing beside it. With A=1 and B=2, the change A=5
// gives B=2, A=5.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const bool changed =
        std::any_of(changes.begin(), changes.end(), [&](const std::string& c) { return nameOf(c) == nameOf(entry); });
    if (!changed) out.push_back(entry);
  }
  out.insert(out.end(), changes.begin(), changes.end());
  return out;
}

// envp points into the strings of environment, which must therefore outlive the call; the null
// pointer ends the array for posix_spawnp.
int RunProgramWithEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              std::string* output) {
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  return Spawn(argv, envp.data(), output);
}

// Only the variable's presence counts. RunInShortPoolRun sets it for its child, so a test body can
// tell the child's run from its own and need not start another.
bool InShortPoolRun() {
  return std::getenv("ARRABEL_TEST_POOL_SECONDS") != nullptr;
}

// Runs the current test once more in a new process, where OdbcText puts the seconds into
// CPTimeout. It needs a running test, as current_test_info is null outside one. True when the
// child exits with 0.
bool RunInShortPoolRun(int seconds, std::string* output) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  return RunProgramWithEnvironment(
             {fs::read_symlink("/proc/self/exe").string(), "--gtest_color=no", "--gtest_filter=" + filter},
             EnvironmentWith({"ARRABEL_TEST_POOL_SECONDS=" + std::to_string(seconds)}), output) == 0;
}

// initdb and pg_ctl refuse to run as root: the cluster is then postgres's.
std::vector<std::string> ThrowawayCluster::AsOwner() const {
  // An empty prefix leaves the command to run as the present user.
  if (geteuid() != 0) return {};
  return {"runuser", "-u", "postgres", "--"};
}

// Creates the folder and the cluster's files but starts no server. The process id and the serial
// keep clusters apart: the second one of process 4711 is arrabel-cluster-4711-2.
ThrowawayCluster::ThrowawayCluster() {
  static int serial = 0;
  // Not the private temporary folder: the cluster's owner must reach it, and
  // a socket's path is short.
  root_ = fs::temp_directory_path() / ("arrabel-cluster-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  // Process ids come round again, and initdb refuses a data directory that is not empty.
  fs::remove_all(root_);
  fs::create_directories(root_ / "sock");
  // The folder changes hands before initdb, which runs as postgres here and has to write below it.
  if (geteuid() == 0) RunProgram({"chown", "-R", "postgres", root_.string()});
  std::vector<std::string> argv = AsOwner();
  argv.insert(argv.end(), {TheServer().binDir + "/initdb", "-D", DataDir(), "-A", "trust"});
  std::string out;
  if (RunProgram(argv, &out) != 0) ADD_FAILURE() << "initdb: " << out;
  // Appended at the end because the last setting of a name wins in postgresql.conf. Without TCP,
  // and with the socket in the cluster's own folder, several clusters can run side by side without
  // competing for a port.
  std::ofstream(root_ / "data" / "postgresql.conf", std::ios::app)
      << "listen_addresses = ''\nunix_socket_directories = '" << (root_ / "sock").string() << "'\n";
}

// An immediate stop skips the orderly shutdown, which does not matter for data about to be
// deleted; -w waits until the server is gone, so that its folder is not removed under it.
ThrowawayCluster::~ThrowawayCluster() {
  std::vector<std::string> argv = AsOwner();
  argv.insert(argv.end(), {TheServer().binDir + "/pg_ctl", "-D", DataDir(), "-m", "immediate", "-w", "stop"});
  RunProgram(argv);  // not running is no fault here
  // With an error_code remove_all reports instead of throwing, and a destructor must not throw.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Counts the pictures of one pixel width on a page from the table pdfimages prints; -1 when the
// program fails, 0 when no picture fits.
int PdfPicturesOnPage(const fs::path& pdf, int page, int width) {
  const std::string number = std::to_string(page);
  std::string list;
  if (RunProgram({"pdfimages", "-f", number, "-l", number, "-list", pdf.string()}, &list) != 0) return -1;
  // Page, number, type and width of each picture, under two heading lines.
  std::istringstream lines(list);
  int pictures = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int onPage = 0, n = 0, w = 0;
    std::string type;
    // The heading lines drop out by themselves, as their first word is no number. The type check
    // leaves out masks: a row starting "3 0 image 640" counts for page 3 and width 640, one with
    // smask does not.
    if (fields >> onPage >> n >> type >> w && onPage == page && type == "image" && w == width) ++pictures;
  }
  return pictures;
}

// --- Database ---

namespace {

Server g_server;
bool g_serverRead = false;
// Empty before SetUpDatabase and after TearDownDatabase; CreateOtherDatabase refuses to work and
// TearDownDatabase does nothing while it is.
std::string g_database;
const std::string g_dsn = "Arrabel";

std::string StateFile() {
  if (const char* s = std::getenv("ARRABEL_TEST_STATE"); s && *s) return s;
  return ARRABEL_DEFAULT_TEST_STATE;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The search goes on behind the inserted text, so to may contain from: doubling the quote in it's
// gives it''s and ends there. from must not be empty, since an empty text is found at every
// position.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

// -X leaves out the user's psqlrc, -A and -t give bare rows, and ON_ERROR_STOP ends a script at
// its first error with a nonzero code instead of running on.
std::vector<std::string> PsqlBase(const std::string& database) {
  const Server& s = TheServer();
  return {"psql", "-X", "-q",   "-A", "-t",        "-v", "ON_ERROR_STOP=1", "-h",
          s.host, "-p", s.port, "-U", s.adminUser, "-d", database};
}

}  // namespace

// Reads the state file on the first call and then sets this process's environment, which the
// children inherit. A missing file ends the program.
const Server& TheServer() {
  if (!g_serverRead) {
    std::ifstream in(StateFile());
    if (!in) {
      std::fprintf(stderr,
                   "The test database server is not running (no %s). Run the tests through ctest, "
                   "or start it with testing/pg-cluster start %s\n",
                   StateFile().c_str(), StateFile().c_str());
      std::exit(1);
    }
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
      // Split at the first equals sign, so a value may hold more of them: A=b=c gives b=c. A line
      // without one is passed over.
      auto eq = line.find('=');
      if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The values are matched to Server's fields by position, so this order must follow the order
    // of their declaration. A key the file lacks gives an empty text.
    g_server = {kv["ARRABEL_PG_HOST"],     kv["ARRABEL_PG_PORT"],       kv["ARRABEL_PG_USER"],
                kv["ARRABEL_PG_TEMPLATE"], kv["ARRABEL_PG_BINDIR"],     kv["ARRABEL_ODBC_DRIVER"],
                kv["ARRABEL_PG_ADMIN"],    kv["ARRABEL_PG_OWNER"],      kv["ARRABEL_PG_PASSFILE"],
                kv["ARRABEL_PG_SSLMODE"],  kv["ARRABEL_PG_SSLROOTCERT"]};
    // psql and the driver (through libpq) find the passwords here, and
    // verify the TLS cluster's certificate against the run's own authority.
    setenv("PGPASSFILE", g_server.passFile.c_str(), 1);
    // The cluster's own programs first: Debian's psql on the PATH is a Perl
    // wrapper that picks the version, a fifth of a second on every call.
    if (!g_server.binDir.empty()) {
      // With no PATH to add, the colon is left out too: an empty element would stand for the
      // current directory.
      const char* path = std::getenv("PATH");
      setenv("PATH", (g_server.binDir + (path && *path ? ":" + std::string(path) : std::string())).c_str(), 1);
    }
    setenv("PGSSLMODE", g_server.sslMode.c_str(), 1);
    if (!g_server.sslRootCert.empty()) setenv("PGSSLROOTCERT", g_server.sslRootCert.c_str(), 1);
    g_serverRead = true;
  }
  return g_server;
}

const std::string& DatabaseName() {
  return g_database;
}
const std::string& Dsn() {
  return g_dsn;
}

// Holds no password. The call to TheServer has set PGPASSFILE by the time the caller connects with
// the string.
std::string ConnectString(const std::string& extra) {
  return "DSN=" + g_dsn + ";UID=" + TheServer().user + ";" + extra;
}

std::string AdminConnectString(const std::string& extra) {
  return "DSN=" + g_dsn + ";UID=" + TheServer().adminUser + ";" + extra;
}

// A failure is recorded against the test and the handle is returned all the same, so having one
// does not prove that it is connected.
platform::odbc::Handle Connect(const std::string& connect) {
  platform::odbc::Handle dbc = platform::odbc::AllocConnection();
  if (!dbc || !platform::odbc::Succeeded(platform::odbc::DriverConnect(dbc.get(), connect)))
    ADD_FAILURE() << "cannot connect: " << platform::odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get());
  return dbc;
}

namespace {

// The harness's statements go over a kept connection of the thread instead
// of a psql started for each: its start, libraries and authentication were
// most of a database test's time. A call behaves as psql -c: the text is one
// query string (one implicit transaction), the rows of every result come
// back unaligned, notices and the error text as psql writes them.
struct KeptConnection {
  PGconn* conn = nullptr;
  std::string database;
  // Where notices go while a statement runs; null in between, when they are dropped.
  std::string* notices = nullptr;
  ~KeptConnection() { Close(); }
  void Close() {
    if (conn) PQfinish(conn);
    conn = nullptr;
  }
};

// One for each thread, because a PGconn must not be used by two threads at once.
thread_local KeptConnection t_kept;

// libpq passes back the pointer given to PQsetNoticeProcessor. It calls this while results are
// being read, so a notice lands among the rows where it arrived.
void CollectNotice(void* kept, const char* message) {
  if (auto* k = static_cast<KeptConnection*>(kept); k->notices) *k->notices += message;
}

// The kept connection of another database than the program's own (see
// PsqlIn), so that statements on the two do not connect anew in turn.
thread_local KeptConnection t_keptOther;

// Hands out the open connection if it is to this database and still alive, else replaces it. On
// failure the error is added to out in psql's wording and null is returned.
PGconn* KeptConnectionTo(KeptConnection& kept, const std::string& database, std::string& out) {
  // A connection the server ended while it was idle (a forced drop, a
  // terminated backend) shows it once its pending input is read.
  if (kept.conn && (kept.database != database || !PQconsumeInput(kept.conn) || PQstatus(kept.conn) != CONNECTION_OK))
    kept.Close();
  if (kept.conn) return kept.conn;
  const Server& s = TheServer();
  // The two arrays run in parallel and end in null. The encoding "auto" is taken from the LC_CTYPE
  // locale, which the test main sets from the environment.
  const char* keys[] = {"host", "port", "user", "dbname", "application_name", "client_encoding", nullptr};
  const char* values[] = {s.host.c_str(), s.port.c_str(), s.adminUser.c_str(), database.c_str(), "psql", "auto",
                          nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  if (PQstatus(conn) != CONNECTION_OK) {
    // A failed attempt still yields an object: it holds the message, which must be copied before
    // PQfinish frees it.
    out += std::string("psql: error: ") + PQerrorMessage(conn);
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, CollectNotice, &kept);
  kept.conn = conn;
  kept.database = database;
  return conn;
}

// The rows of one result as psql -A -t writes them.
void AppendRows(const PGresult* result, std::string& out) {
  // A null column is written as nothing, the same as an empty text: the row 1, null, x gives 1||x.
  for (int row = 0; row < PQntuples(result); ++row) {
    for (int column = 0; column < PQnfields(result); ++column) {
      if (column) out += '|';
      if (!PQgetisnull(result, row, column)) out += PQgetvalue(result, row, column);
    }
    out += '\n';
  }
}

// Runs one query string: psql's exit code (0, 1 on an SQL error, 2 when the
// connection failed); -1 when the connection went away before the text was
// sent, so the caller may connect again.
int RunOnKept(KeptConnection& kept, const std::string& database, const std::string& sql, std::string& out) {
  PGconn* conn = KeptConnectionTo(kept, database, out);
  if (!conn) return 2;
  // Notices and rows share one text. The pointer is cleared on the ways out below, because out
  // belongs to the caller and may be gone by the next notice.
  kept.notices = &out;
  // Sending and then collecting gives the result of each statement in the text; PQexec would hand
  // back only the last one.
  if (!PQsendQuery(conn, sql.c_str())) {
    kept.notices = nullptr;
    kept.Close();
    return -1;
  }
  int rc = 0;
  // True until a result has been handled. After that part of the text may have run, and sending it
  // again could do its work twice.
  bool fresh = true;
  // Has to be read until null: before that the connection counts as busy and refuses the next
  // query.
  while (PGresult* result = PQgetResult(conn)) {
    switch (PQresultStatus(result)) {
      case PGRES_TUPLES_OK:
        AppendRows(result, out);
        break;
      case PGRES_COMMAND_OK:
      case PGRES_EMPTY_QUERY:
        break;
      case PGRES_COPY_OUT:
        // COPY ... TO STDOUT: the data is psql's output.
        for (char* data = nullptr; PQgetCopyData(conn, &data, 0) > 0; data = nullptr) {
          out += data;
          PQfreemem(data);
        }
        break;
      case PGRES_COPY_IN:
        // COPY ... FROM STDIN: psql would read the test's empty input.
        PQputCopyEnd(conn, nullptr);
        break;
      default:
        // A connection found dead before anything ran gives no status of
        // the server: connect again and send the text once more.
        if (fresh && PQstatus(conn) != CONNECTION_OK && !PQresultErrorField(result, PG_DIAG_SQLSTATE)) rc = -1;
        else {
          // Rows of earlier statements stay in out ahead of the message, and no later result sets
          // the code back to 0.
          out += PQresultErrorMessage(result);
          rc = 1;
        }
    }
    fresh = false;
    PQclear(result);
  }
  kept.notices = nullptr;
  // The code of the loop stands: -1 lets the caller connect again, 1 reports the error.
  if (PQstatus(conn) != CONNECTION_OK) {
    kept.Close();
    return rc;
  }
  // Each call is a session of its own, as each psql was: nothing it set,
  // opened or locked outlives it.
  if (PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(PQexec(conn, "ROLLBACK"));
  // DISCARD ALL is refused inside a transaction block, hence the rollback first when the text left
  // one open.
  PQclear(PQexec(conn, "DISCARD ALL"));
  return rc;
}

}  // namespace

int Psql(const std::string& sql, std::string* output) {
  // psql's own commands (\copy) need psql.
  if (!sql.empty() && sql[0] == '\\') {
    // Such a command goes to a process of its own, so it sees nothing of the kept connection's
    // session.
    std::vector<std::string> argv = PsqlBase(g_database);
    argv.push_back("-c");
    argv.push_back(sql);
    return RunProgram(argv, output);
  }
  std::string out;
  int rc = RunOnKept(t_kept, g_database, sql, out);
  // One more try on a new connection; a second -1 becomes 2, psql's code for a failed connection.
  if (rc == -1) rc = RunOnKept(t_kept, g_database, sql, out);
  if (rc == -1) rc = 2;
  if (output) *output = out;
  return rc;
}

// Asks every 10 ms, and once more after the deadline, so a condition that came true during the
// last sleep still counts. done is called at least once, even with a timeout of 0, and is not
// interrupted if it takes long itself.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits for another session of this database to be running a statement that contains textPart. The
// asking session is left out by its process id, because its own query contains the text as well.
bool WaitForStatement(const std::string& textPart, std::chrono::milliseconds timeout) {
  std::string quoted = textPart;
  ReplaceAll(quoted, "'", "''");
  // strpos takes the text literally, where LIKE would read % and _ as wildcards.
  const std::string sql =
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()"
      " AND state = 'active' AND strpos(query, '" +
      quoted + "') > 0";
  return WaitUntil(
      [&] {
        std::string out;
        // The count comes back as one row with its line end, so none is "0\n". A failed query
        // counts as not yet.
        return Psql(sql, &out) == 0 && out != "0\n";
      },
      timeout);
}

// True once some session of this database waits for a lock it has not been granted; it does not
// tell which session or which lock.
bool WaitForLockWait(std::chrono::milliseconds timeout) {
  const std::string sql =
      "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid"
      " WHERE NOT l.granted AND a.datname = current_database()";
  return WaitUntil(
      [&] {
        std::string out;
        return Psql(sql, &out) == 0 && out != "0\n";
      },
      timeout);
}

// One kept connection serves the databases other than the program's own, so going from one of them
// to another closes it and connects anew.
int PsqlIn(const std::string& database, const std::string& sql, std::string* output) {
  if (database == g_database) return Psql(sql, output);
  std::string out;
  int rc = RunOnKept(t_keptOther, database, sql, out);
  if (rc == -1) rc = RunOnKept(t_keptOther, database, sql, out);
  if (rc == -1) rc = 2;
  if (output) *output = out;
  return rc;
}

// Works in two steps: psql runs a script that makes the schema and fills it, then site-roles sets
// the grants. The name goes unquoted into the SQL and into a file name, so only letters, digits
// and underscores pass, with no digit first: Cust02 is taken, 2Cust gives 2 before anything is
// run.
int LoadCustomerDatabase(const std::string& name, std::string* output) {
  const bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       // The cast is needed because a char may be negative, a value isalnum does
                       // not accept.
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                     });
  if (!plain) {
    if (output) *output = "not a database name: " + name;
    return 2;
  }
  const Server& s = TheServer();
  // As schema/load loads the harness's own: as the owner role, the schema
  // first on the search path, the compatibility schema after it.
  const fs::path script = platform::TempDirectory() / ("load_" + name + ".sql");
  {
    // The block around the stream closes the file, and so writes it out, before psql opens it.
    std::ofstream out(script);
    // This program's database is the administrator's clone; the schema is
    // made for the owner role, which then fills it.
    out << "SET client_min_messages = warning;\n"
        << "CREATE SCHEMA IF NOT EXISTS " << name << " AUTHORIZATION " << s.ownerRole << ";\n"
        << "SET ROLE " << s.ownerRole << ";\n"
        << "SET search_path = " << name << ", compat;\n"
        << "\\i '" << (SourceDir() / "schema" / "CustomerTemplate.sql").string() << "'\n";
  }
  std::vector<std::string> load = PsqlBase(g_database);
  load.push_back("-f");
  load.push_back(script.string());
  const int rc = RunProgram(load, output);
  if (rc != 0) return rc;
  // Each run replaces *output, so after a successful load it holds the messages of this second
  // program only.
  return RunProgram({"bash", (SourceDir() / "schema" / "site-roles").string(), "--grants", "--", "-h", s.host, "-p",
                     s.port, "-U", s.adminUser, "-d", g_database, "--account", s.user, "--owner", s.ownerRole},
                    output);
}

namespace {

// One of the project's ODBC configuration files for a data source naming
// a database of the run's server.
std::string OdbcText(const std::string& file, const std::string& dsn, const std::string& database) {
  const Server& s = TheServer();
  // Marks are replaced by plain text search; one that is not listed here stays in the text as it
  // is.
  std::string text = ReadFile(SourceDir() / "platform" / "odbc" / (file + ".in"));
  ReplaceAll(text, "@DSN@", dsn);
  ReplaceAll(text, "@HOST@", s.host);
  ReplaceAll(text, "@PORT@", s.port);
  ReplaceAll(text, "@DATABASE@", database);
  ReplaceAll(text, "@USER@", s.user);
  ReplaceAll(text, "@DRIVER@", s.odbcDriver);
  ReplaceAll(text, "@SSLMODE@", s.sslMode);
  ReplaceAll(text, "@PQOPT@", s.sslRootCert.empty() ? "" : " sslrootcert=" + s.sslRootCert);
  // A run of a program whose pooled sessions wait only so many seconds, for
  // the tests of a session whose time in the pool is up.
  if (const char* seconds = std::getenv("ARRABEL_TEST_POOL_SECONDS"))
    text = std::regex_replace(text, std::regex("CPTimeout = [0-9]+"), std::string("CPTimeout = ") + seconds);
  return text;
}

}  // namespace

// The data source's name becomes part of the database's: beside t_ui_77, Site2 gives
// t_ui_77_site2. Names that differ only in case would meet in one database, and the second CREATE
// then fails. The program's own data source, or a call before SetUpDatabase, gives 2.
int CreateOtherDatabase(const std::string& dsn, std::string* database, std::string* output) {
  const bool plain = !dsn.empty() && std::all_of(dsn.begin(), dsn.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  if (!plain || dsn == g_dsn || g_database.empty()) {
    if (output) *output = "not another data source's name: " + dsn;
    return 2;
  }
  std::string name = g_database + "_";
  // PostgreSQL folds unquoted names to lower case. Doing so here makes *database the name the
  // server knows, which connecting later requires.
  for (char c : dsn) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> argv = PsqlBase("postgres");
  argv.push_back("-c");
  argv.push_back("CREATE DATABASE " + name + " TEMPLATE " + TheServer().templateDb);
  const int rc = RunProgram(argv, output);
  if (rc != 0) return rc;
  // Beside the program's own data source, in the same private file.
  std::ofstream ini(platform::TempDirectory() / "odbc" / "odbc.ini", std::ios::app);
  // Added only once the database exists, so no data source is left naming one that could not be
  // made.
  ini << "\n" << OdbcText("odbc.ini", dsn, name);
  if (database) *database = name;
  return 0;
}

// Leaves the program's own database to TearDownDatabase. The entry in odbc.ini stays.
void DropOtherDatabase(const std::string& database) {
  if (database.empty() || database == g_database) return;
  // Closed here so that the next PsqlIn does not start from a connection the forced drop has
  // ended.
  if (t_keptOther.database == database) t_keptOther.Close();
  std::vector<std::string> argv = PsqlBase("postgres");
  argv.push_back("-c");
  argv.push_back("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
  RunProgram(argv);
}

// Clones the template and points ODBC at the clone. A failure ends the program, as no database
// test could run without it.
void SetUpDatabase(const std::string& programName) {
  const Server& s = TheServer();
  // Program Stamp-Test as process 4711 gets t_stamp_test_4711: the prefix makes the name start
  // with a letter, and the process id keeps programs running at the same time apart.
  std::string name = "t_";
  for (char c : fs::path(programName).filename().string())
    name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  name += "_" + std::to_string(getpid());
  std::string out;
  // The session is on postgres, since CREATE DATABASE fails while another session is connected to
  // the template.
  std::vector<std::string> argv = PsqlBase("postgres");
  argv.push_back("-c");
  argv.push_back("CREATE DATABASE " + name + " TEMPLATE " + s.templateDb);
  if (RunProgram(argv, &out) != 0) {
    std::fprintf(stderr, "cannot create the test database %s: %s\n", name.c_str(), out.c_str());
    std::exit(1);
  }
  g_database = name;

  // A private ODBC configuration naming this database; nothing system-wide.
  fs::path dir = platform::TempDirectory() / "odbc";
  fs::create_directories(dir);
  for (const char* file : {"odbcinst.ini", "odbc.ini"}) std::ofstream(dir / file) << OdbcText(file, g_dsn, name);
  // These have to be set before the first ODBC connection, as unixODBC finds its files through
  // them. ODBCINSTINI is a file name within the ODBCSYSINI folder, ODBCINI a whole path.
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
}

// A second call does nothing, as the name is cleared. The drop runs from postgres because a
// session cannot drop the database it is in; FORCE ends connections that are still open, pooled
// ones included.
void TearDownDatabase() {
  if (g_database.empty()) return;
  t_kept.Close();
  std::vector<std::string> argv = PsqlBase("postgres");
  argv.push_back("-c");
  argv.push_back("DROP DATABASE IF EXISTS " + g_database + " WITH (FORCE)");
  RunProgram(argv);
  g_database.clear();
}

// --- Message boxes ---

namespace {

struct Expectation {
  std::string textPart;
  int answer;
};

// Answers each box from the front of the queue alone, so boxes must come in the order expected.
// The script objects reach into the members directly and therefore take mutex_ themselves.
class Responder : public platform::MessageBoxService {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned style) override {
    std::lock_guard lock(mutex_);
    // The answer starts as the box's default button, and stays so when nothing expected matches.
    ShownBox box{text, caption, style, platform::DefaultButton(style)};
    if (!expected_.empty() && text.find(expected_.front().textPart) != std::string::npos) {
      box.answer = expected_.front().answer;
      expected_.pop_front();
    } else {
      // The expectation in front stays queued, so one stray box does not put the later answers out
      // of step.
      ADD_FAILURE() << "unexpected message box \"" << text << "\" (caption \"" << caption << "\")"
                    << (expected_.empty() ? std::string()
                                          : "; expected one containing \"" + expected_.front().textPart + "\"");
    }
    shown_.push_back(box);
    return box.answer;
  }

  std::mutex mutex_;
  std::deque<Expectation> expected_;
  std::vector<ShownBox> shown_;
};

// The installed service and the scripts share this one object, which is made on first use.
std::shared_ptr<Responder>& TheResponder() {
  static std::shared_ptr<Responder> r = std::make_shared<Responder>();
  return r;
}

}  // namespace

void InstallBoxResponder() {
  platform::SetMessageBoxService(TheResponder());
}

// Clears what an earlier script left. As there is one queue for all, two scripts alive at once
// would disturb each other.
BoxScript::BoxScript() {
  Responder& r = *TheResponder();
  std::lock_guard lock(r.mutex_);
  r.expected_.clear();
  r.shown_.clear();
}

// Each answer not used is a failure of its own. The queue is emptied so that it does not reach
// into the next test.
BoxScript::~BoxScript() {
  Responder& r = *TheResponder();
  std::lock_guard lock(r.mutex_);
  for (const Expectation& e : r.expected_)
    ADD_FAILURE() << "expected a message box containing \"" << e.textPart << "\"; none was shown";
  r.expected_.clear();
}

// Returns the script so that calls can be chained in the order the boxes will come. An empty
// textPart matches any text.
BoxScript& BoxScript::Expect(const std::string& textPart, int answer) {
  Responder& r = *TheResponder();
  std::lock_guard lock(r.mutex_);
  r.expected_.push_back({textPart, answer});
  return *this;
}

std::vector<ShownBox> BoxScript::Shown() const {
  Responder& r = *TheResponder();
  std::lock_guard lock(r.mutex_);
  return r.shown_;
}

// --- File choosers ---

namespace {

struct ChooserExpectation {
  std::string titlePart;
  bool choose;
  std::string path;
};

// Works as Responder does, but matches on the title. A chooser nobody expected is answered as
// cancelled.
class ChooserResponder : public platform::FileDialogService {
 public:
  bool Show(const platform::FileDialogRequest& request, std::string* path) override {
    std::lock_guard lock(mutex_);
    ShownChooser shown{request, false, ""};
    if (!expected_.empty() && request.title.find(expected_.front().titlePart) != std::string::npos) {
      shown.chosen = expected_.front().choose;
      shown.path = expected_.front().path;
      expected_.pop_front();
    } else {
      ADD_FAILURE() << "unexpected file chooser \"" << request.title << "\""
                    << (expected_.empty() ? std::string()
                                          : "; expected one titled with \"" + expected_.front().titlePart + "\"");
    }
    shown_.push_back(shown);
    // On a cancel the caller's *path is left untouched.
    if (shown.chosen && path) *path = shown.path;
    return shown.chosen;
  }

  std::mutex mutex_;
  std::deque<ChooserExpectation> expected_;
  std::vector<ShownChooser> shown_;
};

std::shared_ptr<ChooserResponder>& TheChooserResponder() {
  static std::shared_ptr<ChooserResponder> r = std::make_shared<ChooserResponder>();
  return r;
}

}  // namespace

void InstallChooserResponder() {
  platform::SetFileDialogService(TheChooserResponder());
}

ChooserScript::ChooserScript() {
  ChooserResponder& r = *TheChooserResponder();
  std::lock_guard lock(r.mutex_);
  r.expected_.clear();
  r.shown_.clear();
}

ChooserScript::~ChooserScript() {
  ChooserResponder& r = *TheChooserResponder();
  std::lock_guard lock(r.mutex_);
  for (const ChooserExpectation& e : r.expected_)
    ADD_FAILURE() << "expected a file chooser titled with \"" << e.titlePart << "\"; none was shown";
  r.expected_.clear();
}

// The path is handed over as given; whether such a file exists is not looked at.
ChooserScript& ChooserScript::Expect(const std::string& titlePart, const std::string& path) {
  ChooserResponder& r = *TheChooserResponder();
  std::lock_guard lock(r.mutex_);
  r.expected_.push_back({titlePart, true, path});
  return *this;
}

// A cancel takes its place in the same queue as the choices, so the order holds across both.
ChooserScript& ChooserScript::ExpectCancel(const std::string& titlePart) {
  ChooserResponder& r = *TheChooserResponder();
  std::lock_guard lock(r.mutex_);
  r.expected_.push_back({titlePart, false, ""});
  return *this;
}

// A copy made under the lock. It includes unexpected choosers, recorded as not chosen.
std::vector<ShownChooser> ChooserScript::Shown() const {
  ChooserResponder& r = *TheChooserResponder();
  std::lock_guard lock(r.mutex_);
  return r.shown_;
}

}  // namespace arrabel::testing
