// The hybridization dialog: which Cy3 and Cy5 samples went onto one slide
// (only the ordered ones when the slide has a hybridization order), the
// attributes of its HYB step, and the ship and production states that follow.
// It reads and writes on connections of its own and leaves the process-wide
// connection's settings alone; Apply writes everything in one transaction,
// since the customer and production databases are schemas of one database.
#include <QAbstractItemModel>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTableView>
#include <cctype>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Records which two probes were put on a slide and the attributes of that step, then moves the
// slide's state to match. Opening the dialog reads the slide's tag, its present probes and its
// order; the order decides which probes the combo offers. A probe may be picked, typed, scanned or
// searched for, and all these ways end in ChooseRow, which places it by its label. Nothing chosen
// there is stored until Apply, which hands probes, attributes and states to WriteApply inside one
// transaction. As loading_ is raised during the dialog's own changes, the signal handlers ignore
// them.
constexpr const char* kCaption = "Hybridization";
constexpr const char* kProduction = "KIVProduction";
constexpr int kHelpTopic = 81;
constexpr int kEndCode = 8;
// ProbeTyped looks a barcode up as soon as the text reaches this length, which is how a scan works
// without the Enter key.
constexpr int kBarcodeLength = 8;
// The Windows virtual key code of F1. eventFilter counts the other function keys from it, as
// ProcessKeyPress is given codes of this kind.
constexpr int kVkF1 = 112;
// The numbers do not follow the order of the process: 24 comes before 6, since WriteApply moves a
// slide from kReadyToHyb on to kHyb. Apply therefore asks CompareStateOrder instead of comparing
// numbers.
constexpr int kFab = 5, kHyb = 6, kScan = 7, kReadyToHyb = 24;
constexpr const char* kHybDateAttribute = "Hybridization Date";
constexpr int kOrderGroup = 1900, kSelectionGroup = 1901;

