// The slide-store transfer dialog: the chosen objects are exported once into
// a temporary file by the import/export object and that file is imported
// into each destination by a second object, or packed into a satellite's
// cabinet; a store user's transfer is queued instead.

#include <QTableView>

#include <strings.h>

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/kivstore/KivStore.h"
#include "dialogs/panelry/satellites/Satellites.h"
#include "launch/Launch.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {

namespace au = platform::automation;
namespace fs = std::filesystem;
using platform::ui::ControlKind;
using porticle::IPorticleO;

namespace {

// The position is the value of objectType_, and satellite mode offers just the first two. The text
// itself goes into the objects grid and is compared again in OnFind and ExportToFile, so a changed
// spelling must be changed there too.
constexpr const char* kKinds[] = {"KIV", "Probe", "Plate", "Gene Group", "KIV Group"};
constexpr const char* kGrid = "SSDataWidgets.SSDBGrid";
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr std::size_t kMaxPath = 260;
constexpr int kTransferHelp = 37;

// The members of "Ostrevan.Request.1" by dispatch id.
enum RequestMember : au::DISPID {
  kLocation = 2,
  kSiteCode = 3,
  kDatabaseName = 4,
  kItemKind = 6,
  kItemId = 7,
  kItemName = 8,
  kErrorText = 9,
  kHeader11 = 11,
  kHeader12 = 12,
  kDestinationId = 13,
  kDestinationName = 14,
  kRequestNumber = 15,
  kDirection = 16,
  kAddRequest = 17,
  kStart = 18,
  kAddItem = 19,
  kComplete = 22,
};

// Template 200.
const platform::ui::DialogTemplate kTemplate{
    "KIVStore Transfer",
    0,
    0,
    {{platform::ui::IDC_STATIC, ControlKind::Label, "Object Type"},
     {IDC_TRANSFER_TYPE, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_TRANSFER_FIND, ControlKind::PushButton, "&Find..."},
     {platform::ui::IDC_STATIC, ControlKind::Label, "Objects To Transfer"},
     {IDC_TRANSFER_OBJECTS, ControlKind::Custom, "", 0, 0, {}, kGrid},
     {IDC_TRANSFER_REMOVE, ControlKind::PushButton, "&Remove"},
     {IDC_TRANSFER_REMOVE_ALL, ControlKind::PushButton, "Remove &All"},
     {platform::ui::IDC_STATIC, ControlKind::Label, "Destination Databases"},
     {IDC_TRANSFER_DESTINATIONS, ControlKind::Custom, "", 0, 0, {}, kGrid},
     {IDC_TRANSFER_FOUND, ControlKind::Custom, "", platform::ui::Hidden, 0, {}, kGrid},
     {IDC_TRANSFER_TO_FILE, ControlKind::CheckBox, "Write To File"},
     {IDC_TRANSFER_RUN, ControlKind::DefaultButton, "&Transfer"},
     {IDC_TRANSFER_CLOSE, ControlKind::PushButton, "&Close"}}};

// The format must contain exactly one %s and no other conversion. A result longer than 1023
// characters is cut.
std::string Printf(const char* format, const std::string& a) {
  char text[1024];
  std::snprintf(text, sizeof text, format, a.c_str());
  return text;
}

// Takes a copy because shared::Trim changes its argument in place.
std::string Trimmed(std::string s) {
  shared::Trim(s);
  return s;
}

// The result of Invoke is dropped, so a property that could not be set goes unnoticed at this
// point; callers test the method call that follows.
void Put(au::IDispatch* object, au::DISPID id, au::Variant value) {
  std::vector<au::Variant> args{std::move(value)};
  object->Invoke(id, au::DISPATCH_PROPERTYPUT, args, nullptr);
}

// When the call fails without writing a result, the caller gets a default Variant.
au::Variant Get(au::IDispatch* object, au::DISPID id) {
  std::vector<au::Variant> none;
  au::Variant result;
  object->Invoke(id, au::DISPATCH_PROPERTYGET, none, &result);
  return result;
}

// A failed Invoke gives -1, so the callers' single test against 0 covers both a call that did not
// get through and an error code returned by the object.
int Call(au::IDispatch* object, au::DISPID id) {
  std::vector<au::Variant> none;
  au::Variant result;
  if (au::FAILED(object->Invoke(id, au::DISPATCH_METHOD, none, &result))) return -1;
  return result.ToInt32();
}

// The object's progress function has no result; the callback has one.
void StatusTrampoline(std::int32_t operation, std::int32_t kind, std::int32_t value) {
  KivStoreStatusCallback(operation, kind, value);
}

}  // namespace

