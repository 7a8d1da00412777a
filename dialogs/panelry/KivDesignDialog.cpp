// The array design dialog (slot 26). A save checks the design's stamp as it
// was read when the design was shown, so that another user's change in
// between is seen; names are unique without regard to case.
#include <QTableView>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/Designs.h"
#include "dialogs/panelry/Launching.h"
#include "dialogs/panelry/RecordHelpers.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "Kiv Design Info";
constexpr const char* kStats = "tblKivDesignStats";
// The group box's own identifier, repeated as the parent in the entries for tips, rows, columns
// and prints.
constexpr int kGeometryGroup = 1100;

// Template 217.
const DialogTemplate kDesignTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "KIV Design"},
     {IDC_DESIGN_SELECTOR, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_DESIGN_NEW, ControlKind::PushButton, "&New"},
     {IDC_DESIGN_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_STATIC, ControlKind::Label, "Name"},
     {IDC_DESIGN_NAME, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Design Description"},
     {IDC_DESIGN_DESCRIPTION, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Short Name"},
     {IDC_DESIGN_SHORTNAME, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Kiv Design Type"},
     {IDC_DESIGN_TYPE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Status"},
     {IDC_DESIGN_STATUS, ControlKind::DropDownList, ""},
     {IDC_STATIC, ControlKind::Label, "Elements"},
     {IDC_DESIGN_ELEMENTS, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Plate Type"},
     {IDC_DESIGN_PLATETYPE, ControlKind::ReadOnlyEdit, ""},
     {kGeometryGroup, ControlKind::GroupBox, "Arrayer Parameters"},
     {IDC_STATIC, ControlKind::Label, "Number of Tips", 0, kGeometryGroup},
     {IDC_DESIGN_TIPS, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "Rows per Subarray", 0, kGeometryGroup},
     {IDC_DESIGN_ROWS, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "Cols per Subarray", 0, kGeometryGroup},
     {IDC_DESIGN_COLS, ControlKind::Edit, "", 0, kGeometryGroup},
     {IDC_DESIGN_PRINTS1, ControlKind::RadioButton, "1", 0, kGeometryGroup},
     {IDC_DESIGN_PRINTS2, ControlKind::RadioButton, "2", 0, kGeometryGroup},
     {IDC_DESIGN_PRINTS4, ControlKind::RadioButton, "4", 0, kGeometryGroup},
     {IDC_STATIC, ControlKind::Label, "KIV Type Count"},
     {IDC_DESIGN_TYPECOUNT, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "KIV Batch Count"},
     {IDC_DESIGN_BATCHCOUNT, ControlKind::ReadOnlyEdit, ""},
     {IDC_DESIGN_LOADPLATES, ControlKind::PushButton, "Load Design Plates..."},
     {IDC_DESIGN_LOADGENES, ControlKind::PushButton, "Load Gene List..."},
     {IDC_DESIGN_ANNOTATE, ControlKind::PushButton, "Update Plate Annotations..."},
     {IDC_DESIGN_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_DESIGN_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_DESIGN_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_DESIGN_EXPORT, ControlKind::PushButton, "&Export"}}};

// Reads the leading digits after trimming: "12 " gives 12 and "4x" gives 4, while blank or
// non-numeric text gives 0. Callers that must refuse bad input, such as ReadControls, parse for
// themselves.
int IntOf(const std::string& text) {
  return static_cast<int>(std::strtol(Trimmed(text).c_str(), nullptr, 10));
}

// Leading blanks stay, unlike with Trimmed; ReadControls stores its fields in this form.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::string ConnectMessage() {
  return "ERROR: Unable to Open Database using ConnectString '" + ConnectStringForDisplay(Config().connect) + "' ";
}

// The initials of a name: its first character and the first after every run of blanks.
std::string Initials(const std::string& name) {
  // "Human  Liver Array" gives "HLA": the second of the two blanks is skipped because it is itself
  // a blank. Trimming first makes sure that position 0 is a letter of the name and not a blank.
  const std::string t = Trimmed(name);
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (i == 0 || (t[i] != ' ' && t[i - 1] == ' ')) out += t[i];
  return out;
}

// Returns the count as text. When the query fails the error is shown, and text that is still empty
// stays distinct from a real "0", which EnableControls relies on.
std::string Count(shared::CDatabase& db, const std::string& sql) {
  std::string value;
  if (!QueryScalarString(db, shared::FormatSQL(sql, Config().database), value))
    shared::Error("Error: " + db.LastException().m_strError + " \n Details: Query: " + sql, kCaption);
  return Trimmed(value);
}

}  // namespace

CKivDesignDlg::CKivDesignDlg(const std::string& selection, QWidget* frameWindow, long frameId)
    : CBaseDlg(kDesignTemplate, frameWindow),
      frameId_(frameId),
      design_(this),
      designs_(std::make_unique<hostrel::CDBQueryResults>()),
      types_(std::make_unique<hostrel::CDBQueryResults>()),
      details_(std::make_unique<hostrel::CDBQueryResults>()) {
  // Stored before the window is created, because OnInitDialog ends in SelectDesign, which looks
  // this number up in the list of designs.
  design_.DesignID = LeadingId(selection);
  OnCommand(IDC_DESIGN_NEW, [this] { New(); });
  OnCommand(IDC_DESIGN_DELETE, [this] { Delete(); });
  OnCommand(IDC_DESIGN_APPLY, [this] { Apply(); });
  OnCommand(IDC_DESIGN_CLOSE, [this] { Close(); });
  OnCommand(IDC_DESIGN_EXPORT, [this] { ExportDesignFiles(); });
  OnCommand(IDC_DESIGN_ANNOTATE, [this] { UpdatePlateAnnotations(); });
  OnCommand(IDC_DESIGN_LOADPLATES, [this] { LoadFile(false); });
  OnCommand(IDC_DESIGN_LOADGENES, [this] { LoadFile(true); });
  for (int edit : {IDC_DESIGN_NAME, IDC_DESIGN_DESCRIPTION, IDC_DESIGN_SHORTNAME, IDC_DESIGN_TIPS, IDC_DESIGN_ROWS,
                   IDC_DESIGN_COLS})
    OnChange(edit, [this] {
      // The program's own filling of the fields also raises change events. While loading_ is above
      // 0 they are ignored, so showing a design does not mark it as modified.
      if (!loading_) SetModified(1);
    });
  On(IDC_DESIGN_STATUS, platform::ui::Notification::SelChange, [this] {
    // The index is compared with the stored one, so picking the same status again is no change.
    if (!loading_ && GetCurSel(IDC_DESIGN_STATUS) != design_.StatusIndex) SetModified(1);
  });
  // The values run in step with the button identifiers, so the three identifiers must be
  // consecutive and in this order.
  const int prints[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i)
    OnCommand(IDC_DESIGN_PRINTS1 + i, [this, value = prints[i]] {
      if (loading_ || value == design_.PrintsPerWell) return;
      // The number of prints goes into design_ at once, as the design type does; the text fields
      // wait for ReadControls.
      design_.PrintsPerWell = value;
      SetModified(1);
    });
  On(IDC_DESIGN_NAME, platform::ui::Notification::KillFocus, [this] { OnNameLeft(); });
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CKivDesignDlg::~CKivDesignDlg() = default;

hostrel::CSSDBCombo* CKivDesignDlg::Selector() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_DESIGN_SELECTOR);
}

