#pragma once
// The outside components of ordering as recording fakes registered under
// their ProgIDs: the job ticket, the request queue and the user manager.
// The world of the order dialogs' tests: designs, batches, arrays and
// samples of customer "05" (Cust01) and of the store, at the workstation's
// location "Lab A" (10).

#include <gtest/gtest.h>

#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Automation.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "receiving/Receiving.h"
#include "receiving/tests/ReceivingFixture.h"
#include "search/seekwell/PlateSearch.h"
#include "testing/TestingUi.h"

namespace receiving_hyb_test {

namespace au = platform::automation;
using receiving_test::Sql;

// Registers a class of this test program under a ProgID.
inline void UseClass(const au::CLSID& clsid, const std::string& progId, au::ClassFactory factory) {
  au::RegisterClassObject(clsid, std::move(factory));
  au::ClassEntries e;
  e.clsid = clsid;
  e.description = progId;
  e.progId = progId;
  e.versionIndependentProgId = "";
  e.curVer = false;
  e.inprocServer = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
}

// Takes a ProgID away again, as on a machine where the component is missing.
inline void DropClass(const au::CLSID& clsid, const std::string& progId) {
  au::ClassEntries e;
  e.clsid = clsid;
  e.progId = progId;
  e.versionIndependentProgId = "";
  ASSERT_EQ(au::UnregisterClassEntries(e), au::S_OK);
  au::RevokeClassObject(clsid);
}

// Records every property put by name and answers PrintToExcel.
class RecordingTicket : public au::Object<au::IDispatch> {
 public:
  static inline std::vector<std::string> log;
  static inline bool fail = false;
  au::HRESULT GetIDsOfNames(const std::string& name, au::DISPID* id) override {
    // The hybridization ticket's members and no others, so that a caller
    // naming one the real ticket lacks fails here as it would there.
    static const char* const kMembers[] = {
        "HybType",   "SatelliteName", "FilePath",     "OrderHybNumber",      "OrderBarcode",
        "Message",   "KIVDesign",     "Requestor",    "KIVBarcode",          "CommitDate",
        "PrintDate", "Technician",    "CustomerName", "SpecialInstructions", "Cy5Probe",
        "Cy3Probe",  "BatchID",       "PrintForm",    "PrintToExcel"};
    if (std::find(std::begin(kMembers), std::end(kMembers), name) == std::end(kMembers)) return au::DISP_E_UNKNOWNNAME;
    auto it = std::find(names().begin(), names().end(), name);
    if (it == names().end()) {
      names().push_back(name);
      it = names().end() - 1;
    }
    *id = static_cast<au::DISPID>(it - names().begin()) + 1;
    return au::S_OK;
  }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    const std::string& name = names().at(static_cast<size_t>(id - 1));
    if (flags == au::DISPATCH_PROPERTYPUT) {
      log.push_back(name + "=" + args.at(0).ToString());
      return au::S_OK;
    }
    if (flags == au::DISPATCH_PROPERTYGET) {
      if (result) *result = au::Variant("Unable to write data.");
      return au::S_OK;
    }
    log.push_back(name);
    if (result) *result = au::Variant(!fail);
    return au::S_OK;
  }

 private:
  static std::vector<std::string>& names() {
    static std::vector<std::string> n;
    return n;
  }
};

// Records the request queue's puts and calls by dispatch id; every call succeeds.
class RecordingQueue : public au::Object<au::IDispatch> {
 public:
  static inline std::vector<std::string> log;
  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    if (flags == au::DISPATCH_PROPERTYPUT) {
      log.push_back(std::to_string(id) + "=" + args.at(0).ToString());
      return au::S_OK;
    }
    if (flags == au::DISPATCH_PROPERTYGET) {
      if (result) *result = au::Variant("");
      return au::S_OK;
    }
    log.push_back("call " + std::to_string(id));
    if (result) *result = au::Variant(std::int32_t{0});
    return au::S_OK;
  }
};

// A user manager with fixed names: method 6 gives a user whose property 4 is the name.
class FixedUsers : public au::Object<au::IDispatch> {
 public:
  class User : public au::Object<au::IDispatch> {
   public:
    explicit User(std::string name) : name_(std::move(name)) {}
    au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
    au::HRESULT Invoke(au::DISPID id, std::uint16_t, std::vector<au::Variant>&, au::Variant* result) override {
      if (id != 4) return au::DISP_E_MEMBERNOTFOUND;
      if (result) *result = au::Variant(name_);
      return au::S_OK;
    }

