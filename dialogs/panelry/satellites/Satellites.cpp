/*
 * Shows a customer's satellites in a modal dialog where they can be edited or added, and saves
 * them to tblSatellite together with records of a user manager object. rows_ is the working copy,
 * while the loaded lists keep what the database held, so Changed and Save can tell which rows need
 * writing. Edits reach rows_ from the edit fields or the grid cells, and quiet_ keeps updates made
 * by code from counting as edits. An edited row must pass CommitRow before the user can leave it,
 * and Apply repeats that check and adds checks over the whole list before Save. A new satellite
 * stays in memory with an empty id until Save inserts it.
 */
#include "dialogs/panelry/satellites/Satellites.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"

namespace panelry {

namespace au = platform::automation;
namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

constexpr const char* kCaption = "Satellites";
// Ties the template to the widget factory: RegisterGrid registers this name and kManage asks for
// it, so both must use the same constant.
constexpr const char* kGridClass = "Panelry.SatelliteGrid";
constexpr const char* kBadCharacters = "Only letters, numbers, underscores and dashes allowed.";
constexpr const char* kBadReference = "Incorrect Reference ID.\nPlease contact Customer Service for the correct Reference ID.";

// The grid asks before the mouse or the keys move it to another row, since
// leaving an edited row commits it and a refused commit keeps the row. A
// drag does not move the row.
class SatelliteGrid : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // Set by the dialog. While it is empty every move is allowed; once set, false keeps the current
  // row.
  std::function<bool(int row)> mayMoveTo;

 protected:
  // The base class works out the target of the key first. Returning the present index instead of
  // the target makes a refused key press leave the cursor where it was.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex to = QTreeWidget::moveCursor(action, modifiers);
    return MayMove(to) ? to : currentIndex();
  }
  // A refused press is accepted without reaching the base class, so neither the selection nor the
  // current row changes. A press on empty space has no valid index and passes through.
  void mousePressEvent(QMouseEvent* event) override {
    if (!MayMove(indexAt(event->position().toPoint()))) return event->accept();
    QTreeWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Empty space gives row -1, so with a current row a drag out into it is swallowed as well.
    // Movement inside the current row still reaches the base class.
    if ((event->buttons() & Qt::LeftButton) && indexAt(event->position().toPoint()).row() != currentIndex().row())
      return event->accept();
    QTreeWidget::mouseMoveEvent(event);
  }

 private:
  bool MayMove(const QModelIndex& to) {
    // Nothing is left behind when the target is empty space or the same row, so an open editor
    // stays open and no check runs.
    if (!to.isValid() || !mayMoveTo || (currentIndex().isValid() && to.row() == currentIndex().row())) return true;
    // A cell still being typed in belongs to the row that is left.
    for (int column = 1; column < columnCount(); ++column)
      if (QWidget* editor = indexWidget(model()->index(currentIndex().row(), column))) {
        // Committing the editor raises itemChanged, which lets OnCellEdit put the text into the
        // row and its edit field. That has to happen before mayMoveTo is asked, or the check would
        // judge the old text.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
      }
    return mayMoveTo(to.row());
  }
};

// The static is initialised on the first call only, so the class is registered once however often
// the dialog is opened.
void RegisterGrid() {
  static const bool registered = [] {
    ui::RegisterControlClass(kGridClass, [](const ui::DialogControl&, QWidget* parent) -> QWidget* {
      auto* grid = new SatelliteGrid(parent);
      grid->setRootIsDecorated(false);
      grid->setColumnCount(3);
      // Column order is relied on elsewhere: CellDelegate and OnCellEdit take column 1 as the name
      // and column 2 as the reference id, and neither lets column 0 be edited.
      grid->setHeaderLabels({"ID", "Name", "Reference ID"});
      grid->setSelectionBehavior(QAbstractItemView::SelectRows);
      grid->setSelectionMode(QAbstractItemView::SingleSelection);
      grid->header()->setSectionResizeMode(QHeaderView::Stretch);
      return grid;
    });
    return true;
  }();
  (void)registered;
}

