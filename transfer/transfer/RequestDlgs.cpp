// The request dialogs. A posting request without the transfer server's name
// stops with the message instead of queueing a URL without a host.

#include "transfer/transfer/RequestDlgs.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "transfer/PellionRequest.h"
#include "transfer/transfer/Routines.h"

namespace transfer {

namespace {

namespace fs = std::filesystem;
namespace au = platform::automation;
using K = platform::ui::ControlKind;
using pellion::Dispid;

// ServerUrl reads its TransferServer value below this key and names the key in its message when
// the value is absent.
constexpr const char* kSetupKey = "Software\\Brontel\\Arrabel\\SetUp";
// Each usable value below this key has a share as its name, written with two leading backslashes,
// and the root folder of that share as its data.
constexpr const char* kRootsKey = "SOFTWARE\\Arrabel Platform\\Path Roots";

// The template is built on the first call and lives until the program ends, so the reference
// handed to the base dialog stays valid. "Post to web" starts disabled, and OnInitDialog enables
// it only for a customer who may post.
const platform::ui::DialogTemplate& ExportTemplate() {
  static const platform::ui::DialogTemplate t{
      "Create Export Request",
      0,
      0,
      {
          {platform::ui::IDC_STATIC, K::Label, "Database:"},
          {CRequestDlgBase::IDC_DATABASE, K::ReadOnlyEdit},
          {CExportRequestDlg::IDC_POST, K::CheckBox, "Post to web", platform::ui::Disabled},
          {platform::ui::IDC_STATIC, K::Label, "Cleanup file:"},
          {CExportRequestDlg::IDC_CLEANUP, K::ReadOnlyEdit},
          {CRequestDlgBase::IDC_BROWSE, K::PushButton, "&Browse..."},
          {platform::ui::IDC_STATIC, K::Label, "Export file:"},
          {CExportRequestDlg::IDC_EXPORT_FILE, K::ReadOnlyEdit},
          {CRequestDlgBase::IDC_STATUS, K::Label, ""},
          {platform::IDOK, K::DefaultButton, "OK"},
          {platform::IDCANCEL, K::PushButton, "Close"},
      }};
  return t;
}

// Browse and OK start disabled: Browse waits for a customer or satellite that may post, OK for a
// chosen file. The three radio buttons carry consecutive ids, which the dialog turns into the
// encryption values 0 to 2.
const platform::ui::DialogTemplate& SendTemplate() {
  static const platform::ui::DialogTemplate t{
      "Send File To Web Server",
      0,
      0,
      {
          {platform::ui::IDC_STATIC, K::Label, "Database:"},
          {CRequestDlgBase::IDC_DATABASE, K::ReadOnlyEdit},
          {platform::ui::IDC_STATIC, K::Label, "Satellite:"},
          {CSendFileDlg::IDC_SATELLITE, K::DropDownList},
          {CSendFileDlg::IDC_NONE, K::RadioButton, "None", platform::ui::Group},
          {CSendFileDlg::IDC_STANDARD, K::RadioButton, "Standard (40 bit)"},
          {CSendFileDlg::IDC_ENHANCED, K::RadioButton, "Enhanced (128 bit)"},
          {platform::ui::IDC_STATIC, K::Label, "File:"},
          {CSendFileDlg::IDC_FILE, K::ReadOnlyEdit},
          {CRequestDlgBase::IDC_BROWSE, K::PushButton, "&Browse...", platform::ui::Disabled},
          {CRequestDlgBase::IDC_STATUS, K::Label, ""},
          {platform::IDOK, K::DefaultButton, "OK", platform::ui::Disabled},
          {platform::IDCANCEL, K::PushButton, "Close"},
      }};
  return t;
}

// A box with a resource text and a detail: the detail is the text.
void Show(const std::string& resourceText, const std::string& detail) {
  // With either string empty the other is shown alone, so a blank data source name still gives a
  // readable message.
  if (!resourceText.empty() && !detail.empty())
    shared::Error(detail, resourceText.c_str());
  else
    shared::Error(resourceText.empty() ? detail : resourceText);
}

// Reads the column as text and converts it. Text that is no number gives 0, and a value beyond 16
// bits is cut by the cast: 70000 becomes 4464.
std::int16_t Short(shared::CRecordset& rs, short column, std::int16_t previous) {
  std::string text;
  if (!rs.GetFieldValue(column, text) || text.empty()) return previous;  // NULL keeps the value
  return static_cast<std::int16_t>(std::atoi(text.c_str()));
}

// "rest" below root as the share's own path.
std::string Below(const fs::path& root, const fs::path& file, const std::string& share) {
  // Both paths are normalized first, so "." and ".." parts cannot spoil the plain prefix
  // comparison that follows.
  const std::string r = root.lexically_normal().string();
  const std::string f = file.lexically_normal().string();
  // The character after the prefix must be a slash, or a sibling with a longer name would match:
  // for root /data/ex and file /data/extra/a.txt that character is "t", so the result is empty.
  // The root itself, with nothing below it, is refused too.
  if (r.empty() || f.size() <= r.size() + 1 || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/') return {};
  std::string rest = f.substr(r.size() + 1);
  // For root /srv/a, file /srv/a/x/y.cab and share \\s\d the rest x/y.cab becomes x\y.cab, and the
  // result is \\s\d\x\y.cab.
  for (char& c : rest) c = c == '/' ? '\\' : c;
  return share + "\\" + rest;
}

}  // namespace

// Tries three sources in turn: a path already in share form, the configured roots in the registry,
// then the platform's own shares folder. The first hit wins, so with nested roots the order in
// which the registry lists its values decides.
std::string UncPathOf(const std::string& path) {
  // Such a path is returned as it stands; neither the share nor the file is looked up.
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') return path;
  const fs::path file = fs::path(path).lexically_normal();
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kRootsKey, 0, platform::KEY_READ, &key) ==
      platform::ERROR_SUCCESS) {
    // The loop has no count of its own; it ends at the first enumeration call that does not
    // succeed, which includes the end of the list.
    for (std::uint32_t n = 0;; ++n) {
      char name[512];
      // Set anew in each round, because the call takes the buffer's capacity in size and leaves
      // the length of the name there.
      std::uint32_t size = sizeof name, type = 0;
      if (platform::RegEnumValue(key, n, name, &size, &type, nullptr, nullptr) != platform::ERROR_SUCCESS) break;
      const std::string share(name, size);
      // Values whose names do not begin with two backslashes are no shares and are passed over.
      if (share.size() < 3 || share[0] != '\\' || share[1] != '\\') continue;
      std::string root;
      if (platform::RegQueryStringValue(key, share.c_str(), &root) != platform::ERROR_SUCCESS) continue;
      std::string unc = Below(root, file, share);
      if (!unc.empty()) {
        // The key must be closed here as well, since this return skips the close after the loop.
        platform::RegCloseKey(key);
        return unc;
      }
    }
    platform::RegCloseKey(key);
  }
  // An unconfigured share lies in the root's "shares/<server>/<share>".
  const fs::path shares = platform::ArrabelRoot() / "shares";
  // The slash at the end keeps a neighbour such as "shares2" from matching.
  const std::string s = shares.lexically_normal().string() + "/", f = file.string();
  if (f.compare(0, s.size(), s) == 0) {
    std::string rest = f.substr(s.size());
    const size_t server = rest.find('/');
    // Finds the end of the share name. For srv/data/x.cab the slashes are at 3 and 8 and the
    // result is \\srv\data\x.cab; srv/data/ alone has nothing after the second slash and falls
    // through to the empty result.
    const size_t shareEnd = server == std::string::npos ? std::string::npos : rest.find('/', server + 1);
    if (shareEnd != std::string::npos && shareEnd + 1 < rest.size()) {
      for (char& c : rest) c = c == '/' ? '\\' : c;
      return "\\\\" + rest;
    }
  }
  return {};
}