// Template 146, 363 by 346 dialog units.
const DialogTemplate kHybridizationTemplate{
    kCaption,
    363,
    346,
    {{IDC_HYB_PANEL, ControlKind::Panel3D, "", 0, 0, {7, 7, 349, 22}},
     {IDC_STATIC, ControlKind::Label, "KIV", 0, IDC_HYB_PANEL, {12, 13, 16, 8}},
     {IDC_HYB_KIV, ControlKind::ReadOnlyEdit, "", 0, IDC_HYB_PANEL, {30, 11, 70, 12}},
     {IDC_STATIC, ControlKind::Label, "Batch", 0, IDC_HYB_PANEL, {110, 13, 22, 8}},
     {IDC_HYB_BATCH, ControlKind::ReadOnlyEdit, "", 0, IDC_HYB_PANEL, {134, 11, 70, 12}},
     {IDC_HYB_CACHE_TEMPLATE, ControlKind::PushButton, "Cache Template", 0, IDC_HYB_PANEL, {280, 10, 70, 14}},
     {kOrderGroup, ControlKind::GroupBox, "Hybridization Order ", 0, 0, {7, 33, 349, 46}},
     {IDC_STATIC, ControlKind::Label, "Probe 1", 0, kOrderGroup, {14, 47, 32, 8}},
     {IDC_HYB_ORDERED1, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup, {48, 45, 58, 12}},
     {IDC_STATIC, ControlKind::Label, "Probe 2", 0, kOrderGroup, {14, 63, 32, 8}},
     {IDC_HYB_ORDERED2, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup, {48, 61, 58, 12}},
     {IDC_STATIC, ControlKind::Label, "Date Ordered", 0, kOrderGroup, {112, 47, 50, 8}},
     {IDC_HYB_ORDER_DATE, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup, {164, 45, 58, 12}},
     {IDC_STATIC, ControlKind::Label, "Commit Date", 0, kOrderGroup, {112, 63, 50, 8}},
     {IDC_HYB_COMMIT_DATE, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup, {164, 61, 58, 12}},
     {IDC_STATIC, ControlKind::Label, "Institution", 0, kOrderGroup, {228, 47, 50, 8}},
     {IDC_HYB_INSTITUTION, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup, {280, 45, 70, 12}},
     {IDC_STATIC, ControlKind::Label, "Contact Name", 0, kOrderGroup, {228, 63, 50, 8}},
     {IDC_HYB_CONTACT, ControlKind::ReadOnlyEdit, "", 0, kOrderGroup, {280, 61, 70, 12}},
     {kSelectionGroup, ControlKind::GroupBox, "Probe Selection", 0, 0, {7, 83, 349, 80}},
     {IDC_STATIC, ControlKind::Label, "Available Probes", 0, kSelectionGroup, {14, 97, 60, 8}},
     {IDC_HYB_PROBES, ControlKind::Custom, "", 0, kSelectionGroup, {76, 94, 200, 13}, "SSDataWidgets.SSDBCombo"},
     {IDC_HYB_FIND, ControlKind::PushButton, "&Find...", 0, kSelectionGroup, {284, 93, 66, 14}},
     {IDC_STATIC, ControlKind::Label, "Probe ID", 0, kSelectionGroup, {48, 114, 60, 8}},
     {IDC_STATIC, ControlKind::Label, "Name", 0, kSelectionGroup, {112, 114, 100, 8}},
     {IDC_STATIC, ControlKind::Label, "Label", 0, kSelectionGroup, {216, 114, 40, 8}},
     {IDC_STATIC, ControlKind::Label, "Probe 1", 0, kSelectionGroup, {14, 127, 32, 8}},
     {IDC_HYB_PROBE1_BARCODE, ControlKind::ReadOnlyEdit, "", 0, kSelectionGroup, {48, 125, 60, 12}},
     {IDC_HYB_PROBE1_NAME, ControlKind::ReadOnlyEdit, "", 0, kSelectionGroup, {112, 125, 100, 12}},
     {IDC_HYB_PROBE1_LABEL, ControlKind::ReadOnlyEdit, "", 0, kSelectionGroup, {216, 125, 40, 12}},
     {IDC_HYB_CLEAR1, ControlKind::PushButton, "Clear", 0, kSelectionGroup, {284, 124, 66, 14}},
     {IDC_STATIC, ControlKind::Label, "Probe 2", 0, kSelectionGroup, {14, 145, 32, 8}},
     {IDC_HYB_PROBE2_BARCODE, ControlKind::ReadOnlyEdit, "", 0, kSelectionGroup, {48, 143, 60, 12}},
     {IDC_HYB_PROBE2_NAME, ControlKind::ReadOnlyEdit, "", 0, kSelectionGroup, {112, 143, 100, 12}},
     {IDC_HYB_PROBE2_LABEL, ControlKind::ReadOnlyEdit, "", 0, kSelectionGroup, {216, 143, 40, 12}},
     {IDC_HYB_CLEAR2, ControlKind::PushButton, "Clear", 0, kSelectionGroup, {284, 142, 66, 14}},
     {IDC_HYB_TABS, ControlKind::TabControl, "Tab1", 0, 0, {7, 168, 349, 14}},
     {IDC_HYB_GRID, ControlKind::Custom, "", 0, 0, {7, 182, 349, 122}, "SSDataWidgets.SSDBGrid"},
     {IDC_HYB_DROPDOWN,
      ControlKind::Custom,
      "",
      platform::ui::Hidden,
      0,
      {7, 182, 120, 60},
      "SSDataWidgets.SSDBDropDown"},
     {IDC_STATIC, ControlKind::Label, "Press F3 for Defaults", 0, 0, {7, 310, 90, 8}},
     {IDC_STATIC, ControlKind::Label, "Press F5 for Template", 0, 0, {7, 320, 90, 8}},
     {IDC_HYB_ISSUE_TRACKING, ControlKind::PushButton, "Issue &Tracking...", 0, 0, {110, 308, 70, 14}},
     {IDC_HYB_ISSUE_PENDING, ControlKind::CheckBox, "", platform::ui::Disabled, 0, {186, 310, 10, 10}},
     {IDC_HYB_ISSUE_LABEL, ControlKind::Label, "Issue Pending", platform::ui::Disabled, 0, {198, 311, 50, 8}},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close", 0, 0, {220, 328, 64, 14}},
     {IDC_HYB_APPLY, ControlKind::DefaultButton, "&Apply", 0, 0, {290, 328, 64, 14}}}};

// The first index is the probe's place, 0 for Cy3 and 1 for Cy5 as in probe_ and orderedId_; the
// second is barcode, name, label.
const int kProbeBoxes[2][3] = {{IDC_HYB_PROBE1_BARCODE, IDC_HYB_PROBE1_NAME, IDC_HYB_PROBE1_LABEL},
                               {IDC_HYB_PROBE2_BARCODE, IDC_HYB_PROBE2_NAME, IDC_HYB_PROBE2_LABEL}};

// The 6 by 6 marker of the tab on view.
const QIcon& Marker() {
  // Built on first use and then kept. A QPixmap needs the running application object, so this
  // cannot be a constant set up at program start.
  static const QIcon icon = [] {
    QPixmap pixmap(6, 6);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::darkBlue);
    painter.setPen(Qt::NoPen);
    const QPoint arrow[] = {{0, 0}, {6, 3}, {0, 6}};
    painter.drawPolygon(arrow, 3);
    // The painter must let go of the pixmap before its mask is set. The mask then makes the white
    // ground transparent and leaves only the arrow.
    painter.end();
    pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    return QIcon(pixmap);
  }();
  return icon;
}

// Text that does not start with a number gives 0, which this code treats as "no id" throughout.
int Number(const std::string& text) {
  return static_cast<int>(std::strtol(Trimmed(text).c_str(), nullptr, 10));
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char can hold for letters outside
  // ASCII; hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The pattern may hold up to three %s; arguments it does not use are ignored. The result is cut at
// 1023 characters, so this is for short statements and messages.
std::string Format(const char* pattern, const std::string& a, const std::string& b = "", const std::string& c = "") {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str(), c.c_str());
  return text;
}

