// The logon and the administration as another client of the shared account
// sees them: what that client reads of the statements (pg_stat_activity, a
// server that logs every statement) logs no one on and makes no change, a
// proof is good for one answer, and a change is made only for the server
// session that logged on.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "LedgerFixture.h"
#include "testing/Testing.h"
#include "common/Shared.h"
#include "common/ledgerin/ConfigDatabase.h"
#include "common/ledgerin/Services.h"
#include "platform/core/CrashLog.h"
#include "platform/core/Paths.h"

using namespace ledgerin;
using ledgertest::Sql;

namespace {

namespace odbc = platform::odbc;

// The first column of each row, or the diagnostics in *error.
std::vector<std::string> Rows(SQLHDBC dbc, const std::string& sql, std::string* error = nullptr) {
  std::vector<std::string> rows;
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(odbc::ExecDirect(st.get(), sql))) {
    if (error) *error = odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
    return rows;
  }
  while (odbc::Succeeded(SQLFetch(st.get()))) {
    std::vector<char> text(8192);
    SQLLEN n = 0;
    SQLGetData(st.get(), 1, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(text.size()), &n);
    rows.emplace_back(n == SQL_NULL_DATA ? "" : text.data());
  }
  return rows;
}

std::string One(SQLHDBC dbc, const std::string& sql) {
  std::string error;
  const std::vector<std::string> rows = Rows(dbc, sql, &error);
  return !error.empty() ? "error: " + error : rows.empty() ? "" : rows.front();
}

std::string Base64(const unsigned char* data, std::size_t size) {
  std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), data, static_cast<int>(size));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

std::vector<unsigned char> FromBase64(const std::string& text) {
  std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
  const int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && !out.empty(); --i) out.pop_back();
  return out;
}

// The PBKDF2-HMAC-SHA-256 key (RFC 8018) of a password under the salt and
// work of a stored hash "$pbkdf2-sha256$<iterations>$<salt>$...", base64.
std::string KeyOf(const std::string& password, const std::string& stored) {
  const std::regex form(R"(\$pbkdf2-sha256\$(\d+)\$([^$]+)\$.*)");
  std::smatch m;
  if (!std::regex_match(stored, m, form)) return {};
  const std::vector<unsigned char> salt = FromBase64(m[2]);
  unsigned char key[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                    std::stoi(m[1]), EVP_sha256(), sizeof key, key);
  return Base64(key, sizeof key);
}

// The answer to a challenge in the manner of SCRAM: the key's bytes XOR
// HMAC-SHA-256(SHA-256(key), nonce ":" n) for n = 1, 2, ...
std::string ProofOf(const std::string& key, const std::string& nonce) {
  unsigned char storedKey[32];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), storedKey, &size, EVP_sha256(), nullptr);
  std::string stream;
  for (int n = 1; stream.size() < key.size(); ++n) {
    const std::string message = nonce + ":" + std::to_string(n);
    unsigned char mac[32];
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), storedKey, 32, reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac,
         &macSize);
    stream.append(reinterpret_cast<char*>(mac), macSize);
  }
  std::vector<unsigned char> proof(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) proof[i] = static_cast<unsigned char>(key[i] ^ stream[i]);
  return Base64(proof.data(), proof.size());
}

// This connection's challenge for the login.
std::string NonceOn(SQLHDBC dbc, const std::string& login) {
  const std::string parameters = One(dbc, "SELECT compat.logon_parameters('" + login + "')");
  const std::size_t space = parameters.rfind(' ');
  return space == std::string::npos ? std::string() : parameters.substr(space + 1);
}

std::string AnswerOn(SQLHDBC dbc, const std::string& login, const std::string& proof) {
  return One(dbc, "SELECT compat.logon_answer('" + login + "', '" + detail::Literal(proof) + "')");
}

// A fresh challenge answered as the key would answer it.
std::string LogOnWithKey(SQLHDBC dbc, const std::string& login, const std::string& key) {
  return AnswerOn(dbc, login, ProofOf(key, NonceOn(dbc, login)));
}

}  // namespace

// The challenge-answer on a session of the account, for the other tests.
std::string LogonAnswerWithKey(const std::string& login, const std::string& key) {
  odbc::Handle dbc = ledgertest::Connect();
  return LogOnWithKey(dbc.get(), login, key);
}

