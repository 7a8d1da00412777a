// The annotation dictionaries dialog: the 22 dictionaries of the
// annotation database, searched, added to, deleted from and imported, and
// the chosen values put into the caller's annotation grid. The dialog
// itself writes only to the dictionaries; the caller stores the values.
#include <QTableView>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Database that holds the dictionary tables and the list of external sources.
constexpr const char* kAnnotationDb = "KIVAnnotation";
constexpr int kAnnotationsHelp = 19;
// Id of the group box, repeated in the template entries of the controls that belong to it.
constexpr int kSearchGroup = 1200;
// The caller's grid: caption, value and maximum length.
constexpr int kCallerCaption = 2;
// ApplyText writes this column, and OnSelectCategory reads it to fill the edit.
constexpr int kCallerValue = 3;
constexpr int kCallerMax = 4;

// Template 161.
const DialogTemplate kAnnotationsTemplate{
    "Probe Annotations",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Category"},
     {IDC_ANNOT_CATEGORY, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Annotation"},
     {IDC_ANNOT_TEXT, ControlKind::Edit, ""},
     {IDC_ANNOT_CLEAR, ControlKind::PushButton, "C&lear"},
     {IDC_ANNOT_ADD, ControlKind::PushButton, "Add to List"},
     {kSearchGroup, ControlKind::GroupBox, "Search Criteria"},
     {IDC_ANNOT_SEARCHTEXT, ControlKind::Edit, "", 0, kSearchGroup},
     {IDC_STATIC, ControlKind::Label, "External Source", 0, kSearchGroup},
     {IDC_ANNOT_SOURCE, ControlKind::Custom, "", 0, kSearchGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_ANNOT_SEARCH, ControlKind::DefaultButton, "&Search", 0, kSearchGroup},
     {IDC_ANNOT_RESULTS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_ANNOT_ASSIGN, ControlKind::PushButton, "Assign"},
     {IDC_ANNOT_APPEND, ControlKind::PushButton, "Append"},
     {IDC_ANNOT_DELETE, ControlKind::PushButton, "Delete"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"},
     {platform::IDOK, ControlKind::PushButton, "&Apply"},
     {IDC_ANNOT_IMPORT, ControlKind::PushButton, "&Import..."}}};

}  // namespace

// Connects the buttons to their methods. Apply and Close carry the standard ids and arrive through
// OnOK and OnCancel instead.
CProbeAnnotationsDlg::CProbeAnnotationsDlg(hostrel::CSSDBGrid* callerGrid, QWidget* parent)
    : Dialog(kAnnotationsTemplate, parent),
      caller_(callerGrid),
      results_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_ANNOT_SEARCH, [this] { Search(); });
  OnCommand(IDC_ANNOT_ASSIGN, [this] { Assign(false); });
  OnCommand(IDC_ANNOT_APPEND, [this] { Assign(true); });
  OnCommand(IDC_ANNOT_CLEAR, [this] { SetDirtyText(""); });
  OnCommand(IDC_ANNOT_ADD, [this] { AddToList(); });
  OnCommand(IDC_ANNOT_DELETE, [this] { DeleteValues(); });
  OnCommand(IDC_ANNOT_IMPORT, [this] { Import(); });
  // Typing enables Apply. While filling_ is above 0 the text comes from the code, which sets the
  // button itself.
  OnChange(IDC_ANNOT_TEXT, [this] {
    if (!filling_ && !readOnly_) EnableItem(platform::IDOK, true);
  });
  SetHelpContext(kAnnotationsHelp, &HelpFile);
}

CProbeAnnotationsDlg::~CProbeAnnotationsDlg() {
  results_->Reset();
}

hostrel::CSSDBGrid* CProbeAnnotationsDlg::ResultsGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_ANNOT_RESULTS);
}

hostrel::CSSDBCombo* CProbeAnnotationsDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

