// The sequence transfer dialog. The sequence object writes or reads the
// ".seq" file and reports its progress through the dialog's event sink,
// synchronously on this thread; the dialog chooses the file and books each
// export in the production database.
//
// Made safe beyond the system's first form: an import needs "Edit
// Sequences"; an export takes the first file name not yet present in the
// location (the transfer number is only read, so two exports of a day could
// otherwise pick one name); the import location is the configured
// "SequenceMediaFolder" of the setup key (a removable-media mount) when set.
#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/SequenceObject.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Moves sequence records between the database and a file through an automation object, with mode_
// 2 for import and the other branch for export. OnInitDialog prepares the fields and, for export,
// MakeFileName picks the name. Transfer then checks the input, connects a Sink to the object and
// makes the calls, during which the Sink's methods are called back to show progress. AfterTransfer
// takes Transfer's result and sets the buttons. Because the Sink pumps window events in the middle
// of a transfer, busy_ and the disabled buttons keep the user from starting or closing anything
// meanwhile.
constexpr int kTransferHelp = 45;
constexpr char kTransferCaption[] = "Sequence Transfer";
constexpr char kProductionDb[] = "KIVProduction";

// Template 205.
const DialogTemplate kTransferTemplate{"",
                                       0,
                                       0,
                                       {{IDC_STATIC, ControlKind::Label, "File name:"},
                                        {IDC_SEQXFER_FILE, ControlKind::Edit, ""},
                                        {IDC_STATIC, ControlKind::Label, "Location"},
                                        {IDC_SEQXFER_LOCATION, ControlKind::Edit, ""},
                                        {IDC_SEQXFER_BROWSE, ControlKind::PushButton, "..."},
                                        {IDC_SEQXFER_TRANSFER, ControlKind::DefaultButton, "&Export"},
                                        {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

// Shared by all instances of the dialog and kept after they are gone, so LastAction() can still
// tell the last reported step once a transfer has ended.
std::string g_lastAction;

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The size test must come first: with a text shorter than the tail, the unsigned subtraction
  // would wrap round and substr would throw.
  return text.size() >= tail.size() && shared::_StringCompare(text.substr(text.size() - tail.size()), tail, false);
}

// Gives an empty string when the key cannot be opened, which the constructor takes as "not
// configured".
std::string SetupValue(const char* name) {
  platform::HKEY key;
  std::string value;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, platform::KEY_READ,
                             &key) == 0) {
    platform::RegQueryStringValue(key, name, &value);
    platform::RegCloseKey(key);
  }
  return value;
}

bool FileExists(const std::string& systemPath) {
  std::error_code error;
  // The error_code form returns false for a path that is missing or cannot be examined, where the
  // other form could throw. A folder of that name does not count as a file.
  return std::filesystem::is_regular_file(platform::ResolvePath(systemPath), error);
}

bool FolderExists(const std::string& systemPath) {
  std::error_code error;
  return std::filesystem::is_directory(platform::ResolvePath(systemPath), error);
}

}  // namespace

// Builds the name from "AR", the month, the last two characters of the date and the number. A date
// that starts with "3/" and ends with "24", with number 42, gives "ARMAR2442.seq". A date it
// cannot use gives an empty string, which MakeFileName treats as failure.
std::string SequenceExportFileName(const std::string& date, long number) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::size_t slash = date.find('/');
  if (slash == std::string::npos || date.size() < 2) return {};
  const long month = std::strtol(date.substr(0, slash).c_str(), nullptr, 10);
  // Keeps the index into kMonths between 0 and 11. Text without leading digits is read as 0 and is
  // refused here too.
  if (month < 1 || month > 12) return {};
  return std::string("AR") + kMonths[month - 1] + date.substr(date.size() - 2) + std::to_string(number) + ".seq";
}

