// The gene import engine: genes, their advanced information and their
// sequence hits from a tab-delimited data file, one transaction per gene.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "launch/Launch.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace {

// Initial room reserved in the two clone source maps. It sets no limit: more sources than this
// just make the maps grow.
constexpr std::size_t kBuckets = 6997;

// Positions of the current gene's entries.
enum GeneEntry {
  // The entries index gene_.values. Their order need not follow the SELECT, because
  // kSelectedEntries maps its columns to these positions. A new entry needs a matching line in
  // GeneValue before PreviousValues can show it.
  kNumericId = 0,
  kCloneId,
  kCloneSrcId,
  kName,
  kAccessionNum,
  kDescription,
  kComments,
  kAlternateName,
  kQuorvaneCloneId,
  kLocus,
  kKeyWords,
  kGeneFamilies,
  kSourceId,
  kDataSource,
  kReferenceId,
};

// Compares byte by byte without regard to case. It is mostly used to recognise the "NULL" marker
// that stands for an empty field, so that "null" typed in the data file counts as well.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Doubles apostrophes so that a text can stand inside a quoted SQL literal: O'Neil becomes
// O''Neil. The caller adds the surrounding quotes.
std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Characters of a UTF-8 text.
std::size_t Characters(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character and are skipped, so a two-byte letter such as
  // é counts as one. The length limits in WriteGene are therefore in characters, not bytes.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The number at the start of the text, as the C library's atof reads it but
// always with the "C" locale's decimal point; 0 when there is none.
double LeadingNumber(const std::string& text) {
  const char* first = text.c_str();
  while (*first == ' ' || *first == '\t') ++first;
  // std::from_chars accepts a minus sign but no plus sign, so the plus has to be stepped over
  // first.
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, text.c_str() + text.size(), value);
  (void)end;
  // Text after the number is ignored, so "2.5 kb" gives 2.5. A number outside the range of double
  // is also an error here and gives 0.
  return error == std::errc() ? value : 0;
}

// Writes six significant digits at most: 0.5 stays "0.5" and 1234567 becomes "1.23457e+06".
// std::to_chars ignores the locale, so the SQL text cannot receive a decimal comma.
std::string GeneralNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// The cause numbers of the file errors that the result-file messages show.
int FileErrorCause(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;  // bad path
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;  // access denied
    case EIO:
      return 10;  // hardware error
    case ENOSPC:
      return 13;  // disk full
    default:
      // Also the answer for errno 0, which OpenResultFiles passes when Create fails without
      // setting it.
      return 1;  // generic
  }
}

// Ends inside an open quote: FindGene appends the doubled clone id, the closing quote and the
// source condition. The column order has to match kSelectedEntries. CloneID and CloneSrcID are not
// selected because FindGene fills them from its arguments.
const std::string kGeneSelect =
    "SELECT NumericID, Name, AccessionNum, Description, Comments, AlternateName, QuorvaneCloneID, Locus, KeyWords, "
    "GeneFamilies, SourceId, DataSource, ReferenceID FROM &1.tblGene WHERE CloneID = '";
// The current gene's entries that the look-up's columns fill, in order.
const GeneEntry kSelectedEntries[] = {kNumericId,       kName,  kAccessionNum, kDescription,  kComments, kAlternateName,
                                      kQuorvaneCloneId, kLocus, kKeyWords,     kGeneFamilies, kSourceId, kDataSource,
                                      kReferenceId};

}  // namespace

// The run's one connection: the look-ups, the counters and, one transaction
// per gene, the writes (a connection per gene cost more than its statements).
struct CImportGeneData::Reader {
  shared::CDatabase db;
  // Gene source ids by name, as found or created by this run.
  std::unordered_map<std::string, std::string> geneSources;
  // The clone keys of the genes there were at the start of a long run and of
  // those it inserted: a key outside them names a new gene, whose look-up
  // would find nothing. Empty when the run looks every gene up.
  std::unordered_set<std::string> knownClones;
  // Set after the whole table was read. While it is false, FindGene ignores knownClones and
  // queries the database for each gene.
  bool clonesLoaded = false;
};

namespace {

// Clone ids compare without regard to case in the database; a key that is
// not plain ASCII is always looked up there, so the folding here never has
// to agree with the server's beyond ASCII.
bool CloneKey(const std::string& cloneId, long cloneSourceId, std::string& key) {
  // Builds the lower-cased id, a tab and the source number: "ABC-1" from source 7 gives "abc-1", a
  // tab, "7". The tab keeps id and number apart, since an id split from a data line holds no tab.
  // On false the key is incomplete and must not be used.
  key.clear();
  for (const char c : cloneId) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  key += '\t' + std::to_string(cloneSourceId);
  return true;
}

// Below this many lines a look-up per gene costs less than reading every key.
constexpr int kLinesForKnownClones = 200;

}  // namespace

