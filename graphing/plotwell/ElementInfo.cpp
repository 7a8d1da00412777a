// The "Element Information" window of one element of the graph: its values,
// the two channel pictures cut from the slide's analysis file, the host's
// element graphic, the gene's groups and its web links.

#include <QComboBox>
#include <QPainter>
#include <filesystem>
#include <memory>

#include "analysislib/Spotline.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "graphing/plotwell/GraphDlg.h"
#include "graphing/plotwell/Library.h"
#include "graphing/plotwell/Rules.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace plotwell {
namespace {

using platform::ui::ControlKind;

// Each id ties a template entry to the code that fills or reads that control, so an id must be
// unique among these. IDC_INFO_WEB takes 2, the dialog's cancel id, which is why the class below
// handles closing itself.
enum : int {
  IDC_INFO_KIV = 1009,
  IDC_INFO_LOCATION = 1010,
  IDC_INFO_PLATE = 1011,
  IDC_INFO_WELL = 1013,
  IDC_INFO_PROBE1 = 1002,
  IDC_INFO_PROBE2 = 1003,
  IDC_INFO_PICTURE1 = 1000,
  IDC_INFO_PICTURE2 = 1001,
  IDC_INFO_GRAPHIC = 1020,
  IDC_INFO_RAWBAL = 1093,
  IDC_INFO_SIGNAL1 = 1014,
  IDC_INFO_SIGNAL2 = 1017,
  IDC_INFO_STB1 = 1015,
  IDC_INFO_STB2 = 1018,
  IDC_INFO_AREA1 = 1016,
  IDC_INFO_AREA2 = 1019,
  IDC_INFO_DELABEL = 1094,
  IDC_INFO_DE = 1021,
  IDC_INFO_GENE = 1027,
  IDC_INFO_GROUPS = 1004,
  IDC_INFO_ADD = 1008,
  IDC_INFO_REMOVE = 1022,
  IDC_INFO_LINKS = 1041,
  IDC_INFO_WEB = 2,
  IDC_INFO_STATUS = 1026,
};

constexpr const char* kPictureClass = "PlotwellElementPicture";
// Size of each channel's picture buffer. The same number goes to GetElementDIBs as the size of
// both buffers, so allocation and argument must change together.
constexpr int kPictureBytes = 4000;

// A picture frame: the element picture scaled into it (the drawing stays
// until it is drawn again at a new size), or the host's element graphic,
// drawn into it at each paint.
class PictureFrame : public QWidget {
 public:
  explicit PictureFrame(QWidget* parent) : QWidget(parent) {}
  // Bytes of the device-independent bitmap. They are kept after the first drawing because each
  // resize scales from them again; empty means that there is no picture.
  std::vector<std::uint8_t> picture;
  // Set only on the graphic frame; when empty, a paint draws just the border.
  std::function<void(PictureFrame*)> host;
  // Does nothing while no picture is loaded, so the show and resize events may come before
  // OnInitDialog has filled the frame.
  void ShowPicture() {
    if (!picture.empty()) spotline::ScaleDIBToWindow(picture.data(), this);
  }

