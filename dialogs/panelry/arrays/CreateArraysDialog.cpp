// The modal Create KIVs dialog. Each array is one transaction on the
// dialog's connection; a stop keeps the arrays committed before it. Typed
// dates and notes reach SQL through the quoting helper, ids as integers.
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/arrays/CreateArrays.h"
#include "dialogs/panelry/batches/BatchLabels.h"
#include "dialogs/panelry/batches/BatchLayout.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// The same text serves as window title, title of the message boxes through title_, and caption of
// the barcode lookup in OnBatchText.
constexpr const char* kCaption = "Create KIVs";
// The two group ids lie outside the 1401 to 1422 range of the control ids in CreateArrays.h, so a
// new control numbered on from there does not collide with them.
constexpr int kLayoutGroup = 1490;
constexpr int kFabricationGroup = 1491;
// These kinds tell slide records from batch records: they go both into SProcessingObject::Type and
// into the kind argument of SetAttributeValue. A swapped value would file data under the wrong
// sort of object.
constexpr int kSlideKind = 2, kBatchKind = 4;
constexpr int kCreateHelp = 22;
// OnBatchText leaves typed text alone until it reaches this many characters.
constexpr std::size_t kBarcodeLength = 8;

// Template 132.
const DialogTemplate kCreateTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Plate Group"},
     {IDC_CREATE_BATCH, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "KIVs Created"},
     {IDC_CREATE_CREATED, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "KIVs to Create"},
     {IDC_CREATE_TOCREATE, ControlKind::Edit, "", platform::ui::EditNumber},
     {IDC_STATIC, ControlKind::Label, "Ordered Date"},
     {IDC_CREATE_ORDERDATE, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Ordered By"},
     {IDC_CREATE_ORDEREDBY, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Fab Status"},
     {IDC_CREATE_FABSTATUS, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Location"},
     {IDC_CREATE_LOCATION, ControlKind::ReadOnlyEdit, ""},
     {kLayoutGroup, ControlKind::GroupBox, "Arrayer Parameters"},
     {IDC_STATIC, ControlKind::Label, "Number of Tips", 0, kLayoutGroup},
     {IDC_CREATE_TIPS, ControlKind::ReadOnlyEdit, "", 0, kLayoutGroup},
     {IDC_STATIC, ControlKind::Label, "Rows of Arrays", 0, kLayoutGroup},
     {IDC_CREATE_ROWSOFARRAYS, ControlKind::ReadOnlyEdit, "", 0, kLayoutGroup},
     {IDC_STATIC, ControlKind::Label, "Cols of Arrays", 0, kLayoutGroup},
     {IDC_CREATE_COLSOFARRAYS, ControlKind::ReadOnlyEdit, "", 0, kLayoutGroup},
     {IDC_STATIC, ControlKind::Label, "Rows Per Subarray", 0, kLayoutGroup},
     {IDC_CREATE_ROWSPERSUB, ControlKind::ReadOnlyEdit, "", 0, kLayoutGroup},
     {IDC_STATIC, ControlKind::Label, "Cols Per Subarray", 0, kLayoutGroup},
     {IDC_CREATE_COLSPERSUB, ControlKind::ReadOnlyEdit, "", 0, kLayoutGroup},
     {IDC_STATIC, ControlKind::Label, "Arrayer PIX File", 0, kLayoutGroup},
     {IDC_CREATE_PIXFILE, ControlKind::ReadOnlyEdit, "", 0, kLayoutGroup},
     {IDC_CREATE_BROWSE, ControlKind::PushButton, "Browse...", platform::ui::Hidden, kLayoutGroup},
     {kFabricationGroup, ControlKind::GroupBox, "Fabrication Information"},
     {IDC_STATIC, ControlKind::Label, "Created By", 0, kFabricationGroup},
     {IDC_CREATE_CREATEDBY, ControlKind::ComboBox, "", 0, kFabricationGroup},
     {IDC_STATIC, ControlKind::Label, "Created Date", 0, kFabricationGroup},
     {IDC_CREATE_CREATEDDATE, ControlKind::Edit, "", 0, kFabricationGroup},
     {IDC_STATIC, ControlKind::Label, "Arrayed By", 0, kFabricationGroup},
     {IDC_CREATE_ARRAYEDBY, ControlKind::ComboBox, "", 0, kFabricationGroup},
     {IDC_STATIC, ControlKind::Label, "Arrayed Date", 0, kFabricationGroup},
     {IDC_CREATE_ARRAYEDDATE, ControlKind::Edit, "", 0, kFabricationGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kFabricationGroup},
     {IDC_CREATE_NOTES, ControlKind::MultiLineEdit, "", 0, kFabricationGroup},
     {IDC_CREATE_CLOSE, ControlKind::PushButton, "Close"},
     {IDC_CREATE_CREATE, ControlKind::DefaultButton, "Create KIVs"},
     {IDC_CREATE_LABELS, ControlKind::PushButton, "Print Labels"}}};

// The file name of a stored "Arrayer Pix File": its last component after
// either separator, so that the position file is always one inside the data
// root's FAB folder; empty for a name that would leave it.
std::string StoredPixName(const std::string& stored) {
  // A stored path such as "D:\runs\B1.pix" gives "B1.pix", and a name without a separator is kept
  // whole. A path that ends in a separator gives an empty name, which LocatePositionFile treats as
  // having no file.
  const std::size_t cut = stored.find_last_of("\\/");
  std::string name = Trimmed(cut == std::string::npos ? stored : stored.substr(cut + 1));
  if (name == "." || name == "..") name.clear();
  return name;
}

// The error_code overload keeps a missing or unreadable path from throwing: it just counts as
// absent. A directory of that name is not accepted either.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::ResolvePath(path), error);
}

}  // namespace

