// The set-up of a laboratory's own server, as scripts/run runs it: a set-up
// that fails says so in one plain line and leaves neither the account file
// nor the server's certificate behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/Testing.h"

namespace fs = std::filesystem;

namespace {

struct FailedSetUp {
  const char* what;
  bool caFile;        // a CA file is named, and exists
  bool reachable;     // the harness's server, or a port where none listens
  const char* database;
  const char* message;
};

}  // namespace

TEST(ServerSetUp, AFailedSetUpSaysSoInOneLineAndKeepsNoAccountFile) {
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  const std::string path = server.binDir + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  const fs::path work = fs::temp_directory_path() / "server-setup-test";
  const FailedSetUp cases[] = {
      {"a CA file that is missing", false, true, "arrabel", "CA certificate"},
      {"a server that cannot be reached", true, false, "arrabel", "cannot be reached as"},
      // The account file is made before the roles fail.
      {"roles that cannot be made", true, true, "Bad-Name", "roles and the database"},
  };
  for (const FailedSetUp& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work);
    const fs::path root = work / "root";
    fs::create_directories(root);
    const fs::path ca = work / "ca.crt";
    if (c.caFile) std::ofstream(ca) << "certificate\n";
    setenv("ARRABEL_PG_SERVER_CA", ca.c_str(), 1);
    std::string output;
    const int rc = arrabel::testing::RunProgram(
        {"bash", (arrabel::testing::SourceDir() / "scripts" / "setup-server").string(), root.string(), "arrabel_x",
         "arrabel_x_owner", c.database, c.reachable ? server.host : "127.0.0.1", c.reachable ? server.port : "1",
         "disable", server.adminUser},
        &output);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(output.rfind("Arrabel: ", 0), 0u) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_FALSE(fs::exists(root / "database-account"));
    EXPECT_FALSE(fs::exists(root / "server-ca.crt"));
  }
  unsetenv("ARRABEL_PG_SERVER_CA");
  fs::remove_all(work);
}
