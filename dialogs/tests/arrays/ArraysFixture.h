#pragma once
// The array production database of the arrayer file and array creation
// tests, over the batch tests' database: the data root is "D:\Data" and the
// server path "\\arrabelsrv\share" (both mapped below the test's private
// root), batches get their arraying attributes from SetOrder, and the job
// ticket is the job-ticket library's, with the installation's templates on
// the share.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "dialogs/tests/batches/BatchesFixture.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace arrays_test {

namespace fs = std::filesystem;
namespace au = platform::automation;
using plates_test::Sql;

inline constexpr const char* kRoot = "D:\\Data";
inline constexpr const char* kServer = "\\\\arrabelsrv\\share";

inline fs::path DataFile(const std::string& name) {
  return arrabel::testing::SourceDir() / "dialogs" / "tests" / "data" / "arrays" / name;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

inline std::string Barcode(long batchId) {
  return panelry::Common::BuildBarcode("05", batchId, "4");
}

// Where the system's files of a batch land.
inline fs::path OrderFile(long batchId) {
  return platform::MapPath(std::string(kRoot) + "\\FAB\\" + Barcode(batchId) + ".plt");
}
inline fs::path QueueFile(long batchId) {
  return platform::MapPath(std::string(kServer) + "\\Arrabel\\Automation\\Arrayer\\ReadyToArray\\" + Barcode(batchId) +
                           ".Q");
}
inline fs::path FabFile(const std::string& name) {
  return platform::MapPath(std::string(kRoot) + "\\FAB\\" + name);
}

// The arraying attributes (state 13) of a batch.
inline void SetOrder(long batchId, const std::map<std::string, std::string>& values) {
  ledgerin::OpenConnection();
  for (const auto& [name, value] : values) ledgerin::SetAttributeValue(batchId, "05", 4, 13, name, value);
  ledgerin::CloseConnection();
}

// A batch's plates in print order.
inline void SetBatchPlates(long batchId, const std::vector<int>& plates) {
  std::string sql = "DELETE FROM cust01.tblBatchDtls WHERE BatchID = " + std::to_string(batchId) + ";";
  for (std::size_t i = 0; i < plates.size(); ++i)
    sql += "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (" + std::to_string(batchId) +
           ", " + std::to_string(i + 1) + ", " + std::to_string(plates[i]) + ", 0);";
  Sql(sql);
}

// --- The job-ticket library ---

inline fs::path TemplatesFolder() {
  return platform::MapPath(std::string(kServer) + "\\Arrabel\\Templates");
}

// The installation's templates on the server share, as its script makes them.
inline void InstallTemplates() {
  std::string output;
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"python3", (arrabel::testing::SourceDir() / "scripts" / "ticket-templates").string(),
                 TemplatesFolder().string()},
                &output),
            0)
      << output;
}

// The job-ticket library loaded by name registers its objects, as the
// set-up does, or takes them away.
inline void InstallTicket(bool install) {
  platform::HMODULE ticketry = platform::LoadLibrary("Ticketry");
  ASSERT_NE(ticketry, nullptr);
  auto* server =
      platform::GetProcAddressAs<std::int32_t()>(ticketry, install ? "DllRegisterServer" : "DllUnregisterServer");
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(server(), au::S_OK);
}

// Batches 310 and up with plates, in dialogs of a real MDI area.
class ArraysWindow : public batches_test::BatchesWindow {
 protected:
  void SetUp() override {
    BatchesWindow::SetUp();
    fs::remove_all(platform::MapPath(kRoot));
    fs::remove_all(platform::MapPath(kServer));
    fs::create_directories(platform::MapPath(std::string(kRoot) + "\\FAB"));
    fs::create_directories(platform::MapPath(std::string(kServer) + "\\Arrabel\\Automation\\Arrayer\\ReadyToArray"));
    Sql("DELETE FROM kivconfig.tblObjects WHERE lower(ObjectName) = 'arrabelserver';"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, Location) VALUES (7590, "
        "'arrabelserver', 2, '\\\\arrabelsrv\\share');"
        "DELETE FROM cust01.tblKivStats; DELETE FROM kivproduction.tblKIVProdInfo;"
        "DELETE FROM kivproduction.tblKIVProcessing; UPDATE cust01.tblMaxValues SET NumKivs = 600");
    // The laboratory has its job-ticket object and templates unless a test
    // takes them away.
    InstallTemplates();
    InstallTicket(true);
  }
  void TearDown() override {
    InstallTicket(false);
    BatchesWindow::TearDown();
  }
  void Configure() override {
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", kRoot, arrabel::testing::Dsn().c_str(), 1, 7, &window_, &newFrame_,
                               &destroyFrame_, &setChild_, &setIcon_),
              1);
  }
};

}  // namespace arrays_test
