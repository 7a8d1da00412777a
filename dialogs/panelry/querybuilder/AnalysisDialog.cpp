// The element query builder dialog (template 157, slot 1): criteria entered
// through the entry combos become grid rows, and the rows become the WHERE
// text that View Elements hands to the element display and Graph to the
// expression graph, both bound at run time through the open calls.
#include <QAbstractItemModel>
#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/querybuilder/DialogHelpers.h"
#include "platform/core/Exports.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
namespace oc = open_calls;
using namespace query_dialog;

constexpr int kQueryBuilderHelp = 36;
// Class name for the custom controls that Combo() later casts to CSSDBCombo.
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
// Asked by AskAllElements when BuildQuery returns 0, before the element display or the graph is
// opened without a condition.
constexpr const char* kNoCriteria =
    "No criteria was specified. All elements will be displayed.\nWould you like to continue?";
// The frame that carries the grid's caption; the code never reaches it.
constexpr int kGridFrame = 2000;

// Template 157.
const DialogTemplate kAnalysisTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Type"},
     {IDC_ANALYSIS_TYPE, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "View"},
     {IDC_ANALYSIS_VIEWKIND, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "Query"},
     {IDC_ANALYSIS_QUERY, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "Date"},
     {IDC_ANALYSIS_DATE, ControlKind::ReadOnlyEdit, ""},
     {IDC_ANALYSIS_SHARE, ControlKind::CheckBox, "Share with Public"},
     {IDC_ANALYSIS_SAVE, ControlKind::PushButton, "&Save"},
     {IDC_ANALYSIS_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_ANALYSIS_RENAME, ControlKind::PushButton, "&Rename"},
     {IDC_ANALYSIS_COPY, ControlKind::PushButton, "Co&py"},
     {IDC_ANALYSIS_NEW, ControlKind::PushButton, "&New"},
     {kGridFrame, ControlKind::GroupBox, "Element Search Criteria"},
     {IDC_ANALYSIS_GRID, ControlKind::Custom, "", 0, kGridFrame, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_ANALYSIS_GROUP, ControlKind::PushButton, "Gr&oup"},
     {IDC_ANALYSIS_UNGROUP, ControlKind::PushButton, "&Ungroup"},
     {IDC_ANALYSIS_UP, ControlKind::PushButton, ""},
     {IDC_ANALYSIS_DOWN, ControlKind::PushButton, ""},
     {IDC_ANALYSIS_REMOVEALL, ControlKind::PushButton, "Remove A&ll"},
     {IDC_ANALYSIS_REMOVE, ControlKind::PushButton, "Re&move"},
     {IDC_ANALYSIS_GENERALFRAME, ControlKind::GroupBox, ""},
     {IDC_ANALYSIS_CONNECTOR, ControlKind::Custom, "", 0, IDC_ANALYSIS_GENERALFRAME, {}, kCombo},
     {IDC_ANALYSIS_CRITERIA, ControlKind::Custom, "", 0, IDC_ANALYSIS_GENERALFRAME, {}, kCombo},
     {IDC_ANALYSIS_PROPERTY, ControlKind::Custom, "", 0, IDC_ANALYSIS_GENERALFRAME, {}, kCombo},
     {IDC_ANALYSIS_OPERATOR, ControlKind::Custom, "", 0, IDC_ANALYSIS_GENERALFRAME, {}, kCombo},
     {IDC_ANALYSIS_VALUE, ControlKind::Custom, "", 0, IDC_ANALYSIS_GENERALFRAME, {}, kCombo},
     {IDC_ANALYSIS_ADD, ControlKind::PushButton, "&Add ", 0, IDC_ANALYSIS_GENERALFRAME},
     {IDC_ANALYSIS_FIND, ControlKind::PushButton, "&Find", platform::ui::Disabled, IDC_ANALYSIS_GENERALFRAME},
     {IDC_STATIC, ControlKind::Label, "Sort Result By", 0, IDC_ANALYSIS_GENERALFRAME},
     {IDC_ANALYSIS_SORT, ControlKind::Custom, "", 0, IDC_ANALYSIS_GENERALFRAME, {}, kCombo},
     {IDC_ANALYSIS_SERIESFRAME, ControlKind::GroupBox, "", platform::ui::Hidden},
     {IDC_ANALYSIS_ACROSS, ControlKind::CheckBox, "Apply constraints across all Kivs in Series", platform::ui::Hidden,
      IDC_ANALYSIS_SERIESFRAME},
     {IDC_ANALYSIS_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_ANALYSIS_VIEW, ControlKind::DefaultButton, "&View Elements"},
     {IDC_ANALYSIS_GRAPH, ControlKind::DefaultButton, "&Graph"}}};