hostrel::CSSDBCombo* CKivDesignDlg::TypeCombo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_DESIGN_TYPE);
}

hostrel::CSSDBGrid* CKivDesignDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_DESIGN_GRID);
}

bool CKivDesignDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  {
    // The inner block limits the use of the global connection to the privilege check. Any answer
    // other than 1 makes the dialog read-only.
    records::GlobalConnectionUse global;
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  // A counter and not a flag, because the sections nest: SelectDesign raises it and then calls
  // ShowFields, which raises and lowers it again. With a flag the inner call would end the outer
  // protection too early.
  ++loading_;
  if (hostrel::CSSDBCombo* selector = Selector()) {
    for (const char* caption : {"ID", "Barcode", "Name", "Short Name"}) {
      hostrel::CSSColumn column = selector->GetColumns().Add(selector->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    selector->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    selector->SetListAutoValidate(false);
    selector->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*selector, *designs_);
    QObject::connect(selector->Table(), &QTableView::clicked, this,
                     [this, selector] { ChooseDesign(static_cast<int>(hostrel::GetComboRow(selector))); });
    // A barcode typed or scanned into the selector chooses its design.
    QObject::connect(selector, &hostrel::CSSDBCombo::TextChanged, this, [this, selector] {
      if (loading_) return;
      // Raised so that text changes made while the barcode is looked up do not enter this handler
      // again. It must be lowered before ChooseDesign, which does nothing while loading_ is set.
      ++loading_;
      const bool found = hostrel::ProcessSScomboScanBarcode(*selector, kCaption, true, designs_.get(), nullptr);
      --loading_;
      if (found) ChooseDesign(static_cast<int>(hostrel::GetComboRow(selector)));
    });
  }
  if (hostrel::CSSDBCombo* type = TypeCombo()) {
    for (const char* caption : {"NumericID", "Name"}) {
      hostrel::CSSColumn column = type->GetColumns().Add(type->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    type->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    type->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*type, *types_);
    types_->Open(Config().database,
                 "SELECT NumericID, Name, Description FROM &1.tblKivDesignType ORDER BY NumericID desc");
    type->SetRows(types_->NumRows());
    QObject::connect(type->Table(), &QTableView::clicked, this, [this, type] {
      const long row = hostrel::GetComboRow(type);
      if (loading_ || row < 0) return;
      const int id = IntOf(types_->Get(static_cast<int>(row), 0));
      // Compared before the new value is stored; the other way round no pick would ever count as a
      // change.
      if (id != design_.DesignTypeID) SetModified(1);
      design_.DesignTypeID = id;
    });
  }
  if (hostrel::CSSDBGrid* grid = Grid()) {
    // The captions stand in the order of the columns selected in SelectDesign, and the grid shows
    // those columns by position. A column added to one list must be added to the other.
    for (const char* caption : {"Plate Index", "LotNo", "LotSource", "Row", "Col", "Plate Class", "Location",
                                "Clone ID", "Clone Source", "Element Type", "Gene ID"}) {
      hostrel::CSSColumn column = grid->GetColumns().Add(grid->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, *details_);
  }
  // The blank entry shifts the list by one: index 0 means no status and index 1 is the first name.
  // RefreshSelectorRow subtracts 1 again to get the stored code.
  AddString(IDC_DESIGN_STATUS, "");
  for (const char* name : KivDesignStatusNames) AddString(IDC_DESIGN_STATUS, name);
  EnableItem(IDC_DESIGN_PLATETYPE, false);
  --loading_;
  // The list must be read before SelectDesign searches it for the wanted design.
  RequeryDesigns();
  SelectDesign();
  return true;
}

// The column order is a contract with RefreshSelectorRow, which writes whole rows by position and
// clears columns 6 and 7, the subarray rows and columns. The descending order puts the newest
// number first, which is the design shown when none is asked for.
void CKivDesignDlg::RequeryDesigns() {
  designs_->RemoveAll();
  designs_->Open(Config().database,
                 "SELECT NumericID, Barcode, Name, ShortName, Description, KivDesignTypeID, RowsperSubArray, "
                 "ColsperSubArray, NumTips, PrintsperWell, NumElements, Status, PlateTypeID FROM &1.tblKivDesign "
                 "ORDER BY NumericID desc");
  if (Selector()) Selector()->SetRows(designs_->NumRows());
}

// Shows the design whose number is in design_.DesignID, reloading it from the database and
// discarding unsaved edits. Callers therefore run SaveProcedure first where edits may exist.
void CKivDesignDlg::SelectDesign() {
  modified_ = false;
  ++loading_;
  long row = designs_->Find(std::to_string(design_.DesignID), 0, 0, false, true);
  // A number not in the list, such as the 0 set after a delete, falls back to the first row. With
  // an empty list the row stays -1 and the dialog shows no design.
  if (row < 0 && designs_->NumRows() > 0) row = 0;
  const int id = row >= 0 ? IntOf(designs_->Get(static_cast<int>(row), 0)) : 0;
  // Loaded into a new object and then assigned, so no field of the design shown before can survive
  // a partial or failed load.
  CKivDesign fresh(this);
  if (id == 0 || !fresh.Load(id)) {
    fresh.DesignID = 0;
    fresh.StatusIndex = 0;
    fresh.NumTips.clear();
  }
  design_ = fresh;
  hostrel::CSSDBCombo* selector = Selector();
  if (selector) {
    if (row >= 0) {
      hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *designs_);
      selector->SetSelStart(0);
      selector->SetSelLength(8);
    } else {
      selector->SetText("");
    }
  }
  // Emptied first, so that a failed connection leaves blank counts and not those of the previous
  // design.
  typeCount_.clear();
  batchCount_.clear();
  if (design_.DesignID != 0) {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      const std::string id = std::to_string(design_.DesignID);
      typeCount_ = Count(db, "SELECT count(*) FROM &1.tblBatchType WHERE &1.tblBatchType.DesignID = " + id + " ");
      batchCount_ = Count(db,
                          "SELECT count(Batch.NumericID) FROM &1.tblBatchType BatchType ,&1.tblBatch Batch WHERE "
                          "Batch.BatchTypeID = BatchType.NumericID AND BatchType.DesignID = " +
                              id + " ");
    }
  }
  ShowFields();
  --loading_;
  // Runs after the counts and fields are in place, since it works from batchCount_, the element
  // count and modified_.
  EnableControls();
  details_->RemoveAll();
  if (design_.DesignID != 0) {
    // Sources and element types show as names.
    details_->SetLookup(2,
                        shared::FormatSQL("SELECT NumericID, Name FROM &1.tblKivDesignPlateSource", Config().database));
    // The column numbers count from 0 in the query below: 2 is the plate source, 8 the clone
    // source and 9 the well class, for which codes 0 to 3 have fixed names.
    details_->SetLookup(8, shared::FormatSQL("SELECT NumericID, Name FROM &1.tblCloneSource", Config().database));
    for (long code = 0; code < 4; ++code) details_->SetLookup(9, code, ElementTypeNames[code]);
    // The (+) is Oracle's outer join: a well without a gene still gets its row, with empty gene
    // columns. Matching the plate index as well as the plate keeps the elements apart when one
    // plate occurs twice in a design.
    details_->Open(
        Config().database,
        "SELECT  Dtls.PlateIndex, Plate.LotNo, Plate.PlateSrcID,Well.PlateRow, Well.PlateCol, Plate.Class, "
        "Elmts.Location, Gene.CloneID,Gene.CloneSrcID, Well.Class, Gene.NumericID FROM &1.tblKIVDesignDtls Dtls, "
        "&1.tblKIVDesignPlate Plate, &1.tblKIVDesignWell Well, &1.tblKIVDesignElements Elmts, &1.tblGene Gene WHERE "
        "Dtls.DesignID = " +
            std::to_string(design_.DesignID) +
            " AND Plate.NumericID = Dtls.GDPlateID AND Well.GDPlateID = Plate.NumericID AND Elmts.DesignID = "
            "Dtls.DesignID AND Elmts.GDPlateID = Well.GDPlateID AND Elmts.GDWellID = Well.GDWellID AND "
            "Elmts.PlateIndex = Dtls.PlateIndex AND Gene.NumericID (+)= Well.GeneID ORDER BY Dtls.PlateIndex, "
            "Well.PlateRow, Well.PlateCol ");
  }
  if (Grid()) {
    Grid()->SetRows(details_->NumRows());
    Grid()->ReBind();
  }
  if (selector) selector->setFocus();
}

// Fills the controls from design_ and the two counts. It raises loading_ itself because
// SaveProcedure also calls it, outside any loading section.
void CKivDesignDlg::ShowFields() {
  ++loading_;
  SetItemText(IDC_DESIGN_NAME, design_.Name);
  SetItemText(IDC_DESIGN_DESCRIPTION, design_.Description);
  SetItemText(IDC_DESIGN_SHORTNAME, design_.ShortName);
  // The same limit of 10 is applied in OnNameLeft and ReadControls; the three must change
  // together.
  LimitText(IDC_DESIGN_SHORTNAME, 10);
  SetItemText(IDC_DESIGN_TIPS, design_.NumTips);
  SetItemText(IDC_DESIGN_ROWS, design_.RowsPerSubArray);
  SetItemText(IDC_DESIGN_COLS, design_.ColsPerSubArray);
  SetItemText(IDC_DESIGN_ELEMENTS, design_.NumElements);
  SetItemText(IDC_DESIGN_TYPECOUNT, typeCount_);
  SetItemText(IDC_DESIGN_BATCHCOUNT, batchCount_);
  SetCurSel(IDC_DESIGN_STATUS, design_.StatusIndex);
  // A number of prints other than 4 or 2, including one never set, shows as 1.
  CheckRadioButton(IDC_DESIGN_PRINTS1, IDC_DESIGN_PRINTS4,
                   design_.PrintsPerWell == 4   ? IDC_DESIGN_PRINTS4
                   : design_.PrintsPerWell == 2 ? IDC_DESIGN_PRINTS2
                                                : IDC_DESIGN_PRINTS1);
  if (hostrel::CSSDBCombo* type = TypeCombo()) {
    const long row = types_->Find(std::to_string(design_.DesignTypeID), 0, 0, false, true);
    // Type 0 means that none was chosen, so the text is blanked even if a row with that number
    // were found. SaveProcedure refuses to save such a design.
    if (row >= 0 && design_.DesignTypeID != 0)
      hostrel::SelectUnboundComboItem(type, static_cast<int>(row), *types_);
    else
      type->SetText("");
  }
  std::string plateType;
  if (design_.PlateTypeID != 0) {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect))
      QueryScalarString(
          db,
          shared::FormatSQL("SELECT Name FROM &1.tblPlateType WHERE NumericID = " + std::to_string(design_.PlateTypeID),
                            Config().database),
          plateType);
  }
  SetItemText(IDC_DESIGN_PLATETYPE, Trimmed(plateType));
  --loading_;
}