// Only wires the buttons; the grids are set up in OnInitDialog. destinations_ is created here and
// not replaced later, which lets the other methods use it without a null test.
CKivStoreTransferDlg::CKivStoreTransferDlg(std::string dataSource, std::string user, std::string password, int mode,
                                           QWidget* parent)
    : CBaseDlg(kTemplate, parent),
      dataSource_(std::move(dataSource)),
      user_(std::move(user)),
      password_(std::move(password)),
      mode_(mode),
      destinations_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_TRANSFER_CLOSE, [this] { OnClose(); });
  OnCommand(IDC_TRANSFER_FIND, [this] { OnFind(); });
  OnCommand(IDC_TRANSFER_REMOVE, [this] { hostrel::RemoveGridItems(Grid(IDC_TRANSFER_OBJECTS), nullptr); });
  OnCommand(IDC_TRANSFER_REMOVE_ALL, [this] {
    if (hostrel::CSSDBGrid* grid = Grid(IDC_TRANSFER_OBJECTS)) grid->SetRows(0);
  });
  OnCommand(IDC_TRANSFER_RUN, [this] { OnTransfer(); });
  OnCommand(IDC_TRANSFER_TO_FILE, [this] { OnWriteToFile(); });
  SetHelpContext(kTransferHelp, &HelpFile);
}

// LoadSatellites starts a query that was given the list and this dialog. It is cancelled and
// waited for here, before the members it may still use are destroyed.
CKivStoreTransferDlg::~CKivStoreTransferDlg() {
  if (hostrel::CSSDBGrid* grid = Grid(IDC_TRANSFER_DESTINATIONS)) grid->disconnect();
  destinations_->Cancel();
  destinations_->WaitForDoneEvent();
}

// The mode flags are worked out first, because the selection mode, the type list and both load
// methods depend on satelliteMode_.
bool CKivStoreTransferDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  caption_ = Title();
  if (mode_ == 1) {
    caption_ = "Data Transfer";
    SetTitle(caption_);
  }
  const std::string& database = Config().database;
  const bool store = database == kKivStoreDatabase;
  // With mode 0 in "KIVStore" the list shows databases, with mode 0 in another database it shows
  // satellites, and with mode 1 it shows databases whatever the current one is.
  satelliteMode_ = mode_ == 0 && !store;
  {
    // The block ends the use of the global connection as soon as the privilege is known, before
    // the controls are set up.
    ledgerin::GlobalConnectionUse global;
    queueAllowed_ = ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), "Brontel") == 1;
  }
  // The other methods read these columns by number: 0 is the id, 1 the kind and 2 the name.
  if (hostrel::CSSDBGrid* objects = Grid(IDC_TRANSFER_OBJECTS)) {
    objects->SetDataMode(hostrel::CSSDBGrid::AddItemMode);
    for (const char* column : {"NumericID", "ObjType", "Name"}) hostrel::AddColumn(objects, column, 1, -1, -1);
    objects->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  // This grid is hidden and only receives what a search dialog returns. OnFind reads column 0 as
  // the id and column 1 as the name.
  if (hostrel::CSSDBGrid* found = Grid(IDC_TRANSFER_FOUND)) {
    found->SetDataMode(hostrel::CSSDBGrid::AddItemMode);
    hostrel::AddColumn(found, "ID", 1, -1, -1);
    hostrel::AddColumn(found, "Name", 1, -1, -1);
    found->setEnabled(false);
  }
  if (hostrel::CSSDBGrid* list = Grid(IDC_TRANSFER_DESTINATIONS)) {
    hostrel::AddColumn(list, "ObjectID", 1, -1, -1);
    hostrel::AddColumn(list, "Name", 1, -1, -1);
    // The rows are not stored in the grid but come from destinations_, which has to be connected
    // before either load method fills it.
    list->SetDataMode(hostrel::CSSDBGrid::UnboundMode);
    hostrel::ConnectUnboundControl(*list, *destinations_);
    // A satellite transfer goes to one satellite at a time, while databases can be selected
    // together.
    list->Table()->setSelectionMode(satelliteMode_ ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
  }
  CheckItem(IDC_TRANSFER_TO_FILE, 0);
  // In satellite mode the list already shows satellites, so the box that would switch it to them
  // is hidden.
  if (satelliteMode_) ShowItem(IDC_TRANSFER_TO_FILE, false);
  else SetItemText(IDC_TRANSFER_TO_FILE, store ? "Write To File" : "Write to File");
  if (auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_TRANSFER_TYPE)) {
    combo->SetDataMode(hostrel::CSSDBCombo::AddItemMode);
    combo->GetColumns().Add(0).SetCaption("Type");
    for (int i = 0; i < (satelliteMode_ ? 2 : 5); ++i) hostrel::SSAddItem(combo, kKinds[i], -1);
    QObject::connect(combo->Table(), &QTableView::clicked, this, [this] { OnTypeClick(); });
  }
  // No type is chosen yet, and OnFind does nothing until a click in the type list sets an index.
  objectType_ = -1;
  // Needed in satellite mode as well, since it is what fills current_. LoadSatellites must come
  // second, because it replaces the rows of the list.
  LoadDatabases();
  if (satelliteMode_) LoadSatellites();
  return true;
}

