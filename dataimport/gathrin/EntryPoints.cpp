// The library's entry points: how the other libraries and the main program
// reach each import and export, registered in the export table by name and,
// where the callers bind them so, by ordinal.

#include <exception>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace {
const char* const kPcrCaption = "PCR Status Import";
const char* const kDictionaryCaption = "Import Annotation Dictionary";
}  // namespace

// Gives 1 after an import that reported success. A cancelled file choice or an import that returns
// zero gives 0, and then no completion message appears, so any explanation has to come from the
// import itself.
int ImportPCRStatus(DBInfo* info) {
  return Guarded(0, [&]() -> int {
    platform::WaitCursor wait;
    const std::string file = ChooseDataFile(info, "*.pcr", "PCR File", "\\Fab\\");
    if (file.empty()) return 0;
    const int all = shared::YesNo("Would you like to import all other PCR files in this directory?", kPcrCaption);
    // An answer other than Yes imports just the chosen file. Yes hands the same path to the folder
    // import, which covers the other PCR files beside it.
    const int imported = all == platform::IDYES ? ImportPCRFolder(info, file) : ImportPCRFile(info, file, 0, nullptr);
    if (!imported) return 0;
    shared::Info("PCR status import is complete.", kPcrCaption);
    return 1;
  });
}

// The engine stays the caller's: it is borrowed for the call and not deleted here. A null engine
// gives 0, the same result the caller sees when the engine itself returns 0.
int ImportGenes(CImportGeneData* engine) {
  return Guarded(0, [&]() -> int { return engine ? engine->ImportGenes() : 0; });
}

// The dialog's own result is dropped, so the caller gets 1 whether the user imported something or
// cancelled.
int ImportExpressionDialog() {
  Guarded(0, [] {
    CExpressionImportDlg dialog;
    return dialog.DoModal();
  });
  return 1;
}

// Has no failure code: it returns 1 or leaves by an exception. The barcodes go straight into the
// caller's vector, which is not cleared here beforehand.
long ImportBarcodes(const std::string& file, std::vector<std::string>& barcodes) {
  // The reader's and the log's exceptions are the caller's to handle, as
  // with the reader's own members.
  CImportFile reader(file.c_str(), 0, 0);
  CImportLog log(file.c_str());
  reader.GetBarcodes(barcodes);
  return 1;
}

int CreateGeneImportWizard(DBInfo* info) {
  return Guarded(0, [&] { return CGeneImportWizard(info).Run(); });
}

// The 0L and the lambda's long return type both match this function's own result type; the other
// entries that return long are written the same way.
long CreatePlateImportDlg(DBInfo* info) {
  return Guarded(0L, [&]() -> long { return RunPlateImportWizard(info); });
}

long GathrinSource(DBInfo* info, const std::string& file) {
  return Guarded(0L, [&]() -> long { return ImportGeneSources(info, file); });
}

long ImportProbeInfoData(DBInfo* info) {
  return Guarded(0L, [&]() -> long { return ImportSampleAnnotations(info); });
}

// Returns nothing, so the user learns the outcome from message boxes alone. A null dictionary name
// is shown as an empty one, and a null table is passed on as an empty string.
void ImportAnnotationDictionary(DBInfo* info, const char* dictionary, const char* table) {
  Guarded(0, [&] {
    const std::string file = ChooseDataFile(info, "*.txt", "Annotation File", "\\Fab\\");
    if (file.empty()) return 0;
    const std::string name = dictionary ? dictionary : "";
    if (shared::YesNo("Import the data from file '" + file + "'\n to the dictionary '" + name + "'?",
                      kDictionaryCaption) != platform::IDYES)
      return 0;
    // 1 for Yes, which adds to the current rows; any other answer gives 0, which asks the load to
    // replace them.
    const int append = shared::YesNo(std::string("Do you want to append the new data to this dictionary or\n") +
                                         "do you want to replace the current data with the new data?\n\n" +
                                         "Yes - Append \nNo  - Delete the current data and import the new data",
                                     kDictionaryCaption) == platform::IDYES;
    // The global connection may be the caller's: close only what was opened here.
    const bool wasOpen = ledgerin::GlobalConnection() != nullptr;
    ledgerin::OpenConnection();
    // Three outcomes are told apart below: 1 means the dictionary was loaded, 0 that the load
    // failed, and any other value that nothing was imported from the file. A change to these
    // results must be carried into the messages.
    const int loaded = ledgerin::BcpIntoTable(table ? table : "", file, "KIVAnnotation", append);
    if (!wasOpen) ledgerin::CloseConnection();
    // The load reports its database failures itself; the user also learns
    // whether the dictionary changed.
    if (loaded == 1)
      shared::Info("The dictionary '" + name + "' was loaded from file '" + file + "'.", kDictionaryCaption);
    else if (loaded == 0)
      shared::Error("The dictionary '" + name + "' could not be loaded. It was left as it was.", kDictionaryCaption);
    else
      shared::Error("Nothing was imported from file '" + file + "'. The dictionary '" + name + "' was left as it was.",
                    kDictionaryCaption);
    // The value means nothing to anyone; the lambda returns 0 on each path because Guarded is
    // given an int to hand back.
    return 0;
  });
}

