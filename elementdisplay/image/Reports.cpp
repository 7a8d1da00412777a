/*
 * Builds the reports dialog and carries out the choice made in it. Three choices close the dialog
 * before doing their work, while the location map opens with it still up. The graph and the export
 * take their query from the library's shared pending query, but the location map uses the copy
 * handed to the constructor, so the two can differ if the pending query changes meanwhile. The
 * export runs in stages, a file chooser, then the options dialog, then the writing, and cancelling
 * either stage ends it.
 */
#include "elementdisplay/image/Reports.h"

#include "common/Shared.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Export.h"
#include "elementdisplay/image/Library.h"
#include "platform/core/Exports.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"

namespace image {

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// The rows are 24 units apart (20, 44, 68, 92), with each description 3 units below its button's
// top. Descriptions end at 75 + 130 = 205, inside the group box's right edge at 209.
ui::DialogTemplate ReportsTemplate() {
  using R = CElementReportsDlg;
  // Wide enough for the longest description beside its button.
  return ui::DialogTemplate{"Element Display Reports",
                            216,
                            149,
                            {{ui::IDC_STATIC, ControlKind::GroupBox, "Report Types", 0, 0, {7, 7, 202, 112}},
                             {R::kPrint, ControlKind::PushButton, "&Print", 0, 0, {17, 20, 50, 14}},
                             {ui::IDC_STATIC, ControlKind::Label, "Print Element Report", 0, 0, {75, 23, 130, 8}},
                             {R::kGraph, ControlKind::PushButton, "&Graph", 0, 0, {17, 44, 50, 14}},
                             {ui::IDC_STATIC, ControlKind::Label, "View and Print Expression Graphs", 0, 0,
                              {75, 47, 130, 8}},
                             {R::kExport, ControlKind::PushButton, "&Export", 0, 0, {17, 68, 50, 14}},
                             {ui::IDC_STATIC, ControlKind::Label, "Generate Tab-Delimited Export File", 0, 0,
                              {75, 71, 130, 8}},
                             {R::kLocation, ControlKind::PushButton, "&Location", 0, 0, {17, 92, 50, 14}},
                             {ui::IDC_STATIC, ControlKind::Label, "View element locations", 0, 0, {75, 95, 130, 8}},
                             {platform::IDOK, ControlKind::DefaultButton, "&Close", 0, 0, {83, 127, 50, 14}}}};
}

ui::DialogTemplate DataExportTemplate() {
  using D = CDataExportDlg;
  // The two buttons are centred as a pair: 40 units lie left of OK, and 186 - (96 + 50) = 40 right
  // of Cancel.
  return ui::DialogTemplate{"Data Export",
                            186,
                            103,
                            {{ui::IDC_STATIC, ControlKind::GroupBox, "Output Options", 0, 0, {7, 7, 172, 62}},
                             {D::kCatalog, ControlKind::CheckBox, "Include Array Catalog Header", 0, 0, {15, 20, 155, 10}},
                             {D::kAnnotate, ControlKind::CheckBox, "Annotate Rejected Expression with \"?\"", 0, 0,
                              {15, 35, 155, 10}},
                             {D::kDisplaySort, ControlKind::CheckBox, "Use Element Display Sort Criteria", 0, 0,
                              {15, 50, 155, 10}},
                             {platform::IDOK, ControlKind::DefaultButton, "OK", 0, 0, {40, 80, 50, 14}},
                             {platform::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, {96, 80, 50, 14}}}};
}

}  // namespace

// Keeps its own copy of the displayed query, so later changes to the caller's object don't reach
// the location map.
CElementReportsDlg::CElementReportsDlg(std::string slideId, std::string slideBarcode, const PendingQuery& displayed,
                                       QWidget* parent)
    : ui::Dialog(ReportsTemplate(), parent),
      slideId_(std::move(slideId)),
      slideBarcode_(std::move(slideBarcode)),
      displayed_(displayed) {
  OnCommand(kPrint, [this] { Print(); });
  OnCommand(kGraph, [this] { Graph(); });
  OnCommand(kExport, [this] { Export(); });
  OnCommand(kLocation, [this] { Location(); });
  SetHelpContext(kReportsHelpTopic, &HelpFilePath);
}