// Works in two steps: an editable design needs a number and write access, and an unused one must
// also have no batches. Plates, tips, dimensions, short name and deletion need the second; name,
// description, type, status and prints need only the first.
void CKivDesignDlg::EnableControls() {
  const bool editable = design_.DesignID > 0 && !readOnly_;
  // Compared as text on purpose to the exact "0". If the count could not be read the text is
  // empty, and the design stays locked as if it were in use.
  const bool unused = editable && Trimmed(batchCount_) == "0";
  for (int id : {IDC_DESIGN_LOADPLATES, IDC_DESIGN_DELETE}) EnableItem(id, unused);
  for (int id : {IDC_DESIGN_TIPS, IDC_DESIGN_ROWS, IDC_DESIGN_COLS, IDC_DESIGN_SHORTNAME}) SetItemReadOnly(id, !unused);
  for (int id : {IDC_DESIGN_NAME, IDC_DESIGN_DESCRIPTION}) SetItemReadOnly(id, !editable);
  for (int id : {IDC_DESIGN_TYPE, IDC_DESIGN_STATUS, IDC_DESIGN_PRINTS1, IDC_DESIGN_PRINTS2, IDC_DESIGN_PRINTS4})
    EnableItem(id, editable);
  // Annotation works on batches, so it needs at least one.
  EnableItem(IDC_DESIGN_ANNOTATE, editable && IntOf(batchCount_) > 0);
  const bool elements = IntOf(design_.NumElements) != 0;
  EnableItem(IDC_DESIGN_LOADGENES, editable && elements);
  // Export only reads the design, so a user without write access may use it as soon as there are
  // elements.
  EnableItem(IDC_DESIGN_EXPORT, elements);
  // Creating a design writes rows: not for a user without write access.
  EnableItem(IDC_DESIGN_NEW, !readOnly_);
  EnableItem(IDC_DESIGN_APPLY, modified_);
}