   private:
    std::string name_;
  };
  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  au::HRESULT Invoke(au::DISPID id, std::uint16_t, std::vector<au::Variant>& args, au::Variant* result) override {
    if (id != 6) return au::DISP_E_MEMBERNOTFOUND;
    const std::int32_t user = args.at(0).ToInt32();
    const std::string name = user == 501 ? "Dr. O'Neil" : "User " + std::to_string(user);
    if (result) *result = au::Variant(au::ComPtr<au::IDispatch>(au::MakeObject<User>(name)));
    return au::S_OK;
  }
};

// Combos as the user sees and clicks them.
inline hostrel::CSSDBCombo* Combo(platform::ui::Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBCombo>(id);
}

// The rows of a combo as the user sees them, one column joined by ",".
inline std::string Column(platform::ui::Dialog& d, int id, int column) {
  hostrel::CSSDBCombo* combo = Combo(d, id);
  std::string out;
  for (long r = 0; r < combo->GetRows(); ++r) out += (r ? "," : "") + combo->CellText(r, column);
  return out;
}

// Opens a combo's list with its arrow and clicks the row whose cell in the
// column shows the text, as the user does.
inline void ChooseByMouse(platform::ui::Dialog& d, int id, const std::string& text, int column) {
  hostrel::CSSDBCombo* combo = Combo(d, id);
  for (long r = 0; r < combo->GetRows(); ++r)
    if (combo->CellText(r, column) == text) {
      EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, static_cast<int>(r), column)) << text;
      return;
    }
  ADD_FAILURE() << text << " is not in combo " << id;
}

// A scanner's text arrives in the combo at once.
inline void Scan(platform::ui::Dialog& d, int id, const std::string& text) {
  hostrel::CSSDBCombo* combo = Combo(d, id);
  combo->SetText(text);
  emit combo->TextChanged();
}

// Answers the sample search that owner opens next: everything is searched,
// the sample of that barcode chosen (none: the search is cancelled), and
// meanwhile runs before OK. *searched tells whether the search came up.
inline void AnswerSampleSearch(platform::ui::Dialog& owner, const char* barcode, bool* searched,
                               std::function<void()> meanwhile = {}) {
  *searched = false;
  panelry_test::OnNextModal(
      [=](platform::ui::Dialog& search) {
        search.ClickItem(seekwell::IDC_SEARCH);
        ASSERT_TRUE(arrabel::testing::PumpUntil(
            [&] { return search.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; }));
        *searched = true;
        auto* grid = search.ItemAs<hostrel::CSSDBGrid>(seekwell::IDC_PROBE_GRID);
        ASSERT_NE(grid, nullptr);
        for (long r = 0; barcode && r < grid->GetRows(); ++r)
          if (hostrel::GetColText(grid, r, 1) == barcode) {
            ASSERT_TRUE(arrabel::testing::ClickCell(*grid, static_cast<int>(r), 1));
          }
        if (meanwhile) meanwhile();
        search.ClickItem(barcode ? platform::IDOK : platform::IDCANCEL);
      },
      &owner);
}

inline constexpr au::CLSID kTicketClass = au::MakeGuid("{5A7C1E02-3D4B-4F61-8A2E-9C0B1D2E3F41}");
inline constexpr au::CLSID kQueueClass = au::MakeGuid("{5A7C1E03-3D4B-4F61-8A2E-9C0B1D2E3F41}");
inline constexpr au::CLSID kUsersClass = au::MakeGuid("{5A7C1E04-3D4B-4F61-8A2E-9C0B1D2E3F41}");

inline void SetLocation(const std::string& name) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  platform::RegSetStringValue(key, "Location", name);
  platform::RegCloseKey(key);
}