// The login that the element display and the graph connect with.
oc::GraphLogin Login(const std::string& where) {
  const Configuration& c = Config();
  std::string dsn, user, password;
  // Only the password is taken from the connection attributes; the other login fields come from
  // the configuration.
  ledgerin::GetConnectionAttributes(dsn, user, password);
  return {c.dataSource, c.database, c.user, password, c.rootDir, where};
}

// The entry of a criterion on two lines that read as it does (connector,
// criteria and property; operator and value, with Add and Find beside
// them) instead of one control a line: four lines less, so that the window
// fits the workspace of a main window at its first size on a 1024 x 768
// screen. The criteria combo is wide enough for the longest criteria name.
void LayOutEntry(platform::ui::Dialog& dialog) {
  QWidget* frame = dialog.Item(IDC_ANALYSIS_GENERALFRAME);
  auto* rows = frame ? qobject_cast<QGridLayout*>(frame->layout()) : nullptr;
  QWidget* sort = dialog.Item(IDC_ANALYSIS_SORT);
  // Without the old grid layout or the sort combo the frame keeps the layout it has.
  if (!rows || !sort) return;
  // The caption is found by its place in the old layout, so this must happen before that layout is
  // deleted.
  QWidget* sortCaption = platform::ui::CaptionBefore(*rows, sort);
  // The widgets stay in the frame; only their places change.
  delete rows;
  // Giving the frame to the constructor installs the layout. Qt accepts only one layout for a
  // widget, which is why the old one is deleted first.
  auto* entry = new QGridLayout(frame);
  entry->addWidget(dialog.Item(IDC_ANALYSIS_CONNECTOR), 0, 0);
  entry->addWidget(dialog.Item(IDC_ANALYSIS_CRITERIA), 0, 1);
  // The property combo spans two columns, so that it sits exactly above Add and Find, which take
  // one column each in the next line.
  entry->addWidget(dialog.Item(IDC_ANALYSIS_PROPERTY), 0, 2, 1, 2);
  entry->addWidget(dialog.Item(IDC_ANALYSIS_OPERATOR), 1, 0);
  entry->addWidget(dialog.Item(IDC_ANALYSIS_VALUE), 1, 1);
  entry->addWidget(dialog.Item(IDC_ANALYSIS_ADD), 1, 2);
  entry->addWidget(dialog.Item(IDC_ANALYSIS_FIND), 1, 3);
  if (sortCaption) entry->addWidget(sortCaption, 2, 0);
  entry->addWidget(sort, 2, 1, 1, 3);
  // Spare width is shared 2:1:1 between the criteria and value column and the two button columns;
  // the first column gets no stretch.
  entry->setColumnStretch(1, 2);
  entry->setColumnStretch(2, 1);
  entry->setColumnStretch(3, 1);
  if (QWidget* criteria = dialog.Item(IDC_ANALYSIS_CRITERIA)) {
    int longest = 0;
    // The general query is measured because its list holds every category, so the width also suits
    // the shorter list of a series query.
    for (const CriteriaCategory& c : CriteriaCategories(kGeneralQuery))
      longest = std::max(longest, criteria->fontMetrics().horizontalAdvance(QString::fromUtf8(c.name)));
    criteria->setMinimumWidth(criteria->minimumSizeHint().width() + longest);
  }
  frame->updateGeometry();
}

// The constructor creates the window and registers the dialog under frameId, so the pointer
// returned here is to a dialog that is already set up.
hostrel::CBaseDlg* CreateAnalysis(QWidget* frameWindow, long frameId, const std::string&) {
  return new CAnalysisDlg(frameWindow, frameId);
}

}  // namespace

