#pragma once
// The dialog library's exported functions (module "Panelry") and the types
// they pass. The library is configured once per logon with ConfigureDialogs
// before any object dialog opens. The classes of each area are declared in
// its folder (dialogs/panelry/core/Core.h, plates/Plates.h, ...).
#include <string>
#include <vector>

#include "platform/ui/HostFrames.h"

class QWidget;

extern "C" {
// Keeps the session values, builds the connect string and hands the four
// host operations (each the address of a variable holding the operation) to
// the dialog manager. Always 1.
int ConfigureDialogs(const char* database, const char* customerId, const char* rootDir, const char* dataSource,
                     long companyId, long userId, QWidget* mainWindow, platform::ui::NewFrameProc* newFrame,
                     platform::ui::DestroyFrameProc* destroyFrame, platform::ui::SetChildProc* setChild,
                     platform::ui::SetIconProc* setIcon);
int KillOpenDialogs();
int ResetOpenDialogs();
int GetOpenDlgCount();
int EstablishCallback(long* callback);
}

namespace panelry {

// The library's configuration, read by every dialog of the library.
struct Configuration {
  std::string database;    // owner list for FormatSQL
  std::string customerId;  // two characters
  std::string rootDir;
  std::string dataSource;
  long companyId = 0;
  long userId = 0;
  std::string scanDir;
  std::string user;
  std::string connect;  // "DSN=...;UID=...;PWD=..."
  std::string clientDir;
  QWidget* mdiClient = nullptr;
  bool configured = false;
  long hostCallback = 0;
};
const Configuration& Config();

// The library's help file (the client directory followed by "\Arrabel.hlp")
// and a topic of it, shown by the process's help viewer.
std::string HelpFile();
void ShowHelpTopic(int topic);

// --- Entry points of the processing, import and configuration dialogs ---
//
// Besides these, the database layer's GetNextIndex is exported again under
// this library's name (ordinal 26) for the receiving library.

}  // namespace panelry

extern "C" {
// The import library's PCR status import with the library's connection
// values (the user needs "Brontel").
void GathrinPCRStatus();
// The Processing dialog of the sample or plate whose id the text starts
// with; the barcode and name are not used. 1 (0 when refused).
int ProbeProcessingDialog(const char* sampleId, const char* barcode, const char* name, QWidget* window);
int PlateProcessingDialog(const char* plateId, const char* barcode, const char* name, QWidget* window);
// Opens the Web Links dialog in a host frame, or restores the open one; the
// window is not used. 1 (0 when refused).
int WebLinkDialog(QWidget* window);
// Opens the plates dialog (slot 15) on the plate whose id the text starts
// with, or hands the open one that plate; the window is not used. 1 (0 when
// refused).
int PlatesDialog(const char* plateId, QWidget* window);
// The samples dialog (slot 10) on the sample whose id the text starts with;
// the window is not used. The sample groups (slot 3) and sample batch (slot
// 28) dialogs on the group or batch of that id. 1 (0 when refused).
int ProbesDialog(const char* sampleIds, QWidget* window);
int ProbeGroupsDialog(const char* groupId, QWidget* window);
int ProbeBatchDialog(const char* batchId, QWidget* window);
// The genes dialog (slot 0) on the gene whose id the text starts with (the
// window is not used) and the gene groups dialog (slot 6) on the group of
// that id. 1 (0 when refused).
int GenesDialog(const char* geneIds, QWidget* window);
int GeneGroupsDialog(const char* groupId, QWidget* window);
// New Gene with the name proposed; the new gene's id, or 0.
long NewGeneDialog(const char* name, QWidget* window);
// The modal clone sources dialog; 1.
int CloneSourceDialog();
// The modal sequence transfer dialog importing or exporting; its end code.
// Both run before the library is configured.
int ImportSeqTransferFile();
int CreateSeqExportFile();
// The modal Object Types and Sort Builder dialogs. 1 (0 when refused).
int TypesDialog();
int SortBuilderDialog();
}

// --- Array designs and plate status ---
extern "C" {
// Opens the array design dialog (slot 26) on the design whose id the text
// starts with, or hands the open one that design; the window is not used.
// 1 (0 when refused).
int KivDesignDialog(const char* designId, QWidget* window);
// The modal Plate Status dialog of the plate whose id the text is, without a
// parent window; 0 without a dialog for the text "0", else 1.
int CreatePlateStatusDialog(const char* plateId);
}

