// The transfer main dialog. A selective export records its objects first and
// stops with the driver's text when one cannot be recorded, so that a
// package never silently lacks what was asked for.

#include "transfer/transfer/TransferDlg.h"

#include <strings.h>

#include <QCloseEvent>
#include <QStorageInfo>
#include <filesystem>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/ui/Help.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/Import.h"
#include "transfer/transfer/LogViewer.h"
#include "transfer/transfer/Routines.h"

namespace transfer {

// Only its address is taken here, for the help context of the synchronize mode.
std::string TransferHelpFile();

namespace {

namespace fs = std::filesystem;
using K = platform::ui::ControlKind;

// Holds the replaceable volume list. The static is made on first use and handed out by reference,
// so SetVolumeSource can overwrite it; an empty function means the machine's own volumes are
// asked.
std::function<std::vector<Volume>()>& VolumeSource() {
  static std::function<std::vector<Volume>()> source;
  return source;
}

std::vector<Volume> MachineVolumes() {
  std::vector<Volume> out;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    out.push_back({s.rootPath().toStdString(), s.fileSystemType().toStdString()});
  return out;
}

const platform::ui::DialogTemplate& Template() {
  static const platform::ui::DialogTemplate t{
      "",
      297,
      117,
      {
          {9001, K::GroupBox, "Datafile Information", 0, 0, {7, 7, 283, 80}},
          {platform::ui::IDC_STATIC, K::Label, "File name", 0, 0, {15, 22, 40, 8}},
          {CTransferDlg::IDC_FILE_NAME, K::Edit, "", 0, 0, {60, 20, 160, 12}},
          {platform::ui::IDC_STATIC, K::Label, "File Path", 0, 0, {15, 40, 40, 8}},
          {CTransferDlg::IDC_FILE_PATH, K::ComboBox, "", 0, 0, {60, 38, 200, 60}},
          {CTransferDlg::IDC_BROWSE, K::PushButton, "&...", 0, 0, {264, 38, 18, 12}},
          {CTransferDlg::IDC_CLEANUP, K::CheckBox, "Cleanup File", platform::ui::Hidden, 0, {15, 56, 60, 10}},
          {CTransferDlg::IDC_CLEANUP_TEXT, K::Label, "", 0, 0, {80, 56, 200, 8}},
          {CTransferDlg::IDC_RIGHT_TEXT, K::Label, "", platform::ui::AlignRight, 0, {200, 70, 80, 8}},
          {CTransferDlg::IDC_PROGRESS, K::ProgressBar, "", platform::ui::Hidden, 0, {15, 70, 180, 8}},
          {CTransferDlg::IDC_START, K::DefaultButton, "&Export", platform::ui::Disabled, 0, {180, 95, 50, 14}},
          {platform::IDOK, K::PushButton, "&Close", 0, 0, {240, 95, 50, 14}},
      }};
  return t;
}

// The error_code overload turns a failed lookup into false instead of an exception, so a path that
// cannot be examined counts as absent.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(platform::ResolvePath(path), ec);
}

// Tells SynchronizeFile whether a path typed without a closing separator is itself a folder or
// ends in a file name. A failed lookup counts as no folder.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(platform::ResolvePath(path), ec);
}

// A path as the user is shown it: in this machine's form, a folder still
// ending in its separator so that a name can follow it.
std::string Shown(const std::string& path) {
  std::string shown = platform::MapPath(path).string();
  // Judged on the path as given, with either separator, not on the mapped one. An empty path is no
  // folder and gets no separator added.
  const bool folder = !path.empty() && (path.back() == '\\' || path.back() == '/');
  if (folder && (shown.empty() || shown.back() != '/')) shown += '/';
  return shown;
}

// Whether the current user holds "Brontel"; a connection that cannot be
// opened counts as no.
bool HoldsBrontel(const std::string& dataSource) {
  // The order matters: the connection is configured before it is opened, and only an opened one
  // reaches the privilege check and the close below.
  if (ledgerin::ConfigureConnection(dataSource) != 1 || ledgerin::OpenConnection() != 1) return false;
  const bool holds = ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), "Brontel") == 1;
  ledgerin::CloseConnection();
  return holds;
}

}  // namespace

void SetVolumeSource(std::function<std::vector<Volume>()> source) {
  VolumeSource() = std::move(source);
}