// The event sink: every event is handled at once, on this thread, and ends
// with a pass over the pending window events so that the windows paint.
class CSequenceTransferDlg::Sink : public automation::Object<IPorticleOEvent> {
 public:
  explicit Sink(QWidget* owner) : owner_(owner) {}
  automation::HRESULT Begin(short bRead, short) override {
    // Kept for the later events, which do not carry the direction themselves: 1 is an import with
    // its own status window, any other value an export with the pause window.
    read_ = bRead;
    if (read_ == 1)
      status_ = new CSequenceTransferStatusDlg(owner_);
    else
      pausewin::DisplayPausewin("Exporting Sequence Records...", nullptr);
    shared::DoEvents(nullptr);
    return automation::S_OK;
  }
  automation::HRESULT ObjectTransfer(short type, long index, long total) override {
    // Counts are shown for an import alone; the pause window of an export gets just the texts from
    // Action.
    if (read_ == 1 && status_) status_->UpdateProgress(type, static_cast<int>(index), static_cast<int>(total));
    shared::DoEvents(nullptr);
    return automation::S_OK;
  }
  automation::HRESULT Action(const std::string& text) override {
    g_lastAction = text;
    if (read_ == 1 && status_)
      status_->SetMessage(text);
    else if (read_ != 1)
      pausewin::SetPausewinMessage(text.c_str());
    shared::DoEvents(nullptr);
    return automation::S_OK;
  }
  automation::HRESULT End() override {
    if (read_ == 1) {
      shared::Info("Sequence records import complete.", kTransferCaption);
      // For an import the status window stays up behind the message and closes once it is
      // answered; for an export the pause window goes first.
      CloseStatus();
    } else {
      pausewin::KillPausewin();
      shared::Info("Sequence records export complete.", kTransferCaption);
    }
    shared::DoEvents(nullptr);
    return automation::S_OK;
  }
  // Can be called repeatedly, because status_ is cleared after the delete. Both End and the
  // destructor rely on that.
  void CloseStatus() {
    if (!status_) return;
    status_->DestroyWindow();
    delete status_;
    status_ = nullptr;
  }
  // Covers a transfer that fails after Begin and never reaches End, which would otherwise leave
  // the status window on the screen.
  ~Sink() override { CloseStatus(); }

 private:
  QWidget* owner_;
  short read_ = 0;
  CSequenceTransferStatusDlg* status_ = nullptr;
};

CSequenceTransferDlg::CSequenceTransferDlg(int mode, QWidget* parent, std::function<std::string()> today)
    : CBaseDlg(kTransferTemplate, parent), mode_(mode), today_(std::move(today)) {
  // The date source can be passed in, which lets a caller fix the date that goes into export
  // names; without one, the ledger's current date is used.
  if (!today_) today_ = [] { return ledgerin::GetCurDate(); };
  std::string media = mode_ == 2 ? SetupValue("SequenceMediaFolder") : std::string();
  if (!media.empty()) {
    // Every location_ set here ends in a separator, because the full path is made by plain joining
    // of location_ and fileName_.
    if (media.back() != '\\' && media.back() != '/') media += '\\';
    location_ = media;
  } else {
    location_ = ledgerin::GetPathToServer() + "\\Arrabel\\Sequence\\";
  }
  OnCommand(IDC_SEQXFER_TRANSFER, [this] { AfterTransfer(Transfer()); });
  OnCommand(IDC_SEQXFER_BROWSE, [this] { Browse(); });
  SetHelpContext(kTransferHelp, &HelpFile);
}

CSequenceTransferDlg::~CSequenceTransferDlg() {
  // Drops the reference that a failed Transfer leaves behind; after a successful one sink_ is
  // already null.
  if (sink_) sink_->Release();
}

std::string CSequenceTransferDlg::LastAction() {
  return g_lastAction;
}