// Other query results can be reported to this dialog too; just the destination list is redrawn.
void CKivStoreTransferDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results == destinations_.get()) destinations_->UpdateControlRows();
}

// Fills current_ and targets_ and then the destination list. Row n of the list is targets_[n],
// which Destinations relies on, so both must be filled in the same order.
void CKivStoreTransferDlg::LoadDatabases() {
  ledgerin::GlobalConnectionUse global;
  targets_.clear();
  std::string name;
  long id = 0;
  // Each call hands out one database, and a result other than 1 ends the list.
  while (ledgerin::GetDatabases(ledgerin::GetCurrentUserId(), name, &id) == 1) {
    // The comparison ignores case, so "kivstore" matches "KIVStore". The current database is the
    // source of the transfer and is therefore kept out of the targets.
    if (strcasecmp(name.c_str(), Config().database.c_str()) == 0) {
      current_.name = name;
      current_.id = id;
    } else if (!satelliteMode_) {
      targets_.push_back({name, id, "", ""});
    }
  }
  destinations_->Init(2);
  hostrel::CSSDBGrid* list = Grid(IDC_TRANSFER_DESTINATIONS);
  if (list) list->SetRows(0);
  for (TargetDatabase& t : targets_) {
    ledgerin::DatabaseInfo info;
    // The site code and the location are looked up now because both transfer routes need them
    // later: the location for the folder paths, the site code for identifying the database.
    if (ledgerin::GetDatabaseInfo(t.id, info) == 1) {
      t.siteCode = Trimmed(info.brontelId);
      t.location = Trimmed(info.location);
    }
    if (list) hostrel::InsertUnboundRow(*list, destinations_.get(), std::to_string(t.id) + "\t" + t.name, -1, 0);
  }
  ledgerin::DatabaseInfo info;
  if (ledgerin::GetDatabaseInfo(current_.id, info) == 1) {
    current_.siteCode = Trimmed(info.brontelId);
    current_.location = Trimmed(info.location);
  }
}

// Replaces the destination rows by the customer's satellites, column 0 being the id and column 1
// the name. Destinations reads them back from destinations_ and not from targets_.
void CKivStoreTransferDlg::LoadSatellites() {
  hostrel::CSSDBGrid* list = Grid(IDC_TRANSFER_DESTINATIONS);
  // Selected row numbers belong to the previous content of the list and would point at unrelated
  // satellites.
  if (list) hostrel::ClearSelected(list);
  destinations_->Init(2);
  const std::string sql = "SELECT SatelliteId,SatelliteName FROM &1.tblSatellite WHERE CustomerId=" +
                          shared::TickDelimString(Config().customerId) + " ORDER BY SatelliteId";
  destinations_->ASyncOpen("KIVProduction", sql, list, this);
  // The query runs asynchronously, so this shows the rows known so far; OnQueryDone brings the
  // list up to date when the query finishes.
  if (list) list->SetRows(destinations_->NumRows());
}

// The box changes what the list holds: satellites when checked, databases when not. Either way the
// list is loaded anew and the earlier selection has no further meaning.
void CKivStoreTransferDlg::OnWriteToFile() {
  if (IsItemChecked(IDC_TRANSFER_TO_FILE) == 1) LoadSatellites();
  else LoadDatabases();
}

// The row number in the list is used directly as the index into kKinds.
void CKivStoreTransferDlg::OnTypeClick() {
  if (auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_TRANSFER_TYPE)) objectType_ = hostrel::GetComboRow(combo);
}

// The pending query is stopped and its rows are dropped before the dialog ends, so nothing is left
// to update the list of a closing dialog.
void CKivStoreTransferDlg::OnClose() {
  destinations_->Cancel();
  destinations_->RemoveAll();
  EndDialog(platform::IDCANCEL);
}

