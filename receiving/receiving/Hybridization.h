#pragma once
// Hybridization orders: the record of one order (two samples on one array for
// one customer) with every database operation on it, and the list of orders a
// dialog placed together with the store objects they need moved.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Shared.h"

namespace receiving {

// The store customer, whose objects are copied into a customer's database
// under their negated ids when ordered.
inline constexpr const char* kStoreCustomerId = "02";
inline constexpr const char* kStoreDatabase = "KIVStore";
inline constexpr const char* kProductionDatabase = "KIVProduction";

// Slide production states of ordering.
enum HybState : int { kStateHyb = 6, kStateHybOrder = 23, kStateReadyToHyb = 24 };

// True when the id names the store ("02" without regard to case).
bool IsStoreCustomer(const std::string& customerId);

struct CustomerDatabase {
  std::string CustomerID;
  std::string DatabaseName;
  std::string Location;
  std::int32_t DatabaseID = 0;

  // Stores the id and fills the rest from the configuration database; an
  // unknown customer leaves the name and location empty and the id 0.
  void Fill(const std::string& customerId);
};

class Hybridization {
 public:
  // CancelHybOrder's results.
  enum CancelResult : int { kCancelDone = 0, kCancelNotPossible = -1, kCancelDatabaseError = -2 };

  void SetProbeID(int index, std::int32_t id) { (index == 1 ? Probe1ID : Probe2ID) = id; }
  std::uint8_t GetProbeFromStore(int index) const {
    return index == 1 ? Probe1FromStore : index == 2 ? Probe2FromStore : 0;
  }
  void SetProbeFromStore(int index, std::uint8_t flag) { (index == 1 ? Probe1FromStore : Probe2FromStore) = flag; }
  void SetKivID(std::int32_t id) { KivID = id; }
  void SetOrderHybID(std::int32_t id) { OrderHybID = id; }
  void SetHybTypeID(std::int32_t id) { HybTypeID = id; }
  void SetOrderedBy(std::int32_t id) { OrderedBy = id; }
  void SetSatelliteID(std::int32_t id) { SatelliteID = id; }
  void SetNotes(const std::string& text) { Notes = text; }
  void SetContact(const std::string& text) { Contact = text; }
  void SetOrderedBarcode(const std::string& text) { OrderedBarcode = text; }
  const std::string& GetNotes() const { return Notes; }
  const std::string& GetContact() const { return Contact; }
  const std::string& GetOrderedBarcode() const { return OrderedBarcode; }
  const std::string& GetKivCustomerID() const { return KivCustomer.CustomerID; }
  const std::string& GetProbeCustomerID() const { return ProbeCustomer.CustomerID; }
  void SetKivCustomer(const std::string& customerId) { KivCustomer.Fill(customerId); }
  void SetOrderCustomer(const std::string& customerId) { OrderCustomer.Fill(customerId); }
  void SetProbeCustomer(const std::string& customerId) { ProbeCustomer.Fill(customerId); }

  int ReadHybridization(const std::string& customerId, std::int32_t kivId);
  // Replaces the order row; the delete and the insert commit together.
  int WriteHybridization();
  int DeleteHybridization();
  int UpdateHybridization();
  // Writes the order row and puts the array into HYBORDER; no row stays
  // behind when the array's state cannot be set.
  int OrderHyb();
  int UndoOrderHyb();
  // kCancelDone, kCancelNotPossible (no customer or no connection: nothing
  // changed), kCancelDatabaseError (rolled back, after a message).
  int CancelHybOrder(std::int32_t kivId, int returnToStore);
  // The latest deadline of the two samples as "MM/DD/YYYY"; 1 when found.
  int CalcKIVDeadline(shared::CDatabase& db, std::string& deadline);
  static int UpdateOrderSatellite(const std::string& orderBarcode, std::int32_t satelliteId);
  std::string GetProbeBarcode(std::string& out, shared::CDatabase& db, int index);
  std::string GetKivBarcode(std::string& out, shared::CDatabase& db);
  static std::string GetObjectBarcode(std::string& out, shared::CDatabase& db, const std::string& kind, std::int32_t id,
                                      const std::string& databases);
  int GetProbeInfo(const std::string& databases, int index, std::string& barcode, std::string& name,
                   std::string& referenceId);

  // The ids as the order rows hold them (negated for the store's objects).
  std::int32_t RowKivID() const;
  std::int32_t RowProbeID(int index) const;

  std::int32_t Probe1ID = 0;
  std::int32_t Probe2ID = 0;
  std::uint8_t Probe1FromStore = 0;
  std::uint8_t Probe2FromStore = 0;
  std::int32_t KivID = 0;
  std::int32_t OrderHybID = 0;
  std::int32_t HybTypeID = 1;
  std::int32_t OrderedBy = 0;
  std::string Notes;
  std::string Contact;
  std::string OrderedBarcode;
  std::int32_t SatelliteID = 0;
  CustomerDatabase KivCustomer;
  CustomerDatabase OrderCustomer;
  CustomerDatabase ProbeCustomer;

 private:
  int SetArrayState(int curState, int reqState, bool received);
};

// One store object that an order uses.
struct StoreItem {
  std::string Kind;  // "KIV" or "Probe"
  std::int32_t ID = 0;
  std::string Barcode;
  std::string Location;
  std::string CustomerID;
  std::string DatabaseName;
};

// Kinds compare without regard to case when equal, else by bytes, then ids
// ascending: every "KIV" before every "Probe".
struct StoreItemOrder {
  bool operator()(const StoreItem& a, const StoreItem& b) const;
};

// The request queue that moves store objects into a customer's database.
inline constexpr const char* kRequestQueueProgId = "Ostrevan.Request.1";

class HybOrderTransaction {
 public:
  struct RecordedOrder {
    Hybridization order;
    std::uint8_t arrayFromStore = 0;
  };

  HybOrderTransaction() = default;
  // Undoes orders still recorded (after saying so).
  ~HybOrderTransaction();
  HybOrderTransaction(const HybOrderTransaction&) = delete;
  HybOrderTransaction& operator=(const HybOrderTransaction&) = delete;

  // Places the order and records it with the store objects it uses; an
  // order that fails the store checks is undone again.
  int AddOrder(Hybridization& order, std::uint8_t arrayFromStore);
  int CommitTransaction();
  int UndoTransaction();
  int GetCount() const { return static_cast<int>(orders_.size()); }
  void ClearTransaction();

  const std::vector<std::unique_ptr<RecordedOrder>>& Orders() const { return orders_; }
  const std::set<StoreItem, StoreItemOrder>& StoreItems() const { return items_; }

 private:
  std::vector<std::unique_ptr<RecordedOrder>> orders_;
  std::set<StoreItem, StoreItemOrder> items_;
};

}  // namespace receiving
