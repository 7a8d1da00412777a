// A second installation's database beside the program's own: its data
// source reaches it and not the program's, the harness's statements go to
// the one named, and a program started with a changed environment sees the
// change while this process keeps its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/Odbc.h"
#include "testing/OtherDatabase.h"
#include "testing/Testing.h"

namespace {

namespace t = arrabel::testing;
namespace odbc = platform::odbc;

// The current database as the data source's connection sees it.
std::string CurrentDatabase(const std::string& dsn) {
  odbc::Handle dbc = t::Connect("DSN=" + dsn + ";UID=" + t::TheServer().user + ";");
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  char name[256] = {};
  SQLLEN length = 0;
  if (odbc::Succeeded(odbc::ExecDirect(st.get(), "SELECT current_database()")) && odbc::Succeeded(SQLFetch(st.get())))
    SQLGetData(st.get(), 1, SQL_C_CHAR, name, sizeof name, &length);
  return name;
}

TEST(OtherDatabase, HasADataSourceOfItsOwnAndKeepsItsRowsApart) {
  std::string name, out;
  ASSERT_EQ(t::CreateOtherDatabase("OtherSite", &name, &out), 0) << out;
  struct Dropper {
    std::string name;
    ~Dropper() { t::DropOtherDatabase(name); }
  } dropper{name};
  EXPECT_NE(name, t::DatabaseName());
  EXPECT_EQ(CurrentDatabase("OtherSite"), name);
  EXPECT_EQ(CurrentDatabase(t::Dsn()), t::DatabaseName());

  // A row written in one is not in the other, whichever was used last.
  ASSERT_EQ(
      t::PsqlIn(name, "CREATE TABLE public.harness_probe (v integer); INSERT INTO public.harness_probe VALUES (42)",
                &out),
      0)
      << out;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(t::Psql("SELECT to_regclass('public.harness_probe') IS NULL", &out), 0) << out;
    EXPECT_EQ(out, "t\n");
    ASSERT_EQ(t::PsqlIn(name, "SELECT v FROM public.harness_probe", &out), 0) << out;
    EXPECT_EQ(out, "42\n");
  }
  // The program's own database through PsqlIn is the program's own.
  ASSERT_EQ(t::PsqlIn(t::DatabaseName(), "SELECT current_database()", &out), 0);
  EXPECT_EQ(out, t::DatabaseName() + "\n");

  // Refused: a name that is no plain word, or the program's own.
  EXPECT_NE(t::CreateOtherDatabase("Other Site;", nullptr, &out), 0);
  EXPECT_NE(t::CreateOtherDatabase(t::Dsn(), nullptr, &out), 0);
}

TEST(OtherDatabase, AProgramGetsTheChangedEnvironment) {
  setenv("ARRABEL_HARNESS_PROBE", "here", 1);
  const auto environment = t::EnvironmentWith({"ARRABEL_HARNESS_PROBE=there", "ARRABEL_HARNESS_ADDED=1"});
  std::string out;
  ASSERT_EQ(
      t::RunProgramWithEnvironment(
          {"sh", "-c", "echo \"$ARRABEL_HARNESS_PROBE $ARRABEL_HARNESS_ADDED\"; test -n \"$PATH\""}, environment, &out),
      0)
      << out;
  EXPECT_EQ(out, "there 1\n");
  EXPECT_STREQ(std::getenv("ARRABEL_HARNESS_PROBE"), "here");
  EXPECT_EQ(std::getenv("ARRABEL_HARNESS_ADDED"), nullptr);
  unsetenv("ARRABEL_HARNESS_PROBE");
}

}  // namespace
