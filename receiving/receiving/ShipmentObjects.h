#pragma once
// The order-service objects of a shipment (the transaction and its plates or
// sample items), reached late-bound by dispatch id as the receiving bench
// knows them, the user manager that names the requesting user, and the label
// printer, all created by ProgID so that each can be served by another
// component.

#include <string>
#include <vector>

#include "platform/core/Automation.h"

namespace receiving::shipment {

namespace au = platform::automation;

inline constexpr const char* kRelvoProgId = "Brontel.Relvo.1";
inline constexpr const char* kLabelPrinterProgId = "Brontel.Labelwright";

// Dispatch ids of the order service's members.
struct Relvo {
  enum : au::DISPID {
    GetProbeTransaction = 2,
    GenerateBarcode = 4,
    ReserveShipmentLabels = 5,
    GetPlateTransaction = 6,
    FindPlate = 100
  };
};
struct Trans {
  enum : au::DISPID {
    Item = 0,
    State = 102,
    CompanyID = 105,
    DateCreated = 106,
    DateReceived = 107,
    CreatedBy = 109,
    ReceivedBy = 110,
    Save = 117,
    OrderType = 121,
    OMState = 122,
    Count = 202
  };
};
struct Plate {
  enum : au::DISPID {
    Barcode = 1,
    PCRPrimerID = 2,
    State = 3,
    SampleState = 5,
    Name = 6,
    ReferenceID = 7,
    NumWells = 9,
    Update = 10,
    Notes = 13,
    Barcode2 = 15,
    PlateTypeID = 16,
    UsageCount = 17,
    Quality = 18
  };
};
struct Probe {
  enum : au::DISPID {
    Barcode = 1,
    Probe1Name = 2,
    Probe2Name = 3,
    Probe1ReferenceID = 4,
    Probe2ReferenceID = 5,
    Notes = 6,
    NumProbe1 = 7,
    NumProbe2 = 8,
    Probe1Barcode = 9,
    Probe2Barcode = 10,
    SampleState = 11,
    SampleAmount = 12,
    IsNonHuman = 13,
    IsCrossSpecies = 14,
    TreatmentText = 16,
    State = 17,
    Amplification = 20,
    Update = 22
  };
};
// A property read by id; empty when the object lacks it.
au::Variant Get(au::IDispatch* object, au::DISPID id);
std::string GetText(au::IDispatch* object, au::DISPID id);
int GetInt(au::IDispatch* object, au::DISPID id);
au::HRESULT Put(au::IDispatch* object, au::DISPID id, au::Variant value);
// A method called by id with its arguments in call order.
au::HRESULT Call(au::IDispatch* object, au::DISPID id, std::vector<au::Variant> args, au::Variant* result);
// An object's Update (or Save): true only when it answered 1.
bool Saved(au::IDispatch* object, au::DISPID id);

// Item(index) of a transaction (1-based); null when there is none.
au::ComPtr<au::IDispatch> Item(au::IDispatch* trans, int index);
// True when every item from 1 to Count has a state of 4 or more; false at
// the first below 4 or at a missing item.
bool AllHandled(au::IDispatch* trans, au::DISPID itemState);

// The shipment and item states as the bench shows them; others as their number.
std::string StateName(int state);

// The customer database name of an order-service company id; empty when unknown.
std::string CustomerDatabaseName(const std::string& companyId);

// The name of the user who created the order, through the user manager.
// False when the user manager cannot be created (after its warning).
bool RequestingUserName(int createdBy, const char* caption, std::string* name);

// The transaction marked received now, by the logged-on user, and saved.
bool MarkTransactionReceived(au::IDispatch* trans);

// The label printer object; every call on a missing object does nothing.
class LabelPrinter {
 public:
  // Creates the object; false when it cannot be created.
  bool Create();
  bool Exists() const { return static_cast<bool>(object_); }
  bool IsReady();
  void Clear();
  void AddBarcode(const std::string& text, const std::string& note, const std::string& sideNote, int count);
  void AddFormFeed();
  void Print();
  void Release() { object_.Reset(); }

 private:
  au::ComPtr<au::IDispatch> object_;
};

}  // namespace receiving::shipment