CAnalysisDlg::CAnalysisDlg(QWidget* frameWindow, long frameId)
    : CBaseDlg(kAnalysisTemplate, frameWindow), frameId_(frameId), values_(std::make_unique<hostrel::CDBQueryResults>()) {
  // criteria_ works on copies of the rows and does not know the grid. Through this callback it can
  // mark a row for the user and, if asked, turn Save off.
  criteria_.highlight = [this](int row, bool disableSave) { HighlightRow(row, disableSave); };
  OnCommand(IDC_ANALYSIS_ADD, [this] { OnAdd(); });
  OnCommand(IDC_ANALYSIS_REMOVE, [this] { OnRemove(); });
  OnCommand(IDC_ANALYSIS_VIEW, [this] { OnViewElements(); });
  OnCommand(IDC_ANALYSIS_GRAPH, [this] { OnGraph(); });
  OnCommand(IDC_ANALYSIS_CLOSE, [this] { OnCloseButton(); });
  OnCommand(IDC_ANALYSIS_SAVE, [this] { SaveQuery(); });
  OnCommand(IDC_ANALYSIS_NEW, [this] { OnNew(); });
  OnCommand(IDC_ANALYSIS_COPY, [this] { OnCopy(); });
  OnCommand(IDC_ANALYSIS_RENAME, [this] { OnRename(); });
  OnCommand(IDC_ANALYSIS_DELETE, [this] { OnDelete(); });
  OnCommand(IDC_ANALYSIS_SHARE, [this] { OnShareClicked(); });
  OnCommand(IDC_ANALYSIS_ACROSS, [this] { OnApplyAcrossSeriesClicked(); });
  OnCommand(IDC_ANALYSIS_UP, [this] { OnMoveUp(); });
  OnCommand(IDC_ANALYSIS_DOWN, [this] { OnMoveDown(); });
  OnCommand(IDC_ANALYSIS_GROUP, [this] { OnGroup(); });
  OnCommand(IDC_ANALYSIS_UNGROUP, [this] { OnUngroup(); });
  OnCommand(IDC_ANALYSIS_REMOVEALL, [this] { OnRemoveAll(); });
  OnCommand(IDC_ANALYSIS_FIND, [this] { OnFind(); });
  OnCommand(ID_PRINT_CRITERIA, [this] { OnPrintCriteria(); });
  OnCommand(ID_EXPORT_CRITERIA, [this] { OnExportCriteria(); });
  SetHelpContext(kQueryBuilderHelp, &HelpFile);
  LayOutEntry(*this);
  // The criteria grid takes the height the other rows leave. A KIV series
  // query shows its frame at the grid's cost: the window is as tall as it
  // must be with that frame shown, so that both kinds of query fit it.
  if (QWidget* grid = Item(IDC_ANALYSIS_GRID)) {
    // Only the vertical policy changes; the horizontal one is read back and kept.
    grid->setSizePolicy(grid->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    auto* rows = qobject_cast<QGridLayout*>(layout());
    // The index is -1 when the window has no grid layout or the frame is not in it; then no row
    // gets the stretch.
    if (const int index = rows ? rows->indexOf(Item(kGridFrame)) : -1; index >= 0) {
      int row = 0, column = 0, height = 0, width = 0;
      rows->getItemPosition(index, &row, &column, &height, &width);
      // This is the row of the frame around the grid, not of the grid itself, because the frame is
      // what the layout of the window holds.
      rows->setRowStretch(row, 1);
    }
  }
  ShowItem(IDC_ANALYSIS_SERIESFRAME, true);
  ShowItem(IDC_ANALYSIS_ACROSS, true);
  adjustSize();
  ShowItem(IDC_ANALYSIS_SERIESFRAME, false);
  ShowItem(IDC_ANALYSIS_ACROSS, false);
  Create(frameWindow);
  // The dialog is entered under its frame id after Create. OnCloseButton later uses the same id to
  // close the host frame.
  hostrel::SetMDIChild(frameId_, this);
  SetTitle(kQueryBuilderCaption);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kQueryBuilderCaption));
}

CAnalysisDlg::~CAnalysisDlg() {
  // This calls Reset of the query results, not of the smart pointer: the results object itself is
  // freed after this body, when the member is destroyed.
  values_->Reset();
}

hostrel::CSSDBGrid* CAnalysisDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_ANALYSIS_GRID);
}

hostrel::CSSDBCombo* CAnalysisDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

