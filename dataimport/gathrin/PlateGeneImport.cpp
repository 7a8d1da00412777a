// The plate import file: genes assigned to the wells of existing plates.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "launch/Launch.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

class PlateImportConnection {
 public:
  shared::CDatabase db;
};

namespace {

const char* const kReportCaption = "Import Plate Gene Assignments";

// Single quotes doubled; nothing trimmed (the clone id is taken as it stands).
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

std::string TrimRightBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
  return text;
}

struct PlateLine {
  std::string barcode, row, column, cloneId, cloneSource;
};

// Split only as far as the TABs reach; the fifth field keeps further TABs.
PlateLine SplitPlateLine(const std::string& line) {
  PlateLine fields;
  std::string* parts[4] = {&fields.barcode, &fields.row, &fields.column, &fields.cloneId};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const auto tab = line.find('\t', at);
    *parts[i] = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
  fields.cloneSource = line.substr(at);
  return fields;
}

bool IsHeader(const PlateLine& fields) {
  const std::string row = TrimWhite(fields.row), column = TrimWhite(fields.column);
  bool digit = false;
  for (char c : row) digit = digit || std::isdigit(static_cast<unsigned char>(c));
  return !(row.size() <= 1 && !digit && column.size() <= 2);
}

// The file name without its folder and without everything from its first ".".
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

bool FirstColumn(shared::CDatabase& db, const std::string& sql, bool& found, std::string& value, std::string& error) {
  shared::CRecordset rs(&db);
  found = false;
  value.clear();
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    error = rs.LastException().m_strError;
    return false;
  }
  if (rs.IsEOF()) return true;
  if (!rs.GetFieldValue(static_cast<short>(0), value)) {
    error = rs.LastException().m_strError;
    return false;
  }
  found = true;
  value = TrimRightBlanks(value);
  return true;
}

}  // namespace

CPlateGeneImport::CPlateGeneImport(const DBInfo* info, std::string path, int policy)
    : CImportProgressDlg(100),
      info_(info),
      path_(std::move(path)),
      policy_(policy),
      db_(std::make_unique<PlateImportConnection>()) {}

CPlateGeneImport::~CPlateGeneImport() {
  Guarded(0, [this] {
    FinalReport();
    return 0;
  });
}

void CPlateGeneImport::SetSummaryFromDriver(const std::string& text) {
  std::string message = text;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  summary_ = message + "\n";
}

void CPlateGeneImport::WriteLine(std::unique_ptr<TextWriter>& file, const std::string& text) {
  if (file && file->IsOpen()) file->Write(text, nullptr);
}

int CPlateGeneImport::Run() {
  return Guarded(0, [this] { return RunLines(); });
}