void CKivDesignDlg::SetModified(int modified) {
  // Without a design there is nothing to save, so the request to mark it as modified is dropped.
  modified_ = modified != 0 && design_.DesignID != 0;
  EnableItem(IDC_DESIGN_APPLY, modified_);
}

// Suggests a short name from the initials, but only where the field is still blank and no batch
// type uses the design. A name such as "Mouse Brain Set" gives "MBS"; one with more than ten words
// is cut to 10 characters.
void CKivDesignDlg::OnNameLeft() {
  const std::string name = ItemText(IDC_DESIGN_NAME);
  if (loading_ || Trimmed(name).empty() || !Trimmed(ItemText(IDC_DESIGN_SHORTNAME)).empty() || IntOf(typeCount_) != 0)
    return;
  SetItemText(IDC_DESIGN_SHORTNAME, Initials(name).substr(0, 10));
}

// Checks every field before storing any, so a refused entry leaves design_ as it was. The cursor
// goes to the field at fault.
bool CKivDesignDlg::ReadControls() {
  auto refuse = [this](const std::string& text, int id) {
    shared::Warning(text, kCaption);
    FocusItem(id);
    return false;
  };
  const std::string tips = TrimRight(ItemText(IDC_DESIGN_TIPS));
  // A blank number of tips may be saved, and so may 1, although LoadFile asks for 4 or 16.
  if (!tips.empty() && tips != "1" && tips != "4" && tips != "16")
    return refuse("Number of tips is invalid. Please re-enter. ", IDC_DESIGN_TIPS);
  std::string dims[2];
  const int dimIds[2] = {IDC_DESIGN_ROWS, IDC_DESIGN_COLS};
  for (int i = 0; i < 2; ++i) {
    dims[i] = TrimRight(ItemText(dimIds[i]));
    // A blank dimension is allowed and stays blank.
    if (dims[i].empty()) continue;
    char* end = nullptr;
    const long v = std::strtol(Trimmed(dims[i]).c_str(), &end, 10);
    // The end pointer refuses trailing text such as "12x", which strtol alone would read as 12. A
    // number too large for a long becomes LONG_MAX and fails the upper limit of 200.
    if (*end != '\0' || v < 1 || v > 200)
      return refuse("Subarray Dimensions are invalid. Please re-enter. ", dimIds[i]);
  }
  const std::string name = TrimRight(ItemText(IDC_DESIGN_NAME));
  if (Trimmed(name).empty())
    return refuse("Blank is an Invalid Value for Design Name. Please re-enter. ", IDC_DESIGN_NAME);
  const std::string shortName = TrimRight(ItemText(IDC_DESIGN_SHORTNAME));
  if (Trimmed(shortName).empty())
    return refuse("Blank is an Invalid Value for Design Short Name. Please re-enter. ", IDC_DESIGN_SHORTNAME);
  design_.NumTips = tips;
  design_.RowsPerSubArray = dims[0];
  design_.ColsPerSubArray = dims[1];
  design_.Name = name;
  design_.ShortName = shortName.substr(0, 10);
  design_.Description = ItemText(IDC_DESIGN_DESCRIPTION);
  // GetCurSel is negative when nothing is selected; that counts as the blank entry at index 0.
  design_.StatusIndex = std::max(0, GetCurSel(IDC_DESIGN_STATUS));
  return true;
}

