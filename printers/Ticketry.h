#pragma once
// The job-ticket objects: a hybridization, an array and a probe job ticket,
// and the printer and invoice placeholders, created by ProgID through the
// automation layer. A ticket takes its data as properties and reports
// failures through its Message property and Boolean results. The
// hybridization and array tickets fill a spreadsheet template (.xlsx): the
// filled workbook is saved under a new name in a private folder below
// ARRABEL_ROOT and opened in the desktop's spreadsheet program. PrintForm
// draws on the default printer, or into the page device's output file.
#include <cstdint>

#include "platform/core/Automation.h"

namespace ticketry {

namespace au = platform::automation;

inline constexpr const char* kHybJobTicketProgId = "Ticketry.HybJobTicket";
inline constexpr const char* kArrayJobTicketProgId = "Ticketry.ArrayJobTicket";
inline constexpr const char* kProbeJobTicketProgId = "Ticketry.ProbeJobTicket";
inline constexpr const char* kPrinterProgId = "Ticketry.Printer";
inline constexpr const char* kInvoiceProgId = "Ticketry.Invoice";

inline constexpr au::CLSID kHybJobTicketClass = au::MakeGuid("{3C0F6E21-8B4A-4D57-9E12-6A1B7C9D0E41}");
inline constexpr au::CLSID kArrayJobTicketClass = au::MakeGuid("{3C0F6E22-8B4A-4D57-9E12-6A1B7C9D0E41}");
inline constexpr au::CLSID kProbeJobTicketClass = au::MakeGuid("{3C0F6E23-8B4A-4D57-9E12-6A1B7C9D0E41}");
inline constexpr au::CLSID kPrinterClass = au::MakeGuid("{3C0F6E24-8B4A-4D57-9E12-6A1B7C9D0E41}");
inline constexpr au::CLSID kInvoiceClass = au::MakeGuid("{3C0F6E25-8B4A-4D57-9E12-6A1B7C9D0E41}");

// Messages of PrintToExcel.
inline constexpr const char* kFilePathNotSet = "File path not set.";
inline constexpr const char* kHybTemplateUnavailable = "Unable to access the LibreOffice Calc workbook template";
inline constexpr const char* kArrayTemplateUnavailable = "Unable to access Excel application or file.";
inline constexpr const char* kBarcodeNotWritten = "Unable to write barcode.";

// Where filled workbooks are saved (below ARRABEL_ROOT).
inline constexpr const char* kWorkbookFolder = "tickets";

// The barcode picture on a filled sheet, in points.
inline constexpr const char* kBarcodePictureName = "Barcode";
inline constexpr double kBarcodeLeft = 1, kBarcodeTop = 35, kBarcodeWidth = 140, kBarcodeHeight = 30;

// Dispatch ids of the hybridization job ticket.
namespace hyb {
inline constexpr au::DISPID kHybType = 0x68030010, kSatelliteName = 0x6803000F, kFilePath = 0x6803000E,
                            kOrderHybNumber = 0x6803000D, kOrderBarcode = 0x6803000C, kMessage = 0x6803000B,
                            kKIVDesign = 0x6803000A, kRequestor = 0x68030009, kKIVBarcode = 0x68030008,
                            kCommitDate = 0x68030007, kPrintDate = 0x68030006, kTechnician = 0x68030005,
                            kCustomerName = 0x68030004, kSpecialInstructions = 0x68030003, kCy5Probe = 0x68030002,
                            kCy3Probe = 0x68030001, kBatchID = 0x68030000, kPrintForm = 0x60030011,
                            kPrintToExcel = 0x60030013;
}

// Dispatch ids of the array job ticket.
namespace array {
inline constexpr au::DISPID kPlateFormat = 0x68030011, kPlateSetBarcode = 0x68030010, kPlateSetName = 0x6803000F,
                            kColSpacing = 0x6803000E, kRowSpacing = 0x6803000D, kRowSubarrays = 0x6803000C,
                            kColSubarrays = 0x6803000B, kTipCols = 0x6803000A, kTipRows = 0x68030009,
                            kNumTips = 0x68030008, kNumPlates = 0x68030007, kNumArrays = 0x68030006,
                            kNotes = 0x68030005, kDesign = 0x68030004, kCustomerDatabase = 0x68030003,
                            kFilePath = 0x68030002, kMessage = 0x68030001, kBatchBarcode = 0x68030000,
                            kPrintToExcel = 0x60030012, kPrintForm = 0x60030014, kAddPlate = 0x60030015,
                            kClear = 0x60030017;
}

// Dispatch ids of the probe job ticket, the printer and the invoice.
namespace probe {
inline constexpr au::DISPID kMessage = 0x68030000, kPrintForm = 0x60030001, kAdd = 0x60030002, kClear = 0x60030004;
}
inline constexpr au::DISPID kShowPrintDialog = 0x60030000;
inline constexpr au::DISPID kInvoicePrintForm = 0x60030000;

}  // namespace ticketry

// Self-registration of the ticket classes' entries (exported from module
// "Ticketry" as DllRegisterServer and DllUnregisterServer).
extern "C" std::int32_t TicketryRegisterServer();
extern "C" std::int32_t TicketryUnregisterServer();