bool CAnalysisDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  {
    // A closed connection answers 0: the query commands then stay disabled.
    ledgerin::GlobalConnectionUse global;
    // Only the answer 1 grants write access; any other answer counts as no access.
    noWriteAccess_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  userId_ = std::to_string(Config().userId);
  if (hostrel::CSSDBGrid* grid = Grid()) {
    // The column order is a contract: ReadGrid reads the cells by position, and SCriteriaRow::Text
    // writes them in the same order. A new or moved column must be changed in all of these places.
    const std::pair<const char*, float> columns[] = {{"", 45},         {"", 25},      {"Criteria", 190}, {"Operator", 110},
                                                     {"Value", 130}, {"", 25}, {"ID", -1}};
    for (const auto& [caption, width] : columns) hostrel::AddColumn(grid, caption, 1, width, -1);
    // The key column is hidden but still filled, since ReadGrid takes the ID of each row from it.
    hostrel::ShowGridColumn(grid, kKeyCol, 0);
    hostrel::SetGridColumnStyle(grid, kConnectorCol, 3);
    hostrel::AddColumnComboItem(grid, kConnectorCol, "or");
    hostrel::AddColumnComboItem(grid, kConnectorCol, "and");
    // The columns from the left bracket to the key are locked against typing; the connector keeps
    // its list of "or" and "and".
    for (int column = kLeftCol; column <= kKeyCol; ++column) hostrel::LockGridColumn(grid, column, 1);
    // Changes made by the code itself run with filling_ above zero and must not mark the query as
    // modified; only changes by the user do.
    QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
      if (!filling_) MarkModified();
    });
    QObject::connect(grid, &hostrel::CSSDBGrid::RowColChange, this, [this] { OnGridRowColChange(); });
    QObject::connect(grid, &hostrel::CSSDBGrid::PrintBegin, this,
                     [this](hostrel::CSSPrintInfo* info) { OnGridPrintBegin(info); });
    QObject::connect(grid->Table()->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                     [this] { OnGridAfterColUpdate(); });
  }
  SetupQueryControls();
  return true;
}

// The order matters: FillSortList asks for its names by criteria_.queryType, so the type has to be
// applied before the lists are filled.
void CAnalysisDlg::SetQueryType(int type) {
  SelectRow(Combo(IDC_ANALYSIS_TYPE), type == kKivSeriesQuery ? 1 : 0, 0);
  ApplyQueryType();
  RefreshQueryList("", true);
  UpdateQueryButtons(true);
  FillCategoryList();
  FillSortList();
}

void CAnalysisDlg::FillPropertyList(int category) {
  platform::WaitCursor wait;
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_PROPERTY);
  if (!combo) return;
  combo->SetRows(0);
  int chosen = 0, row = 0;
  // Each row holds the property number and the name, split by a tab. ReadCriteriaControls reads
  // them back as columns 0 and 1.
  for (const CriteriaProperty& p : CriteriaProperties(category, criteria_.queryType)) {
    hostrel::SSAddItem(combo, (std::to_string(p.number) + "\t" + p.name).c_str(), -1);
    // A series query starts on "Series Group". For the Kiv category the list is Barcode, Series
    // Group, so chosen becomes 1; in other cases the first row is chosen.
    if (criteria_.queryType == kKivSeriesQuery && p.name == "Series Group") chosen = row;
    ++row;
  }
  SelectRow(combo, chosen, 1);
}

void CAnalysisDlg::FillValueList(const std::string& table, const std::string& keyColumn,
                                 const std::string& shownColumn, const std::string& orderColumn,
                                 const std::string& treeCondition, bool experiment) {
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_VALUE);
  if (!combo) return;
  // The statement is built by criteria_, so its rows are brought up to date with the grid first.
  ReadGrid();
  const std::string sql = criteria_.ValueListQuery(table, keyColumn, shownColumn, orderColumn, treeCondition,
                                                   experiment, std::atol(userId_.c_str()));
  valueListSql_ = sql;
  // The old values go before the new look-up starts, also when there is no statement and the combo
  // is only cleared.
  values_->RemoveAll();
  // The combo is tied to values_ only once; later calls find it in unbound mode and only exchange
  // the data.
  if (combo->GetDataMode() != hostrel::CSSDataWidget::UnboundMode) {
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*combo, *values_);
  }
  // An empty statement means there is no list to offer, so old rows and old text are cleared.
  if (sql.empty()) {
    combo->SetRows(0);
    combo->SetText("");
    return;
  }
  // The combo takes the full row count when the look-up ends (OnQueryDone).
  values_->ASyncOpen(Config().database, sql, combo, this);
  combo->SetRows(values_->NumRows());
  // The first value shown is the current row too, so that Add takes its key
  // without the list being opened first.
  if (values_->NumRows() > 0) hostrel::SetComboRow(combo, 0);
  combo->SetText(values_->NumRows() > 0 ? values_->Get(0, 0) : "");
}

void CAnalysisDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // The results object is compared by address, so that an answer from another look-up does not
  // change this combo.
  if (results == values_.get()) values_->UpdateControlRows();
}

void CAnalysisDlg::FillSortList() {
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_SORT);
  if (!combo) return;
  combo->SetRows(0);
  combo->SetText("");
  std::vector<std::string> names;
  // If the call fails, the combo stays empty with no current row.
  if (!oc::CallWithSortNames("Image", "GetSortOrderStrings", criteria_.queryType, &names)) return;
  // The names are added in the order received, because View Elements hands over the row number and
  // not the name.
  for (const std::string& name : names) hostrel::SSAddItem(combo, name.c_str(), -1);
  // View Elements hands over the current row: the first one unless the user picks another.
  if (!names.empty()) hostrel::SetComboRow(combo, 0);
}

void CAnalysisDlg::EnableDelete(bool enable) {
  EnableItem(IDC_ANALYSIS_DELETE, enable && !noWriteAccess_ && !publicView_);
}

void CAnalysisDlg::EnableRename(bool enable) {
  EnableItem(IDC_ANALYSIS_RENAME, enable && !noWriteAccess_ && !publicView_);
}

void CAnalysisDlg::EnableNew(bool enable) {
  EnableItem(IDC_ANALYSIS_NEW, enable && !noWriteAccess_ && !publicView_);
}

// modified_ follows the real state of the button, not the request: with no write access or in the
// public view, EnableSave(true) leaves it at 0.
void CAnalysisDlg::EnableSave(bool enable) {
  const bool effective = enable && !noWriteAccess_ && !publicView_;
  EnableItem(IDC_ANALYSIS_SAVE, effective);
  modified_ = effective ? 1 : 0;
}

// Unlike the other buttons this one does not look at publicView_, so a public query can be copied.
// Without write access the button is left as it is.
void CAnalysisDlg::EnableCopy(bool enable) {
  if (!noWriteAccess_) EnableItem(IDC_ANALYSIS_COPY, enable);
}