// The grid's cells: the id is the database's, the name and the reference id
// are typed with the lengths of their edit fields, and only in the current
// row while the dialog may write.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(QObject* parent, std::function<bool(int)> editable)
      : QStyledItemDelegate(parent), editable_(std::move(editable)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // A null editor is how a delegate tells the view that the cell cannot be typed in. The
    // callback is asked each time, so it follows the row that is current at that moment.
    if (index.column() == 0 || !editable_(index.row())) return nullptr;
    auto* edit = new QLineEdit(parent);
    // These lengths must match the LimitText calls of both dialogs, since a cell and its edit
    // field hold the same value.
    edit->setMaxLength(index.column() == 1 ? 32 : 20);
    return edit;
  }

 private:
  std::function<bool(int)> editable_;
};

const ui::DialogTemplate kManage{"Manage Satellite Customers", 0, 0, {
    {ui::IDC_STATIC, K::Label, "Satellites"},
    {IDC_SATELLITE_GRID, K::Custom, "", 0, 0, {}, kGridClass},
    {ui::IDC_STATIC, K::Label, "Name"},
    {IDC_SATELLITE_NAME, K::Edit, ""},
    {ui::IDC_STATIC, K::Label, "Reference ID"},
    {IDC_SATELLITE_REFERENCE, K::Edit, ""},
    {IDC_SATELLITE_NEW, K::PushButton, "&New..."},
    {IDC_SATELLITE_DELETE, K::PushButton, "&Delete", ui::Disabled},
    {IDC_SATELLITE_APPLY, K::PushButton, "&Apply", ui::Disabled},
    {platform::IDCANCEL, K::PushButton, "&Close"}}};

const ui::DialogTemplate kNew{"Create New Satellite", 0, 0, {
    {ui::IDC_STATIC, K::Label, "Name"},
    {IDC_SATELLITE_NAME, K::Edit, ""},
    {ui::IDC_STATIC, K::Label, "Reference ID"},
    {IDC_SATELLITE_REFERENCE, K::Edit, ""},
    {platform::IDOK, K::DefaultButton, "OK"},
    {platform::IDCANCEL, K::PushButton, "Cancel"}}};

std::string Lower(std::string s) {
  // The cast to unsigned char matters: passing a negative char to tolower is undefined, and bytes
  // above 127 are negative where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(std::string s) {
  shared::Trim(s);
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

void Warn(const std::string& text, const char* caption = nullptr) {
  platform::MessageBox(text, caption ? caption : "", platform::MB_OK | platform::MB_ICONWARNING);
}

void BadCharacters() {
  platform::MessageBox(kBadCharacters, kCaption, platform::MB_OK | platform::MB_ICONERROR);
}

// Save ignores the returned HRESULT and goes by the result variant: whether it yields an object,
// or a number other than 0.
au::HRESULT Call(au::IDispatch* object, au::DISPID id, std::vector<au::Variant> args, au::Variant* result) {
  return object->Invoke(id, au::DISPATCH_METHOD, args, result);
}

void Put(au::IDispatch* object, au::DISPID id, au::Variant value) {
  std::vector<au::Variant> args{std::move(value)};
  object->Invoke(id, au::DISPATCH_PROPERTYPUT, args, nullptr);
}

}  // namespace

// Empty text passes, because all_of is true for an empty range. Callers that need a value test for
// emptiness themselves. A space fails, so "North 1" is refused and "North_1" accepted.
bool IsSatelliteText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// Exactly one dash, with something on each side: "AB-12" passes, while "AB12", "-12", "AB-" and
// "A-B-C" fail. Empty text has no dash, so the count fails first and front() and back() are never
// called on an empty string. Other characters are left to IsSatelliteText.
bool IsReferenceIdForm(const std::string& text) {
  return std::count(text.begin(), text.end(), '-') == 1 && text.front() != '-' && text.back() != '-';
}