// --- CRequestDlgBase ---

CRequestDlgBase::CRequestDlgBase(const platform::ui::DialogTemplate& t, const DBInfo& info) : Dialog(t), info_(info) {}

CRequestDlgBase::~CRequestDlgBase() = default;

// Opens the connection on first use and keeps it for the dialog's life, so repeated calls cost
// nothing. On failure the user has already seen the message, and a caller only has to stop its own
// work.
bool CRequestDlgBase::Connect() {
  if (db_.IsOpen()) return true;
  if (!db_.OpenEx(ConnectString(info_))) {
    Show("Could not connect to database", info_.dataSource);
    return false;
  }
  db_.SetQueryTimeout(kQueryTimeout);
  return true;
}

// The repaint is asked for at once because OnOK goes straight on with the request calls and does
// not return to the event loop in between.
void CRequestDlgBase::SetStatus(const std::string& text) {
  SetItemText(IDC_STATUS, text);
  repaint();
}

// Each call makes a fresh object; the caller stores it in request_, adds the members of its own
// kind of request and only then calls AddToQueue. A null result needs no further message, as the
// status line already tells the reason.
au::ComPtr<au::IDispatch> CRequestDlgBase::NewRequest() {
  au::ComPtr<au::IDispatch> request = pellion::Create();
  if (!request) {
    SetStatus("Could not create Request object.");
    return request;
  }
  pellion::Put(request.Get(), Dispid::DataPath, au::Variant(info_.dataPath));
  pellion::Put(request.Get(), Dispid::CustomerID, au::Variant(info_.customerId));
  pellion::Put(request.Get(), Dispid::DatabaseName, au::Variant(info_.database));
  pellion::Put(request.Get(), Dispid::Password, au::Variant(info_.password));
  pellion::Put(request.Get(), Dispid::UserName, au::Variant(info_.user));
  return request;
}