// Turns the entry combos into the parts of a criterion: checks the value, derives name and key
// from the category, then tests the result against the rows in the grid. It returns 1 when the
// criterion may be added and 0 when it was refused.
int CAnalysisDlg::ReadCriteriaControls(std::string& connector, std::string& name, std::string& op,
                                       std::string& value, std::string& key) {
  CommitPendingEdit();
  hostrel::CSSDBCombo* criteria = Combo(IDC_ANALYSIS_CRITERIA);
  hostrel::CSSDBCombo* property = Combo(IDC_ANALYSIS_PROPERTY);
  hostrel::CSSDBCombo* valueCombo = Combo(IDC_ANALYSIS_VALUE);
  // The decisions below rest on the numbers in column 0, which come from CriteriaCategories and
  // CriteriaProperties; the names serve as text for the row.
  const int category = std::atoi(hostrel::GetComboText(criteria, 0).c_str());
  const std::string categoryName = Trimmed(hostrel::GetComboText(criteria, 1));
  const int propertyNumber = std::atoi(hostrel::GetComboText(property, 0).c_str());
  const std::string propertyName = Trimmed(hostrel::GetComboText(property, 1));
  const hostrel::CSSDBCombo* connectorCombo = Combo(IDC_ANALYSIS_CONNECTOR);
  connector = connectorCombo ? connectorCombo->GetText() : "";
  const hostrel::CSSDBCombo* operatorCombo = Combo(IDC_ANALYSIS_OPERATOR);
  op = operatorCombo ? operatorCombo->GetText() : "";
  value = Trimmed(valueCombo ? valueCombo->GetText() : "");
  if (value.empty()) {
    shared::Error("No value specified for comparison.", kQueryBuilderCaption);
    return 0;
  }
  // Categories 0 to 4 compare numbers, so their value is checked before NumericValue converts it.
  if (category >= 0 && category <= 4 && !IsNumericText(value)) {
    shared::Error("Please enter a valid numeric value for comparison.", kQueryBuilderCaption);
    return 0;
  }
  // These categories have a single property called "Value", so the category name alone names the
  // criterion.
  if (category >= 0 && category <= 3) {
    value = FloatCriteriaValue(NumericValue(value));
    key = "Float";
    name = categoryName;
  } else if (category == 4) {
    // Properties 3 and 6 are the S/B ratios and keep a decimal as Float. The signals and area
    // percentages are written without decimals as Integer.
    const bool signalToBackground = propertyNumber == 3 || propertyNumber == 6;
    value = signalToBackground ? FloatCriteriaValue(NumericValue(value)) : shared::dtos(NumericValue(value), 0);
    key = signalToBackground ? "Float" : "Integer";
    name = propertyName;
  } else if (category == 6 || category == 9 || category == 12) {
    // The name must start exactly like the prefixes tested by IsGeneFieldName, IsProbeFieldName
    // and IsKivFieldName, for example "Gene: Locus".
    name = std::string(category == 6 ? "Gene: " : category == 9 ? "Probe: " : "Kiv: ") + propertyName;
    key = "Annotation";
  } else {
    // Here both names are joined: "Kiv" and "Series Group" give "Kiv Series Group", the name that
    // is compared below.
    name = categoryName + " " + propertyName;
    // These special choices and the plate class are marked "Annotation" and take no key from the
    // value list.
    if ((category == 5 && propertyNumber == 15 && value == "<Controls>") ||
        (category == 8 && propertyNumber == 25 && value == "<None>") || (category == 10 && propertyNumber == 7))
      key = "Annotation";
    else
      key = Trimmed(hostrel::GetComboText(valueCombo, IsHierarchyNode(category, propertyNumber) ? 2 : 1));
  }
  // The converted number is put back in the combo, so that the user sees the value that is really
  // compared.
  if (category >= 0 && category <= 4 && valueCombo) valueCombo->SetText(value);
  // The series group rule looks at the rows already present, so they are read again just before
  // the test.
  ReadGrid();
  if (!criteria_.CheckSeriesGroupRule(name)) {
    // After a refusal in a series query the category list is filled again, unless the refused
    // criterion was the series group itself.
    if (criteria_.queryType == kKivSeriesQuery && name != "Kiv Series Group") FillCategoryList();
    return 0;
  }
  return 1;
}

// Adds a row to the grid and returns 1 if its value was marked as stale, otherwise 0. With check 0
// the value is taken as it is.
int CAnalysisDlg::AddCriteriaRow(const std::string& connector, const std::string& name, const std::string& op,
                                 const std::string& value, int left, int right, const std::string& key, int check) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return 0;
  const auto brackets = [](int n, char c) {
    // The count is limited to 0 up to kMaxBracketCount, so a negative number gives an empty cell
    // and not a huge string.
    return std::string(static_cast<std::size_t>(std::clamp(n, 0, kMaxBracketCount)), c);
  };
  SCriteriaRow row{connector, brackets(left, '('), name, op, value, brackets(right, ')'), key};
  // The first row has nothing before it to connect to. Its connector is kept in heldConnector and
  // the cell stays empty.
  if (grid->GetRows() == 0) {
    criteria_.heldConnector = connector;
    row.Connector.clear();
  }
  int stale = 0;
  // check 2: a stored row already found not to be one the builder writes.
  if (check == 2 || (check && !ResolveCriterionValue(name, row.ID, row.Value))) {
    row.Value = kStaleValue;
    stale = 1;
  }
  // filling_ is a counter and not a flag, so that one fill can run inside another without ending
  // its protection early. Each increase needs its decrease.
  ++filling_;
  grid->AddItem(row.Text());
  --filling_;
  return stale;
}

void CAnalysisDlg::OnAdd() {
  std::string connector, name, op, value, key;
  // A result of 0 means the entry was refused; the grid then stays unchanged.
  if (!ReadCriteriaControls(connector, name, op, value, key)) return;
  AppendCriterion(connector, name, op, value, key);
}

