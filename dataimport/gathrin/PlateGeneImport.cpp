// The plate import file: genes assigned to the wells of existing plates.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <type_traits>
#include <unordered_map>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "launch/Launch.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

// The run's connection and what the run reads once: each plate's well count
// and tag with its id, and the clone sources.
class PlateImportConnection {
 public:
  struct Plate {
    int wells = 96;
    int tag = 0;
  };
  shared::CDatabase db;
  std::unordered_map<std::string, Plate> plates;  // by NumericID
  bool sourcesLoaded = false;
  std::unordered_map<std::string, std::string> sources;  // lower-case name -> NumericID
  // Genes of the clones of the lines read ahead, by GeneKey; a key without a
  // gene maps to "". Clones not looked up in advance are not in the map.
  std::unordered_map<std::string, std::string> genes;

  // The well updates of the lines read ahead, run as one batch, and the error
  // lines of those lines, written in line order once the batch has run.
  struct Update {
    int line;
    std::string notFound;
    std::string geneId, plateId;  // the statement's values, numbers or "NULL"
    int well;
    // The line's own statement, run when the block cannot be set at once.
    std::string Sql(const std::string& databases) const {
      return shared::FormatSQL("UPDATE &1.tblWell SET GeneID = " + geneId + " WHERE WellID = " + std::to_string(well) +
                                   " AND PlateID = " + plateId,
                               databases);
    }
  };
  std::vector<Update> updates;
  std::vector<std::pair<int, std::string>> errors;
  // For the final report: the wells that got a gene (plate id, well), and
  // the lines whose clone had no gene and were skipped.
  std::set<std::pair<std::string, int>> assigned;
  long skipped = 0;
};

namespace {

const char* const kReportCaption = "Import Plate Gene Assignments";
// What a line of the plate import file must hold.
const char* const kPlateLineColumns =
    " (A line holds five fields separated by TABs: plate barcode of 8 characters, row letter, column 1 to 96,"
    " clone id, clone source name.)";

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

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Lines read ahead at once: their genes are looked up, and their wells
// updated, in one round trip each.
constexpr std::size_t kBlockLines = 500;

// Clone ids compare in the database without regard to case.
std::string GeneKey(const std::string& cloneId, const std::string& sourceId) {
  return Lower(cloneId) + "\t" + sourceId;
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

  const std::string folder = ImportDirectory() + "/";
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
  std::vector<std::string> block;
  bool stopped = false;
  while (!stopped) {
    block.clear();
    for (std::string next; block.size() < kBlockLines && input.ReadLine(next);) block.push_back(std::move(next));
    if (block.empty()) break;
    LookUpGenes(block);
    for (std::string& line : block) {
      if (CancelFlag()) {
        stopped = true;
        break;
      }
      // The window's events (its Cancel) are taken once a line, by Advance.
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
        // The note says what a line must hold, so that a file of another
        // layout can be mended from its error file alone.
        Reject(number, line + "\t(Not Valid Data in line.)" + kPlateLineColumns + "\n");
        continue;
      }
      const int rowIndex = std::toupper(static_cast<unsigned char>(row[0])) - 'A';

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
          FlushBlock();
          return 0;
        }
        if (!found || plateId.empty()) {
          Reject(number, line + "\t(Plate Barcode \"" + barcode + "\" Not found)\n");
          continue;
        }
        plates_.emplace_back(plateId, barcode);
        // The tag and the plate's format, read once with the plate.
        shared::CRecordset rs(&db_->db);
        PlateImportConnection::Plate& plate = db_->plates[plateId];
        if (!rs.Open(
                shared::CRecordset::forwardOnly,
                shared::FormatSQL("SELECT tag, NumWells FROM &1.tblPlate WHERE  NumericID = " + plateId, databases),
                shared::CRecordset::readOnly)) {
          SetSummaryFromDriver(rs.LastException().m_strError);
        } else if (!rs.IsEOF()) {
          std::string tag, wells;
          if (rs.GetFieldValue(static_cast<short>(0), tag)) plate.tag = std::atoi(tag.c_str());
          if (rs.GetFieldValue(static_cast<short>(1), wells) && std::atoi(wells.c_str()) == 384) plate.wells = 384;
        }
      }
      const PlateImportConnection::Plate& plate = db_->plates[plateId];
      if (plate.tag >= 2) continue;