// Sets up controls and handlers but reads no data; that waits for OnInitDialog. The handlers
// capture this and test loading_, so that filling a control from code is not taken for an edit by
// the user.
ProcessKivs::ProcessKivs(const std::string& batchId, QWidget* parent)
    : CBaseDlg(kCreateTemplate, parent),
      batchId_(Trimmed(batchId)),
      batches_(std::make_unique<hostrel::CDBQueryResults>()) {
  // Text without a usable id is treated like no id at all, so the dialog opens with no batch
  // chosen and the user picks one from the list.
  if (LeadingId(batchId_) == 0) batchId_.clear();
  OnCommand(IDC_CREATE_CREATE, [this] { CreateKivs(); });
  OnCommand(IDC_CREATE_CLOSE, [this] { Close(); });
  OnCommand(IDC_CREATE_BROWSE, [this] { Browse(); });
  OnCommand(IDC_CREATE_LABELS, [this] { PrintLabels(); });
  OnChange(IDC_CREATE_TOCREATE, [this] {
    if (loading_) return;
    SetModified(1);
    // This is also the way to add slides to a batch that already has some: LoadBatchForCreation
    // leaves the button disabled for such a batch, and typing a count other than zero enables it
    // here.
    EnableItem(IDC_CREATE_CREATE, !readOnly_ && Number(ItemText(IDC_CREATE_TOCREATE)) != 0);
  });
  for (int id : {IDC_CREATE_CREATEDDATE, IDC_CREATE_ARRAYEDDATE, IDC_CREATE_NOTES})
    OnChange(id, [this] {
      if (!loading_) SetModified(1);
    });
  // Entering an empty date field fills in today's date. FillToday leaves a field alone that
  // already has text.
  for (int id : {IDC_CREATE_CREATEDDATE, IDC_CREATE_ARRAYEDDATE})
    On(id, platform::ui::Notification::SetFocus, [this, id] {
      if (!loading_) FillToday(id);
    });
  // Choosing a person also proposes today's date for that person's step, so picking a name is
  // often enough to complete the pair.
  On(IDC_CREATE_CREATEDBY, platform::ui::Notification::SelChange, [this] {
    if (loading_) return;
    FillToday(IDC_CREATE_CREATEDDATE);
    SetModified(1);
  });
  On(IDC_CREATE_ARRAYEDBY, platform::ui::Notification::SelChange, [this] {
    if (loading_) return;
    FillToday(IDC_CREATE_ARRAYEDDATE);
    SetModified(1);
  });
  SetHelpContext(kCreateHelp, &HelpFile);
  if (QWidget* notes = Item(IDC_CREATE_NOTES)) notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 4);
  MoveRowsToSecondColumn(kLayoutGroup);
  // The batch list keeps its height; the first column is shorter than the second.
  if (QWidget* list = Item(IDC_CREATE_BATCH)) list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (QWidget* path = Item(IDC_CREATE_PIXFILE)) path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 36);
}

// The batch query may still be running when the dialog goes away. It is cancelled and waited for
// here, before the member that holds its results is destroyed.
ProcessKivs::~ProcessKivs() {
  batches_->Cancel();
  batches_->WaitForDoneEvent();
}

// Callers test the result for null before they use it, so the loading code still works when the
// list control cannot be had.
hostrel::CSSDBCombo* ProcessKivs::Batches() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_CREATE_BATCH);
}

void ProcessKivs::SetModified(int modified) {
  modified_ = modified != 0;
}

// The order matters: the access right and the batch must be known before LoadBatchForCreation sets
// the buttons, and that call sets arrays_, which LocatePositionFile and ShowFabStatus depend on.
// The name lists are filled before stored names are put into the two combos.
bool ProcessKivs::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // loading_ is a counter and not a flag because the guarded sections nest. LocatePositionFile
  // raises it to 1 and ShowLayout to 2 and back to 1, so the handlers stay quiet until the
  // outermost section ends. Every increment needs its decrement, or edits would go unnoticed from
  // then on.
  ++loading_;
  title_ = kCaption;
  if (hostrel::CSSDBCombo* list = Batches()) {
    batch_layout::SetUpBatchList(*list, *batches_, {"ID", "Barcode", "Type", "Name"}, this,
                                 [this](int row) { ChooseBatch(row); });
    QObject::connect(list, &hostrel::CSSDBCombo::TextChanged, this, [this] { OnBatchText(); });
  }
  // The template creates this button hidden; it is shown for user id 1 alone. Whether it can be
  // pressed is decided separately in LoadBatchForCreation.
  ShowItem(IDC_CREATE_BROWSE, Config().userId == 1);
  {
    ledgerin::GlobalConnectionUse global;
    // Any answer other than 1 leaves the dialog read-only, so a failed check never grants writing.
    // The braces end the use of the global connection before the batch list is queried.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  SelectCreationBatch();
  FillUserLists();
  --loading_;
  LoadBatchForCreation();
  LocatePositionFile();
  ShowFabStatus();
  long location = -1;
  // Without a usable default location the dialog goes on with "Unknown" and id 0. A negative id is
  // turned into 0 as well, since locationId_ is stored with each new slide and with the batch.
  if (!ledgerin::GetDefaultLocation(locationName_, &location) || Trimmed(locationName_).empty()) {
    locationName_ = "Unknown";
    location = 0;
  }
  locationId_ = location < 0 ? 0 : location;
  ++loading_;
  SetItemText(IDC_CREATE_LOCATION, locationName_);
  --loading_;
  SetModified(0);
  return true;
}

