// The quick information window. The pages' statements bind the record's
// ids; a page whose query fails keeps "Retrieving...  " or its previous
// texts, as the window always did.

#include "elementdisplay/image/QuickInfo.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <cstdlib>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/Rows.h"

namespace image {

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// SelectPage writes this to both the gene and the expression text; the page methods then overwrite
// the one that their page shows.
constexpr const char* kRetrieving = "Retrieving...  ";

// Some controls share a place on purpose: the expression text covers the gene box and those below
// it, and the direction list lies on the accession box. SelectPage shows one or the other, so a
// control moved here has to be checked against each page.
ui::DialogTemplate QuickInfoTemplate() {
  using Q = QuickInfo;
  return ui::DialogTemplate{
      "Quick View",
      197,
      271,
      {{Q::kTabs, ControlKind::TabControl, "", 0, 0, {2, 4, 192, 263}},
       {ui::IDC_STATIC, ControlKind::Label, "Cy3", 0, 0, {11, 22, 30, 8}},
       {Q::kCy3, ControlKind::Frame, "", ui::Sunken, 0, {11, 31, 76, 70}},
       {ui::IDC_STATIC, ControlKind::Label, "Cy5", 0, 0, {107, 22, 30, 8}},
       {Q::kCy5, ControlKind::Frame, "", ui::Sunken, 0, {107, 31, 76, 70}},
       {Q::kGeneCaption, ControlKind::Label, "Gene", 0, 0, {9, 105, 140, 8}},
       {Q::kGene, ControlKind::ReadOnlyEdit, "", 0, 0, {9, 114, 144, 13}},
       {Q::kLabelCaption, ControlKind::Label, "Label", ui::Hidden, 0, {159, 105, 26, 8}},
       {Q::kLabel, ControlKind::ReadOnlyEdit, "", ui::Hidden, 0, {158, 114, 26, 13}},
       {Q::kExpression, ControlKind::MultiLineEdit, "", ui::ReadOnly | ui::Hidden, 0, {9, 114, 175, 123}},
       {Q::kDescriptionCaption, ControlKind::Label, "Description", 0, 0, {9, 131, 170, 8}},
       {Q::kDescription, ControlKind::ReadOnlyEdit, "", 0, 0, {9, 140, 175, 13}},
       {Q::kAccessionCaption, ControlKind::Label, "Accession Number ", 0, 0, {9, 157, 170, 8}},
       {Q::kAccession, ControlKind::ReadOnlyEdit, "", 0, 0, {9, 166, 175, 13}},
       {Q::kDirection, ControlKind::DropDownList, "", ui::Sorted | ui::Hidden, 0, {9, 166, 32, 36}},
       {Q::kNotesCaption, ControlKind::Label, "Notes", 0, 0, {9, 181, 170, 8}},
       {Q::kNotes, ControlKind::MultiLineEdit, "", ui::ReadOnly, 0, {9, 189, 175, 29}},
       // A data combo: its rows show the link's id, type and name, its text the name.
       {Q::kLinks, ControlKind::Custom, "", ui::Hidden, 0, {9, 223, 134, 13}, "SSDataWidgets.SSDBCombo"},
       {Q::kWeb, ControlKind::PushButton, "&Web...", 0, 0, {146, 222, 38, 15}},
       {Q::kPlateWellCaption, ControlKind::Label, "Plate/Well Location", 0, 0, {120, 241, 64, 8}},
       {Q::kPlateWell, ControlKind::ReadOnlyEdit, "", 0, 0, {120, 249, 64, 12}},
       {platform::IDOK, ControlKind::DefaultButton, "&Close", 0, 0, {9, 246, 48, 16}},
       {Q::kMoreInfo, ControlKind::PushButton, "More &Info...", ui::Hidden, 0, {65, 246, 48, 16}}}};
}

// "MM/DD/YYYY" of a stored date ("YYYY-MM-DD ..."), else the text as read.
std::string DateText(const std::string& stored) {
  // Ten characters are needed for the two dashes and the three pieces to lie within the text.
  // Anything shorter, an empty date included, passes through unchanged.
  if (stored.size() < 10 || stored[4] != '-' || stored[7] != '-') return stored;
  return stored.substr(5, 2) + "/" + stored.substr(8, 2) + "/" + stored.substr(0, 4);
}

// The value is cut to its whole part before the test, so "100.4" and "-100.7" count as the maximum
// and "99.9" does not. The text shown keeps the value as it was read.
std::string ExpressionLine(const std::string& value, const char* name) {
  const std::string n = name;
  if (value.empty()) return n + " was not computed.";
  const int whole = std::atoi(value.c_str());
  if (whole == 100 || whole == -100) return n + " is at Maximum " + value;
  return n + " is " + value;
}

// The well position's row letter and column ("A" and "12" of "A12").
void SplitPosition(const std::string& position, std::string& row, std::string& column) {
  // A missing part comes back empty: "A" gives row "A" and no column. GetPcrState takes an empty
  // part as "no well" and asks nothing.
  row = position.empty() ? std::string() : position.substr(0, 1);
  column = position.size() > 1 ? position.substr(1, 2) : std::string();
}

}  // namespace

