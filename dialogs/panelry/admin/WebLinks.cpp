// Web links: how the address of a gene's page in an outside database is
// built (an address head, a search pattern with "%s" tokens and the gene
// columns that fill them), and the Web Links dialog that keeps them.

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/WaitCursor.h"

namespace panelry {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

// The links and their types lie in this database, while the genes that point at a link lie in the
// one named by Config().database. OnDelete has to work in both.
constexpr const char* kConfigDb = "KIVConfig";
constexpr const char* kCaption = "Web Links";
constexpr int kWebLinksHelp = 75;
constexpr std::size_t kMaxLength = 255;  // every text is kept below it
constexpr int kLinkGroup = 1100;

// The eight "%s" take, in this order, the id, link type id, name, URL, pattern, gene columns,
// read-only flag and notes; Tag is fixed at 0. The value list in Apply must keep this order,
// because FillTemplate goes by position alone. The quotes around the texts are part of the
// statement, so the values bring none of their own.
constexpr const char* kInsertLink =
    "INSERT INTO &1.tblExternalDB "
    "(NumericID,LinkTypeID,Name,URLString,SearchTemplate,GeneColumns,ReadOnly,Notes,Tag) VALUES "
    "(%s,%s,'%s','%s','%s','%s',%s,'%s',0)";
// The id stands last here, in the WHERE clause, and not first as in the insert. A value list in
// insert order would write the id into LinkTypeID.
constexpr const char* kUpdateLink =
    "UPDATE &1.tblExternalDB SET LinkTypeID = %s, Name = '%s',URLString = '%s',SearchTemplate = "
    "'%s',GeneColumns = '%s',ReadOnly = %s,Notes = '%s' WHERE\tNumericID = %s ";

// Template 101.
const DialogTemplate kWebLinksTemplate{
    "Web Link",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Web Link"},
     {IDC_WEBLINK_LINK, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_WEBLINK_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_WEBLINK_NEW, ControlKind::PushButton, "&New"},
     {kLinkGroup, ControlKind::GroupBox, ""},
     {IDC_STATIC, ControlKind::Label, "Link Name", 0, kLinkGroup},
     {IDC_WEBLINK_NAME, ControlKind::Edit, "", 0, kLinkGroup},
     {IDC_STATIC, ControlKind::Label, "Link Type", 0, kLinkGroup},
     {IDC_WEBLINK_TYPE, ControlKind::Custom, "", 0, kLinkGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_WEBLINK_TYPE_MORE, ControlKind::PushButton, "...", platform::ui::Hidden, kLinkGroup},
     {IDC_STATIC, ControlKind::Label, "URL", 0, kLinkGroup},
     {IDC_WEBLINK_URL, ControlKind::Edit, "", 0, kLinkGroup},
     {IDC_STATIC, ControlKind::Label, "Search Pattern", 0, kLinkGroup},
     {IDC_WEBLINK_PATTERN, ControlKind::Edit, "", 0, kLinkGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kLinkGroup},
     {IDC_WEBLINK_NOTES, ControlKind::Edit, "", 0, kLinkGroup},
     {IDC_STATIC, ControlKind::Label, "All Columns"},
     {IDC_WEBLINK_ALL, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_WEBLINK_ADD, ControlKind::PushButton, "Add >>"},
     {IDC_WEBLINK_REMOVE, ControlKind::PushButton, "<< Remove"},
     {IDC_STATIC, ControlKind::Label, "Selected Columns"},
     {IDC_WEBLINK_SELECTED, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_WEBLINK_UP, ControlKind::PushButton, ""},
     {IDC_WEBLINK_DOWN, ControlKind::PushButton, ""},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"},
     {IDC_WEBLINK_APPLY, ControlKind::PushButton, "&Apply"}}};

// Takes the text by value: Trim works in place and the caller's string stays as it was.
std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// Characters, not bytes: the texts are UTF-8.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  // A byte of the form 10xxxxxx continues a UTF-8 character and is not counted. "é" is the bytes
  // C3 A9: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so the result is 1.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Puts the values into the template's "%s" places from left to right; the