// On failure url keeps what the caller passed in, so the return value is what counts. Both OnOK
// methods then write their own status and drop the request.
bool CRequestDlgBase::ServerUrl(std::string& url) {
  std::string host;
  shared::ReadRegValue(platform::HKEY_LOCAL_MACHINE, kSetupKey, "TransferServer", host, 1);
  if (host.empty()) {
    Show("Could not find Transfer server in registry", std::string(kSetupKey) + "/TransferServer");
    return false;
  }
  url = "https://" + host + "/Transfer/Shuttle.dll";
  return true;
}

// Works on request_, so it may run only after AddToQueue has succeeded and before the object is
// reset. For a status other than 2 or 3 it returns without asking, and the caller's status text
// stays.
void CRequestDlgBase::ExistingRequest(int queueStatus) {
  const char* question = queueStatus == 2 ? "Request is on hold.  Do you want to release it for processing?"
                         : queueStatus == 3
                             ? "A request for this customer is already in the queue, and it has failed.  Do you want to "
                               "try it again?"
                             : nullptr;
  if (!question) return;
  // Yes resubmits through the same request object; No leaves the queue as it is and only says in
  // the status line what was found.
  if (platform::MessageBox(question, "Please note", platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    SetStatus("Request for this customer has been resubmitted.");
    pellion::Call(request_.Get(), Dispid::Resubmit);
  } else {
    SetStatus(queueStatus == 2 ? "A request for this customer is in the queue and is on hold."
                               : "A request for this customer is in the queue and has failed.");
  }
}

std::string CRequestDlgBase::Browse(const std::string& folder, const std::string& filter,
                                    const std::string& initialName) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = Title();
  request.filter = filter;
  request.fileName = initialName;
  request.initialFolder = folder;
  request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST;
  std::string chosen;
  // Cancelling gives an empty string without a message. Callers take empty as "keep the file
  // chosen before".
  if (!platform::ShowFileDialog(request, &chosen)) return {};
  // A file picked through a local path is turned into its share form here, because the server has
  // to find it under the same name.
  const std::string unc = UncPathOf(chosen);
  if (unc.empty()) shared::Error(kUncMessage);
  return unc;
}

// --- CExportRequestDlg ---

CExportRequestDlg::CExportRequestDlg(const DBInfo& info) : CRequestDlgBase(ExportTemplate(), info) {
  // The member and the text field change together and only for a usable choice, so a cancelled or
  // refused Browse keeps the earlier cleanup file.
  OnCommand(IDC_BROWSE, [this] {
    const std::string file = Browse(info_.dataPath + "\\Transfer", "Cleanup File (*.txt)|*.txt|All Files (*.*)|*.*||",
                                    "*.txt");
    if (file.empty()) return;
    cleanupFile_ = file;
    SetItemText(IDC_CLEANUP, cleanupFile_);
  });
  OnCommand(IDC_POST, [this] { post_ = IsItemChecked(IDC_POST) == 1; });
}