 protected:
  void showEvent(QShowEvent*) override { ShowPicture(); }
  void resizeEvent(QResizeEvent*) override { ShowPicture(); }
  void paintEvent(QPaintEvent*) override {
    // The host draws first, so that the black border lies on top of whatever it paints. The
    // rectangle is one pixel smaller on the right and bottom because drawRect with a one-pixel pen
    // reaches one past its width and height.
    if (host) host(this);
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// Built once, on the first call, and shared by every later window. The picture class is registered
// inside the same initializer, so it is known before any dialog made from this template creates
// its controls.
const platform::ui::DialogTemplate& InfoTemplate() {
  static const platform::ui::DialogTemplate t = [] {
    platform::ui::RegisterControlClass(kPictureClass, [](const platform::ui::DialogControl&, QWidget* parent) {
      return new PictureFrame(parent);
    });
    using U = platform::ui::DialogUnits;
    // Fixed captions share the id -1, since no code addresses them.
    auto label = [](const char* text, U place) {
      return platform::ui::DialogControl(-1, ControlKind::Label, text, 0, 0, place);
    };
    auto control = [](int id, ControlKind kind, U place, const char* text = "") {
      return platform::ui::DialogControl(id, kind, text, 0, 0, place);
    };
    auto picture = [](int id, U place) {
      return platform::ui::DialogControl(id, ControlKind::Custom, "", 0, 0, place, kPictureClass);
    };
    return platform::ui::DialogTemplate{
        "Element Information",
        262,
        222,
        {
            label("KIV Barcode", {7, 7, 50, 8}),
            control(IDC_INFO_KIV, ControlKind::Label, {60, 7, 65, 8}),
            label("KIV Element", {132, 7, 45, 8}),
            control(IDC_INFO_LOCATION, ControlKind::Label, {182, 7, 60, 8}),
            label("Plate Barcode", {7, 19, 50, 8}),
            control(IDC_INFO_PLATE, ControlKind::Label, {60, 19, 65, 8}),
            label("Well Location", {132, 19, 48, 8}),
            control(IDC_INFO_WELL, ControlKind::Label, {182, 19, 60, 8}),
            label("Cy3 Probe", {7, 33, 45, 8}),
            control(IDC_INFO_PROBE1, ControlKind::ReadOnlyEdit, {60, 31, 120, 12}),
            label("Cy5 Probe", {7, 47, 45, 8}),
            control(IDC_INFO_PROBE2, ControlKind::ReadOnlyEdit, {60, 45, 120, 12}),
            picture(IDC_INFO_PICTURE1, {7, 62, 56, 56}),
            picture(IDC_INFO_PICTURE2, {67, 62, 56, 56}),
            picture(IDC_INFO_GRAPHIC, {7, 122, 116, 28}),
            control(IDC_INFO_RAWBAL, ControlKind::Label, {132, 64, 25, 8}, "Raw"),
            label("Cy3", {172, 64, 35, 8}),
            label("Cy5", {212, 64, 35, 8}),
            label("Signal", {132, 76, 35, 8}),
            control(IDC_INFO_SIGNAL1, ControlKind::Label, {172, 76, 35, 8}),
            control(IDC_INFO_SIGNAL2, ControlKind::Label, {212, 76, 35, 8}),
            label("S/B", {132, 88, 35, 8}),
            control(IDC_INFO_STB1, ControlKind::Label, {172, 88, 35, 8}),
            control(IDC_INFO_STB2, ControlKind::Label, {212, 88, 35, 8}),
            label("A%", {132, 100, 35, 8}),
            control(IDC_INFO_AREA1, ControlKind::Label, {172, 100, 35, 8}),
            control(IDC_INFO_AREA2, ControlKind::Label, {212, 100, 35, 8}),
            control(IDC_INFO_DELABEL, ControlKind::Label, {132, 116, 110, 8}, "Differential Expression"),
            control(IDC_INFO_DE, ControlKind::Label, {132, 128, 60, 8}),
            label("Gene", {7, 158, 45, 8}),
            control(IDC_INFO_GENE, ControlKind::ReadOnlyEdit, {60, 156, 190, 12}),
            label("Gene Groups", {7, 174, 50, 8}),
            control(IDC_INFO_GROUPS, ControlKind::DropDownList, {60, 172, 100, 12}),
            control(IDC_INFO_ADD, ControlKind::PushButton, {166, 171, 40, 14}, "&Add"),
            control(IDC_INFO_REMOVE, ControlKind::PushButton, {210, 171, 40, 14}, "&Remove"),
            label("Web Links", {7, 190, 50, 8}),
            control(IDC_INFO_LINKS, ControlKind::DropDownList, {60, 188, 100, 12}),
            control(IDC_INFO_WEB, ControlKind::PushButton, {166, 187, 40, 14}, "&Web"),
            control(platform::IDOK, ControlKind::DefaultButton, {210, 203, 40, 14}, "&Close"),
            control(IDC_INFO_STATUS, ControlKind::Label, {7, 206, 195, 8}),
        }};
  }();
  return t;
}

// One element's row with its probe and gene names, all as text from the database. A string stays
// empty when its query found no row, and the window relies on that: an empty geneId means no gene,
// an empty Cy5 signal shows as "n/a".
struct ElementValues {
  std::string slideId, location, kivBarcode, plateBarcode, wellId, p1Signal, p1Stb, p1Coverage, p2Signal,
      p2CalibSignal, p2Stb, p2Coverage, diffExpr, calibDiffExpr, plateRow, plateCol, geneId;
  std::string probe1, probe2, geneName, defaultLink;
};

}  // namespace

// Modal window over values that were read before it was made. It takes its own copy of the values
// and the path but keeps a reference to the graph, which is also its parent and must outlive it.
// Results go back through groupsChanged, which the caller reads after DoModal.
class CElementInfoDlg : public platform::ui::Dialog {
 public:
  CElementInfoDlg(CGraphDlg& graph, const ElementValues& v, const std::string& parPath)
      : Dialog(InfoTemplate(), &graph), graph_(graph), v_(v), parPath_(parPath) {
    // atol gives 0 for an empty string, so an element without a gene and a gene id of 0 both
    // become 0, the value that Add, Remove and Web test for.
    geneId_ = std::atol(v.geneId.c_str());
    OnCommand(IDC_INFO_ADD, [this] { Add(); });
    OnCommand(IDC_INFO_REMOVE, [this] { Remove(); });
    OnCommand(IDC_INFO_WEB, [this] { Web(); });
    // Web has the cancel id, but the close box ends the window as Close does.
    OnMessage(platform::ui::WM_CLOSE, [this](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
      CloseWindow();
      return 0;
    });
  }
  // Becomes true only when a gene was really added or removed, so that opening the window or a
  // failed attempt costs the graph no rebuild of its marks.
  bool groupsChanged = false;
  // Index in the group list at the time of closing; -1 until CloseWindow sets it.
  int selectedGroup = -1;