int CPlateGeneImport::RunLines() {
  TextReader input;
  if (!input.Open(path_, nullptr)) {
    summary_ = "Can not open File:\n" + path_;
    startFailed_ = true;
    return 0;
  }
  db_->db.SetQueryTimeout(300);
  if (!info_ || !db_->db.OpenEx(info_->connect, shared::CDatabase::noOdbcDialog)) {
    summary_ = "Unable to read file.";
    startFailed_ = true;
    return 0;
  }
  int lineCount = 0;
  for (std::string line; input.ReadLine(line);) ++lineCount;
  input.Rewind();

  const std::string folder = ImportDirectory() + "\\";
  std::error_code error;
  std::filesystem::create_directories(platform::MapPath(folder), error);
  logPath_ = folder + BaseName(path_) + ".log";
  errorPath_ = folder + BaseName(path_) + ".err";
  log_ = std::make_unique<TextWriter>();
  errors_ = std::make_unique<TextWriter>();
  if (!log_->Create(logPath_, nullptr) || !errors_->Create(errorPath_, nullptr)) {
    // Nothing is read; the report says which file would not open.
    summary_ = "Can not open File:\n" + (log_->IsOpen() ? errorPath_ : logPath_);
    startFailed_ = true;
    return 0;
  }

  SetCaption("Importing Plate Gene Assignments.");
  SetMessage("Updating to Database from File");
  ShowItem(kCancelButton, true);

  std::string line;
  if (input.ReadLine(line)) {
    if (IsHeader(SplitPlateLine(TrimRightBlanks(line))))
      --lineCount;
    else
      input.Rewind();
  }
  SetRange(lineCount);
  Advance(0);
  platform::WaitCursor wait;

  const std::string& databases = info_->database;
  int number = 0;
  while (input.ReadLine(line)) {
    if (CancelFlag()) break;
    shared::DoEvents(nullptr);
    ++number;
    SetMessage("Updating Plate Gene Assignment " + std::to_string(number) + " of " + std::to_string(lineCount));
    Advance(1);
    geneCreated_ = false;
    line = TrimRightBlanks(line);
    if (line.empty()) continue;

    const PlateLine fields = SplitPlateLine(line);
    const std::string barcode = TrimWhite(fields.barcode);
    const std::string row = TrimWhite(fields.row);
    const int column = std::atoi(TrimWhite(fields.column).c_str());
    if (barcode.size() != 8 || row.size() != 1 || !std::isalpha(static_cast<unsigned char>(row[0])) || column < 1 ||
        column > 96) {
      WriteLine(errors_, line + "\t(Not Valid Data in line.)\n");
      errorWritten_ = true;
      continue;
    }
    const int well = (std::toupper(static_cast<unsigned char>(row[0])) - 'A') * 12 + column;

    std::string plateId;
    for (const auto& [id, known] : plates_)
      if (shared::_StringCompare(known, barcode, false)) plateId = id;
    if (plateId.empty()) {
      bool found = false;
      std::string text;
      if (!FirstColumn(
              db_->db,
              shared::FormatSQL("Select NumericID FROM &1.tblPlate WHERE Barcode = " + Quoted(barcode), databases),
              found, plateId, text)) {
        SetSummaryFromDriver(text);
        return 0;
      }
      if (!found || plateId.empty()) {
        WriteLine(errors_, line + "\t(Plate Barcode \"" + barcode + "\" Not found)\n");
        errorWritten_ = true;
        continue;
      }
      plates_.emplace_back(plateId, barcode);
    }

    {
      bool found = false;
      std::string tag, text;
      if (!FirstColumn(db_->db,
                       shared::FormatSQL("SELECT tag FROM &1.tblPlate WHERE  NumericID = " + plateId, databases), found,
                       tag, text))
        SetSummaryFromDriver(text);
      else if (found && std::atoi(tag.c_str()) >= 2)
        continue;
    }

    std::string geneId;
    const std::string& cloneId = fields.cloneId;
    const std::string& cloneSource = fields.cloneSource;
    if (cloneSource.empty() || cloneId.empty()) {
      geneId = "NULL";
    } else if (shared::_StringCompare(cloneSource, "BLANK", false) && cloneId == "0") {
      geneId = "0";
    } else if (!FindGeneId(cloneId, cloneSource, geneId)) {
      if (summary_.empty()) summary_ = "Database error getting gene ID\n";
      WriteLine(errors_, line + "\t(Can't get GENEID from database.)\n");
      errorWritten_ = true;
      continue;
    }

    if (!geneId.empty() && !db_->db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblWell SET GeneID = " + geneId +
                                                                     " WHERE WellID = " + std::to_string(well) +
                                                                     " AND PlateID = " + plateId,
                                                                 databases)))
      SetSummaryFromDriver(db_->db.LastException().m_strError);
    if (geneId.empty() || geneCreated_) {
      WriteLine(log_, cloneId + "\t" + cloneSource + "\n");
      logWritten_ = true;
      geneLogged_ = true;
    }
    shared::DoEvents(nullptr);
  }
  return 1;
}