// A null info is turned away before the dialog is built, since the dialog takes it by reference.
// Only a cancelled dialog gives 0; any other way of closing it counts as 1.
long ImportGeneGroup(DBInfo* info, const char* groupId, const char* groupName) {
  return Guarded(0L, [&]() -> long {
    if (!info) return 0;
    CImportGeneGroupDlg dialog(*info, groupId ? groupId : "", groupName ? groupName : "");
    return dialog.DoModal() == platform::IDCANCEL ? 0 : 1;
  });
}

// The error text is set only when opening or writing raises a CImportFileException. An unsupported
// type, or a WriteFile that returns zero, also gives 0 but leaves the caller's string as it was,
// so the caller should not rely on a text being there.
long ExportArrayLayout(DBInfo* info, EXPORT_DATA_TYPE type, const char* batch, const char* outputFile,
                       std::string& error) {
  return Guarded(0L, [&]() -> long {
    if (type != ARRAY_LAYOUT_FILE) return 0;
    CGalExportFile exporter(info, batch ? batch : "", outputFile ? outputFile : "");
    try {
      exporter.OpenFile();
      return exporter.WriteFile() ? 1 : 0;
    } catch (const CImportFileException& e) {
      error = e.GetString() + "\n";
      return 0;
    }
  });
}

namespace {
// The dialog library binds the PCR status entry by ordinal; the rest are bound by name.
platform::ExportRegistration importPcrStatus("Gathrin", "ImportPCRStatus", platform::Guarded<&ImportPCRStatus>, 1);
// These objects stand at namespace scope, so their constructors register the entries during static
// initialization, with no call needed. Callers look for the quoted name, not the C++ identifier:
// when a function is renamed, its string has to stay.
platform::ExportRegistration importGenes("Gathrin", "ImportGenes", platform::Guarded<&ImportGenes>, 2);
platform::ExportRegistration importExpressionDialog("Gathrin", "ImportExpressionDialog",
                                                    platform::Guarded<&ImportExpressionDialog>, 3);
// Its callers, of this system's own, take the reader's exceptions from it.
platform::ExportRegistration importBarcodes("Gathrin", "ImportBarcodes", &ImportBarcodes);
platform::ExportRegistration createGeneImportWizard("Gathrin", "CreateGeneImportWizard",
                                                    platform::Guarded<&CreateGeneImportWizard>);
platform::ExportRegistration createPlateImportDlg("Gathrin", "CreatePlateImportDlg",
                                                  platform::Guarded<&CreatePlateImportDlg>);
platform::ExportRegistration gathrinSource("Gathrin", "GathrinSource", platform::Guarded<&GathrinSource>);
platform::ExportRegistration importProbeInfoData("Gathrin", "ImportProbeInfoData",
                                                 platform::Guarded<&ImportProbeInfoData>);
platform::ExportRegistration importAnnotationDictionary("Gathrin", "ImportAnnotationDictionary",
                                                        platform::Guarded<&ImportAnnotationDictionary>);
platform::ExportRegistration importGeneGroup("Gathrin", "ImportGeneGroup", platform::Guarded<&ImportGeneGroup>);
platform::ExportRegistration exportArrayLayout("Gathrin", "ExportArrayLayout", platform::Guarded<&ExportArrayLayout>);
// The gene import wizard finds its version 2.3 method here by name.
platform::ExportRegistration importGenFileGenes("Gathrin", "ImportGenFileGenes",
                                                platform::Guarded<&ImportGenFileGenes>);
}  // namespace

}  // namespace gathrin