// --- Create New Satellite ---

CNewSatelliteDlg::CNewSatelliteDlg(std::vector<std::string> names, std::vector<std::string> referenceIds,
                                   QWidget* parent)
    : Dialog(kNew, parent), names_(std::move(names)), referenceIds_(std::move(referenceIds)) {}

bool CNewSatelliteDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  LimitText(IDC_SATELLITE_NAME, 32);
  LimitText(IDC_SATELLITE_REFERENCE, 20);
  return true;
}

// Checks run in order and stop at the first failure, which keeps the dialog open. A missing value
// only warns, while a wrong one is also cleared and given the focus. No trimming is needed, since
// IsSatelliteText refuses spaces.
void CNewSatelliteDlg::OnOK() {
  const std::string n = ItemText(IDC_SATELLITE_NAME);
  const std::string r = ItemText(IDC_SATELLITE_REFERENCE);
  auto refuse = [this](int id, const std::string& text) {
    Warn(text);
    SetItemText(id, "");
    FocusItem(id);
  };
  if (n.empty()) return Warn("Name was not specified.");
  if (!IsSatelliteText(n)) return refuse(IDC_SATELLITE_NAME, kBadCharacters);
  for (const std::string& e : names_)
    if (EqualNoCase(e, n)) return refuse(IDC_SATELLITE_NAME, "A Satellite with the same name already exists.");
  if (r.empty()) return Warn("Reference ID was not specified.");
  if (!IsReferenceIdForm(r)) return refuse(IDC_SATELLITE_REFERENCE, kBadReference);
  if (!IsSatelliteText(r)) return refuse(IDC_SATELLITE_REFERENCE, kBadCharacters);
  for (const std::string& e : referenceIds_)
    if (EqualNoCase(e, r)) return refuse(IDC_SATELLITE_REFERENCE, "A Satellite with the same Reference ID already exists");
  // The results are filled only after every check has passed, so the caller may read them once
  // DoModal has returned IDOK.
  name = n;
  referenceId = r;
  EndDialog(platform::IDOK);
}

// --- Manage Satellite Customers ---

CManageSatellitesDlg::CManageSatellitesDlg(QWidget* parent) : Dialog((RegisterGrid(), kManage), parent) {}

QTreeWidget* CManageSatellitesDlg::Grid() const {
  return ItemAs<QTreeWidget>(IDC_SATELLITE_GRID);
}

// Returns the folder with a trailing backslash, so a satellite name can be appended directly:
// "D:\Data" becomes "D:\Data\Satellite\". An empty result means there is no customer data path,
// and callers then skip the folder work.
std::string CManageSatellitesDlg::SatelliteFolder() const {
  std::string path;
  ledgerin::GetCustDataPath(path);
  if (path.empty()) return {};
  if (path.back() != '\\') path += '\\';
  return path + "Satellite\\";
}

bool CManageSatellitesDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetHelpContext(0, [] { return HelpFile(); });
  LimitText(IDC_SATELLITE_NAME, 32);
  LimitText(IDC_SATELLITE_REFERENCE, 20);
  {
    ledgerin::GlobalConnectionUse global;
    // Any answer other than 1 makes the dialog read-only. This must be settled before Load, whose
    // ShowRow call enables or disables the controls by it.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  if (const std::string folder = SatelliteFolder(); !folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(platform::ResolvePath(folder), ec);
  }
  // A Qt view does not take ownership of its delegate, so the grid is passed as the parent that
  // deletes it.
  Grid()->setItemDelegate(new CellDelegate(Grid(), [this](int row) { return !readOnly_ && row == current_; }));
  // This check runs before the grid moves, and SelectRow checks again after the selection has
  // changed. The second check costs nothing, since a successful CommitRow has cleared rowEdited_
  // and the next call returns at once.
  if (auto* grid = dynamic_cast<SatelliteGrid*>(Grid()))
    grid->mayMoveTo = [this](int row) { return row == current_ || CommitRow(); };
  QObject::connect(Grid(), &QTreeWidget::itemSelectionChanged, this, [this] {
    if (quiet_) return;
    const auto items = Grid()->selectedItems();
    if (!items.isEmpty()) SelectRow(Grid()->indexOfTopLevelItem(items.front()));
  });
  QObject::connect(Grid(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (!quiet_) OnCellEdit(Grid()->indexOfTopLevelItem(item), column);
  });
  On(IDC_SATELLITE_NAME, ui::Notification::Changed, [this] { OnEdit(IDC_SATELLITE_NAME); });
  On(IDC_SATELLITE_REFERENCE, ui::Notification::Changed, [this] { OnEdit(IDC_SATELLITE_REFERENCE); });
  OnCommand(IDC_SATELLITE_NEW, [this] { OnNew(); });
  OnCommand(IDC_SATELLITE_APPLY, [this] { Apply(); });
  Load();
  UpdateEnabled();
  return true;
}