// Reads the clone keys of every gene, once, for a long run.
void CImportGeneData::LoadKnownClones() {
  // A failure here does not stop the import. clonesLoaded stays false, and the run falls back to
  // one look-up per gene.
  shared::CRecordset rs(&db_->db);
  if (!rs.Open(
          shared::CRecordset::forwardOnly,
          shared::FormatSQL("SELECT lower(CloneID), CloneSrcID FROM &1.tblGene WHERE CloneID IS NOT NULL", database_)))
    return;
  std::string clone, source, key;
  while (!rs.IsEOF()) {
    // Leaving here can keep a partly filled set, which does no harm because clonesLoaded is still
    // false.
    if (!rs.GetFieldValue(static_cast<short>(0), clone) || !rs.GetFieldValue(static_cast<short>(1), source)) return;
    // Keys of other spellings are looked up in the database whatever the set holds.
    if (CloneKey(clone, std::atol(source.c_str()), key)) db_->knownClones.insert(key);
    if (!rs.MoveNext()) break;
  }
  // A read that broke off would leave genes out of the set, and FindGene would then take existing
  // genes for new ones. The partial set is dropped for that reason.
  if (rs.LastException().IsSet()) {
    db_->knownClones.clear();
    return;
  }
  db_->clonesLoaded = true;
}

bool CImportGeneData::Statement::Fill(const std::string& value) {
  // Looked for after the values put in so far, so that a value holding the
  // placeholder's characters is never filled in turn.
  const auto at = text.find("&&&", next);
  // No placeholder is left, which means the statement and the list of values do not agree.
  // WriteGene turns this into an error for the gene.
  if (at == std::string::npos) return false;
  text.replace(at, 3, value);
  // The next search starts behind the inserted value. With "(&&&,&&&)", filling 12 gives
  // "(12,&&&)" and next points at the comma.
  next = at + value.size();
  return true;
}

// A null info leaves the connection text and the database name as they were initialised. The clone
// sources are loaded here, before ImportGenes, and an exception from that is swallowed so that the
// object still comes into being.
CImportGeneData::CImportGeneData(const std::string& controlFile, const DBInfo* info, int firstRowHeaders)
    : controlFile_(controlFile), firstRowHeaders_(firstRowHeaders), progress_(100) {
  if (info) {
    connect_ = info->connect;
    database_ = info->database;
  }
  sourcesByName_.reserve(kBuckets);
  sourcesById_.reserve(kBuckets);
  try {
    LoadCloneSources();
  } catch (...) {
  }
}

// Closes the result files, deletes those that stayed empty, and reports a failure unless
// ImportGenes ran to its end. Exceptions are swallowed because one leaving a destructor would end
// the program.
CImportGeneData::~CImportGeneData() {
  try {
    // Closing comes before the size test, so that buffered lines have reached the disk and a file
    // with content is not taken for an empty one.
    for (auto* file : {&log_, &err_, &dat_})
      if (*file) (*file)->Close();
    for (const std::string* name : {&logName_, &errName_, &datName_}) {
      std::error_code ec;
      // When the size cannot be read, file_size returns the largest value rather than 0, so such a
      // file is kept.
      if (!name->empty() && std::filesystem::exists(*name, ec) && std::filesystem::file_size(*name, ec) == 0)
        std::filesystem::remove(*name, ec);
    }
    if (!completed_) shared::Info("Import failed.", caption_.c_str());
  } catch (...) {
  }
}

// Uses a connection of its own, since the run's connection is not opened until ImportGenes. After
// an error the maps hold just the rows read so far, and ProcessLine rejects lines that name a
// source missing from them.
void CImportGeneData::LoadCloneSources() {
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(connect_)) {
    shared::Error(db.LastException().m_strError, caption_.c_str());
    return;
  }
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT NumericID, Name FROM &1.tblCloneSource", database_))) {
    shared::Error(rs.LastException().m_strError, caption_.c_str());
    return;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name;
    if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name)) {
      shared::Error(rs.LastException().m_strError, caption_.c_str());
      return;
    }
    const long numeric = std::atol(id.c_str());
    // Padding is trimmed off because the names from the data file arrive without trailing spaces
    // and have to match these keys.
    name = TrimWhite(name);
    // When two rows carry the same name, the row read later decides the number.
    sourcesByName_[name] = numeric;
    sourcesById_.emplace(numeric, name);
  }
  if (rs.LastException().IsSet()) shared::Error(rs.LastException().m_strError, caption_.c_str());
}

// Appends to the caller's list without clearing it. The result is the size of the field table, not
// the length of the list.
int CImportGeneData::GetFieldNames(std::vector<std::string>& names) {
  for (const GeneField& field : GeneFieldTable()) names.emplace_back(field.displayName);
  return static_cast<int>(GeneFieldTable().size());
}

int CImportGeneData::ImportGenes() {
  return Guarded(0, [this]() -> int {
    // The order matters. The result files come first because ReadControlFile writes its fault to
    // the error file, and BuildStatements needs the field list that ReadControlFile stores.
    if (!OpenResultFiles()) return 0;
    if (!ReadControlFile()) return 0;
    BuildStatements();
    db_ = std::make_unique<Reader>();
    if (!shared::OpenDb(db_->db, connect_)) {
      db_.reset();
      return 0;
    }
    const bool ok = DataLoop();
    // Runs after a failed loop too, and before the connection closes, because giving the ids back
    // takes a statement on it.
    ReturnUnusedGeneIds();
    shared::CloseDb(db_->db);
    db_.reset();
    if (!ok) return 0;
    Report();
    // Tells the destructor not to announce a failure. A cancelled run that handled at least one
    // line gets here as well; Report words that case.
    completed_ = 1;
    return 1;
  });
}

