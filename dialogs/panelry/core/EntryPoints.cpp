// Exported entry points that open the processing library's dialog, start
// the import library's PCR status import or open the library's own
// configuration dialogs. Each runs in the entry frame, which also checks the
// privilege that the menu item opening it checks: the export can be called
// without the menu.
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/Genes.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "dialogs/panelry/slidegroups/KivGroups.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/Exports.h"

namespace panelry {
namespace {

constexpr const char* kSiteConfiguration = "Site Configuration";

std::string Text(const char* text) {
  return text ? text : "";
}

using ProcessingLaunch = void (*)(const std::string& id, const std::string& barcode, const std::string& name,
                                  QWidget* parent);

// The processing entry points: the launch routine with the copied texts.
int RunProcessingEntry(const char* privilege, ProcessingLaunch launch, const char* id, const char* barcode,
                       const char* name, QWidget* window) {
  struct Arguments {
    ProcessingLaunch launch;
    std::string id, barcode, name;
  } args{launch, Text(id), Text(barcode), Text(name)};
  return RunEntry(
      {true, true, true, privilege}, window,
      [](QWidget* parent, void* context) {
        auto* a = static_cast<Arguments*>(context);
        a->launch(a->id, a->barcode, a->name, parent);
        return 1;
      },
      &args);
}

using SelectionLaunch = int (*)(const std::string& selection);

// The object dialogs' entry points: the launch routine with the copied
// selection (its result is the entry's).
int RunSelectionEntry(const char* selection, QWidget* window, bool defaultParent, SelectionLaunch launch) {
  struct Arguments {
    SelectionLaunch launch;
    std::string selection;
  } args{launch, Text(selection)};
  return RunEntry(
      {true, true, defaultParent, nullptr}, window,
      [](QWidget*, void* context) {
        auto* a = static_cast<Arguments*>(context);
        return a->launch(a->selection);
      },
      &args);
}

}  // namespace
}  // namespace panelry

extern "C" void GathrinPCRStatus() {
  panelry::EntryOptions options;
  options.privilege = "Brontel";
  panelry::RunEntry(
      options, nullptr,
      [](QWidget*, void*) {
        const panelry::Configuration& c = panelry::Config();
        gathrin::DBInfo info;
        std::string dataSource, user;
        info.connect = c.connect;
        info.dataSource = c.dataSource;
        info.user = c.user;
        // The same account the configuration connects with; the password only
        // travels in the record.
        ledgerin::GetConnectionAttributes(dataSource, user, info.password);
        info.database = c.database;
        info.customerId = c.customerId;
        info.dataFolder = c.rootDir;
        return gathrin::ImportPCRStatus(&info);
      },
      nullptr);
}

extern "C" int ProbeProcessingDialog(const char* sampleId, const char* barcode, const char* name, QWidget* window) {
  return panelry::RunProcessingEntry("Probe Processing", &panelry::LaunchProbeProcessingDialog, sampleId, barcode, name,
                                     window);
}

extern "C" int PlateProcessingDialog(const char* plateId, const char* barcode, const char* name, QWidget* window) {
  return panelry::RunProcessingEntry("Plate Processing", &panelry::LaunchPlateProcessingDialog, plateId, barcode, name,
                                     window);
}

// The window is not used: the dialog lives in a host frame.
extern "C" int WebLinkDialog(QWidget* window) {
  return panelry::RunEntry(
      {true, true, false, panelry::kSiteConfiguration}, window,
      [](QWidget*, void*) { return panelry::LaunchModeless(hostrel::WebLinksSlot, ""); }, nullptr);
}

extern "C" int TypesDialog() {
  return panelry::RunEntry(
      {true, true, false, "Edit Classifications"}, nullptr,
      [](QWidget*, void*) { return panelry::LaunchModal<panelry::CObjectTypesDlg>(nullptr); }, nullptr);
}