namespace {

class Logon : public ledgertest::LedgerTest {
 protected:
  // An administrator "root" (user 1, holding the administration's
  // privileges) and a plain user "pat".
  void SetUp() override {
    LedgerTest::SetUp();
    ledgertest::EmptyConfiguration();
    ASSERT_EQ(OpenConnection(), 1);
    CompanyInfo lab;
    lab.name = "Lab";
    ASSERT_EQ(AddCompany(lab), 1);
    ASSERT_EQ(AddUser("root", "R", "Oot", "", "", "", "", "", "Root-Pass1", 1), 1);
    for (const char* name : {"Create User", "Create Company", "Create Database"}) {
      const long id = AddObject(name, 2, "XX", "", "test", "");
      ASSERT_GT(id, 0) << name;
      ASSERT_EQ(AddPrivilege(1, id), 1) << name;
    }
    ASSERT_EQ(AddUser("pat", "Pat", "Doe", "", "", "", "", "", "Pat-Pass1", 1), 2);
  }
  void TearDown() override {
    Sql("DELETE FROM compat.logon_failures");
    LedgerTest::TearDown();
    SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  }

  static int LogOn(const std::string& login, const std::string& password) {
    std::string company;
    int companyId = 0;
    return ledgerin::Logon(login, password, company, &companyId);
  }
};

// Every statement text that the other sessions of the account on this
// program's database show while it runs, polled on a connection of its own,
// and the server processes of those sessions. Programs run side by side on
// one server as the same account; what theirs show is theirs.
class Watcher {
 public:
  Watcher() : dbc_(ledgertest::Connect()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        for (const std::string& row :
             Rows(dbc_.get(),
                  "SELECT pid || ' ' || query FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND usename = "
                  "current_user AND datname = current_database() AND query <> ''")) {
          const std::size_t space = row.find(' ');
          std::lock_guard lock(mutex_);
          pids_.insert(row.substr(0, space));
          seen_.insert(row.substr(space + 1));
        }
      }
    });
  }
  std::set<std::string> Stop() {
    stop_ = true;
    thread_.join();
    return seen_;
  }
  // After Stop.
  const std::set<std::string>& Pids() const { return pids_; }

 private:
  odbc::Handle dbc_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::set<std::string> seen_;
  std::set<std::string> pids_;
  std::thread thread_;
};

// The server's log, from where it ended when the reader was made.
class ServerLog {
 public:
  ServerLog()
      : path_(Sql("SELECT regexp_replace(current_setting('data_directory'), '/data/?$', '') || '/log'")),
        start_(Size()) {}
  std::string Since() const {
    const long long end = Size();
    if (end <= start_) return {};
    return Sql("SELECT pg_read_file('" + path_ + "', " + std::to_string(start_) + ", " + std::to_string(end - start_) +
               ")");
  }

 private:
  long long Size() const { return std::stoll(Sql("SELECT (pg_stat_file('" + path_ + "')).size")); }
  std::string path_;
  long long start_;
};

// The entries of a server log ("<date> <time> <zone> [<pid>] ..." and the
// lines that continue one) written by the server processes pids.
std::string EntriesOf(const std::string& log, const std::set<std::string>& pids) {
  const std::regex prefix(R"(^\S+ \S+ \S+ \[(\d+)\] )");
  std::string out;
  bool keep = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, prefix)) keep = pids.count(m[1].str()) > 0;
    if (keep) out += line + "\n";
  }
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each quoted value of the texts.
std::set<std::string> LiteralsOf(const std::vector<std::string>& texts) {
  std::set<std::string> values;
  const std::regex literal("'((?:[^']|'')*)'");
  for (const std::string& text : texts)
    for (std::sregex_iterator i(text.begin(), text.end(), literal), end; i != end; ++i) {
      values.insert(std::regex_replace((*i)[1].str(), std::regex("''"), "'"));
    }
  return values;
}