QuickInfo::QuickInfo() : ui::Dialog(QuickInfoTemplate(), nullptr) {
  setWindowFlag(Qt::Tool);
  // A change of tab shows the last record again on the new page; Refresh reads the page from the
  // tab control.
  On(kTabs, ui::Notification::SelChange, [this] { Refresh(record_); });
  OnCommand(kWeb, [this] { OpenWeb(); });
  On(kDirection, ui::Notification::SelChange, [this] { DirectionChosen(); });
  // OnCancel does not close this window but opens the More Info dialog, so the close message
  // destroys the window directly.
  OnMessage(ui::WM_CLOSE, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    DestroyWindow();
    return 0;
  });
  SetHelpContext(kQuickInfoHelpTopic, &HelpFilePath);
}

QuickInfo::~QuickInfo() {
  if (session_) spotline::CloseParSession(session_);
}

// The owner keeps the object; only the window goes.
void QuickInfo::PostNcDestroy() {
  // The par session belongs to the window and is opened in OnInitDialog. Setting it to 0 keeps the
  // destructor, which closes a session still open, from closing it a second time.
  if (session_) spotline::CloseParSession(session_);
  session_ = 0;
}

bool QuickInfo::CreateOnTab(int page, QWidget* parent) {
  // Must be set before Create, because OnInitDialog selects this page while the window is being
  // made.
  firstPage_ = page;
  return Create(parent);
}

bool QuickInfo::OnInitDialog() {
  session_ = spotline::OpenParSession();
  // Puts an image widget into a frame. The frame becomes its Qt parent and deletes it, so cy3_ and
  // cy5_ do not own what they point to. Both images share the one par session and differ in their
  // channel: 1 for Cy3, 2 for Cy5.
  auto place = [this](int frame, int channel) {
    auto* image = new CDisplayElementImage(Item(frame));
    auto* layout = new QVBoxLayout(Item(frame));
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(image);
    image->m_session = session_;
    image->m_channel = channel;
    image->m_colorFlag = 1;
    image->m_doubleClick = 0;
    return image;
  };
  cy3_ = place(kCy3, 1);
  cy5_ = place(kCy5, 2);
  // The list index is itself the value that GetSequenceID binds as the hit type, 0 for 3' and 1
  // for 5'. The list is sorted, so another entry could shift these numbers.
  AddString(kDirection, "3'");
  AddString(kDirection, "5'");
  SetCurSel(kDirection, 0);
  // The order of the tabs fixes the page numbers 0 to 4 that SelectPage, Refresh and the page
  // methods use.
  for (const char* tab : {"Element", "Gene", "Probe 1", "Probe 2", "Plate/Well"}) AddString(kTabs, tab);
  FillLinkList();
  SelectPage(firstPage_);
  // The paging keys are swallowed wherever they are pressed in the window.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // findChildren returns the descendants but not the window itself, so the window gets the filter
  // separately. Controls made after this point would not have it.
  installEventFilter(this);
  return true;
}