// values are copied as they are, never read as a format.
std::string FillTemplate(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  // The scan runs over the template, not over the text already put in: "(%s,'%s')" with 7 and a%s
  // gives "(7,'a%s')". A "%s" for which no value is left is copied unchanged, and surplus values
  // are ignored.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < values.size()) {
      out += values[next++];
      // Steps onto the "s"; the loop's own increment then passes it.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string DriverText(const shared::CDBException& e) {
  return e.m_strError;
}

}  // namespace

// An entry's position is the index kept in column 0 of both grids, but the database stores the
// expression. A new order therefore does not disturb stored links, while a reworded expression
// makes links with the old text lose that column on loading. No expression may contain a comma,
// since Apply joins them with commas and LoadCurrentLink splits there. The part after ":" is a
// condition; it tells the 3' entries (SequenceHit.Type = 0) from the 5' ones (1).
const std::vector<GeneColumnEntry>& GeneColumnCatalogue() {
  static const std::vector<GeneColumnEntry> catalogue = {
      {"Name", "Gene.Name"},
      {"Clone ID", "Gene.CloneID"},
      {"Alternate Name", "Gene.AlternateName"},
      {"Description", "Gene.Description"},
      {"Quorvane Clone ID", "Gene.QuorvaneCloneId"},
      {"Accession Number", "Gene.AccessionNum"},
      {"External ID (3')", "SequenceHit.ExternalID:SequenceHit.Type = 0"},
      {"External ID (5')", "SequenceHit.ExternalID:SequenceHit.Type = 1"},
      {"Putative ID", "GeneAdvInfo.PutativeId"},
      {"Quorvane HitID (3')", "SequenceHit.HitId:SequenceHit.Type = 0"},
      {"Quorvane HitID ( 5')", "SequenceHit.HitId:SequenceHit.Type = 1"},
      {"Sequence (3')", "Sequence:SequenceHit.Type = 0"},
      {"Sequence (5')", "Sequence:SequenceHit.Type = 1"},
      {"Exons", "GeneAdvInfo.Exons"},
      {"Introns", "GeneAdvInfo.Introns"},
      {"Start Site", "GeneAdvInfo.StartSite"},
      {"Gene Evidence", "GeneAdvInfo.GeneEvidence"},
      {"Key Words", "Gene.KeyWords"},
      {"Data Source", "Gene.DataSource"},
      {"Reference ID", "Gene.ReferenceID"},
      {"Notes", "Gene.Comments"},
      {"Locus", "Gene.Locus"},
  };
  return catalogue;
}