void ProcessKivs::SelectCreationBatch() {
  QueryBatchList(batches_.get(), Batches(), true, false);
  // The batch may be past the rows the list starts with.
  if (!batchId_.empty() && batches_->Find(batchId_, 0, 0, false, true) < 0) batches_->WaitForDoneEvent();
  if (Batches()) Batches()->SetRows(batches_->NumRows());
  // The search is repeated because the wait above may have brought in the row. If the batch is
  // still not in the list, id and barcode are cleared, and the dialog behaves as if opened without
  // a batch.
  shownRow_ = batchId_.empty() ? -1 : batches_->Find(batchId_, 0, 0, false, true);
  if (shownRow_ >= 0) {
    if (Batches()) hostrel::SelectUnboundComboItem(Batches(), static_cast<int>(shownRow_), *batches_);
    // Id and barcode are taken again from the row, columns 0 and 1 of the list, so that both come
    // from the same record whatever form the caller's id text had.
    batchId_ = Trimmed(batches_->Get(static_cast<int>(shownRow_), 0));
    barcode_ = Trimmed(batches_->Get(static_cast<int>(shownRow_), 1));
  } else {
    batchId_.clear();
    barcode_.clear();
  }
}

void ProcessKivs::FillUserLists() {
  // The user's own name is kept in userEntry_ as the default creator that ValidateFabricationInfo
  // falls back on.
  ledgerin::UserIDtoUserName(static_cast<int>(Config().userId), userEntry_);
  for (int id : {IDC_CREATE_CREATEDBY, IDC_CREATE_ARRAYEDBY}) {
    ResetContent(id);
    // CompanyUsers puts the current user first and sorts the others.
    for (const std::string& user : CompanyUsers()) AddString(id, user);
  }
}

// The number of slides that already exist decides what is shown. A batch with none gets empty
// fabrication fields and the ordered count as proposal; one with slides shows the fabrication data
// stored for it and an empty count. Without a batch everything is blank and the count field is
// disabled.
void ProcessKivs::LoadBatchForCreation() {
  ++loading_;
  const long id = Number(batchId_);
  std::string orderDate, orderedBy;
  arrays_ = 0;
  if (id != 0) {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      QueryScalarString(db,
                        shared::FormatSQL("SELECT coalesce(to_char(OrderDate, 'MM/DD/YYYY'), '') FROM &1.tblBatch "
                                          "WHERE NumericID = " +
                                              std::to_string(id),
                                          Config().database),
                        orderDate);
      db.Close();
    }
    arrays_ = GetBatchKivCount(batchId_);
  }
  std::string toCreate;
  {
    ledgerin::GlobalConnectionUse global;
    if (id != 0) orderedBy = BatchAttribute(id, 13, "Ordered By");
    // State 13 holds what was ordered and state 14 what was fabricated, the one that
    // SaveFabricationLayout writes. LocatePositionFile makes the same choice by arrays_.
    if (arrays_ == 0) {
      createdBy_ = createdDate_ = arrayedBy_ = arrayedDate_ = notes_ = "";
      toCreate = id != 0 ? BatchAttribute(id, 13, "Num KIVs Ordered") : "";
      // An ordered count of 0 is shown as an empty field. The button below tests the same value,
      // so it stays disabled until a count is typed.
      if (Number(toCreate) == 0) toCreate.clear();
    } else {
      createdBy_ = BatchAttribute(id, 14, "Created Staff");
      createdDate_ = BatchAttribute(id, 14, "Created Date");
      arrayedBy_ = BatchAttribute(id, 14, "Array Staff");
      arrayedDate_ = BatchAttribute(id, 14, "Array Date");
      notes_ = BatchAttribute(id, 14, "Notes");
    }
  }
  const bool fresh = arrays_ == 0 && id != 0;
  // The position file can be chosen freely just while the batch has no slides; later ones have to
  // match the layout recorded with the first.
  EnableItem(IDC_CREATE_BROWSE, fresh);
  // The button must be set here, since the count field's change handler does nothing while
  // loading_ is raised.
  EnableItem(IDC_CREATE_CREATE, fresh && !readOnly_ && Number(toCreate) != 0);
  EnableItem(IDC_CREATE_TOCREATE, id != 0 && !readOnly_);
  SetItemText(IDC_CREATE_ORDERDATE, Trimmed(orderDate));
  SetItemText(IDC_CREATE_ORDEREDBY, orderedBy);
  SetItemText(IDC_CREATE_CREATED, std::to_string(arrays_));
  SetItemText(IDC_CREATE_TOCREATE, toCreate);
  SetItemText(IDC_CREATE_CREATEDBY, createdBy_);
  SetItemText(IDC_CREATE_CREATEDDATE, createdDate_);
  SetItemText(IDC_CREATE_ARRAYEDBY, arrayedBy_);
  SetItemText(IDC_CREATE_ARRAYEDDATE, arrayedDate_);
  SetItemText(IDC_CREATE_NOTES, notes_);
  --loading_;
  SetModified(0);
}