// Returning true consumes the key press, so these keys change neither the tab nor a list nor the
// position in a text. Other events go on to the base class.
bool QuickInfo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_End:
      case Qt::Key_Home:
      case Qt::Key_Up:
      case Qt::Key_Down:
        return true;
      default:
        break;
    }
  }
  return ui::Dialog::eventFilter(watched, event);
}

bool QuickInfo::event(QEvent* e) {
  // Activation brings the window to the top of the others.
  if (e->type() == QEvent::WindowActivate) raise();
  return ui::Dialog::event(e);
}

void QuickInfo::OnOK() { DestroyWindow(); }

void QuickInfo::OnCancel() { MoreInfo(); }

// Switches the window to a page without loading data: captions, visible controls, then cleared
// texts. It has to run before a page method fills its texts, because it would wipe them.
void QuickInfo::SelectPage(int page) {
  SetTitle("Quick View");
  // A null description or accession caption leaves the old text standing, as the element page
  // does. The gene and notes captions are written without a test and must not be null.
  struct Layout {
    int kind;
    const char *gene, *description, *accession, *notes;
    std::vector<int> shown, hidden;
  };
  // Each row names the same eleven controls, as shown or as hidden, so the result does not depend
  // on the page before. A control added to one list needs its place in the other rows too.
  static const Layout layouts[] = {
      {kElementPage, "Expression Information", nullptr, nullptr, "Notes", {kExpression},
       {kLabel, kLabelCaption, kMoreInfo, kGene, kDescription, kAccession, kNotes, kLinks, kWeb, kDirection}},
      {kGenePage, "Gene", "Description", "Accession Number", "Notes",
       {kMoreInfo, kGene, kDescription, kAccession, kNotes, kLinks, kWeb},
       {kExpression, kLabel, kLabelCaption, kDirection}},
      {kProbePage, "Probe", "Tissue Source", "Date Ready", "Notes",
       {kMoreInfo, kLabel, kLabelCaption, kGene, kDescription, kAccession, kNotes},
       {kExpression, kWeb, kLinks, kDirection}},
      {kPlateWellPage, "Gene", "Verification Status", "Direction", "Sequence",
       {kMoreInfo, kGene, kDescription, kNotes, kLinks, kDirection, kWeb},
       {kExpression, kLabel, kLabelCaption, kAccession}},
  };
  // Both probe pages share a layout: pages 2 and 3 take entry 2, and page 4 takes entry 3. A
  // negative page falls back to the element layout.
  const Layout& l = layouts[page <= 0 ? 0 : page == 1 ? 1 : page <= 3 ? 2 : 3];
  kind_ = l.kind;
  SetItemText(kGeneCaption, l.gene);
  if (l.description) SetItemText(kDescriptionCaption, l.description);
  if (l.accession) SetItemText(kAccessionCaption, l.accession);
  SetItemText(kNotesCaption, l.notes);
  for (int id : l.shown) ShowItem(id, true);
  for (int id : l.hidden) ShowItem(id, false);
  // The gene box is narrow beside the sample's label, else as wide as the others.
  if (QWidget* gene = Item(kGene)) {
    const QRect wide = Item(kDescription)->geometry();
    gene->setGeometry(gene->x(), gene->y(), kind_ == kProbePage ? Item(kLabel)->x() - gene->x() - 4 : wide.width(),
                      gene->height());
  }
  SetItemText(kPlateWellCaption, "Plate/Well Location");
  // Without a selection the index is negative; it is raised to 0 so that the sequence query gets a
  // valid list index.
  if (kind_ == kPlateWellPage) direction_ = std::max(GetCurSel(kDirection), 0);
  SetCurSel(kTabs, page);
  expression_ = gene_ = kRetrieving;
  label_.clear();
  description_.clear();
  accession_.clear();
  notes_.clear();
  probeId_.clear();
  Push();
  // Paints at once instead of at the next turn of the event loop. The page's queries run in this
  // same thread, and without this the waiting text would not appear before they end.
  repaint();
}