  // Esc as well.
  void reject() override { CloseWindow(); }

 protected:
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    platform::WaitCursor wait;
    // Decides between raw and balanced figures for the whole window. Only the Cy5 signal and the
    // differential expression have a balanced form here; the Cy3 signal is the same in both. With
    // P2Signal 500 and P2CalibSignal 620, a balanced graph shows 620 under "Bal", any other 500
    // under "Raw".
    const bool balanced = graph_.Balanced();
    SetItemText(IDC_INFO_KIV, shared::TrimRight(v_.kivBarcode));
    SetItemText(IDC_INFO_LOCATION, v_.location);
    SetItemText(IDC_INFO_PLATE, shared::TrimRight(v_.plateBarcode));
    SetItemText(IDC_INFO_WELL, shared::TrimRight(v_.plateRow) + ":" + shared::TrimRight(v_.plateCol));
    SetItemText(IDC_INFO_PROBE1, v_.probe1);
    SetItemText(IDC_INFO_PROBE2, v_.probe2);
    SetItemText(IDC_INFO_GENE, v_.geneName);
    SetItemText(IDC_INFO_SIGNAL1, v_.p1Signal);
    const std::string c5 = balanced ? v_.p2CalibSignal : v_.p2Signal;
    SetItemText(IDC_INFO_SIGNAL2, c5.empty() ? "n/a" : c5);
    SetItemText(IDC_INFO_STB1, RatioTenthsText(v_.p1Stb));
    SetItemText(IDC_INFO_STB2, RatioTenthsText(v_.p2Stb));
    SetItemText(IDC_INFO_AREA1, CoverageText(v_.p1Coverage));
    SetItemText(IDC_INFO_AREA2, CoverageText(v_.p2Coverage));
    SetItemText(IDC_INFO_RAWBAL, balanced ? "Bal" : "Raw");
    SetItemText(IDC_INFO_DELABEL, balanced ? "Balanced Differential Expression" : "Differential Expression");
    SetItemText(IDC_INFO_DE, DiffExprText(balanced ? v_.calibDiffExpr : v_.diffExpr));