// Replaces the working rows and the loaded lists together, adding to all of them in step so that
// one index means the same satellite in each. If the database or the query cannot be opened, the
// lists stay empty and no row is current.
void CManageSatellitesDlg::Load() {
  rows_.clear();
  loadedIds_.clear();
  loadedNames_.clear();
  loadedReferences_.clear();
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT SatelliteID, SatelliteName, ReferenceID FROM &1.tblSatellite WHERE CustomerID=" +
            shared::TickDelimString(Config().customerId) + " ORDER BY SatelliteName",
        "KIVProduction");
    if (rs.Open(shared::CRecordset::forwardOnly, sql)) {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        Row r;
        rs.GetFieldValue(short{0}, r.id);
        rs.GetFieldValue(short{1}, r.name);
        rs.GetFieldValue(short{2}, r.referenceId);
        // Trimmed before being stored in both places, so padding from the database does not make a
        // row look changed.
        r.name = Trimmed(r.name);
        r.referenceId = Trimmed(r.referenceId);
        rows_.push_back(r);
        loadedIds_.push_back(r.id);
        loadedNames_.push_back(r.name);
        loadedReferences_.push_back(r.referenceId);
      }
    }
  }
  // Cleared here because ShowRow does so only when the row number differs, and row 0 may already
  // be current.
  rowEdited_ = false;
  Rebind();
  ShowRow(rows_.empty() ? -1 : 0);
}

// Builds the items in the order of rows_, so an item's position in the grid is its index in rows_.
// Clearing and filling happen under quiet_, because the selection signal would otherwise reach
// SelectRow halfway through.
void CManageSatellitesDlg::Rebind() {
  ++quiet_;
  QTreeWidget* grid = Grid();
  grid->clear();
  for (const Row& r : rows_) {
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(r.id), QString::fromStdString(r.name), QString::fromStdString(r.referenceId)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    grid->addTopLevelItem(item);
  }
  --quiet_;
}

void CManageSatellitesDlg::SelectRow(int row) {
  // Refused: the edited row stays current, holding what was typed.
  if (row != current_ && !CommitRow()) return ShowRow(current_);
  ShowRow(row);
}

// Makes a row current and fills the edit fields from it. A number outside rows_ becomes -1,
// meaning no row, and empties the fields.
void CManageSatellitesDlg::ShowRow(int row) {
  if (row != current_) rowEdited_ = false;
  current_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
  // quiet_ is a counter rather than a flag, so nested quiet sections work: signals count as edits
  // again only when the outermost one has ended.
  ++quiet_;
  if (current_ >= 0) {
    Grid()->setCurrentItem(Grid()->topLevelItem(current_));
    SetItemText(IDC_SATELLITE_NAME, rows_[current_].name);
    SetItemText(IDC_SATELLITE_REFERENCE, rows_[current_].referenceId);
  } else {
    SetItemText(IDC_SATELLITE_NAME, "");
    SetItemText(IDC_SATELLITE_REFERENCE, "");
  }
  --quiet_;
  UpdateEnabled();
}