// shown_ is more than a display copy: CheckLayoutConflicts compares it with stored_, and
// SaveFabricationLayout writes it to the database. Its tip rows and columns have no control of
// their own and travel in this member alone.
void ProcessKivs::ShowLayout(const PositionLayout& layout) {
  ++loading_;
  shown_ = layout;
  SetItemText(IDC_CREATE_TIPS, layout.tips);
  SetItemText(IDC_CREATE_ROWSOFARRAYS, layout.rowsOfArrays);
  SetItemText(IDC_CREATE_COLSOFARRAYS, layout.colsOfArrays);
  SetItemText(IDC_CREATE_ROWSPERSUB, layout.rowsPerSubarray);
  SetItemText(IDC_CREATE_COLSPERSUB, layout.colsPerSubarray);
  --loading_;
}

// Fills both sides of the later comparison: stored_ from the batch's attributes and shown_ from
// the position file. It relies on arrays_ and barcode_, so it has to run after
// LoadBatchForCreation.
void ProcessKivs::LocatePositionFile() {
  const long id = Number(batchId_);
  const int state = arrays_ == 0 ? 13 : 14;
  stored_ = PositionLayout{};
  std::string stored;
  if (id != 0) {
    ledgerin::GlobalConnectionUse global;
    stored_.rowsOfArrays = BatchAttribute(id, state, "Rows of Arrays");
    stored_.colsOfArrays = BatchAttribute(id, state, "Cols of Arrays");
    stored_.rowsPerSubarray = BatchAttribute(id, state, "Rows Per Subarray");
    stored_.colsPerSubarray = BatchAttribute(id, state, "Cols Per Subarray");
    stored_.tipRows = BatchAttribute(id, state, "Tip Rows");
    stored_.tipCols = BatchAttribute(id, state, "Tip Cols");
    if (arrays_ > 0) stored = BatchAttribute(id, 14, "Arrayer Pix File");
  }
  // The tip count is not read as an attribute but worked out from the tip rows and columns.
  MultiplyDimensions(stored_.tipRows, stored_.tipCols, stored_.tips);
  // Before the first slide the file is expected under the batch's barcode, so barcode "AB000012"
  // looks for "AB000012.pix". Afterwards the name recorded at fabrication is used, cut to its last
  // component.
  pixName_ = arrays_ == 0 ? (barcode_.empty() ? "" : barcode_ + ".pix") : StoredPixName(stored);
  pixPath_ = pixName_.empty() ? "" : PositionFilePath(pixName_);
  ++loading_;
  if (!pixPath_.empty() && FileExists(pixPath_)) {
    ShowLayout(ReadPositionParameters(pixPath_));
    SetItemText(IDC_CREATE_PIXFILE, pixPath_);
  } else {
    ShowLayout(PositionLayout{});
    // The remark goes into the control only. pixPath_ keeps the plain path, and CreateKivs reads
    // that member and not the control's text.
    SetItemText(IDC_CREATE_PIXFILE, pixPath_.empty() ? "" : pixPath_ + " -- file not found.");
  }
  --loading_;
}

void ProcessKivs::ShowFabStatus() {
  ++loading_;
  SetItemText(IDC_CREATE_FABSTATUS,
              batchId_.empty() ? "" : (arrays_ > 0 ? "Fabrication Complete" : "Fabrication Pending"));
  --loading_;
}

void ProcessKivs::FillToday(int dateId) {
  // The state of the Create button stands for a batch that can be worked on: read-only users and
  // batches without a count get no date put in, and so no false modified mark.
  if (!IsItemEnabled(IDC_CREATE_CREATE) || !Trimmed(ItemText(dateId)).empty()) return;
  ++loading_;
  SetItemText(dateId, ledgerin::GetCurDate());
  --loading_;
  SetModified(1);
}

// True means the caller may replace the batch. With unsaved edits the list is first set back to
// the loaded batch, so it matches the other fields while the question is open and after a refusal;
// on consent the user's choice is selected again.
bool ProcessKivs::DiscardChangesPrompt(long previousRow) {
  if (!modified_ || readOnly_) return true;
  // The chosen row must be read before the list is set back, or it would be lost.
  const long chosen = hostrel::GetComboRow(Batches());
  ++loading_;
  if (previousRow >= 0 && Batches())
    hostrel::SelectUnboundComboItem(Batches(), static_cast<int>(previousRow), *batches_);
  --loading_;
  if (shared::OkCancel("Recent changes to this Plate Group will be lost.\nDo you want to continue?", title_.c_str()) !=
      platform::IDOK)
    return false;
  ++loading_;
  if (chosen >= 0 && Batches()) hostrel::SelectUnboundComboItem(Batches(), static_cast<int>(chosen), *batches_);
  --loading_;
  return true;
}