// The grid holds the current criteria, and criteria_.rows is a copy replaced here as a whole. Code
// that checks or translates the rows must call this first, or it works on old data.
void CAnalysisDlg::ReadGrid() {
  criteria_.rows.clear();
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  for (long r = 0; r < grid->GetRows(); ++r) {
    SCriteriaRow row;
    // The order of the pointers must match the grid columns, since the cell number is used for
    // both.
    std::string* cells[] = {&row.Connector, &row.LeftBracket, &row.CriteriaName, &row.Operator,
                            &row.Value,     &row.RightBracket, &row.ID};
    for (int c = 0; c < 7; ++c) *cells[c] = grid->CellText(r, c);
    criteria_.rows.push_back(row);
  }
}

void CAnalysisDlg::WriteBackValues(const std::vector<SCriteriaRow>& before) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  ++filling_;
  // Only the value column is written back, and only where it changed. filling_ keeps these writes
  // from marking the query as modified.
  for (std::size_t r = 0; r < before.size() && r < criteria_.rows.size(); ++r)
    if (criteria_.rows[r].Value != before[r].Value)
      grid->SetCellText(static_cast<long>(r), kValueCol, criteria_.rows[r].Value);
  --filling_;
}

void CAnalysisDlg::HighlightRow(int row, bool disableSave) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  hostrel::SetGridRow(grid, row);
  hostrel::ClearSelected(grid);
  hostrel::SelectCurrentGridRow(grid, 1);
  // Turning Save off also sets modified_ back to 0 through EnableSave.
  if (disableSave) EnableSave(false);
}

// Translates the grid into the WHERE text. Callers stop on a negative result; on 0 they ask
// whether all elements are wanted.
int CAnalysisDlg::BuildQuery(std::string& where) {
  CommitPendingEdit();
  criteria_.applyAcross = IsItemChecked(IDC_ANALYSIS_ACROSS) ? 1 : 0;
  ReadGrid();
  // The translation can change values in criteria_.rows. This copy lets WriteBackValues find the
  // changed ones and show them in the grid.
  const std::vector<SCriteriaRow> before = criteria_.rows;
  const int result = criteria_.BuildQuery(where);
  WriteBackValues(before);
  return result;
}

void CAnalysisDlg::OnRemove() {
  CommitPendingEdit();
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid || !CanRemoveSelected()) return;
  hostrel::RemoveGridItems(grid, nullptr);
  MarkModified();
  // With no rows left there is no first connector to move.
  if (grid->GetRows() == 0) return;
  hostrel::SetGridRow(grid, 0);
  const std::string connector = Trimmed(grid->CellText(0, kConnectorCol));
  if (connector.empty()) return;
  // Removing the first row can bring a row with a connector to the top. From "A", "and B" the row
  // "and B" remains: "and" moves to heldConnector and the cell is cleared, which keeps the rule
  // that the first row has no connector.
  criteria_.heldConnector = connector;
  SetConnectorCell(0, "");
  hostrel::ClearSelected(grid);
}

bool CAnalysisDlg::AskAllElements() {
  return shared::YesNo(kNoCriteria, kQueryBuilderCaption) == platform::IDYES;
}

void CAnalysisDlg::OnViewElements() {
  // The mask is set to 0 before the translation and handed on after it, so that nothing from an
  // earlier run is passed to the display.
  criteria_.tableMask = 0;
  std::string where;
  const int built = BuildQuery(where);
  if (built < 0 || (built == 0 && !AskAllElements())) return;
  // This check comes before the buttons are disabled, so the early return leaves them usable.
  if (!oc::IsAvailable("Image", "InitializeElementDisplay")) {
    shared::Info("The element display (module Image) is not installed.", kQueryBuilderCaption);
    return;
  }
  // The sort order is passed as a row number, with -1 when there is no combo.
  const long sortRow = Combo(IDC_ANALYSIS_SORT) ? hostrel::GetComboRow(Combo(IDC_ANALYSIS_SORT)) : -1;
  const oc::GraphLogin login = Login(where);
  // The login is handed over before the display is initialized.
  oc::SetLoginInfo(login.dataSource, login.database, login.user, login.password, login.dataPath);
  EnableItem(IDC_ANALYSIS_VIEW, false);
  EnableItem(IDC_ANALYSIS_GRAPH, false);
  // BuildQuery has just read the grid, so this row number fits criteria_.rows. A negative number
  // means no series group: series and group are then 0.
  const int groupRow = criteria_.SeriesGroupRow();
  const long series = groupRow >= 0 ? 1 : 0;
  const long group = groupRow >= 0 ? std::atol(Trimmed(criteria_.rows[groupRow].ID).c_str()) : 0;
  // The display is used in fixed steps: hand over the condition, then the table mask, then show
  // it.
  oc::CallWithCondition("Image", "InitializeElementDisplay", where, series, sortRow, group);
  oc::CallWithTwoModes("Image", "OptimizeElementDisplayQuery", criteria_.tableMask, series);
  oc::CallWithMode("Image", "ShowElementDisplay", 0);
  EnableItem(IDC_ANALYSIS_VIEW, true);
  EnableItem(IDC_ANALYSIS_GRAPH, true);
}

