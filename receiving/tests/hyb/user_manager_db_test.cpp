// The receiving library's user manager, registered by loading the library
// by name as the set-up does and created by its ProgID as the dialogs create
// it.

#include <gtest/gtest.h>

#include <string>

#include "receiving/Receiving.h"
#include "receiving/tests/ReceivingFixture.h"

namespace {

using receiving_test::Sql;

class UserManagerStandIn : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    receiving_test::RegisterLibrary("Receiving");
    Sql("DELETE FROM kivconfig.tblPeople WHERE NumericID IN (601, 602, 603);"
        "INSERT INTO kivconfig.tblPeople (NumericID, LoginName, FName, LName) VALUES"
        " (601, 'ann', 'Ann', 'O''Hara'), (602, 'bo', NULL, 'Bo'), (603, 'cy', ' Cy ', '')");
  }
};

TEST_F(UserManagerStandIn, NamesAPersonOfTheConfigurationOrElseTheSessionsLogin) {
  const struct {
    std::int32_t user;
    const char* name;
  } cases[] = {{601, "Ann O'Hara"}, {602, "Bo"}, {603, "Cy"}, {999, "tester"}};
  for (const auto& c : cases) {
    std::string name = "x";
    bool created = false;
    EXPECT_TRUE(receiving::user_manager::UserName(c.user, name, &created)) << c.user;
    EXPECT_TRUE(created);
    EXPECT_EQ(name, c.name) << c.user;
  }
}

}  // namespace
