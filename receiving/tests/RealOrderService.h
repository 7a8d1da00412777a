#pragma once
// The installation's order service ("Brontel.Relvo.1") as the receiving
// windows meet it in the programs: the Stovrel library loaded by name and
// registered as setup registers it, its settings and login pointing at the
// harness's database, and its tables emptied. Orders, shipments and ship
// plates are written as rows of those tables, so that what the windows read
// and write goes through the real objects.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"

namespace receiving_test {

inline void UseRealOrderService() {
  platform::HMODULE module = platform::LoadLibrary("Stovrel");
  ASSERT_NE(module, nullptr);
  auto* registerServer = platform::GetProcAddressAs<std::int32_t()>(module, "DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  // Registering writes the classes root, which is slow: done again only
  // when a test's stand-in took the order service's name meanwhile.
  static platform::automation::CLSID registered;
  platform::automation::CLSID now;
  if (platform::automation::CLSIDFromProgID("Brontel.Relvo.1", &now) != platform::automation::S_OK ||
      !(now == registered)) {
    ASSERT_EQ(registerServer(), 0);
    ASSERT_EQ(platform::automation::CLSIDFromProgID("Brontel.Relvo.1", &registered), platform::automation::S_OK);
  }
  // The order service's own settings: both of its data sources and its
  // login, as an installation writes them.
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Relvo", 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  platform::RegSetStringValue(key, "DataSource", arrabel::testing::Dsn());
  platform::RegSetStringValue(key, "ExpressDataSource", arrabel::testing::Dsn());
  platform::RegCloseKey(key);
  const std::filesystem::path account = platform::ArrabelRoot() / "order-service-account";
  std::filesystem::create_directories(account.parent_path());
  std::ofstream(account) << arrabel::testing::TheServer().user << "\n\n";
  ::chmod(account.c_str(), 0600);
  Sql("DROP TRIGGER IF EXISTS refuse ON kivrelvo.tblShipPlate; DROP TRIGGER IF EXISTS refuse ON kivrelvo.tblShipProbe;"
      "DELETE FROM kivrelvo.tblTransaction; DELETE FROM kivrelvo.tblTransactionLink; DELETE FROM kivrelvo.tblOrderHyb;"
      "DELETE FROM kivrelvo.tblShipProbe; DELETE FROM kivrelvo.tblShipPlate; DELETE FROM kivrelvo.tblProduct;"
      "DELETE FROM kivrelvo.tblLabels;"
      "UPDATE kivrelvo.tblMaxValues SET NumTransactions = 100, NumShipPlates = 100, NumShipProbes = 100,"
      " NumOrderHybs = 100");
}

// A transaction row of the order service: type 1 sample shipments, 2 plate
// shipments, 11 hybridization orders.
struct OrderRow {
  int id;
  const char* barcode;
  int type;
  int state;
  const char* company = "05";
  int omState = 6;
  int satellite = 0;
  int orderType = 0;
};

// The statement that writes it.
inline std::string TransactionInsert(const OrderRow& t) {
  return "INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode, TransactionType, State, CompanyID, CreatedBy,"
         " DateCreated, Notes, SatelliteID, OrderType, OMState) VALUES (" +
         std::to_string(t.id) + ", '" + t.barcode + "', " + std::to_string(t.type) + ", " + std::to_string(t.state) +
         ", '" + t.company + "', 501, '2026-12-01 09:30:00', 'rush', " + std::to_string(t.satellite) + ", " +
         std::to_string(t.orderType) + ", " + std::to_string(t.omState) + ");";
}
inline void AddTransaction(const OrderRow& t) {
  Sql(TransactionInsert(t));
}

// Inventory plates in the order service: ship plates of a received
// shipment (transaction 90) of customer "05" by lot number, of no quality,
// each with its usage count, in place of those added before; and the same lots at customer "06", which the
// customer's look-ups must never find.
struct InventoryPlate {
  const char* lot;
  const char* barcode;
  const char* name;
  int usage;
};
inline void AddInventory(const std::vector<InventoryPlate>& plates) {
  std::string sql =
      "DELETE FROM kivrelvo.tblShipPlate WHERE TransactionID IN (90, 91);"
      "DELETE FROM kivrelvo.tblTransaction WHERE NumericID IN (90, 91);" +
      TransactionInsert({90, "PS000090", 2, 4}) + TransactionInsert({91, "PS000091", 2, 4, "06"});
  int id = 900;
  for (const InventoryPlate& p : plates) {
    for (const char* transaction : {"90", "91"}) {
      // The other laboratory's plate of the lot has a barcode of its own.
      const std::string barcode = std::string(transaction) == "90" ? p.barcode : "X" + std::string(p.barcode).substr(1);
      sql +=
          "INSERT INTO kivrelvo.tblShipPlate (NumericID, TransactionID, ReferenceID, Name, Barcode, SampleState,"
          " State, NumWells, PCRPrimerID, PlateTypeID, UsageCount) VALUES (" +
          std::to_string(++id) + ", " + transaction + ", '" + p.lot + "', '" + p.name + "', '" + barcode +
          "', 3, 4, 96, -1, 0, " + std::to_string(p.usage) + ");";
    }
  }
  Sql(sql);
}
// A ship plate's usage count as the order service holds it.
inline std::string Usage(const std::string& barcode) {
  return Sql("SELECT UsageCount FROM kivrelvo.tblShipPlate WHERE Barcode = '" + barcode + "'");
}
// Makes the order service refuse to write the ship plate of that barcode
// (none: drops the refusal).
inline void RefuseShipPlateWrites(const char* barcode) {
  Sql("DROP TRIGGER IF EXISTS refuse ON kivrelvo.tblShipPlate");
  if (!barcode) return;
  Sql("CREATE OR REPLACE FUNCTION kivrelvo.refuse_plate() RETURNS trigger AS $$ BEGIN IF NEW.Barcode = '" +
      std::string(barcode) +
      "' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;"
      "CREATE TRIGGER refuse BEFORE UPDATE ON kivrelvo.tblShipPlate FOR EACH ROW EXECUTE FUNCTION"
      " kivrelvo.refuse_plate()");
}

// The order service's barcode of an index, type and company, worked out as
// its documentation does: the index in base 36 on four places, a check
// character of the weighted sum of company, type and number.
inline std::string OrderServiceBarcode(int index, const std::string& type, const std::string& company) {
  std::string number;
  for (int i = 0, n = index; i < 4; ++i, n /= 36)
    number.insert(number.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
  const std::string weighted = company + type + number;
  int sum = 0;
  for (size_t i = 0; i < weighted.size(); ++i) sum += static_cast<unsigned char>(weighted[i]) * static_cast<int>(i + 1);
  const int r = sum % 36;
  return company + type + static_cast<char>(r < 10 ? '0' + r : 'A' + r - 10) + number;
}

}  // namespace receiving_test