// The handlers are registered before Create makes the window, so they are in place when the
// controls are filled.
CWebLinksDlg::CWebLinksDlg(QWidget* frameWindow, long frameId)
    : CBaseDlg(kWebLinksTemplate, frameWindow), frameId_(frameId) {
  OnCommand(IDC_WEBLINK_NEW, [this] { OnNew(); });
  OnCommand(IDC_WEBLINK_DELETE, [this] { OnDelete(); });
  OnCommand(IDC_WEBLINK_APPLY, [this] { Apply(); });
  OnCommand(IDC_WEBLINK_ADD, [this] {
    // A copy that reports no result leaves the form as it was. The remove and move buttons below
    // mark it as changed on any click.
    if (hostrel::CopyGridItems(Grid(IDC_WEBLINK_ALL), Grid(IDC_WEBLINK_SELECTED), 1, nullptr, kCaption)) SetModified(1);
  });
  OnCommand(IDC_WEBLINK_REMOVE, [this] {
    hostrel::RemoveGridItems(Grid(IDC_WEBLINK_SELECTED), nullptr);
    SetModified(1);
  });
  OnCommand(IDC_WEBLINK_UP, [this] {
    hostrel::MoveGridItems(Grid(IDC_WEBLINK_SELECTED), 1);
    SetModified(1);
  });
  OnCommand(IDC_WEBLINK_DOWN, [this] {
    hostrel::MoveGridItems(Grid(IDC_WEBLINK_SELECTED), 0);
    SetModified(1);
  });
  // The showing_ test tells typing from ShowTexts filling the fields; only typing counts as a
  // change.
  for (int edit : {IDC_WEBLINK_NAME, IDC_WEBLINK_URL, IDC_WEBLINK_NOTES})
    OnChange(edit, [this] {
      if (!showing_) SetModified(1);
    });
  // The pattern needs a handler of its own because SetEditing does not lock this field. On a
  // read-only link OnPatternChanged puts the old text back instead.
  OnChange(IDC_WEBLINK_PATTERN, [this] {
    if (!showing_) OnPatternChanged();
  });
  SetHelpContext(kWebLinksHelp, &HelpFile);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

hostrel::CSSDBCombo* CWebLinksDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

hostrel::CSSDBGrid* CWebLinksDlg::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

// The order of the three loads at the end matters. LoadLinkList selects a link and sets
// currentId_, LoadLinkTypes fills the types and reads the type name from the selected link's row,
// and LoadCurrentLink needs both lists to show the link. The columns have to exist before that,
// since rows are added as tab-separated text with one piece for each column.
bool CWebLinksDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  SetTitle("Web Link");
  if (hostrel::CSSDBCombo* links = Combo(IDC_WEBLINK_LINK)) {
    // Column 0 is the link's id, 1 its name and 2 the name of its type. The id is hidden from the
    // user but read back with CellText to find the record.
    for (int c = 0; c < 3; ++c) links->GetColumns().Add(static_cast<short>(c));
    links->GetColumns().Item(0).SetVisible(false);
    links->SetDataFieldList("Column 1");
    QObject::connect(links->Table(), &QTableView::clicked, this, [this] { OnLinkChosen(); });
  }
  if (hostrel::CSSDBCombo* types = Combo(IDC_WEBLINK_TYPE)) {
    for (int c = 0; c < 2; ++c) types->GetColumns().Add(static_cast<short>(c));
    types->GetColumns().Item(0).SetVisible(false);
    types->SetDataFieldList("Column 1");
    // Qt sends clicked for a mouse click, so a type selected by SelectTypeByName does not mark the
    // form as changed.
    QObject::connect(types->Table(), &QTableView::clicked, this, [this] { SetModified(1); });
  }
  for (int id : {IDC_WEBLINK_ALL, IDC_WEBLINK_SELECTED}) {
    hostrel::CSSDBGrid* grid = Grid(id);
    if (!grid) continue;
    hostrel::AddColumn(grid, "Index", 0, -1, -1);
    hostrel::AddColumn(grid, id == IDC_WEBLINK_ALL ? "All Columns" : "Selected Columns", 1, -1, -1);
    // Apply reads column 0 back as a catalogue index, so a cell changed by hand would stand for a
    // different gene column.
    for (int c = 0; c < 2; ++c) hostrel::LockGridColumn(grid, c, 1);
  }
  const auto& catalogue = GeneColumnCatalogue();
  // The rows read "0\tName", "1\tClone ID" and so on: the catalogue position, then the text the
  // user sees.
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    hostrel::SSAddItem(Grid(IDC_WEBLINK_ALL), (std::to_string(i) + "\t" + catalogue[i].displayName).c_str(), -1);
  LoadLinkList("");
  LoadLinkTypes();
  LoadCurrentLink();
  if (auto* up = ItemAs<QPushButton>(IDC_WEBLINK_UP)) up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  if (auto* down = ItemAs<QPushButton>(IDC_WEBLINK_DOWN)) down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  return true;
}

// Flag and button change together here, so Apply can be pressed when OnLinkChosen and OnCancel
// would ask about saving.
void CWebLinksDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_WEBLINK_APPLY, modified_);
}

// Returns false so that Apply can warn and leave in one statement. OnLinkChosen and OnCancel read
// saveFailed_ after Apply to learn whether they may leave the link.
bool CWebLinksDlg::Warn(const std::string& text) {
  saveFailed_ = true;
  shared::Warning(text, kCaption);
  return false;
}