bool CPlateGeneImport::FindGeneId(const std::string& cloneId, const std::string& cloneSource, std::string& geneId) {
  geneId.clear();
  const std::string& databases = info_->database;
  bool found = false;
  std::string sourceId, text;
  if (!FirstColumn(
          db_->db,
          shared::FormatSQL("SELECT NumericID FROM &1.tblCloneSource WHERE  Name = " + Quoted(cloneSource), databases),
          found, sourceId, text)) {
    SetSummaryFromDriver(text);
    return false;
  }
  if (!found || sourceId.empty()) return false;
  if (!FirstColumn(db_->db,
                   shared::FormatSQL("Select NumericID FROM &1.tblGene WHERE CloneID = " + Quoted(cloneId) +
                                         " AND CloneSrcID = " + sourceId,
                                     databases),
                   found, geneId, text)) {
    SetSummaryFromDriver(text);
    return false;
  }
  if (!geneId.empty() || policy_ == kSkipNewGenes) return true;

  std::string id;
  if (!NextCounterValue("NumGenes", id)) return false;
  geneCreated_ = true;
  std::string prefix = cloneSource.substr(0, 2);
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!db_->db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblGene (NumericID,Name,CloneID,CloneSrcID) VALUES (" + id +
                                                "," + Quoted("{" + cloneId + ":" + prefix + "}") + "," +
                                                Quoted(cloneId) + "," + sourceId + ")",
                                            databases))) {
    SetSummaryFromDriver(db_->db.LastException().m_strError);
    return false;
  }
  geneId = id;
  return true;
}

// The counter's next value in one transaction of its own, so that two
// imports running at once never take the same id.
bool CPlateGeneImport::NextCounterValue(const std::string& counter, std::string& value) {
  const long id = ledgerin::GetNextIndex(db_->db.hdbc(), counter, 1, info_->database);
  if (id == 0) {
    SetSummaryFromDriver("Unable to take the next " + counter + " value.");
    return false;
  }
  value = std::to_string(id);
  return true;
}

void CPlateGeneImport::ShowLogFile(int which) {
  Guarded(0, [&] {
    std::unique_ptr<TextWriter>& file = which == kErrorFile ? errors_ : log_;
    const std::string& path = which == kErrorFile ? errorPath_ : logPath_;
    if (file) file->Close();
    const std::string argument = " \"" + platform::MapPath(path).string() + "\"";
    if (!ExecuteApplication("WORDPAD.EXE", argument.c_str(), 1)) shared::Error("Unable to launch WordPad Viewer.");
    return 0;
  });
}

void CPlateGeneImport::FinalReport() {
  std::string text = CancelFlag() ? "Plate Import Canceld.\n" : "Plate Import Complete.\n";
  if (geneLogged_)
    text += policy_ == kCreateNewGenes ? "Genes  were added to the Gene Database.\n"
                                       : "Genes were skipped because they were not found in the Gene Database.\n";
  std::error_code error;
  auto removeEmpty = [&](std::unique_ptr<TextWriter>& file, const std::string& path) {
    if (file) file->Close();
    if (!path.empty()) std::filesystem::remove(platform::ResolvePath(path), error);
  };
  bool ended = false;
  if (!startFailed_) {
    bool asked = false;
    if (logWritten_) {
      text += "\nWould you like to view the log file?";
      if (shared::YesNo(text, kReportCaption) == platform::IDYES) ShowLogFile(kGeneLog);
      text.clear();
      asked = true;
    } else {
      removeEmpty(log_, logPath_);
    }
    if (errorWritten_) {
      text += "Some errors where detected during import.\n\nWould you like to view the error log?";
      if (shared::YesNo(text, kReportCaption) == platform::IDYES) ShowLogFile(kErrorFile);
      ended = true;
    } else {
      removeEmpty(errors_, errorPath_);
      ended = asked;
    }
  } else {
    // Files made before the run stopped hold nothing.
    if (log_ && log_->IsOpen()) removeEmpty(log_, logPath_);
    if (errors_ && errors_->IsOpen()) removeEmpty(errors_, errorPath_);
  }
  if (log_) log_->Close();
  if (errors_) errors_->Close();
  if (!ended && !summary_.empty()) shared::Info(summary_);
}

}  // namespace gathrin