      // Wells are numbered across the plate's own rows: 8 of 12 on a 96-well
      // plate, 16 of 24 on a 384-well plate. A position off the plate is refused
      // rather than taken for a well of a later row.
      const int columns = plate.wells == 384 ? 24 : 12;
      const int rows = plate.wells / columns;
      if (rowIndex >= rows || column > columns) {
        Reject(number, line + "\t(Well " + row + std::to_string(column) + " is not on a " +
                           std::to_string(plate.wells) + "-well plate.)\n");
        continue;
      }
      const int well = rowIndex * columns + column;

      std::string geneId;
      const std::string& cloneId = fields.cloneId;
      const std::string& cloneSource = fields.cloneSource;
      if (cloneSource.empty() || cloneId.empty()) {
        geneId = "NULL";
      } else if (shared::_StringCompare(cloneSource, "BLANK", false) && cloneId == "0") {
        geneId = "0";
      } else if (!FindGeneId(cloneId, cloneSource, geneId)) {
        if (summary_.empty()) summary_ = "Database error getting gene ID\n";
        Reject(number, line + "\t(Can't get GENEID from database.)\n");
        continue;
      }

      if (!geneId.empty())
        db_->updates.push_back({number, line + "\t(Well " + row + std::to_string(column) + " not found on plate.)\n",
                                geneId, plateId, well});
      if (geneId.empty()) ++db_->skipped;
      if (geneId.empty() || geneCreated_) {
        WriteLine(log_, cloneId + "\t" + cloneSource + "\n");
        logWritten_ = true;
        geneLogged_ = true;
      }
    }
    FlushBlock();
  }
  return 1;
}

void CPlateGeneImport::Reject(int line, const std::string& text) {
  db_->errors.emplace_back(line, text);
  errorWritten_ = true;
}

void CPlateGeneImport::LookUpGenes(const std::vector<std::string>& lines) {
  // Only a help: a clone it leaves out, or all of them when it fails, is
  // looked up by its line as before.
  if (!LoadCloneSources()) return;
  std::unordered_map<std::string, std::string> bySource;  // source id -> "'a','b'"
  std::unordered_map<std::string, bool> asked;
  for (const std::string& raw : lines) {
    const PlateLine fields = SplitPlateLine(TrimRightBlanks(raw));
    if (fields.cloneId.empty() || fields.cloneSource.empty()) continue;
    const auto source = db_->sources.find(Lower(fields.cloneSource));
    if (source == db_->sources.end() || source->second.empty()) continue;
    const std::string key = GeneKey(fields.cloneId, source->second);
    if (db_->genes.count(key) || !asked.emplace(key, true).second) continue;
    std::string& list = bySource[source->second];
    list += (list.empty() ? "" : ",") + Quoted(fields.cloneId);
  }
  if (bySource.empty()) return;
  std::string where;
  for (const auto& [source, list] : bySource)
    where +=
        (where.empty() ? "(" : " OR (") + std::string("CloneSrcID = ") + source + " AND CloneID IN (" + list + "))";
  shared::CRecordset rs(&db_->db);
  if (!rs.Open(
          shared::CRecordset::forwardOnly,
          shared::FormatSQL("Select NumericID, CloneID, CloneSrcID FROM &1.tblGene WHERE " + where, info_->database),
          shared::CRecordset::readOnly))
    return;
  std::unordered_map<std::string, std::string> found;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, clone, source;
    if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), clone) ||
        !rs.GetFieldValue(static_cast<short>(2), source))
      return;
    found.emplace(GeneKey(clone, TrimRightBlanks(source)), TrimRightBlanks(id));
  }
  if (rs.LastException().IsSet()) return;
  for (const auto& [key, unused] : asked) {
    const auto it = found.find(key);
    db_->genes[key] = it == found.end() ? std::string() : it->second;
  }
}

