/*
 * Calls entry points of other libraries by name at run time, so that this code needs no link to
 * them. A table pairs each module and name with a Shape, and the typed functions pass through
 * Bind, which looks the row up, compares its shape and only then loads the library and fetches the
 * address. A typed function answers true once the entry point has been called, whatever that
 * returned; some copy the returned value into an optional result. SetLoginInfo and IsAvailable go
 * to the platform loader without consulting the table.
 */
#include "dialogs/panelry/core/OpenCalls.h"

#include "platform/core/Exports.h"
#include "transfer/Transfer.h"

namespace panelry::open_calls {
namespace {

// Modules by what they serve: Panelry the object and configuration dialogs,
// processing the laboratory processing, hierarchy the project hierarchy,
// Navigator the navigator window, Receiving the receiving and ordering
// dialogs, Gathrin the data-file import, Transfer the database transfer,
// Quillent the download client, Republishing the satellite republishing,
// Image the element display, Statmoor the outside statistics module.
const std::vector<OpenCall> kList = {
    // The main window's Objects and Tools menus and its list bar.
    {"Panelry", "GenesDialog", Shape::SelectionParent},
    // Built, and kept: the main window's KIVs item reaches it through this row.
    {"Panelry", "KIVDialog", Shape::SelectionParent},
    {"Panelry", "PlatesDialog", Shape::SelectionParent},
    {"Panelry", "ProbesDialog", Shape::SelectionParent},
    {"Panelry", "AnalysisDialog", Shape::Parent},
    {"Panelry", "AnalysisAddCloneID", Shape::Text},
    {"Panelry", "AnalysisAddProbeBarcode", Shape::Text},
    {"processing", "BatchProcessingDialog", Shape::SelectionParent},
    {"processing", "PicogreenDialog", Shape::None},
    {"hierarchy", "ObjectTreeDialog", Shape::ModeOut},
    {"Navigator", "NavigatorDialog", Shape::Parent},
    {"Statmoor", "StatisticsModule", Shape::None},
    {"Image", "DeleteWebBrowser", Shape::None},
    // The main window's element display callback, handed over when it loads.
    {"Image", "EstablishCallback", Shape::HostCallback},
    // The utilities window's buttons.
    {"Panelry", "KivDesignDialog", Shape::SelectionParent},
    {"Panelry", "TypesDialog", Shape::None},
    {"Panelry", "CloneSourceDialog", Shape::None},
    {"Panelry", "ImportSeqTransferFile", Shape::None},
    {"Panelry", "ImportExportDialog", Shape::Mode},
    {"Panelry", "ExportBulkrowDialog", Shape::None},
    {"Panelry", "WebLinkDialog", Shape::Parent},
    {"Panelry", "SortBuilderDialog", Shape::None},
    {"Panelry", "EditSatellites", Shape::None},
    {"Panelry", "AutoImageAnalysis", Shape::None},
    {"Panelry", "ScannerSetup", Shape::None},
    {"Panelry", "CreateSeqExportFile", Shape::None},
    {"Panelry", "GathrinPCRStatus", Shape::NoResult},
    {"processing", "EditStatesDialog", Shape::None},
    {"Gathrin", "ImportExpressionDialog", Shape::None},
    {"Transfer", "ImportTransferFile_VB", Shape::Transfer},
    {"Transfer", "CreateExportFile_VB", Shape::TransferFlag},
    {"Transfer", "SendFile_VB", Shape::Transfer},
    {"Transfer", "LogFileViewer_VB", Shape::Transfer},
    // The export dialog's transfer package of the chosen slides.
    {"Transfer", "CreateExportFile", Shape::ExportList},
    {"Quillent", "DownloadFiles", Shape::Text},
    {"Republishing", "RepublishSatellitePlateAnnotations", Shape::TextByte},
    {"Receiving", "ReceiveProbes", Shape::None},
    {"Receiving", "ReceivePlates", Shape::None},
    {"Receiving", "PrintShippingLabels", Shape::None},
    {"Receiving", "InventoryManagerDialog", Shape::None},
    {"Receiving", "OrderHybridizations", Shape::None},
    {"Receiving", "RedoHybridizations", Shape::None},
    {"Receiving", "ChangeHybOrderDialog", Shape::None},
    {"Receiving", "ManualHybOrderDialog", Shape::None},
    {"Receiving", "QCHybOrderDialog", Shape::None},
    {"Receiving", "PlateSetDialog", Shape::SelectionParent},
    {"Receiving", "CompressPlateSetDialog", Shape::None},
    {"Receiving", "ShipPlateQualityDialog", Shape::None},
    // The Delete Object dialog's View More Information... (besides the
    // object dialogs above).
    {"Panelry", "GeneGroupsDialog", Shape::SelectionParent},
    {"Panelry", "PlateListDialog", Shape::SelectionParent},
    {"Panelry", "ProbeGroupsDialog", Shape::SelectionParent},
    {"Panelry", "KivGroupsDialog", Shape::SelectionParent},
    // The navigator's commands.
    {"Panelry", "ElementsDialog", Shape::SelectionBarcodeParent},
    {"Panelry", "CreatePlateStatusDialog", Shape::Text},
    {"Panelry", "DisplayQCReport", Shape::Text},
    {"Panelry", "PlateProcessingDialog", Shape::Processing},
    {"Panelry", "ProbeProcessingDialog", Shape::Processing},
    {"Image", "InitializeElementDisplay", Shape::ConditionOptions},
    {"Image", "OptimizeElementDisplayQuery", Shape::TwoModes},
    {"Image", "ShowElementDisplay", Shape::Mode},
    {"Image", "LocationDialog", Shape::SelectionParent},
    // The slides dialog's View Plates.
    {"Image", "PlateReport", Shape::PlateReport},
    {"Plotwell", "InitializeGraphDisplay", Shape::GraphLogin},
    {"Plotwell", "OptimizeGraphQuery", Shape::TwoModes},
    {"Plotwell", "ShowGraphDisplay", Shape::None},
    // The query builder's Sort Result By list.
    {"Image", "GetSortOrderStrings", Shape::SortNames},
    {"hierarchy", "HierarchyDialog", Shape::NodeTexts},
    // The slides dialog's Create (the batch text and the window).
    {"Panelry", "ProcessKivDialog", Shape::SelectionParent},
    // The genes dialog's "Browse Web..." ("Hierarchy" is the row above).
    {"Image", "GetWebLinkURL", Shape::WebLinkUrl},
    {"Image", "BrowseWeb", Shape::Text},
};

// Resolves an entry point in three steps, each of which can end in nullptr: the row, its shape,
// then the address. The compiler cannot check that Fn agrees with shape, so whoever adds a call
// must keep that pair in step with the signatures beside the Shape values. Neither module nor name
// may be null, because Find builds a std::string from each.
template <class Fn>
Fn* Bind(const char* module, const char* name, Shape shape) {
  const OpenCall* row = Find(module, name);
  // This comes before the load, so a call that is not listed, or is listed with another shape,
  // never touches the library. Asking for GenesDialog with Shape::Parent ends here, since its row
  // says SelectionParent.
  if (!row || row->shape != shape) return nullptr;
  // The lookup is repeated on every call and no address is cached, so a library that could not be
  // found earlier is tried again next time.
  platform::HMODULE lib = platform::LoadLibrary(module);
  return lib ? platform::GetProcAddressAs<Fn>(lib, name) : nullptr;
}

}  // namespace

// The vector is built during this file's static initialization, so initializers of globals in
// other files must not rely on it.
const std::vector<OpenCall>& List() {
  return kList;
}

// The returned pointer leads into the constant table, which is never changed, so callers may keep
// it and must not delete it.
const OpenCall* Find(const std::string& module, const std::string& name) {
  // Both module names go through ModuleKey, so different spellings with the same key match, while
  // the entry point's name must match exactly. The scan stops at the first match; a second row for
  // the same pair would never be reached.
  for (const OpenCall& row : kList)
    if (platform::ModuleKey(row.module) == platform::ModuleKey(module) && name == row.name) return &row;
  return nullptr;
}

// The table plays no part here, so true does not promise that a typed call will succeed: an export
// that has no row, or has one with another shape, is still refused by Bind.
bool IsAvailable(const std::string& module, const std::string& name) {
  platform::HMODULE lib = platform::LoadLibrary(module);
  return lib && platform::GetProcAddress(lib, name.c_str());
}

// Serves two signatures and picks by the row. GathrinPCRStatus is listed as NoResult and is called
// as void(); TypesDialog is listed as None and is called as int().
bool Call(const char* module, const char* name) {
  const OpenCall* row = Find(module, name);
  if (row && row->shape == Shape::NoResult) {
    auto* fn = Bind<void()>(module, name, Shape::NoResult);
    if (!fn) return false;
    fn();
    return true;
  }
  // A missing row also arrives here; Bind then finds nothing and the answer is false.
  auto* fn = Bind<int()>(module, name, Shape::None);
  if (!fn) return false;
  fn();
  return true;
}

// The url pointer goes through unchanged, with no local taking the place of a null one as
// CallWithModeOut does for its out value. The string keeps what the caller put in it when the
// entry point cannot be bound.
bool CallWebLinkUrl(const char* module, const char* name, long geneId, long linkId, std::string* url) {
  auto* fn = Bind<int(long, long, std::string*)>(module, name, Shape::WebLinkUrl);
  if (!fn) return false;
  fn(geneId, linkId, url);
  return true;
}

// Fits only rows listed as Parent, such as NavigatorDialog; a dialog that also takes a selection
// needs CallWithSelection.
bool CallWithParent(const char* module, const char* name, QWidget* parent) {
  auto* fn = Bind<int(QWidget*)>(module, name, Shape::Parent);
  if (!fn) return false;
  fn(parent);
  return true;
}

// The text pointer leads into the caller's string and is only sure to hold during the call, so an
// entry point that needs the selection later must copy it. The same goes for the texts of the
// other calls below.
bool CallWithSelection(const char* module, const char* name, const std::string& selection, QWidget* parent) {
  auto* fn = Bind<int(const char*, QWidget*)>(module, name, Shape::SelectionParent);
  if (!fn) return false;
  fn(selection.c_str(), parent);
  return true;
}

// The entry point's int is dropped, so true says that the call was made and not that the dialog
// ended well.
bool CallWithMode(const char* module, const char* name, long mode) {
  auto* fn = Bind<int(long)>(module, name, Shape::Mode);
  if (!fn) return false;
  fn(mode);
  return true;
}

// Both outputs are optional. When the entry point cannot be bound, neither *out nor *result is
// written, so callers should give them a starting value.
bool CallWithModeOut(const char* module, const char* name, long mode, long* out, int* result) {
  auto* fn = Bind<int(long, long*)>(module, name, Shape::ModeOut);
  if (!fn) return false;
  long ignored = 0;
  // The entry point gets a usable address even when the caller passes no out; the value then lands
  // in a local and is lost.
  const int r = fn(mode, out ? out : &ignored);
  if (result) *result = r;
  return true;
}

// Chooses between two signatures that differ only in their return type. A function must be called
// through its own type, so the TextByte row cannot share the int version.
bool CallWithText(const char* module, const char* name, const std::string& text) {
  const OpenCall* row = Find(module, name);
  if (row && row->shape == Shape::TextByte) {
    auto* fn = Bind<unsigned char(const char*)>(module, name, Shape::TextByte);
    if (!fn) return false;
    fn(text.c_str());
    return true;
  }
  auto* fn = Bind<int(const char*)>(module, name, Shape::Text);
  if (!fn) return false;
  fn(text.c_str());
  return true;
}

// The library receives the address of a variable, not the function itself. That variable is a
// local and ends with this call, so the address must not be kept.
bool CallWithHostCallback(const char* module, const char* name, HostCallbackProc callback) {
  auto* fn = Bind<int(HostCallbackProc*)>(module, name, Shape::HostCallback);
  if (!fn) return false;
  // The library copies the function out of the variable at this call.
  HostCallbackProc held = callback;
  fn(&held);
  return true;
}

// The presence of flag selects the signature, not its value: a flag of 0 still makes the
// seven-argument call. CreateExportFile_VB is listed as TransferFlag, so calling it without a flag
// is refused, and so is SendFile_VB with one.
bool CallTransfer(const char* module, const char* name, const TransferConnection& c, std::optional<long> flag) {
  using Six = long(const char*, const char*, const char*, const char*, const char*, const char*);
  using Seven = long(const char*, const char*, const char*, const char*, const char*, const char*, long);
  if (flag) {
    auto* fn = Bind<Seven>(module, name, Shape::TransferFlag);
    if (!fn) return false;
    // All six texts have the same type, so a swapped pair would compile without complaint; the
    // order must stay that of TransferConnection.
    fn(c.dataSource.c_str(), c.database.c_str(), c.user.c_str(), c.password.c_str(), c.databaseId.c_str(),
       c.dataPath.c_str(), *flag);
    return true;
  }
  auto* fn = Bind<Six>(module, name, Shape::Transfer);
  if (!fn) return false;
  fn(c.dataSource.c_str(), c.database.c_str(), c.user.c_str(), c.password.c_str(), c.databaseId.c_str(),
     c.dataPath.c_str());
  return true;
}

// Uses the same rows as CallWithSelection, but hands the returned int back. *result stays
// untouched when the answer is false.
bool CallWithSelectionResult(const char* module, const char* name, const std::string& selection, QWidget* parent,
                             int* result) {
  auto* fn = Bind<int(const char*, QWidget*)>(module, name, Shape::SelectionParent);
  if (!fn) return false;
  const int r = fn(selection.c_str(), parent);
  if (result) *result = r;
  return true;
}

// Accepts Text rows only. RepublishSatellitePlateAnnotations, listed as TextByte, is refused here
// although CallWithText can call it.
bool CallWithTextResult(const char* module, const char* name, const std::string& text, int* result) {
  auto* fn = Bind<int(const char*)>(module, name, Shape::Text);
  if (!fn) return false;
  const int r = fn(text.c_str());
  if (result) *result = r;
  return true;
}

// The selection goes first and the barcode second; both are plain texts, so nothing but this order
// tells them apart.
bool CallWithBarcode(const char* module, const char* name, const std::string& selection, const std::string& barcode,
                     QWidget* parent, int* result) {
  auto* fn = Bind<int(const char*, const char*, QWidget*)>(module, name, Shape::SelectionBarcodeParent);
  if (!fn) return false;
  const int r = fn(selection.c_str(), barcode.c_str(), parent);
  if (result) *result = r;
  return true;
}

// Adds the object's name as a third text after the barcode, which is why these rows have a shape
// apart from SelectionBarcodeParent.
bool CallProcessing(const char* module, const char* name, const std::string& selection, const std::string& barcode,
                    const std::string& objectName, QWidget* parent, int* result) {
  auto* fn = Bind<int(const char*, const char*, const char*, QWidget*)>(module, name, Shape::Processing);
  if (!fn) return false;
  const int r = fn(selection.c_str(), barcode.c_str(), objectName.c_str(), parent);
  if (result) *result = r;
  return true;
}

// The three numbers share one type and are told apart by position alone: options, sort, value.
bool CallWithCondition(const char* module, const char* name, const std::string& condition, long options, long sort,
                       long value) {
  auto* fn = Bind<int(const char*, long, long, long)>(module, name, Shape::ConditionOptions);
  if (!fn) return false;
  fn(condition.c_str(), options, sort, value);
  return true;
}

// The mask is passed before the mode; exchanging them would still compile.
bool CallWithTwoModes(const char* module, const char* name, long mask, long mode) {
  auto* fn = Bind<int(long, long)>(module, name, Shape::TwoModes);
  if (!fn) return false;
  fn(mask, mode);
  return true;
}

// Unlike in CallTransfer, the fifth text is the data path and the sixth the condition, so the two
// argument lists are not interchangeable.
bool CallGraphLogin(const char* module, const char* name, const GraphLogin& g, long mode, long value) {
  using Fn = int(const char*, const char*, const char*, const char*, const char*, const char*, long, long);
  auto* fn = Bind<Fn>(module, name, Shape::GraphLogin);
  if (!fn) return false;
  fn(g.dataSource.c_str(), g.database.c_str(), g.user.c_str(), g.password.c_str(), g.dataPath.c_str(),
     g.condition.c_str(), mode, value);
  return true;
}

bool CallWithSortNames(const char* module, const char* name, long kind, std::vector<std::string>* names) {
  // Clearing comes before binding, so a failed call leaves an empty list and not the names of an
  // earlier query.
  if (names) names->clear();
  auto* fn = Bind<int(long, std::vector<std::string>&)>(module, name, Shape::SortNames);
  if (!fn) return false;
  std::vector<std::string> ignored;
  // The parameter is a reference and cannot be null, so a caller without a list gets a throwaway
  // one. The vector itself crosses the library boundary, which requires both sides to be built
  // with the same standard library.
  fn(kind, names ? *names : ignored);
  return true;
}

// The strings are handed over by address, so what the caller puts in them reaches the entry point
// and what it writes there comes back.
bool CallWithNode(const char* module, const char* name, long node, long mode, std::string* first, std::string* second,
                  int* result) {
  auto* fn = Bind<int(long, long, std::string*, std::string*)>(module, name, Shape::NodeTexts);
  if (!fn) return false;
  std::string a, b;
  // A text the caller leaves out is replaced by an empty local, independently of the other one;
  // what is written to it is dropped.
  const int r = fn(node, mode, first ? first : &a, second ? second : &b);
  if (result) *result = r;
  return true;
}

// The eleven texts follow the order of PlateReportSlide's fields, with the three values of probe 1
// before those of probe 2. A new field needs a change in the struct, in Fn, in this call and in
// the export together.
bool CallPlateReport(const char* module, const char* name, const PlateReportSlide& s, long falseColour) {
  using Fn = int(const char*, const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                 const char*, const char*, const char*, long);
  auto* fn = Bind<Fn>(module, name, Shape::PlateReport);
  if (!fn) return false;
  fn(s.database.c_str(), s.slideId.c_str(), s.barcode.c_str(), s.exportDate.c_str(), s.probe1Id.c_str(),
     s.probe1Name.c_str(), s.probe1Barcode.c_str(), s.probe2Id.c_str(), s.probe2Name.c_str(), s.probe2Barcode.c_str(),
     s.description.c_str(), falseColour);
  return true;
}

// The list and the objects it points to are passed on as they are; nothing is copied or freed
// here, so their ownership is a matter between the caller and the library.
bool CallCreateExportFile(const char* module, const char* name, const transfer::DBInfo& info, int flag,
                          std::list<transfer::ExportData*>* objects) {
  auto* fn = Bind<int(const transfer::DBInfo&, int, std::list<transfer::ExportData*>*)>(module, name, Shape::ExportList);
  if (!fn) return false;
  fn(info, flag, objects);
  return true;
}

// Goes through the table as well: an exported dialog without a Parent row answers false.
bool CallDialogEntry(const char* module, const char* name, QWidget* parent) {
  return CallWithParent(module, name, parent);
}

// Image's SetLoginInfo has no row in the table, so Bind would refuse it; the library and the
// address are therefore fetched directly. No shape check protects this call, and Fn must be kept
// equal to the export's signature by hand.
bool SetLoginInfo(const std::string& dataSource, const std::string& database, const std::string& user,
                  const std::string& password, const std::string& rootDir) {
  using Fn = int(const char*, const char*, const char*, const char*, const char*);
  platform::HMODULE image = platform::LoadLibrary("Image");
  Fn* fn = image ? platform::GetProcAddressAs<Fn>(image, "SetLoginInfo") : nullptr;
  if (!fn) return false;
  fn(dataSource.c_str(), database.c_str(), user.c_str(), password.c_str(), rootDir.c_str());
  return true;
}

}  // namespace panelry::open_calls