// --- Array batches ---
extern "C" {
// The modal Arrayer Parameters dialog of the batch whose id the text is;
// the flag 1 keeps it on that batch. 1 (0 when refused).
int ArrayerParametersDialog(const char* batchId, int fixedBatch, QWidget* window);
int LaunchArrayerParametersDialog(const char* batchId, int fixedBatch, QWidget* window);
// The batches dialog (slot 4) on the batch whose id the text is, or the open
// one brought forward. 1 (0 when refused).
int PlateGroupsDialog(const char* selection, QWidget* window);
int LaunchPlateGroupsDialog(const char* selection, QWidget* window);
// The plate group detail dialog (slot 22) on the batch whose id the text
// is, or the open one handed it. 1 (0 when refused).
int PlateListDialog(const char* selection, QWidget* window);
int LaunchPlateListDialog(const char* selection, QWidget* window);
// The modal Order KIVs dialog of the batch. 1.
int LaunchOrderKivsDialog(const char* batchId, QWidget* parent);
// The modal Create KIVs dialog of the batch whose id the text is (empty:
// the user picks one), without a parent window. 1 once it closes (0 when
// refused).
int ProcessKivDialog(const char* batchId, QWidget* window);
int LaunchProcessKivDialog(const char* batchId, QWidget* window);
// The modal Print Barcodes dialog with the customer name, the object type
// and the barcodes (null: none), without a parent; 1 when its last Print
// printed, else 0.
int PrintLabelsDialog(const char* customerName, const char* objectType, const std::vector<std::string>* barcodes);
int LaunchPrintLabelsDialog(const char* customerName, const char* objectType, const std::vector<std::string>* barcodes);
}

// The modal New Plates dialog with the count preset (and, for a count other
// than 0, the size); the last plate created goes to lastId and lastBarcode.
// Always true.
bool CreateNewPlatesDialog(int& lastId, std::string& lastBarcode, int count, int size, QWidget* parent);

// --- The slide dialogs ---
extern "C" {
// The slides dialog (slot 12) on the slide id, or the open one handed it.
// 1 (0 when refused).
int KIVDialog(const char* selection, QWidget* window);
// The slide elements dialog (slot 7) of the slide; an open one is brought
// forward and keeps its slide. 1 (0 when refused).
int ElementsDialog(const char* slideId, const char* barcode, QWidget* window);
// The slide adjustments dialog (slot 13) on the slide; an open one is only
// brought forward.
void LaunchKivAdjustmentsDialog(const char* slideId);
}

// --- Scanning and image analysis ---
extern "C" {
// Analyses the slides of a list file that the user chooses, with a log;
// the user needs "Image Analysis". 1 when the list was read, else 0.
int AutoImageAnalysis();
// The modal Scanner Setup dialog without parent, editing this machine's
// scanner configuration; the user needs "Image Analysis". Its end code.
int ScannerSetup();
}

// --- Hybridization ---
extern "C" {
// The modal hybridization dialog of the slide (its id and barcode, and the
// batch barcode shown beside them); a warning instead when the id or the
// barcode is blank. 1 (0 when refused).
int HybridizationDialog(const char* slideId, const char* barcode, const char* batchBarcode, QWidget* window);
}

// --- Slide groups ---
extern "C" {
// The slide groups dialog (slot 5) on the group whose id the text is, or the
// open one handed it. 1 (0 when refused).
int KivGroupsDialog(const char* selection, QWidget* window);
}

