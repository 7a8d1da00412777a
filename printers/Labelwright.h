#pragma once
// Labelwright: barcode labels on a serial label printer (a Unimark 570 or an
// Intermec 3240, detected on the configured COM port), numbered sample
// label runs with their form, and a small label object for objects given by
// number. Callers create the classes by ProgID and call them by name:
//   "Brontel.Labelwright"          queue labels, ask for the printer, print
//   "Brontel.LabelwrightInterface" the "Print Barcode Labels" form
//   "Brontel.BasicLabelwright"     labels for (company, type, number)
// The class factories are registered when the library is loaded; the class
// entries by DllRegisterServer (module "Labelwright").
#include <cstdint>

#include "platform/core/Automation.h"

namespace labelwright {

namespace au = platform::automation;

inline constexpr au::CLSID kLabelwrightClass = au::MakeGuid("{3E1F7B21-6C0A-4D55-9B8E-2A61C0D7E401}");
inline constexpr au::CLSID kLabelwrightInterfaceClass = au::MakeGuid("{3E1F7B22-6C0A-4D55-9B8E-2A61C0D7E401}");
inline constexpr au::CLSID kBasicLabelwrightClass = au::MakeGuid("{3E1F7B23-6C0A-4D55-9B8E-2A61C0D7E401}");
inline constexpr const char* kLabelwrightProgId = "Brontel.Labelwright";
inline constexpr const char* kLabelwrightInterfaceProgId = "Brontel.LabelwrightInterface";
inline constexpr const char* kBasicLabelwrightProgId = "Brontel.BasicLabelwright";

// The machine settings of the label printer (HKEY_LOCAL_MACHINE, REG_DWORD
// values "LabelSize", "COMPort" and "Printer").
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quorvane\\Labelwright";

// Errors that calls by name answer (the automation error of the number).
inline constexpr au::HRESULT kCannotCreateKey = au::Code(0x800A0000u | 1001u);    // "Unable to create the registry key"
inline constexpr au::HRESULT kPortUnavailable = au::Code(0x800A0000u | 8002u);    // the port cannot be opened
inline constexpr au::HRESULT kPortFailed = au::Code(0x800A0000u | 8018u);         // the port failed during a run
inline constexpr au::HRESULT kBarcodeUnavailable = au::Code(0x800A0000u | 453u);  // GenerateBarcode not found

}  // namespace labelwright

// Self-registration of the three classes' entries.
extern "C" std::int32_t LabelwrightRegisterServer();
extern "C" std::int32_t LabelwrightUnregisterServer();