    // The "<new>" entry must stay first: Remove treats index 0 as no group. The list box and
    // groups_.entries must also keep the same order, because Add and Remove use the box's index
    // directly in entries.
    groups_.entries = {{"<new>", 0, kGeneGroup, -1, true}};
    GetGeneGroups(groups_);
    ShowGeneGroups(*ItemAs<QComboBox>(IDC_INFO_GROUPS), groups_, false);
    SetCurSel(IDC_INFO_GROUPS, 0);

    // The web links: link type and name, the link id kept as item data.
    std::string dataSource, user, password;
    // The links are read from the KIVConfig database with the login that ledgerin holds, not from
    // the databases chosen for the graph.
    ledgerin::GetConnectionAttributes(dataSource, user, password);
    links_.SetConnection(dataSource, user, password);
    if (links_.Open("KIVConfig",
                    "SELECT ExternalDB.NumericID, ExtDBLinkTypes.Name, ExternalDB.Name FROM &1.tblExternalDB "
                    "ExternalDB, &1.tblExtDBLinkTypes ExtDBLinkTypes WHERE ExternalDB.LinkTypeID = "
                    "ExtDBLinkTypes.NumericID ORDER BY ExtDBLinkTypes.Name, ExternalDB.Name")) {
      // Without a match for the gene's default link, the first link stays selected.
      int chosen = 0;
      for (int r = 0; r < links_.NumRows(); ++r) {
        const int index = AddString(IDC_INFO_LINKS, shared::TrimRight(links_.Get(r, 1)) + "  " +
                                                        shared::TrimRight(links_.Get(r, 2)));
        // The id is stored at the index that AddString returned, so Web gets the right link
        // whatever position the row took in the list.
        SetItemData(IDC_INFO_LINKS, index, links_.GetInt(r, 0));
        // Compared as text, which works only because DisplayElementInfo trims defaultLink first.
        if (links_.Get(r, 0) == v_.defaultLink) chosen = index;
      }
      SetCurSel(IDC_INFO_LINKS, chosen);
    }

    // The session is closed below on every path, whether or not the file could be selected or the
    // pictures were found.
    const int session = spotline::OpenParSession();
    int size = 0;
    if (spotline::SelectPar(session, parPath_, &size)) {
      std::vector<std::uint8_t> one(kPictureBytes), two(kPictureBytes);
      // Locations count from 1 in the database and elements from 0 in the analysis file: location
      // 1 asks for element 0.
      if (spotline::GetElementDIBs(session, std::atoi(v_.location.c_str()) - 1, 1, kPictureBytes, one.data(),
                                   two.data())) {
        // The bytes move into the frames, which need them for later resizes. The explicit
        // ShowPicture calls cover a frame that has already had its show event.
        Frame(IDC_INFO_PICTURE1)->picture = std::move(one);
        Frame(IDC_INFO_PICTURE2)->picture = std::move(two);
        Frame(IDC_INFO_PICTURE1)->ShowPicture();
        Frame(IDC_INFO_PICTURE2)->ShowPicture();
      }
    }
    spotline::CloseParSession(session);
    // Runs at each paint of the graphic frame. It reads the numbers back from the controls, so the
    // host draws the same raw or balanced values that the window shows.
    Frame(IDC_INFO_GRAPHIC)->host = [this](PictureFrame* frame) {
      // Looked up at each paint rather than kept, so a callback established or replaced while the
      // window is open takes effect at the next paint.
      GraphCallbackProc callback = HostCallback();
      if (!callback) return;
      ElementGraphicRecord record;
      // The cast drops any fraction: a signal of 1523.7 is handed over as 1523. The difference
      // keeps its fraction, as a float.
      record.channel1 = static_cast<std::int32_t>(shared::Val(ItemText(IDC_INFO_SIGNAL1)));
      record.channel2 = static_cast<std::int32_t>(shared::Val(ItemText(IDC_INFO_SIGNAL2)));
      record.difference = static_cast<float>(shared::Val(ItemText(IDC_INFO_DE)));
      record.window = frame;
      // The record lives on this stack frame, so its address is good only during the call.
      callback(1, &record);
    };
    return true;
  }

 private:
  // Gives null for an id whose control is not a PictureFrame. OnInitDialog uses the result
  // unchecked, so the three picture ids must keep kPictureClass in the template.
  PictureFrame* Frame(int id) const { return dynamic_cast<PictureFrame*>(Item(id)); }