// Returns true on every path, so the window opens even without a database. In that case posting
// stays off, but OK can still queue an export without it.
bool CExportRequestDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetItemText(IDC_DATABASE, info_.database);
  SetStatus("Press OK to create a request, or press Close to exit.");
  EnableItem(IDC_POST, false);
  if (!Connect()) return true;
  std::vector<std::string> row;
  std::string message;
  shared::CRecordset rs(&db_);
  // The id is formatted into the statement text and not bound, so it must pass ValidCustomerId
  // first; the short circuit keeps a bad id from reaching the query.
  if (!ValidCustomerId(info_.customerId) ||
      !rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT Internet, Encryption, Suspend, QCExport FROM &1.tblExportMaster WHERE "
                                 "CustomerId = '" + info_.customerId + "'",
                                 kProductionDatabase))) {
    Show("Database SELECT error", "tblExportMaster");
    return true;
  }
  if (!rs.IsEOF()) {
    // The column numbers follow the SELECT list: 0 Internet, 1 Encryption, 2 Suspend, 3 QCExport.
    // A change to the list must change them too.
    const std::int16_t internet = Short(rs, 0, 0), suspend = Short(rs, 2, 0);
    encryption_ = Short(rs, 1, 0);
    qcExport_ = Short(rs, 3, 0) != 0;
    // Posting is offered, and preset, only when Internet is exactly 1 and the customer is not
    // suspended. post_ is set along with the check mark, so it does not depend on the check box
    // handler having run.
    if (internet == 1 && suspend == 0) {
      EnableItem(IDC_POST, true);
      CheckItem(IDC_POST, 1);
      post_ = true;
    }
  }
  return true;
}

// state_ is 0 until a request is in the queue, then 2 for a new one or 1 for one that was there
// already. From then on OK only closes the dialog, so one dialog cannot queue twice.
void CExportRequestDlg::OnOK() {
  if (state_ != 0) {
    EndDialog(platform::IDOK);
    return;
  }
  // The window takes no input while the request calls run. Each way out below must therefore go
  // through done(), or the dialog would stay dead.
  setEnabled(false);
  SetStatus("Generating export file name...");
  request_ = NewRequest();
  auto done = [this] { setEnabled(true); };
  if (!request_) return done();
  pellion::Put(request_.Get(), Dispid::QueueOption, au::Variant(std::int16_t{1}));
  pellion::Put(request_.Get(), Dispid::QCExport, au::Variant(qcExport_));
  // Without a chosen file the member is left alone, and the name the request settles on is read
  // back after queueing.
  if (!cleanupFile_.empty()) pellion::Put(request_.Get(), Dispid::CleanupFile, au::Variant(cleanupFile_));
  // Encryption and server URL belong to posting and are put only then; a request without posting
  // needs no configured server.
  if (post_) {
    std::string url;
    if (!ServerUrl(url)) {
      SetStatus("Could not find Transfer server in registry");
      // The half-filled object is dropped and state_ stays 0, so the next OK starts again with a
      // new one.
      request_.Reset();
      return done();
    }
    pellion::Put(request_.Get(), Dispid::Encryption, au::Variant(encryption_));
    pellion::Put(request_.Get(), Dispid::ServerURL, au::Variant(url));
  }
  if (pellion::Call(request_.Get(), Dispid::AddToQueue) != 0) {
    // The error text lives in the request object and has to be fetched before the reset.
    SetStatus(pellion::Get(request_.Get(), Dispid::ErrorText).ToString());
    request_.Reset();
    return done();
  }
  // From here the request's own values replace the user's choices, so the check box, cleanup file
  // and export file shown are those of the request as queued.
  post_ = !pellion::Get(request_.Get(), Dispid::ServerURL).ToString().empty();
  pellion::Get(request_.Get(), Dispid::QueueOption);
  cleanupFile_ = pellion::Get(request_.Get(), Dispid::CleanupFile).ToString();
  exportFile_ = pellion::Get(request_.Get(), Dispid::FileName).ToString();
  const int queueStatus = pellion::Get(request_.Get(), Dispid::QueueStatus).ToInt32();
  // These items are switched off before done() enables the window again, which leaves Close as the
  // way out.
  EnableItem(IDC_BROWSE, false);
  EnableItem(IDC_POST, false);
  EnableItem(platform::IDOK, false);
  done();
  CheckItem(IDC_POST, post_ ? 1 : 0);
  SetItemText(IDC_CLEANUP, cleanupFile_);
  SetItemText(IDC_EXPORT_FILE, exportFile_);
  if (queueStatus == 0) {
    state_ = 2;
    SetStatus("Request created; press Close to exit.");
  } else {
    state_ = 1;
    // The general text comes first; ExistingRequest overwrites it when the status is 2 or 3.
    SetStatus("Request for this customer already in Export queue.");
    ExistingRequest(queueStatus);
  }
}