extern "C" int SortBuilderDialog() {
  return panelry::RunEntry(
      {true, true, false, panelry::kSiteConfiguration}, nullptr,
      [](QWidget*, void*) { return panelry::LaunchModal<panelry::CSortBuilderDlg>(nullptr); }, nullptr);
}

// The window is not used: the dialog lives in a host frame.
extern "C" int PlatesDialog(const char* plateId, QWidget* window) {
  return panelry::RunSelectionEntry(plateId, window, false, &panelry::LaunchPlatesDialog);
}

// The samples dialog does not use its window: it lives in a host frame.
extern "C" int ProbesDialog(const char* sampleIds, QWidget* window) {
  return panelry::RunSelectionEntry(sampleIds, window, false, &panelry::LaunchProbesDialog);
}

extern "C" int ProbeGroupsDialog(const char* groupId, QWidget* window) {
  return panelry::RunSelectionEntry(groupId, window, true, &panelry::LaunchProbeGroupsDialog);
}

extern "C" int ProbeBatchDialog(const char* batchId, QWidget* window) {
  return panelry::RunSelectionEntry(batchId, window, true, &panelry::LaunchProbeBatchDialog);
}

extern "C" int KIVDialog(const char* selection, QWidget* window) {
  return panelry::RunSelectionEntry(selection, window, true, &panelry::LaunchKivDialog);
}

extern "C" int KivGroupsDialog(const char* selection, QWidget* window) {
  return panelry::RunSelectionEntry(selection, window, true, &panelry::LaunchKivGroupsDialog);
}

// The two texts reach a new dialog only; an open one keeps its slide.
extern "C" int ElementsDialog(const char* slideId, const char* barcode, QWidget* window) {
  std::pair<std::string, std::string> args{panelry::Text(slideId), panelry::Text(barcode)};
  return panelry::RunEntry(
      {true, true, true, nullptr}, window,
      [](QWidget*, void* context) {
        auto* a = static_cast<std::pair<std::string, std::string>*>(context);
        return panelry::LaunchElementsDialog(a->first, a->second);
      },
      &args);
}

extern "C" void LaunchKivAdjustmentsDialog(const char* slideId) {
  panelry::LaunchKivAdjustmentsDialog(panelry::Text(slideId));
}

// The window is not used: the dialog lives in a host frame.
extern "C" int KivDesignDialog(const char* designId, QWidget* window) {
  return panelry::RunSelectionEntry(designId, window, false, [](const std::string& id) {
    return panelry::LaunchModeless(hostrel::SlideDesignSlot, id);
  });
}

// The genes dialog does not use its window: it lives in a host frame.
extern "C" int GenesDialog(const char* geneIds, QWidget* window) {
  return panelry::RunSelectionEntry(geneIds, window, false, &panelry::LaunchGenesDialog);
}

extern "C" int GeneGroupsDialog(const char* groupId, QWidget* window) {
  return panelry::RunSelectionEntry(groupId, window, true, &panelry::LaunchGeneGroupsDialog);
}

extern "C" long NewGeneDialog(const char* name, QWidget* window) {
  panelry::CGeneData record;
  record.SetName(panelry::Text(name));
  long id = 0;
  struct Call {
    panelry::CGeneData* record;
    long* id;
  } call{&record, &id};
  panelry::RunEntry(
      {false, true, false, nullptr}, window,
      [](QWidget* parent, void* context) {
        auto* c = static_cast<Call*>(context);
        *c->id = panelry::LaunchNewGeneDialog(*c->record, parent);
        return 1;
      },
      &call);
  return id;
}

extern "C" int CloneSourceDialog() {
  return panelry::RunEntry(
      {false, true, false, nullptr}, nullptr,
      [](QWidget*, void*) {
        panelry::CCloneSourcesDlg dialog(nullptr);
        dialog.DoModal();
        return 1;
      },
      nullptr);
}