  void Status(const std::string& text) { SetItemText(IDC_INFO_STATUS, text); }

  void CloseWindow() {
    // Read before the dialog ends, while the list still holds its selection. Esc and the close box
    // also end with IDOK, which the caller requires before it looks at groupsChanged.
    selectedGroup = GetCurSel(IDC_INFO_GROUPS);
    EndDialog(platform::IDOK);
  }

  void Add() {
    // Tested before a group is chosen or created, so that an element without a gene never leaves a
    // new, empty group behind.
    if (geneId_ == 0) {
      Status("No gene assigned to element.");
      return;
    }
    int sel = GetCurSel(IDC_INFO_GROUPS);
    // May create a group, and may change sel to the entry it chose. The list is therefore shown
    // again before sel is applied to it; an id of 0 or less means that no group came of it, and
    // Add ends without a message.
    const long id = SelectOrCreateGeneGroup(groups_, sel);
    ShowGeneGroups(*ItemAs<QComboBox>(IDC_INFO_GROUPS), groups_, false);
    if (id <= 0) return;
    SetCurSel(IDC_INFO_GROUPS, sel);
    // Checked after the selection because only then does sel name the final entry.
    if (!groups_.entries[static_cast<std::size_t>(sel)].owned) {
      Warn("Genes may only be added to groups that you own.");
      return;
    }
    const long ids[] = {geneId_};
    if (ledgerin::AddGenesToGroup(ids, 1, id) > 0) {
      Status("Gene added to the group.");
      groupsChanged = true;
    } else {
      Status("Gene is already in the group.");
    }
  }

  void Remove() {
    const int sel = GetCurSel(IDC_INFO_GROUPS);
    // Covers both no selection (-1) and the "<new>" entry (0).
    if (sel <= 0) return;
    const GeneGroupEntry& e = groups_.entries[static_cast<std::size_t>(sel)];
    if (!e.owned) {
      Warn("Genes may only be removed from groups that you own.");
      return;
    }
    if (geneId_ == 0) {
      Status("No gene is associated with element");
      return;
    }
    // A negative result is an error, a positive one means that the gene was removed, and 0 that it
    // was not in the group. Only a removal sets groupsChanged.
    const int removed = RemoveGenesFromGroup({geneId_}, e.id);
    if (removed < 0) {
      Warn("Error removing genes from gene group.");
    } else if (removed > 0) {
      Status("Gene removed from the group " + e.text);
      groupsChanged = true;
    } else {
      Status("Gene was not part of the group " + e.text);
    }
  }

  void Web() {
    if (geneId_ == 0) {
      Warn("No gene is associated with element.");
      return;
    }
    const int sel = GetCurSel(IDC_INFO_LINKS);
    // With no link selected, link id 0 is passed on.
    const long link = sel >= 0 ? GetItemData(IDC_INFO_LINKS, sel) : 0;
    std::string url;
    if (!ElementDisplay().GetWebLinkURL(geneId_, link, url)) {
      Warn(kNoElementDisplay);
      return;
    }
    ElementDisplay().BrowseWeb(url);
  }