// Opens the three result files in the import directory, named after the control file:
// "C:\runs\genes.ctl" leads to genes.log, genes.err and genes.dat. A control path without a slash
// or backslash is refused.
bool CImportGeneData::OpenResultFiles() {
  const auto slash = controlFile_.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  std::string base = controlFile_.substr(slash + 1);
  // Just the last extension goes, so "run.v2.ctl" keeps the base "run.v2".
  if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
  const std::string folder = ImportDirectory() + "/";
  std::error_code ec;
  std::filesystem::create_directories(platform::MapPath(folder), ec);
  struct Target {
    std::string* name;
    std::unique_ptr<TextWriter>* file;
    const char* extension;
    const char* message;
  };
  for (const Target& t : {Target{&logName_, &log_, ".log", "Log File could not be opened "},
                          Target{&errName_, &err_, ".err", "Error File could not be opened "},
                          Target{&datName_, &dat_, ".dat", "Data File could not be opened "}}) {
    *t.name = platform::ResolvePath(folder + base + t.extension).string();
    *t.file = std::make_unique<TextWriter>();
    // A line per gene: readers of a running import see its lines a moment
    // later, and all of them whenever it asks or ends.
    (*t.file)->SetFlushInterval(std::chrono::milliseconds(50));
    // Cleared so that a failure which sets no errno is not reported with the cause of some earlier
    // call.
    errno = 0;
    if (!(*t.file)->Create(*t.name, nullptr)) {
      const int cause = FileErrorCause(errno);
      // Drops the unopened writer, so that WriteTo, FlushResults and the destructor see a null
      // pointer and pass over it.
      t.file->reset();
      shared::Error(t.message + std::to_string(cause), caption_.c_str());
      return false;
    }
  }
  return true;
}

void CImportGeneData::WriteTo(TextWriter* file, const std::string& text) {
  // A missing or closed file is passed over silently, so callers need no test of their own.
  if (file && file->IsOpen()) file->Write(text, nullptr);
}

void CImportGeneData::FlushResults() {
  // Called before the run waits on a message box and at the end of the data loop, so that the
  // lines written so far can be read on disk.
  for (auto* file : {&log_, &err_, &dat_})
    if (*file && (*file)->IsOpen()) (*file)->Flush(nullptr);
}

// Takes over the parsed control file. On a fault the error line goes to the error file and the
// message to the user, and no member is changed.
bool CImportGeneData::ReadControlFile() {
  GeneControlRead read = ReadGeneControlForImport(controlFile_);
  if (read.fault != GeneControlRead::kNone) {
    WriteTo(err_.get(), read.errorLine + "\n");
    FlushResults();
    shared::Error(read.messageText, read.messageCaption.empty() ? nullptr : read.messageCaption.c_str());
    return false;
  }
  autoInsert_ = read.autoInsert;
  fieldList_ = std::move(read.fields);
  // Whether the control file lists the gene name. ProcessLine refuses to insert a new gene without
  // it.
  namePresent_ = read.namePresent;
  dataFile_ = std::move(read.dataFile);
  const auto& table = GeneFieldTable();
  // Remembers where ReferenceID and Comments stand among the listed fields, since these two may be
  // changed on a protected gene. The positions also index the split fields of a data line.
  // Negative means not listed, and the first occurrence counts.
  for (std::size_t i = 0; i < fieldList_.size(); ++i) {
    const std::string column = table[fieldList_[i]].column;
    if (table[fieldList_[i]].kind != 1) continue;
    if (column == "ReferenceID" && referencePos_ < 0) referencePos_ = static_cast<int>(i);
    if (column == "Comments" && commentsPos_ < 0) commentsPos_ = static_cast<int>(i);
  }
  return true;
}

// Prepares one INSERT and one UPDATE per field kind, once for the run. Kind 1 is the gene row, 2
// its advanced information, 3 and 4 the sequence hits of Type 0 and Type 1. Placeholders follow
// the order of fieldList_, and WriteGene relies on that when it fills them in one walk over the
// list.
void CImportGeneData::BuildStatements() {
  const auto& table = GeneFieldTable();
  // Indexed by kind, so slot 0 stays unused and the tables below start with an empty text.
  std::string columns[5], values[5], assignments[5];
  auto append = [](std::string& list, const std::string& entry) { list += (list.empty() ? "" : ",") + entry; };
  for (unsigned short f : fieldList_) {
    const GeneField& field = table[f];
    append(columns[field.kind], field.column);
    append(values[field.kind], "&&&");
    append(assignments[field.kind], std::string(field.column) + "= &&&");
  }
  // In replace mode an update also sets to NULL those columns that the control file leaves out, in
  // the tables it touches. A kind without a listed field is skipped, so its rows stay as they are.
  // The search starts at 2 because the first two fields identify the gene.
  if (replace_) {
    for (std::size_t t = 2; t < table.size(); ++t) {
      const int kind = table[t].kind;
      if (columns[kind].empty()) continue;
      bool named = false;
      for (std::size_t i = 2; i < fieldList_.size(); ++i) named = named || fieldList_[i] == t;
      // The leading comma is right without a test, because the kind has at least one assignment by
      // now. NULL is written out and takes no placeholder, so the count still equals that of the
      // listed fields.
      if (!named) assignments[kind] += std::string(",") + table[t].column + "= NULL";
    }
  }
  static const char* const kTables[] = {"", "tblGene", "tblGeneAdvInfo", "tblSequenceHit", "tblSequenceHit"};
  static const char* const kKeys[] = {"", "NumericID", "GeneID", "GeneID,Type", "GeneID,Type"};
  static const char* const kKeyValues[] = {"", "%s,", "%s,", "%s,0,", "%s,1,"};
  static const char* const kWhere[] = {
      "", " WHERE NumericID = ", " WHERE GeneID = ", " WHERE Type = 0 AND GeneID = ", " WHERE Type = 1 AND GeneID = "};
  for (int kind = 1; kind <= 4; ++kind) {
    insert_[kind].clear();
    update_[kind].clear();
    // The empty texts left here mark a kind as unused, and WriteGene tests for them.
    if (columns[kind].empty()) continue;
    // For Name and Locus this gives "INSERT INTO &1.tblGene (NumericID,Name,Locus) VALUES
    // (%s,&&&,&&&)" before formatting. The %s waits for the gene id. FormatSQL runs before values
    // are filled in, so the data does not pass through it.
    insert_[kind] = shared::FormatSQL(std::string("INSERT INTO &1.") + kTables[kind] + " (" + kKeys[kind] + "," +
                                          columns[kind] + ") VALUES (" + kKeyValues[kind] + values[kind] + ")",
                                      database_);
    // The text ends in the key comparison, so WriteGene completes it by appending the gene id.
    update_[kind] = shared::FormatSQL(
        std::string("UPDATE &1.") + kTables[kind] + " SET " + assignments[kind] + kWhere[kind], database_);
  }
  protected_.clear();
  if (referencePos_ >= 0 || commentsPos_ >= 0) {
    // ReferenceId comes before Comments whatever their order in the control file, and
    // WriteProtected has to fill them in the same order. The &1 is still open here and is replaced
    // when the statement runs.
    protected_ = "Update &1.tblGene set ";
    if (referencePos_ >= 0) protected_ += "ReferenceId=&&& ";
    if (referencePos_ >= 0 && commentsPos_ >= 0) protected_ += ", ";
    if (commentsPos_ >= 0) protected_ += "Comments=&&& ";
    protected_ += "Where NumericId = ";
  }
}