// Customer designs 3 "Mouse" (batch type 1) and store design 7 "Human"
// (customer batch type 2 names -7, store batch type 5 names 7). Arrays
// ready to hybridize at "Lab A", grade 1: own 11, 12 (design 3), own 14 and
// 13 (design -7, so listed 13, 14), store 121 and 120 (design 7); own 15 is
// of grade 2, own 16 at another location, store 122 of customer "06".
class HybWorld : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    SetLocation("Lab A");
    UseClass(kTicketClass, "Ticketry.HybJobTicket", au::FactoryOf<RecordingTicket>());
    UseClass(kQueueClass, receiving::kRequestQueueProgId, au::FactoryOf<RecordingQueue>());
    UseClass(kUsersClass, receiving::user_manager::kProgId, au::FactoryOf<FixedUsers>());
    RecordingTicket::log.clear();
    RecordingTicket::fail = false;
    RecordingQueue::log.clear();
    Sql("UPDATE kivconfig.tblObjects SET Class = NULL WHERE BrontelID = '05';"
        "DELETE FROM kivconfig.tblObjects WHERE NumericID IN (1, 9103);"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, Location) VALUES"
        " (1, 'arrabelserver', 3, '\\\\server\\share');"
        "DELETE FROM kivproduction.tblQuality; INSERT INTO kivproduction.tblQuality VALUES"
        " (1, 'Customer', 2, 2), (2, 'Premium', 2, 1), (4, 'Seconds', 2, 3), (5, 'Scrap', 2, 4), (3, 'Other', 2, 5);"
        "DELETE FROM kivproduction.tblHybType; INSERT INTO kivproduction.tblHybType VALUES"
        " (1, 'Standard', 1, 2), (3, 'Dye Swap QC', 1, 3), (4, 'Self QC', 1, 4), (6, 'Research', 1, 5);"
        "DELETE FROM kivproduction.tblLocations; INSERT INTO kivproduction.tblLocations VALUES ('Lab A', 10), "
        "('Lab B', 11);"
        "DELETE FROM kivproduction.tblSatellite; INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, "
        "SatelliteName) VALUES ('05', 3, 'North'), ('05', 4, 'South'), ('06', 9, 'Elsewhere');"
        "DELETE FROM kivproduction.tblStates; INSERT INTO kivproduction.tblStates (StateID, Type, Name) VALUES"
        " (23, 2, 'HYBORDER'), (24, 2, 'RTH'), (6, 2, 'HYB'), (5, 2, 'FAB');"
        "DELETE FROM cust01.tblKivDesign; DELETE FROM kivstore.tblKivDesign;"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name) VALUES (3, '05D00003', 'Mouse');"
        "INSERT INTO kivstore.tblKivDesign (NumericID, Barcode, Name) VALUES (7, '02D00007', 'Human');"
        "DELETE FROM cust01.tblBatchType; DELETE FROM kivstore.tblBatchType;"
        "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Mouse v1', 3), (-2, 'Human v2', -7);"
        "INSERT INTO kivstore.tblBatchType (NumericID, Name, DesignID) VALUES (5, 'Human v2', 7);"
        "DELETE FROM cust01.tblBatch; DELETE FROM kivstore.tblBatch;"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (1, '05B00001', 'Mice', 1),"
        " (2, '05B00002', 'People', -2);"
        "INSERT INTO kivstore.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (5, '02B00005', 'Store', 5);"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Class, FabDate) VALUES"
        " (11, '05K00011', 1, 0, '2026-01-11'), (12, '05K00012', 1, 0, '2026-01-12'),"
        " (13, '05K00013', 2, 0, '2026-01-13'), (14, '05K00014', 2, 0, '2026-01-14'),"
        " (15, '05K00015', 2, 0, '2026-01-15'), (16, '05K00016', 2, 0, '2026-01-16');"
        "INSERT INTO kivstore.tblKIV (NumericID, Barcode, BatchID, Class, FabDate) VALUES"
        " (120, '02K00120', 5, 0, '2026-02-01'), (121, '02K00121', 5, 0, '2026-02-02'),"
        " (122, '02K00122', 5, 0, '2026-02-03');"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, CurState, Quality, Location) VALUES"
        " ('05', 11, '05K00011', 24, 1, 10), ('05', 12, '05K00012', 24, 1, 10), ('05', 14, '05K00014', 24, 1, 10),"
        " ('05', 13, '05K00013', 24, 1, 10), ('05', 15, '05K00015', 24, 2, 10), ('05', 16, '05K00016', 24, 1, 11),"
        " ('02', 121, '02K00121', 24, 1, 10), ('02', 120, '02K00120', 24, 1, 10), ('06', 122, '02K00122', 24, 1, 10);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel, ReferenceID, ProbeTypeID) VALUES"
        " (31, '05P00031', 'Liver', 'CY3', 'R31', 1), (32, '05P00032', 'Brain', 'cy5', 'R32', 1),"
        " (33, '05P00033', 'Kidney', 'Cy7', 'R33', 1), (34, '05P00034', 'Heart', 'Cy3', 'R34', 2);"
        "INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Barcode, Deadline) VALUES"
        " ('05', 31, '05P00031', '2026-12-20'), ('05', 32, '05P00032', '2026-12-22'),"
        " ('05', 34, '05P00034', '2026-12-21')");
  }
  static std::string Orders() {
    return Sql(
        "SELECT string_agg(CustomerID || ':' || KIVID || ':' || Probe1ID || ':' || Probe2ID || ':' || HybTypeID || ':' "
        "|| coalesce(SatelliteID::text, '-') || ':' || coalesce(Contact, '-') || ':' || coalesce(OrderHybID::text, '-')"
        ", ',' ORDER BY KIVID) FROM kivproduction.tblHybridization");
  }
  static std::string State(const char* customer, int id) {
    return Sql("SELECT CurState FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '" + std::string(customer) +
               "' AND NumericID = " + std::to_string(id));
  }
};

}  // namespace receiving_hyb_test