void ProcessKivs::ChooseBatch(int row) {
  // Selecting a row from code can arrive here too; loading_ stops that from starting a second
  // load. Rows outside the results, such as -1 for no selection, are ignored.
  if (loading_ || row < 0 || row >= batches_->NumRows()) return;
  // A refusal returns before any member changes, so batchId_, barcode_ and shownRow_ still
  // describe the batch on screen.
  if (!DiscardChangesPrompt(shownRow_)) return;
  ++loading_;
  if (Batches()) hostrel::SelectUnboundComboItem(Batches(), row, *batches_);
  --loading_;
  shownRow_ = row;
  batchId_ = Trimmed(batches_->Get(row, 0));
  barcode_ = Trimmed(batches_->Get(row, 1));
  // Same order as in OnInitDialog: the slide count is taken first, then the position file and the
  // status that depend on it. A switch of batch thus replaces stored_, shown_ and pixPath_
  // together.
  LoadBatchForCreation();
  LocatePositionFile();
  ShowFabStatus();
  SetModified(0);
}

void ProcessKivs::OnBatchText() {
  if (loading_ || !Batches()) return;
  // A barcode still being typed names no batch yet: no count is taken for it.
  if (shared::TrimRight(Batches()->GetText()).size() < kBarcodeLength) {
    EnableItem(IDC_CREATE_TOCREATE, false);
    return;
  }
  // loading_ is raised so that a row selected by the lookup does not reach ChooseBatch from inside
  // it. The load is started once, below, after the lookup has succeeded.
  ++loading_;
  const bool found = hostrel::ProcessSScomboScanBarcode(*Batches(), kCaption, true, batches_.get(),
                                                        "Requested Plate Group not found.");
  --loading_;
  EnableItem(IDC_CREATE_TOCREATE, !batchId_.empty() && !readOnly_);
  if (found) ChooseBatch(static_cast<int>(hostrel::GetComboRow(Batches())));
}

// Replaces the file found by LocatePositionFile; a cancelled file dialog leaves everything as it
// was. stored_ is not touched, so a file with another layout shows up later in
// CheckLayoutConflicts. An order file can be picked too, because ReadPositionParameters reads its
// parameters section as well.
void ProcessKivs::Browse() {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Arrayer PIX File";
  request.filter = "Pix File (*.pix)|*.pix|Plate File (*.plt)|*.plt|All Files (*.*)|*.*||";
  request.defaultExtension = "*.pix";
  request.fileName = "*.pix";
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  pixPath_ = path;
  const std::size_t cut = path.find_last_of("\\/");
  // The full path is used for reading now, while just this last component is saved with the batch.
  pixName_ = cut == std::string::npos ? path : path.substr(cut + 1);
  ++loading_;
  SetItemText(IDC_CREATE_PIXFILE, pixPath_);
  --loading_;
  ShowLayout(ReadPositionParameters(pixPath_));
  SetModified(1);
}

// Copies the fields into members, which the later steps use instead of the controls, and stops at
// the first problem with a message. The creator and both dates have defaults; the person who
// arrayed the slides must be named.
bool ProcessKivs::ValidateFabricationInfo() {
  toCreate_ = Trimmed(ItemText(IDC_CREATE_TOCREATE));
  createdBy_ = Trimmed(ItemText(IDC_CREATE_CREATEDBY));
  createdDate_ = Trimmed(ItemText(IDC_CREATE_CREATEDDATE));
  arrayedBy_ = Trimmed(ItemText(IDC_CREATE_ARRAYEDBY));
  arrayedDate_ = Trimmed(ItemText(IDC_CREATE_ARRAYEDDATE));
  notes_ = Trimmed(ItemText(IDC_CREATE_NOTES));
  auto fail = [this](const char* text) {
    shared::Error(text, title_.c_str());
    return false;
  };
  if (batchId_.empty()) return fail("Invalid Plate Group!");
  // An empty creator becomes the current user. The message appears only when that user's name
  // could not be found either.
  if (createdBy_.empty()) {
    if (userEntry_.empty()) return fail("Please enter your name as the person who creates the KIV(s).");
    createdBy_ = userEntry_;
  }
  if (createdDate_.empty()) createdDate_ = ledgerin::GetCurDate();
  if (shared::IsDate(createdDate_) != 1) return fail("Please specify a valid processed date.");
  if (arrayedBy_.empty()) return fail("Please enter the name of the person who arrayed the KIV(s).");
  if (arrayedDate_.empty()) arrayedDate_ = ledgerin::GetCurDate();
  if (shared::IsDate(arrayedDate_) != 1) return fail("Please specify a valid arrayed date.");
  // The defaults are written back to the controls so that the user sees the values that are about
  // to be stored.
  ++loading_;
  SetItemText(IDC_CREATE_CREATEDBY, createdBy_);
  SetItemText(IDC_CREATE_CREATEDDATE, createdDate_);
  SetItemText(IDC_CREATE_ARRAYEDDATE, arrayedDate_);
  --loading_;
  return true;
}

