// The gene import wizard: import method, control file, data file, and the
// mapping of the data file's columns onto gene fields before the import.

#include <unistd.h>

#include <QPushButton>
#include <QStyle>

#include <filesystem>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Exports.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace ui = platform::ui;

namespace {

// Walks the user through a gene import as a chain of modal dialogs, each of which ends with a code
// that CGeneImportWizard::Run turns into the next step. The control file path, its new-or-existing
// flag and the data file path belong to the wizard; steps 2 and 3 write them through references,
// and step 4 works from the result. Step 1 can leave the chain early for the .gen import. The last
// dialog edits the ordered field list, saves it to the control file and then runs the import
// engine on it.
enum HelpContext : int { kHelpMethod = 83, kHelpControl = 84, kHelpData = 85, kHelpFields = 86 };

// File dialog filters are pairs of description and pattern separated by a bar, with a double bar
// closing the list. A new file type needs both halves of its pair.
const char* const kControlFilter = "Gene Import Control Files (*.gcf)|*.gcf||";
const char* const kDataFilter = "Tab delimited Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

// ui::Group on the first radio button starts the group that the second one joins. The button
// labelled Next is renamed at run time by the handlers set in the constructor.
const ui::DialogTemplate kMethodTemplate{
    "Gene Import Wizard - Step 1",
    0,
    0,
    {{CGeneImportMethodDlg::kUseWizard, ui::ControlKind::RadioButton, "Import using the Gene Import Wizard.",
      ui::Group},
     {CGeneImportMethodDlg::kUseGenFile, ui::ControlKind::RadioButton, "Import using Arrabel 2.3 (*.gen) file format."},
     {platform::IDOK, ui::ControlKind::DefaultButton, "&Next >"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel"}}};

const ui::DialogTemplate kControlTemplate{
    "Gene Import Wizard - Step 2",
    0,
    0,
    {{ui::IDC_STATIC, ui::ControlKind::Label,
      "A control file allows you to specify the order of fields in a data file.  You may now choose to create a new "
      "control file, or you may open an existing control file."},
     {CGeneImportControlDlg::kCreateNew, ui::ControlKind::RadioButton, "Create New Control File", ui::Group},
     {CGeneImportControlDlg::kOpenExisting, ui::ControlKind::RadioButton, "Open an Existing Control File"},
     {CGeneImportControlDlg::kBack, ui::ControlKind::PushButton, "< &Back"},
     {platform::IDOK, ui::ControlKind::DefaultButton, "&Next >"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel"}}};

// The prompt, the path and the note start empty because OnInitDialog and OnBrowse fill them in.
const ui::DialogTemplate kDataTemplate{"Gene Import Wizard - Step 3",
                                       0,
                                       0,
                                       {{CGeneImportDataDlg::kPrompt, ui::ControlKind::Label, ""},
                                        {ui::IDC_STATIC, ui::ControlKind::Label, "Source Data File:"},
                                        {CGeneImportDataDlg::kDataFile, ui::ControlKind::ReadOnlyEdit, ""},
                                        {CGeneImportDataDlg::kNote, ui::ControlKind::Label, ""},
                                        {CGeneImportDataDlg::kBrowse, ui::ControlKind::PushButton, "&Browse..."},
                                        {CGeneImportDataDlg::kBack, ui::ControlKind::PushButton, "< &Back"},
                                        {platform::IDOK, ui::ControlKind::DefaultButton, "&Next >"},
                                        {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel"}}};

using F = CGeneImportFieldsDlg;
// The trailing kFieldsGroup argument ties a control to the group box. The available list allows
// multiple selection because OnAdd takes several names at once, while the list of fields in the
// file is single selection because OnRemove and OnMove act on one current row.
const ui::DialogTemplate kFieldsTemplate{
    "Gene Import Wizard - Import Genes",
    0,
    0,
    {{F::kFieldsGroup, ui::ControlKind::GroupBox, "Control File:"},
     {ui::IDC_STATIC, ui::ControlKind::Label, "Control File", 0, F::kFieldsGroup},
     {F::kControlFile, ui::ControlKind::ReadOnlyEdit, "", 0, F::kFieldsGroup},
     {ui::IDC_STATIC, ui::ControlKind::Label, "Available Fields", 0, F::kFieldsGroup},
     {F::kAvailable, ui::ControlKind::ListBox, "", ui::MultiSelect, F::kFieldsGroup},
     {F::kAdd, ui::ControlKind::PushButton, ">>", 0, F::kFieldsGroup},
     {F::kRemove, ui::ControlKind::PushButton, "<<", 0, F::kFieldsGroup},
     {ui::IDC_STATIC, ui::ControlKind::Label, "Fields in Data File", 0, F::kFieldsGroup},
     {F::kInFile, ui::ControlKind::ListBox, "", 0, F::kFieldsGroup},
     {F::kUp, ui::ControlKind::PushButton, "^", 0, F::kFieldsGroup},
     {F::kDown, ui::ControlKind::PushButton, "V", 0, F::kFieldsGroup},
     {F::kAutoInsert, ui::ControlKind::CheckBox, "Auto Insert", 0, F::kFieldsGroup},
     {F::kMerge, ui::ControlKind::CheckBox, "Merge", 0, F::kFieldsGroup},
     {F::kReplace, ui::ControlKind::CheckBox, "Replace", 0, F::kFieldsGroup},
     {ui::IDC_STATIC, ui::ControlKind::Label, "Data File Location"},
     {F::kDataFile, ui::ControlKind::ReadOnlyEdit, ""},
     {F::kHeaders, ui::ControlKind::CheckBox, "Treat first row as column headers"},
     {F::kUpdate, ui::ControlKind::PushButton, "Update &Database"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "&Close"}}};

// Both kinds of slash count, so a path written in Windows style is also recognised as having a
// folder part.
bool HasSeparator(const std::string& path) {
  return path.find_first_of("\\/") != std::string::npos;
}

// Keeps the trailing separator so that a file name can be appended directly: "/imp/a.gcf" gives
// "/imp/", and a bare "a.gcf" gives an empty string.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// access() also fails for a file that does not exist, so a missing file counts as not writable
// here, just like a read-only one.
bool Writable(const std::string& path) {
  return ::access(platform::ResolvePath(path).c_str(), W_OK) == 0;
}

}  // namespace

// --- Step 1

CGeneImportMethodDlg::CGeneImportMethodDlg() : ui::Dialog(kMethodTemplate, nullptr) {
  // The handler reads the state of the .gen button instead of which button was clicked, so the
  // same lambda serves both. The label becomes Finish for the .gen choice because the wizard shows
  // no further step after it.
  auto rename = [this] { SetItemText(platform::IDOK, IsItemChecked(kUseGenFile) ? "&Finish" : "&Next >"); };
  OnCommand(kUseWizard, rename);
  OnCommand(kUseGenFile, rename);
  SetHelpContext(kHelpMethod, &HelpFile);
}

bool CGeneImportMethodDlg::OnInitDialog() {
  std::error_code ec;
  // The file dialogs of the later steps start in this folder, so it is created up front. An
  // existing folder is not an error, and a failure goes into ec instead of being thrown, so the
  // dialog still opens.
  std::filesystem::create_directories(platform::MapPath(ImportDirectory()), ec);
  CheckRadioButton(kUseWizard, kUseGenFile, kUseWizard);
  return ui::Dialog::OnInitDialog();
}

void CGeneImportMethodDlg::OnOK() {
  EndDialog(IsItemChecked(kUseGenFile) ? kCodeGenFile : kCodeWizard);
}

void CGeneImportMethodDlg::OnCancel() {
  EndDialog(kCodeCancel);
}

// --- Step 2

CGeneImportControlDlg::CGeneImportControlDlg(std::string& controlFile, bool& isNew)
    : ui::Dialog(kControlTemplate, nullptr), controlFile_(controlFile), isNew_(isNew) {
  // Back ends the dialog with its own code, and OnOK does not run, so the wizard's path and flag
  // keep their earlier values.
  OnCommand(kBack, [this] { EndDialog(kCodeBack); });
  SetHelpContext(kHelpControl, &HelpFile);
}

bool CGeneImportControlDlg::OnInitDialog() {
  CheckRadioButton(kCreateNew, kOpenExisting, kOpenExisting);
  return ui::Dialog::OnInitDialog();
}

void CGeneImportControlDlg::OnOK() {
  // This one choice drives the dialog kind, the title, the flags and finally isNew_, which steps 3
  // and 4 use to decide whether there is existing content to read.
  const bool create = IsItemChecked(kCreateNew);
  platform::FileDialogRequest request;
  request.kind = create ? platform::FileDialogKind::Save : platform::FileDialogKind::Open;
  request.title = create ? "Create New Control File" : "Open Existing Control File";
  request.filter = kControlFilter;
  request.defaultExtension = "gcf";
  request.fileName = "*.gcf";
  request.initialFolder = platform::MapPath(ImportDirectory()).string();
  // Creating asks before overwriting and rejects read-only targets; opening insists that both the
  // file and its folder exist.
  request.flags = platform::OFN_HIDEREADONLY | (create ? platform::OFN_OVERWRITEPROMPT | platform::OFN_NOREADONLYRETURN
                                                       : platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST);
  std::string path;
  // Cancelling the file dialog does not cancel the wizard. kCodeAgain leaves Run on step 2, which
  // shows this dialog afresh.
  if (!platform::ShowFileDialog(request, &path)) {
    EndDialog(kCodeAgain);
    return;
  }
  // Both members are references into the wizard and are set together, after a path has been
  // chosen, so an abandoned choice cannot leave a path with the wrong flag.
  controlFile_ = path;
  isNew_ = create;
  EndDialog(kCodeNext);
}

void CGeneImportControlDlg::OnCancel() {
  EndDialog(kCodeCancel);
}

// --- Step 3

CGeneImportDataDlg::CGeneImportDataDlg(const std::string& controlFile, bool isNew, std::string& dataFile)
    : ui::Dialog(kDataTemplate, nullptr), controlFile_(controlFile), isNew_(isNew), dataFile_(dataFile) {
  OnCommand(kBrowse, [this] { OnBrowse(); });
  OnCommand(kBack, [this] { EndDialog(kCodeBack); });
  OnCommand(platform::IDOK, [this] { EndDialog(kCodeNext); });
  SetHelpContext(kHelpData, &HelpFile);
}

bool CGeneImportDataDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetItemText(kPrompt, "Please select the source file containing the data to be imported.");
  // Next stays disabled until a data file is known, either found through the control file below or
  // picked in OnBrowse.
  EnableItem(platform::IDOK, false);
  if (!isNew_) {
    // dataFile_ refers to the wizard's string, so this replaces whatever an earlier visit to the
    // step left there. A missing entry gives an empty string.
    dataFile_ = platform::GetPrivateProfileString("DATA", "File", "", controlFile_);
    // A bare name is looked up beside the control file: "genes.txt" with "/imp/a.gcf" is shown and
    // tested as "/imp/genes.txt". dataFile_ itself keeps the short form that was stored.
    const std::string shown =
        dataFile_.empty() || HasSeparator(dataFile_) ? dataFile_ : FolderOf(controlFile_) + dataFile_;
    SetItemText(kDataFile, shown);
    std::error_code ec;
    // The overload taking an error code keeps a bad path from throwing; it then simply counts as
    // not found.
    if (dataFile_.empty() || !std::filesystem::is_regular_file(platform::ResolvePath(shown), ec))
      SetItemText(kNote, "Data file not found. Use browse.");
    else
      EnableItem(platform::IDOK, true);
    // Browsing would store the new choice in the control file, so it is switched off when that
    // file cannot be written. This note is set last and replaces the one about a missing data
    // file.
    if (!Writable(controlFile_)) {
      EnableItem(kBrowse, false);
      SetItemText(kNote,
                  "This control file is marked as READ-ONLY.\nNo changes can be made to this file.\nPlease click Next "
                  "to continue importing.");
    }
  }
  return true;
}

void CGeneImportDataDlg::OnBrowse() {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Open Gene Data File";
  request.filter = kDataFilter;
  request.defaultExtension = "*.txt";
  request.fileName = "*.txt";
  const std::string folder = ImportDirectory();
  request.initialFolder = platform::MapPath(folder).string();
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_FILEMUSTEXIST;
  std::string chosen;
  // A cancelled dialog leaves the previous data file, the note and the state of Next as they were.
  if (!platform::ShowFileDialog(request, &chosen)) return;
  // A file of the import directory is kept relative to it, so that the
  // control file and its data can move together.
  const std::string inside = platform::MapPath(folder).lexically_normal().string() + "/";
  const std::string mapped = platform::MapPath(chosen).lexically_normal().string();
  dataFile_ = mapped.compare(0, inside.size(), inside) == 0 ? mapped.substr(inside.size()) : chosen;
  SetItemText(kDataFile, dataFile_);
  SetItemText(kNote, "");
  EnableItem(platform::IDOK, true);
  // The choice is stored in the control file at once, not when Next is pressed, so going back or
  // cancelling afterwards does not undo it.
  StoreGeneControlDataFile(controlFile_, dataFile_);
}

void CGeneImportDataDlg::OnCancel() {
  EndDialog(kCodeCancel);
}

// --- Step 4

CGeneImportFieldsDlg::CGeneImportFieldsDlg(const std::string& controlFile, bool isNew, const std::string& dataFile,
                                           DBInfo* info)
    : ui::Dialog(kFieldsTemplate, nullptr), controlFile_(controlFile), isNew_(isNew), dataFile_(dataFile) {
  // The engine must exist before OnInitDialog runs, which asks it for the field names. It is built
  // from the control file path, so the same dialog object cannot be switched to another control
  // file.
  engine_ = std::make_unique<CImportGeneData>(controlFile_, info, 1);
  OnCommand(kAdd, [this] { OnAdd(); });
  OnCommand(kRemove, [this] { OnRemove(); });
  OnCommand(kUp, [this] { OnMove(-1); });
  OnCommand(kDown, [this] { OnMove(1); });
  // Merge and Replace act as a pair of opposites although they are check boxes: each click sets
  // the other box to the reverse, so clearing Merge ticks Replace.
  OnCommand(kMerge, [this] { CheckItem(kReplace, IsItemChecked(kMerge) ? 0 : 1); });
  OnCommand(kReplace, [this] { CheckItem(kMerge, IsItemChecked(kReplace) ? 0 : 1); });
  OnCommand(kUpdate, [this] { OnUpdate(); });
  SetHelpContext(kHelpFields, &HelpFile);
}

// Defined here, where CImportGeneData is a complete type, as the unique_ptr needs in order to
// delete the engine.
CGeneImportFieldsDlg::~CGeneImportFieldsDlg() = default;

bool CGeneImportFieldsDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetItemText(kControlFile, controlFile_);
  SetItemText(kDataFile, dataFile_);
  CheckItem(kHeaders, 1);
  std::vector<std::string> names;
  engine_->GetFieldNames(names);
  GeneControlEdit edit;
  // Three cases follow: an existing file that can be read fills the controls, an existing one that
  // cannot is reported if its format is wrong, and a new one gets default settings and is written
  // straight away.
  if (!isNew_ && ReadGeneControlForEditing(controlFile_, edit)) {
    cloneMode_ = edit.cloneMode;
    // Gene ID is offered as a field when the file is not in clone mode. It goes to the front of
    // the names, which are added to the available list further down.
    if (!cloneMode_) names.insert(names.begin(), "Gene ID");
    CheckItem(kReplace, edit.replace);
    CheckItem(kMerge, edit.merge);
    CheckItem(kAutoInsert, edit.autoInsert ? 1 : 0);
    // The choice between merging and replacing is open to the user in clone mode; otherwise the
    // boxes show the file's settings but cannot be changed.
    EnableItem(kMerge, cloneMode_ != 0);
    EnableItem(kReplace, cloneMode_ != 0);
    for (const std::string& field : edit.fields) AddString(kInFile, field);
  } else if (!isNew_) {
    // A file the import would refuse says so now, as the import would,
    // rather than leaving the lists silently empty.
    const GeneControlRead read = ReadGeneControlForImport(controlFile_);
    if (read.fault == GeneControlRead::kWrongFormat)
      shared::Error(read.messageText, read.messageCaption.empty() ? nullptr : read.messageCaption.c_str());
  } else {
    CheckItem(kAutoInsert, 1);
    CheckItem(kMerge, 1);
    // These two fill the places that OnRemove and OnMove protect. They must be in the list before
    // WriteControl, which takes the fields from the list box.
    AddString(kInFile, "Clone ID");
    AddString(kInFile, "Clone Source");
    WriteControl();
  }
  for (const std::string& name : names) AddString(kAvailable, name);
  // The move buttons show arrows, as the other list dialogs do.
  if (auto* up = ItemAs<QPushButton>(kUp)) up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  if (auto* down = ItemAs<QPushButton>(kDown)) down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  // Tested after the new-file branch has called WriteControl, because a file that is not there yet
  // would look read-only.
  readOnly_ = !Writable(controlFile_);
  if (readOnly_) {
    // Everything that could alter the field list is locked, while Update and the header check box
    // are left alone so that a read-only control file can still be used for an import.
    for (int id : {kAdd, kRemove, kUp, kDown, kAvailable, kInFile, kControlFile}) EnableItem(id, false);
    SetItemText(kFieldsGroup, "Control File: (Read Only)");
  }
  // Called for its effect on the Update button. It also marks the dialog as modified, so the flag
  // is cleared right after; otherwise closing an untouched dialog could ask about saving.
  Changed();
  changed_ = false;
  return true;
}

void CGeneImportFieldsDlg::Changed() {
  changed_ = true;
  // The first two rows are the keys, so an import needs a third. A new file starts with two rows
  // and Update disabled; adding one field makes three and enables it.
  EnableItem(kUpdate, GetCount(kInFile) > 2 && !controlFile_.empty());
}

void CGeneImportFieldsDlg::OnAdd() {
  for (int index : GetSelItems(kAvailable)) {
    const std::string name = GetString(kAvailable, index);
    // A name already in the file list is skipped, so choosing it twice does not create two
    // columns. Names stay in the available list after being added.
    if (FindStringExact(kInFile, name) < 0) AddString(kInFile, name);
  }
  for (int i = 0; i < GetCount(kAvailable); ++i) SetSel(kAvailable, i, false);
  Changed();
}

void CGeneImportFieldsDlg::OnRemove() {
  const int index = GetCurSel(kInFile);
  // Covers two cases at once: no selection, which gives a negative index, and the two key rows,
  // which must not be removed.
  if (index < 2) return;
  DeleteString(kInFile, index);
  Changed();
}

void CGeneImportFieldsDlg::OnMove(int step) {
  const int index = GetCurSel(kInFile);
  const int target = index + step;
  // The two key fields keep the first two places.
  if (index < 2 || target < 2 || target >= GetCount(kInFile)) return;
  const std::string text = GetString(kInFile, index);
  // The target is used unchanged after the deletion. Moving row 2 down in A B C D E gives A B D E,
  // and inserting C at 3 yields A B D C E; moving up works the same way.
  DeleteString(kInFile, index);
  InsertString(kInFile, target, text);
  SetCurSel(kInFile, target);
  Changed();
}

void CGeneImportFieldsDlg::WriteControl() {
  std::vector<std::string> fields;
  // The order of the rows is the order of the columns in the data file, so it is passed on exactly
  // as shown.
  for (int i = 0; i < GetCount(kInFile); ++i) fields.push_back(GetString(kInFile, i));
  // The modified flag is cleared on success alone, so after a failed write MayLeave will still ask
  // about the changes.
  if (WriteGeneControlFile(controlFile_, IsItemChecked(kAutoInsert) ? 1 : 0,
                           IsItemChecked(kMerge) ? "Merge" : "Replace", cloneMode_ ? "Clone" : "GeneID", fields,
                           dataFile_))
    changed_ = false;
}

bool CGeneImportFieldsDlg::MayLeave() {
  // There is nothing to ask when nothing changed, when no field beyond the two keys is listed, or
  // when no field names were available to choose from.
  if (!changed_ || GetCount(kInFile) <= 2 || GetCount(kAvailable) == 0) return true;
  if (FindStringExact(kInFile, "Gene name") < 0) {
    // Without Gene name, merging can still update existing genes, so the user may go on after a
    // warning. When Merge is not ticked the dialog refuses to leave.
    if (IsItemChecked(kMerge)) {
      if (shared::YesNo("If you do not add \"Gene name\" only existing data can be updated.\nContinue?") !=
          platform::IDYES)
        return false;
    } else {
      shared::Error("You need to add \"Gene name\" to the list to insert new gene data");
      return false;
    }
  }
  const int answer =
      platform::MessageBox("The control file information was modified.\nWould you like to save the changes?", "Arrabel",
                           platform::MB_YESNOCANCEL | platform::MB_ICONWARNING | platform::MB_TASKMODAL);
  // Cancel keeps the dialog open, Yes saves first, and No lets the caller go on without a save
  // from here.
  if (answer == platform::IDCANCEL) return false;
  if (answer == platform::IDYES) WriteControl();
  return true;
}

void CGeneImportFieldsDlg::OnUpdate() {
  if (!MayLeave()) return;
  int result = 0;
  {
    // The inner block limits the wait cursor to the import, so it is released before the dialog
    // ends.
    platform::WaitCursor wait;
    WriteControl();
    hide();
    // The header and replace settings are handed over just before the import, so the engine sees
    // the final state of the boxes and not the state at start-up.
    engine_->SetFirstRowHeaders(IsItemChecked(kHeaders) ? 1 : 0);
    engine_->SetReplace(IsItemChecked(kReplace) ? 1 : 0);
    result = engine_->ImportGenes();
  }
  EndDialog(result);
}

void CGeneImportFieldsDlg::OnCancel() {
  if (MayLeave()) EndDialog(platform::IDCANCEL);
}

// --- The wizard

CGeneImportWizard::CGeneImportWizard(DBInfo* info) : info_(info) {
  // The .gen import is held in a replaceable callable. By default it looks up the exported
  // function by name at the moment of the call, and returns 0 if the module does not export it.
  importGenFileGenes = [](DBInfo* info) -> int {
    using Import = int(DBInfo*);
    if (Import* import = platform::GetProcAddressAs<Import>(platform::GetModuleHandle("Gathrin"), "ImportGenFileGenes"))
      return import(info);
    return 0;
  };
}

int CGeneImportWizard::Run() {
  return Guarded(0, [this]() -> int {
    // Each pass builds a fresh dialog for the current step. The answers survive moving back and
    // forth because they are members of the wizard; step 4 has no way back and ends the loop.
    int step = 1;
    for (;;) {
      if (step == 1) {
        CGeneImportMethodDlg method;
        const int code = method.DoModal();
        if (code == CGeneImportMethodDlg::kCodeGenFile) {
          // The callable may have been emptied, so it is tested first. Its result is not passed
          // on: this path returns 0 either way.
          if (importGenFileGenes) importGenFileGenes(info_);
          return 0;
        }
        if (code != CGeneImportMethodDlg::kCodeWizard) return 0;
        step = 2;
      } else if (step == 2) {
        CGeneImportControlDlg control(controlFile_, isNew_);
        const int code = control.DoModal();
        if (code == CGeneImportControlDlg::kCodeNext)
          step = 3;
        else if (code == CGeneImportControlDlg::kCodeBack)
          step = 1;
        else if (code != CGeneImportControlDlg::kCodeAgain)
          return 0;
      } else if (step == 3) {
        CGeneImportDataDlg data(controlFile_, isNew_, dataFile_);
        const int code = data.DoModal();
        if (code == CGeneImportDataDlg::kCodeNext)
          step = 4;
        else if (code == CGeneImportDataDlg::kCodeBack)
          step = 2;
        else
          return 0;
      } else {
        CGeneImportFieldsDlg fields(controlFile_, isNew_, dataFile_, info_);
        return fields.DoModal() == 0 ? 0 : 1;
      }
    }
  });
}

}  // namespace gathrin