// Refills the list and sets currentId_ to the id of the row then selected. If the database cannot
// be opened or queried, the list and currentId_ stay empty, which LoadCurrentLink takes as "no
// link".
void CWebLinksDlg::LoadLinkList(const std::string& askedId) {
  hostrel::CSSDBCombo* links = Combo(IDC_WEBLINK_LINK);
  if (!links) return;
  links->SetRows(0);
  links->SetText("");
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) {
    shared::Warning("Database Error: " + DriverText(db.LastException()), kCaption);
  } else {
    shared::CRecordset rs(&db);
    // The join supplies the type name for column 2. It also leaves out links whose LinkTypeID has
    // no row in tblExtDBLinkTypes.
    const std::string sql = shared::FormatSQL(
        "SELECT ExternalDB.NumericID, ExternalDB.Name, ExtDBLinkTypes.Name FROM &1.tblExternalDB ExternalDB, "
        "&1.tblExtDBLinkTypes ExtDBLinkTypes WHERE ExternalDB.LinkTypeID\t= ExtDBLinkTypes.NumericID ORDER BY "
        "ExtDBLinkTypes.Name, ExternalDB.Name",
        kConfigDb);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      shared::Warning("Database Error: " + DriverText(rs.LastException()), kCaption);
    } else {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string id, name, type;
        rs.GetFieldValue(short{0}, id);
        rs.GetFieldValue(short{1}, name);
        rs.GetFieldValue(short{2}, type);
        hostrel::SSAddItem(links, (Trimmed(id) + "\t" + Trimmed(name) + "\t" + Trimmed(type)).c_str(), -1);
      }
    }
  }
  currentId_.clear();
  if (links->GetRows() > 0) {
    // The id is read from the selected row and not copied from askedId, so currentId_ agrees with
    // what the list shows.
    const long row = hostrel::SelectComboItem(links, askedId, 0);
    currentId_ = links->CellText(row, 0);
  }
}

// A failure here shows no message and leaves the type list empty; Apply then refuses to save for
// want of a type id. OnInitDialog runs LoadLinkList on the same connection string just before, and
// that one does report errors.
void CWebLinksDlg::LoadLinkTypes() {
  hostrel::CSSDBCombo* types = Combo(IDC_WEBLINK_TYPE);
  if (!types) return;
  types->SetRows(0);
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) return;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT NumericID, Name FROM  &1.tblExtDBLinkTypes ", kConfigDb),
               shared::CRecordset::readOnly))
    return;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, name);
    hostrel::SSAddItem(types, (Trimmed(id) + "\t" + Trimmed(name)).c_str(), -1);
  }
  hostrel::CSSDBCombo* links = Combo(IDC_WEBLINK_LINK);
  SelectTypeByName(links ? links->CellText(hostrel::GetComboRow(links), 2) : "");
}

// A row of the link list carries the type's name and not its id, so the search goes over column 1.
// Apply later takes the id from column 0 of the selected row.
void CWebLinksDlg::SelectTypeByName(const std::string& typeName) {
  hostrel::SelectComboItem(Combo(IDC_WEBLINK_TYPE), typeName, 1);
}

void CWebLinksDlg::ShowTexts() {
  // A counter and not a switch, so that a nested use would not end the outer one early.
  ++showing_;
  SetItemText(IDC_WEBLINK_NAME, name_);
  SetItemText(IDC_WEBLINK_URL, url_);
  SetItemText(IDC_WEBLINK_PATTERN, pattern_);
  SetItemText(IDC_WEBLINK_NOTES, notes_);
  --showing_;
}

