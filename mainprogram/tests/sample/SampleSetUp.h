#pragma once
// The sample installation as scripts/run makes it: the sample contents
// loaded into the empty customer database as the owner role, the account
// file and ArrabelSetup with its sample scans, then a user logged on through
// the logon form as the README says, typed. Shared by the tests that start from it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/Ledgerin.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Startup.h"
#include "platform/core/Paths.h"
#include "testing/LogonFormUi.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace sample_setup {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of a query, '|' between columns, without the last line end.
inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Loads the sample laboratory and runs the set-up program with its scans;
// the first and second users get these passwords.
inline void LoadSampleInstallation(const std::string& setupProgram, const std::string& firstLogin,
                                   const std::string& firstPassword, const std::string& secondPassword) {
  namespace fs = std::filesystem;
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  std::string out;
  ASSERT_EQ(arrabel::testing::Psql("SELECT count(*) FROM cust01.tblGene", &out), 0) << out;
  ASSERT_EQ(out.substr(0, out.find_first_of("\r\n")), "0") << "the sample is loaded into an empty database";
  const std::string load = "SET ROLE " + server.ownerRole + ";\nSET search_path = cust01, compat;\nBEGIN;\n" +
                           ReadText(arrabel::testing::SourceDir() / "schema" / "samples" / "Cust01.sql") +
                           "\nCOMMIT;\n";
  ASSERT_EQ(arrabel::testing::Psql(load, &out), 0) << out;

  // The installation's account file and the set-up step.
  const fs::path account = platform::ArrabelRoot() / "database-account";
  fs::create_directories(account.parent_path());
  std::ofstream(account) << server.user << "\n\n";
  fs::permissions(account, fs::perms::owner_read | fs::perms::owner_write);
  setenv("ARRABEL_FIRST_USER_PASSWORD", firstPassword.c_str(), 1);
  setenv("ARRABEL_SECOND_USER_PASSWORD", secondPassword.c_str(), 1);
  const int status =
      arrabel::testing::RunProgram({setupProgram, arrabel::testing::Dsn(), firstLogin, "--sample-scans"}, &out);
  unsetenv("ARRABEL_FIRST_USER_PASSWORD");
  unsetenv("ARRABEL_SECOND_USER_PASSWORD");
  ASSERT_EQ(status, 0) << out << ReadText(platform::ArrabelRoot() / "log" / "duroviv.log");
}

// A user logs on through the main program's logon form; the main window is
// shown afterwards.
inline void LogOn(const std::string& login, const std::string& password) {
  namespace fs = std::filesystem;
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  const fs::path program = platform::TempDirectory() / "sample-program";
  fs::create_directories(program);
  tessaly::InitializeProgram(program.string() + "/", program.string());
  arrabel::testing::TypeIntoLogonForm(arrabel::testing::Dsn(), login, password,
                                      [] { ASSERT_TRUE(tessaly::LogonSequence()); });
  ASSERT_NE(tessaly::GetMainWindow(), nullptr);
  arrabel::testing::PumpUntil([] { return tessaly::GetMainWindow()->isVisible(); });
}

// The user logs off through the main program and another logs on in the
// logon form that follows; the new main window is shown afterwards.
inline void LogOffAndOn(const std::string& login, const std::string& password) {
  arrabel::testing::TypeIntoLogonForm(arrabel::testing::Dsn(), login, password, [] { tessaly::Logout(); });
  ASSERT_TRUE(tessaly::IsLoggedOn()) << login;
  ASSERT_NE(tessaly::GetMainWindow(), nullptr);
  arrabel::testing::PumpUntil([] { return tessaly::GetMainWindow()->isVisible(); });
}

}  // namespace sample_setup
