// Sixteen clients edit the same plates and genes at once for half a minute,
// each on a connection of its own as the system's account, through the
// change stamps, and take ids from the id counters meanwhile. Every edit
// reads its object, holds the stamp it read, and writes the value it read
// plus one: a stamp conflict that reached no one would lose an edit.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
using arrabel::testing::Psql;

namespace {

constexpr int kClients = 16;
constexpr int kObjects = 3;  // of each kind: few, so that edits collide
constexpr int kFirstId = 7001;

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int Seconds() {
  if (const char* s = std::getenv("ARRABEL_LOAD_SECONDS"); s && std::atoi(s) > 0) return std::atoi(s);
  return 30;
}

struct Kind {
  const char* table;   // the object
  const char* stamps;  // its stamps
  const char* column;  // the value that every edit counts up
};
constexpr Kind kKinds[] = {{"tblPlate", "tblPlateStats", "Notes"}, {"tblGene", "tblGeneStats", "Comments"}};

struct Held {
  ledgerin::CTimestamp stamp;
  long value = 0;
};

class Client {
 public:
  explicit Client(int number) : random_(static_cast<unsigned>(number) * 7919u) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    connected_ = ledgerin::DbConnect(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", &env, &dbc) == 1;
    env_ = env;
    dbc_ = dbc;
  }
  ~Client() { ledgerin::DbDisconnect(env_, dbc_, nullptr); }

  bool connected() const { return connected_; }

  // Edits until the end; counts its own outcomes.
  void Run(std::chrono::steady_clock::time_point end) {
    while (std::chrono::steady_clock::now() < end) {
      const int kind = static_cast<int>(random_() % 2);
      const int id = kFirstId + static_cast<int>(random_() % kObjects);
      Held& held = held_[{kind, id}];
      if (held.stamp.IsEmpty() && !Read(kind, id, held)) {
        ++errors;
        continue;
      }
      const auto start = std::chrono::steady_clock::now();
      const int outcome = Edit(kind, id, held);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (outcome == ledgerin::kStampOk) {
        ++edits;
        ++mine[{kind, id}];
      } else if (outcome == ledgerin::kStampChanged) {
        ++conflicts;  // the losing side was told: it reads again, as a user refreshes
      } else {
        ++errors;
      }
      if (outcome != ledgerin::kStampOk && !Read(kind, id, held)) ++errors;
      const long next = ledgerin::GetNextIndex(dbc_, "NumGenes", 1, "Cust01");
      if (next > 0)
        ids.push_back(next);
      else
        ++errors;
    }
  }

  long edits = 0, conflicts = 0, errors = 0;
  double longest = 0;
  std::map<std::pair<int, int>, long> mine;
  std::vector<long> ids;

 private:
  bool Exec(const std::string& sql, SQLLEN* rows = nullptr) {
    odbc::Handle st = odbc::AllocStatement(dbc_);
    const SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
    if (rows) SQLRowCount(st.get(), rows);
    return odbc::Succeeded(rc);
  }