// --- CSendFileDlg ---

CSendFileDlg::CSendFileDlg(const DBInfo& info) : CRequestDlgBase(SendTemplate(), info) {
  // The radio handlers below store the distance from IDC_NONE, so Enhanced gives 1079 - 1077 = 2.
  // The three ids must stay consecutive and in this order.
  OnChange(IDC_SATELLITE, [this] { SatelliteChanged(); });
  for (int id : {static_cast<int>(IDC_NONE), static_cast<int>(IDC_STANDARD), static_cast<int>(IDC_ENHANCED)})
    OnCommand(id, [this, id] { encryption_ = id - IDC_NONE; });
  OnCommand(IDC_BROWSE, [this] {
    // Entry 0 is the blank one and stands for the customer itself, which uses the Transfer folder;
    // a satellite has a folder of its own under its name.
    const int index = GetCurSel(IDC_SATELLITE);
    const std::string folder = index > 0 ? info_.dataPath + "\\Satellite\\" + GetString(IDC_SATELLITE, index)
                                         : info_.dataPath + "\\Transfer";
    const std::string file = Browse(folder, "CAB files (*.cab)|*.cab|All Files (*.*)|*.*||", "*.cab");
    if (file.empty()) return;
    file_ = file;
    SetItemText(IDC_FILE, file_);
    SetStatus("Press OK to create a Request, or press Close to exit.");
    // A chosen file is what makes OK available, and only while nothing has been queued.
    EnableItem(platform::IDOK, state_ == 0);
  });
}

void CSendFileDlg::ShowEncryption() {
  // The clamp serves the display only. A stored value of 5 marks Enhanced, while encryption_
  // itself stays 5 until a radio button is clicked.
  CheckRadioButton(IDC_NONE, IDC_ENHANCED, IDC_NONE + std::clamp(encryption_, 0, 2));
}

// Sets up the most restricted state first and loosens it as the rows allow, so an early return
// leaves Browse and OK disabled.
bool CSendFileDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetItemText(IDC_DATABASE, info_.database);
  EnableItem(IDC_BROWSE, false);
  EnableItem(platform::IDOK, false);
  SetStatus("This customer is not set up for Internet access.");
  // The list and satellites_ run in parallel: each string added to the list needs exactly one
  // element in the vector, because SatelliteChanged uses the list index for both.
  AddString(IDC_SATELLITE, "");
  satellites_.push_back({});
  SetCurSel(IDC_SATELLITE, 0);
  ShowEncryption();
  if (!Connect()) return true;
  if (!ValidCustomerId(info_.customerId)) {
    Show("Database SELECT error", "tblExportMaster");
    return true;
  }
  {
    // The inner block ends this recordset before the next one is opened on the same connection. A
    // failed query here is reported, but the satellites are still read.
    shared::CRecordset rs(&db_);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT Internet,Encryption,Suspend FROM &1.tblExportMaster WHERE CustomerId = '" +
                                       info_.customerId + "'",
                                   kProductionDatabase))) {
      Show("Database SELECT error", "tblExportMaster");
    } else if (!rs.IsEOF()) {
      const std::int16_t internet = Short(rs, 0, 0), suspend = Short(rs, 2, 0);
      // Kept even when the customer may not post, because the blank entry falls back to it.
      customerEncryption_ = Short(rs, 1, 0);
      if (internet == 1 && suspend == 0) {
        encryption_ = customerEncryption_;
        customerMayPost_ = mayPost_ = true;
        SetStatus("Please select a file with the Browse button, or press Close to exit.");
        EnableItem(IDC_BROWSE, true);
      }
    }
  }
  satellites_.front().encryption = customerEncryption_;
  shared::CRecordset rs(&db_);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT SatelliteID,SatelliteName,Internet,Encryption,Suspend FROM &1.tblSatellite "
                                 "WHERE CustomerId = '" +
                                     info_.customerId + "'",
                                 kProductionDatabase))) {
    Show("Database SELECT error", "tblSatellite");
  } else {
    // Declared outside the loop because Short hands back the previous value for a NULL column; the
    // first row falls back to 0.
    std::int16_t id = 0, internet = 0, encryption = 0, suspend = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      id = Short(rs, 0, id);
      internet = Short(rs, 2, internet);
      encryption = Short(rs, 3, encryption);
      suspend = Short(rs, 4, suspend);
      std::string name;
      rs.GetFieldValue(short{1}, name);
      // A satellite that may not post gets neither a list entry nor a vector element, which keeps
      // the two in step. Here a nonzero Internet is enough, while the customer's row needs exactly
      // 1.
      if (internet == 0 || suspend != 0) continue;
      AddString(IDC_SATELLITE, name);
      satellites_.push_back({id, encryption});
    }
  }
  ShowEncryption();
  return true;
}

