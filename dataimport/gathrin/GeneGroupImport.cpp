// The gene group import: a gene group filled from a file of clone keys, in
// one transaction, with a report of every line's outcome.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "launch/Launch.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/ui/WindowMessages.h"

namespace gathrin {

namespace ui = platform::ui;

namespace {

// Fills a gene group from a tab-delimited file of clone IDs and clone sources, appending to the
// group or replacing its contents. The dialog takes the options, hides itself and runs an
// importer, whose result decides how the dialog ends. The importer opens a transaction, deletes
// the old entries if asked, loads the clone sources, reads the whole data file, then looks up and
// inserts one gene per line. Each line keeps its status for the optional report. A cancel or
// failure during these steps rolls back the deletion too.
constexpr const char* kErrorCaption = "Import Gene Group Error";

// The first label is empty here because its text contains the group's name; OnInitDialog fills it
// in.
const ui::DialogTemplate kImportGeneGroup{
    "Import Gene Group",
    0,
    0,
    {{CImportGeneGroupDlg::kText, ui::ControlKind::Label, ""},
     {CImportGeneGroupDlg::kHeaders, ui::ControlKind::CheckBox, "Treat first row of file as Column Headers.",
      ui::Checked},
     {CImportGeneGroupDlg::kAppendNote, ui::ControlKind::Label, "Append to existing gene group."},
     {CImportGeneGroupDlg::kAppend, ui::ControlKind::DefaultButton, "Append"},
     {CImportGeneGroupDlg::kReplaceNote, ui::ControlKind::Label, "Replace contents of existing group."},
     {CImportGeneGroupDlg::kReplace, ui::ControlKind::PushButton, "Replace"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel"}}};

// A group id reaches SQL only as the number it stands for.
bool ParseId(const std::string& text, long& id) {
  std::string trimmed = TrimWhite(text);
  // Nine characters keep the number within a 32-bit long, so std::stol below cannot overflow. The
  // largest value accepted is 999999999.
  if (trimmed.empty() || trimmed.size() > 9) return false;
  std::size_t at = trimmed[0] == '-' ? 1 : 0;
  // Refuses a lone "-", which would otherwise pass the digit loop without a single digit being
  // checked.
  if (at == trimmed.size()) return false;
  for (; at < trimmed.size(); ++at)
    if (trimmed[at] < '0' || trimmed[at] > '9') return false;
  id = std::stol(trimmed);
  return true;
}

void Activate(QWidget* window) {
  if (!window) return;
  window->activateWindow();
  window->raise();
}

}  // namespace

std::string GeneGroupReportName(const std::string& dataFile) {
  // Both separators are accepted. "C:\data\set1.grp" gives "set1.log", and since the last dot
  // counts, "a.b.grp" gives "a.b.log".
  const auto slash = dataFile.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? dataFile : dataFile.substr(slash + 1);
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? std::string() : name.substr(0, dot + 1)) + "log";
}

// --- Dialog

CImportGeneGroupDlg::CImportGeneGroupDlg(const DBInfo& info, std::string groupId, std::string groupName,
                                         QWidget* parent)
    : ui::Dialog(kImportGeneGroup, parent),
      info_(info),
      groupId_(std::move(groupId)),
      groupName_(std::move(groupName)) {
  // Uses the member and not the parameter of nearly the same name, which has already been moved
  // from.
  text_ =
      "File must contain two tab delimited columns:\nFormat: Clone ID <tab> Clone Source\n\nGene Group: " + groupName_;
  // The button's own id is passed on as the mode; Run compares it with kReplace to decide whether
  // the group is emptied first.
  OnCommand(kAppend, [this] { RunImport(kAppend); });
  OnCommand(kReplace, [this] { RunImport(kReplace); });
  SetHelpContext(kHelpContext, &HelpFile);
}

bool CImportGeneGroupDlg::OnInitDialog() {
  std::error_code ec;
  // The error code overload does not throw, and its result is ignored: the dialog opens even when
  // the folder cannot be created.
  std::filesystem::create_directories(platform::MapPath(ImportDirectory()), ec);
  SetItemText(kText, text_);
  CheckItem(kHeaders, firstRowHeaders_);
  return ui::Dialog::OnInitDialog();
}

void CImportGeneGroupDlg::RunImport(int mode) {
  // The check box is kept in the member, which OnInitDialog uses to set the box.
  firstRowHeaders_ = IsItemChecked(kHeaders);
  hide();
  QWidget* parent = parentWidget();
  Activate(parent);
  int committed = 0;
  {
    CGeneGroupImport importer(info_, groupId_, groupName_, parent);
    committed = importer.Run(mode, firstRowHeaders_);
  }
  show();
  Activate(this);
  // Only a committed import ends with kSucceeded. A cancelled file choice, a cancel during the run
  // and an error all end as IDCANCEL.
  EndDialog(committed == 1 ? static_cast<int>(kSucceeded) : static_cast<int>(platform::IDCANCEL));
}

// --- Importer

CGeneGroupImport::CGeneGroupImport(const DBInfo& info, std::string groupId, std::string groupName, QWidget* parent)
    : groupId_(std::move(groupId)),
      groupName_(std::move(groupName)),
      info_(info),
      progress_(std::make_unique<CImportProgressDlg>(120, parent)),
      parent_(parent) {
  cloneSources_.reserve(6997);
}

CGeneGroupImport::~CGeneGroupImport() = default;

int CGeneGroupImport::Run(int mode, int firstRowHeaders) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Open Gene Group Data File";
  request.filter =
      "Gene Group Import Data Files (*.grp)|*.grp|Text Files - Tab delimited (*.txt)|*.txt|All Files (*.*)|*.*||";
  request.defaultExtension = "grp";
  request.fileName = "*.grp";
  request.initialFolder = platform::MapPath(ImportDirectory()).string();
  request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY;
  // Leaving the file dialog without a choice ends the run before the database is opened.
  if (!platform::ShowFileDialog(request, &filePath_)) return 0;

  progress_->ShowItem(CImportProgressDlg::kCancelButton);
  progress_->SetCaption("Importing Gene Group");
  progress_->SetMessage("Inserting Genes into Gene Group.");

  long groupId = 0;
  // Checked before the database is opened, because the statements below have the id joined into
  // their text and must get a plain number.
  if (!ParseId(groupId_, groupId)) {
    shared::Error("The gene group id \"" + groupId_ + "\" is not a number.", kErrorCaption);
    return 0;
  }
  shared::CDatabase db;
  if (!shared::OpenDb(db, info_.connect)) return 0;
  if (!db.BeginTrans()) {
    shared::Error(db.LastException().m_strError);
    return 0;
  }
  // Every failure from here rolls the whole run back.
  auto fail = [&db] {
    shared::RollbackDb(db);
    shared::CloseDb(db);
    return 0;
  };
  // The deletion belongs to the same transaction as the inserts, so a badly formatted file or a
  // cancel later on brings the old contents back.
  if (mode == CImportGeneGroupDlg::kReplace &&
      !db.ExecuteSQL(shared::FormatSQL(
          "DELETE  FROM &1.tblGeneGroupDtls WHERE GeneGroupID = " + std::to_string(groupId), info_.database))) {
    shared::Error(db.LastException().m_strError);
    return fail();
  }
  progress_->Advance(5);
  // Has to come before the data file is read, since each line's clone source is looked up in this
  // list.
  if (!ReadCloneSources(db)) return fail();
  progress_->Advance(5);
  if (!ReadDataFile(firstRowHeaders)) return fail();
  progress_->Advance(10);

  int found = 0;
  const std::size_t total = lines_.size();
  for (std::size_t i = 0; i < total; ++i) {
    if (progress_->CancelFlag()) return fail();
    Line& line = lines_[i];
    // PreProcess gets a copy, so the report still shows the clone ID as it was read from the file.
    std::string cloneId = line.cloneId;
    shared::PreProcess(cloneId);
    char query[512];
    std::snprintf(query, sizeof query, "SELECT numericID FROM &1.tblGene WHERE CloneID = '%s' AND CloneSrcID = %d ",
                  cloneId.c_str(), line.cloneSourceId);
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(query, info_.database))) {
      shared::Error("There was an error \naccessing the database.\n\nImport Failed.");
      return fail();
    }
    // A clone without a row in tblGene is no error: its line keeps its initial status and the run
    // goes on.
    if (!rs.IsEOF()) {
      std::string geneId;
      if (!rs.GetFieldValue(static_cast<short>(0), geneId)) {
        shared::Error("There was an error \naccessing the database.\n\nImport Failed.");
        return fail();
      }
      rs.Close();
      // Counts the lines whose gene exists, whether or not the insert below succeeds. With 10
      // lines, 8 genes found and 3 of them in the group already, the question names 8 out of 10.
      ++found;
      line.status = kAlreadyExists;
      // A refused insert (the gene is in the group already) leaves the line
      // at "Already Exists"; the server undoes only that statement.
      if (db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblGeneGroupdtls (GeneGroupID, GeneID) values ( " +
                                              std::to_string(groupId) + " , " + TrimWhite(geneId) + " )",
                                          info_.database)))
        line.status = kInserted;
    }
    // The three steps above have brought the bar to 20, and the lines share the remaining 100 of
    // its 120. With 4 lines the targets are 45, 70, 95 and 120. Advance takes a step, hence the
    // subtraction. The total cannot be 0, because ReadDataFile refuses a file without lines.
    const int target = 20 + static_cast<int>((i + 1) * 100 / total);
    progress_->Advance(target - progress_->Position());
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  Activate(parent_);
  char question[256];
  std::snprintf(question, sizeof question,
                "%d out of %d genes were successfully updated.\nWould you like to view the report?", found,
                static_cast<int>(total));
  // The answer affects only the report; the commit follows either way, and the transaction stays
  // open until then.
  if (shared::YesNo(question, "Import Gene Group") == platform::IDYES) WriteReport();
  progress_->DestroyWindow();
  if (!db.CommitTrans()) {
    shared::Error(db.LastException().m_strError);
    return fail();
  }
  shared::CloseDb(db);
  return 1;
}