void CAnalysisDlg::OnGraph() {
  criteria_.tableMask = 0;
  std::string where;
  const int built = BuildQuery(where);
  if (built < 0 || (built == 0 && !AskAllElements())) return;
  if (!oc::IsAvailable("Plotwell", "InitializeGraphDisplay")) {
    shared::Info("The expression graph (module Plotwell) is not installed.", kQueryBuilderCaption);
    return;
  }
  EnableItem(IDC_ANALYSIS_VIEW, false);
  EnableItem(IDC_ANALYSIS_GRAPH, false);
  const oc::GraphLogin login = Login(where);
  oc::SetLoginInfo(login.dataSource, login.database, login.user, login.password, login.dataPath);
  const int groupRow = criteria_.SeriesGroupRow();
  // The same mode goes to both calls below, so the two must not be derived separately. Without a
  // series group row the group is 0.
  const long mode = groupRow >= 0 ? 5 : 1;
  const long group = groupRow >= 0 ? std::atol(Trimmed(criteria_.rows[groupRow].ID).c_str()) : 0;
  // The graph receives the WHERE text inside the login record, while the element display gets it
  // as an argument of its own.
  oc::CallGraphLogin("Plotwell", "InitializeGraphDisplay", login, mode, group);
  oc::CallWithTwoModes("Plotwell", "OptimizeGraphQuery", criteria_.tableMask, mode);
  oc::Call("Plotwell", "ShowGraphDisplay");
  EnableItem(IDC_ANALYSIS_VIEW, true);
  EnableItem(IDC_ANALYSIS_GRAPH, true);
  setFocus();
}

void CAnalysisDlg::OnCloseButton() {
  // If the question about saving does not let the closing go on, nothing has been released yet and
  // the dialog stays open.
  if (!AskToSave()) return;
  values_->RemoveAll();
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CAnalysisDlg::PostNcDestroy() {
  values_->RemoveAll();
  // Exactly one path is taken: a dialog still entered in the slot is removed through the slot, any
  // other goes through the base class.
  if (hostrel::GetDlg(hostrel::ElementQuerySlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::ElementQuerySlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

int LaunchAnalysisDialog() {
  // The kind is added on first use: loading the library registers exports only.
  if (!FindModelessKind(hostrel::ElementQuerySlot))
    AddModelessKind({hostrel::ElementQuerySlot, RestoreOrder::RestoreOnly, &CreateAnalysis, nullptr});
  return LaunchModeless(hostrel::ElementQuerySlot, "");
}

}  // namespace panelry

// The window is given to RunEntry only; the launch itself takes no arguments.
extern "C" int AnalysisDialog(QWidget* window) {
  return panelry::RunEntry(
      {true, true, false, nullptr}, window, [](QWidget*, void*) { return panelry::LaunchAnalysisDialog(); }, nullptr,
      true);
}

namespace panelry {
namespace {

const platform::ExportRegistration kQueryBuilderExports[] = {
    {"Panelry", "AnalysisDialog", platform::Guarded<&AnalysisDialog>, 18},
    {"Panelry", "AnalysisAddCloneID", platform::Guarded<&AnalysisAddCloneID>, 41},
    {"Panelry", "AnalysisAddProbeBarcode", platform::Guarded<&AnalysisAddProbeBarcode>, 47},
};

}  // namespace
}  // namespace panelry