void CManageSatellitesDlg::UpdateEnabled() {
  if (readOnly_) {
    EnableItem(IDC_SATELLITE_APPLY, false);
    EnableItem(IDC_SATELLITE_DELETE, false);
    EnableItem(IDC_SATELLITE_NEW, false);
    SetItemReadOnly(IDC_SATELLITE_NAME, true);
    SetItemReadOnly(IDC_SATELLITE_REFERENCE, true);
    return;
  }
  EnableItem(IDC_SATELLITE_APPLY, modified_);
  EnableItem(IDC_SATELLITE_DELETE, false);
  EnableItem(IDC_SATELLITE_NAME, !rows_.empty());
  EnableItem(IDC_SATELLITE_REFERENCE, !rows_.empty());
}

// Takes over each change of an edit field into the current row and its grid cell. Unacceptable
// text is replaced by the last accepted one: with "North" in the row, typing a space gives "North
// ", which is refused, and the field returns to "North". Clearing the field is allowed here and
// caught by CommitRow.
void CManageSatellitesDlg::OnEdit(int id) {
  if (quiet_ || readOnly_ || current_ < 0) return;
  Row& row = rows_[current_];
  std::string& target = id == IDC_SATELLITE_NAME ? row.name : row.referenceId;
  const std::string text = ItemText(id);
  if (!IsSatelliteText(text)) {
    BadCharacters();
    ++quiet_;
    SetItemText(id, target);
    --quiet_;
    return;
  }
  if (text != target) {
    target = text;
    // Two marks with different lifetimes: rowEdited_ lasts until this row is committed, modified_
    // until everything is saved or the dialog closes.
    modified_ = rowEdited_ = true;
    ++quiet_;
    if (QTreeWidgetItem* item = Grid()->topLevelItem(current_))
      item->setText(id == IDC_SATELLITE_NAME ? 1 : 2, QString::fromStdString(text));
    --quiet_;
  }
  UpdateEnabled();
}

// A cell typed in the grid: its text is the row's until the row is
// committed, which checks it; the edit field shows it.
void CManageSatellitesDlg::OnCellEdit(int row, int column) {
  if (readOnly_ || row < 0 || row != current_ || (column != 1 && column != 2)) return;
  const int field = column == 1 ? IDC_SATELLITE_NAME : IDC_SATELLITE_REFERENCE;
  std::string& target = column == 1 ? rows_[row].name : rows_[row].referenceId;
  const std::string text = Grid()->topLevelItem(row)->text(column).toStdString();
  // Equal text means nothing was typed, so the row is not marked and Apply is not enabled.
  if (text == target) return;
  target = text;
  modified_ = rowEdited_ = true;
  ++quiet_;
  SetItemText(field, text);
  --quiet_;
  UpdateEnabled();
}

// Checks the current row before it is left or saved, and returns true at once if it was not
// edited. Success only clears rowEdited_; nothing is written to the database. On failure a message
// is shown and the typed text stays in place.
bool CManageSatellitesDlg::CommitRow() {
  if (current_ < 0 || !rowEdited_) return true;
  auto refuse = [](const char* text, unsigned icon = 0) {
    platform::MessageBox(text, "", platform::MB_OK | icon);
    return false;
  };
  // Cells typed in the grid reach this point unchecked, unlike the edit fields. OnCellEdit has
  // copied them into the fields, so testing the fields covers both ways of typing.
  if (!IsSatelliteText(ItemText(IDC_SATELLITE_NAME)) || !IsSatelliteText(ItemText(IDC_SATELLITE_REFERENCE))) {
    BadCharacters();
    return false;
  }
  const Row& row = rows_[current_];
  const std::string name = Trimmed(row.name), reference = Trimmed(row.referenceId);
  // A row typed back to its loaded text counts as edited but not as changed. Its reference id may
  // then stay blank or lack the usual form, as long as that is how it was loaded.
  const bool changed = Changed(row);
  if (name.empty()) return refuse("Cannot have empty satellite name");
  if (changed && reference.empty()) return refuse("Cannot have empty reference ID");
  if (changed && !IsReferenceIdForm(reference)) return refuse(kBadReference, platform::MB_ICONERROR);
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (static_cast<int>(i) != current_ && EqualNoCase(Trimmed(rows_[i].name), name))
      return refuse("Cannot have duplicate satellite names");
  if (!reference.empty())
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (static_cast<int>(i) != current_ && EqualNoCase(Trimmed(rows_[i].referenceId), reference))
        return refuse("Cannot have duplicate reference ID");
  rowEdited_ = false;
  return true;
}