// A sample id for SQL: the id's number, or NULL for none.
std::string IdOrNull(const std::string& id) {
  const int n = Number(id);
  return n == 0 ? std::string("NULL") : std::to_string(n);
}

// The text between single quotes with its quotes doubled.
std::string Quoted(const std::string& text) {
  // O'Neil becomes 'O''Neil', which SQL reads as one string with a single quote in it.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

// The slide id is reduced to its number, so "0" stands for no slide and the methods that read the
// slide return early on it. The tag is read here already, before OnInitDialog decides from it
// whether the dialog is locked.
CHybridizationDlg::CHybridizationDlg(const std::string& slideId, const std::string& barcode,
                                     const std::string& batchBarcode, QWidget* parent)
    : CBaseDlg(kHybridizationTemplate, parent),
      slideId_(std::to_string(LeadingId(Trimmed(slideId)))),
      barcode_(barcode),
      batchBarcode_(batchBarcode) {
  OnCommand(IDC_HYB_APPLY, [this] { Apply(); });
  OnCommand(platform::IDCANCEL, [this] { Close(); });
  OnCommand(IDC_HYB_FIND, [this] { Find(); });
  OnCommand(IDC_HYB_CLEAR1, [this] { ClearProbe(0); });
  OnCommand(IDC_HYB_CLEAR2, [this] { ClearProbe(1); });
  OnCommand(IDC_HYB_CACHE_TEMPLATE, [this] { CacheTemplate(); });
  OnCommand(IDC_HYB_ISSUE_TRACKING, [this] { IssueTracking(); });
  SetHelpContext(kHelpTopic, &HelpFile);
  // The library's own connect string serves the dialog; the process-wide
  // connection keeps the account and data source it was configured with.
  ReadTag();
}

CHybridizationDlg::~CHybridizationDlg() {
  // The probe query holds the combo and this dialog as its targets, so it must have finished
  // before either goes away.
  probes_.WaitForDoneEvent();
}

hostrel::CSSDBGrid* CHybridizationDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_HYB_GRID);
}
hostrel::CSSDBCombo* CHybridizationDlg::Combo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_HYB_PROBES);
}
hostrel::CSSDBDropDown* CHybridizationDlg::DropDown() const {
  return ItemAs<hostrel::CSSDBDropDown>(IDC_HYB_DROPDOWN);
}
QTabBar* CHybridizationDlg::Tabs() const {
  return ItemAs<QTabBar>(IDC_HYB_TABS);
}

// Apply is enabled exactly while there is something unsaved, so modified_ should be changed only
// through here.
void CHybridizationDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_HYB_APPLY, modified_);
}

void CHybridizationDlg::ReadTag() {
  tag_.clear();
  // Without a slide, or when the database does not open, the tag stays empty.
  if (Number(slideId_) == 0) return;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(
          rs, shared::FormatSQL("SELECT Tag FROM &1.tblKIV WHERE NumericID = " + slideId_, Config().database)) != 1) {
    shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
  } else if (!rs.IsEOF()) {
    std::string tag;
    if (rs.GetFieldValue(short{0}, tag))
      tag_ = Trimmed(tag);
    else
      shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
  }
  shared::CloseRs(rs);
  db.Close();
}