// A second client of the account polls pg_stat_activity, and the server logs
// every statement of the database, while a user logs on, makes the main
// program's act of a database switch (the default database) and changes
// their password: neither shows the passwords or keys, and no value that
// either shows logs on as the user, whether offered as a key or as a proof.
TEST_F(Logon, WhatAnotherSessionSeesOfALogonAndItsActsLogsNoOneOn) {
  // The server logs every statement from now on (the clients' sessions are
  // pooled, so a setting for new sessions would not reach them). A session
  // takes the setting up at its next statement: the logged version query
  // shows that the logon's session has.
  const ServerLog log;
  Sql("ALTER SYSTEM SET log_min_duration_statement = 0");
  Sql("SELECT pg_reload_conf()");
  struct Reset {
    ~Reset() {
      Sql("ALTER SYSTEM RESET log_min_duration_statement");
      Sql("SELECT pg_reload_conf()");
    }
  } reset;
  std::string version;
  for (int i = 0; i < 500 && Lower(log.Since()).find("tbldbinfo") == std::string::npos; ++i) {
    ASSERT_EQ(GetDatabaseVersion("KIVConfig", version), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(Lower(log.Since()).find("tbldbinfo"), std::string::npos) << "the server does not log the statements";
  const std::string oldKey = KeyOf("Root-Pass1", Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1"));
  ASSERT_FALSE(oldKey.empty());
  Watcher watcher;
  ASSERT_EQ(LogOn("root", "Root-Pass1"), 1);
  const long db = RegisterCustomerDatabase("Cust07", "07", "/data/Cust07", 1);
  ASSERT_GT(db, 0);
  EXPECT_EQ(SetDefaultDB(1, static_cast<int>(db)), 1);
  EXPECT_EQ(ModifyPassword(1, "Root-Pass2"), 1);
  const std::set<std::string> seen = watcher.Stop();
  const std::string logged = log.Since();
  const std::string newKey = KeyOf("Root-Pass2", Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1"));

  // What was seen is the logon and the acts. No secret is anywhere in the
  // log; the values offered below are those of this program's sessions.
  const std::string ours = EntriesOf(logged, watcher.Pids());
  std::vector<std::string> texts(seen.begin(), seen.end());
  texts.push_back(ours);
  bool sawLogon = false;
  for (const std::string& q : seen) sawLogon = sawLogon || q.find("logon_") != std::string::npos;
  EXPECT_TRUE(sawLogon) << "the watcher saw no logon";
  EXPECT_NE(ours.find("config_set_password"), std::string::npos) << ours.substr(0, 2000);
  EXPECT_NE(ours.find("config_set_default_database"), std::string::npos);
  for (const std::string& secret : {std::string("Root-Pass1"), std::string("Root-Pass2"), oldKey, newKey}) {
    for (const std::string& text : seen) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in the server log";
  }

  // The new key itself logs on (the proofs below are made as the server takes them).
  odbc::Handle other = ledgertest::Connect();
  ASSERT_EQ(LogOnWithKey(other.get(), "root", newKey), "1");
  // Each value seen, and its last "$" part, as a key and as a proof.
  std::set<std::string> offers;
  for (const std::string& v : LiteralsOf(texts)) {
    if (v.size() < 16) continue;
    offers.insert(v);
    offers.insert(v.substr(v.rfind('$') + 1));
  }
  EXPECT_FALSE(offers.empty());
  for (const std::string& offer : offers) {
    Sql("DELETE FROM compat.logon_failures");
    EXPECT_EQ(LogOnWithKey(other.get(), "root", offer), "0") << "as a key: " << offer;
    NonceOn(other.get(), "root");
    EXPECT_EQ(AnswerOn(other.get(), "root", offer), "0") << "as a proof: " << offer;
  }
}

// A proof answers one challenge once: neither again on its session, nor
// against the session's next challenge, nor on another session.
TEST_F(Logon, ARecordedProofReplayedIsRefused) {
  const std::string key = KeyOf("Root-Pass1", Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1"));
  odbc::Handle first = ledgertest::Connect();
  const std::string proof = ProofOf(key, NonceOn(first.get(), "root"));
  ASSERT_EQ(AnswerOn(first.get(), "root", proof), "1");
  EXPECT_EQ(AnswerOn(first.get(), "root", proof), "0") << "the challenge is used up";
  NonceOn(first.get(), "root");
  EXPECT_EQ(AnswerOn(first.get(), "root", proof), "0") << "against the next challenge";
  odbc::Handle second = ledgertest::Connect();
  NonceOn(second.get(), "root");
  EXPECT_EQ(AnswerOn(second.get(), "root", proof), "0") << "on another session";
  EXPECT_EQ(AnswerOn(second.get(), "root", proof), "0") << "on a session with no challenge";
  // A challenge of another login answers nothing for this one.
  const std::string patNonce = NonceOn(second.get(), "pat");
  EXPECT_EQ(AnswerOn(second.get(), "root", ProofOf(key, patNonce)), "0");
  // and the second session, not logged on, may do nothing.
  EXPECT_EQ(One(second.get(), "SELECT compat.config_remove_user(2)"), std::to_string(detail::kNotProven));
  EXPECT_EQ(One(first.get(), "SELECT compat.config_set_default_database(1, NULL)"), "1");
}

// An act is made for the server session that logged on, and for no other:
// not for one that never did, nor after its log-off; a session that ended
// leaves nothing that a later one could take up. The calls of earlier
// clients, which carried the acting user's key, are refused plainly.
TEST_F(Logon, AnActFromASessionThatDidNotLogOnIsRefused) {
  const std::string before = Sql("SELECT count(*) FROM KIVConfig.tblCompany") + "|" +
                             Sql("SELECT string_agg(LoginName, ',' ORDER BY NumericID) FROM KIVConfig.tblPeople");
  odbc::Handle stranger = ledgertest::Connect();
  const std::string refused = std::to_string(detail::kNotProven);
  const char* const acts[] = {
      "config_add_company(9, 'Intruders', '', '', '', '', '', '', '')",
      "config_set_password(1, '$pbkdf2-sha256$1000$c2FsdA==$@bWluZQ==')",
      "config_remove_user(2)",
      "config_add_privilege(2, 1)",
  };
  for (const char* act : acts) EXPECT_EQ(One(stranger.get(), std::string("SELECT compat.") + act), refused) << act;

  // The logged-on session acts; after its log-off it does not.
  ASSERT_EQ(LogOn("root", "Root-Pass1"), 1);
  CompanyInfo c;
  c.name = "Partner";
  EXPECT_EQ(AddCompany(c), 2);
  EXPECT_EQ(Logoff(), 1);
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("did not accept the password of the logged-on user");
    EXPECT_EQ(RemoveCompany(2), 0);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblCompany"), "2");

  // A password changed by someone else ends what the session may do.
  ASSERT_EQ(LogOn("pat", "Pat-Pass1"), 2);
  EXPECT_EQ(SetDefaultDB(2, 0), 1);
  Sql("UPDATE KIVConfig.tblPeople SET Passwd = (SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1) "
      "WHERE NumericID = 2");
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("did not accept the password of the logged-on user");
    EXPECT_EQ(SetDefaultDB(2, 0), 0);
  }

  // A session that ended leaves no binding behind once another logs on.
  odbc::Handle gone = ledgertest::Connect();
  const std::string pid = One(gone.get(), "SELECT pg_backend_pid()");
  ASSERT_EQ(LogOnWithKey(gone.get(), "root",
                         KeyOf("Root-Pass1", Sql("SELECT Passwd FROM KIVConfig.tblPeople WHERE NumericID = 1"))),
            "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.logon_sessions WHERE Pid = " + pid), "1");
  Sql("SELECT pg_terminate_backend(" + pid + ")");
  for (int i = 0; i < 500 && Sql("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) != "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(LogOn("root", "Root-Pass1"), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.logon_sessions WHERE Pid = " + pid), "0");

  // The calls of an earlier client.
  const char* const old[] = {
      "logon_check('root', 'a key', '')",
      "config_add_company('root', 'a key', 9, 'Intruders', '', '', '', '', '', '', '')",
      "config_set_password('root', 'a key', 1, '$pbkdf2-sha256$1000$c2FsdA==$mine')",
      "config_remove_privilege('root', 'a key', 2, -1)",
  };
  for (const char* call : old) {
    const std::string answer = One(stranger.get(), std::string("SELECT compat.") + call);
    EXPECT_NE(answer.find("no longer accepts"), std::string::npos) << call << ": " << answer;
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblCompany") + "|" +
                Sql("SELECT string_agg(LoginName, ',' ORDER BY NumericID) FROM KIVConfig.tblPeople"),
            "2|" + before.substr(before.find('|') + 1));
}

// The crash log notes the newest statement; after an administrative act
// that is the act's call, and it shows no value of it.
TEST_F(Logon, TheCrashLineAfterAnAdministrativeActHoldsNoQuotedValue) {
  constexpr const char* kCrashing = "ARRABEL_LOGON_CRASHING";
  constexpr const char* kSelf = "Logon.TheCrashLineAfterAnAdministrativeActHoldsNoQuotedValue";
  if (std::getenv(kCrashing)) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
    platform::InstallCrashLog("logon-crash");
    CompanyInfo c;
    c.name = "Lab's own";
    c.notes = "kept";
    if (OpenConnection() != 1 || LogOn("root", "Root-Pass1") != 1 || ModifyCompanyInfo(1, c) != 1) ::_exit(3);
    ::raise(SIGSEGV);
    ::_exit(4);
  }
  CloseConnection();
  const std::filesystem::path crashLog = platform::ArrabelRoot() / "log" / "logon-crash.log";
  std::filesystem::remove(crashLog);
  // The crashing program is a process of its own (with this one's root): a
  // forked child would share this one's pooled server sessions, and over TLS
  // a session both used is broken for this one.
  std::string out;
  EXPECT_EQ(arrabel::testing::RunProgramWithEnvironment(
                {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_color=no",
                 std::string("--gtest_filter=") + kSelf},
                arrabel::testing::EnvironmentWith({std::string(kCrashing) + "=1", "ARRABEL_TEST_KEEP_ROOT=1"}), &out),
            -1)
      << "the crashing run ended without a signal:\n" << out;
  std::ifstream in(crashLog);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_NE(line.find("statement SELECT compat.config_modify_company(1, '...'"), std::string::npos) << line;
  const std::string withoutPlaceholders = std::regex_replace(line, std::regex("'\\.\\.\\.'"), "");
  EXPECT_EQ(withoutPlaceholders.find('\''), std::string::npos) << line;
  EXPECT_EQ(line.find("Lab's own"), std::string::npos) << line;
  // The crashing run has a database of its own; it ends by the signal only
  // once the change was made there.
}

}  // namespace