// The page methods work on the member texts, and nothing is seen until they are copied here. Their
// early exits therefore call this as well.
void QuickInfo::Push() {
  SetItemText(kGene, gene_);
  SetItemText(kLabel, label_);
  SetItemText(kExpression, expression_);
  SetItemText(kDescription, description_);
  SetItemText(kAccession, accession_);
  SetItemText(kNotes, notes_);
  SetItemText(kPlateWell, plateWell_);
}

// Barcode "P7" and position "A12" give "P7 (A:12)". Without a position the text is empty, even
// when the barcode is known.
std::string QuickInfo::PlateWellText(const SQuickInfo& r) {
  if (r.wellPosition.empty()) return {};
  return r.plateBarcode + " (" + r.wellPosition.substr(0, 1) + ":" + r.wellPosition.substr(1, 2) + ")";
}

std::string QuickInfo::ElementText(const SQuickInfo& r, const std::string& pcrState) {
  const std::string raw = ExpressionLine(r.diffExpr, "Differential Expression");
  const std::string balanced = ExpressionLine(r.calibDiffExpr, "Balanced Diff. Expression");
  // Bit 0 of balancedFirst decides which of the two expression lines comes first; both are shown
  // either way.
  const std::string lines = (r.balancedFirst & 1) ? balanced + "\r\n" + raw : raw + "\r\n" + balanced;
  static const char* const criteria[] = {"Only Probe 1 met selection criteria.", "Only Probe 2 met selection criteria.",
                                         "Both Probe 1 and Probe 2 met selection criteria.",
                                         "Neither Probe met selection criteria."};
  // The element type indexes the four sentences. A type outside 0 to 3 leaves that line empty
  // instead of reading past the array.
  const std::string met = r.elementType >= 0 && r.elementType <= 3 ? criteria[r.elementType] : "";
  std::string text = lines + "\r\n\r\n" + met + "\r\n" + "\r\nP1Signal = " + r.p1Signal + "  STB = " + r.p1Stb +
                     "  Area = " + r.p1Coverage + "%" + "\r\nP2Signal = " + r.p2Signal + "  STB = " + r.p2Stb +
                     "  Area = " + r.p2Coverage + "%" + "\r\nP2 Balanced Signal = " + r.p2CalibSignal;
  if (!pcrState.empty()) text += "\r\n\r\nPCR Status = " + pcrState;
  return text;
}

// Returns an empty text for a missing key, a failed connection or query, and a well without a
// state alike. ElementText then leaves out the PCR line, so no message tells these cases apart.
std::string QuickInfo::GetPcrState(const std::string& plateId, const std::string& row, const std::string& column) {
  if (plateId.empty() || row.empty() || column.empty()) return {};
  OwnConnection c;
  std::vector<TextRow> rows;
  if (!c.IsOpen() ||
      !ReadBoundRows(c.Db(),
                     "SELECT Name FROM &1.tblPcrState PcrState, &1.tblWell Well WHERE PlateID = ?  AND PlateRow = ? "
                     "AND PlateCol = ?  AND Well.PcrStateID = PcrState.NumericID",
                     {std::atol(plateId.c_str()), row, std::atol(column.c_str())}, rows) ||
      rows.empty() || rows[0].empty())
    return {};
  return rows[0][0];
}

// LoadImage takes no arguments, so file, element number and colour have to be in both widgets
// before it is called.
void QuickInfo::SetImages(const SQuickInfo& r) {
  for (CDisplayElementImage* image : {cy3_, cy5_}) {
    if (!image) continue;
    image->m_parFileName = r.barcode;
    image->m_elementNumber = r.location;
    image->m_colorFlag = r.falseColour;
  }
  if (cy3_) cy3_->LoadImage();
  if (cy5_) cy5_->LoadImage();
}

// The page methods share this order: keep the record, load the images, select the page, query,
// push. From the tab handler the argument is record_ itself, so record_ must not be cleared before
// the assignment.
void QuickInfo::ShowElement(const SQuickInfo& r) {
  record_ = r;
  SetImages(r);
  SelectPage(0);
  std::string row, column;
  SplitPosition(r.wellPosition, row, column);
  expression_ = ElementText(r, GetPcrState(r.plateId, row, column));
  plateWell_ = PlateWellText(r);
  Push();
}