// Returns those ids of the set whose Class in tblKIV equals soldClass. Both texts go into the SQL
// as they are, so the set must be non-empty and hold digits only, which OnFind ensures.
std::vector<std::string> CKivStoreTransferDlg::SoldIds(const std::string& set, const char* soldClass) {
  platform::WaitCursor wait;
  hostrel::CDBQueryResults sold;
  sold.SetConnection(dataSource_, user_, password_);
  std::vector<std::string> ids;
  if (sold.Open(Config().database,
                "SELECT NumericID FROM &1.tblKIV WHERE NumericID IN " + set + " AND Class = " + soldClass) != 1) {
    shared::Error("Database Error: " + sold.GetError(), caption_.c_str());
    return ids;
  }
  // Trimmed so that the ids compare equal to the trimmed grid texts in OnFind.
  for (const std::string& id : sold.GetColumn(0)) ids.push_back(Trimmed(id));
  return ids;
}

// The search dialog fills the hidden grid, the sold KIVs among the results are looked up in one
// go, and the remaining rows are appended to the objects grid. Rows left out are reported in a
// single message at the end.
void CKivStoreTransferDlg::OnFind() {
  if (objectType_ < 0 || objectType_ >= 5) return;
  hostrel::CSSDBGrid* found = Grid(IDC_TRANSFER_FOUND);
  hostrel::CSSDBGrid* objects = Grid(IDC_TRANSFER_OBJECTS);
  if (!found || !objects) return;
  // Without this the rows of the previous search would be added again; it also makes a search that
  // returns nothing end at the test for zero rows.
  found->SetRows(0);
  const std::string kind = kKinds[objectType_];
  switch (objectType_) {
    case 0: seekwell::KivSearchDialog(this, found, nullptr); break;
    case 1: seekwell::ProbeSearchDialog(this, found, nullptr); break;
    case 2: seekwell::PlateSearchDialog(this, found, nullptr, false); break;
    // Serves both group types; the kind's text tells the search dialog which of the two is wanted.
    default: seekwell::GroupSearchDialog(this, found, nullptr, kind); break;
  }
  const long rows = found->GetRows();
  if (rows == 0) return;
  std::vector<std::string> physical, logical;
  if (kind == "KIV") {
    std::vector<std::string> ids;
    for (long r = 0; r < rows; ++r) {
      // The set goes into the text unquoted: ids only.
      const std::string id = Trimmed(hostrel::GetColText(found, r, 0));
      if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) ids.push_back(id);
    }
    if (!ids.empty()) {
      const std::string set = shared::ArrayToSQLSet(ids);
      physical = SoldIds(set, "1");
      // KIVs of class 2, the logically sold ones, are held back from satellites only; a transfer
      // to another database may include them.
      if (satelliteMode_) logical = SoldIds(set, "2");
    }
  }
  auto among = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  // Three separate reasons for leaving a row out. The tests below run in this order and stop at
  // the first match, so a row that is both a duplicate and sold counts as a duplicate.
  bool duplicate = false, physicallySold = false, logicallySold = false;
  int added = 0;
  for (long r = 0; r < rows; ++r) {
    const std::string id = hostrel::GetColText(found, r, 0);
    const std::string name = hostrel::GetColText(found, r, 1);
    bool held = false;
    // Both id and kind must match, since KIV 12 and Probe 12 are different objects. The row count
    // is read again each time, so a row added earlier in this same loop is found as well.
    for (long o = 0; o < objects->GetRows() && !held; ++o)
      held = hostrel::GetColText(objects, o, 0) == id && hostrel::GetColText(objects, o, 1) == kind;
    if (held) {
      duplicate = true;
      continue;
    }
    if (kind == "KIV" && among(physical, Trimmed(id))) {
      physicallySold = true;
      continue;
    }
    if (kind == "KIV" && among(logical, Trimmed(id))) {
      logicallySold = true;
      continue;
    }
    // The tabs separate the three columns in the order set up in OnInitDialog, for example "12",
    // "KIV" and the name.
    hostrel::SSAddItem(objects, (id + "\t" + kind + "\t" + name).c_str(), -1);
    ++added;
  }
  // Stays silent when every row was added. With five KIVs found, one a duplicate and one
  // physically sold, the message gives both reasons and ends with "3 KIV(s) added."
  if (!duplicate && !physicallySold && !logicallySold) return;
  std::string text;
  if (duplicate) text += "Duplicate " + kind + "(s) were not added. \n";
  if (physicallySold) text += "KIVs marked as physically sold may not be transferred. \n";
  if (logicallySold) text += "KIVs marked as logically sold may not be transferred to a satellite. \n";
  text += std::to_string(added) + " " + kind + "(s) added.";
  shared::Warning(text, caption_.c_str());
}