void CManageSatellitesDlg::OnNew() {
  // The grid moves to the added row, leaving the edited one.
  if (!CommitRow()) return;
  std::vector<std::string> names, references;
  for (const Row& r : rows_) {
    names.push_back(r.name);
    // Blank reference ids are left out, as the new dialog refuses an empty one before it compares.
    if (!r.referenceId.empty()) references.push_back(r.referenceId);
  }
  CNewSatelliteDlg dlg(names, references, this);
  if (dlg.DoModal() != platform::IDOK) return;
  // The empty id marks the row as not yet in the database: Changed reports it as changed, and Save
  // inserts it instead of updating it.
  rows_.push_back(Row{"", dlg.name, dlg.referenceId});
  Rebind();
  // Set before ShowRow, which ends in UpdateEnabled and enables Apply by this value.
  modified_ = true;
  ShowRow(static_cast<int>(rows_.size()) - 1);
}

// Compares a row with what was loaded or last saved under the same id. A row without an id, or
// with one not in the list, counts as changed.
bool CManageSatellitesDlg::Changed(const Row& row) const {
  if (row.id.empty()) return true;
  for (std::size_t i = 0; i < loadedIds_.size(); ++i)
    if (loadedIds_[i] == row.id) return loadedNames_[i] != row.name || loadedReferences_[i] != row.referenceId;
  return true;
}

bool CManageSatellitesDlg::CheckNames() {
  std::vector<std::string> seen;
  for (const Row& r : rows_) {
    // Lower case makes the comparison ignore case: "North" and "NORTH" both become "north", and
    // the second is reported as a duplicate.
    const std::string n = Lower(Trimmed(r.name));
    if (n.empty()) {
      platform::MessageBox("Cannot have empty satellite name", "");
      return false;
    }
    if (std::find(seen.begin(), seen.end(), n) != seen.end()) {
      platform::MessageBox("Cannot have duplicate satellite names", "");
      return false;
    }
    seen.push_back(n);
  }
  return true;
}