bool CHybridizationDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // Held until the end of the setup. The signals connected below fire while the controls are
  // filled, and would otherwise choose probes or mark the data as changed.
  ++loading_;
  const Configuration& config = Config();
  hostrel::CSSDBCombo* combo = Combo();
  SetUpRowCombo(combo, {"NumericID", "Barcode", "Name", "FluorescentLabel"}, "Column 1");
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  // The combo holds no rows of its own but shows those of probes_. That is why rows are later
  // selected through SelectUnboundComboItem.
  hostrel::ConnectUnboundControl(*combo, probes_);
  QObject::connect(combo, &hostrel::CSSDataWidget::RowColChange, this, [this] { ProbeClicked(); });
  QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this] { ProbeTyped(); });
  combo->installEventFilter(this);

  ledgerin::OpenConnection();
  writeAccess_ = ledgerin::VerifyPrivilege(config.userId, "Write Access") == 1;
  ledgerin::CloseConnection();
  title_ = Title();
  SetItemText(IDC_HYB_KIV, barcode_);
  SetItemText(IDC_HYB_BATCH, batchBarcode_);
  ReadCurrentProbes();

  record_.CustomerID = config.customerId;
  record_.DatabaseName = config.database;
  record_.NumericID = Number(slideId_);
  record_.Type = processing::kSlide;
  Tabs()->setIconSize(QSize(6, 6));
  // Fills the record from its customer, database, id and type, which must be set first. The issue
  // key, the tabs and Apply all use the result. When it fails, issue tracking is switched off, as
  // there is no object to track.
  if (processing::GetObjectInfo(config.connect.c_str(), record_)) {
    EnableItem(IDC_HYB_ISSUE_TRACKING, true);
    const processing::SIssueObject key = IssueKey();
    onHold_ = processing::IsObjectOnHold(&key);
  } else {
    EnableItem(IDC_HYB_ISSUE_TRACKING, false);
    onHold_ = false;
  }
  ShowOnHold();

  processing::InitAttributeGrid(*Grid(), *DropDown());
  // Wide enough for names such as "Hybridization Date" and for dates with times.
  const float character = static_cast<float>(Grid()->fontMetrics().averageCharWidth());
  Grid()->GetColumns().Item(processing::kAttributeNameColumn).SetWidth(character * 26);
  Grid()->GetColumns().Item(processing::kAttributeValueColumn).SetWidth(character * 48);
  currentGroup_ = record_.CurGroupID;
  processing::GetGroupList(config.connect.c_str(), *Tabs(), kHyb);
  // Falls back to the first tab when the slide's stored group is not among the tabs. Each tab
  // carries its group id as data, and currentGroup_ is then taken from the tab really shown.
  int selected = 0;
  for (int i = 0; i < Tabs()->count(); ++i)
    if (Tabs()->tabData(i).toInt() == currentGroup_) {
      selected = i;
      break;
    }
  SelectTab(selected);
  tabIndex_ = selected;
  if (selected < Tabs()->count()) {
    Tabs()->setTabIcon(selected, Marker());
    currentGroup_ = Tabs()->tabData(selected).toInt();
  }
  FillGrid(0);
  // Connected only after the first tab is chosen and filled, as TabChanged would store and refill
  // the grid.
  QObject::connect(Tabs(), &QTabBar::currentChanged, this, [this](int index) { TabChanged(index); });
  // A row or a column entered: a click on a row's name cell moves to its
  // value cell, which then offers that row's list.
  QObject::connect(Grid(), &hostrel::CSSDataWidget::CurrentCellChange, this, [this] {
    if (!loading_) lastRow_ = processing::ProcessRowChange(*Grid(), *DropDown(), lastRow_);
  });
  QObject::connect(Grid()->Table()->model(), &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex& from, const QModelIndex& to) {
                     // The changed range must include the value column. A change to the names
                     // alone is no edit.
                     if (!loading_ && from.column() <= processing::kAttributeValueColumn &&
                         to.column() >= processing::kAttributeValueColumn)
                       SetModified(1);
                   });
  Grid()->Table()->installEventFilter(this);

  // Must come before LoadProbeList, which narrows its query to the ordered probes when orderKnown_
  // is set.
  ReadOrder();

  std::string login, fullName, userBarcode;
  ledgerin::GetLoginName(login, fullName, userBarcode);
  // Gives "login (full name)", or the login alone when there is no full name. It goes into the
  // shared key record that eventFilter passes to ProcessKeyPress.
  processing::g_KivKeyInfo.UserName = fullName.empty() ? login : login + " (" + fullName + ")";

  locked_ = IsUserObjectId(tag_);
  ShowProbes();
  SetModified(0);
  // Choosing probes needs both write access and a slide that is not locked. A locked slide also
  // gets a grid without editing, and eventFilter skips its function keys.
  const bool mayChoose = writeAccess_ && !locked_;
  for (int id : {IDC_HYB_FIND, IDC_HYB_CLEAR1, IDC_HYB_CLEAR2, IDC_HYB_PROBES}) EnableItem(id, mayChoose);
  if (locked_) Grid()->Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LoadProbeList();
  combo->setFocus();
  --loading_;
  return true;
}

// Reads the two probe places one after the other with the same query. A place without a probe
// finds no row and keeps its empty entry.
void CHybridizationDlg::ReadCurrentProbes() {
  if (Number(slideId_) == 0) return;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  for (int i = 0; i < 2; ++i) {
    const std::string column = i == 0 ? "Probe1ID" : "Probe2ID";
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT " + column +
                                                 ", Probe.Barcode, Probe.Name, Probe.FluorescentLabel FROM &1.tblProbe "
                                                 "Probe, &1.tblKiv Kiv WHERE " +
                                                 column + " = Probe.NumericID AND Kiv.NumericID = " + slideId_,
                                             Config().database)) != 1) {
      shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
      break;
    }
    if (!rs.IsEOF()) {
      // The four fields come in the order of Probe's members: id, barcode, name, label. ChooseRow
      // fills a Probe from the same order.
      std::string values[4];
      for (short c = 0; c < 4; ++c) rs.GetFieldValue(c, values[c]);
      probe_[i] = {Trimmed(values[0]), Trimmed(values[1]), Trimmed(values[2]), Trimmed(values[3])};
    }
    shared::CloseRs(rs);
  }
  db.Close();
}