extern "C" int ImportSeqTransferFile() {
  return panelry::RunEntry(
      {false, false, false, nullptr}, nullptr,
      [](QWidget*, void*) {
        panelry::CSequenceTransferDlg dialog(2, nullptr);
        return dialog.DoModal();
      },
      nullptr, true);
}

extern "C" int CreateSeqExportFile() {
  return panelry::RunEntry(
      {false, false, false, nullptr}, nullptr,
      [](QWidget*, void*) {
        panelry::CSequenceTransferDlg dialog(1, nullptr);
        return dialog.DoModal();
      },
      nullptr, true);
}

// The modal Arrayer Parameters dialog of the batch; the window is its parent.
extern "C" int ArrayerParametersDialog(const char* batchId, int fixedBatch, QWidget* window) {
  std::pair<std::string, int> args{panelry::Text(batchId), fixedBatch};
  return panelry::RunEntry(
      {true, true, true, nullptr}, window,
      [](QWidget* parent, void* context) {
        auto* a = static_cast<std::pair<std::string, int>*>(context);
        panelry::LaunchModal<panelry::CArrayerParametersDlg>(a->first, a->second, parent);
        return 1;
      },
      &args);
}

extern "C" int LaunchArrayerParametersDialog(const char* batchId, int fixedBatch, QWidget* window) {
  return ArrayerParametersDialog(batchId, fixedBatch, window);
}

// The window is not used: the dialog lives in a host frame.
extern "C" int PlateGroupsDialog(const char* selection, QWidget* window) {
  return panelry::RunSelectionEntry(selection, window, true, [](const std::string& id) {
    return panelry::LaunchModeless(hostrel::PlateGroupsSlot, id);
  });
}

extern "C" int LaunchPlateGroupsDialog(const char* selection, QWidget* window) {
  return PlateGroupsDialog(selection, window);
}

// The window is not used: the dialog lives in a host frame.
extern "C" int PlateListDialog(const char* selection, QWidget* window) {
  return panelry::RunSelectionEntry(selection, window, true, [](const std::string& id) {
    return panelry::LaunchModeless(hostrel::PlateListSlot, id);
  });
}

extern "C" int LaunchPlateListDialog(const char* selection, QWidget* window) {
  return PlateListDialog(selection, window);
}

// Both need the configuration (the connect string, the scan folder) and are
// refused without the imaging right: the list run books and may mark slides
// for export, the set-up writes the machine-wide scanner configuration.
extern "C" int AutoImageAnalysis() {
  return panelry::RunEntry(
      {true, true, false, "Image Analysis"}, nullptr, [](QWidget*, void*) { return panelry::RunAutoImageAnalysis(); },
      nullptr, true);
}

extern "C" int ScannerSetup() {
  return panelry::RunEntry(
      {true, true, false, "Image Analysis"}, nullptr,
      [](QWidget*, void*) { return panelry::LaunchModal<panelry::CScannerSetupDlg>(nullptr, 0); }, nullptr, true);
}

// Presets the count and, for a count other than 0, the size; hands back the
// last plate created (0 and empty when none was).
bool CreateNewPlatesDialog(int& lastId, std::string& lastBarcode, int count, int size, QWidget* parent) {
  panelry::CNewPlatesDlg dialog(parent);
  dialog.SetNumPlates(count);
  if (count != 0) dialog.SetPlateSize(size);
  dialog.DoModal();
  lastId = dialog.LastId();
  lastBarcode = dialog.LastBarcode();
  return true;
}