// Reads the data file twice, first to count its lines for the progress range and then to import
// them. Returns false when the file cannot be opened or no line was processed.
bool CImportGeneData::DataLoop() {
  TextReader in;
  std::string path = dataFile_;
  if (!in.Open(path, nullptr)) {
    const auto slash = controlFile_.find_last_of("\\/");
    // The name is tried as written first, then as a name beside the control file.
    path = slash == std::string::npos ? std::string() : controlFile_.substr(0, slash + 1) + dataFile_;
    if (path.empty() || !in.Open(path, nullptr)) {
      if (!path.empty()) shared::Error("Data File could not be opened.", caption_.c_str());
      WriteTo(err_.get(), "Can not read data from file\n");
      return false;
    }
  }
  int lines = 0;
  std::string line;
  while (in.ReadLine(line)) ++lines;
  // The header line is not a gene and must not count towards the total shown to the user.
  if (firstRowHeaders_) --lines;
  in.Rewind();

  progress_.SetCaption("Importing Genes");
  progress_.SetMessage("Updating to Database from File");
  progress_.ShowItem(CImportProgressDlg::kCancelButton);
  progress_.SetRange(lines);
  progress_.Advance(0);
  platform::WaitCursor wait;

  if (firstRowHeaders_) in.ReadLine(line);
  if (lines >= kLinesForKnownClones) {
    // Room for the file's new genes beside those there are, so that the set
    // is not rebuilt as the run adds them.
    db_->knownClones.reserve(static_cast<std::size_t>(lines));
    // Has to run before the first gene is processed, because FindGene trusts the set once
    // clonesLoaded is true.
    LoadKnownClones();
    db_->knownClones.reserve(db_->knownClones.size() + static_cast<std::size_t>(lines));
  }
  int counter = 0, processed = 0;
  // The window's events (its Cancel) are taken once a line, by Advance: a
  // second take of them cost about as much as the line's own statement.
  while (!progress_.CancelFlag()) {
    // Cancel is tested between lines, so a gene whose write has begun is finished and not left
    // half stored.
    if (!in.ReadLine(line)) break;
    if (const auto cr = line.find('\r'); cr != std::string::npos) line.erase(cr);
    // Blank lines count here too, as they did in the total, so the progress reaches its end.
    // processed leaves them out.
    ++counter;
    progress_.SetMessage("Updating Gene " + std::to_string(counter) + " of " + std::to_string(lines));
    progress_.Advance(1);
    // Tabs that open the line stay: they are the separators of empty fields,
    // and dropping them would move every field a column to the left.
    const auto last = line.find_last_not_of(" \t\r\n\v\f");
    // Tabs at the end can go, since SplitFields fills missing trailing fields with "NULL".
    line.erase(last == std::string::npos ? 0 : last + 1);
    const auto first = line.find_first_not_of(" \r\n\v\f");
    line.erase(0, first == std::string::npos ? line.size() : first);
    if (line.empty()) continue;
    ++processed;
    ProcessLine(line);
  }
  progress_.hide();
  FlushResults();
  if (!processed) {
    WriteTo(err_.get(), "No Data found in Data File or in Control File data section.\n");
    return false;
  }
  return true;
}