// The block's wells in a statement per plate: the wells its plates have are
// read first, then each plate's genes are set by one UPDATE with a CASE on
// the well (a statement per well cost the server five times the work). The
// wells read tell each line's row count.
bool CPlateGeneImport::UpdateWellsAsSet(std::vector<long>& counts) {
  const std::vector<PlateImportConnection::Update>& updates = db_->updates;
  const std::string& databases = info_->database;
  // A well named twice keeps the later line's gene, as the statements run in
  // line order would leave it.
  std::map<long, std::map<int, const std::string*>> plates;
  for (const auto& u : updates) plates[std::atol(u.plateId.c_str())][u.well] = &u.geneId;
  std::string inList;
  for (const auto& [plate, unused] : plates) inList += (inList.empty() ? "" : ",") + std::to_string(plate);
  std::set<std::pair<long, int>> wells;
  {
    shared::CRecordset rs(&db_->db);
    if (!rs.Open(
            shared::CRecordset::forwardOnly,
            shared::FormatSQL("SELECT PlateID, WellID FROM &1.tblWell WHERE PlateID IN (" + inList + ")", databases),
            shared::CRecordset::readOnly))
      return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::string plate, well;
      if (!rs.GetFieldValue(static_cast<short>(0), plate) || !rs.GetFieldValue(static_cast<short>(1), well))
        return false;
      wells.emplace(std::atol(plate.c_str()), std::atoi(well.c_str()));
    }
    if (rs.LastException().IsSet()) return false;
  }
  for (const auto& [plate, genes] : plates) {
    std::string cases, list;
    for (const auto& [well, gene] : genes) {
      if (!wells.count({plate, well})) continue;
      const std::string w = std::to_string(well);
      cases += " WHEN " + w + " THEN " + (*gene == "NULL" ? std::string("CAST(NULL AS int)") : *gene);
      list += (list.empty() ? "" : ",") + w;
    }
    if (list.empty()) continue;
    if (!db_->db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblWell SET GeneID = CASE WellID" + cases +
                                                  " END WHERE PlateID = " + std::to_string(plate) + " AND WellID IN (" +
                                                  list + ")",
                                              databases)))
      return false;
  }
  counts.clear();
  for (const auto& u : updates) counts.push_back(wells.count({std::atol(u.plateId.c_str()), u.well}) ? 1 : 0);
  return true;
}

void CPlateGeneImport::FlushBlock() {
  std::vector<PlateImportConnection::Update>& updates = db_->updates;
  // One batch of the lines' own statements; its row counts tell which well
  // was missing. Should the batch fail, each statement runs by itself, as
  // the lines would have run them, so that its error is the line's.
  static_assert(std::is_same_v<SQLLEN, long>);
  bool batched = false;
  std::vector<SQLLEN> counts;
  if (!updates.empty() && UpdateWellsAsSet(counts)) {
    batched = true;
  } else if (!updates.empty()) {
    std::string batch;
    for (const auto& u : updates) batch += (batch.empty() ? "" : ";\n") + u.Sql(info_->database);
    platform::odbc::Handle st = platform::odbc::AllocStatement(db_->db.hdbc());
    if (st) {
      SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(db_->db.GetQueryTimeout())), 0);
      SQLRETURN rc = platform::odbc::ExecDirect(st.get(), batch);
      batched = platform::odbc::Succeeded(rc);
      while (batched) {
        SQLLEN n = -1;
        if (!platform::odbc::Succeeded(SQLRowCount(st.get(), &n))) n = -1;
        counts.push_back(n);
        rc = SQLMoreResults(st.get());
        if (rc == SQL_NO_DATA) break;
        batched = platform::odbc::Succeeded(rc);
      }
      batched = batched && counts.size() == updates.size();
    }
  }
  for (std::size_t i = 0; i < updates.size(); ++i) {
    SQLLEN count = batched ? counts[i] : -1;
    if (!batched) {
      if (!db_->db.ExecuteSQL(updates[i].Sql(info_->database))) {
        SetSummaryFromDriver(db_->db.LastException().m_strError);
        continue;
      }
      count = db_->db.LastRowCount();
    }
    // The plate has no row for that well: nothing was assigned.
    if (count == 0)
      Reject(updates[i].line, updates[i].notFound);
    else
      db_->assigned.emplace(updates[i].plateId, updates[i].well);
  }
  updates.clear();
  std::stable_sort(db_->errors.begin(), db_->errors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, text] : db_->errors) WriteLine(errors_, text);
  db_->errors.clear();
}