// True means that the caller may go on: the design was saved, nothing was modified, or the user
// chose not to save. False means that the input was refused or the save failed, and the caller
// must stay on this design.
bool CKivDesignDlg::SaveProcedure() {
  if (!modified_ || shared::YesNo("Do you want to save changes? ", kCaption) != platform::IDYES) return true;
  if (!ReadControls()) return false;
  if (design_.DesignTypeID == 0) {
    shared::Warning("You must enter a Design Type", kCaption);
    FocusItem(IDC_DESIGN_TYPE);
    return false;
  }
  // A design in use asks a second time and names the number of batches. Declining lets the caller
  // go on without writing.
  if (IntOf(batchCount_) != 0 && shared::YesNo("Warning: This design is used by " + batchCount_ +
                                                   " Batches.\nAre you sure you want to make these changes?",
                                               kCaption) != platform::IDYES)
    return true;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) {
    shared::Error(ConnectMessage(), kCaption);
    return false;
  }
  if (!db.BeginTrans()) {
    shared::Error("Error: " + db.LastException().m_strError, kCaption);
    return false;
  }
  // The stamp read when the design was shown: a change made since by another
  // user is found here (-202), a held release through the lock question.
  ledgerin::CTimestamp fresh;
  // Runs inside the transaction and before anything is written, so the check and the update stand
  // or fall together.
  if (design_.CheckStamp(db, fresh) != 1) return false;
  std::string reason;
  // The plate type is made on its own connection, while this transaction
  // holds no counter row it would wait for.
  if (design_.CheckNames(db, reason) && !design_.EnsurePlateType())
    reason = "ERROR: Unable to INSERT/UPDATE the KIV Design ";
  // A reason set by either check skips WriteDesign and goes straight to the rollback.
  if (!reason.empty() || !design_.WriteDesign(db, reason)) {
    db.Rollback();
    db.Close();
    shared::Error("ERROR: Update KivDesign Failed - " + reason, kCaption);
    return false;
  }
  if (!db.CommitTrans()) {
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Error: " + text, kCaption);
    return false;
  }
  db.Close();
  // Taken over only after the commit. After a failed save the design keeps the stamp it was shown
  // with, so a later attempt is still compared with that state.
  design_.Timestamp = fresh;
  RefreshSelectorRow();
  ShowFields();
  return true;
}