// Reads the transfer counter and tries names from the next number upwards. With a counter of 41 it
// starts at 42, and if that file exists it goes on to 43. The date is fetched once, so a date that
// gives no name ends the loop on its first pass.
bool CSequenceTransferDlg::MakeFileName() {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  std::string count;
  const bool read = QueryScalarString(
      db, shared::FormatSQL("SELECT NumSequenceTransfers FROM &1.tblMaxValues", kProductionDb), count);
  db.Close();
  if (!read || Trimmed(count).empty()) return false;
  const std::string date = today_();
  // The counter is read, not reserved: a name already taken in the folder
  // moves on to the next number.
  for (long number = std::strtol(Trimmed(count).c_str(), nullptr, 10) + 1;; ++number) {
    fileName_ = SequenceExportFileName(date, number);
    if (fileName_.empty()) return false;
    if (!FileExists(location_ + fileName_)) return true;
  }
}

bool CSequenceTransferDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // Must come before Transfer, which creates the sequence object on this thread.
  automation::CoInitialize();
  if (mode_ == 1) {
    if (!MakeFileName()) {
      shared::Error("Error generating new file name.");
      // An export without a file name cannot go on, so the dialog closes before the user can work
      // with it.
      EndDialog(platform::IDCANCEL);
      return true;
    }
    caption_ = "Export Sequences";
    ShowItem(IDC_SEQXFER_BROWSE, false);
    SetItemReadOnly(IDC_SEQXFER_FILE, true);
    SetItemReadOnly(IDC_SEQXFER_LOCATION, true);
    SetItemText(IDC_SEQXFER_TRANSFER, "&Export");
  } else {
    caption_ = "Import Sequences";
    SetItemText(IDC_SEQXFER_TRANSFER, "&Import");
  }
  SetTitle(caption_);
  EnableItem(IDC_SEQXFER_TRANSFER, true);
  SetItemText(IDC_SEQXFER_FILE, fileName_);
  SetItemText(IDC_SEQXFER_LOCATION, location_);
  return true;
}

void CSequenceTransferDlg::Browse() {
  // Takes over what was typed, so that the file dialog opens in that folder.
  location_ = ItemText(IDC_SEQXFER_LOCATION);
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.fileName = "*.seq";
  request.defaultExtension = "*.seq";
  request.filter = "Quorvane Sequence Transfer (*.seq)|*.seq|All Files (*.*)|*.*|";
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR;
  request.initialFolder = platform::MapPath(location_).string();
  std::string path;
  if (!platform::ShowFileDialog(request, &path) || path.empty()) return;
  const std::size_t cut = path.find_last_of("\\/");
  // The separator stays with the folder, as the joining in Transfer needs it: "D:\in\a.seq" is
  // split into "D:\in\" and "a.seq".
  location_ = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  fileName_ = cut == std::string::npos ? path : path.substr(cut + 1);
  SetItemText(IDC_SEQXFER_LOCATION, location_);
  SetItemText(IDC_SEQXFER_FILE, fileName_);
}

// Takes down the pause window first, since a failed export may not have sent the End event that
// normally closes it. It returns -1 so that callers can report and leave in one statement.
int CSequenceTransferDlg::Fail(const std::string& message) {
  pausewin::KillPausewin();
  shared::Error(message, caption_.c_str());
  return -1;
}