bool CPlateGeneImport::LoadCloneSources() {
  if (db_->sourcesLoaded) return true;
  const std::string& databases = info_->database;
  {
    // Read once per run, as names compare in the database (without regard to case).
    shared::CRecordset rs(&db_->db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT NumericID, Name FROM &1.tblCloneSource", databases),
                 shared::CRecordset::readOnly)) {
      SetSummaryFromDriver(rs.LastException().m_strError);
      return false;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::string id, name;
      if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name)) {
        SetSummaryFromDriver(rs.LastException().m_strError);
        return false;
      }
      db_->sources.emplace(Lower(name), TrimRightBlanks(id));
    }
    if (rs.LastException().IsSet()) {
      SetSummaryFromDriver(rs.LastException().m_strError);
      return false;
    }
    db_->sourcesLoaded = true;
  }
  return true;
}

bool CPlateGeneImport::FindGeneId(const std::string& cloneId, const std::string& cloneSource, std::string& geneId) {
  geneId.clear();
  const std::string& databases = info_->database;
  bool found = false;
  std::string sourceId, text;
  if (!LoadCloneSources()) return false;
  if (const auto it = db_->sources.find(Lower(cloneSource)); it != db_->sources.end()) sourceId = it->second;
  if (sourceId.empty()) return false;
  const std::string key = GeneKey(cloneId, sourceId);
  if (const auto known = db_->genes.find(key); known != db_->genes.end()) {
    geneId = known->second;
  } else if (!FirstColumn(db_->db,
                          shared::FormatSQL("Select NumericID FROM &1.tblGene WHERE CloneID = " + Quoted(cloneId) +
                                                " AND CloneSrcID = " + sourceId,
                                            databases),
                          found, geneId, text)) {
    SetSummaryFromDriver(text);
    return false;
  }
  if (!geneId.empty() || policy_ == kSkipNewGenes) return true;
  db_->genes.erase(key);  // looked up again by a later line unless made here

  std::string id;
  if (!NextCounterValue("NumGenes", id)) return false;
  geneCreated_ = true;
  ++genesAdded_;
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
  db_->genes[key] = id;  // a later line of the same clone finds it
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
    if (!ShowImportFile("WORDPAD.EXE", path)) shared::Error("Unable to launch WordPad Viewer.");
    return 0;
  });
}

void CPlateGeneImport::FinalReport() {
  std::string text = CancelFlag() ? "Plate Import Canceld.\n" : "Plate Import Complete.\n";
  // What a cancel kept, and how many lines were skipped, in numbers: the
  // run has no transaction, so a cancelled run leaves its wells assigned.
  if (CancelFlag()) text += std::to_string(db_->assigned.size()) + " well(s) were updated before the cancel.\n";
  if (geneLogged_)
    text += policy_ == kCreateNewGenes ? "Genes " + std::to_string(genesAdded_) + " were added to the Gene Database.\n"
                                       : "Genes were skipped because they were not found in the Gene Database.\n" +
                                             std::to_string(db_->skipped) + " gene(s) were skipped.\n";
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
  // A cancel is told even when no question was asked, with the count of
  // what it kept.
  if (!ended && !startFailed_ && CancelFlag()) {
    shared::Info(text + summary_, kReportCaption);
    return;
  }
  if (!ended && !summary_.empty()) shared::Info(summary_);
}

}  // namespace gathrin
