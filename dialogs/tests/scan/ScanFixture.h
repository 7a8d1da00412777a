#pragma once
// The small database and folders of the scanning and analysis tests:
// customer "05" is Cust01; user 7 ("tester", "Test User") holds "Image
// Analysis", user 8 holds nothing; scan types 1 "Dual Channel" and 2
// "Single Cy5" (stored with trailing blanks). The library's data root, scan
// folder and client folder lie below the test's private root.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"

namespace scan_test {

inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::filesystem::path Root() {
  return platform::ArrabelRoot();
}
// The data root as the library keeps it, and the scan folder it derives.
inline std::filesystem::path DataRoot() {
  return Root() / "data" / "cust01";
}
inline std::filesystem::path ScanFolder() {
  return DataRoot() / "SCAN";
}
inline std::filesystem::path ClientFolder() {
  return Root() / "client";
}

inline void SetMachineValue(const std::string& key, const char* name, const std::string& value) {
  platform::HKEY k;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &k),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetStringValue(k, name, value), platform::ERROR_SUCCESS);
  platform::RegCloseKey(k);
}

inline void DeleteMachineValue(const std::string& key, const char* name) {
  platform::HKEY k;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &k) ==
      platform::ERROR_SUCCESS)
    platform::RegDeleteValue(k, name);
}

inline void DeleteMachineKey(const std::string& key) {
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, key);
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, key);
}

// The machine value as stored, or "<missing>".
inline std::string MachineValue(const std::string& key, const char* name) {
  platform::HKEY k;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_READ, &k) != platform::ERROR_SUCCESS)
    return "<missing>";
  std::string value;
  return platform::RegQueryStringValue(k, name, &value) == platform::ERROR_SUCCESS ? value : "<missing>";
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The calls a stand-in program recorded in file: each call's lines, up to
// its "--end--" line.
inline std::vector<std::vector<std::string>> RecordedCalls(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(file);
  std::string line;
  std::vector<std::string> call;
  while (std::getline(in, line)) {
    if (line == "--end--") {
      calls.push_back(call);
      call.clear();
    } else {
      call.push_back(line);
    }
  }
  return calls;
}

// The installation's database account, which the analysis program reads.
inline void WriteDatabaseAccount() {
  const std::filesystem::path account = Root() / "database-account";
  std::filesystem::create_directories(account.parent_path());
  std::ofstream(account) << arrabel::testing::TheServer().user << "\n\n";
  std::filesystem::permissions(account, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The analysis program behind a recorder named as the program, in folder:
// the recorder appends its path, its arguments, one a line, and whether it
// was told to start hidden to record, then becomes the real program, so
// that the exit its starter waits for is the real program's.
inline void InstallAnalysisRecorder(const std::filesystem::path& folder, const std::filesystem::path& record,
                                    const std::string& realProgram) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "Duroviv";
  std::ofstream(program) << "#!/bin/sh\n"
                         << "{ printf '%s\\n' \"$0\" \"$@\" \"hidden=${ARRABEL_START_HIDDEN:-0}\"; echo --end--; } >> '"
                         << record.string() << "'\n"
                         << "exec '" << realProgram << "' \"$@\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";
constexpr const char* kScannerKey = "SOFTWARE\\BRONTEL\\Scanner Configuration";

class ScanDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID = '05' OR NumericID BETWEEN 7620 AND 7629;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
        " (9105, 'Cust01', 1, '05');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7620, 'Image Analysis', 3);"
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID IN (7, 8);"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7620);"
        "DELETE FROM kivproduction.tblScanType;"
        "INSERT INTO kivproduction.tblScanType (ScanTypeID, Name) VALUES (1, 'Dual Channel  '), (2, 'Single Cy5')");
  }
  void SetUp() override {
    std::filesystem::create_directories(ScanFolder());
    std::filesystem::create_directories(ClientFolder());
    SetMachineValue(kSetupKey, "ClientPath", ClientFolder().string());
    DeleteMachineValue(kSetupKey, "ScanPath");
    DeleteMachineKey(kScannerKey);
    Configure(7);
  }
  void TearDown() override { QApplication::processEvents(); }
  void Configure(long userId) {
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", DataRoot().c_str(), arrabel::testing::Dsn().c_str(), 1, userId, &window_,
                               nullptr, nullptr, nullptr, nullptr),
              1);
    ledgerin::ConfigureLedgerin("Cust01", "05", DataRoot().string(), nullptr);
    ledgerin::SetLogonValues(static_cast<int>(userId), 1, userId == 7 ? "tester" : "other",
                             userId == 7 ? "Test User" : "", "");
  }

  QMainWindow window_;
};

}  // namespace scan_test