// Returns 1 when the transfer is complete, 0 when it was refused or declined before anything
// started, and -1 when it was attempted and failed. AfterTransfer depends on this difference.
int CSequenceTransferDlg::Transfer() {
  if (mode_ == 2) {
    {
      // The inner block ends the use of the global connection before the questions below wait for
      // the user. Any result other than 1 counts as no privilege.
      ledgerin::GlobalConnectionUse global;
      if (ledgerin::VerifyPrivilege(Config().userId, "Edit Sequences") != 1) {
        shared::Warning("You do not have the privilege to import sequences (\"Edit Sequences\").", caption_.c_str());
        return 0;
      }
    }
    if (shared::YesNo(std::string("We recommend that you make a backup of the database before\n") +
                          "and after importing new sequence data.\n\nDo you wish to continue?",
                      caption_.c_str()) != platform::IDYES)
      return 0;
    location_ = ItemText(IDC_SEQXFER_LOCATION);
    if (fileName_.empty()) {
      shared::Warning("Please specify file name", caption_.c_str());
      return 0;
    }
    if (!location_.empty() && location_.back() != '\\' && location_.back() != '/') {
      // A location without a final separator is either a folder, which gets one, or is taken as a
      // full file path and loses its last part. "D:\in" becomes "D:\in\" if that folder exists,
      // while "D:\in\a.seq" is cut back to "D:\in\".
      if (FolderExists(location_)) {
        location_ += '\\';
      } else {
        const std::size_t cut = location_.find_last_of("\\/");
        location_ = cut == std::string::npos ? "" : location_.substr(0, cut + 1);
      }
    }
    SetItemText(IDC_SEQXFER_LOCATION, location_);
    SetItemText(IDC_SEQXFER_FILE, fileName_);
    if (!FileExists(location_ + fileName_)) {
      shared::Warning("File: " + location_ + fileName_ + "\ndoes not exist.", caption_.c_str());
      return 0;
    }
    if (!EndsWithNoCase(fileName_, "seq")) {
      shared::Warning("Please select a valid file to import.", caption_.c_str());
      return 0;
    }
    // Done only after the checks above, so that a refused import leaves the buttons usable. From
    // here on the Sink handles window events during the calls, and a click could otherwise start a
    // second transfer.
    for (int id : {int{IDC_SEQXFER_TRANSFER}, int{IDC_SEQXFER_BROWSE}, int{platform::IDCANCEL}}) EnableItem(id, false);
    busy_ = true;
  }
  const std::string path = location_ + fileName_;
  if (sink_) sink_->Release();
  sink_ = new Sink(this);
  // The dialog's own reference, which keeps the Sink alive apart from any reference the connection
  // point holds. It is paired with the Release at the end of this method, at the next attempt or
  // in the destructor.
  sink_->AddRef();
  automation::CLSID clsid;
  automation::ComPtr<ISequence> sequence;
  automation::ComPtr<automation::IConnectionPointContainer> container;
  automation::ComPtr<automation::IConnectionPoint> point;
  std::uint32_t cookie = 0;
  // Each step needs the result of the one before: program ID to class ID, object, connection point
  // container, event connection point, then Advise. The chain stops at the first failure, so no
  // null pointer is used.
  if (automation::FAILED(automation::CLSIDFromProgID(kSequenceObjectProgId, &clsid)) ||
      automation::FAILED(automation::CoCreateInstance(clsid, automation::CLSCTX_INPROC_SERVER, &sequence)) ||
      !sequence || automation::FAILED(sequence.As(&container)) || !container ||
      automation::FAILED(container->FindConnectionPoint(automation::IidOf<IPorticleOEvent>(), point.Put())) || !point ||
      automation::FAILED(point->Advise(sink_, &cookie))) {
    shared::Error(std::string("Could not connect to the Sequence transfer component.\n") +
                      "Please contact your site administrator or customer support.",
                  caption_.c_str());
    return -1;
  }
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  // User and password come from the existing connection, but the data source is replaced by the
  // configured one.
  dataSource = Config().dataSource;
  auto release = [&] {
    // Unadvise must run while the connection point is still held, and with the cookie that Advise
    // gave; the interfaces are let go after it.
    if (point) point->Unadvise(cookie);
    point.Reset();
    container.Reset();
    sequence.Reset();
  };
  auto failedCall = [&] {
    release();
    return Fail(std::string("An error has occurred during the sequence transfer.\n") +
                "Please contact your site administrator or customer support.");
  };
  auto failedResult = [&] {
    std::string reason;
    // The reason has to be read before release(), which resets the sequence pointer.
    sequence->errorString(&reason);
    release();
    char text[512];
    std::snprintf(text, sizeof text, "Error transferring sequences: %s\nPlease contact customer support",
                  reason.c_str());
    return Fail(text);
  };
  // Each call can fail in two ways: the HRESULT says that the call itself failed, and a result of
  // 0 that the object ran but could not do the work. Only the second has an error text to ask for.
  if (automation::FAILED(sequence->put_SequenceFile(path))) return failedCall();
  short result = 0;
  if (mode_ == 2) {
    if (automation::FAILED(sequence->initialize(dataSource, user, password, 1, &result))) return failedCall();
    if (result == 0) return failedResult();
    if (automation::FAILED(sequence->importFile(&result))) return failedCall();
    if (result == 0) return failedResult();
  } else {
    for (int id : {int{IDC_SEQXFER_TRANSFER}, int{IDC_SEQXFER_BROWSE}, int{platform::IDCANCEL}}) EnableItem(id, false);
    busy_ = true;
    if (automation::FAILED(sequence->initialize(dataSource, user, password, 0, &result))) return failedCall();
    if (result == 0) return failedResult();
    if (automation::FAILED(sequence->exportFile(&result))) return failedCall();
    if (result == 0) return failedResult();
    // Booked after the file has been written, so a failed export leaves no log row. If the booking
    // fails, the file stays in the folder and the transfer still counts as failed.
    if (LogSequenceTransfer() == 0) {
      release();
      return Fail("Error writing to the sequence transfer log.");
    }
  }
  release();
  // Follows release(), so the object is disconnected from the Sink before the dialog gives up its
  // reference.
  sink_->Release();
  sink_ = nullptr;
  busy_ = false;
  return 1;
}

