// The Processing dialog: one object's production states, the attribute grid
// of the state and group on view, and the rules that move the object forward
// when the values are applied.

#include <QAbstractItemModel>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"
#include "processing/Processing.h"
#include "processing/processing/AttributeGrid.h"
#include "processing/processing/BatchSteps.h"
#include "processing/processing/Editors.h"

namespace processing {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Processing dialog (template 201).
enum : int {
  IDC_STATE_TABS = 1001,
  IDC_CURRENT_STATE = 1002,
  IDC_GROUP_TEXT = 1003,
  IDC_DROPDOWN = 1004,
  IDC_OBJECT_LABEL = 1005,
  IDC_NOTES = 1006,
  IDC_CACHE_TEMPLATE = 1008,
  IDC_APPLY = 1031,
  IDC_CLOSE = 1032,
  IDC_ISSUE_TRACKING = 1039,
  IDC_ISSUE_PENDING = 1040,
  IDC_ISSUE_LABEL = 1056,
  IDC_GROUP_TABS = 1060,
  IDC_OBJECT = 1110,
  IDC_GRID = 1139,
  IDC_PICO_GREEN = 1141,
  IDC_RIBO_GREEN = 1142,
};

// 112 is the Windows virtual-key code of F1. The event filter adds a Qt key's distance from F1 to
// it, so F5 becomes 112 + 4 = 116.
constexpr int kVkF1 = 112;
// A barcode text of exactly this length starts the look-up in ObjectTyped; a shorter one waits for
// more characters and a longer one is put back.
constexpr int kBarcodeLength = 8;
constexpr int kHelpPlate = 10;
constexpr int kHelpSample = 68;

// The command barcode that applies the dialog's changes. The dialog library
// keeps the table of command barcodes, but it links this library, so the one
// this dialog answers to is kept here.
constexpr const char* kApplyCommandBarcode = "LNSVEBJ!";

// The issue check box and its label are disabled because they just display onHold_; ShowOnHold
// sets the tick and enables the label, so the user cannot change the hold state here.
const DialogTemplate kTemplate{
    "Processing",
    0,
    0,
    {{IDC_OBJECT_LABEL, ControlKind::Label, "Object"},
     {IDC_OBJECT, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Current State"},
     {IDC_CURRENT_STATE, ControlKind::ReadOnlyEdit},
     {IDC_ISSUE_PENDING, ControlKind::CheckBox, "", platform::ui::Disabled},
     {IDC_ISSUE_LABEL, ControlKind::Label, "Issue Pending", platform::ui::Disabled},
     {IDC_STATE_TABS, ControlKind::TabControl},
     {IDC_GROUP_TABS, ControlKind::TabControl},
     {IDC_GROUP_TEXT, ControlKind::Label, "", platform::ui::Hidden},
     {IDC_STATIC, ControlKind::Label, "Production Detail"},
     {IDC_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_DROPDOWN, ControlKind::Custom, "", platform::ui::Hidden, 0, {}, "SSDataWidgets.SSDBDropDown"},
     {IDC_STATIC, ControlKind::Label, "Press F3 for Defaults"},
     {IDC_STATIC, ControlKind::Label, "Press F5 for Template"},
     {IDC_STATIC, ControlKind::Label, "Production Notes"},
     {IDC_NOTES, ControlKind::MultiLineEdit, "", platform::ui::WantReturn},
     {IDC_PICO_GREEN, ControlKind::PushButton, "Pico Green", platform::ui::Hidden},
     {IDC_RIBO_GREEN, ControlKind::PushButton, "Ribo Green", platform::ui::Hidden},
     {IDC_CACHE_TEMPLATE, ControlKind::PushButton, "Cache Template"},
     {IDC_ISSUE_TRACKING, ControlKind::PushButton, "Issue &Tracking..."},
     {IDC_APPLY, ControlKind::DefaultButton, "&Apply"},
     {IDC_CLOSE, ControlKind::PushButton, "&Close"}}};

// Shared by every Processing dialog of the process, so that a cached
// template carries over to the next object.
SKeyInfo g_plateKeyInfo;
SKeyInfo g_sampleKeyInfo;

// Returns a pointer to one of the two process-wide records, which the caller must not delete, or
// null for another kind. The key handler and CacheTemplate test for null before using it.
SKeyInfo* KeyInfoOf(int kind) {
  if (kind == kPlate) return &g_plateKeyInfo;
  if (kind == kSample) return &g_sampleKeyInfo;
  return nullptr;
}

// The 6 by 6 marker of the tab on view.
const QIcon& Marker() {
  // Built on the first call and then reused, because Qt pixmaps need a running application object,
  // which does not exist during static initialisation.
  static const QIcon icon = editors::MaskedMarker(Qt::black, [](QPainter& p) { p.drawEllipse(0, 0, 6, 6); });
  return icon;
}

// object_ is the record being processed, and the tabs choose which of its states and groups the
// grid shows. A new object goes through LoadObject and BuildPage to FillGrid, a new state tab
// through BuildPage, and a new group tab straight to FillGrid. Two flags keep the code's own
// changes apart from the user's: loading_ for edits and combo changes, switching_ for tab changes.
// Code that fills controls or moves tabs must set the matching flag, or the handlers run as if the
// user had acted.
class CProcessingDlg : public hostrel::CBaseDlg {
 public:
  CProcessingDlg(int kind, int numericId) : CBaseDlg(kTemplate) {
    object_.Type = kind;
    object_.NumericID = numericId;
    OnCommand(IDC_APPLY, [this] { Apply(); });
    OnCommand(IDC_CLOSE, [this] { Close(); });
    OnCommand(IDC_CACHE_TEMPLATE, [this] { CacheTemplate(); });
    OnCommand(IDC_ISSUE_TRACKING, [this] { IssueTracking(); });
    OnChange(IDC_NOTES, [this] {
      if (!loading_) SetModified(1);
    });
    // F1 on the dialog opens the kind's topic, in the grid the sample topic.
    SetHelpContext(kind == kPlate ? kHelpPlate : kind == kSample ? kHelpSample : 0, &HelpFile);
    SetItemHelpContext(IDC_GRID, kHelpSample, &HelpFile);
  }

  // The object query was started with the combo and this dialog as arguments, so a query still
  // running must end before the members are destroyed.
  ~CProcessingDlg() override { objects_.WaitForDoneEvent(); }

  // Keeps modified_ and the Apply button in step. The save questions depend on this flag, so it
  // should be changed through this method and not directly.
  void SetModified(int modified) override {
    modified_ = modified != 0;
    EnableItem(IDC_APPLY, modified_);
  }

 protected:
  bool OnInitDialog() override {
    CBaseDlg::OnInitDialog();
    platform::WaitCursor wait;
    // Stays set until the first object is loaded, so that filling the controls neither marks the
    // dialog as modified nor starts an object switch.
    loading_ = true;
    std::string word = object_.GetTypeName();
    if (object_.Type == kSample) word = "Sample";
    title_ = word + " Processing";
    SetTitle(title_);
    SetItemText(IDC_OBJECT_LABEL, word);
    ledgerin::GetConnectString(connect_);
    ledgerin::GetCustomerID(object_.CustomerID);
    ledgerin::GetDatabaseName(object_.DatabaseName);
    ShowItem(IDC_RIBO_GREEN, false);

    std::string login, fullName, barcode;
    ledgerin::GetLoginName(login, fullName, barcode);
    const std::string user = fullName.empty() ? login : login + " (" + fullName + ")";
    g_plateKeyInfo.UserName = user;
    g_sampleKeyInfo.UserName = user;

    InitAttributeGrid(*Grid(), *DropDown());
    auto* combo = Combo();
    // The columns follow the order of the SELECT in QueryObjects: 0 is the numeric id, hidden from
    // the user, and 1 is the barcode. Searches and reads on objects_ use these positions, so both
    // places must change together.
    for (auto [caption, visible] : {std::pair{"ID", 0}, {"Barcode", 1}, {"Name", 1}}) {
      hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
      column.SetCaption(caption);
      column.SetVisible(visible != 0);
    }
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    combo->SetDataFieldList("Column 1");
    combo->SetListAutoValidate(false);
    hostrel::ConnectUnboundControl(*combo, objects_);
    QObject::connect(combo, &hostrel::CSSDataWidget::RowColChange, this, [this] {
      if (!loading_) ObjectClicked();
    });
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this] { ObjectTyped(); });

    // QueryObjects depends on this mode and on the database name fetched above, so both have to be
    // set before it is called.
    dataMode_ = shared::GetDataMode();
    QueryObjects("");
    // LoadObject looks for the current state's tab among these, so the tabs must be filled before
    // it runs.
    GetStateList(connect_.c_str(), object_, *StateTabs());

    // When the object is not in the list the result is negative and is kept as such in
    // selectedRow_; later code then treats it as no selection.
    const long row = objects_.Find(std::to_string(object_.NumericID), 0, 0, false, true);
    if (row >= 0) hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), objects_);
    selectedRow_ = row;

    for (QTabBar* tabs : {StateTabs(), GroupTabs()}) tabs->setIconSize(QSize(6, 6));
    // Connected after the state tabs are filled, because a QTabBar reports a change of current tab
    // when its first tab is added.
    QObject::connect(StateTabs(), &QTabBar::currentChanged, this, [this](int index) { StateTabChanged(index); });
    QObject::connect(GroupTabs(), &QTabBar::currentChanged, this, [this](int index) { GroupTabChanged(index); });
    // ProcessRowChange gets the row it returned last time, so lastRow_ must be carried from call
    // to call.
    QObject::connect(Grid(), &hostrel::CSSDataWidget::CurrentCellChange, this, [this] {
      if (!loading_) lastRow_ = ProcessRowChange(*Grid(), *DropDown(), lastRow_);
    });
    QObject::connect(Grid()->Table()->model(), &QAbstractItemModel::dataChanged, this,
                     [this](const QModelIndex& from, const QModelIndex& to) {
                       // dataChanged reports a rectangle of cells, so the test is whether its
                       // column range includes the value column. Changes confined to other columns
                       // are no edit.
                       if (!loading_ && from.column() <= kAttributeValueColumn && to.column() >= kAttributeValueColumn)
                         CellChanged(from.row());
                     });
    QObject::connect(DropDown(), &hostrel::CSSDBDropDown::Click, this,
                     [this] { DropDownClicked(DropDown()->AddItemRowIndex(DropDown()->GetBookmark())); });
    // The filter sees the function keys before the table does; otherwise F2, for example, could
    // open the cell editor.
    Grid()->Table()->installEventFilter(this);

    LoadObject();
    loading_ = false;
    return true;
  }

  // Empty so that an OK command does not end the dialog. Leaving goes through Close, which asks
  // about unsaved changes.
  void OnOK() override {}
  void OnCancel() override { Close(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Grid()->Table() && event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // F1 is left out of the range so that it still reaches the help handling. F2 to F12 are
      // consumed here even when ProcessKeyPress does nothing with them; a result of 0 or more
      // counts as an edit.
      if (key->key() >= Qt::Key_F2 && key->key() <= Qt::Key_F12) {
        SKeyInfo* info = KeyInfoOf(object_.Type);
        if (info && ProcessKeyPress(*Grid(), kVkF1 + (key->key() - Qt::Key_F1), *info) >= 0) SetModified(1);
        return true;
      }
    }
    return CBaseDlg::eventFilter(watched, event);
  }

 private:
  hostrel::CSSDBGrid* Grid() const { return ItemAs<hostrel::CSSDBGrid>(IDC_GRID); }
  hostrel::CSSDBDropDown* DropDown() const { return ItemAs<hostrel::CSSDBDropDown>(IDC_DROPDOWN); }
  hostrel::CSSDBCombo* Combo() const { return ItemAs<hostrel::CSSDBCombo>(IDC_OBJECT); }
  QTabBar* StateTabs() const { return ItemAs<QTabBar>(IDC_STATE_TABS); }
  QTabBar* GroupTabs() const { return ItemAs<QTabBar>(IDC_GROUP_TABS); }

  SIssueObject IssueReference() const {
    SIssueObject o;
    o.Type = object_.Type;
    o.NumericID = object_.NumericID;
    o.CurState = object_.CurState;
    o.TypeName = object_.GetTypeName();
    o.CustomerID = object_.CustomerID;
    o.Barcode = object_.Barcode;
    return o;
  }

  // The object list; the whole list is in before the dialog looks in it.
  void QueryObjects(const std::string& typed) {
    const std::string type = object_.GetTypeName();
    std::string sql = "SELECT NumericID, Barcode, Name FROM &1.tbl" + type + " " + type;
    // Mode 2 fetches a single object instead of the whole list: by barcode when one was typed,
    // otherwise by the id in object_. In the other modes the typed text plays no part in the
    // query.
    if (dataMode_ == 2) {
      if (!typed.empty())
        sql += " WHERE " + type + ".Barcode = '" + shared::PreProcess(typed.c_str()) + "'";
      else
        sql += " WHERE " + type + ".NumericID = " + std::to_string(object_.NumericID);
    }
    sql += " ORDER BY NumericID desc";
    objects_.ASyncOpen(object_.DatabaseName, sql, Combo(), this);
    // Callers search objects_ as soon as this method returns, so the query is waited for although
    // it is started asynchronously. The combo's rows are updated after that, when the result is
    // complete.
    objects_.WaitForDoneEvent();
    objects_.UpdateControlRows();
  }

  void ShowOnHold() {
    CheckItem(IDC_ISSUE_PENDING, onHold_ ? 1 : 0);
    EnableItem(IDC_ISSUE_LABEL, onHold_);
  }

  // Reloads everything that depends on object_.NumericID, which the caller sets first. The state
  // tabs must already exist.
  void LoadObject() {
    platform::WaitCursor wait;
    // The earlier value is restored at the end instead of false, because the callers have loading_
    // set themselves and still need it after the return.
    const bool wasLoading = loading_;
    loading_ = true;
    if (GetObjectInfo(connect_.c_str(), object_)) {
      EnableItem(IDC_ISSUE_TRACKING, true);
      const SIssueObject reference = IssueReference();
      onHold_ = IsObjectOnHold(&reference);
    } else {
      // Without a readable record there is nothing to attach issues to, so the button is disabled
      // and the object counts as not on hold.
      EnableItem(IDC_ISSUE_TRACKING, false);
      onHold_ = false;
    }
    ShowOnHold();
    groupOnView_ = object_.CurGroupID;
    // An object with no current state yet starts at its first state, so that a tab can be selected
    // for it.
    if (object_.CurState == 0) object_.CurState = object_.FirstState;
    // SelectTab suppresses the change handler, which is why the groups and the page are loaded
    // explicitly below.
    SelectTab(*StateTabs(), FindStateTab(object_.CurState, *StateTabs()));
    LoadGroups(object_.CurState);
    SetItemText(IDC_NOTES, object_.Notes);
    BuildPage();
    loading_ = wasLoading;
  }

  // The group tabs of a state; the page is built afterwards.
  void LoadGroups(int stateId) {
    // Refilling the tab bar changes its current tab; without the flag GroupTabChanged would ask to
    // save and fill the grid halfway through. The old value is put back so that nested calls work.
    const bool was = switching_;
    switching_ = true;
    GetGroupList(connect_.c_str(), *GroupTabs(), stateId);
    switching_ = was;
  }

  // Selects a tab without the handlers of a user's change.
  void SelectTab(QTabBar& tabs, int index) {
    const bool was = switching_;
    switching_ = true;
    tabs.setCurrentIndex(index);
    switching_ = was;
  }

  void BuildPage() {
    platform::WaitCursor wait;
    const bool wasLoading = loading_;
    loading_ = true;
    lastRow_ = -1;
    QTabBar& states = *StateTabs();
    // stateTab_ still holds the tab shown before, whose marker is removed here. The range check
    // covers the first call, when it is -1.
    if (stateTab_ >= 0 && stateTab_ < states.count()) states.setTabIcon(stateTab_, QIcon());
    stateTab_ = states.currentIndex();
    // Each state tab carries its state id as tab data; 0 stands for no tab.
    stateOnView_ = stateTab_ >= 0 ? states.tabData(stateTab_).toInt() : 0;
    if (stateTab_ >= 0) states.setTabIcon(stateTab_, Marker());

    ShowItem(IDC_PICO_GREEN, false);
    ShowItem(IDC_RIBO_GREEN, false);
    if (object_.NumericID < 0) Grid()->Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShowItem(IDC_GRID, true);
    EnableItem(IDC_CACHE_TEMPLATE, true);

    QTabBar& groups = *GroupTabs();
    // The object's current state opens on the object's current group, any other state on its first
    // group tab.
    int groupTab = 0;
    if (stateOnView_ == object_.CurState) {
      groupTab = FindStateTab(object_.CurGroupID, groups);
    }
    SelectTab(groups, groupTab);
    for (int i = 0; i < groups.count(); ++i) groups.setTabIcon(i, i == groupTab ? Marker() : QIcon());
    groupOnView_ = groups.count() ? groups.tabData(groupTab).toInt() : 0;
    groupTab_ = groupTab;
    // FillGrid reads stateOnView_, groupOnView_ and the selected group tab, so all three have to
    // be settled before this call.
    FillGrid();
    SetItemText(IDC_CURRENT_STATE, object_.GetStateName(object_.CurState));
    // A freshly filled page has no user edits, so the flag is cleared after the last control has
    // been filled.
    SetModified(0);
    loading_ = wasLoading;
  }

  // Refills the grid for stateOnView_ and groupOnView_, which the caller must set first. While
  // loading_ is set the cell changes made here do not reach CellChanged, so filling marks nothing
  // as modified.
  void FillGrid() {
    const bool wasLoading = loading_;
    loading_ = true;
    GetAttributeList(connect_.c_str(), object_, stateOnView_, *Grid(), groupOnView_, GroupTabs()->currentIndex());
    GetAttributes(connect_.c_str(), object_, stateOnView_, *Grid(), 1);
    // The page opens on its first row's value cell, which a click there does
    // not enter again: the row is prepared now.
    lastRow_ = Grid()->GetRows() > 0 ? ProcessRowChange(*Grid(), *DropDown(), -1) : -1;
    loading_ = wasLoading;
  }

  bool AskToSave() {
    return shared::YesNo("Processing data has changed. Would you like to save your changes? ", title_.c_str()) ==
           platform::IDYES;
  }

  // The save question before the page or the object changes: false when
  // the change must not happen (applying failed).
  bool SaveBeforeLeaving() {
    // With no edits the change goes ahead. With edits, Yes makes the outcome that of Apply, and No
    // drops the edits and lets the change go ahead. Whenever the result is true, modified_ is
    // false.
    if (!modified_) return true;
    if (AskToSave()) return Apply();
    SetModified(0);
    return true;
  }

  void StateTabChanged(int index) {
    // The index is -1 when the tab bar has no current tab.
    if (switching_ || index < 0) return;
    // The tab bar has already moved when this handler runs, while stateTab_ keeps the old index
    // until BuildPage. That makes it the tab to return to when the change is refused.
    const int before = stateTab_;
    // The grid still shows the state tab left.
    if (!SaveBeforeLeaving()) {
      SelectTab(*StateTabs(), before);
      return;
    }
    // Looked up after saving, because Apply may have moved the object to a later state.
    const int current = FindStateTab(object_.CurState, *StateTabs());
    // An object on hold can be viewed up to its current state but not beyond. With the current
    // state on tab 2, tabs 0 to 2 open and tab 3 is refused with the warning.
    if (onHold_ && index > current) {
      SelectTab(*StateTabs(), before);
      shared::Warning("Object has open issues pending.\nALL open issues must be closed before proceeding.");
      return;
    }
    // BuildPage picks one of the group tabs, so those of the new state must be loaded first.
    LoadGroups(StateTabs()->tabData(index).toInt());
    BuildPage();
  }

  void GroupTabChanged(int index) {
    if (switching_ || index < 0) return;
    if (!SaveBeforeLeaving()) {
      SelectTab(*GroupTabs(), groupTab_);
      return;
    }
    QTabBar& groups = *GroupTabs();
    if (groupTab_ >= 0 && groupTab_ < groups.count()) groups.setTabIcon(groupTab_, QIcon());
    groups.setTabIcon(index, Marker());
    groupTab_ = index;
    groupOnView_ = groups.tabData(index).toInt();
    // Just the grid is refilled. BuildPage would select the group tab again by its own rule and
    // undo the user's choice.
    FillGrid();
  }

  // Runs after a user's change to a value cell. It marks the dialog as modified and then checks
  // longer barcode values, moving the cursor according to the result.
  void CellChanged(int row) {
    SetModified(1);
    hostrel::CSSDBGrid& grid = *Grid();
    std::string text = grid.CellText(row, kAttributeValueColumn);
    shared::Trim(text);
    // Checking starts at 11 characters after trimming: a text of 10 characters returns here with
    // the modified mark alone, as does any value whose row is not a barcode attribute.
    if (text.size() <= 10 || std::atoi(grid.CellText(row, kAttributeTypeColumn).c_str()) != kBarcodeAttribute) return;
    if (!IsValidBarcode(text, grid.CellText(row, kAttributeDataColumn))) {
      platform::MessageBox("Barcode is invalid.  Please re-enter.", "Data Error", platform::MB_OK);
      // Puts the cursor back on the refused cell and reopens its editor, so that the value can be
      // typed again at once.
      hostrel::SetGridRow(&grid, row);
      grid.SetCol(kAttributeValueColumn);
      grid.Table()->edit(grid.Table()->currentIndex());
    } else if (row + 1 < grid.GetRows()) {
      // Scanned barcodes advance by themselves.
      hostrel::SetGridRow(&grid, row + 1);
      grid.SetCol(kAttributeValueColumn);
    }
  }

  void DropDownClicked(int choice) {
    hostrel::CSSDBGrid& grid = *Grid();
    const long row = hostrel::GetGridRow(&grid);
    // Just the row whose attribute id is -1 sets the state; choices made in other rows leave
    // object_ alone.
    if (row < 0 || grid.CellText(row, kAttributeIdColumn) != "-1") return;
    // Column 1 of the chosen entry is taken as the state id. It is kept in memory until Apply
    // compares its tab with the state on view.
    object_.RecState = std::atoi(DropDown()->CellText(choice, 1).c_str());
  }

  // Puts the loaded object's barcode back into the combo and selects it, so that the next scan
  // overwrites it. loading_ keeps the text change from coming back into ObjectTyped.
  void ShowSelectedBarcode() {
    const bool was = loading_;
    loading_ = true;
    if (selectedRow_ >= 0) Combo()->SetText(objects_.Get(static_cast<int>(selectedRow_), 1));
    Combo()->SetSelStart(0);
    Combo()->SetSelLength(kBarcodeLength);
    loading_ = was;
  }

  void ObjectClicked() {
    const long row = hostrel::GetComboRow(Combo());
    // Selecting the object already loaded is ignored, so it does not reload the page and lose
    // edits.
    if (row < 0 || row == selectedRow_) return;
    SwitchObject(row);
  }

  void SwitchObject(long row) {
    loading_ = true;
    if (modified_) {
      // During the save question the combo shows the object that is still loaded, not the one just
      // chosen. If saving fails, this is also the state the dialog stays in.
      ShowSelectedBarcode();
      if (selectedRow_ >= 0) hostrel::SetComboRow(Combo(), static_cast<int>(selectedRow_));
      if (!SaveBeforeLeaving()) {
        loading_ = false;
        return;
      }
    }
    hostrel::SelectUnboundComboItem(Combo(), static_cast<int>(row), objects_);
    selectedRow_ = row;
    // LoadObject reads the record by this id, so it is replaced first.
    object_.NumericID = objects_.GetInt(static_cast<int>(row), 0);
    LoadObject();
    loading_ = false;
  }

  void ObjectTyped() {
    if (loading_) return;
    const std::string text = TrimRight(Combo()->GetText());
    // Called on each change of the text. With 7 characters nothing happens, 8 start the look-up,
    // and 9 bring back the barcode of the loaded object.
    if (text.size() > static_cast<std::size_t>(kBarcodeLength)) {
      ShowSelectedBarcode();
      return;
    }
    if (text.size() != static_cast<std::size_t>(kBarcodeLength)) return;
    if (dataMode_ == 2) QueryObjects(text);
    const std::string selected = selectedRow_ >= 0 ? objects_.Get(static_cast<int>(selectedRow_), 1) : "";
    if (Upper(text) == Upper(TrimRight(selected))) return;
    // The command has 8 characters like an object's barcode, so it passes the length test above
    // and must be recognised before the search, which would report it as not found.
    if (Upper(text) == kApplyCommandBarcode) {
      ShowSelectedBarcode();
      setFocus();
      if (modified_) Apply();
      return;
    }
    const long row = objects_.Find(text, 1, 0, false, true);
    if (row < 0) {
      shared::Warning("Requested object not found.", title_.c_str());
      ShowSelectedBarcode();
      return;
    }
    SwitchObject(row);
    ShowSelectedBarcode();
    object_.Barcode = text;
  }

  void CacheTemplate() {
    const bool was = loading_;
    loading_ = true;
    // Closes an open cell editor first, so that the text still being typed is part of the
    // template.
    CommitGridEdit(*Grid());
    loading_ = was;
    SKeyInfo* info = KeyInfoOf(object_.Type);
    if (!info) return;
    // The old template is replaced as a whole. Entries are matched to rows by position, so blank
    // values are stored too: rows holding "A", blank and "7" give three entries, with "7" still
    // third.
    info->Template.clear();
    for (long row = 0; row < Grid()->GetRows(); ++row) {
      std::string value = Grid()->CellText(row, kAttributeValueColumn);
      shared::Trim(value);
      info->Template.push_back(value);
    }
  }

  void IssueTracking() {
    SIssueObject reference = IssueReference();
    int flags = kIssueView | kIssueEdit;
    // Adding an issue is offered just while the tab of the object's current state is on view;
    // viewing and editing are possible from any tab.
    if (StateTabs()->currentIndex() == FindStateTab(object_.CurState, *StateTabs())) flags |= kIssueAdd;
    IssueDialogEx(&reference, flags);
    // Issues may have been opened or closed in the dialog, so the hold state is read again;
    // StateTabChanged relies on it.
    onHold_ = IsObjectOnHold(&reference);
    ShowOnHold();
  }

  void Close() {
    if (modified_) {
      // The dialog stays open when the user wants to save and Apply fails. Answering No closes it
      // and drops the edits.
      if (AskToSave() && !Apply()) return;
    }
    EndDialog(0);
  }

  // Stores the values and moves the object forward; false when a value was
  // refused or could not be stored.
  bool Apply() {
    platform::WaitCursor wait;
    // Committing the open editor changes a cell. With loading_ set, CellChanged does not run, so
    // no barcode message appears and the cursor does not jump while the values are being stored.
    loading_ = true;
    CommitGridEdit(*Grid());
    loading_ = false;
    QTabBar& states = *StateTabs();
    int stateOnView = states.currentIndex() >= 0 ? states.tabData(states.currentIndex()).toInt() : 0;
    // A refusal leaves before object_ is touched and with modified_ still set, so the user can
    // correct the value and apply again.
    if (!UpdateAttributes(object_, stateOnView, *Grid())) return false;

    // The dates are read back from the database after the values were stored, so a date entered
    // just now is included. The connection has to stay open across both dateOf calls.
    ledgerin::OpenConnection();
    auto dateOf = [this](int stateId) {
      std::string value;
      if (stateId == 0 ||
          !ledgerin::GetAttributeValue(object_.NumericID, object_.CustomerID, object_.Type, stateId, "Date", value))
        value.clear();
      shared::Trim(value);
      return value;
    };
    // The record as read, to go back to when the tracking row cannot be written.
    const SProcessingObject before = object_;
    // Without a "Date" of the first state the stored received date stays.
    if (std::string received = dateOf(object_.FirstState); !received.empty()) object_.Received = received;
    // Unlike the received date, this one is overwritten even when empty, so removing the last
    // state's date also clears the completion.
    object_.Complete = dateOf(object_.LastState);
    ledgerin::CloseConnection();

    object_.Notes = ItemText(IDC_NOTES);
    // States are compared by tab position, not by id, because the order of the tabs is the order
    // of production.
    const int a = FindStateTab(stateOnView, states);
    const int c = FindStateTab(object_.CurState, states);
    const int r = FindStateTab(object_.RecState, states);
    // Applying an earlier state than the current one moves nothing. For example, with the current
    // state on tab 1 and tab 2 applied, a RecState on tab 4 makes that the current state and
    // resets the group to 0; a RecState on tab 1 makes tab 2's state current.
    if (a >= c) {
      if (r > a) {
        object_.CurState = object_.RecState;
        object_.CurGroupID = 0;
      } else {
        object_.CurState = stateOnView;
        QTabBar& groups = *GroupTabs();
        const int groupTab = groups.currentIndex();
        // Within the state the group moves forward or stays: a group tab before the current
        // group's leaves CurGroupID as it was.
        if (groupTab >= 0 && groupTab >= FindStateTab(object_.CurGroupID, groups))
          object_.CurGroupID = groups.tabData(groupTab).toInt();
      }
    }
    // Done is set on reaching the last state; nothing in this method resets it.
    if (object_.CurState == object_.LastState) object_.Done = 1;
    // Cleared first, so that an object without a received date or a RecState ends up with no
    // deadline instead of keeping the old one.
    object_.Deadline.clear();
    if (!object_.Received.empty() && object_.RecState > 0)
      GetObjectLeadTime(connect_.c_str(), object_.Type, object_.RecState, object_.Received.c_str(), object_.Deadline);
    if (!UpdateObjectInfo(connect_.c_str(), object_)) {
      // Its message is shown; the dialog stays modified for another try.
      object_ = before;
      return false;
    }

    SetModified(0);
    // SetModified(0) has just disabled the Apply button, which may have held the focus, so the
    // focus moves to Close.
    FocusItem(IDC_CLOSE);
    loading_ = true;
    SetItemText(IDC_CURRENT_STATE, object_.GetStateName(object_.CurState));
    loading_ = false;
    return true;
  }

  SProcessingObject object_;
  std::string connect_;
  std::string title_;
  // A value of 2 makes QueryObjects fetch one object at a time.
  long dataMode_ = 0;
  hostrel::CDBQueryResults objects_;
  // Row of the loaded object in objects_, or negative when it was not found there.
  long selectedRow_ = -1;
  int stateOnView_ = 0;
  // Tab whose page is built and marked. It differs from the tab bar's current index while a change
  // is still being decided.
  int stateTab_ = -1;
  int groupOnView_ = 0;
  int groupTab_ = 0;
  long lastRow_ = -1;
  bool modified_ = false;
  bool onHold_ = false;
  // Set while the code fills controls, whose notifications are no user's edit.
  bool loading_ = false;
  // Set while the code itself moves or refills tabs; both tab handlers return at once then.
  bool switching_ = false;
};

}  // namespace

// Blocks until the dialog is closed. The result is 1 however the dialog ended, so it does not tell
// whether anything was stored.
int ProcessingDialog(int kind, int numericId) {
  CProcessingDlg dialog(kind, numericId);
  dialog.DoModal();
  return 1;
}

namespace {

const platform::ExportRegistration kExports[] = {
    {"processing", "ProcessingDialog", platform::Guarded<&ProcessingDialog>, 19},
};

}  // namespace

}  // namespace processing