namespace panelry {

// --- State names and barcodes ---

// The names of states stored as small numbers: the position of a name, from
// 0, is the stored value, so the order of every table is fixed. Each table
// is searched on its own (several share names such as "New" or "Failed").
inline constexpr const char* ElementTypeNames[] = {"Std Element", "Cy3 Control", "Cy5 Control", "Position Control"};
inline constexpr const char* SourceNames[] = {"Dunmere", "Folvane", "Quorvane", "Customer"};
struct ProductionStepCode {
  const char* code;  // the slide state's number as decimal text
  const char* shortName;
};
inline constexpr ProductionStepCode ProductionStepCodes[] = {{"5", "FAB"}, {"24", "RTH"}, {"23", "HYBORDER"},
                                                             {"6", "HYB"}, {"7", "SCAN"}, {"8", "ANALYZE"}};
inline constexpr const char* JobStateNames[] = {"New", "Start", "In Process", "Complete", "Failed"};
inline constexpr const char* PlateSetTypeNames[] = {"Manual Plate Set",
                                                    "Standard Plate Set",
                                                    "Pooled Plate Set",
                                                    "De-Pooled Plate Set",
                                                    "Standard Compressed Plate Set",
                                                    "Pooled Compressed Plate Set",
                                                    "De-Pooled Compressed Plate Set",
                                                    "Replicated Plate Set"};
inline constexpr const char* PlateSetQualityNames[] = {
    "New", "Open", "Incomplete", "Validated_NoControls", "Validated", "Active", "Failed", "Depreciated", "Unavailable"};
inline constexpr const char* ProductionPlateQualityNames[] = {"Pending Review", "Failed", "Passed", "Depreciated"};
inline constexpr const char* ShipPlateQualityNames[] = {"Pending Review", "Not for Production", "Available",
                                                        "Destroyed"};
inline constexpr const char* KivDesignStatusNames[] = {"Pending Review", "Active Verified", "Active Not Verified",
                                                       "Retired"};

// Name look-ups for other libraries: the position of the first entry equal
// to the name (exactly, case counting), and 0 when none is, as for the first
// entry.
extern "C" long GetKivDesignStatusValue(const char* name);
extern "C" long GetProdnPlateQualityValue(const char* name);
extern "C" long GetPlateSetType(const char* name);
extern "C" long GetPlateSetQuality(const char* name);
extern "C" long GetCompressJobStatusValue(const char* name);
extern "C" long GetShipPlateQualityValue(const char* name);
// The short name of a slide production state ("RTH" for 24); empty for a
// state without one.
std::string GetKivStateDisplayString(int state);

// Barcodes: prefix (the customer id), type character, check character and a
// four-character number (0000 to 9999, then base 36 from A000 to ZZZZ).
inline constexpr long kMaxBarcodeNumber = 1223055;
namespace Common {
// The barcode in upper case; empty, after a warning, when the number is
// above kMaxBarcodeNumber (and, without a warning, when it is negative).
std::string BuildBarcode(const std::string& prefix, long number, const std::string& type);
}  // namespace Common
// The barcode of Common::BuildBarcode into out, which holds the prefix plus
// seven bytes; an empty text when the number is out of range.
extern "C" void GenerateBarcode(const char* prefix, long number, const char* type, char* out);
}  // namespace panelry

#include <QPointer>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"

namespace panelry {

// --- The progress window ---

// Control ids of the progress window.
enum : int {
  IDC_PROGRESS_MESSAGE = 1021,
  IDC_PROGRESS_BAR = 1100,
  IDC_PROGRESS_PERCENT = 1101,
};

// The library's own progress window for loops on the user-interface thread.
// It has no Cancel; Advance and SetCaption dispatch pending events. The
// object belongs to the caller (usually a local); Close destroys the window.
class CProgressDlg {
 public:
  // Creates the window (not shown yet) centred over the parent, its bar
  // ranging 0..range (a 16-bit range).
  CProgressDlg(int range, QWidget* parent);
  ~CProgressDlg();
  CProgressDlg(const CProgressDlg&) = delete;
  CProgressDlg& operator=(const CProgressDlg&) = delete;

  // Sets the title and shows the window.
  void SetCaption(const std::string& text);
  void SetMessage(const std::string& text);
  // Moves the bar by step (never beyond the maximum) and shows the percentage.
  void Advance(int step);
  void Close();

  // The window, null once closed.
  platform::ui::Dialog* Window() const;
  int Position() const { return position_; }
  int Maximum() const { return maximum_; }

 private:
  QPointer<platform::ui::Dialog> window_;
  int maximum_ = 0;
  int position_ = 0;
  std::string message_;
  std::string percent_;
};

}  // namespace panelry

// Record services for other libraries (the receiving library). None opens a
// dialog or needs the configuration check.
extern "C" {
// A sample of the customer's database with its production-tracking row and
// order attributes; the new id (its barcode in *barcode), or 0.
long CreateProbe(const char* name, const char* fluorescentLabel, const char* referenceId, const char* notes,
                 int productionState, const char* customerId, const char* shipBarcode, const char* amount,
                 int numberOrdered, std::string* barcode, int nonHuman, int crossSpecies, const char* sampleTreatment,
                 const char* productionNotes, int ampTypeId);
// A plate of the customer's database in one transaction; 1, or 0 with the
// reason in *error.
int CreatePlate(int* plateId, std::string* barcode, std::string* error, int numWells, int plateClass, int plateTypeId,
                const char* referenceId, int recvState, const char* recvDate, const char* customerId,
                const char* extraText, const char* unused1, int primerOrderItem, const char* shipBarcode,
                const char* name, const char* notes, const char* unused2, const char* productionNotes, int quality,
                int usageCount, int plateSrcId, int curGroupId, int copyFromPlateId);
// The part of an inventory lot (or a part by its barcode) into results:
// part barcode, lot barcode, description. 1 when the query ran, found or
// not; 0 when the inventory cannot be read.
int GetMaterialManager(const char* lotBarcode, const char* partBarcode, std::string* results);
// Opens the object's QC report in the PDF reader; always 1.
int DisplayQCReport(const char* objectName);
}