// An empty gene id shows "No Gene Assigned". If the query fails, or finds no row, the waiting text
// stays in the gene box. A gene without a default link gets the first link of the list through
// SelectLink.
void QuickInfo::ShowGene(const SQuickInfo& r) {
  record_ = r;
  SetImages(r);
  SelectPage(1);
  plateWell_ = PlateWellText(r);
  std::string linkId;
  if (!r.geneId.empty()) {
    OwnConnection c;
    std::vector<TextRow> rows;
    if (!c.IsOpen() ||
        !ReadBoundRows(c.Db(),
                       "SELECT Name, Description, AccessionNum, Comments, DefaultLinkID FROM &1.tblGene WHERE "
                       "NumericID = ?",
                       {std::atol(r.geneId.c_str())}, rows)) {
      Push();
      return;
    }
    for (const TextRow& row : rows) {
      gene_ = row[0], description_ = row[1], accession_ = row[2], notes_ = row[3], linkId = row[4];
    }
  } else {
    gene_ = "No Gene Assigned";
  }
  SelectLink(linkId);
  Push();
}

// A probe of 0 stands for the first one and any other value for the second; it picks both the tab
// and the Kiv column to join by. The column name is one of two fixed texts, and the id is bound.
void QuickInfo::ShowProbe(const SQuickInfo& r, int probe) {
  record_ = r;
  SetImages(r);
  SelectPage(probe ? 3 : 2);
  plateWell_ = PlateWellText(r);
  if (r.kivId.empty()) {
    gene_ = "No Plate Information";
    Push();
    return;
  }
  OwnConnection c;
  std::vector<TextRow> rows;
  if (!c.IsOpen() ||
      !ReadBoundRows(c.Db(),
                     std::string("SELECT P. NumericID, P.Barcode, P.Name, P.FluorescentLabel, P.TissueSource, "
                                 "P.GenerationDate, P.Notes FROM &1.tblProbe P, &1.tblKiv Kiv WHERE Kiv.NumericID = "
                                 "? AND ") +
                         (probe ? "Probe2ID" : "Probe1ID") + " = P.NumericID",
                     {std::atol(r.kivId.c_str())}, rows)) {
    Push();
    return;
  }
  for (const TextRow& row : rows) {
    // The page reuses the gene page's boxes under other captions: the tissue source goes to the
    // description, the generation date to the accession box. probeId_ is kept for MoreInfo.
    probeId_ = row[0], label_ = row[3], description_ = row[4], accession_ = DateText(row[5]), notes_ = row[6];
    gene_ = row[1] + " / " + row[2];
  }
  Push();
}

// Combines up to four reads: the well's validation status, the gene's sequence id, the sequence
// text and the default link. The gene name comes from the record. Without a plate id the direction
// list is disabled and the first three are skipped.
void QuickInfo::ShowPlateWell(const SQuickInfo& r) {
  record_ = r;
  SetImages(r);
  SelectPage(4);
  plateWell_ = PlateWellText(r);
  gene_ = r.geneName;
  OwnConnection c;
  if (!c.IsOpen()) {
    Push();
    return;
  }
  bool found = false;
  std::string linkId;
  std::vector<TextRow> rows;
  if (!r.plateId.empty()) {
    EnableItem(kDirection, true);
    std::string row, column;
    SplitPosition(r.wellPosition, row, column);
    const long plate = std::atol(r.plateId.c_str());
    // The plate id is bound twice, for the validation rows and for the inner query that turns row
    // and column into the well's id. The values must stay in the order of the question marks.
    if (!ReadBoundRows(c.Db(),
                       "SELECT ValidationStatus.Name, ValidationStatus.NumericID FROM &1.tblWellValidation "
                       "WellValidation, &1.tblValidationStatus ValidationStatus WHERE PlateID = ? AND "
                       "WellValidation.StatusID = ValidationStatus.NumericID AND WellID = (SELECT WellID from "
                       "&1.tblWell WHERE PlateID = ? AND PlateRow = ? AND PlateCol = ?)",
                       {plate, plate, row, std::atol(column.c_str())}, rows)) {
      Push();
      return;
    }
    if (!rows.empty()) {
      description_ = rows[0][0];
      statusId_ = rows[0][1];
      found = true;
    }
    // The result is not needed here: after a failure sequenceId_ is empty, and the next test then
    // skips the sequence.
    GetSequenceID(r.geneId);
    notes_.clear();
    if (!sequenceId_.empty() && statusId_ == "2") notes_ = ConstructSequence();
  } else {
    EnableItem(kDirection, false);
    description_.clear();
    notes_.clear();
  }
  if (!r.geneId.empty()) {
    if (!ReadBoundRows(c.Db(), "SELECT DefaultLinkID from &1.tblGene WHERE NumericID = ?",
                       {std::atol(r.geneId.c_str())}, rows)) {
      Push();
      return;
    }
    if (!rows.empty()) linkId = rows[0][0];
  } else {
    gene_ = "No Gene Assigned";
  }
  SelectLink(linkId);
  // Without a validation row neither the status nor a sequence is shown, whatever was read above.
  if (!found) description_.clear(), notes_.clear();
  Push();
}

