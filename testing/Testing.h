#pragma once
// The test harness: the private PostgreSQL server of the run, this test
// program's own database, the message-box responder and small helpers.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"

namespace arrabel::testing {

// The checkout's top folder (for tests/data files and the schema).
std::filesystem::path SourceDir();

// Runs a program with an argument list (no shell); returns its exit code and
// its standard output and error, merged, in *output when given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// This process's environment with the "NAME=value" changes in place of the
// entries of those names (read on the calling thread: a program started
// from another thread then gets a fixed copy).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);
// RunProgram with that environment ("NAME=value" entries) in place of this
// process's; safe to call from a thread of its own.
int RunProgramWithEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              std::string* output = nullptr);

// Runs the calling test again, alone, in a run of its own program whose
// pooled server sessions wait only `seconds` in the pool; true when that run
// passed (its output in *output). InShortPoolRun tells that run from this one.
bool RunInShortPoolRun(int seconds, std::string* output);
bool InShortPoolRun();

// The pictures that pdfimages lists on one page (from 1) of a PDF file with
// the given width in pixels; -1 when pdfimages cannot list the file.
int PdfPicturesOnPage(const std::filesystem::path& pdf, int page, int width);

// --- The database of this test program (tests labelled db) ---

// The clients connect as the system's account, which may use the data but
// not administer the server; fixtures, checks and the administration that
// the code under test does with an administrator login use adminUser. The
// passwords of both are in the run's private password file, which libpq
// reads when a connection gives none (ARRABEL_PG_PASSFILE is exported as
// PGPASSFILE for the program and its children).
struct Server {
  std::string host;  // the socket folder, or 127.0.0.1 for the TLS cluster
  std::string port;
  std::string user;  // the system's account
  std::string templateDb;
  std::string binDir;  // PostgreSQL's programs
  std::string odbcDriver;
  std::string adminUser;  // the superuser
  std::string ownerRole;  // owns the system's schemas
  std::string passFile;
  std::string sslMode;      // disable on the socket, verify-full over TCP
  std::string sslRootCert;  // the test run's certificate authority (TLS only)
};

// The run's server; fails the program when the harness's cluster is not up.
const Server& TheServer();

// This program's PostgreSQL database, cloned from the template at start.
const std::string& DatabaseName();

// The ODBC data source that names this program's database.
const std::string& Dsn();

// A connect string for the data source, as the system's account; extra
// attributes (for example "DATABASE=KIVConfig;") are appended.
std::string ConnectString(const std::string& extra = "");

// The same as the administrator, for the administration that the code
// under test does with an administrator login.
std::string AdminConnectString(const std::string& extra = "");

// A connection with the given connect string (the account's by default); a
// failed connect fails the test with the driver's diagnostics.
platform::odbc::Handle Connect(const std::string& connect = ConnectString());

// Runs SQL on this program's database as the administrator, as psql -c would,
// for fixtures and checks that must not go through the code under test (over a
// kept connection of the calling thread; a text starting with a backslash goes
// to psql itself). Returns psql's exit code; the rows come back unaligned, '|'
// between columns, in *output, with notices and the error text.
int Psql(const std::string& sql, std::string* output = nullptr);

// Creates this program's database and its ODBC configuration; done by the
// test main before the first test.
void SetUpDatabase(const std::string& programName);
void TearDownDatabase();

// A stopped cluster of the test's own in a private folder (trust logins on a
// socket of its own, no TCP), for tests that start and stop a server: the
// harness's server serves the other test programs. A failed initdb fails
// the test. The destructor stops it when it runs and removes the folder.
class ThrowawayCluster {
 public:
  ThrowawayCluster();
  ~ThrowawayCluster();
  ThrowawayCluster(const ThrowawayCluster&) = delete;
  ThrowawayCluster& operator=(const ThrowawayCluster&) = delete;
  std::string DataDir() const { return (root_ / "data").string(); }

 private:
  std::vector<std::string> AsOwner() const;
  std::filesystem::path root_;
};

// --- Message boxes ---

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned style = 0;
  int answer = 0;
};

// Answers message boxes in tests. Every box is recorded; a box that no
// expectation matches fails the running test and gets its default button.
// An expectation left unmet when the script ends fails the test too.
class BoxScript {
 public:
  BoxScript();
  ~BoxScript();
  BoxScript(const BoxScript&) = delete;
  BoxScript& operator=(const BoxScript&) = delete;

  // The next box must contain textPart; it is answered with answer.
  BoxScript& Expect(const std::string& textPart, int answer = platform::IDOK);
  // Boxes shown while this script was active.
  std::vector<ShownBox> Shown() const;
};

// Installs the responder as the message-box service; done by the test main.
void InstallBoxResponder();

// --- File choosers ---

struct ShownChooser {
  platform::FileDialogRequest request;
  bool chosen = false;  // false: answered Cancel
  std::string path;
};

// Answers file-open, file-save and folder choosers in tests, as BoxScript
// answers message boxes: every chooser is recorded; one that no expectation
// matches fails the running test and is cancelled; an expectation left unmet
// when the script ends fails the test too.
class ChooserScript {
 public:
  ChooserScript();
  ~ChooserScript();
  ChooserScript(const ChooserScript&) = delete;
  ChooserScript& operator=(const ChooserScript&) = delete;

  // The next chooser's title must contain titlePart; it answers path.
  ChooserScript& Expect(const std::string& titlePart, const std::string& path);
  // The next chooser's title must contain titlePart; it is cancelled.
  ChooserScript& ExpectCancel(const std::string& titlePart);
  // Choosers shown while this script was active.
  std::vector<ShownChooser> Shown() const;
};

// Installs the responder as the file-chooser service; done by the test main.
void InstallChooserResponder();

}  // namespace arrabel::testing