// Brings one row of the list up to date without reading all designs again. A design missing from
// the list, as after New, is inserted with number and barcode first and then filled like the
// others.
void CKivDesignDlg::RefreshSelectorRow() {
  const std::string id = std::to_string(design_.DesignID);
  long row = designs_->Find(id, 0, 0, false, true);
  if (row < 0) {
    designs_->InsertRow(id + "\t" + design_.Barcode, 0, 0);
    row = designs_->Find(id, 0, 0, false, true);
  }
  if (row < 0) return;
  const CKivDesign& d = design_;
  // The fields follow the column order of RequeryDesigns, separated by tabs. The status goes back
  // from list index to stored code: index 0, the blank entry, becomes -1 and index 1 becomes 0.
  designs_->UpdateRow(id + "\t" + d.Barcode + "\t" + d.Name + "\t" + d.ShortName + "\t" + d.Description + "\t" +
                          std::to_string(d.DesignTypeID) + "\t" + d.RowsPerSubArray + "\t" + d.ColsPerSubArray + "\t" +
                          d.NumTips + "\t" + std::to_string(d.PrintsPerWell) + "\t" + d.NumElements + "\t" +
                          std::to_string(d.StatusIndex - 1) + "\t" + std::to_string(d.PlateTypeID) + "\t",
                      static_cast<int>(row));
  // An unset dimension is cleared in its column, 6 for rows and 7 for columns, so it does not
  // count as entered text.
  if (Trimmed(d.RowsPerSubArray).empty()) designs_->Clear(static_cast<int>(row), 6);
  if (Trimmed(d.ColsPerSubArray).empty()) designs_->Clear(static_cast<int>(row), 7);
  if (Selector()) {
    Selector()->SetRows(designs_->NumRows());
    Selector()->ReBind();
  }
}

void CKivDesignDlg::Apply() {
  if (SaveProcedure()) SetModified(0);
}

// Called for a click in the list and for a scanned barcode. Choosing the design already shown does
// nothing, so it neither asks to save nor reloads.
void CKivDesignDlg::ChooseDesign(int row) {
  if (loading_ || row < 0 || row >= designs_->NumRows()) return;
  const int id = IntOf(designs_->Get(row, 0));
  if (id == design_.DesignID) return;
  if (modified_) {
    // The selector already shows the new choice, so it is set back to the current design while the
    // question to save is open. If the save is refused, selector and fields still belong together.
    ++loading_;
    const long current = designs_->Find(std::to_string(design_.DesignID), 0, 0, false, true);
    if (current >= 0 && Selector()) hostrel::SelectUnboundComboItem(Selector(), static_cast<int>(current), *designs_);
    --loading_;
    if (!SaveProcedure()) return;
  }
  // Needed for the case where the user answered No: the edits are given up and must not carry over
  // to the next design.
  modified_ = false;
  design_.DesignID = id;
  SelectDesign();
}

// Switches to a design named by a text with its number in front. Blank text or the number already
// shown changes nothing, and a refused save keeps the current design.
void CKivDesignDlg::ResetSelector(const std::string& selection) {
  const int id = LeadingId(selection);
  if (Trimmed(selection).empty() || id == design_.DesignID) return;
  if (!SaveProcedure()) return;
  design_.DesignID = id;
  SelectDesign();
}