// Compares the recorded layout with the one from the position file and returns true if creation
// may go on. Equal layouts pass without a message.
bool ProcessKivs::CheckLayoutConflicts() {
  const std::pair<const char*, std::pair<std::string, std::string>> rows[] = {
      {"\nNumber of Tips \t\t", {stored_.tips, shown_.tips}},
      {"\nRows of Arrays \t\t", {stored_.rowsOfArrays, shown_.rowsOfArrays}},
      {"\nColumns of Arrays \t\t", {stored_.colsOfArrays, shown_.colsOfArrays}},
      {"\nRows Per Sub-array \t", {stored_.rowsPerSubarray, shown_.rowsPerSubarray}},
      {"\nColumns Per Sub-array \t", {stored_.colsPerSubarray, shown_.colsPerSubarray}},
  };
  bool same = true;
  std::string table;
  for (const auto& [label, values] : rows) {
    // Values are compared as numbers, so "04" and "4" do not count as a conflict, while the table
    // shows both texts as they were read.
    same = same && Number(values.first) == Number(values.second);
    table += std::string(label) + values.first + " \t\t   " + values.second;
  }
  if (same) return true;
  // Once slides exist a difference is final, because all slides of a batch share one recorded
  // layout. For the first slides the user may accept the file's layout in place of the ordered
  // one.
  if (arrays_ > 0) {
    shared::Error(
        "\n\nThe Pix file has changed...\n\n\nParameters \t In the previous Pix file      In this Pix file\t\t\n" +
            table +
            "\n\n\nThe same Pix file must be used to create KIVs of the same Batch.\n Please review your "
            "Pix file information.\n ",
        title_.c_str());
    return false;
  }
  return shared::YesNo(
             "\n\nThere is a conflict between the Arrayer Parameters...\n\n\nParameters \t Specified at Order time    "
             "Found in the Pix file\t\n" +
                 table + "\n\n\nWould you like to create KIV(s) using the parameters found in the Pix file?\t\n ",
             title_.c_str()) == platform::IDYES;
}

// Records the accepted layout and the fabrication data before a slide is made, so a failed batch
// update stops CreateKivs with no slide created. The values go to two places: the state 14
// attributes that this dialog reads back, and the batch's row.
bool ProcessKivs::SaveFabricationLayout() {
  const long id = Number(batchId_);
  {
    ledgerin::GlobalConnectionUse global;
    const std::pair<const char*, std::string> values[] = {
        {"Number of KIVs", std::to_string(arrays_)},
        {"Tip Rows", shown_.tipRows},
        {"Tip Cols", shown_.tipCols},
        {"Rows of Arrays", shown_.rowsOfArrays},
        {"Cols of Arrays", shown_.colsOfArrays},
        {"Rows Per Subarray", shown_.rowsPerSubarray},
        {"Cols Per Subarray", shown_.colsPerSubarray},
        {"Arrayer Pix File", pixName_},
        {"Created Staff", createdBy_},
        {"Created Date", createdDate_},
        {"Array Staff", arrayedBy_},
        {"Array Date", arrayedDate_},
        {"Notes", notes_},
    };
    for (const auto& [name, value] : values)
      ledgerin::SetAttributeValue(id, Config().customerId, kBatchKind, 14, name, value);
  }
  // The layout comes from a file: only numbers reach the statement.
  auto number = [](const std::string& text) { return std::to_string(Number(text)); };
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!", title_.c_str());
    return false;
  }
  // The column names differ from the member names: RowsPerArray and ColsPerArray take the values
  // per subarray, while RowsOfArrays and ColsOfArrays take the number of arrays on the slide.
  const bool written = db.ExecuteSQL(shared::FormatSQL(
      "UPDATE &1.tblBatch SET RowsOfArrays = " + number(shown_.rowsOfArrays) +
          ", ColsOfArrays = " + number(shown_.colsOfArrays) + ",RowsPerArray = " + number(shown_.rowsPerSubarray) +
          ",ColsPerArray = " + number(shown_.colsPerSubarray) + ",TipRows = " + number(shown_.tipRows) +
          ", TipCols = " + number(shown_.tipCols) + " WHERE NumericID = " + std::to_string(id),
      Config().database));
  if (!written) shared::Error("Database Error: " + db.LastException().m_strError, title_.c_str());
  db.Close();
  if (written) {
    // What was just saved becomes the reference for the next comparison, so adding slides from the
    // same file raises no conflict. The old tip count is kept if none can be worked out from the
    // new rows and columns.
    const std::string tips = stored_.tips;
    stored_ = shown_;
    MultiplyDimensions(stored_.tipRows, stored_.tipCols, stored_.tips);
    if (stored_.tips.empty()) stored_.tips = tips;
  }
  return written;
}