bool CManageSatellitesDlg::CheckReferenceIds() {
  if (readOnly_) return false;
  // Only the current row's form is tested here. Other edited rows passed CommitRow when they were
  // left, and added ones passed the new dialog.
  if (current_ >= 0 && Changed(rows_[current_]) && !IsReferenceIdForm(rows_[current_].referenceId)) {
    platform::MessageBox(kBadReference, "", platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  std::vector<std::string> seen;
  for (const Row& r : rows_) {
    const std::string ref = Lower(Trimmed(r.referenceId));
    if (ref.empty()) {
      // A blank reference id is tolerated in a row that still matches what was loaded. Such rows
      // skip the duplicate check, so several of them can stand side by side.
      if (Changed(r)) {
        platform::MessageBox("Cannot have empty Reference ID", "");
        return false;
      }
      continue;
    }
    if (std::find(seen.begin(), seen.end(), ref) != seen.end()) {
      platform::MessageBox("Cannot have duplicate Reference ID", "");
      return false;
    }
    seen.push_back(ref);
  }
  return true;
}

// Writes the new and changed rows one by one, each in its own transaction. A failure stops the
// loop and returns false, but rows committed before it stay saved. modified_ then remains set, so
// Apply can be tried again.
bool CManageSatellitesDlg::Save() {
  au::ComPtr<au::IDispatch> users;
  if (au::FAILED(au::CreateObject("Brontel.UserManager.1", &users)) || !users) {
    Warn("Trouble creating Online Relvo UserManager object.");
    return false;
  }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  const std::string customer = Config().customerId;
  auto sql = [](const std::string& text) { return shared::FormatSQL(text, "KIVProduction"); };
  // What each id held when loaded, consumed as the rows are processed.
  std::map<std::string, std::pair<std::string, std::string>> loaded;
  for (std::size_t i = 0; i < loadedIds_.size(); ++i) loaded[loadedIds_[i]] = {loadedNames_[i], loadedReferences_[i]};
  // Brings the loaded lists up to date after each saved row, so a repeated Apply after a later
  // failure finds it unchanged and skips it.
  auto remember = [this](const Row& row) {
    const auto at = std::find(loadedIds_.begin(), loadedIds_.end(), row.id);
    if (at == loadedIds_.end()) {
      loadedIds_.push_back(row.id);
      loadedNames_.push_back(row.name);
      loadedReferences_.push_back(row.referenceId);
    } else {
      const auto i = static_cast<std::size_t>(at - loadedIds_.begin());
      loadedNames_[i] = row.name;
      loadedReferences_[i] = row.referenceId;
    }
  };
  for (Row& row : rows_) {
    const std::string name = Trimmed(row.name), reference = Trimmed(row.referenceId);
    if (!row.id.empty()) {
      std::pair<std::string, std::string> before;
      if (auto it = loaded.find(row.id); it != loaded.end()) {
        before = it->second;
        loaded.erase(it);
      }
      if (before.first == name && before.second == reference) continue;
      au::Variant record;
      Call(users.Get(), 15, {au::Variant(customer), au::Variant(row.id)}, &record);
      au::ComPtr<au::IDispatch> user = record.ToDispatch();
      // The table update is committed only if the user object was obtained and its save returned
      // something other than 0; otherwise it is rolled back.
      db.BeginTrans();
      const bool updated = db.ExecuteSQL(sql("UPDATE &1.tblSatellite SET SatelliteName = " + shared::TickDelimString(name) +
                                             ", ReferenceID = " + shared::TickDelimString(reference) +
                                             " WHERE CustomerID = " + shared::TickDelimString(customer) + " AND SatelliteID = " +
                                             std::to_string(std::atoi(row.id.c_str()))));
      au::Variant saved;
      if (updated && user) {
        Put(user.Get(), 4, reference);
        Put(user.Get(), 3, name);
        Call(user.Get(), 5, {}, &saved);
      }
      if (!updated || !user || saved.ToInt32() == 0) {
        db.Rollback();
        platform::MessageBox("Unable to save satellite information.\nSave to relvo failed.", kCaption,
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
      }
      db.CommitTrans();
      // The satellite's folder follows its name. The old name must be non-empty, since an empty
      // one would make the Satellite folder itself the source of the rename. The character test
      // keeps out names with separators or dots, which could point elsewhere. Errors go into ec,
      // so a failed rename does not undo the saved row.
      if (before.first != name && IsSatelliteText(before.first) && !before.first.empty()) {
        const std::string folder = SatelliteFolder();
        if (!folder.empty()) {
          std::error_code ec;
          std::filesystem::create_directories(platform::ResolvePath(folder), ec);
          std::filesystem::rename(platform::ResolvePath(folder + before.first), platform::MapPath(folder + name), ec);
        }
      }
      row.name = name;
      row.referenceId = reference;
      remember(row);
      continue;
    }
    au::Variant record;
    Call(users.Get(), 14, {}, &record);
    au::ComPtr<au::IDispatch> user = record.ToDispatch();
    db.BeginTrans();
    auto fail = [&db](const char* text) {
      db.Rollback();
      platform::MessageBox(text, kCaption, platform::MB_OK | platform::MB_ICONERROR);
      return false;
    };
    // The new id is one above the customer's highest, worked out inside the statement: with 7 as
    // the highest it is 8, and with no satellites the null becomes 0 and the id is 1. Oracle
    // spells the null replacement NVL, SQL Server IsNull.
    if (!db.ExecuteSQL(sql("INSERT INTO &1.tblSatellite (CustomerID, SatelliteID, SatelliteName, ReferenceID, "
                           "Description, Internet, Encryption, Suspend, QCExport) SELECT " +
                           shared::TickDelimString(customer) + ", " + (shared::gbOracle ? "NVL" : "IsNull") +
                           "(MAX(SatelliteID),0)+1, " + shared::TickDelimString(name) + ", " + shared::TickDelimString(reference) +
                           ", NULL, 0, 0, 0, 0 FROM &1.tblSatellite WHERE CustomerID = " + shared::TickDelimString(customer))))
      return fail("Unable to add new satellite.");
    std::string id;
    {
      shared::CRecordset rs(&db);
      // Reads back the id just assigned, which is the customer's highest inside this transaction.
      // The user object needs it as a number, and the row keeps it as text.
      if (!rs.Open(shared::CRecordset::forwardOnly,
                   sql("SELECT Max(SatelliteID) FROM &1.tblSatellite WHERE CustomerID=" + shared::TickDelimString(customer))))
        return fail("Unable to add new satellite.\nUnable to open recordset.");
      if (rs.IsEOF()) return fail("Unable to add new satellite.\nNo records returned.");
      rs.GetFieldValue(short{0}, id);
    }
    au::Variant saved;
    if (user) {
      Put(user.Get(), 1, customer);
      Put(user.Get(), 3, name);
      Put(user.Get(), 4, reference);
      Put(user.Get(), 2, static_cast<std::int32_t>(std::atoi(id.c_str())));
      Call(user.Get(), 5, {}, &saved);
    }
    if (!user || saved.ToInt32() == 0) return fail("Unable to save satellite.");
    if (!db.CommitTrans()) return fail("Unable to add new satellite.");
    // Saved: a later failure of this Apply must not insert it again.
    row.id = id;
    row.name = name;
    row.referenceId = reference;
    remember(row);
  }
  // Load sorts by name again, so the current row's index may now belong to another satellite. The
  // id finds it again, and a row just inserted has its id by now.
  const std::string keep = current_ >= 0 ? rows_[current_].id : std::string();
  Load();
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == keep) ShowRow(static_cast<int>(i));
  modified_ = false;
  UpdateEnabled();
  return true;
}

// The order matters: CommitRow deals with the current row first, then the whole list is checked,
// and Save runs only if everything passed. The first failure ends the chain after its message.
bool CManageSatellitesDlg::Apply() {
  // What is saved has passed the row checks, however it was typed.
  return CommitRow() && CheckNames() && CheckReferenceIds() && Save();
}

// Does nothing, so an OK command does not close the dialog; it has no OK button and ends through
// OnCancel.
void CManageSatellitesDlg::OnOK() {}

void CManageSatellitesDlg::OnCancel() {
  if (modified_ &&
      platform::MessageBox("Save changes?", kCaption, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    // If saving fails, the dialog stays open with the edits still in it. Answering No goes on
    // below and drops them.
    if (Apply()) EndDialog(platform::IDCANCEL);
    return;
  }
  modified_ = false;
  UpdateEnabled();
  EndDialog(platform::IDCANCEL);
}

}  // namespace panelry

// Entry point for opening the manage dialog. Every way out of that dialog passes IDCANCEL to
// EndDialog, so the result does not tell whether anything was saved.
extern "C" int EditSatellites() {
  panelry::CManageSatellitesDlg dlg;
  return dlg.DoModal();
}

namespace {
const platform::ExportRegistration kEditSatellites("Panelry", "EditSatellites", platform::Guarded<&EditSatellites>, 44);
}  // namespace