  CGraphDlg& graph_;
  ElementValues v_;
  std::string parPath_;
  long geneId_ = 0;
  GeneGroupList groups_;
  hostrel::CDBQueryResults links_;
};

// Reads one graph row's element in up to three queries (element, probes, gene), then opens the
// window on the result. The row must be a valid index into both kiv_ and location_, which together
// identify the element. A failed query or an absent analysis file ends with a warning and no
// window.
void CGraphDlg::DisplayElementInfo(int row) {
  ElementValues v;
  v.slideId = std::to_string(kiv_[row]);
  v.location = std::to_string(location_[row]);
  shared::CDatabase db;
  if (!shared::OpenDb(db, GraphConnectString())) return;
  const std::string& databases = Settings().databases;
  auto failed = [&](shared::CRecordset& rs) {
    // The text is copied out before the recordset and the connection are closed.
    const std::string text = rs.LastException().m_strError;
    rs.Close();
    db.Close();
    Warn(Format("CGraphDlg::DisplayElementInfo(): %s", text.c_str()));
  };
  {
    shared::CRecordset rs(&db);
    const std::string sql =
        "SELECT KIV.Barcode, Plate.Barcode, Element.PlateIndex, Element.WellID, Element.P1Signal, Element.P1STB, "
        "Element.P1Coverage, Element.P2Signal, Element.P2CalibSignal, Element.P2STB, Element.P2Coverage, "
        "Element.DiffExpr, Element.CalibDiffExpr, Well.PlateRow, Well.PlateCol, Well.GeneID FROM &1.tblKIV KIV, "
        "&1.tblWell Well, &1.tblElement Element, &1.tblPlate Plate WHERE Element.KivID\t= " +
        v.slideId + " AND Element.Location\t= " + v.location +
        "AND Element.KivID\t\t= KIV.NumericID AND Element.PlateID\t= Well.PlateID AND Element.WellID\t\t= "
        "Well.WellID AND Element.PlateID    = Plate.NumericID";
    if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, databases))) return failed(rs);
    if (!rs.IsEOF()) {
      // The targets follow the order of the SELECT list, so a change to one needs the same change
      // to the other and to both counts of 16. Columns 2 (PlateIndex) and 3 (WellID) share a
      // target, and the later one, WellID, remains.
      std::string* fields[16] = {&v.kivBarcode, &v.plateBarcode,  &v.wellId,    &v.wellId,     &v.p1Signal,
                                 &v.p1Stb,      &v.p1Coverage,    &v.p2Signal,  &v.p2CalibSignal, &v.p2Stb,
                                 &v.p2Coverage, &v.diffExpr,      &v.calibDiffExpr, &v.plateRow, &v.plateCol,
                                 &v.geneId};
      for (short i = 0; i < 16; ++i) rs.GetFieldValue(i, *fields[i]);
    }
  }
  if (!v.slideId.empty()) {
    shared::CRecordset rs(&db);
    // Both probes are joined in one statement, so if either is missing there is no row and both
    // names stay empty.
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT P1.Name, P2.Name FROM &1.tblKIV KIV, &1.tblProbe P1, &1.tblProbe P2 WHERE "
                                   "KIV.NumericID = " +
                                       v.slideId + " AND P1.NumericID = KIV.Probe1ID AND P2.NumericID = KIV.Probe2ID",
                                   databases)))
      return failed(rs);
    if (!rs.IsEOF()) {
      rs.GetFieldValue(short{0}, v.probe1);
      rs.GetFieldValue(short{1}, v.probe2);
    }
  }
  // An empty id (no element row, for example) and "0" both mean no gene; the name and the default
  // link then stay empty.
  if (!v.geneId.empty() && v.geneId != "0") {
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT Name, DefaultLinkId FROM &1.tblGene Gene WHERE NumericID = " + v.geneId,
                                   databases)))
      return failed(rs);
    if (!rs.IsEOF()) {
      rs.GetFieldValue(short{0}, v.geneName);
      rs.GetFieldValue(short{1}, v.defaultLink);
      shared::Trim(v.geneName);
      shared::Trim(v.defaultLink);
    }
  }
  // Closed before the modal window opens, so that no connection is held for as long as the user
  // keeps it open.
  db.Close();
  // With the data root C:\Data and the barcode "K1" padded with blanks, this gives
  // C:\Data\Analysis\K1.par. MapPath turns it into a path of the running platform for the test,
  // while the warning shows the unmapped form.
  const std::string path = Settings().dataRoot + "\\Analysis\\" + shared::TrimRight(v.kivBarcode) + ".par";
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as absent.
  if (!std::filesystem::exists(platform::MapPath(path), ec)) {
    Warn(Format("The file %s does not exist", path.c_str()));
    return;
  }
  CElementInfoDlg window(*this, v, path);
  const int ended = window.DoModal();
  // The marks are rebuilt only if membership of a group changed and marking is enabled; otherwise
  // the graph stays as it was.
  if (ended == platform::IDOK && window.groupsChanged && enabled_.marking) RebuildMarks();
}

}  // namespace plotwell