// Returns exactly one value per listed field, with "NULL" for an empty one. With four fields
// listed, "A1", tab, tab, "x" gives A1, NULL, x, NULL. Columns beyond the list are ignored.
std::vector<std::string> CImportGeneData::SplitFields(const std::string& line) const {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Using <= lets a tab at the very end of the line still yield one last empty field.
  while (fields.size() < fieldList_.size() && start <= line.size()) {
    const auto tab = line.find('\t', start);
    std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    const auto last = field.find_last_not_of(' ');
    field.erase(last == std::string::npos ? 0 : last + 1);
    // The marker goes into the SQL without quotes, so an empty field is stored as a database NULL.
    fields.push_back(field.empty() ? "NULL" : field);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  while (fields.size() < fieldList_.size()) fields.emplace_back("NULL");
  return fields;
}

// The text goes to the data result file, and the clone id, source name and reason go to the error
// file. Needs at least two fields.
void CImportGeneData::Reject(const std::vector<std::string>& fields, const std::string& text,
                             const std::string& reason) {
  WriteTo(dat_.get(), text + "\n");
  WriteTo(err_.get(), fields[0] + "\t" + fields[1] + "\t" + reason + "\n");
}

// Takes one line from text to database: split it, check the clone id and source, find the gene or
// reserve an id, ask before replacing, then write. A refusal goes through Reject and the run goes
// on with the next line.
void CImportGeneData::ProcessLine(const std::string& line) {
  const std::vector<std::string> fields = SplitFields(line);
  newValues_.clear();
  for (const std::string& field : fields) newValues_ += field + "\t";
  const std::string& cloneId = fields[0];
  const std::string& sourceName = fields[1];
  if (SameText(cloneId, "NULL") || SameText(sourceName, "NULL")) {
    Reject(fields, line, "Clone Name or ID not found");
    return;
  }
  const auto source = sourcesByName_.find(sourceName);
  if (source == sourcesByName_.end()) {
    Reject(fields, line, "Specified Clone source Name does not exist in DB");
    return;
  }
  std::string reason;
  // A gene that is not in the database is no failure here. FindGene then returns 1 with found_ at
  // 0 and a fresh id in gene_.
  if (!FindGene(cloneId, source->second, reason)) {
    Reject(fields, line, reason);
    return;
  }
  keyText_ = cloneId + "\t" + sourceName;
  // Has to be taken before WriteGene, because the replaced values can no longer be read
  // afterwards. The question below and the log line both use it.
  previousValues_ = PreviousValues();

  // Existing genes are confirmed one by one unless automatic insertion is on. Yes falls through to
  // the write, and No rejects the line.
  if (found_ && !autoInsert_) {
    std::string question = "Do you want to replace data in DB:\n\n";
    for (unsigned short f : fieldList_) question += std::string(GeneFieldTable()[f].displayName) + "\t";
    question += "\n\n" + previousValues_ + "\n\nWITH:\n\n" + newValues_ + "\n\nPush Cancel to Autoinsert";
    FlushResults();
    const int answer = platform::MessageBox(
        question, caption_, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_TASKMODAL);
    if (answer == platform::IDNO) {
      Reject(fields, line, "Update DB Canceled by User.");
      return;
    }
    // Cancel does not stop the import. It turns the questions off for the rest of the run, and
    // this gene is written too.
    if (answer == platform::IDCANCEL) autoInsert_ = 1;
  }

  if (!found_ && !namePresent_) {
    WriteTo(log_.get(), "\n");
    Reject(fields, line, "Can not insert data without Gene Name");
    return;
  }
  if (WriteGene(fields, reason)) {
    ++stored_;
    WriteTo(log_.get(), previousValues_ + "\t||\t" + newValues_ + "\n");
    return;
  }
  WriteTo(log_.get(), "\n");
  if (!reason.empty()) Reject(fields, previousValues_, reason);
}

// Fills gene_, found_, unique_ and protected_gene_ for one clone. Returns 0 with a reason on a
// database error or when several genes match, otherwise 1. For a new gene, gene_ holds the clone
// id, the source and a newly reserved id.
int CImportGeneData::FindGene(const std::string& cloneId, long cloneSourceId, std::string& reason) {
  gene_ = Gene();
  found_ = 0;
  unique_ = 1;
  protected_gene_ = 0;
  gene_.values[kCloneId] = cloneId;
  gene_.values[kCloneSrcId] = std::to_string(cloneSourceId);
  std::string key;
  const bool keyed = db_->clonesLoaded && CloneKey(cloneId, cloneSourceId, key);
  // Holds just when the whole key table was loaded and this key is not in it. A key with non-ASCII
  // characters is not keyed and goes to the database.
  const bool surelyNew = keyed && !db_->knownClones.count(key);
  shared::CRecordset rs(&db_->db);
  if (!surelyNew &&
      !rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL(kGeneSelect + Doubled(cloneId) + "' And CloneSrcID = " + std::to_string(cloneSourceId),
                                 database_))) {
    reason = "DB error getting Gene ID";
    return 0;
  }
  if (!surelyNew && !rs.IsEOF()) {
    for (short i = 0; i < static_cast<short>(std::size(kSelectedEntries)); ++i) {
      if (!rs.GetFieldValue(i, gene_.values[kSelectedEntries[i]])) {
        reason = "DB error getting Gene ID";
        return 0;
      }
    }
    found_ = 1;
    // A second row means that clone id and source do not identify one gene. It is refused below,
    // since an update would have to pick one of them.
    if (rs.MoveNext()) unique_ = 0;
  }
  // Without this test a failed read could pass for an empty result, and an existing gene would be
  // inserted a second time.
  if (rs.LastException().IsSet()) {
    reason = "DB error getting Gene ID";
    return 0;
  }
  rs.Close();
  if (found_ && !unique_) {
    reason = "Multiple gene data found.";
    return 0;
  }
  if (!found_) {
    // The id is used up even if the gene is rejected later. The key recorded below does no harm
    // then: a later line of that clone just goes to the database and finds nothing.
    const long id = NextGeneId();
    if (id == 0) {
      reason = "DB error getting Gene ID";
      return 0;
    }
    gene_.values[kNumericId] = std::to_string(id);
    // Once written, a later line of the same clone finds it.
    if (keyed) db_->knownClones.insert(key);
  }
  for (std::string& value : gene_.values) value = TrimWhite(value);
  // A negative id marks a protected gene. WriteGene hands it to WriteProtected, which changes no
  // more than ReferenceID and Comments.
  if (found_ && std::atol(gene_.values[kNumericId].c_str()) < 0) protected_gene_ = 1;
  return 1;
}