// Switched off for the length of a transfer, so that the object list, the destinations and the
// Write To File box cannot change under it and a second transfer cannot be started.
void CKivStoreTransferDlg::EnableControls(bool enable) {
  for (int id : {IDC_TRANSFER_RUN, IDC_TRANSFER_FIND, IDC_TRANSFER_REMOVE, IDC_TRANSFER_REMOVE_ALL,
                 IDC_TRANSFER_CLOSE, IDC_TRANSFER_TYPE, IDC_TRANSFER_OBJECTS, IDC_TRANSFER_DESTINATIONS,
                 IDC_TRANSFER_TO_FILE})
    EnableItem(id, enable);
}

// Turns the selected rows into destinations. The result tells whether rows were selected, not how
// many entries were added. The entries point into targets_ or at current_, so they are valid only
// until LoadDatabases runs again.
bool CKivStoreTransferDlg::Destinations(std::vector<Destination>& out) {
  hostrel::CSSDBGrid* list = Grid(IDC_TRANSFER_DESTINATIONS);
  std::vector<int> rows;
  if (list) hostrel::GetSelGridItems(*list, rows);
  // With Write To File checked the list shows satellites, whatever the
  // route, so its rows are never taken as databases.
  const bool satellites = satelliteMode_ || IsItemChecked(IDC_TRANSFER_TO_FILE) == 1;
  for (int row : rows) {
    if (satellites) {
      // A satellite has no database of its own here: its target is the current database, whose
      // location and site code are used for the cabinet.
      out.push_back({&current_, true, std::atol(Trimmed(destinations_->Get(row, 0)).c_str()),
                     Trimmed(destinations_->Get(row, 1))});
    } else if (row >= 0 && static_cast<std::size_t>(row) < targets_.size()) {
      out.push_back({&targets_[static_cast<std::size_t>(row)], false, 0, ""});
    }
  }
  return !rows.empty();
}

// All checks come before the controls are disabled, so an early return leaves the dialog usable.
void CKivStoreTransferDlg::OnTransfer() {
  if (shared::gbOracle != 0) {
    shared::Error("This function is not currently available on Oracle databases.", "ERROR");
    return;
  }
  hostrel::CSSDBGrid* objects = Grid(IDC_TRANSFER_OBJECTS);
  if (!objects || objects->GetRows() == 0) {
    shared::Warning("Transfer aborted. Please add one or more objects to transfer.", caption_.c_str());
    return;
  }
  // Queuing takes both the store button's mode and the privilege read in OnInitDialog; otherwise
  // the transfer runs at once.
  const bool queued = mode_ == 0 && queueAllowed_;
  std::vector<Destination> destinations;
  if (!Destinations(destinations)) {
    shared::Warning("Transfer aborted. Please select one or more destination databases.", caption_.c_str());
    return;
  }
  platform::WaitCursor wait;
  // Neither transfer method returns a result; both report their own errors and come back here, so
  // the controls are enabled again after a failure too.
  EnableControls(false);
  if (queued) QueuedTransfer(destinations);
  else DirectTransfer(destinations);
  EnableControls(true);
}

// Adds every row of the objects grid to the request that was added last to request_. The direction
// only picks the wording of the error message; the request's real direction is set by
// QueuedTransfer.
bool CKivStoreTransferDlg::AddItems(char direction) {
  hostrel::CSSDBGrid* objects = Grid(IDC_TRANSFER_OBJECTS);
  for (long r = 0; r < objects->GetRows(); ++r) {
    // The item is described by three properties first, and the kAddItem call then takes them over,
    // so they must be set before it for each row.
    Put(request_.Get(), kItemKind, hostrel::GetColText(objects, r, 1));
    Put(request_.Get(), kItemId, static_cast<std::int32_t>(std::atol(hostrel::GetColText(objects, r, 0).c_str())));
    Put(request_.Get(), kItemName, hostrel::GetColText(objects, r, 2));
    if (Call(request_.Get(), kAddItem) != 0) {
      platform::MessageBox(Printf(direction == 'E' ? "Could not add export item to request.  %s"
                                                   : "Could not add import item to request.  %s",
                                  Get(request_.Get(), kErrorText).ToString()),
                           "", platform::MB_OK);
      return false;
    }
  }
  return true;
}