// Shows the link that currentId_ names, read afresh from the database. newLink_ is cleared first,
// so that a following Apply updates this record and does not insert another. SetModified(0) comes
// after the fields and the grid are filled, so the form ends up unmodified.
void CWebLinksDlg::LoadCurrentLink() {
  hostrel::CSSDBGrid* selected = Grid(IDC_WEBLINK_SELECTED);
  newLink_ = false;
  if (currentId_.empty()) {
    // No stored link: nothing to edit until one is made with New.
    name_.clear();
    url_.clear();
    pattern_.clear();
    notes_.clear();
    readOnly_ = false;
    ShowTexts();
    if (selected) selected->SetRows(0);
    SetModified(0);
    SetEditing(false);
    EnableItem(IDC_WEBLINK_DELETE, false);
    return;
  }
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  std::string columns, readOnly;
  if (!db.OpenEx(Config().connect)) {
    shared::Warning("Database Error: " + DriverText(db.LastException()), kCaption);
    return;
  }
  {
    shared::CRecordset rs(&db);
    // currentId_ stands in the statement unquoted, as a number; it comes from the id column of the
    // link list.
    const std::string sql = shared::FormatSQL(
        "SELECT  Name,URLString,SearchTemplate,GeneColumns,ReadOnly,Notes FROM  &1.tblExternalDB WHERE NumericID = " +
            currentId_ + " ",
        kConfigDb);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      shared::Warning("Database Error: " + DriverText(rs.LastException()), kCaption);
      return;
    }
    name_.clear();
    url_.clear();
    pattern_.clear();
    notes_.clear();
    if (!rs.IsEOF()) {
      rs.GetFieldValue(short{0}, name_);
      rs.GetFieldValue(short{1}, url_);
      rs.GetFieldValue(short{2}, pattern_);
      rs.GetFieldValue(short{3}, columns);
      rs.GetFieldValue(short{4}, readOnly);
      rs.GetFieldValue(short{5}, notes_);
    }
  }
  db.Close();
  ShowTexts();
  // The stored flag locks the link for users other than id 1. An empty field reads as 0 and leaves
  // the link open to editing.
  readOnly_ = std::strtol(readOnly.c_str(), nullptr, 10) != 0 && Config().userId != 1;
  hostrel::CSSDBCombo* links = Combo(IDC_WEBLINK_LINK);
  SelectTypeByName(links ? links->CellText(hostrel::GetComboRow(links), 2) : "");
  if (selected) {
    selected->SetRows(0);
    const auto& catalogue = GeneColumnCatalogue();
    std::size_t start = 0;
    // With "Gene.Name,Gene.Locus" (20 characters) the pieces are 0 to 9 and 10 to 20; start then
    // becomes 21 and the loop ends. An empty list gives one empty piece, which matches no entry. A
    // dropped piece can leave fewer rows than the pattern has "%s", and Apply then refuses until
    // the two agree.
    while (start <= columns.size()) {
      std::size_t comma = columns.find(',', start);
      if (comma == std::string::npos) comma = columns.size();
      const std::string piece = columns.substr(start, comma - start);
      // Pieces outside the catalogue are dropped.
      for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (shared::_StringCompare(piece, catalogue[i].expression, false)) {
          hostrel::SSAddItem(selected, (std::to_string(i) + "\t" + catalogue[i].displayName).c_str(), -1);
          break;
        }
      start = comma + 1;
    }
  }
  SetModified(0);
  SetEditing(!readOnly_);
  EnableItem(IDC_WEBLINK_DELETE, !readOnly_);
}

// The pattern field is left out on purpose of both lists, see OnPatternChanged. The Apply button
// follows SetModified, and LoadCurrentLink sets Delete separately.
void CWebLinksDlg::SetEditing(bool on) {
  for (int id : {IDC_WEBLINK_ADD, IDC_WEBLINK_REMOVE, IDC_WEBLINK_UP, IDC_WEBLINK_DOWN, IDC_WEBLINK_TYPE})
    EnableItem(id, on);
  for (int id : {IDC_WEBLINK_URL, IDC_WEBLINK_NOTES, IDC_WEBLINK_NAME}) SetItemReadOnly(id, !on);
}

// pattern_ holds the text last loaded or taken by Apply. On a read-only link it is written back,
// with showing_ raised because SetItemText would otherwise call this method again. On other links
// the comparison ignores blanks at both ends, and typing the old text again does not take the
// changed mark away.
void CWebLinksDlg::OnPatternChanged() {
  const std::string text = ItemText(IDC_WEBLINK_PATTERN);
  if (readOnly_) {
    if (text != pattern_) {
      ++showing_;
      SetItemText(IDC_WEBLINK_PATTERN, pattern_);
      --showing_;
    }
    return;
  }
  if (Trimmed(text) != Trimmed(pattern_)) {
    SetModified(1);
    SetEditing(true);
  }
}

void CWebLinksDlg::OnLinkChosen() {
  hostrel::CSSDBCombo* links = Combo(IDC_WEBLINK_LINK);
  if (!links) return;
  // Read before the question, because Apply rebuilds the list and selects the saved link, after
  // which the user's choice would be lost.
  const std::string chosen = links->CellText(hostrel::GetComboRow(links), 0);
  // Apply does not run when nothing was changed or the answer is No; a failure left from an
  // earlier save would then block the switch.
  saveFailed_ = false;
  if (modified_ &&
      shared::YesNo("Data has been Changed.\n Would you like to save your changes?", kCaption) == platform::IDYES)
    Apply();
  if (saveFailed_) {
    // The link being edited stays, with its unsaved values.
    hostrel::SelectComboItem(links, currentId_, 0);
    return;
  }
  currentId_ = chosen;
  // After a save the rows may stand in another order, so the chosen link is found again by its id
  // and not by its row.
  if (links->GetRows() > 0) hostrel::SelectComboItem(links, chosen, 0);
  LoadCurrentLink();
}

