#pragma once
// The array production database of the arrayer file and array creation
// tests, over the batch tests' database: the data root is "D:\Data" and the
// server path "\\arrabelsrv\share" (both mapped below the test's private
// root), batches get their arraying attributes from SetOrder, and the label
// printer and job ticket are recording objects under their ProgIDs.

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

// --- Recording automation objects ---

inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The array job ticket: every property put, Clear, AddPlate and PrintToExcel.
class RecordingTicket : public au::DispatchObject<au::IDispatch> {
 public:
  static inline bool prints = true;
  RecordingTicket() {
    int id = 1;
    for (const char* name : {"BatchBarcode", "Design", "CustomerDatabase", "NumPlates", "NumTips", "TipCols", "TipRows",
                             "RowSubarrays", "ColSubarrays", "NumArrays", "PlateSetBarcode", "PlateSetName", "Notes",
                             "ColSpacing", "RowSpacing", "FilePath", "PlateFormat"}) {
      const std::string property = name;
      Members().Property(
          name, id++, [](au::Variant*) { return au::S_OK; },
          [property](const au::Variant& v) {
            Calls().push_back(property + "=" + v.ToString() + (v.Type() == au::VT_I2 ? " (short)" : ""));
            return au::S_OK;
          });
    }
    Members()
        .Method("Clear", 50,
                [](std::vector<au::Variant>&, au::Variant*) {
                  Calls().push_back("Clear");
                  return au::S_OK;
                })
        .Method("AddPlate", 51,
                [](std::vector<au::Variant>& args, au::Variant*) {
                  Calls().push_back("AddPlate|" + (args.empty() ? std::string() : args[0].ToString()));
                  return au::S_OK;
                })
        .Method("PrintToExcel", 52,
                [](std::vector<au::Variant>&, au::Variant* result) {
                  Calls().push_back("PrintToExcel");
                  if (result) *result = au::Variant(prints);
                  return au::S_OK;
                })
        .Property(
            "Message", 53,
            [](au::Variant* v) {
              *v = au::Variant("Unable to write data.");
              return au::S_OK;
            },
            [](const au::Variant&) { return au::S_OK; });
  }
};

inline constexpr au::CLSID kTicketClass = au::MakeGuid("{6A1D2E34-0B4C-4E5F-8A71-9C2B3D4E5F60}");

// Registers (or removes) a recording object under the ProgID.
template <class Fake>
void InstallFake(const au::CLSID& clsid, const char* progId, bool install) {
  au::ClassEntries e;
  e.clsid = clsid;
  e.description = progId;
  e.progId = progId;
  e.versionIndependentProgId = "";
  e.curVer = false;
  if (!install) {
    au::UnregisterClassEntries(e);
    return;
  }
  au::RegisterClassObject(clsid, au::FactoryOf<Fake>());
  e.inprocServer = fs::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
}

inline void InstallTicket(bool install) {
  InstallFake<RecordingTicket>(kTicketClass, "Ticketry.ArrayJobTicket", install);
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
    Calls().clear();
    RecordingTicket::prints = true;
    // The laboratory has its job-ticket object unless a test takes it away.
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
