#pragma once
// Class ids of the automation test classes, shared by the tests and the
// test server and library.

#include "platform/core/Automation.h"

inline constexpr platform::automation::CLSID kCounterClass =
    platform::automation::MakeGuid("{6B1A0C52-2F4E-4C1D-9E55-0A1B2C3D4E5F}");
inline constexpr platform::automation::CLSID kProbeClass =
    platform::automation::MakeGuid("{0C9F4D71-3A2B-4E8C-B1D2-5E6F7A8B9C0D}");
