#pragma once
// Calls into deliverables that are not built yet. Each is bound at run time
// by name through the export table and skipped while its deliverable (or the
// entry point in it) is missing; the table in OpenCalls.cpp is the one list
// of them, kept until each deliverable exists. A typed call refuses an entry
// point of another shape than the list gives, so that no function is called
// with arguments it does not take. The dialog library's own entry points
// stay on the list once built: the main program binds them by name, and the
// list's shape of each is the export's signature.
//
// Besides the table:
//   Image     SetLoginInfo(dataSource, database, user, password, rootDir)
//             -- the element display's login, handed on by ConfigureDialogs.
//   Ledgerin  GetArrabelDirectory -- read here from "ClientPath" until then.
//   Plotwell  EstablishCallback(&callbackVariable) -- the main program's
//             graphing callback, handed over by tessaly::EstablishGraphCallback
//             (mainprogram/Graph.cpp) when the main window loads.
//   Labelwright  the label printer object, created by its ProgID
//             "Brontel.Labelwright" through the automation registry for the
//             label printer defaults (mainprogram/Preferences.cpp), which
//             answer "Unable to create object." while it is not registered.
//             The plates dialog's labels create its interface object
//             "Brontel.LabelwrightInterface" the same way (PlatesDialog.cpp,
//             and the samples dialog through PrintObjectLabel in
//             SamplesDialog.cpp) and say "Unable to open the Barcode Printer
//             Interface" while it is not registered.
//   Relvo     the order service object, created by its ProgID
//             "Brontel.Relvo.1" for the PCR primer values of a new plate
//             (PlateRecords.cpp), which warns "Trouble creating Online Relvo
//             Manager." while it is not registered.
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace transfer {
struct DBInfo;
struct ExportData;
}  // namespace transfer

namespace panelry::open_calls {

// How an entry point is called; the results are ignored by every caller.
enum class Shape {
  None,             // int ()
  NoResult,         // void ()
  Parent,           // int (QWidget* parent)
  SelectionParent,  // int (const char* selection, QWidget* parent)
  Mode,             // int (long mode)
  ModeOut,          // int (long mode, long* out)
  Text,             // int (const char* text)
  TextByte,         // unsigned char (const char* text)
  Transfer,         // long (six texts)
  TransferFlag,     // long (six texts, long flag)
  HostCallback,     // int (HostCallbackProc* callback)
  // int (const char* selection, const char* barcode, QWidget* parent)
  SelectionBarcodeParent,
  // int (const char* selection, const char* barcode, const char* name, QWidget* parent)
  Processing,
  // int (const char* condition, long options, long sort, long value)
  ConditionOptions,
  // int (long mask, long mode)
  TwoModes,
  // int (six texts, long mode, long value)
  GraphLogin,
  // int (long node, long mode, std::string* out, std::string* out)
  NodeTexts,
  WebLinkUrl,   // int (long geneId, long linkId, std::string* url)
  PlateReport,  // int (eleven texts, long falseColour)
  SortNames,    // int (long kind, std::vector<std::string>& names)
  // int (const transfer::DBInfo&, int flag, std::list<transfer::ExportData*>*)
  ExportList,
};

// A host callback of the main program handed to a library: (code, argument)
// to a result.
using HostCallbackProc = std::int32_t (*)(std::int32_t code, std::int32_t argument);

struct OpenCall {
  const char* module;
  const char* name;
  Shape shape;
};

// The list of open calls.
const std::vector<OpenCall>& List();
// The row of module and name; null when the call is not on the list.
const OpenCall* Find(const std::string& module, const std::string& name);
// Whether the module is loaded and exports the name.
bool IsAvailable(const std::string& module, const std::string& name);

// The typed calls: each answers false, calling nothing, while the entry point
// is missing or is listed with another shape. Call serves None and NoResult.
bool Call(const char* module, const char* name);
bool CallWithParent(const char* module, const char* name, QWidget* parent);
bool CallWithSelection(const char* module, const char* name, const std::string& selection, QWidget* parent);
bool CallWithMode(const char* module, const char* name, long mode);
bool CallWithModeOut(const char* module, const char* name, long mode, long* out, int* result = nullptr);
bool CallWithText(const char* module, const char* name, const std::string& text);
bool CallWithHostCallback(const char* module, const char* name, HostCallbackProc callback);

// The connection values of the transfer library's four entry points, in the
// order they are passed.
struct TransferConnection {
  std::string dataSource, database, user, password, databaseId, dataPath;
};
bool CallTransfer(const char* module, const char* name, const TransferConnection& connection,
                  std::optional<long> flag = std::nullopt);

// The calls of the navigator's commands; each hands back the entry point's
// result in *result when given.
bool CallWithSelectionResult(const char* module, const char* name, const std::string& selection, QWidget* parent,
                             int* result);
bool CallWithTextResult(const char* module, const char* name, const std::string& text, int* result);
bool CallWithBarcode(const char* module, const char* name, const std::string& selection, const std::string& barcode,
                     QWidget* parent, int* result = nullptr);
bool CallProcessing(const char* module, const char* name, const std::string& selection, const std::string& barcode,
                    const std::string& objectName, QWidget* parent, int* result = nullptr);
bool CallWithCondition(const char* module, const char* name, const std::string& condition, long options, long sort,
                       long value);
bool CallWithTwoModes(const char* module, const char* name, long mask, long mode);
// The graph's login values, in the order they are passed, then the condition.
struct GraphLogin {
  std::string dataSource, database, user, password, dataPath, condition;
};
bool CallGraphLogin(const char* module, const char* name, const GraphLogin& login, long mode, long value);
bool CallWithNode(const char* module, const char* name, long node, long mode, std::string* first, std::string* second,
                  int* result = nullptr);
// The plate report's slide, in the order its values are passed.
struct PlateReportSlide {
  std::string database, slideId, barcode, exportDate;
  std::string probe1Id, probe1Name, probe1Barcode, probe2Id, probe2Name, probe2Barcode;
  std::string description;
};
bool CallPlateReport(const char* module, const char* name, const PlateReportSlide& slide, long falseColour);

// An entry point of a library bound by name, called with the window to use
// as parent; false while the library or the entry point is missing.
bool CallDialogEntry(const char* module, const char* name, QWidget* parent);

// The element display's URL of a gene's web link (the URL comes in as the
// default site and stays so when the link cannot be read); false, calling
// nothing, while the entry point is missing.
bool CallWebLinkUrl(const char* module, const char* name, long geneId, long linkId, std::string* url);
// The element display's saved sort order names for a kind of query; false,
// calling nothing (names left empty), while the entry point is missing.
bool CallWithSortNames(const char* module, const char* name, long kind, std::vector<std::string>* names);
// The transfer library's export of the listed objects with its connection
// values and flag; false, calling nothing, while the entry point is missing.
bool CallCreateExportFile(const char* module, const char* name, const transfer::DBInfo& info, int flag,
                          std::list<transfer::ExportData*>* objects);
// The hierarchy window of the kinds with its two texts in and out.
// SetLoginInfo of Image; false while Image is not available.
bool SetLoginInfo(const std::string& dataSource, const std::string& database, const std::string& user,
                  const std::string& password, const std::string& rootDir);

}  // namespace panelry::open_calls
