#pragma once
// The order service's user manager "Brontel.UserManager.1" lies outside the
// system and is reached late-bound by dispatch id only: method 6 turns a
// user id into a user object whose property 4 is a printable name, methods
// 14 and 15 give satellite records. This
// library serves the ProgID with a stand-in until the real one is installed.

#include <cstdint>
#include <string>

#include "platform/core/Automation.h"

namespace receiving::user_manager {

inline constexpr const char* kProgId = "Brontel.UserManager.1";
inline constexpr platform::automation::DISPID kGetUser = 6;
inline constexpr platform::automation::DISPID kUserName = 4;
// The satellite records: a new one (14), a satellite's (15, customer id and
// satellite id); on a record the customer id (1), satellite id (2), name
// (3), reference id (4) and the save (5, 0 for a failure).
inline constexpr platform::automation::DISPID kNewSatellite = 14;
inline constexpr platform::automation::DISPID kGetSatellite = 15;
inline constexpr platform::automation::DISPID kSatelliteCustomer = 1;
inline constexpr platform::automation::DISPID kSatelliteId = 2;
inline constexpr platform::automation::DISPID kSatelliteName = 3;
inline constexpr platform::automation::DISPID kSatelliteReference = 4;
inline constexpr platform::automation::DISPID kSaveSatellite = 5;
inline constexpr const char* kStandInClsid = "{8E4D2B91-0C6A-4B3F-A7E5-1D9C3F60B2A8}";
inline constexpr const char* kCreateFailed = "Trouble creating Online Relvo UserManager object.";

// The name of the order-service user through the component; false when it
// cannot be created (the caller shows kCreateFailed) or gives no user.
bool UserName(std::int32_t userId, std::string& name, bool* created = nullptr);

}  // namespace receiving::user_manager