std::string CImportGeneData::GeneValue(const std::string& column) const {
  static const std::pair<const char*, GeneEntry> kColumns[] = {
      {"Name", kName},         {"AccessionNum", kAccessionNum},   {"Description", kDescription},
      {"Comments", kComments}, {"AlternateName", kAlternateName}, {"QuorvaneCloneID", kQuorvaneCloneId},
      {"Locus", kLocus},       {"KeyWords", kKeyWords},           {"GeneFamilies", kGeneFamilies},
      {"SourceID", kSourceId}, {"DataSource", kDataSource},       {"ReferenceID", kReferenceId},
      {"CloneID", kCloneId},   {"CloneSrcID", kCloneSrcId}};
  for (const auto& [name, entry] : kColumns)
    if (column == name) return gene_.values[entry];
  // An unknown column gives an empty text, which PreviousValues shows as "Null".
  return {};
}

// Describes the stored gene as tab-separated text in the order of the control file's fields, so
// that it lines up with newValues_. An empty value reads "Null", and a missing row or failed query
// reads "<Not Found>".
std::string CImportGeneData::PreviousValues() {
  const auto& table = GeneFieldTable();
  // The first column of the first row, or "<Not Found>".
  auto readOne = [this](const std::string& sql) -> std::string {
    shared::CRecordset rs(&db_->db);
    std::string value;
    if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, database_)) || rs.IsEOF() ||
        !rs.GetFieldValue(static_cast<short>(0), value))
      return "<Not Found>";
    return value;
  };
  std::string text = keyText_;
  // The first two fields, clone id and source name, are already in keyText_.
  for (std::size_t i = 2; i < fieldList_.size(); ++i) {
    const GeneField& field = table[fieldList_[i]];
    std::string value;
    if (field.kind == 1) {
      // The gene row holds the number of the source, while the data file gives its name. The name
      // is looked up so that old and new values can be compared.
      if (std::string(field.column) == "SourceID") {
        if (!gene_.values[kSourceId].empty())
          value = readOne("Select Name from &1.tblGeneSource WHERE NumericID = " + gene_.values[kSourceId]);
      } else {
        value = GeneValue(field.column);
      }
    } else {
      std::string sql = std::string("Select ") + field.column + " from " +
                        (field.kind == 2 ? "&1.tblGeneAdvInfo" : "&1.tblSequenceHit") +
                        " WHERE GeneID = " + gene_.values[kNumericId];
      // Both kinds of sequence hit share one table, and Type tells their rows apart.
      if (field.kind == 3) sql += " And Type = 0";
      if (field.kind == 4) sql += " And Type = 1";
      value = readOne(sql);
    }
    value = TrimWhite(value);
    text += "\t" + (value.empty() ? std::string("Null") : value);
  }
  return TrimWhite(text);
}

// Reserves count ids in a row and returns the first, with 0 meaning failure. The run's connection
// is used while it is open, otherwise a temporary one.
long CImportGeneData::NextId(const char* counter, int count) {
  // The increment and the read back in one transaction, so that two imports
  // never take the same id; outside any gene's transaction.
  if (db_ && db_->db.IsOpen()) return ledgerin::GetNextIndex(db_->db.hdbc(), counter, count, database_);
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(connect_)) return 0;
  return ledgerin::GetNextIndex(db.hdbc(), counter, count, database_);
}

long CImportGeneData::NextGeneId() {
  // A reservation is three round trips, more than the gene's own insert:
  // blocks of 1, 2, 4 ... 1024 ids keep a small import's reservation small
  // and a large one's cost per gene low (what is left is given back at the
  // end while no other import has reserved after it).
  constexpr long kLargestBlock = 1024;
  // True before the first reservation and once the block is used up. A block of 4 starting at 108
  // serves 108 to 111, and the next call then reserves 8.
  if (geneIdNext_ == 0 || geneIdNext_ > geneIdLast_) {
    // Doubling with a lower bound of 1 also gives a usable block when the size starts at 0.
    geneIdBlock_ = std::clamp(geneIdBlock_ * 2, 1L, kLargestBlock);
    const long first = NextId("NumGenes", static_cast<int>(geneIdBlock_));
    if (first == 0) return 0;
    geneIdNext_ = first;
    geneIdLast_ = first + geneIdBlock_ - 1;
  }
  return geneIdNext_++;
}