// Looks for the slide's order in the production database and for the ordered probes in the
// customer's. orderKnown_ is set only once both barcode lookups have worked; until then the dialog
// behaves as if nothing had been ordered.
void CHybridizationDlg::ReadOrder() {
  orderKnown_ = false;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return;
  const std::string customer = Quoted(Config().customerId);
  bool found = false;
  {
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT Probe1ID, Probe2ID, OrderedBy, OrderedDate, CommitDate FROM "
                                             "&1.tblHybridization WHERE KIVID = " +
                                                 slideId_ + " AND CustomerID = " + customer + " ",
                                             kProduction)) == 1 &&
        !rs.IsEOF()) {
      std::string first, second;
      shared::CDBVariant ordered, committed;
      // Index 2, OrderedBy, is not read. A single field that fails makes the whole order count as
      // not found, so no half-read order is used.
      found = rs.GetFieldValue(short{0}, first) && rs.GetFieldValue(short{1}, second) &&
              rs.GetFieldValue(short{3}, ordered) && rs.GetFieldValue(short{4}, committed);
      if (found) {
        orderedId_[0] = Number(first);
        orderedId_[1] = Number(second);
        orderDate_ = Trimmed(shared::DBVDateToString(ordered));
        commitDate_ = Trimmed(shared::DBVDateToString(committed));
      }
    }
    shared::CloseRs(rs);
  }
  if (!found) {
    db.Close();
    return;
  }
  bool barcodes = true;
  // A probe that no longer exists leaves its barcode empty but does not stop the order from being
  // known. A failed query does.
  for (int i = 0; i < 2 && barcodes; ++i) {
    shared::CRecordset rs(&db);
    orderedBarcode_[i].clear();
    if (shared::OpenRs(
            rs, shared::FormatSQL("SELECT Barcode FROM &1.tblPROBE WHERE NumericID = " + std::to_string(orderedId_[i]),
                                  Config().database)) != 1) {
      barcodes = false;
    } else if (!rs.IsEOF()) {
      std::string barcode;
      barcodes = rs.GetFieldValue(short{0}, barcode);
      orderedBarcode_[i] = shared::TrimRight(barcode);
    }
    shared::CloseRs(rs);
  }
  if (barcodes) {
    SetItemText(IDC_HYB_ORDERED1, orderedBarcode_[0]);
    SetItemText(IDC_HYB_ORDERED2, orderedBarcode_[1]);
    SetItemText(IDC_HYB_COMMIT_DATE, commitDate_);
    SetItemText(IDC_HYB_ORDER_DATE, orderDate_);
    orderKnown_ = true;
  }
  // Shared by the two queries below, so both must name the hybridization table H.
  const std::string where = " WHERE \tH.KIVID\t\t\t= " + slideId_ + " AND\tH.CustomerID\t= " + customer + " ";
  {
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT H.Contact FROM   &1.tblHybridization H" + where, kProduction)) ==
            1 &&
        !rs.IsEOF()) {
      std::string contact;
      if (rs.GetFieldValue(short{0}, contact)) contact_ = Trimmed(contact);
    }
    shared::CloseRs(rs);
  }
  {
    // The database name stands in as the institution. It is replaced only when the order names a
    // satellite with an id other than 0.
    institution_ = Config().database;
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT S.SatelliteID, S.SatelliteName FROM   &1.tblHybridization H, "
                                             "&1.tblSatellite S" +
                                                 where +
                                                 "AND\tS.SatelliteID\t= H.SatelliteID AND\tS.CustomerID\t= "
                                                 "H.CustomerID",
                                             kProduction)) == 1 &&
        !rs.IsEOF()) {
      std::string id, name;
      if (rs.GetFieldValue(short{0}, id) && rs.GetFieldValue(short{1}, name) && Number(id) != 0)
        institution_ = Trimmed(name);
    }
    shared::CloseRs(rs);
  }
  SetItemText(IDC_HYB_CONTACT, contact_);
  SetItemText(IDC_HYB_INSTITUTION, institution_);
  db.Close();
}

// With an order for probes 12 and 15 the list holds just these two; without one it holds all
// probes labelled Cy3 or Cy5. ChooseRow calls this again when a listed probe turns out to be
// deleted.
void CHybridizationDlg::LoadProbeList() {
  const std::string filter =
      orderKnown_ ? " NumericID = " + std::to_string(orderedId_[0]) + " OR NumericID = " + std::to_string(orderedId_[1])
                  : Format(" FluorescentLabel = '%s' OR FluorescentLabel = '%s' ", "Cy3", "Cy5");
  // Filling the combo changes its row and text, which must not be taken for a choice.
  ++loading_;
  probes_.ASyncOpen(
      Config().database,
      "SELECT NumericID, Barcode, Name, FluorescentLabel FROM &1.tblProbe WHERE " + filter + " ORDER BY NumericID DESC",
      Combo(), this);
  // The list is whole before a scanned barcode is looked up in it.
  probes_.WaitForDoneEvent();
  probes_.UpdateControlRows();
  --loading_;
}

void CHybridizationDlg::ShowProbes() {
  ++loading_;
  for (int i = 0; i < 2; ++i) {
    SetItemText(kProbeBoxes[i][0], probe_[i].barcode);
    SetItemText(kProbeBoxes[i][1], probe_[i].name);
    SetItemText(kProbeBoxes[i][2], probe_[i].label);
  }
  --loading_;
}

void CHybridizationDlg::ShowOnHold() {
  CheckItem(IDC_HYB_ISSUE_PENDING, onHold_ ? 1 : 0);
  EnableItem(IDC_HYB_ISSUE_LABEL, onHold_);
}