// Builds one batch: an export request with all objects, then for each destination an import
// request with the same objects, and at last kComplete. A failure on the way returns before
// kComplete is called.
void CKivStoreTransferDlg::QueuedTransfer(const std::vector<Destination>& destinations) {
  request_.Reset();
  if (au::FAILED(au::CreateObject("Ostrevan.Request.1", &request_)) || !request_) {
    platform::MessageBox("Unable to create Request object", "", platform::MB_OK);
    return;
  }
  au::IDispatch* r = request_.Get();
  Call(r, kStart);
  // Describes one database in the request; used for the source first and then for each
  // destination's target.
  auto header = [r](const TargetDatabase& db) {
    Put(r, kLocation, db.location);
    Put(r, kSiteCode, db.siteCode);
    Put(r, kDatabaseName, db.name);
    Put(r, kHeader11, std::int16_t{1});
    Put(r, kHeader12, std::int16_t{1});
  };
  header(current_);
  Put(r, kDirection, "E");
  // In the export request this is just a flag, 1 for a satellite transfer and 0 otherwise. The
  // import requests below put the satellite's id in the same property.
  Put(r, kDestinationId, static_cast<std::int16_t>(satelliteMode_ ? 1 : 0));
  if (Call(r, kAddRequest) != 0) {
    platform::MessageBox(Printf("Could not add export request to queue.  %s", Get(r, kErrorText).ToString()), "",
                         platform::MB_OK);
    return;
  }
  if (!AddItems('E')) return;
  // Read before the import requests are added, so the number shown to the user is the one that
  // followed the export request.
  const unsigned number = static_cast<unsigned>(Get(r, kRequestNumber).ToInt32());
  for (const Destination& d : destinations) {
    header(*d.target);
    Put(r, kDestinationId, static_cast<std::int16_t>(d.satellite ? d.satelliteId : 0));
    // Put for databases too, as an empty text, so that the name of an earlier destination cannot
    // remain in the shared request object.
    Put(r, kDestinationName, d.satellite ? d.satelliteName : std::string());
    Put(r, kDirection, "I");
    if (Call(r, kAddRequest) != 0) {
      platform::MessageBox(Printf("Could not add import request to queue.  %s", Get(r, kErrorText).ToString()), "",
                           platform::MB_OK);
      return;
    }
    if (!AddItems('I')) return;
  }
  if (Call(r, kComplete) != 0) {
    platform::MessageBox("Could not complete the request", "", platform::MB_OK);
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Transfer request %u has been queued.", number);
  platform::MessageBox(text, "", platform::MB_OK | platform::MB_ICONINFORMATION);
}

// Drops whatever the pointer held before. On false the error has been shown and the caller only
// has to return.
bool CKivStoreTransferDlg::Create(au::ComPtr<IPorticleO>& object) {
  object.Reset();
  au::CLSID clsid{};
  au::CLSIDFromString(porticle::kPorticleClassId, &clsid);
  if (au::FAILED(au::CoCreateInstance(clsid, au::CLSCTX_INPROC_SERVER, &object)) || !object) {
    shared::Error("Failed to create KIVStore Component", caption_.c_str());
    return false;
  }
  return true;
}

// Judges one step of the object in a fixed order: a failed call, then a cancel by the user, then
// the step's own status, where 0 means failure. A cancel gives no message. On false the object has
// been released, so the caller must not use it again.
bool CKivStoreTransferDlg::Check(au::ComPtr<IPorticleO>& object, au::HRESULT hr, std::int16_t status) {
  if (au::FAILED(hr)) {
    shared::Error("Porticle COM error occurred.", caption_.c_str());
    object.Reset();
    return false;
  }
  std::int16_t cancelled = 0;
  object->get_Canceled(&cancelled);
  if (cancelled != 0) {
    object.Reset();
    return false;
  }
  if (status != 0) return true;
  std::string error;
  object->getErrorString(&error);
  shared::Error(Printf("Error transferring objects: %s", error), caption_.c_str());
  object.Reset();
  return false;
}

// Writes all objects of the grid into one file, taking the analysis and image folders from the
// current database's location. A location "D:\data" gives "D:\data\Analysis\" and "D:\data\Fab\".
bool CKivStoreTransferDlg::ExportToFile(const std::string& file) {
  au::ComPtr<IPorticleO> o;
  if (!Create(o)) return false;
  o->put_parPath(current_.location + "\\Analysis\\");
  o->put_pixPath(current_.location + "\\Fab\\");
  o->put_importExportPathAndFile(file);
  const au::Variant callback(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&StatusTrampoline)));
  std::int16_t status = 0;
  // The 0 before the status marks an export; ImportIntoTarget passes 1 at the same place.
  au::HRESULT hr = o->initialize(current_.siteCode, dataSource_, current_.name, user_, password_, "02", callback, 0,
                                 &status);
  if (!Check(o, hr, status)) return false;
  hostrel::CSSDBGrid* objects = Grid(IDC_TRANSFER_OBJECTS);
  for (long r = 0; r < objects->GetRows(); ++r) {
    const std::string kind = hostrel::GetColText(objects, r, 1);
    const auto id = static_cast<std::int32_t>(std::atol(hostrel::GetColText(objects, r, 0).c_str()));
    const std::string name = hostrel::GetColText(objects, r, 2);
    // The texts must match those in kKinds, which OnFind put into the column. A kind not named
    // here is not exported.
    if (kind == "Plate") o->addPlateID(id, name);
    else if (kind == "Probe") o->addProbeID(id, name);
    else if (kind == "KIV") o->addKIVID(id, name);
    else if (kind == "Gene Group") o->addGeneGroupId(id, name);
    else if (kind == "KIV Group") o->addKIVGroupID(id, name);
  }
  // The value left by initialize is nonzero at this point and would otherwise hide an export that
  // reports nothing.
  status = 0;
  hr = o->exportDB(&status);
  return Check(o, hr, status);
}

