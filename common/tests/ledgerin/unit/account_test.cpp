// The database account comes from the installation's private account file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"

using namespace ledgerin;

TEST(DatabaseAccount, ReadFromThePrivateAccountFileOnly) {
  const std::string file = (platform::ArrabelRoot() / "database-account").string();
  std::ofstream(file) << "arrabel_app\nse;cret\n";
  ::chmod(file.c_str(), 0644);
  ASSERT_EQ(ConfigureConnection("Arrabel", 0, 0), 1);
  std::string dsn, user, password;
  GetConnectionAttributes(dsn, user, password);
  EXPECT_EQ(dsn, "Arrabel");
  EXPECT_EQ(user, "Arrabel");  // a file others can read is not used
  EXPECT_EQ(password, "");

  ::chmod(file.c_str(), 0600);
  ASSERT_EQ(ConfigureConnection("Arrabel", 0, 0), 1);
  GetConnectionAttributes(dsn, user, password);
  EXPECT_EQ(user, "arrabel_app");
  EXPECT_EQ(password, "se;cret");
  std::string connect;
  GetConnectString(connect);
  EXPECT_EQ(connect, "DSN=Arrabel;UID=arrabel_app;PWD={se;cret}");

  // An account set by the program itself wins.
  SetDatabaseAccount("other", "");
  ASSERT_EQ(ConfigureConnection("Arrabel", 0, 0), 1);
  GetConnectionAttributes(dsn, user, password);
  EXPECT_EQ(user, "other");
}