void CSequenceTransferDlg::AfterTransfer(int result) {
  // Only a result of 0 lets the user try again in the same dialog. After 1 or -1 just Close
  // remains; an export would need a new file name anyway, and that is made in OnInitDialog.
  EnableItem(IDC_SEQXFER_TRANSFER, result == 0);
  EnableItem(IDC_SEQXFER_BROWSE, result == 0);
  EnableItem(platform::IDCANCEL, true);
  busy_ = false;
}

int CSequenceTransferDlg::LogSequenceTransfer() {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Failed to execute the query: " + db.LastException().m_strError, caption_.c_str());
    return 0;
  }
  db.SetQueryTimeout(300);
  if (!db.BeginTrans()) {
    db.Close();
    return 0;
  }
  // Steps the same counter that MakeFileName reads, on this connection and inside its open
  // transaction. The returned number becomes the key of the log row.
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumSequenceTransfers", 1, kProductionDb);
  if (id == 0) {
    db.Rollback();
    db.Close();
    shared::Error("Database error while exporting sequence information.", caption_.c_str());
    return 0;
  }
  // A copy, so that the preparation for SQL does not change the file name the dialog holds.
  std::string name = fileName_;
  shared::PreProcess(name);
  char head[160];
  std::snprintf(head, sizeof head,
                "INSERT INTO &1.tblSequenceTransfer(NumericID, Date, FileName, UserID) VALUES(%ld, %s, '", id,
                "GetDate()");
  // The file name is joined outside the fixed buffer, so its length cannot cut the statement
  // short.
  const std::string sql = std::string(head) + name + "', " + std::to_string(Config().userId) + ")";
  if (!db.ExecuteSQL(shared::FormatSQL(sql, kProductionDb)) || !db.CommitTrans()) {
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Failed to execute the query: " + text, caption_.c_str());
    return 0;
  }
  db.Close();
  return 1;
}

void CSequenceTransferDlg::OnCancel() {
  // Needed besides the disabled button, because a cancel request can also arrive by the keyboard
  // or the window frame while the Sink handles events.
  if (busy_) return;
  EndDialog(platform::IDOK);
}

}  // namespace panelry