// The page comes from the tab control, not from a member. Without a selected tab nothing happens,
// and the record is not kept either.
void QuickInfo::Refresh(const SQuickInfo& r) {
  switch (GetCurSel(kTabs)) {
    case 0:
      ShowElement(r);
      break;
    case 1:
      ShowGene(r);
      break;
    case 2:
      ShowProbe(r, 0);
      break;
    case 3:
      ShowProbe(r, 1);
      break;
    case 4:
      ShowPlateWell(r);
      break;
    default:
      break;
  }
}

// Reads just the sequence of the other direction for the record held. The remaining boxes keep
// their texts, because Push writes their unchanged members again.
void QuickInfo::DirectionChosen() {
  direction_ = std::max(GetCurSel(kDirection), 0);
  GetSequenceID(record_.geneId);
  notes_.clear();
  if (!sequenceId_.empty() && statusId_ == "2") notes_ = ConstructSequence();
  Push();
}

// The result tells whether the lookup ran without an error, not whether a sequence exists; an
// empty sequenceId_ tells that. A missing gene is therefore a success.
bool QuickInfo::GetSequenceID(const std::string& geneId) {
  // An empty gene keeps no sequence of the record shown before.
  sequenceId_.clear();
  if (geneId.empty()) return true;
  OwnConnection c;
  if (!c.IsOpen()) return false;
  std::vector<TextRow> rows;
  std::string error;
  if (!ReadBoundRows(c.Db(),
                     "SELECT SequenceID FROM &1.tblSequenceHit SequenceHit WHERE SequenceHit.Type = ? AND "
                     "SequenceHit.GeneID = ?",
                     {static_cast<long>(direction_), std::atol(geneId.c_str())}, rows, {}, &error)) {
    shared::Error("QuickInfo::GetSequenceID()\n" + error);
    return false;
  }
  if (!rows.empty()) sequenceId_ = rows[0][0];
  return true;
}

// Needs sequenceId_ from GetSequenceID. The text is stored in pieces that are joined without a
// separator, "ACG" and "TTA" to "ACGTTA", so the order by StringIndex is essential.
std::string QuickInfo::ConstructSequence() {
  OwnConnection c;
  if (!c.IsOpen()) return {};
  std::vector<TextRow> rows;
  std::string error;
  if (!ReadBoundRows(c.Db(),
                     "SELECT SequenceID, StringIndex, StringText FROM &1.tblSeqString WHERE SequenceID = ? ORDER BY "
                     "StringIndex",
                     {std::atol(sequenceId_.c_str())}, rows, "KIVSequence", &error)) {
    shared::Error("QuickInfo::ConstructSequence()\n" + error);
    return {};
  }
  std::string sequence;
  for (const TextRow& row : rows) sequence += row[2];
  return sequence;
}

ui::CSSDBCombo* QuickInfo::LinkCombo() const {
  return ItemAs<ui::CSSDBCombo>(kLinks);
}