std::string FirstOpticalRoot() {
  // The source is asked again on each call and nothing is kept, so a disc mounted since the last
  // dialog is found.
  const std::vector<Volume> volumes = VolumeSource() ? VolumeSource()() : MachineVolumes();
  for (const Volume& v : volumes) {
    if (strcasecmp(v.type.c_str(), "iso9660") == 0 || strcasecmp(v.type.c_str(), "udf") == 0) return v.root;
  }
  return {};
}

// The object list is borrowed, not copied: it must outlive the dialog's export, and null or empty
// means there is nothing to record. The Transfer folder set here serves the synchronize and log
// modes; the export replaces it in OnInitDialog.
CTransferDlg::CTransferDlg(int mode, const DBInfo& info, std::list<ExportData*>* objects)
    : Dialog(Template()), mode_(mode), info_(info), objects_(objects) {
  filePath_ = Shown(info_.dataPath + "\\Transfer\\");
  OnCommand(IDC_START, [this] { OnStart(); });
  OnCommand(IDC_BROWSE, [this] { OnBrowse(); });
  OnCommand(IDC_CLEANUP, [this] { OnCleanup(); });
  On(IDC_FILE_NAME, platform::ui::Notification::Changed, [this] { OnFileNameChange(); });
  // Close does nothing while an export or import runs, since both work on members of this dialog.
  OnCommand(platform::IDOK, [this] {
    if (!busy_) EndDialog(1);
  });
}

// Carries the name and the path both ways: UpdateData(true) reads the controls into the members,
// UpdateData(false) shows the members. The cleanup file is not part of it and is set directly in
// OnBrowse.
void CTransferDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_FILE_NAME, fileName_);
  dx.Text(IDC_FILE_PATH, filePath_);
}

// Fits the shared template to the mode. Start is disabled in the template; the export enables it
// here, while the other two modes leave that to OnFileNameChange once a name is present.
bool CTransferDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  switch (mode_) {
    case kModeExport: {
      title_ = "Export Database to File";
      engine_.Init(info_, title_);
      char name[260] = {}, path[260] = {};
      // Both buffers start zeroed, so they read as empty strings if nothing is put into them. An
      // id of -1 means that no package number could be had.
      transferId_ = GetNextTransferIDAndFilePath(info_, nullptr, name, path);
      if (transferId_ == -1) {
        // The close is posted so that initialization can return first. Start is still disabled at
        // this point, so no export can begin without a transfer id.
        platform::ui::PostMessage(this, platform::ui::WM_CLOSE);
        SetTitle(title_);
        return true;
      }
      filePath_ = Shown(path);
      if (HoldsBrontel(info_.dataSource)) {
        fileName_ = std::string(name) + ".cab";
        ShowItem(IDC_CLEANUP, true);
      } else {
        fileName_ = std::string(name) + "C" + ".cab";
        // The path gets the same mark as the name, before its last dot: with the name "0012", the
        // file becomes "0012C.cab" and a path ending in "0012.cab" ends in "0012C.cab".
        const size_t dot = filePath_.rfind('.');
        if (dot != std::string::npos) filePath_.insert(dot, "C");
      }
      // In this mode Browse only picks a cleanup file, so it stays hidden until the check box is
      // ticked.
      ShowItem(IDC_BROWSE, false);
      SetItemReadOnly(IDC_FILE_NAME, true);
      EnableItem(IDC_START, true);
      AddString(IDC_FILE_PATH, filePath_);
      break;
    }
    case kModeSynchronize:
      title_ = "Synchronize";
      SetItemText(IDC_START, "&Start");
      AddString(IDC_FILE_PATH, FirstOpticalRoot());
      AddString(IDC_FILE_PATH, filePath_);
      SetHelpContext(1, &TransferHelpFile);
      break;
    case kModeLogView:
      title_ = "Log View";
      SetItemText(IDC_START, "Log View");
      AddString(IDC_FILE_PATH, filePath_);
      break;
    default:
      break;
  }
  SetTitle(title_);
  UpdateData(false);
  return true;
}

void CTransferDlg::OnFileNameChange() {
  // Only the name: showing the members changes it before the path is shown.
  fileName_ = ItemText(IDC_FILE_NAME);
  // A name of blanks alone counts as none and keeps Start disabled.
  EnableItem(IDC_START, !TrimText(fileName_).empty());
}

