#pragma once
// The transfer server's request object "Pellion.Request.1" lies outside the
// system and is driven late-bound by dispatch id only. These are the ids its
// callers use and one way to put, get and call them. Header only, so that a
// library can drive the object without linking Transfer; Transfer serves the
// ProgID with a stand-in that refuses every request (see TransferRegisterServer).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Automation.h"

namespace transfer::pellion {

inline constexpr const char* kProgId = "Pellion.Request.1";
inline constexpr const char* kStandInClsid = "{3B8E61C4-90A2-4C7D-B5E1-6F02A9D47C38}";
inline constexpr const char* kNotInstalledText = "The transfer server's request queue is not installed.";

struct Dispid {
  enum : platform::automation::DISPID {
    CleanupFile = 1,
    DataPath = 2,
    CustomerID = 3,
    DatabaseName = 4,
    Password = 5,
    UserName = 6,
    Encryption = 7,
    QueueStatus = 8,
    FileName = 9,
    ErrorText = 10,
    ServerURL = 12,
    QueueOption = 13,
    AddToQueue = 16,
    Resubmit = 19,
    SendFileRequest = 21,
    SatelliteID = 22,
    ItemType = 24,
    ItemID = 25,
    ItemName = 26,
    IncludeItem = 27,
    Selective = 28,
    BeginItems = 29,
    RequestComplete = 30,
    QCExport = 34,
    AnnotationRequest = 36,
  };
};

// A new request object; null when the ProgID cannot be created.
inline platform::automation::ComPtr<platform::automation::IDispatch> Create() {
  platform::automation::ComPtr<platform::automation::IDispatch> request;
  if (platform::automation::FAILED(platform::automation::CreateObject(kProgId, &request))) request.Reset();
  return request;
}

// Sets a member by dispatch id.
inline platform::automation::HRESULT Put(platform::automation::IDispatch* request, platform::automation::DISPID id,
                                         platform::automation::Variant value) {
  std::vector<platform::automation::Variant> args{std::move(value)};
  return request->Invoke(id, platform::automation::DISPATCH_PROPERTYPUT, args, nullptr);
}

// Reads a member by dispatch id; empty when the read fails.
inline platform::automation::Variant Get(platform::automation::IDispatch* request, platform::automation::DISPID id) {
  std::vector<platform::automation::Variant> args;
  platform::automation::Variant value;
  if (platform::automation::FAILED(request->Invoke(id, platform::automation::DISPATCH_PROPERTYGET, args, &value)))
    return {};
  return value;
}

// Calls a method without arguments: its 32-bit answer, 0 when it gave none,
// -1 when the call itself failed.
inline int Call(platform::automation::IDispatch* request, platform::automation::DISPID id) {
  std::vector<platform::automation::Variant> args;
  platform::automation::Variant result;
  if (platform::automation::FAILED(request->Invoke(id, platform::automation::DISPATCH_METHOD, args, &result)))
    return -1;
  return result.IsEmpty() ? 0 : result.ToInt32();
}

}  // namespace transfer::pellion