void CImportGeneData::ReturnUnusedGeneIds() {
  if (geneIdNext_ == 0 || geneIdNext_ > geneIdLast_ || !db_ || !db_->db.IsOpen()) return;
  // Only while the counter still ends at this run's block: once another
  // import has reserved after it, the unused ids stay a gap.
  const long unused = geneIdLast_ - geneIdNext_ + 1;
  // With ids left from 110 to 111, unused is 2 and the counter goes from 111 back to 109. The
  // WHERE makes test and change one statement, so a counter that another import has moved on is
  // not touched.
  db_->db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblMaxValues SET NumGenes = NumGenes - " + std::to_string(unused) +
                                           " WHERE NumGenes = " + std::to_string(geneIdLast_),
                                       database_));
  // Marks the block as empty, so that a later request reserves a new one instead of handing out
  // ids just given back.
  geneIdNext_ = 0;
  geneIdLast_ = -1;
}

// Turns a source name into its id, from this run's cache, from the table or by adding a row. The
// row is written before the gene's transaction begins, so a rollback of the gene leaves it in
// place and the cached id stays valid.
bool CImportGeneData::GeneSourceId(const std::string& name, std::string& id) {
  // WriteGene passes the same string as name and id. The name must therefore be copied before id
  // is assigned, and not read again after that.
  std::string quoted = name;
  shared::PreProcess(quoted);
  if (!db_ || !db_->db.IsOpen()) return false;
  // Names compare in the database without regard to case.
  std::string key = quoted;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const auto known = db_->geneSources.find(key); known != db_->geneSources.end()) {
    id = known->second;
    return true;
  }
  shared::CDatabase& db = db_->db;
  {
    // The inner block ends the record set before the same connection is used to reserve an id and
    // insert the source.
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("Select NumericID from &1.tblGeneSource WHERE Name = '" + quoted + "'", database_)))
      return false;
    if (!rs.IsEOF()) {
      if (!rs.GetFieldValue(static_cast<short>(0), id) || (id = TrimWhite(id)).empty()) return false;
      // Cached after the id was read or the row was stored, so a failed attempt is tried afresh
      // when the name comes up again.
      db_->geneSources[key] = id;
      return true;
    }
  }
  const long created = NextId("NumSources");
  if (created == 0) return false;
  id = std::to_string(created);
  if (!db.ExecuteSQL(shared::FormatSQL(
          "Insert into &1.tblGeneSource (NumericID,Name) values (" + id + ",'" + quoted + "')", database_)))
    return false;
  db_->geneSources[key] = id;
  return true;
}

// Works in two stages. First the values are checked and filled into copies of the prepared
// statements, then the statements run. A bad value in the last field thus stops the gene before
// its rows are touched.
bool CImportGeneData::WriteGene(const std::vector<std::string>& fields, std::string& reason) {
  reason.clear();
  if (protected_gene_) return WriteProtected(fields, reason);
  const std::string& id = gene_.values[kNumericId];
  auto withId = [&id](const std::string& insert) {
    std::string text = insert;
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, id);
    return text;
  };
  // Fresh copies for each gene, because Fill uses up the placeholders and the prepared texts serve
  // the whole run.
  Statement inserts[5], updates[5];
  for (int kind = 1; kind <= 4; ++kind) {
    if (insert_[kind].empty()) continue;
    inserts[kind].text = withId(insert_[kind]);
    // The id goes at the very end, behind the placeholders, so it does not disturb the filling.
    updates[kind].text = update_[kind] + id;
  }
  const auto& table = GeneFieldTable();
  for (std::size_t i = 0; i < fieldList_.size(); ++i) {
    const GeneField& field = table[fieldList_[i]];
    const std::string column = field.column;
    std::string value = fields[i];
    if (column == "SourceID") {
      if (!SameText(value, "NULL") && !GeneSourceId(value, value)) {
        reason = "Application error (Get Gene Source ID)";
        return false;
      }
    } else if (column == "CloneSrcID") {
      // The data line names the source while the column holds its number. ProcessLine has already
      // made sure that the name in the second field is known.
      value = std::to_string(sourcesByName_[value]);
    } else if (column == "MatchType") {
      if (!SameText(value, "NULL")) {
        // The first letter alone decides, in either case: a text starting with E is stored as 1,
        // one starting with H as 2.
        const char c = value.empty() ? 0 : value[0];
        if (c == 'E' || c == 'e') {
          value = "1";
        } else if (c == 'H' || c == 'h') {
          value = "2";
        } else {
          reason = "Invalid Match Type.";
          return false;
        }
      }
    }
    // The checks, and the value as the statements carry it.
    if (column == "IsPutative" || column == "IsPseudo") {
      // Upper case first, so that "y", "n" and "null" are accepted as well.
      value = Upper(value);
      if (value != "NULL") {
        if (value != "Y" && value != "N") {
          reason = column + " = " + value + "(Can be: \"Y\" or \"N\")";
          return false;
        }
        value = "'" + value + "'";
      }
    } else if (field.maxLength == 0) {
      // A maxLength of 0 marks a numeric column. One leading sign is set aside for the check, so
      // "-12" is tested as "12", but the value goes into the statement unquoted with its sign.
      if (!SameText(value, "NULL")) {
        std::string digits = value;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.erase(0, 1);
        if (!shared::IsNumber(digits, 0)) {
          reason = column + "(" + value + ") Has to be Numeric.";
          return false;
        }
      }
    } else if (field.maxLength < 0) {
      // A negative maxLength marks a floating-point column. The text is not refused but reduced to
      // its leading number: "3.5 kb" is stored as 3.5, and a text without one as 0.
      if (value != "NULL") value = " " + GeneralNumber(LeadingNumber(value)) + " ";
    } else if (value != "NULL") {
      // Measured before PreProcess and the quotes change the text, so the limit applies to what
      // the data file holds.
      if (Characters(value) > static_cast<std::size_t>(field.maxLength)) {
        reason = column + "(" + value + ") The maximum length has been exceeded.";
        return false;
      }
      shared::PreProcess(value);
      value = "'" + value + "'";
    }
    bool filled = true;
    if (field.kind == 1) {
      // For the gene row FindGene has already settled whether to insert or update, so one
      // statement is enough. For the other kinds that is not known until their rows are counted
      // below, and both are filled.
      filled = (found_ ? updates[1] : inserts[1]).Fill(value);
    } else {
      filled = inserts[field.kind].Fill(value);
      filled = updates[field.kind].Fill(value) && filled;
    }
    if (!filled) {
      reason = "Application error (Format Query)";
      return false;
    }
  }

  if (!db_ || !db_->db.IsOpen()) {
    reason = "DB error Updating Gene Info";
    return false;
  }
  shared::CDatabase& db = db_->db;
  auto failed = [&](const shared::CDBException& e) {
    db.Rollback();
    reason = "DB error Updating Gene Info: " + TrimWhite(e.m_strError);
    return false;
  };
  // A gene written by one statement is its own transaction: the explicit
  // one would only add a round trip for its commit.
  bool single = true;
  for (int kind = 2; kind <= 4; ++kind) single = single && insert_[kind].empty();
  if (single) {
    // With the gene table alone involved there is nothing to roll back after a failure.
    if (db.ExecuteSQL(found_ ? updates[1].text : inserts[1].text)) return true;
    reason = "DB error Updating Gene Info: " + TrimWhite(db.LastException().m_strError);
    return false;
  }
  if (!db.BeginTrans()) return failed(db.LastException());
  if (!db.ExecuteSQL(found_ ? updates[1].text : inserts[1].text)) return failed(db.LastException());
  static const char* const kTypes[] = {"", "", "", " And Type = 0 ", " And Type = 1 "};
  for (int kind = 2; kind <= 4; ++kind) {
    if (insert_[kind].empty()) continue;
    // A gene that exists may still lack its advanced information or a sequence hit, so each table
    // is asked separately: no row leads to the insert, otherwise to the update. The Type condition
    // keeps the two kinds of hit apart.
    const long count = ledgerin::RecordCount(db, database_, kind == 2 ? "tblGeneAdvInfo" : "tblSequenceHit",
                                             "GeneID = " + id + " " + kTypes[kind]);
    if (count == -1) {
      db.Rollback();
      return false;
    }
    if (!db.ExecuteSQL(count < 1 ? inserts[kind].text : updates[kind].text)) return failed(db.LastException());
  }
  if (!db.CommitTrans()) return failed(db.LastException());
  return true;
}