// Copies the record as it stands at the call, so a key made after Apply carries the new state.
processing::SIssueObject CHybridizationDlg::IssueKey() const {
  processing::SIssueObject key;
  key.Type = record_.Type;
  key.NumericID = record_.NumericID;
  key.CurState = record_.CurState;
  key.TypeName = record_.GetTypeName();
  key.CustomerID = record_.CustomerID;
  key.Barcode = record_.Barcode;
  return key;
}

// Every way of choosing a probe ends here. The row is an index into probes_; a row outside the
// list, such as the -1 of a failed search, is ignored.
void CHybridizationDlg::ChooseRow(long row) {
  if (row < 0 || row >= probes_.NumRows()) return;
  const int r = static_cast<int>(row);
  const Probe chosen{Trimmed(probes_.Get(r, 0)), Trimmed(probes_.Get(r, 1)), Trimmed(probes_.Get(r, 2)),
                     Trimmed(probes_.Get(r, 3))};
  // The list may be older than the database, since others can delete a probe while the dialog is
  // open. The check keeps the slide from being given a probe that is gone.
  if (!ledgerin::ObjectExists("tblProbe", std::to_string(Number(chosen.id)), "NumericID", Config().database.c_str())) {
    shared::Info("This probe has been deleted from the database.\nThe list of probes will be refreshed.", kCaption);
    LoadProbeList();
    // Clearing the text fires TextChanged, which must not start a new lookup.
    ++loading_;
    Combo()->SetText("");
    --loading_;
    ShowProbes();
    // The choices made before stay unsaved, and the close still asks for them.
    SetModified(modified_ ? 1 : 0);
    return;
  }
  const std::string label = Lower(chosen.label);
  // The label decides the place, not the user: Cy3 goes to the first probe, Cy5 to the second, in
  // any mix of upper and lower case. Another label is ignored without a message.
  const int which = label == "cy3" ? 0 : label == "cy5" ? 1 : -1;
  if (which < 0) return;
  // The comparison is per place, so an ordered probe is also refused when its label puts it in the
  // other one's place. The earlier choice stays.
  if (orderKnown_ && Number(chosen.id) != orderedId_[which]) {
    shared::Warning(
        Format("Selected %s probe barcode does not match the %s probe ordered (%s).\n\nPlease check to make "
               "sure you have selected the correct probe.",
               which == 0 ? "Cy3" : "Cy5", which == 0 ? "Cy3" : "Cy5", orderedBarcode_[which]),
        "Hybridization Warning");
    return;
  }
  probe_[which] = chosen;
  ShowProbes();
  SetModified(1);
}

void CHybridizationDlg::ProbeClicked() {
  if (loading_) return;
  ChooseRow(hostrel::GetComboRow(Combo()));
}

// Runs on each change of the text. Fewer than eight characters means that typing or scanning is
// still going on; exactly eight are looked up; more are cleared.
void CHybridizationDlg::ProbeTyped() {
  if (loading_) return;
  hostrel::CSSDBCombo* combo = Combo();
  const std::string text = shared::TrimRight(combo->GetText());
  if (text.size() < static_cast<std::size_t>(kBarcodeLength)) return;
  // The steps below set the combo's text and row themselves. Without this the method would be
  // called again from within.
  ++loading_;
  long row = -1;
  if (text.size() == static_cast<std::size_t>(kBarcodeLength)) {
    // Column 1 of the list is the barcode.
    row = probes_.Find(text, 1, 0, false, true);
    if (row >= 0) {
      hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), probes_);
      combo->SetText(text);
      // The whole barcode is left selected, so that the next scan replaces it instead of adding to
      // it.
      combo->SetSelStart(0);
      combo->SetSelLength(kBarcodeLength);
    } else {
      shared::Warning("Requested Probe not found.", kCaption);
    }
  }
  if (row < 0) combo->SetText("");
  combo->setFocus();
  --loading_;
  if (row >= 0) ChooseRow(row);
}

// The search returns an id, with 0 for no choice. It is looked up in column 0 of the list, and the
// row found goes through the same checks as a click.
void CHybridizationDlg::Find() {
  const long id = seekwell::ProbeSearchDialog(this, nullptr, nullptr);
  if (id == 0) return;
  hostrel::CSSDBCombo* combo = Combo();
  // Selecting the row fires RowColChange. With the handler held off, ChooseRow runs once, at the
  // end, and shows its warnings once.
  ++loading_;
  const int found = hostrel::UnboundFindItem(this, probes_, std::to_string(id), 0);
  const long row = hostrel::SelectUnboundComboItem(combo, found, probes_);
  combo->SetSelStart(0);
  combo->SetSelLength(kBarcodeLength);
  combo->setFocus();
  --loading_;
  ChooseRow(row);
}

// Empties one place and leaves the other. With a place empty, the next Apply treats the slide as
// not hybridized.
void CHybridizationDlg::ClearProbe(int which) {
  probe_[which] = Probe{};
  ShowProbes();
  Combo()->setFocus();
  SetModified(1);
}