// Ticking the box demands a file: Start stays disabled until OnBrowse has delivered one. Unticking
// forgets the file, so that Export hands an empty name to the engine.
void CTransferDlg::OnCleanup() {
  if (IsItemChecked(IDC_CLEANUP)) {
    ShowItem(IDC_BROWSE, true);
    EnableItem(IDC_START, false);
  } else {
    ShowItem(IDC_BROWSE, false);
    EnableItem(IDC_START, true);
    SetItemText(IDC_CLEANUP_TEXT, "");
    cleanupFile_.clear();
  }
}

void CTransferDlg::OnBrowse() {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR | platform::OFN_OVERWRITEPROMPT;
  std::string chosen;
  if (mode_ == kModeExport) {
    request.title = "Cleanup File";
    request.defaultExtension = "*.txt";
    request.filter = "Cleanup File (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.initialFolder = info_.dataPath + "\\Transfer";
    // Cancelling leaves the earlier choice and the state of Start as they were.
    if (!platform::ShowFileDialog(request, &chosen)) return;
    cleanupFile_ = chosen;
    SetItemText(IDC_CLEANUP_TEXT, cleanupFile_);
    EnableItem(IDC_START, true);
    return;
  }
  // Takes over what was typed, so that the chooser starts in the path shown and a cancel does not
  // lose the typed name.
  UpdateData(true);
  if (mode_ == kModeLogView) {
    // The logs lie in the Transfer folder: the chooser starts there again.
    filePath_ = Shown(info_.dataPath + "\\Transfer\\");
    UpdateData(false);
  }
  request.initialFolder = filePath_;
  if (mode_ == kModeSynchronize) {
    request.title = "Synchronize";
    request.defaultExtension = "*.cab";
    request.filter = "Quorvane Transfer (*.cab)|*.cab|All Files (*.*)|*.*||";
  } else {
    request.title = "Log View";
    request.defaultExtension = "*.log";
    request.filter = "Log File (*.log)|*.log|All Files (*.*)|*.*||";
  }
  if (!platform::ShowFileDialog(request, &chosen)) return;
  // The path member holds the whole chosen file for now, name included; SynchronizeFile and
  // ViewLog cut it back to the folder before they append the name.
  filePath_ = chosen;
  const size_t slash = chosen.find_last_of("\\/");
  fileName_ = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  UpdateData(false);
  FocusItem(IDC_FILE_NAME);
  OnFileNameChange();
}

void CTransferDlg::OnStart() {
  // The handlers below work on the members, so the controls must be read before any of them runs.
  UpdateData(true);
  switch (mode_) {
    case kModeExport:
      return Export();
    case kModeSynchronize:
      return SynchronizeFile();
    case kModeLogView:
      return ViewLog();
    default:
      shared::Error("Invalid Transfer Mode", title_.c_str());
  }
}

// Locks the dialog, records the requested objects if there are any, then runs the engine. A
// failure while recording ends the export before the engine starts.
void CTransferDlg::Export() {
  const char* caption = title_.c_str();
  EnableItem(IDC_START, false);
  EnableItem(IDC_BROWSE, false);
  EnableItem(platform::IDOK, false);
  ShowItem(IDC_CLEANUP, false);
  busy_ = 1;
  while (!filePath_.empty() && (filePath_.back() == ' ' || filePath_.back() == '\t')) filePath_.pop_back();
  // Gives back only the Close button. Start stays disabled, so after a failed recording the dialog
  // can be closed but the export not repeated in it.
  auto stop = [&](const std::string& message, const char* boxCaption) {
    shared::Error(message, boxCaption);
    EnableItem(platform::IDOK, true);
    busy_ = 0;
  };
  if (objects_ && !objects_->empty()) {
    // Every object is recorded before the engine runs: a package must not
    // silently lack one.
    shared::CDatabase db;
    // This box alone has the product's caption.
    if (!shared::OpenDb(db, ConnectString(info_))) return stop("Cannot Open the Database", nullptr);
    for (const ExportData* o : *objects_) {
      char error[512] = {};
      if (AddSelectiveExportObject(&db, transferId_, info_.customerId.c_str(), o->ObjectType, o->ObjectID, o->Barcode,
                                   error, sizeof error) != 1) {
        // The connection is closed before the message box, so it is not held open while the user
        // reads.
        db.Close();
        return stop(error, caption);
      }
    }
    db.Close();
  }
  if (engine_.Execute(info_, transferId_, filePath_, cleanupFile_, 1, "", kExportAnalysisFiles | kExportQcReports)) {
    shared::Info("Transfer file  " + fileName_ + "\ngenerated successfully.", caption);
  } else {
    EnableItem(platform::IDOK, true);
    // A stopped engine gets no failure message here; only a failure that was not a stop is
    // reported.
    if (!engine_.Stopped()) shared::Error("Failed generating the cab file.", caption);
  }
  // Cleared before the dialog ends, because closeEvent refuses to close while it is set. The
  // dialog result is 1 whether or not the package was made.
  busy_ = 0;
  EndDialog(1);
}