// Fills the combo and links_ side by side. SelectLink and ChosenLinkUrl use a row number of one as
// an index into the other, so both must keep the same rows in the same order.
void QuickInfo::FillLinkList() {
  links_.clear();
  ui::CSSDBCombo* combo = LinkCombo();
  if (!combo) return;
  // The columns are made once; a second filling finds them and replaces the rows alone.
  if (combo->GetCols() == 0) {
    combo->SetDataMode(ui::CSSDataWidget::AddItemMode);
    for (const char* caption : {"ID", "LinkType", "LinkName"})
      combo->GetColumns().Add(combo->GetCols()).SetCaption(caption);
    combo->SetDataFieldList("Column 2");
  }
  while (combo->GetRows() > 0) combo->RemoveItem(0);
  OwnConnection c;
  if (!c.IsOpen()) return;
  std::vector<TextRow> rows;
  ReadTextRows(c.Db(),
               "SELECT ExternalDB.NumericID, ExtDBLinkTypes.Name, ExternalDB.Name FROM &1.tblExternalDB ExternalDB, "
               "&1.tblExtDBLinkTypes ExtDBLinkTypes  WHERE ExternalDB.LinkTypeID = ExtDBLinkTypes.NumericID ORDER BY "
               "ExtDBLinkTypes.Name, ExternalDB.Name",
               rows, "KIVconfig");
  for (TextRow& row : rows) {
    // Makes sure that the three columns used below exist, even if a row came back shorter. The row
    // is added to the combo before it is moved into links_.
    row.resize(3);
    combo->AddItem(row[0] + "\t" + row[1] + "\t" + row[2]);
    links_.push_back(std::move(row));
  }
}

// An id that is empty or not in the list selects the first link: with ids 4, 9 and 12, "9" gives
// row 1 and "7" gives row 0.
void QuickInfo::SelectLink(const std::string& id) {
  int at = 0;
  for (std::size_t i = 0; i < links_.size(); ++i)
    if (!links_[i].empty() && links_[i][0] == id) at = static_cast<int>(i);
  if (ui::CSSDBCombo* combo = LinkCombo(); combo && !links_.empty()) combo->SetBookmark(combo->AddItemBookmark(at));
}

std::string QuickInfo::ChosenLinkUrl() {
  ui::CSSDBCombo* combo = LinkCombo();
  const QVariant current = combo ? combo->GetBookmark() : QVariant();
  // A bookmark that is not null implies a combo, so the pointer is used only where it exists.
  // Without a selection the index is -1 and the link id becomes 0.
  const int at = current.isNull() ? -1 : static_cast<int>(combo->AddItemRowIndex(current));
  const long linkId = at >= 0 && at < static_cast<int>(links_.size()) ? std::atol(links_[static_cast<std::size_t>(at)][0].c_str()) : 0;
  std::string url;
  GetWebLinkURL(std::atol(record_.geneId.c_str()), linkId, url);
  return url;
}

void QuickInfo::OpenWeb() { BrowseWeb(ChosenLinkUrl().c_str()); }

// The layout kind decides which dialog opens and which id it gets. The element page has no such
// object, and a dialog that is not registered is passed over.
void QuickInfo::MoreInfo() {
  const ObjectDialogs& dialogs = PanelryDialogs();
  switch (kind_) {
    case kGenePage:
      if (dialogs.genes) dialogs.genes(record_.geneId.c_str(), nullptr);
      break;
    case kProbePage:
      if (dialogs.probes) dialogs.probes(probeId_.c_str(), nullptr);
      break;
    case kPlateWellPage:
      if (dialogs.plates) dialogs.plates(record_.plateId.c_str(), nullptr);
      break;
    default:
      break;
  }
}

// Makes the window if there is none, or if the held object has lost its window, since closing
// leaves the object with its owner. The page counts for a new window only; an open one keeps its
// tab. The caller learns through the optional flag whether it was made.
QuickInfo& EnsureQuickInfo(std::unique_ptr<QuickInfo>& held, int page, bool* created) {
  const bool make = !held || !held->IsWindow();
  if (held && !held->IsWindow()) held.reset();
  if (!held) {
    held = std::make_unique<QuickInfo>();
    held->CreateOnTab(page, nullptr);
  }
  if (created) *created = make;
  held->show();
  return *held;
}

}  // namespace image