// Builds the lists with filling_ raised, then calls OnSelectCategory once to load the first
// category's value and search results.
bool CProbeAnnotationsDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  ++filling_;
  SetUpRowCombo(Combo(IDC_ANNOT_CATEGORY), {"Table", "Category"}, "Column 1");
  SetUpRowCombo(Combo(IDC_ANNOT_SOURCE), {"ID", "Source"}, "Column 1");
  if (hostrel::CSSDBGrid* grid = ResultsGrid()) {
    // The columns follow the order of the SELECT in SearchAnnotations: the description at 0, its
    // id at 1. SelectedDescriptions relies on column 0.
    hostrel::AddColumn(grid, "Description", 1, -1, -1);
    hostrel::AddColumn(grid, "NumericID", 0, -1, -1);
    for (int column = 0; column < 2; ++column) hostrel::LockGridColumn(grid, column, 1);
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, *results_);
    QObject::connect(grid->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { EnableResultCommands(); });
  }
  {
    // The block ends the use of the global connection as soon as the privilege has been read. Any
    // answer but 1 makes the dialog read-only.
    ledgerin::GlobalConnectionUse global;
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  if (readOnly_) {
    EnableItem(IDC_ANNOT_ADD, false);
    EnableItem(IDC_ANNOT_IMPORT, false);
  }
  // No category is loaded yet. With -1 the first call of OnSelectCategory cannot take the chosen
  // row for the one already shown.
  row_ = -1;
  dirty_ = false;
  applied_ = false;
  // The dialog opens on the category whose caption stands in the caller's current row. Without a
  // caller or a matching caption it opens on the first.
  const std::string wanted =
      caller_ ? Trimmed(hostrel::GetColText(caller_, static_cast<int>(hostrel::GetGridRow(caller_)), kCallerCaption))
              : "";
  int selected = 0;
  if (hostrel::CSSDBCombo* category = Combo(IDC_ANNOT_CATEGORY)) {
    int index = 0;
    // The position in kSampleAnnotationFields serves as combo row, as row_ and as row of the
    // caller's grid, so all three must keep the same order.
    for (const SampleAnnotationField& field : kSampleAnnotationFields) {
      hostrel::SSAddItem(category, (std::string("tbl") + field.column + "\t" + field.caption).c_str(), -1);
      if (wanted == field.caption) selected = index;
      ++index;
    }
    hostrel::SetComboRow(category, selected);
    QObject::connect(category->Table(), &QTableView::clicked, this, [this] { OnSelectCategory(); });
  }
  if (hostrel::CSSDBCombo* source = Combo(IDC_ANNOT_SOURCE)) {
    // The id -1 stands for no restriction; Search leaves the source condition out for it. If the
    // query below fails, this is the only entry and the dialog still opens.
    hostrel::SSAddItem(source, "-1\t<All>", -1);
    hostrel::CDBQueryResults sources;
    if (sources.Open(kAnnotationDb, "SELECT SourceID, Name from &1.tblDataSource ORDER BY Name")) {
      for (int r = 0; r < sources.NumRows(); ++r)
        hostrel::SSAddItem(source, (Trimmed(sources.Get(r, 0)) + "\t" + Trimmed(sources.Get(r, 1))).c_str(), -1);
    } else {
      shared::Error("Database Error: " + sources.GetError(), caption_.c_str());
    }
    hostrel::SetComboRow(source, 0);
  }
  --filling_;
  OnSelectCategory();
  caption_ = Title();
  return true;
}

// Moves the dialog to the chosen category: settles pending text first, then loads the caller's
// value and lists the whole dictionary.
void CProbeAnnotationsDlg::OnSelectCategory() {
  hostrel::CSSDBCombo* category = Combo(IDC_ANNOT_CATEGORY);
  if (!category) return;
  const int chosen = static_cast<int>(hostrel::GetComboRow(category));
  // Choosing the shown category again does nothing, so text in the edit is not overwritten.
  if (chosen < 0 || chosen == row_) return;
  // The combo goes back to the old category while the question is open. row_ must change only
  // after this block, because ApplyText writes to the caller's row row_.
  if (dirty_) {
    hostrel::SetComboRow(category, row_);
    if (shared::YesNo("Would you like to save the changes?", caption_.c_str()) == platform::IDYES) ApplyText();
    hostrel::SetComboRow(category, chosen);
  }
  row_ = chosen;
  table_ = std::string("tbl") + kSampleAnnotationFields[row_].column;
  ++filling_;
  // The search text and source are cleared too, so that the search below starts without a
  // condition.
  SetItemText(IDC_ANNOT_TEXT, caller_ ? hostrel::GetColText(caller_, row_, kCallerValue) : "");
  SetItemText(IDC_ANNOT_SEARCHTEXT, "");
  hostrel::SetComboRow(Combo(IDC_ANNOT_SOURCE), 0);
  --filling_;
  Search();
}