// Brings encryption, satellite id and the right to post in line with the selection. An encryption
// picked by hand is replaced, since each entry brings its own.
void CSendFileDlg::SatelliteChanged() {
  const int index = GetCurSel(IDC_SATELLITE);
  // Covers the blank entry and a negative index alike; both go back to the customer's own values
  // with satellite id 0.
  if (index <= 0) {
    encryption_ = customerEncryption_;
    mayPost_ = customerMayPost_;
    satelliteId_ = 0;
  } else {
    // at() throws if the list and the vector ever get out of step, instead of reading past the
    // end.
    const Satellite& s = satellites_.at(static_cast<size_t>(index));
    encryption_ = s.encryption;
    satelliteId_ = s.id;
    mayPost_ = s.id > 0;
  }
  EnableItem(IDC_BROWSE, mayPost_ && state_ == 0);
  ShowEncryption();
}

// Follows the same course as the export dialog's OnOK, except that a file is always sent, so the
// server URL is required and its absence ends the attempt.
void CSendFileDlg::OnOK() {
  if (state_ != 0) {
    EndDialog(platform::IDOK);
    return;
  }
  setEnabled(false);
  SetStatus("Submitting send request ...");
  // Enabling the window must not revive OK once a request is queued. After a failure state_ is
  // still 0, so OK stays available for another try.
  auto done = [this] {
    setEnabled(true);
    if (state_ != 0) EnableItem(platform::IDOK, false);
  };
  request_ = NewRequest();
  if (!request_) return done();
  pellion::Put(request_.Get(), Dispid::FileName, au::Variant(file_));
  pellion::Put(request_.Get(), Dispid::SendFileRequest, au::Variant(std::int16_t{1}));
  pellion::Put(request_.Get(), Dispid::QueueOption, au::Variant(std::int16_t{1}));
  pellion::Put(request_.Get(), Dispid::SatelliteID, au::Variant(static_cast<std::int16_t>(satelliteId_)));
  std::string url;
  if (!ServerUrl(url)) {
    SetStatus("Could not find Transfer server in registry");
    request_.Reset();
    return done();
  }
  pellion::Put(request_.Get(), Dispid::Encryption, au::Variant(static_cast<std::int16_t>(encryption_)));
  pellion::Put(request_.Get(), Dispid::ServerURL, au::Variant(url));
  if (pellion::Call(request_.Get(), Dispid::AddToQueue) != 0) {
    SetStatus(pellion::Get(request_.Get(), Dispid::ErrorText).ToString());
    request_.Reset();
    return done();
  }
  EnableItem(IDC_BROWSE, false);
  EnableItem(platform::IDOK, false);
  pellion::Get(request_.Get(), Dispid::QueueOption);
  file_ = pellion::Get(request_.Get(), Dispid::FileName).ToString();
  SetItemText(IDC_FILE, file_);
  const int queueStatus = pellion::Get(request_.Get(), Dispid::QueueStatus).ToInt32();
  if (queueStatus == 0) {
    state_ = 2;
    SetStatus("Request created; press Close to exit.");
  } else {
    state_ = 1;
    SetStatus("A request to send this file for this customer already exists.");
    ExistingRequest(queueStatus);
  }
  // Called after state_ is set, because done() looks at it; the question in ExistingRequest thus
  // appears while this window still takes no input.
  done();
}

}  // namespace transfer