// Moves the tab without TabChanged acting on it; used for the first tab and for going back after a
// failed store.
void CHybridizationDlg::SelectTab(int index) {
  ++loading_;
  Tabs()->setCurrentIndex(index);
  --loading_;
}

// Fills the grid for currentGroup_ and the tab on view, so both must be set before the call. The
// focus argument is 0 when the dialog opens and 1 when the user changes tabs.
void CHybridizationDlg::FillGrid(int focus) {
  ++loading_;
  const char* connect = Config().connect.c_str();
  processing::GetAttributeList(connect, record_, kHyb, *Grid(), currentGroup_, Tabs()->currentIndex());
  processing::GetAttributes(connect, record_, kHyb, *Grid(), focus);
  // The page opens on its first row, which a click there does not enter
  // again: the row is prepared now.
  lastRow_ = -1;
  if (Grid()->GetRows() > 0) {
    Grid()->SetCol(processing::kAttributeValueColumn);
    lastRow_ = processing::ProcessRowChange(*Grid(), *DropDown(), -1);
  }
  --loading_;
}

void CHybridizationDlg::TabChanged(int index) {
  if (loading_ || index < 0) return;
  if (modified_) {
    int state = kHyb;
    // The values of the tab left are stored before its rows go.
    if (!processing::UpdateAttributes(record_, state, *Grid())) {
      SelectTab(tabIndex_);
      return;
    }
  }
  // The marker leaves the old tab before tabIndex_ moves on. The changed mark is not cleared here,
  // as chosen probes may still wait for Apply.
  if (tabIndex_ >= 0 && tabIndex_ < Tabs()->count()) Tabs()->setTabIcon(tabIndex_, QIcon());
  Tabs()->setTabIcon(index, Marker());
  tabIndex_ = index;
  currentGroup_ = Tabs()->tabData(index).toInt();
  FillGrid(1);
}

// Keeps the values by row position in the shared key record, so they outlive this dialog and can
// be used for another slide. An earlier template is replaced.
void CHybridizationDlg::CacheTemplate() {
  ++loading_;
  // A value still being typed is not in its cell yet; committing it first gets it into the
  // template.
  processing::CommitGridEdit(*Grid());
  --loading_;
  processing::g_KivKeyInfo.Template.clear();
  for (long row = 0; row < Grid()->GetRows(); ++row)
    processing::g_KivKeyInfo.Template.push_back(Trimmed(Grid()->CellText(row, processing::kAttributeValueColumn)));
}

void CHybridizationDlg::IssueTracking() {
  processing::SIssueObject key = IssueKey();
  processing::IssueDialog(&key);
  // Asked again after the issue dialog, which may have opened or closed an issue.
  onHold_ = processing::IsObjectOnHold(&key);
  ShowOnHold();
  ShowProbes();
}

bool CHybridizationDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // F1 is left out, so that it goes on to the base class. The keys from F2 on are taken here
    // even when the slide is locked and nothing is done.
    if (watched == Grid()->Table() && key->key() >= Qt::Key_F2 && key->key() <= Qt::Key_F12) {
      if (!locked_ &&
          processing::ProcessKeyPress(*Grid(), kVkF1 + (key->key() - Qt::Key_F1), processing::g_KivKeyInfo) >= 0)
        SetModified(1);
      return true;
    }
  }
  return CBaseDlg::eventFilter(watched, event);
}

// Runs inside the transaction that Apply opened and neither commits nor rolls back. It returns
// false at the first failure, and Apply then undoes all of it.
bool CHybridizationDlg::WriteApply(shared::CDatabase& db, bool drop, const processing::SProcessingObject& record,
                                   std::string& error) {
  const Configuration& config = Config();
  auto run = [&](const std::string& sql) {
    if (db.ExecuteSQL(shared::FormatSQL(sql, config.database))) return true;
    error = db.LastException().m_strError;
    return false;
  };
  if (!run(Format("UPDATE &1.tblKIV SET Probe1ID = %s, Probe2ID = %s WHERE NumericID = %s", IdOrNull(probe_[0].id),
                  IdOrNull(probe_[1].id), slideId_)))
    return false;
  // The attributes are stored first, because the hybridization date read next must be the one just
  // entered. Reading on the same connection sees the change before the commit.
  if (!processing::StoreAttributes(db, record, kHyb, drop, *Grid(), error)) return false;

  std::string hybDate;
  if (!processing::ReadAttributeValue(db, record, kHyb, kHybDateAttribute, hybDate, error)) return false;
  // Both places must be filled; a slide with one probe is treated like one with none.
  const bool hybridized = Number(probe_[0].id) != 0 && Number(probe_[1].id) != 0;
  if (!hybridized) {
    if (!run(Format("UPDATE &1.tblKIV SET HybDate = NULL WHERE NumericId = %s\n", slideId_)) ||
        !run(Format("UPDATE &1.tblKIV SET ShipState = %s WHERE ShipState <= %s AND NumericId = %s",
                    std::to_string(kFab), std::to_string(kHyb), slideId_)))
      return false;
    // The date is cleared where it is stored; no row is made for it.
    if (!hybDate.empty() && !processing::WriteAttributeValue(db, record, kHyb, kHybDateAttribute, "", error))
      return false;
  } else {
    hybDate = Trimmed(hybDate);
    // Only a slide in state 5 or 24 moves on to 6, so correcting the probes of a slide already in
    // 7 does not set it back.
    if (!run("UPDATE &1.tblKIV SET ShipState = " + std::to_string(kHyb) + " WHERE NumericID = " + slideId_ +
             " AND ShipState IN (" + std::to_string(kFab) + ", " + std::to_string(kReadyToHyb) + ")\n") ||
        !run(Format("UPDATE &1.tblKIV SET HybDate = %s WHERE NumericID = %s ",
                    hybDate.empty() ? std::string("NULL") : shared::ToDate(hybDate), slideId_)))
      return false;
  }
  return processing::StoreObjectInfo(db, record, error) == 1;
}