// A satellite gets the export file packed into a cabinet in its own folder; a database gets it
// imported by a new object that works on the target's folders.
bool CKivStoreTransferDlg::ImportIntoTarget(const Destination& d, const std::string& file) {
  if (d.satellite) {
    // The name comes from the database and becomes a folder: only a name the
    // satellites dialog would take stays inside "Satellite\".
    if (d.satelliteName.empty() || !IsSatelliteText(d.satelliteName)) {
      shared::Error("The satellite name is not a folder name:\n" + d.satelliteName, caption_.c_str());
      return false;
    }
    const std::string satellites = current_.location + "\\Satellite";
    const std::string folder = satellites + "\\" + d.satelliteName;
    // The 32 characters are kept for the cabinet's file name, which is added later. A folder of
    // 228 characters is accepted, since 228 + 32 is 260, and one of 229 is refused.
    if (folder.size() + 32 > kMaxPath) {
      shared::Error("The satellite folder's path is too long:\n" + folder, caption_.c_str());
      return false;
    }
    std::error_code ec;
    // Two calls because create_directory makes one level only. A folder that exists is no error,
    // and one that could not be made shows up later as a missing cabinet.
    fs::create_directory(platform::ResolvePath(satellites), ec);
    fs::create_directory(platform::ResolvePath(folder), ec);
    return WriteSatelliteCabinet(folder, current_.siteCode, file);
  }
  const TargetDatabase& t = *d.target;
  au::ComPtr<IPorticleO> o;
  if (!Create(o)) return false;
  o->put_parPath(t.location + "\\Analysis\\");
  o->put_pixPath(t.location + "\\Fab\\");
  o->put_importExportPathAndFile(file);
  const au::Variant callback(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&StatusTrampoline)));
  std::int16_t status = 0;
  au::HRESULT hr = o->initialize(t.siteCode, dataSource_, t.name, user_, password_, "02", callback, 1, &status);
  if (!Check(o, hr, status)) return false;
  using Count = au::HRESULT (IPorticleO::*)(std::int32_t*);
  using Info = au::HRESULT (IPorticleO::*)(std::int32_t, std::int32_t*, std::string*, std::int16_t*);
  using Select = au::HRESULT (IPorticleO::*)(std::int32_t);
  // Everything the file contains is selected, kind by kind, before importFile runs. Unlike
  // ImportKivStore, this table also covers KIV designs, and it takes plates and probes before
  // KIVs.
  const struct {
    Count count;
    Info info;
    Select select;
  } kinds[] = {
      {&IPorticleO::get_plateCount, &IPorticleO::getPlateInfo, &IPorticleO::selectPlate},
      {&IPorticleO::get_probeCount, &IPorticleO::getProbeInfo, &IPorticleO::selectProbe},
      {&IPorticleO::get_KIVCount, &IPorticleO::getKIVInfo, &IPorticleO::selectKIV},
      {&IPorticleO::getGeneGroupCount, &IPorticleO::getGeneGroupInfo, &IPorticleO::selectGeneGroup},
      {&IPorticleO::kivGroupCount, &IPorticleO::getKIVGroupInfo, &IPorticleO::selectKIVGroup},
      {&IPorticleO::get_KivDesignCount, &IPorticleO::getKivDesignInfo, &IPorticleO::selectKIVDesign},
  };
  for (const auto& k : kinds) {
    std::int32_t count = 0;
    ((*o).*k.count)(&count);
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t id = 0;
      std::string barcode;
      std::int16_t found = 0;
      hr = ((*o).*k.info)(i, &id, &barcode, &found);
      // found serves as the status, so an entry the object cannot describe ends the import with
      // its error text. After a false result o is empty, hence the immediate return.
      if (!Check(o, hr, found)) return false;
      ((*o).*k.select)(id);
    }
  }
  status = 0;
  hr = o->importFile(&status);
  return Check(o, hr, status);
}