// Inserts a nearly empty design and commits it at once, then shows it for editing. The number and
// barcode exist from then on, even if the user never applies the properties.
void CKivDesignDlg::New() {
  if (readOnly_ || !SaveProcedure()) return;
  modified_ = false;
  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) {
    shared::Error(ConnectMessage(), kCaption);
    return;
  }
  // The message is built by the caller before the rollback runs, so it still holds the error that
  // caused the failure.
  auto fail = [&db](const std::string& text) {
    db.Rollback();
    db.Close();
    shared::Error(text, kCaption);
  };
  if (!db.BeginTrans()) return fail("Error: " + db.LastException().m_strError);
  // Drawn in the same transaction as the insert, so the counter and the row are committed or
  // rolled back together.
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumKivDesigns", 1, Config().database);
  if (id == 0) return fail("ERROR: Unable to RETRIEVE a valid new Index for the new Design");
  const std::string barcode = Common::BuildBarcode(Config().customerId, id, "6");
  if (!db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblKIVDesign(NumericID,Barcode,Tag) VALUES(" +
                                           std::to_string(id) + "," + shared::TickDelimString(barcode) + ",0)",
                                       Config().database)))
    return fail("ERROR: Update KivDesign failed Reason - " + db.LastException().m_strError);
  ledgerin::CTimestamp stamp;
  // Later saves and imports check the design's stamp, so the design needs its stamp row from the
  // start.
  if (ledgerin::InsertTimestamp(db.hdbc(), Config().database, kStats, std::to_string(id), 1, stamp) != 1)
    return fail("ERROR: Unable to INSERT a new TimeStamp Record into the tblKivDesignStats table for DesignID " +
                std::to_string(id));
  if (!db.CommitTrans()) return fail("Error: " + db.LastException().m_strError);
  db.Close();
  design_ = CKivDesign(this);
  design_.DesignID = static_cast<int>(id);
  design_.Barcode = barcode;
  ledgerin::GetTimestamp(Config().database, kStats, std::to_string(id), design_.Timestamp);
  // The row must be in the list before SelectDesign looks for it; otherwise the fallback would
  // show another design.
  RefreshSelectorRow();
  SelectDesign();
  // The new design's properties are saved with Apply.
  design_.NumTips = "4";
  design_.PrintsPerWell = 1;
  ++loading_;
  SetItemText(IDC_DESIGN_TIPS, "4");
  CheckRadioButton(IDC_DESIGN_PRINTS1, IDC_DESIGN_PRINTS4, IDC_DESIGN_PRINTS1);
  --loading_;
  // The preset values are not in the database yet, so Apply is enabled although the user has typed
  // nothing.
  SetModified(1);
}

void CKivDesignDlg::Delete() {
  // The button is disabled for a design in use, but the count is tested here again before anything
  // is asked.
  if (design_.DesignID <= 0 || IntOf(batchCount_) != 0) return;
  if (shared::YesNo("Are you sure you want to delete this design : " + design_.Barcode, kCaption) == platform::IDNO)
    return;
  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) {
    shared::Error(ConnectMessage(), kCaption);
    return;
  }
  const std::string id = std::to_string(design_.DesignID);
  // The rows that refer to the design go first and the design row last, so that no step leaves
  // elements or plates pointing at a missing design.
  const std::string statements[] = {"DELETE FROM &1.tblKivDesignElements WHERE DesignID = " + id,
                                    "DELETE FROM &1.tblKivDesignDtls WHERE DesignID = " + id,
                                    "DELETE FROM &1.tblKivDesign WHERE NumericID = " + id};
  if (!db.BeginTrans()) {
    shared::Error("Error: " + db.LastException().m_strError, kCaption);
    return;
  }
  for (const std::string& s : statements) {
    const std::string sql = shared::FormatSQL(s, Config().database);
    if (!db.ExecuteSQL(sql)) {
      // The text is kept before the rollback and the close, which may change the last exception.
      const std::string text = db.LastException().m_strError;
      db.Rollback();
      db.Close();
      shared::Error("Error: " + text + " \n Details: Query: " + sql, kCaption);
      return;
    }
  }
  db.CommitTrans();
  db.Close();
  modified_ = false;
  // The list is read again before the selection, so the deleted design can't be found; the number
  // 0 then leads SelectDesign to the first row.
  RequeryDesigns();
  design_.DesignID = 0;
  SelectDesign();
}