// Makes toCreate_ slides, one transaction each, and returns their number, or 0 after a message
// when a step fails. All record inserts run on this one connection so that they commit or roll
// back together.
int ProcessKivs::CreateArrays(int elements) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!", title_.c_str());
    return 0;
  }
  pausewin::DisplayPausewin("Creating KIVs...", nullptr);
  const std::string databases = Config().database;
  // Statements formatted with this pair use &1 for the production database and &2 for the
  // customer's; those given databases alone use &1 for the customer's. Check which list is passed
  // before moving a statement.
  const std::string both = std::string(kProductionDatabase) + "," + databases;
  const std::string customer = shared::TickDelimString(Config().customerId);
  const std::string batch = std::to_string(Number(batchId_));
  const int count = static_cast<int>(Number(toCreate_));
  std::string first, last;
  // The pause window is removed before the message box opens, so it does not stay up behind the
  // question. The rollback covers the current slide alone.
  auto stop = [&](const std::string& text) {
    db.Rollback();
    db.Close();
    pausewin::KillPausewin();
    shared::Error(text, title_.c_str());
    return 0;
  };
  // The error text is put together before stop runs, so it is the failed statement's error and not
  // one from the rollback.
  auto failed = [&] { return stop("Creation of KIVs failed.  Aborted. " + db.LastException().m_strError); };
  for (int i = 0; i < count; ++i) {
    // With a count of 5 and a failure at i = 2, the slides of i = 0 and 1 stay in the database and
    // the third leaves no rows.
    if (!db.BeginTrans()) return failed();
    // Usage counts once per batch, not per slide, hence the test for the first slide of a batch
    // that had none. The updates share that slide's transaction, so they are undone if it fails
    // and a new attempt counts again.
    if (i == 0 && arrays_ == 0) {
      if (!db.ExecuteSQL(shared::FormatSQL(
              "UPDATE &1.tblPlateProdInfo SET UsageCount = coalesce(UsageCount,0) + 1 FROM &1.tblPlateProdInfo "
              "Prod, &2.tblBatchDtls BatchDtls WHERE Prod.CustomerID = " +
                  customer + " AND BatchDtls.BatchID = " + batch + " AND Prod.NumericID = BatchDtls.PlateID ",
              both)))
        return failed();
      std::string usage;
      if (!QueryScalarString(db,
                             shared::FormatSQL("SELECT Max(PlateProdInfo.UsageCount) FROM  &2.tblBatchDtls "
                                               "BatchDtls, &1.tblPlateProdInfo PlateProdInfo WHERE "
                                               "PlateProdInfo.CustomerID = " +
                                                   customer + " AND BatchDtls.BatchID = " + batch +
                                                   " AND PlateProdInfo.NumericId = BatchDtls.PlateID ",
                                               both),
                             usage))
        return stop("Inserting KIV failed: Updating UsageCount failed.");
      const std::string u = std::to_string(Number(usage));
      if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblPlateSet SET UsageCount = " + u +
                                               " FROM  &2.tblBatch Batch, &1.tblPlateSet PlateSet WHERE "
                                               "PlateSet.CustomerID = " +
                                               customer + " AND Batch.NumericID = " + batch +
                                               " AND PlateSet.BatchTypeID = Batch.BatchTypeID ",
                                           both)) ||
          !db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblBatchProdInfo SET UsageCount = " + u +
                                               " WHERE CustomerID = " + customer + " AND NumericID = " + batch + " ",
                                           both)))
        return failed();
    }
    const long id = ledgerin::GetNextIndex(db.hdbc(), "NumKivs", 1, databases);
    // A counter that gives no id stops here: no slide is made with id 0.
    if (id == 0) return stop("Inserting KIV failed: Could not get a new KIV id from the MaxValues table.");
    const std::string barcode = Common::BuildBarcode(Config().customerId, id, "2");
    if (barcode.empty()) return stop("Inserting KIV failed: Could not get a new KIV id from the MaxValues table.");
    // The fabrication date is the day of arraying; the created date goes to the batch's ReadyDate
    // in SaveBatchInformation. The element count comes from the position file and is the same for
    // every slide of this run.
    if (!db.ExecuteSQL(shared::FormatSQL(
            "INSERT into &1.tblKIV (NumericID, Barcode, BatchID, NumElements, Active, Class, FabDate, ShipState, "
            "Tag ) VALUES (" +
                std::to_string(id) + ", " + shared::TickDelimString(barcode) + ", " + batch + ", " +
                std::to_string(elements) + ", 1, 0, " + shared::TickDelimString(arrayedDate_) + ", 5, -10) ",
            databases)))
      return failed();
    ledgerin::CTimestamp stamp;
    if (ledgerin::InsertTimestamp(db.hdbc(), databases, "tblKivStats", std::to_string(id), 1, stamp) != 1)
      return stop("Inserting KIV failed: Database access error.");
    processing::SProcessingObject object;
    object.Type = kSlideKind;
    object.NumericID = static_cast<int>(id);
    object.CustomerID = Config().customerId;
    object.Barcode = barcode;
    object.CurState = object.RecState = 5;
    object.Received = arrayedDate_;
    object.Notes = notes_;
    object.Location = static_cast<int>(locationId_);
    std::string message;
    // This call gets the open connection, unlike the calls in SaveBatchInformation that get a
    // connection string, so the production record belongs to the slide's transaction.
    if (processing::InsertProdDBObj(db, object, message) == 0)
      return stop("Insert failed: KIVProduction Database access error." + message);
    if (!db.CommitTrans()) return failed();
    {
      // The attribute goes over the global connection, outside the transaction. Writing it after
      // the commit means that a slide rolled back leaves no attribute behind.
      ledgerin::GlobalConnectionUse global;
      ledgerin::SetAttributeValue(id, Config().customerId, kSlideKind, 5, "Fabrication Date", arrayedDate_);
    }
    if (i == 0) first = barcode;
    last = barcode;
  }
  db.Close();
  pausewin::KillPausewin();
  // Reached only when the whole count was made. The emptied count and the disabled button keep a
  // second click from making the same number again; a new count has to be typed first.
  arrays_ += count;
  ++loading_;
  SetItemText(IDC_CREATE_CREATED, std::to_string(arrays_));
  SetItemText(IDC_CREATE_TOCREATE, "");
  --loading_;
  EnableItem(IDC_CREATE_CREATE, false);
  SetModified(0);
  if (count < 2)
    shared::Info("One KIV was created.\n\nKIV ID:\t" + first, title_.c_str());
  else
    shared::Info(std::to_string(count) + " KIVs were created.\n\nFirst KIV ID:\t" + first + "\nLast KIV ID:\t" + last,
                 title_.c_str());
  return count;
}

