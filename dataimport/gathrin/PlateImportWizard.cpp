// The Plate Import Wizard: the import method, then the plate import file
// and the policy for clones that have no gene yet.

#include <filesystem>
#include <system_error>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/WindowMessages.h"

namespace gathrin {

namespace ui = platform::ui;

namespace {

const ui::DialogTemplate kMethodTemplate{
    "Plate Import Wizard - Step 1",
    0,
    0,
    {{CPlateImportMethodDlg::kGroup, ui::ControlKind::GroupBox, "Select Import Method "},
     {CPlateImportMethodDlg::kInstruction, ui::ControlKind::Label,
      "Please select a method for importing plate gene\nassingments from the choices given below.  ", 0,
      CPlateImportMethodDlg::kGroup},
     {CPlateImportMethodDlg::kPlateImportWizard, ui::ControlKind::RadioButton, "Import using the Plate Import Wizard.",
      ui::Group, CPlateImportMethodDlg::kGroup},
     {CPlateImportMethodDlg::kGeneFile, ui::ControlKind::RadioButton, "Import using Arrabel 2.3 (*.gen) file format.",
      0, CPlateImportMethodDlg::kGroup},
     {platform::IDOK, ui::ControlKind::DefaultButton, "&Next >"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel"}}};

const ui::DialogTemplate kFileTemplate{
    "Plate Import Wizard - Step 2",
    0,
    0,
    {{ui::IDC_STATIC, ui::ControlKind::Label, "Plate Import File"},
     {CPlateImportFileDlg::kPath, ui::ControlKind::ReadOnlyEdit, ""},
     {CPlateImportFileDlg::kBrowse, ui::ControlKind::PushButton, "Browse..."},
     {CPlateImportFileDlg::kCreateNewGenes, ui::ControlKind::PushButton, "&Create New Genes", ui::Disabled},
     {CPlateImportFileDlg::kSkipNewGenes, ui::ControlKind::PushButton, "&Skip New Genes", ui::Disabled},
     {CPlateImportFileDlg::kCancelButton, ui::ControlKind::PushButton, "&Cancel"}}};

}  // namespace

// --- Step 1

CPlateImportMethodDlg::CPlateImportMethodDlg() : ui::Dialog(kMethodTemplate, nullptr) {
  OnCommand(kPlateImportWizard, [this] { SetItemText(platform::IDOK, "&Next >"); });
  OnCommand(kGeneFile, [this] { SetItemText(platform::IDOK, "&Finish"); });
  SetHelpContext(kHelpContext, &HelpFile);
}

bool CPlateImportMethodDlg::OnInitDialog() {
  CheckRadioButton(kPlateImportWizard, kGeneFile, kPlateImportWizard);
  SetItemText(platform::IDOK, "&Next >");
  std::error_code error;
  const auto folder = platform::MapPath(ImportDirectory());
  if (!std::filesystem::exists(folder, error)) std::filesystem::create_directories(folder, error);
  return ui::Dialog::OnInitDialog();
}

void CPlateImportMethodDlg::OnOK() {
  switch (GetCheckedRadioButton(kPlateImportWizard, kGeneFile)) {
    case kPlateImportWizard:
      EndDialog(kResultPlateImportFile);
      break;
    case kGeneFile:
      EndDialog(kResultGeneFile);
      break;
    default:
      EndDialog(0);
  }
}

// --- Step 2

CPlateImportFileDlg::CPlateImportFileDlg(const DBInfo* info) : ui::Dialog(kFileTemplate, nullptr), info_(info) {
  OnCommand(kBrowse, [this] { OnBrowse(); });
  OnCommand(kCreateNewGenes, [this] { RunImport(CPlateGeneImport::kCreateNewGenes); });
  OnCommand(kSkipNewGenes, [this] { RunImport(CPlateGeneImport::kSkipNewGenes); });
  OnCommand(kCancelButton, [this] { EndDialog(0); });
  SetHelpContext(kHelpContext, &HelpFile);
}

void CPlateImportFileDlg::OnCancel() {
  EndDialog(0);
}

void CPlateImportFileDlg::OnBrowse() {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Select Plate Import File";
  request.filter =
      "Plate Import Data Files (*.plt)|*.plt|Text Files - Tab delimited (*.txt)|*.txt|All Files (*.*)|*.*||";
  request.defaultExtension = "plt";
  request.fileName = "*.plt";
  request.initialFolder = platform::MapPath(ImportDirectory()).string();
  request.flags = platform::OFN_HIDEREADONLY;
  std::string chosen;
  const bool ok = platform::ShowFileDialog(request, &chosen);
  path_ = ok ? chosen : std::string();
  SetItemText(kPath, path_);
  EnableItem(kCreateNewGenes, ok);
  EnableItem(kSkipNewGenes, ok);
}

void CPlateImportFileDlg::RunImport(int policy) {
  policy_ = policy;
  if (QWidget* owner = parentWidget()) owner->activateWindow();
  hide();
  int result = 0;
  {
    CPlateGeneImport import(info_, path_, policy_);
    result = import.Run();
  }
  show();
  activateWindow();
  EndDialog(result == 1 ? 1 : 0);
}

int RunPlateImportWizard(const DBInfo* info) {
  return Guarded(0, [&]() -> int {
    int method = 0;
    {
      CPlateImportMethodDlg step1;
      method = step1.DoModal();
    }
    if (method == CPlateImportMethodDlg::kResultPlateImportFile) {
      CPlateImportFileDlg step2(info);
      step2.DoModal();
      return 1;
    }
    if (method == CPlateImportMethodDlg::kResultGeneFile) {
      ImportGenFilePlates(info);
      return 1;
    }
    return 0;
  });
}

}  // namespace gathrin