// The flags are read once here, so they must be set before the dialog is shown. Bit 8 turns
// graphing off whatever the other bits say: flags of 9 disable the button although bit 1 is also
// set.
bool CElementReportsDlg::OnInitDialog() {
  if (displayFlags_ & 8) EnableItem(kGraph, false);
  return true;
}

std::string CElementReportsDlg::ProposedFileName() const {
  return slideBarcode_.empty() ? "*.txt" : slideBarcode_ + ".txt";
}

// The balanced value goes to the host as it was last set, or 0 if it never was.
void CElementReportsDlg::Print() {
  EndDialog(platform::IDOK);
  RaiseHostCallback(5, balanced_);
}

// Everything that can fail while loading the library is checked before the dialog closes, so after
// an error message the user can still pick another report.
void CElementReportsDlg::Graph() {
  platform::HMODULE plotwell = platform::LoadLibrary("Plotwell");
  if (!plotwell) {
    shared::Error("Could not load Plotwell.dll", "");
    return;
  }
  using Initialize = int(const char*, const char*, const char*, const char*, const char*, const char*, long, long);
  using Optimize = int(long, long);
  using Show = int();
  auto* initialize = platform::GetProcAddressAs<Initialize>(plotwell, "InitializeGraphDisplay");
  auto* show = platform::GetProcAddressAs<Show>(plotwell, "ShowGraphDisplay");
  auto* optimize = platform::GetProcAddressAs<Optimize>(plotwell, "OptimizeGraphQuery");
  if (!initialize || !show || !optimize) {
    shared::Error("Could not find function in Plotwell.dll", "");
    platform::FreeLibrary(plotwell);
    return;
  }
  EndDialog(platform::IDOK);
  const PendingQuery& pending = ThePendingQuery();
  // Bit 1 of the display flags selects mode 5, otherwise mode 1; flags of 3 give 5, flags of 2
  // give 1. Both library calls below must receive the same mode.
  const long mode = (displayFlags_ & 1) ? 5 : 1;
  const Login& login = TheLogin();
  const std::string condition = pending.condition + pending.filter;
  initialize(login.dataSource.c_str(), login.databases.c_str(), login.user.c_str(), login.password.c_str(),
             login.dataPath.c_str(), condition.c_str(), mode, pending.groupId);
  optimize(pending.tableMask, mode);
  show();
  // Released only after the last call, since the three function pointers point into the library.
  platform::FreeLibrary(plotwell);
}

// The shared export path holds the default folder until a file is chosen, then the full file name.
// Cancelling the chooser leaves the folder there; cancelling the options leaves the chosen name,
// with nothing written.
void CElementReportsDlg::Export() {
  EndDialog(platform::IDOK);
  PendingQuery& pending = ThePendingQuery();
  pending.exportPath = TheLogin().dataPath + "\\Export\\";
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.title = "Generate Report File";
  request.filter = "Export Report File (*.txt)|*.txt|All Files (*.*)|*.*||";
  request.defaultExtension = ".txt";
  request.fileName = ProposedFileName();
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT | platform::OFN_NOCHANGEDIR;
  // The chooser is given the folder in this machine's form: a Windows-form
  // path names no folder here, and the chooser would start in the working
  // folder instead.
  request.initialFolder = platform::MapPath(pending.exportPath).string();
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  pending.exportPath = path;
  CDataExportDlg options;
  if (options.DoModal() != platform::IDOK) return;
  ExportElements(options.includeCatalog, options.annotate, options.displaySort);
}

void CElementReportsDlg::Location() {
  // A space is added only between the first two parts, so the condition must bring its own leading
  // space or keyword.
  const std::string tail = displayed_.from + " " + displayed_.where + displayed_.condition;
  LocationDialog(tail.c_str(), nullptr);
}

CDataExportDlg::CDataExportDlg() : ui::Dialog(DataExportTemplate(), nullptr) {}

// The boxes are copied into the fields before the dialog ends, because the export reads the fields
// after DoModal returns. Cancel doesn't come through here, so the fields then keep their zeros.
void CDataExportDlg::OnOK() {
  includeCatalog = IsItemChecked(kCatalog);
  annotate = IsItemChecked(kAnnotate);
  displaySort = IsItemChecked(kDisplaySort);
  EndDialog(platform::IDOK);
}

}  // namespace image