// Writes a list file naming the export, lets the cabinet tool pack it, and then looks for the
// finished cabinet. The export file itself is left to the caller.
bool CKivStoreTransferDlg::WriteSatelliteCabinet(const std::string& folder, const std::string& siteCode,
                                                 const std::string& file) {
  const fs::path list = platform::TempDirectory() / "FileList.tmp";
  std::FILE* f = std::fopen(list.c_str(), "wb");
  if (!f) {
    shared::Error(Printf("Cannot create file %s", list.string()), caption_.c_str());
    return false;
  }
  // The first name is the file on disk and the second the name it gets inside the cabinet. Both
  // are quoted because the path may contain blanks.
  const std::string line = "\"" + file + "\" \"Transfer\\KivStore.tmp\"";
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // fclose comes first in the test so that the file is closed in either case. Its result matters
  // because buffered bytes may reach the disk only then.
  if (std::fclose(f) != 0 || !written) {
    shared::Error(Printf("Cannot write to file %s", list.string()), caption_.c_str());
    return false;
  }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Gives eight digits, an underscore and six digits, 15 characters in local time. With the site
  // code "AB" the cabinet's name is "AB_", the stamp and "S.cab", so cabinets made in different
  // seconds do not collide.
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  const std::string cabinet = folder + "\\" + siteCode + "_" + stamp + "S.cab";
  const std::string command = platform::JoinCommandLine({cabinetTool_, "n", cabinet, "@" + list.string()});
  const int code = LaunchProgram(command.c_str(), 0, 0, nullptr);
  std::error_code ec;
  // Removed before the result is looked at, so the list goes away after a failure as well.
  fs::remove(list, ec);
  // A tool that cannot be started answers 0 as well: only a cabinet that is
  // there counts, or the export would be deleted with nothing written.
  if (code != 0 || !fs::is_regular_file(platform::ResolvePath(cabinet), ec)) {
    shared::Error(Printf("Cannot create the cabinet %s", cabinet), caption_.c_str());
    return false;
  }
  return true;
}

// One export serves all destinations. The first import that fails ends the loop: later
// destinations are not tried, and earlier ones keep what they received.
void CKivStoreTransferDlg::DirectTransfer(const std::vector<Destination>& destinations) {
  const fs::path temp = platform::UniqueTempFile("IE", ".tmp");
  if (temp.empty()) return;
  const std::string file = temp.string();
  if (!ExportToFile(file)) return;
  for (const Destination& d : destinations) {
    if (!ImportIntoTarget(d, file)) {
      // Kind 10 closes the status window, which could otherwise stay open after a run that broke
      // off.
      KivStoreStatusCallback(4, 10, 0);
      return;
    }
  }
  // The export is deleted only here, after the last destination has taken it, because each import
  // reads the same file.
  std::error_code ec;
  fs::remove(temp, ec);
  platform::MessageBox("Transfer complete.", caption_, platform::MB_OK | platform::MB_ICONINFORMATION);
}

}  // namespace panelry

// Reads the connection attributes and hands them to the dialog, which needs them for its own
// queries and for the import/export object. The result is 1 however the dialog ended.
extern "C" int ImportExportDialog(int mode) {
  platform::WaitCursor wait;
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  panelry::CKivStoreTransferDlg dlg(dataSource, user, password, mode);
  dlg.DoModal();
  return 1;
}

namespace {
// Nothing refers to this object by name; its constructor does the registration when static objects
// are initialized.
const platform::ExportRegistration kImportExportDialog("Panelry", "ImportExportDialog",
                                                       platform::Guarded<&ImportExportDialog>, 25);
}  // namespace