// Imports a gene list or design plates into the shown design. Plates change the layout and are
// refused once batches exist; a gene list is accepted even then.
void CKivDesignDlg::LoadFile(bool genes) {
  if (!genes && IntOf(batchCount_) != 0) {
    shared::Warning("This design is used by " + batchCount_ + " Batches. So it cannot be modified ", kCaption);
    return;
  }
  const std::string tips = Trimmed(ItemText(IDC_DESIGN_TIPS));
  // Stricter than ReadControls, which also takes 1 or a blank.
  if (tips != "4" && tips != "16") {
    shared::Warning("Please Enter a Valid Number of Tips before proceeding.", kCaption);
    return;
  }
  // Open edits are settled first, because SelectDesign at the end reloads the design from the
  // database.
  if (!SaveProcedure()) return;
  SetModified(0);
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.defaultExtension = genes ? "*.gen" : "*.dsg";
  request.filter = genes ? "Gene Layout Files (*.gen) | *.gen||" : "KIV Design Plate Files (*.dsg) | *.dsg||";
  request.title = genes ? "Import Gene Layout File" : "Import Design Plate File";
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_FILEMUSTEXIST;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  // The geometry as typed is what the import lays the design out with.
  design_.NumTips = tips;
  design_.RowsPerSubArray = Trimmed(ItemText(IDC_DESIGN_ROWS));
  design_.ColsPerSubArray = Trimmed(ItemText(IDC_DESIGN_COLS));
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) {
    shared::Error(ConnectMessage(), kCaption);
    return;
  }
  if (!db.BeginTrans()) {
    shared::Error("Error: " + db.LastException().m_strError, kCaption);
    return;
  }
  ledgerin::CTimestamp fresh;
  // The same stamp check as in SaveProcedure. It comes after the file was chosen, so a change made
  // by another user while the chooser was open is found too.
  if (design_.CheckStamp(db, fresh) != 1) return;
  const bool done = genes ? design_.ImportGeneLayout(db, path) : design_.ImportDesignPlates(db, path);
  if (!done) return;
  if (!db.CommitTrans()) {
    db.Rollback();
    db.Close();
    shared::Error("ERROR: Update TimeStamp failed, Check table tblKivDesignStats", kCaption);
    return;
  }
  db.Close();
  design_.Timestamp = fresh;
  // A plate import re-reads the list of designs. SelectDesign then reloads the shown design after
  // either kind of import.
  if (!genes) RequeryDesigns();
  SelectDesign();
}

void CKivDesignDlg::ExportDesignFiles() {
  CWhichDataFileDlg which;
  if (which.DoModal() != platform::IDOK) return;
  const int choice = which.Choice();
  // Asks for one file and writes it. Cancelling returns from this function only, so when both
  // files are wanted the second is still offered.
  auto ask = [this](bool genes) {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.fileName = "Design" + design_.Barcode;
    // Saving offers new names too, so the chooser does not insist on an existing file.
    request.flags = platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT | platform::OFN_NOCHANGEDIR;
    request.defaultExtension = genes ? "*.gen" : "*.dsg";
    request.filter = genes ? "Gene Layout Files (*.gen) | *.gen||" : "KIV Design Plate Files (*.dsg) | *.dsg||";
    request.title = genes ? "Export Gene Layout File" : "Export Kiv Design Plate Layout File";
    std::string path;
    if (!platform::ShowFileDialog(request, &path)) return;
    setFocus();
    if (genes)
      design_.ExportGeneLayout(path);
    else
      design_.ExportDesignPlates(path);
  };
  // Choice 0 is the gene layout, 1 the plate layout and 2 both, in this order.
  if (choice == 0 || choice == 2) ask(true);
  if (choice == 1 || choice == 2) ask(false);
}

void CKivDesignDlg::UpdatePlateAnnotations() {
  // Index 1 is the first status name, as index 0 is the blank entry. A design with the blank
  // status is not asked about.
  if (design_.StatusIndex == 1 &&
      shared::YesNo("This Kiv Design is not yet Verified. Do you want to proceed? ") != platform::IDYES)
    return;
  CUpdateBatchesDlg prompt;
  if (prompt.DoModal() != platform::IDOK) return;
  const bool all = prompt.AllBatches();
  // The second question spells out the reach of the update, all batches or only plates without
  // annotation, before UpdateBatchWells is called with that choice.
  if (shared::YesNo(all ? "This operation will update all the batches based on this Design. Are you sure? "
                        : "This operation will update all the non-annotated plates based on this Design. Are you "
                          "sure? ",
                    kCaption) != platform::IDYES)
    return;
  UpdateBatchWells(design_.DesignID, all);
}

// A refused or failed save keeps the dialog open, so the entries are not lost. The lists are
// emptied only after that.
void CKivDesignDlg::Close() {
  if (!SaveProcedure()) return;
  designs_->RemoveAll();
  details_->RemoveAll();
  // If no frame was destroyed, the dialog destroys its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// The lists are emptied here too, as the window can go away without Close. If the dialog slot
// still holds this object, its removal goes through CtrlDlg; otherwise the base class finishes it,
// so only one of the two is called.
void CKivDesignDlg::PostNcDestroy() {
  designs_->RemoveAll();
  details_->RemoveAll();
  if (hostrel::GetDlg(hostrel::SlideDesignSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SlideDesignSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