// Brings the batch's own records up to date after its slides are committed. A failure is reported
// but undoes nothing. Each step runs only if the one before succeeded, and one closing message
// covers them all.
void ProcessKivs::SaveBatchInformation() {
  const long id = Number(batchId_);
  bool saved = false;
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    // arrays_ already includes the new slides: 3 earlier ones and 5 new ones store 8.
    saved = db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblBatch SET NumKIVs = " + std::to_string(arrays_) +
                                                ", ReadyDate = " + shared::TickDelimString(createdDate_) +
                                                " WHERE NumericID = " + std::to_string(id),
                                            Config().database));
    if (!saved) shared::Error("Database Error: " + db.LastException().m_strError, title_.c_str());
    db.Close();
  }
  if (saved) {
    processing::SProcessingObject object;
    object.Type = kBatchKind;
    object.NumericID = static_cast<int>(id);
    object.CustomerID = Config().customerId;
    // The batch's object is read first so that the update hands back its other fields as they
    // were, with just state and location changed.
    saved = processing::GetObjectInfo(Config().connect.c_str(), object) == 1;
    if (saved) {
      object.CurState = 26;
      object.Location = static_cast<int>(locationId_);
      saved = processing::UpdateObjectInfo(Config().connect.c_str(), object) == 1;
    }
  }
  if (!saved) shared::Error("ProcessKivs::SaveBatchInformation: KIVProduction Database access error.", title_.c_str());
}

// Steps that can refuse come before those that write: the file and its plates, the typed data, the
// layout, and then the saved layout and the slides. Each reports its own failure, so this method
// just returns 0.
int ProcessKivs::CreateKivs() {
  // OnOK leads here as well as the button, so the button's state is tested again; otherwise the
  // Enter key could start a run while creation is disabled.
  if (readOnly_ || !IsItemEnabled(IDC_CREATE_CREATE)) return 0;
  // Uses the file as it is now, not as it was when the dialog loaded it. The result doubles as the
  // element count stored with the slides, which is why 0 cannot be a valid answer.
  const int elements = ReadPositionFile(pixPath_, Number(batchId_), barcode_, title_);
  if (elements == 0) return 0;
  if (!ValidateFabricationInfo() || !CheckLayoutConflicts() || !SaveFabricationLayout()) return 0;
  const int created = CreateArrays(elements);
  if (created == 0) return 0;
  SaveBatchInformation();
  ShowFabStatus();
  EnableItem(IDC_CREATE_BROWSE, false);
  return created;
}

// Offers the labels of every slide of the batch in id order, not just those made in this session.
// Without a batch or a connection the label dialog still opens, with an empty list.
void ProcessKivs::PrintLabels() {
  std::vector<std::string> barcodes;
  if (!batchId_.empty()) {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      QueryStringColumn(db,
                        shared::FormatSQL("SELECT Barcode FROM &1.tblKIV WHERE BatchID = " +
                                              std::to_string(Number(batchId_)) + " ORDER BY NumericID",
                                          Config().database),
                        barcodes);
      db.Close();
    }
  }
  for (std::string& b : barcodes) b = Trimmed(b);
  LaunchPrintLabelsDialog(Config().database.c_str(), "KIV", &barcodes);
}

// Serves the Close button and OnCancel alike. Read-only users are not asked, since they have
// nothing to save. The result is IDCANCEL even after slides were made; those are already
// committed.
void ProcessKivs::Close() {
  if (modified_ && !readOnly_ &&
      shared::OkCancel("Recent changes to this Plate Group will be lost.\nDo you want to continue?", title_.c_str()) !=
          platform::IDOK)
    return;
  EndDialog(platform::IDCANCEL);
}

}  // namespace panelry

// A null id is turned into empty text, which opens the dialog with no batch chosen. The lambda
// captures nothing and gets the id through the untyped context pointer, so the cast inside must
// match the type of id here.
extern "C" int ProcessKivDialog(const char* batchId, QWidget* window) {
  std::string id = batchId ? batchId : "";
  return panelry::RunEntry(
      {true, true, true, nullptr}, window,
      [](QWidget*, void* context) {
        // The dialog has no parent: it is the main window's.
        panelry::LaunchModal<panelry::ProcessKivs>(*static_cast<std::string*>(context), nullptr);
        return 1;
      },
      &id);
}

// A second exported name for the same entry, with the same arguments and result.
extern "C" int LaunchProcessKivDialog(const char* batchId, QWidget* window) {
  return ProcessKivDialog(batchId, window);
}