int CGeneGroupImport::ReadCloneSources(shared::CDatabase& db) {
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT NumericID, Name FROM &1.tblCloneSource", info_.database))) {
    shared::Error(rs.LastException().m_strError);
    return 0;
  }
  while (!rs.IsEOF()) {
    if (progress_->CancelFlag()) return 0;
    std::string id, name;
    if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name)) {
      shared::Error(rs.LastException().m_strError);
      return 0;
    }
    // Names are trimmed here and in ReadDataFile alike, so blanks around a name do not keep the
    // two from matching.
    cloneSources_.emplace(TrimWhite(name), std::atoi(id.c_str()));
    // MoveNext returning false counts as an error only if the end has not been reached.
    if (!rs.MoveNext() && !rs.IsEOF()) {
      shared::Error(rs.LastException().m_strError);
      return 0;
    }
  }
  return 1;
}

int CGeneGroupImport::ReadDataFile(int firstRowHeaders) {
  TextReader file;
  // Cleared so that the number in the message cannot be left over from an earlier call.
  errno = 0;
  if (!file.Open(filePath_, nullptr)) {
    shared::Error("File could not be opened " + std::to_string(errno), kErrorCaption);
    return 0;
  }
  std::string text;
  if (firstRowHeaders) file.ReadLine(text);
  while (file.ReadLine(text)) {
    if (progress_->CancelFlag()) return 0;
    if (TrimWhite(text).empty()) continue;
    // Splits at the first tab only. Whatever follows belongs to the clone source, so for "A", "B"
    // and "C" between tabs the source is "B<tab>C", which has to be a known name to pass.
    const auto tab = text.find('\t');
    Line line;
    if (tab != std::string::npos) {
      line.cloneId = TrimWhite(text.substr(0, tab));
      line.cloneSource = TrimWhite(text.substr(tab + 1));
    }
    const auto source = cloneSources_.find(line.cloneSource);
    // One bad line refuses the whole file. This happens before any gene is inserted, as the lines
    // are all read first.
    if (tab == std::string::npos || source == cloneSources_.end() || line.cloneId.empty()) {
      shared::Error("File is not properly formatted!", kErrorCaption);
      return 0;
    }
    line.cloneSourceId = source->second;
    lines_.push_back(std::move(line));
  }
  if (lines_.empty()) {
    shared::Error("File is Empty ", kErrorCaption);
    return 0;
  }
  return 1;
}

void CGeneGroupImport::WriteReport() {
  // The report goes to the import folder under the data file's name, not next to the data file.
  // The path is kept because the viewer needs it after the file is closed.
  reportPath_ = (platform::MapPath(ImportDirectory()) / GeneGroupReportName(filePath_)).string();
  TextWriter report;
  errno = 0;
  if (!report.Create(reportPath_, nullptr)) {
    shared::Error("Log File could not be opened " + std::to_string(errno), kErrorCaption);
    return;
  }
  // Indexed by a line's status, so the texts must stay in the order of the status values.
  static const char* const kStatus[] = {"Not Found", "Already Exists", "Inserted"};
  std::string text = "Gene Group: " + groupName_ + "\n\nClone ID\tClone Source\tImport Status\n";
  for (const Line& line : lines_) text += line.cloneId + "\t" + line.cloneSource + "\t" + kStatus[line.status] + "\n";
  report.Write(text, nullptr);
  // Closed before the viewer is started, so that the report is complete on disk when it is opened.
  report.Close();
  if (!ShowImportFile("WordPad.Exe", reportPath_))
    shared::Error("Enable to launch WordPad viewer");
}

}  // namespace gathrin