void CTransferDlg::SynchronizeFile() {
  const char* caption = title_.c_str();
  filePath_ = ItemText(IDC_FILE_PATH);
  if (TrimText(fileName_).empty()) {
    shared::Warning("Please specify file name", caption);
    return;
  }
  // Brings the path down to a folder with its separator: "/x/Transfer/a.cab" becomes
  // "/x/Transfer/", an existing folder "/x/Transfer" gains the slash, and a bare "a.cab" becomes
  // empty.
  if (filePath_.empty() || (filePath_.back() != '\\' && filePath_.back() != '/')) {
    if (IsFolder(filePath_)) {
      filePath_ += "/";
    } else {
      const size_t slash = filePath_.find_last_of("\\/");
      filePath_ = slash == std::string::npos ? std::string() : filePath_.substr(0, slash + 1);
    }
  }
  UpdateData(false);
  const std::string full = filePath_ + fileName_;
  if (!Exists(full)) {
    shared::Error("File: " + full + "\ndoes not exist.", caption);
    return;
  }
  // The length is tested first because size() - 4 would wrap around for a shorter name. Case does
  // not matter, so "A.CAB" passes.
  if (fileName_.size() < 4 || strcasecmp(fileName_.substr(fileName_.size() - 4).c_str(), ".cab") != 0) {
    shared::Error("Please select a valid file to import.", caption);
    return;
  }
  // The ids are cast to int because a braced list in a range loop needs a single type.
  for (int id : {static_cast<int>(IDC_START), static_cast<int>(IDC_BROWSE), static_cast<int>(platform::IDOK)})
    EnableItem(id, false);
  hide();
  busy_ = 1;
  int success = 0;
  CTransferImport import;
  import.SetConnection(info_, title_);
  const int result = import.Synchronize(filePath_, fileName_, success, 1);
  busy_ = 0;
  // A result of 1 means the import ran to its end, and the success value then picks the message.
  // Any other result brings the dialog back with its buttons enabled for another try.
  if (result == 1) {
    shared::Info(success ? "Import completed. " : "Errors were detected during the synchronization.\n", caption);
    EndDialog(1);
    return;
  }
  show();
  for (int id : {static_cast<int>(IDC_START), static_cast<int>(IDC_BROWSE), static_cast<int>(platform::IDOK)})
    EnableItem(id, true);
}

void CTransferDlg::ViewLog() {
  const char* caption = title_.c_str();
  if (TrimText(fileName_).empty()) {
    shared::Warning("Please specify Log File name", caption);
    return;
  }
  hide();
  const size_t slash = filePath_.find_last_of("\\/");
  // After OnBrowse the path still ends in the file name, so only the part up to the last separator
  // is used: "/x/a.log" with the name "a.log" gives "/x/a.log" again, not the name twice.
  const std::string logPath = (slash == std::string::npos ? std::string() : filePath_.substr(0, slash + 1)) + fileName_;
  auto back = [this] {
    for (int id : {static_cast<int>(IDC_BROWSE), static_cast<int>(platform::IDOK), static_cast<int>(IDC_START)})
      EnableItem(id, true);
    show();
  };
  if (!Exists(logPath)) {
    shared::Error("File: " + logPath + "\ndoes not exist", caption);
    return back();
  }
  CLogViewerDlg viewer;
  viewer.SetLog(logPath, info_);
  // Only -1 from the viewer leads back to this dialog; any other result ends it as well.
  if (viewer.DoModal() == -1) return back();
  EndDialog(1);
}

void CTransferDlg::OnCancel() {
  if (!busy_) Dialog::OnCancel();
}

// The window's own close button is held off like OnCancel while work runs, so the dialog cannot go
// away under the engine or the import that uses its members.
void CTransferDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  Dialog::closeEvent(event);
}

}  // namespace transfer
