// The library's exports by name and ordinal. The "_VB" forms take the six
// connection texts in order and leave the seventh empty. Nothing thrown
// inside leaves an export: each is registered through the guard.

#include <cstring>
#include <filesystem>

#include "common/Shared.h"
#include "launch/Launch.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "transfer/Transfer.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/Import.h"
#include "transfer/transfer/RequestDlgs.h"
#include "transfer/transfer/Routines.h"
#include "transfer/transfer/TransferDlg.h"

namespace transfer {

// The application object's help file: "Arrabel.hlp" in the client folder.
std::string TransferHelpFile() {
  std::string client;
  shared::ReadRegValue(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", "ClientPath", client, 1);
  // Without a registered client folder the bare file name is returned, with no path in front of
  // it.
  return client.empty() ? std::string("Arrabel.hlp") : client + "\\Arrabel.hlp";
}

namespace detail_exports {

DBInfo FromTexts(const char* dataSource, const char* database, const char* user, const char* password,
                 const char* customerId, const char* dataPath) {
  // A std::string must not be built from a null pointer, so a null text from the caller becomes an
  // empty one.
  auto text = [](const char* t) { return std::string(t ? t : ""); };
  return DBInfo{text(dataSource), text(database), text(user), text(password), text(customerId), text(dataPath), ""};
}

// Whether the program a command names can be started at all.
bool ProgramFound(const std::string& program) {
  const std::string resolved = platform::ResolveProgram(program);
  std::error_code ec;
  // A name that resolved to a path is tested as it stands; only a bare name is looked up in the
  // folders of PATH.
  if (resolved.find('/') != std::string::npos) return std::filesystem::is_regular_file(resolved, ec);
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  // Walks the folders between the colons. For /usr/bin:/bin the first colon is at 8, so the first
  // folder is /usr/bin; start becomes 9 and the rest, /bin, is the last. An unset PATH gives one
  // pass with an empty folder, which is skipped.
  while (start <= folders.size()) {
    const size_t colon = folders.find(':', start);
    const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / resolved, ec)) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

}  // namespace detail_exports

// The mode decides what the dialog does: export, synchronize or log view. The dialog's own result
// is passed on unchanged, unlike the request dialogs, whose result is reduced to 1 for OK and 0
// for anything else.
int RunTransferDialog(int mode, const DBInfo& info, std::list<ExportData*>* objects) {
  CTransferDlg dialog(mode, info, objects);
  return dialog.DoModal();
}

int CreateExportFile(const DBInfo& info, int flag, std::list<ExportData*>* objects) {
  if (flag != 0) {
    // The switch is global and ExecuteRequest leaves it at 0, so it is turned on again before the
    // dialog runs.
    gbInteractiveMode = 1;
    return RunTransferDialog(kModeExport, info, objects);
  }
  CExportRequestDlg dialog(info);
  return dialog.DoModal() == platform::IDOK ? 1 : 0;
}

int ImportTransferFile(const DBInfo& info) {
  return RunTransferDialog(kModeSynchronize, info, nullptr);
}

int LogFileViewer(const DBInfo& info) {
  return RunTransferDialog(kModeLogView, info, nullptr);
}

int SendFile(const DBInfo& info) {
  CSendFileDlg dialog(info);
  return dialog.DoModal() == platform::IDOK ? 1 : 0;
}

int ChangeTagSettings() {
  return 1;
}

// The unattended export. It answers 1 on success and 0 on failure, with the reason in errorText;
// the output arguments may be null. The slide ids are filled in only after a successful run, so a
// failed call leaves the caller's list as it was.
int ExecuteRequest(const DBInfo* info, int transferId, const char* packagePath, const char* cleanupFile,
                   char* errorText, int errorTextSize, int mode, const char* targetCustomerId, int flags,
                   std::vector<std::string>* exportedSlideIds) {
  // Cleared before the first check, so after a success the caller finds an empty text and not what
  // the buffer held before.
  if (errorText && errorTextSize > 0) errorText[0] = '\0';
  auto fail = [&](const std::string& text) {
    // The size is tested before the cast because a negative int would turn into a huge size_t.
    if (errorText && errorTextSize > 0) CopyToBuffer(text, errorText, static_cast<size_t>(errorTextSize));
    return 0;
  };
  if (mode != 0 && mode != 1) return fail("Invalid Export Request");
  if (!info) return fail("No connection was given.");
  // Set before the engine exists, so that the whole run goes without status windows.
  gbInteractiveMode = 0;
  CTransferExport engine;
  if (!engine.Execute(*info, transferId, packagePath ? packagePath : "", cleanupFile ? cleanupFile : "", mode,
                      targetCustomerId ? targetCustomerId : "", flags))
    return fail(engine.LastError());
  if (exportedSlideIds) engine.GetExportedSlideIDs(*exportedSlideIds);
  return 1;
}

// Answers 1 when Synchronize returns 1 and -1 otherwise, also for a missing connection. Rows that
// could not be applied are found in the log the run writes.
int ImportCabFile(const DBInfo* info, const char* directory, const char* packageFileName) {
  if (!info) return -1;
  const std::string name = packageFileName ? packageFileName : "";
  CTransferImport import;
  import.SetConnection(*info, name);
  int success = 0;
  // The last argument 0 leaves out the question about a backup, which nobody could answer in an
  // unattended import.
  return import.Synchronize(directory ? directory : "", name, success, 0) == 1 ? 1 : -1;
}

int ExtractCabFile(const char* packageFileName, const char* directory, const char* destination) {
  const std::string tool = "CABARC.EXE";
  // The launcher answers 0 both for a tool that did not start and for the
  // tool's success; a tool that cannot start is told apart first.
  if (!detail_exports::ProgramFound(tool)) return -1;
  // Folder and file name are joined as they are, so the directory must end with its separator.
  // Synchronize, in contrast, adds a missing one itself.
  const std::string package = std::string(directory ? directory : "") + (packageFileName ? packageFileName : "");
  const std::string command =
      platform::JoinCommandLine({tool, "-p", "-o", "x", package, destination ? destination : ""});
  return LaunchProgram(command.c_str(), 0, 0, nullptr);
}

}  // namespace transfer

// --- The exported forms ---

namespace {

using transfer::DBInfo;
using transfer::detail_exports::FromTexts;


long CreateExportFile_VB(const char* ds, const char* db, const char* user, const char* pw, const char* id,
                         const char* path, long flag) {
  // The object list is null here, because this form has no argument for it; CreateExportFile is
  // exported on its own for callers that pass one.
  return transfer::CreateExportFile(FromTexts(ds, db, user, pw, id, path), static_cast<int>(flag), nullptr);
}
long ImportTransferFile_VB(const char* ds, const char* db, const char* user, const char* pw, const char* id,
                           const char* path) {
  return transfer::ImportTransferFile(FromTexts(ds, db, user, pw, id, path));
}
long LogFileViewer_VB(const char* ds, const char* db, const char* user, const char* pw, const char* id,
                      const char* path) {
  return transfer::LogFileViewer(FromTexts(ds, db, user, pw, id, path));
}
long SendFile_VB(const char* ds, const char* db, const char* user, const char* pw, const char* id, const char* path) {
  return transfer::SendFile(FromTexts(ds, db, user, pw, id, path));
}
int ImportCabFile_VB(const char* ds, const char* db, const char* user, const char* pw, const char* id,
                     const char* path, const char* directory, const char* packageFileName) {
  // ImportCabFile takes a pointer, so the connection needs a named object that lives until the
  // call returns.
  const DBInfo info = FromTexts(ds, db, user, pw, id, path);
  return transfer::ImportCabFile(&info, directory, packageFileName);
}
int GetNextTransferIDAndFilePathExport(DBInfo info, const char* satellite, char* fileName, char* path) {
  return transfer::GetNextTransferIDAndFilePath(std::move(info), satellite, fileName, path);
}

}  // namespace

namespace transfer {
namespace {

// Callers may bind by name or by the number at the end, so an entry keeps its number and a new
// export takes the next free one. ImportCabFile and ExtractCabFile are registered with -1, the
// value they also return themselves on failure, because 0 is no failure value of theirs.
const platform::ExportRegistration kExports[] = {
    {"Transfer", "CreateExportFile_VB", platform::Guarded<&CreateExportFile_VB>, 1},
    {"Transfer", "ImportTransferFile_VB", platform::Guarded<&ImportTransferFile_VB>, 2},
    {"Transfer", "ChangeTagSettings", platform::Guarded<&ChangeTagSettings>, 3},
    {"Transfer", "LogFileViewer_VB", platform::Guarded<&LogFileViewer_VB>, 4},
    {"Transfer", "ExecuteRequest", platform::Guarded<&ExecuteRequest>, 5},
    {"Transfer", "SendFile_VB", platform::Guarded<&SendFile_VB>, 6},
    {"Transfer", "ImportCabFile", platform::Guarded<&ImportCabFile, -1>, 7},
    {"Transfer", "ExtractCabFile", platform::Guarded<&ExtractCabFile, -1>, 8},
    {"Transfer", "GetNextTransferIDAndFilePath", platform::Guarded<&GetNextTransferIDAndFilePathExport, -1>, 9},
    {"Transfer", "AddSelectiveExportObject", platform::Guarded<&AddSelectiveExportObject>, 10},
    {"Transfer", "ImportCabFile_VB", platform::Guarded<&ImportCabFile_VB, -1>, 11},
    {"Transfer", "CreateExportFile", platform::Guarded<&CreateExportFile>, 12},
    {"Transfer", "ImportTransferFile", platform::Guarded<&ImportTransferFile>, 13},
    {"Transfer", "LogFileViewer", platform::Guarded<&LogFileViewer>, 14},
    {"Transfer", "SendFile", platform::Guarded<&SendFile>, 15},
};

}  // namespace
}  // namespace transfer