// Writes a protected gene. Fields other than ReferenceID and Comments are left out of the
// statement, and when neither is listed nothing is written.
bool CImportGeneData::WriteProtected(const std::vector<std::string>& fields, std::string& reason) {
  if (protected_.empty()) return false;
  Statement statement{protected_};
  // The "NULL" marker stays bare so that the database stores a null. Other text has its
  // apostrophes doubled and is quoted.
  auto quoted = [](const std::string& value) { return value == "NULL" ? value : "'" + Doubled(value) + "'"; };
  if (referencePos_ >= 0) statement.Fill(quoted(fields[static_cast<std::size_t>(referencePos_)]));
  if (commentsPos_ >= 0) statement.Fill(quoted(fields[static_cast<std::size_t>(commentsPos_)]));
  if (!db_ || !db_->db.IsOpen()) {
    reason = "DB error Updating Gene Info";
    return false;
  }
  shared::CDatabase& db = db_->db;
  // The three steps stop at the first failure, and one error path serves them all.
  if (!db.BeginTrans() || !db.ExecuteSQL(shared::FormatSQL(statement.text + gene_.values[kNumericId], database_)) ||
      !db.CommitTrans()) {
    // Copied before the rollback, so that the message is that of the failed step whatever the
    // rollback does to the last exception.
    const std::string error = TrimWhite(db.LastException().m_strError);
    db.Rollback();
    reason = "DB error Updating Gene Info: " + error;
    return false;
  }
  return true;
}

void CImportGeneData::Report() {
  std::string text = progress_.CancelFlag() ? "Import Canceled." : "Import completed.";
  // The genes written before a cancel stay; the user is told how many.
  if (progress_.CancelFlag()) text += "\n" + std::to_string(stored_) + " gene(s) were stored before the cancel.";
  std::error_code ec;
  // Reliable because DataLoop has flushed the files by now. The test of ec is needed since
  // file_size returns a very large number on failure, which would look like errors.
  const bool errors = !errName_.empty() && std::filesystem::file_size(errName_, ec) > 0 && !ec;
  if (!errors) {
    shared::Info(text, caption_.c_str());
    return;
  }
  text += "\nErrors were detected during the import.\nWould you like to view the error log?";
  if (shared::YesNo(text, caption_.c_str()) != platform::IDYES) return;
  // Closed first, so that the viewer opens a finished file that this program no longer holds.
  if (err_) err_->Close();
  if (!ShowImportFile("WordPad.exe", errName_)) shared::Error("Unable to launch WordPad Viewer.");
}

}  // namespace gathrin