namespace panelry {
namespace {

const platform::ExportRegistration kExports[] = {
    {"Panelry", "GathrinPCRStatus", platform::Guarded<&GathrinPCRStatus>, 11},
    {"Panelry", "ProbeGroupsDialog", platform::Guarded<&ProbeGroupsDialog>, 8},
    {"Panelry", "ProbeProcessingDialog", platform::Guarded<&ProbeProcessingDialog>, 16},
    {"Panelry", "PlateProcessingDialog", platform::Guarded<&PlateProcessingDialog>, 17},
    // The receiving library takes the id counters from here.
    {"Panelry", "GetNextIndex", platform::Guarded<&ledgerin::GetNextIndex>, 26},
    {"Panelry", "WebLinkDialog", platform::Guarded<&WebLinkDialog>, 28},
    {"Panelry", "CreateNewPlatesDialog", platform::Guarded<&CreateNewPlatesDialog>, 29},
    {"Panelry", "ProbesDialog", platform::Guarded<&ProbesDialog>, 22},
    {"Panelry", "KIVDialog", platform::Guarded<&KIVDialog>, 23},
    {"Panelry", "ElementsDialog", platform::Guarded<&ElementsDialog>, 5},
    {"Panelry", "HybridizationDialog", platform::Guarded<&HybridizationDialog>, 9},
    {"Panelry", "LaunchKivAdjustmentsDialog", platform::Guarded<&LaunchKivAdjustmentsDialog>},
    {"Panelry", "KivGroupsDialog", platform::Guarded<&KivGroupsDialog>, 7},
    {"Panelry", "PlatesDialog", platform::Guarded<&PlatesDialog>, 32},
    {"Panelry", "TypesDialog", platform::Guarded<&TypesDialog>, 35},
    {"Panelry", "SortBuilderDialog", platform::Guarded<&SortBuilderDialog>, 36},
    {"Panelry", "ProbeBatchDialog", platform::Guarded<&ProbeBatchDialog>, 62},
    {"Panelry", "CreatePlateStatusDialog", platform::Guarded<&CreatePlateStatusDialog>, 61},
    {"Panelry", "KivDesignDialog", platform::Guarded<&KivDesignDialog>, 51},
    {"Panelry", "GeneGroupsDialog", platform::Guarded<&GeneGroupsDialog>, 6},
    {"Panelry", "GenesDialog", platform::Guarded<&GenesDialog>, 21},
    {"Panelry", "NewGeneDialog", platform::Guarded<&NewGeneDialog>, 30},
    {"Panelry", "ImportSeqTransferFile", platform::Guarded<&ImportSeqTransferFile>, 38},
    {"Panelry", "CreateSeqExportFile", platform::Guarded<&CreateSeqExportFile>, 39},
    {"Panelry", "CloneSourceDialog", platform::Guarded<&CloneSourceDialog>, 40},
    {"Panelry", "ArrayerParametersDialog", platform::Guarded<&ArrayerParametersDialog>, 2},
    {"Panelry", "LaunchArrayerParametersDialog", platform::Guarded<&LaunchArrayerParametersDialog>},
    {"Panelry", "PlateGroupsDialog", platform::Guarded<&PlateGroupsDialog>, 3},
    {"Panelry", "LaunchPlateGroupsDialog", platform::Guarded<&LaunchPlateGroupsDialog>},
    {"Panelry", "LaunchOrderKivsDialog", platform::Guarded<&LaunchOrderKivsDialog>},
    {"Panelry", "PlateListDialog", platform::Guarded<&PlateListDialog>, 20},
    {"Panelry", "LaunchPlateListDialog", platform::Guarded<&LaunchPlateListDialog>},
    {"Panelry", "AutoImageAnalysis", platform::Guarded<&AutoImageAnalysis>, 31},
    {"Panelry", "ScannerSetup", platform::Guarded<&ScannerSetup>, 50},
    {"Panelry", "ProcessKivDialog", platform::Guarded<&ProcessKivDialog>, 4},
    {"Panelry", "LaunchProcessKivDialog", platform::Guarded<&LaunchProcessKivDialog>},
    {"Panelry", "PrintLabelsDialog", platform::Guarded<&PrintLabelsDialog>, 45},
    {"Panelry", "LaunchPrintLabelsDialog", platform::Guarded<&LaunchPrintLabelsDialog>},
};

}  // namespace
}  // namespace panelry
