#pragma once
// The request queue "Ostrevan.Request.1" is a component outside the system,
// reached late-bound by dispatch id only. Until the store transfer provides
// the move, this library serves the ProgID with a stand-in that refuses
// every request with a readable reason.

#include "platform/core/Automation.h"

namespace receiving::request_queue {

// The dispatch ids that the transaction uses.
struct Dispid {
  enum : platform::automation::DISPID {
    Location = 2,
    CustomerID = 3,
    DatabaseName = 4,
    ObjectKind = 6,
    ObjectID = 7,
    Barcode = 8,
    ErrorText = 9,
    Flag11 = 11,
    Flag12 = 12,
    Flag13 = 13,
    Text14 = 14,
    Direction = 16,
    AddRequest = 17,
    Reset = 18,
    AddItem = 19,
    Submit = 22,
  };
};

// The stand-in's class id and the text its property 9 gives.
inline constexpr const char* kStandInClsid = "{6C1E5B2A-4D07-4F55-9A3E-2B7F0C81D4A6}";
inline constexpr const char* kNotInstalledText = "store transfer is not installed";

// A request's property set by dispatch id.
platform::automation::HRESULT Put(platform::automation::IDispatch* request, platform::automation::DISPID id,
                                  platform::automation::Variant value);
// A request's method called by dispatch id without arguments: its answer, 0
// when it gave none, -1 when the call itself failed.
int Call(platform::automation::IDispatch* request, platform::automation::DISPID id);

}  // namespace receiving::request_queue
