#pragma once
// The world of the order dialogs' tests: designs, batches, arrays and
// samples of customer "05" (Cust01) and of the store, at the workstation's
// location "Lab A" (10). The dialogs meet the system's own libraries as the
// programs do: the job tickets ("Ticketry") and the request queue and user
// manager ("Receiving") loaded by name and registered as the set-up
// registers them. The hybridization templates lie on the server share, and
// each ticket's filled workbook is read back as the spreadsheet program is
// handed it.

#include <gtest/gtest.h>

#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Automation.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "printers/ticketry/Workbook.h"
#include "printers/ticketry/tests/Templates.h"
#include "receiving/Receiving.h"
#include "receiving/tests/AcceptingQueue.h"
#include "receiving/tests/ReceivingFixture.h"
#include "search/seekwell/PlateSearch.h"
#include "testing/TestingUi.h"

namespace receiving_hyb_test {

namespace au = platform::automation;
using receiving_test::AcceptingQueue;
using receiving_test::Sql;
using receiving_test::UseAcceptingQueue;

// Takes the receiving library's user manager away again, as on a machine
// where it is not installed.
inline void DropUserManager() {
  au::ClassEntries e;
  e.clsid = *au::Guid::Parse(receiving::user_manager::kStandInClsid);
  e.progId = receiving::user_manager::kProgId;
  e.versionIndependentProgId = "Brontel.UserManager";
  ASSERT_EQ(au::UnregisterClassEntries(e), au::S_OK);
}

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

// A scanner types the barcode and its end key into the combo's box.
inline void Scan(platform::ui::Dialog& d, int id, const std::string& text) {
  EXPECT_TRUE(arrabel::testing::TypeOver(d, id, text + "\n")) << text;
}

// Answers the sample search that owner opens next: everything is searched,
// the sample of that barcode chosen (none: the search is cancelled), and
// meanwhile runs before OK. *searched tells whether the search came up.
inline void AnswerSampleSearch(platform::ui::Dialog& owner, const char* barcode, bool* searched,
                               std::function<void()> meanwhile = {}) {
  *searched = false;
  panelry_test::OnNextModal(
      [=](platform::ui::Dialog& search) {
        EXPECT_TRUE(arrabel::testing::ClickOn(search, seekwell::IDC_SEARCH));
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
        EXPECT_TRUE(arrabel::testing::ClickOn(search, barcode ? platform::IDOK : platform::IDCANCEL));
      },
      &owner);
}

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
    receiving_test::RegisterLibrary("Ticketry");
    receiving_test::RegisterLibrary("Receiving");
    PutTemplates();
    // The order service's user 501, named by the user manager after the
    // configuration's person of that id.
    Sql("DELETE FROM kivconfig.tblPeople WHERE NumericID = 501;"
        "INSERT INTO kivconfig.tblPeople (NumericID, LoginName, FName, LName) VALUES (501, 'oneil', 'Dr.', 'O''Neil');"
        "UPDATE kivconfig.tblObjects SET Class = NULL WHERE BrontelID = '05';"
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
  void TearDown() override {
    std::filesystem::remove_all(TemplateFolder());
    ReceivingDb::TearDown();
  }

  // Every range the hybridization tickets write, in column B from row 2 on.
  static constexpr const char* kRanges[] = {"KIVBarcode",   "Probe1Barcode",       "Probe2Barcode", "BatchBarcode",
                                            "Customer",     "SpecialInstructions", "Investigator",  "ArrayType",
                                            "OrderBarcode", "HybOrderNumber",      "submitDate",    "Satellite",
                                            "HybType"};
  // The titles in cell A1 that tell the two templates apart.
  static constexpr const char* kHybTemplate = "Hybridization";
  static constexpr const char* kQcTemplate = "QC Hybridization";

  // The dialogs ask for "\Arrabel\Templates\HybTicket.xls" and
  // "...\QCHybTicket.xls" on the share; they lie there under other letter
  // case, as files copied from the old share do.
  static std::filesystem::path TemplateFolder() { return platform::MapPath("\\\\server\\share\\arrabel"); }
  static void PutTemplates() {
    std::filesystem::create_directories(TemplateFolder() / "templates");
    for (const auto& [title, name] : {std::pair{kHybTemplate, "hybticket.xls"}, {kQcTemplate, "QCHYBTICKET.XLS"}}) {
      ticketry::testing::TemplateLayout layout;
      layout.sheetName = "Ticket";
      layout.texts["A1"] = title;
      int row = 2;
      for (const char* range : kRanges) {
        layout.names.emplace_back(range, "$B$" + std::to_string(row));
        layout.texts["A" + std::to_string(row++)] = range;
      }
      layout.texts["B3"] = "old sample";
      const std::filesystem::path made = ticketry::testing::MakeTemplate(layout, "hyb-ticket.xlsx");
      std::filesystem::copy_file(made, TemplateFolder() / "templates" / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // A ticket as the spreadsheet program got it: the template's title, the
  // sheet's name and cell B<row> of each range by name.
  struct Ticket {
    std::string title;
    std::string sheet;
    std::map<std::string, ticketry::CellValue> cells;
  };
  // The number-th workbook handed to the spreadsheet program, from 1.
  Ticket Shown(size_t number) {
    Ticket ticket;
    const auto files = launches_.Files(number);
    EXPECT_GE(files.size(), number);
    if (files.size() < number) return ticket;
    std::string error;
    auto book = ticketry::Workbook::Open(files[number - 1], &error);
    EXPECT_TRUE(book) << error;
    if (!book) return ticket;
    ticket.sheet = book->FirstSheetName();
    const ticketry::CellValue title = book->Cell(*ticketry::ParseCellRef("A1"));
    ticket.title = title.text;
    for (const char* name : kRanges) {
      auto range = book->NamedRange(name);
      EXPECT_TRUE(range && range->size() == 1) << name;
      if (range && !range->empty()) ticket.cells[name] = book->Cell(range->front());
    }
    return ticket;
  }
  // How many workbooks the spreadsheet program was handed so far.
  size_t TicketsShown() const { return launches_.Files(0).size(); }
  // True when no more than that many are handed, waiting a while for one
  // on its way.
  bool NoMoreTicketsThan(size_t shown) const { return launches_.Files(shown + 1).size() == shown; }

  // The number-th ticket is of the template of that title, on a sheet of
  // that name, with those texts by range; submitDate is today's date.
  void ExpectTicket(size_t number, const char* title, const std::map<std::string, std::string>& expected,
                    const std::string& sheetName) {
    SCOPED_TRACE("ticket " + std::to_string(number));
    Ticket ticket = Shown(number);
    EXPECT_EQ(ticket.title, title);
    EXPECT_EQ(ticket.sheet, sheetName);
    for (const auto& [range, text] : expected) {
      EXPECT_EQ(ticket.cells[range].kind, ticketry::CellValue::kText) << range;
      EXPECT_EQ(ticket.cells[range].text, text) << range;
    }
    const double today = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    EXPECT_EQ(ticket.cells["submitDate"].kind, ticketry::CellValue::kNumber);
    EXPECT_TRUE(ticket.cells["submitDate"].date);
    EXPECT_LT(std::abs(ticket.cells["submitDate"].number - today), 1.0);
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

  ticketry::testing::RecordedLaunches launches_;
};

}  // namespace receiving_hyb_test