// Returns 1 when everything is stored and 0 when it is not; Close stays open on 0. The attributes
// are checked before the database is opened, so wrong input costs no transaction.
int CHybridizationDlg::Apply() {
  platform::WaitCursor wait;
  ++loading_;
  // Brings a value still being typed into its cell, so that it is checked and stored with the
  // rest.
  processing::CommitGridEdit(*Grid());
  --loading_;
  // The slide's next state is the hybridization's own; a Jump's state is not taken.
  int state = kHyb;
  bool drop = false;
  if (!processing::CheckAttributes(*Grid(), state, drop)) return 0;
  // The record as it will be stored; it is kept only once committed.
  processing::SProcessingObject record = record_;
  // The slide is stored with the group of the tab on view.
  if (Tabs()->currentIndex() >= 0) record.CurGroupID = Tabs()->tabData(Tabs()->currentIndex()).toInt();
  const bool hybridized = Number(probe_[0].id) != 0 && Number(probe_[1].id) != 0;
  if (!hybridized) {
    record.CurState = kFab;
  } else if (CompareStateOrder(Config().connect, record.CurState, kHyb) <= 0) {
    record.CurState = kHyb;
    record.ReqState = kScan;
  }

  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) return 0;
  std::string error;
  // The steps run from left to right and stop at the first failure, so the commit is reached only
  // when all the writes worked.
  const bool ok = db.BeginTrans() && WriteApply(db, drop, record, error) && db.CommitTrans();
  if (!ok) {
    // WriteApply gives its own text. The text is still empty when the begin or the commit failed,
    // and then comes from the connection, before the rollback can change it.
    if (error.empty()) error = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + error, kCaption);
    return 0;
  }
  db.Close();
  record_ = record;
  if (drop) {
    ++loading_;
    // drop is set by CheckAttributes and passed to StoreAttributes. The cells are cleared only
    // after the commit, so a failed store leaves the user's values on view.
    for (long row = 0; row < Grid()->GetRows(); ++row) Grid()->SetCellText(row, processing::kAttributeValueColumn, "");
    --loading_;
  }
  SetModified(0);
  return 1;
}

void CHybridizationDlg::Close() {
  // Answering no closes without storing. Answering yes closes only if Apply succeeds, so that a
  // refused save does not lose the edits. A locked slide is not asked about.
  if (!locked_ && modified_ &&
      shared::YesNo("Hybridization data has changed. Would you like to save your changes? ", title_.c_str()) ==
          platform::IDYES &&
      Apply() == 0)
    return;
  EndDialog(kEndCode);
}

void LaunchHybridizationDialog(std::string slideId, std::string barcode, const std::string& batchBarcode,
                               QWidget* parent) {
  slideId = Trimmed(slideId);
  barcode = Trimmed(barcode);
  // Both are tested after trimming, so text of blanks alone counts as missing. The batch barcode
  // may be empty.
  if (slideId.empty() || barcode.empty()) {
    shared::Warning("Unable to Display Hybridization Dialog.  KIV ID or Barcode was not specified", kCaption);
    return;
  }
  LaunchModal<CHybridizationDlg>(slideId, barcode, batchBarcode, parent);
}

}  // namespace panelry

// The entry for callers using plain C strings. A null pointer becomes empty text, so a missing id
// or barcode ends in the launcher's warning.
extern "C" int HybridizationDialog(const char* slideId, const char* barcode, const char* batchBarcode,
                                   QWidget* window) {
  struct Arguments {
    std::string id, barcode, batch;
  } args{slideId ? slideId : "", barcode ? barcode : "", batchBarcode ? batchBarcode : ""};
  return panelry::RunEntry(
      {true, true, true, nullptr}, window,
      [](QWidget* parent, void* context) {
        // The lambda captures nothing and gets the texts through the context pointer. They live in
        // a local of this function, so the call must be over before RunEntry returns.
        auto* a = static_cast<Arguments*>(context);
        panelry::LaunchHybridizationDialog(a->id, a->barcode, a->batch, parent);
        return 1;
      },
      &args);
}