// Empties the form for a link that so far has just a name. Nothing is written and no id is drawn
// before Apply, which newLink_ tells to insert instead of update.
void CWebLinksDlg::OnNew() {
  CNamePromptDlg prompt("", 4, this);
  if (prompt.DoModal() != platform::IDOK) return;
  name_ = prompt.GetName();
  url_.clear();
  pattern_.clear();
  notes_.clear();
  ShowTexts();
  if (hostrel::CSSDBGrid* selected = Grid(IDC_WEBLINK_SELECTED)) selected->SetRows(0);
  SetModified(1);
  SetEditing(true);
  newLink_ = true;
  readOnly_ = false;
}

// Takes the texts from the fields, checks them, writes one record and loads it again. Every
// refusal and every failed write leaves through Warn, so false goes together with saveFailed_. The
// checks on the fields come before the connection is opened.
bool CWebLinksDlg::Apply() {
  name_ = ItemText(IDC_WEBLINK_NAME);
  url_ = ItemText(IDC_WEBLINK_URL);
  pattern_ = ItemText(IDC_WEBLINK_PATTERN);
  notes_ = ItemText(IDC_WEBLINK_NOTES);
  saveFailed_ = false;

  hostrel::CSSDBGrid* selected = Grid(IDC_WEBLINK_SELECTED);
  const long columnCount = selected ? selected->GetRows() : 0;
  std::string geneColumns;
  const auto& catalogue = GeneColumnCatalogue();
  for (long r = 0; r < columnCount; ++r) {
    // Column 0 leads back to the catalogue entry; an index outside the catalogue adds nothing to
    // the stored list.
    const long index = std::strtol(hostrel::GetColText(selected, static_cast<int>(r), 0).c_str(), nullptr, 10);
    if (index < 0 || index >= static_cast<long>(catalogue.size())) continue;
    if (!geneColumns.empty()) geneColumns += ",";
    geneColumns += catalogue[static_cast<std::size_t>(index)].expression;
  }

  if (Trimmed(url_).empty()) return Warn("Please Specify URL address");
  // The pattern needs as many "%s" as there are selected rows: "id=%s&type=%s" goes with exactly
  // two.
  if (CountStringPlaceholders(pattern_) != columnCount)
    return Warn(
        "The number of selected items must match\nthe number of token substitutions (i.e. %s)\nin the search "
        "pattern.\nPlease review your information.");
  // The longest text accepted has 254 characters. It is measured as typed, before PreProcess
  // changes the copies below.
  if (CharacterCount(url_) >= kMaxLength) return Warn("The maximum length for URL has been exceeded.");
  if (CharacterCount(name_) >= kMaxLength) return Warn("The maximum length for Database name has been exceeded.");
  if (CharacterCount(pattern_) >= kMaxLength) return Warn("The maximum length for Pattern has been exceeded.");
  if (CharacterCount(notes_) >= kMaxLength) return Warn("The maximum length for Notes has been exceeded.");
  if (CharacterCount(geneColumns) >= kMaxLength) return Warn("The maximum number of columns has been exceeded.");

  // PreProcess alters its argument for use in SQL, so it gets copies and the members keep what the
  // user typed.
  std::string name = name_, pattern = pattern_, url = url_, notes = notes_;
  shared::PreProcess(name);
  shared::PreProcess(pattern);
  shared::PreProcess(url);
  shared::PreProcess(notes);
  // The flag follows the user who saves: a link saved by user id 1 is read-only for the others
  // when they load it, and a save by anyone else stores 0.
  const std::string readOnly = Config().userId == 1 ? "1" : "0";
  hostrel::CSSDBCombo* types = Combo(IDC_WEBLINK_TYPE);
  const std::string typeId =
      types && types->GetRows() > 0 && hostrel::GetComboRow(types) >= 0
          ? Trimmed(types->CellText(hostrel::GetComboRow(types), 0))
          : "";
  // The list shows links by their type: one without a type would be stored
  // and never seen again.
  if (typeId.empty()) return Warn("Please select a link type.");

  std::string savedId;
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  // A failed save keeps what was typed, and the form stays modified.
  if (!db.OpenEx(Config().connect)) return Warn(DriverText(db.LastException()));
  if (newLink_) {
    // The id is drawn after the checks and the opened connection, so a refused form uses up no
    // number.
    const long id = ledgerin::GetNextIndex(db.hdbc(), "NumWebLinks", 1, kConfigDb);
    // A link without an id of its own is not written.
    if (id == 0) return Warn("Database error while creating Web Link.");
    savedId = std::to_string(id);
    // The database name goes in before the user's texts. The other way round, an "&1" inside a
    // typed URL would be taken for the place of the database name.
    const std::string sql = FillTemplate(shared::FormatSQL(kInsertLink, kConfigDb),
                                         {savedId, typeId, name, url, pattern, geneColumns, readOnly, notes});
    if (!db.ExecuteSQL(sql)) return Warn(DriverText(db.LastException()));
  } else {
    savedId = currentId_;
    const std::string sql = FillTemplate(shared::FormatSQL(kUpdateLink, kConfigDb),
                                         {typeId, name, url, pattern, geneColumns, readOnly, notes, currentId_});
    if (!db.ExecuteSQL(sql)) return Warn(DriverText(db.LastException()));
  }
  db.Close();

  SetModified(0);
  SetEditing(!readOnly_);
  newLink_ = false;
  // A new name or type can move the link within the sorted list, so it is selected again by id,
  // and LoadCurrentLink shows what was really stored.
  LoadLinkList(savedId);
  LoadCurrentLink();
  return true;
}