// Loads the rows of the current table into the grid. The condition is either empty or a complete
// clause starting with " WHERE ". The table name stands bare in the statement, so a name that is
// not an identifier ends the call without a query.
void CProbeAnnotationsDlg::SearchAnnotations(const std::string& condition) {
  if (!shared::IsSqlIdentifier(table_)) return;
  results_->ASyncOpen(kAnnotationDb,
                      "SELECT Description, NumericID FROM &1." + table_ + condition + " ORDER BY Description",
                      ResultsGrid());
  // Waiting turns the asynchronous query into a synchronous one; the row count below needs the
  // finished result.
  results_->WaitForDoneEvent();
  if (ResultsGrid()) {
    ResultsGrid()->SetRows(results_->NumRows());
    ResultsGrid()->ReBind();
  }
}

// Builds the condition from the source and the text. Source 7 with the text liver gives " WHERE
// ExternalSource = 7 AND Description like '%liver%'"; with neither, the whole dictionary is
// listed.
void CProbeAnnotationsDlg::Search() {
  std::string text = Trimmed(ItemText(IDC_ANNOT_SEARCHTEXT));
  std::string sourceCondition, textCondition;
  const std::string source = Trimmed(hostrel::GetComboText(Combo(IDC_ANNOT_SOURCE), 0));
  // A source id stands bare in the statement; only a number is taken.
  if (!source.empty() && source != "-1" && records::IsIdNumber(source, true))
    sourceCondition = "ExternalSource = " + source;
  if (!text.empty()) {
    shared::PreProcess(text);
    textCondition = "Description like '%" + text + "%'";
  }
  std::string condition;
  // With just one condition set the other is an empty string, so joining them in the second branch
  // yields the one that is set.
  if (!sourceCondition.empty() && !textCondition.empty())
    condition = " WHERE " + sourceCondition + " AND " + textCondition;
  else if (!sourceCondition.empty() || !textCondition.empty())
    condition = " WHERE " + sourceCondition + textCondition;
  SearchAnnotations(condition);
  // The new list starts without a selection. EnableResultCommands turns the first three back on
  // when the selection changes, and Apply waits for a change of the text.
  for (int id : {static_cast<int>(IDC_ANNOT_ASSIGN), static_cast<int>(IDC_ANNOT_APPEND),
                 static_cast<int>(IDC_ANNOT_DELETE), static_cast<int>(platform::IDOK)})
    EnableItem(id, false);
  dirty_ = false;
}

// Runs on each change of the grid's selection. In a read-only dialog the three buttons stay
// disabled.
void CProbeAnnotationsDlg::EnableResultCommands() {
  const bool on = !readOnly_;
  for (int id : {IDC_ANNOT_ASSIGN, IDC_ANNOT_APPEND, IDC_ANNOT_DELETE}) EnableItem(id, on);
}

std::string CProbeAnnotationsDlg::SelectedDescriptions() {
  hostrel::CSSDBGrid* grid = ResultsGrid();
  return grid ? hostrel::GetSelGridRowsValue(grid, 0, results_.get()) : std::string();
}

// Puts text into the edit for Assign, Append and Clear. filling_ silences the edit's change
// handler, so Apply is enabled here; dirty_ makes a change of category or closing ask whether to
// save.
void CProbeAnnotationsDlg::SetDirtyText(const std::string& text) {
  if (readOnly_) return;
  ++filling_;
  SetItemText(IDC_ANNOT_TEXT, text);
  --filling_;
  EnableItem(platform::IDOK, true);
  dirty_ = true;
}

// Assign replaces the text, Append adds to it. Trailing blanks go before the separator is added:
// "liver  " and a selected kidney give "liver, kidney", while an empty edit gets no leading comma.
void CProbeAnnotationsDlg::Assign(bool append) {
  std::string text;
  if (append) {
    text = ItemText(IDC_ANNOT_TEXT);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) text += ", ";
  }
  SetDirtyText(text + SelectedDescriptions());
}

// Puts the edit's text into the value cell of the caller's row for this category. Nothing happens
// without a caller, without a category or when read-only.
void CProbeAnnotationsDlg::ApplyText() {
  if (!caller_ || row_ < 0 || readOnly_) return;
  const std::string text = ItemText(IDC_ANNOT_TEXT);
  const std::string maximum = Trimmed(hostrel::GetColText(caller_, row_, kCallerMax));
  // The maximum comes from the caller's grid as text. An empty or non-numeric one reads as 0, so
  // then only an empty text passes.
  const long limit = std::strtol(maximum.c_str(), nullptr, 10);
  const long length = static_cast<long>(records::Characters(text));
  if (length > limit) {
    shared::Warning("This annotation is too long (" + std::to_string(length) + " characters.)" + "\nPlease use " +
                        maximum + " characters or less.",
                    caption_.c_str());
    // A refused text leaves dirty_ and the Apply button as they were, so the user can shorten it
    // and apply again.
    return;
  }
  caller_->SetCellText(row_, kCallerValue, text);
  caller_->Refresh();
  // Stays set until the dialog ends, where OnCancel turns it into the result.
  applied_ = true;
  EnableItem(platform::IDOK, false);
  dirty_ = false;
}