  // The object as an editor opens it: its stamp, then its value.
  bool Read(int kind, int id, Held& held) {
    const Kind& k = kKinds[kind];
    const std::string key = std::to_string(id);
    held = {};
    odbc::Handle st = odbc::AllocStatement(dbc_);
    const std::string sql = "SELECT CONVERT(char(24), UpdatedTime, 113) FROM Cust01.dbo." + std::string(k.stamps) +
                            " WHERE NumericID = " + key;
    if (!odbc::Succeeded(odbc::ExecDirect(st.get(), sql)) || !odbc::Succeeded(SQLFetch(st.get()))) return false;
    char text[64] = {};
    SQLLEN ind = 0;
    if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, text, sizeof text, &ind))) return false;
    held.stamp.updatedTime = text;
    st = odbc::AllocStatement(dbc_);
    if (!odbc::Succeeded(ExecDirect(st.get(), "SELECT " + std::string(k.column) + " FROM Cust01.dbo." + k.table +
                                                  " WHERE NumericID = " + key)) ||
        !odbc::Succeeded(SQLFetch(st.get())))
      return false;
    char value[64] = {};
    if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, value, sizeof value, &ind))) return false;
    held.value = std::atol(value);
    return true;
  }

  static SQLRETURN ExecDirect(SQLHSTMT st, const std::string& sql) { return odbc::ExecDirect(st, sql); }

  // One edit in one transaction: the stamp first, then the value.
  int Edit(int kind, int id, Held& held) {
    const Kind& k = kKinds[kind];
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    ledgerin::CTimestamp now;
    int outcome = ledgerin::UpdateTimestamp(dbc_, "Cust01", k.stamps, std::to_string(id), held.stamp, now, 0);
    SQLLEN rows = 0;
    if (outcome == ledgerin::kStampOk &&
        !(Exec("UPDATE Cust01.dbo." + std::string(k.table) + " SET " + k.column + " = '" +
                   std::to_string(held.value + 1) + "' WHERE NumericID = " + std::to_string(id),
               &rows) &&
          rows == 1))
      outcome = ledgerin::kStampDatabaseError;
    const bool commit = outcome == ledgerin::kStampOk && odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT));
    if (!commit) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    if (outcome == ledgerin::kStampOk && !commit) outcome = ledgerin::kStampDatabaseError;
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    if (outcome == ledgerin::kStampOk) {
      held.stamp = now;
      held.value += 1;
    }
    return outcome;
  }

  std::mt19937 random_;
  std::map<std::pair<int, int>, Held> held_;
  bool connected_ = false;
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
};

}  // namespace

TEST(Load, SixteenClientsEditTheSameObjectsWithoutLosingAnEdit) {
  for (const Kind& k : kKinds) {
    for (int i = 0; i < kObjects; ++i) {
      const std::string id = std::to_string(kFirstId + i);
      Sql(std::string("INSERT INTO Cust01.") + k.table + " (NumericID, " + k.column + ") VALUES (" + id + ", '0');" +
          "INSERT INTO Cust01." + k.stamps + " (NumericID, UpdatedBy, UpdatedTime) VALUES (" + id +
          ", 1, '2026-01-01 00:00:00')");
    }
  }
  Sql("UPDATE Cust01.tblMaxValues SET NumGenes = 0");
  ledgerin::SetLogonValues(9, 1, "loader", "Load Test", "P0000000099");

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<Client>(i + 1));
    ASSERT_TRUE(clients.back()->connected()) << ledgerin::LastConnectionError();
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds());
  std::vector<std::thread> threads;
  for (auto& c : clients) threads.emplace_back([&c, end] { c->Run(end); });
  for (std::thread& t : threads) t.join();

  long edits = 0, conflicts = 0, errors = 0;
  double longest = 0;
  std::map<std::pair<int, int>, long> committed;
  std::vector<long> ids;
  for (auto& c : clients) {
    edits += c->edits;
    conflicts += c->conflicts;
    errors += c->errors;
    longest = std::max(longest, c->longest);
    for (const auto& [key, n] : c->mine) committed[key] += n;
    ids.insert(ids.end(), c->ids.begin(), c->ids.end());
  }
  std::printf("%d clients, %d s: %ld edits, %ld stamp conflicts reported, %ld errors, %zu ids; longest edit %.2f s\n",
              kClients, Seconds(), edits, conflicts, errors, ids.size(), longest);

  EXPECT_GT(edits, 0);
  EXPECT_GT(conflicts, 0) << "the clients never collided: the test shows nothing";
  EXPECT_EQ(errors, 0);
  // Every committed edit counted the value up once from what its editor
  // read: a value below the count is an edit lost without its editor told.
  for (int kind = 0; kind < 2; ++kind)
    for (int i = 0; i < kObjects; ++i) {
      const Kind& k = kKinds[kind];
      EXPECT_EQ(Sql(std::string("SELECT ") + k.column + " FROM Cust01." + k.table +
                    " WHERE NumericID = " + std::to_string(kFirstId + i)),
                std::to_string(committed[{kind, kFirstId + i}]))
          << k.table << " " << kFirstId + i;
    }
  std::set<long> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size()) << "an id was given twice";
  if (!ids.empty()) {
    EXPECT_EQ(*unique.begin(), 1);
    EXPECT_EQ(*unique.rbegin(), static_cast<long>(ids.size()));
  }
  // A deadlock the server did not resolve would hold an edit to the end.
  EXPECT_LT(longest, 10.0);
}