void CWebLinksDlg::OnDelete() {
  if (currentId_.empty()) return;
  // Starts at true, so that a count that cannot be read leads to the stronger question and to the
  // update of the genes. Only a count of 0 clears it.
  bool inUse = true;
  {
    shared::CDatabase db;
    db.SetQueryTimeout(300);
    if (!db.OpenEx(Config().connect)) {
      shared::Warning("Database Error: " + DriverText(db.LastException()), kCaption);
    } else {
      shared::CRecordset rs(&db);
      const std::string sql =
          shared::FormatSQL("SELECT COUNT(*) FROM &1.tblGene WHERE DefaultLinkID = " + currentId_, Config().database);
      std::string count;
      if (rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly) && !rs.IsEOF() &&
          rs.GetFieldValue(short{0}, count))
        inUse = std::strtol(count.c_str(), nullptr, 10) != 0;
      else
        shared::Warning("Database Error: " + DriverText(rs.LastException()), kCaption);
    }
  }
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (inUse) {
    if (shared::YesNo("Several genes are currently using this link.\nIf it is deleted, those genes will point to the "
                      "default link.\nWould you like to delete it anyway?",
                      kCaption) != platform::IDYES)
      return;
    // The genes let go of the link before it is deleted. If this step fails, the link stays, and
    // no gene is left with an id that no longer exists.
    if (!db.OpenEx(Config().connect) ||
        !db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblGene SET DefaultLinkID = -1 WHERE DefaultLinkID = " + currentId_,
                                         Config().database))) {
      shared::Warning(DriverText(db.LastException()), kCaption);
      return;
    }
  } else {
    if (shared::OkCancel("Delete " + name_ + " ?", kCaption) != platform::IDOK) return;
  }
  // The connection is open already when genes were updated; otherwise it is opened here.
  if ((!db.IsOpen() && !db.OpenEx(Config().connect)) ||
      !db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblExternalDB WHERE NumericID = " + currentId_, kConfigDb))) {
    shared::Warning(DriverText(db.LastException()), kCaption);
    return;
  }
  db.Close();
  LoadLinkList("");
  LoadCurrentLink();
}

void CWebLinksDlg::OnCancel() {
  saveFailed_ = false;
  if (modified_) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::WebLinksSlot, "");
    if (shared::YesNo("Data has been Changed.\n Would you like to save your changes?", kCaption) == platform::IDYES)
      Apply();
    // After a failed save the dialog stays open with the typed values. The answer No leaves
    // saveFailed_ false and closes without saving.
    if (saveFailed_) return;
  }
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// If the host's slot still holds this dialog, the host is told to delete it; otherwise the base
// class finishes the job. Doing both would clean up twice.
void CWebLinksDlg::PostNcDestroy() {
  if (hostrel::GetDlg(hostrel::WebLinksSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::WebLinksSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