// Apply does not call the base class, so the dialog stays open for further categories.
void CProbeAnnotationsDlg::OnOK() {
  ApplyText();
}

// Closing reports IDOK if at least one value reached the caller's grid while the dialog was open,
// even if the last question was answered with no.
void CProbeAnnotationsDlg::OnCancel() {
  if (dirty_ && shared::YesNo("Would you like to save the changes?", caption_.c_str()) == platform::IDYES) ApplyText();
  results_->RemoveAll();
  EndDialog(applied_ ? platform::IDOK : platform::IDCANCEL);
}

// Stores the trimmed text as a new entry of the current dictionary and then lists that dictionary
// in full.
void CProbeAnnotationsDlg::AddToList() {
  const std::string text = Trimmed(ItemText(IDC_ANNOT_TEXT));
  if (text.empty()) {
    shared::Warning("Cannot add an empty string.", caption_.c_str());
    return;
  }
  for (int r = 0; r < results_->NumRows(); ++r)
    if (Trimmed(results_->Get(r, 0)) == text) {
      shared::Warning("This annotation already exists", caption_.c_str());
      return;
    }
  if (records::Characters(text) > 200) {
    shared::Warning("This annotation is too long. Please use 200 characters or less.", caption_.c_str());
    return;
  }
  if (!shared::IsSqlIdentifier(table_)) return;
  {
    platform::WaitCursor wait;
    shared::CDatabase db;
    if (!db.OpenEx(Config().connect)) {
      shared::Error("Database Error: " + db.LastException().m_strError, caption_.c_str());
      return;
    }
    // Each step runs only if the ones before it succeeded, and an index of 0 counts as a failure.
    // done is therefore true only after the commit.
    bool done = db.BeginTrans();
    const long id = done ? ledgerin::GetNextIndex(db.hdbc(), table_, 1, kAnnotationDb) : 0;
    done = done && id != 0 &&
           db.ExecuteSQL(shared::FormatSQL(
               "INSERT INTO &1." + table_ + " (NumericID, Description, ExternalID, SourceID, Notes) VALUES (" +
                   std::to_string(id) + ", " + shared::TickDelimString(text) + ", NULL, NULL, NULL)",
               kAnnotationDb)) &&
           db.CommitTrans();
    if (!done) {
      // Read before the rollback, which could replace the connection's last error.
      const std::string error = db.LastException().m_strError;
      db.Rollback();
      db.Close();
      shared::Error("Database Error: " + error, caption_.c_str());
      return;
    }
    db.Close();
  }
  // Reloads without a condition so that the new entry is listed whatever was searched before.
  // Unlike Search this leaves dirty_ and Apply alone, so the text can still be applied.
  SearchAnnotations("");
}

void CProbeAnnotationsDlg::DeleteValues() {
  if (shared::YesNo("This will delete the selected annotation(s) permanently. Continue?", caption_.c_str()) !=
      platform::IDYES)
    return;
  hostrel::CSSDBGrid* grid = ResultsGrid();
  // The list is reloaded only when the deletion reports 1; otherwise the grid and its buttons stay
  // as they are.
  if (grid && DeleteSelectedRows(*grid, 1, table_, kAnnotationDb) == 1) {
    SearchAnnotations("");
    // The reloaded list has no selection to act on. Apply is left out because the text in the edit
    // is not affected.
    for (int id : {IDC_ANNOT_ASSIGN, IDC_ANNOT_APPEND, IDC_ANNOT_DELETE}) EnableItem(id, false);
  }
}

// Imports into the dictionary of the current category. The list is reloaded whatever the outcome,
// as the result of the import is not examined.
void CProbeAnnotationsDlg::Import() {
  if (row_ < 0) return;
  gathrin::DBInfo info = LibraryDbInfo();
  gathrin::ImportAnnotationDictionary(&info, kSampleAnnotationFields[row_].caption, table_.c_str());
  SearchAnnotations("");
}

// Returns 1 when at least one value was put into the grid, which tells the caller that there is
// something to store.
int LaunchProbeAnnotationsDialog(hostrel::CSSDBGrid* annotationGrid, QWidget* parent) {
  return LaunchModal<CProbeAnnotationsDlg>(annotationGrid, parent) == platform::IDOK ? 1 : 0;
}

}  // namespace panelry
