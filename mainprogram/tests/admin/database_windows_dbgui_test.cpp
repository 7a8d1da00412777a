// The main program's drop and edit of a customer database as the user meets
// them: the program's own Delete and Edit Customer Database windows, which
// the user cancels; a drop that did not happen raises its numbered error and
// the database stays.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Ledgerin.h"
#include "mainprogram/DataAccess.h"
#include "testing/LedgerinWindowsUi.h"
#include "testing/Testing.h"

namespace {

int ErrorOf(const std::function<void()>& call, std::string* description = nullptr) {
  try {
    call();
  } catch (const tessaly::ArrabelError& e) {
    if (description) *description = e.Description();
    return e.Number();
  }
  return 0;
}

TEST(DatabaseWindows, ADropCancelledInItsWindowRaisesItsErrorAndTheDatabaseStays) {
  // Made with the server administrator's login: the user logged on by an
  // earlier test may not add databases.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().adminUser, "");
  tessaly::ConfigureDatabase(arrabel::testing::Dsn());
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  const long db = ledgerin::AddObject("KeptCust", 1, "KC", "", "test", "1");
  ledgerin::CloseConnection();
  ASSERT_GT(db, 0);
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");

  arrabel::testing::LedgerinWindows windows;
  const arrabel::testing::CustomerWindowAnswer cancel{{}, platform::IDCANCEL};
  std::string why;
  int number = 0;
  arrabel::testing::CustomerWindowSeen seen = arrabel::testing::AnswerCustomerWindow(
      [&] { number = ErrorOf([&] { tessaly::DropDatabase(db); }, &why); }, cancel);
  EXPECT_EQ(seen.title + ": " + seen.name + " " + seen.identifier, "Delete Customer Database: KeptCust KC");
  EXPECT_EQ(number, -10);
  EXPECT_EQ(why, "Unable to delete customer database (NID = " + std::to_string(db) +
                     ").\rPlease verify that the administrator userid and password were correct.");

  seen = arrabel::testing::AnswerCustomerWindow([&] { number = ErrorOf([&] { tessaly::EditDatabase(db); }); }, cancel);
  EXPECT_EQ(seen.title + ": " + seen.name + " " + seen.identifier, "Edit Customer Database: KeptCust KC");
  EXPECT_EQ(number, 0);  // its result is not looked at

  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  EXPECT_EQ(ledgerin::GetObjectID("KeptCust"), db);
  ledgerin::CloseConnection();
}

}  // namespace
