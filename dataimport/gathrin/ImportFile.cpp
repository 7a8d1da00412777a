// The delimited data-file reader.

#include <cstdio>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"

namespace gathrin {

namespace {

// Reads a delimited text file row by row and hands out the values by column index or name. The
// columns come from the header line or from a given list of names; MoveFirst then goes to the
// start of the data, and each MoveNext splits one line, pads short rows and runs a column's
// look-up if it has one. Columns must be defined before rows are read, and look-ups and types set
// after that, since defining columns discards the old definitions. All scans share one reader and
// so one position, and most errors are thrown as CImportFileException.
template <class... Args>
std::string Format(const char* format, Args... args) {
  // The first call measures the text and the second writes it. A formatting error gives a negative
  // length, which becomes an empty string.
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The extra byte is for the terminator, which lands on the string's own closing null.
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// The text before the first delimiter, the rest after it (nothing without one).
std::string TakeField(std::string& text, char delimiter) {
  const auto at = text.find(delimiter);
  std::string field;
  if (at == std::string::npos) {
    // The swap leaves the text empty, which is what ends the loops in LoadHeader and ParseLine.
    field.swap(text);
  } else {
    field = text.substr(0, at);
    // The delimiter goes with the field. "a" and "b" separated by a tab give "a" and leave "b"; a
    // delimiter at the very end leaves nothing, so no empty last field is reported.
    text.erase(0, at + 1);
  }
  return field;
}

}  // namespace

CImportFile::CImportFile() : input_(std::make_unique<TextReader>()) {}

CImportFile::CImportFile(const char* file, const char* connect, int header, int iniSection)
    : input_(std::make_unique<TextReader>()) {
  Initialize(file, connect, header, iniSection);
}

CImportFile::CImportFile(const char* file, int header, int iniSection) : input_(std::make_unique<TextReader>()) {
  std::string connect;
  // This form takes the connect string from the ledgerin settings. It is kept for the look-ups;
  // reading the file itself does not use it.
  ledgerin::GetConnectString(connect);
  Initialize(file, connect.c_str(), header, iniSection);
}

CImportFile::~CImportFile() = default;

CImportFile& CImportFile::operator=(const CImportFile& other) {
  if (this == &other) return *this;
  iniSection_ = other.iniSection_;
  header_ = other.header_;
  headerLoaded_ = other.headerLoaded_;
  connect_ = other.connect_;
  headerLine_ = other.headerLine_;
  fileName_ = other.fileName_;
  delimiter_ = other.delimiter_;
  iniDelimiter_ = other.iniDelimiter_;
  pix_ = other.pix_;
  lineCount_ = other.lineCount_;
  currentLine_ = other.currentLine_;
  return *this;
}

CImportFile* CImportFile::operator=(const CImportFile* other) {
  // A null pointer leaves the object unchanged.
  if (other) *this = *other;
  return this;
}

void CImportFile::Initialize(const char* file, const char* connect, int header, int iniSection) {
  // Null pointers are stored as empty strings. Nothing is opened here; the file is opened by the
  // first method that reads.
  fileName_ = file ? file : "";
  connect_ = connect ? connect : "";
  header_ = header;
  iniSection_ = iniSection;
  headerLoaded_ = 0;
  // Minus one marks the lines as not counted yet, as opposed to zero for a file without data
  // lines.
  lineCount_ = -1;
  delimiter_ = '\t';
  iniDelimiter_ = '#';
  pix_ = 0;
}

int CImportFile::SetDelimiter(char delimiter) {
  delimiter_ = delimiter;
  return 1;
}

int CImportFile::SetIniDelimiter(char delimiter) {
  iniDelimiter_ = delimiter;
  return 1;
}

void CImportFile::SetPixIni(int pix) {
  // This mode changes three things: the section delimiter is looked for at the end of a line
  // instead of the start, the rest of a row is trimmed after each field, and surplus values in a
  // row are ignored instead of rejected.
  pix_ = pix;
}

void CImportFile::SetHeader(int header) {
  header_ = header;
}

void CImportFile::SetInputFile(const char* file) {
  // Set the name before the first read: OpenFile keeps using a reader that is already open.
  fileName_ = file ? file : "";
}

// --- Fields

void CImportFile::DefineField(const std::string& name) {
  // names_ and fields_ grow together so that one index fits both. If a name occurs twice, the map
  // points to the last one: with ID, Name, ID, looking up ID gives 2, and the first is reachable
  // by index alone.
  names_.push_back(name);
  auto field = std::make_unique<CFieldDefinition>();
  field->name = name;
  fields_.push_back(std::move(field));
  nameMap_[name] = static_cast<int>(names_.size()) - 1;
}

int CImportFile::LoadHeader() {
  if (!header_) throw CImportFileException("Tried to read header, but header flag is FALSE\n", kNoHeaderFlag);
  // With a section delimiter the header is the line after it; otherwise it is the first line of
  // the file.
  if (iniSection_) {
    SkipToIniDelimeter();
  } else {
    OpenFile(fileName_.c_str());
    Rewind();
  }
  std::string line;
  GetNextLine(line);
  // The full line is saved first because TakeField eats it up while the columns are defined.
  headerLine_ = line;
  // Reloading replaces the columns, and with them any sizes, types and look-ups that were set on
  // the old ones.
  names_.clear();
  nameMap_.clear();
  fields_.clear();
  while (!line.empty()) DefineField(TrimWhite(TakeField(line, delimiter_)));
  headerLoaded_ = 1;
  return 1;
}

int CImportFile::SetFieldNames(const std::vector<std::string>& names) {
  // Given names replace a header line, so MoveFirst will no longer skip a line and the first one
  // counts as data.
  header_ = 0;
  names_.clear();
  nameMap_.clear();
  fields_.clear();
  for (const std::string& name : names) DefineField(name);
  return 1;
}

int CImportFile::GetFieldNames(std::vector<std::string>& out) {
  // The header is read on first demand, which also moves the reader to just after it. The names
  // are appended to the caller's list, which is not cleared.
  if (header_ && !headerLoaded_) LoadHeader();
  out.insert(out.end(), names_.begin(), names_.end());
  return 1;
}

std::string CImportFile::GetFieldName(int index) {
  CheckIndex(index);
  return names_.at(static_cast<std::size_t>(index));
}

int CImportFile::SizeIndex(const std::string& name) const {
  const auto found = nameMap_.find(name);
  if (found == nameMap_.end())
    throw CImportFileException(Format("The fieldname=%s was not found.\n", name.c_str()), kUnknownFieldName);
  return found->second;
}

int CImportFile::SetFieldSize(int index, int size) {
  CheckIndex(index);
  fields_[static_cast<std::size_t>(index)]->size = size;
  return 1;
}

int CImportFile::SetFieldSize(const std::string& name, int size) {
  return SetFieldSize(SizeIndex(name), size);
}

int CImportFile::GetFieldSize(int index) {
  CheckIndex(index);
  return fields_[static_cast<std::size_t>(index)]->size;
}

int CImportFile::GetFieldSize(const std::string& name) {
  return GetFieldSize(SizeIndex(name));
}

int CImportFile::SetFieldType(int index, int dataType) {
  CheckIndex(index);
  fields_[static_cast<std::size_t>(index)]->dataType = dataType;
  return 1;
}

int CImportFile::FieldnameToIndex(const std::string& name) {
  const auto found = nameMap_.find(name);
  if (found == nameMap_.end())
    throw CImportFileException(Format("Fieldname %s not found in fieldname map\n", name.c_str()), kUnknownFieldName);
  return found->second;
}

int CImportFile::ValidateFieldIndex(int index) const {
  // The valid range runs from 0 to the number of defined fields minus one, so before any column is
  // defined every index is refused.
  return index >= 0 && index < static_cast<int>(fields_.size()) ? 1 : 0;
}

void CImportFile::CheckIndex(int index) const {
  if (!ValidateFieldIndex(index))
    throw CImportFileException(Format("Index=%d does not match a valid Field Definition\n", index), kBadFieldIndex);
}

// --- Look-ups

int CImportFile::SetFieldLookup(int index, const std::string& resultColumn, const std::string& matchColumn,
                                const std::string& table, const std::string& databases, int loadAll) {
  CheckIndex(index);
  // Uses the connect string held at this moment, so a later Initialize does not reach an existing
  // look-up. A second call for the same field replaces the first look-up.
  fields_[static_cast<std::size_t>(index)]->lookup =
      std::make_unique<CLookupInfo>(connect_, resultColumn, matchColumn, table, databases, loadAll);
  return 1;
}

int CImportFile::SetFieldLookup(const std::string& name, const std::string& resultColumn,
                                const std::string& matchColumn, const std::string& table, const std::string& databases,
                                int loadAll) {
  return SetFieldLookup(FieldnameToIndex(name), resultColumn, matchColumn, table, databases, loadAll);
}

int CImportFile::SetLookupType(int index, LookupType type) {
  CheckIndex(index);
  CLookupInfo* lookup = fields_[static_cast<std::size_t>(index)]->lookup.get();
  // A field without a look-up is reported by 0, whereas a bad index throws.
  if (!lookup) return 0;
  lookup->SetNumeric(type);
  return 1;
}

int CImportFile::SetLookupType(const std::string& name, LookupType type) {
  return SetLookupType(FieldnameToIndex(name), type);
}

int CImportFile::GetLookupKey(int index, std::string& out) {
  CheckIndex(index);
  const CFieldDefinition& field = *fields_[static_cast<std::size_t>(index)];
  // Without a look-up the caller's string is left as it was. The overloads that return a string
  // start from an empty one, so they return empty.
  if (field.lookup) out = field.lookupKey;
  return 1;
}

int CImportFile::GetLookupKey(const std::string& name, std::string& out) {
  return GetLookupKey(FieldnameToIndex(name), out);
}

std::string CImportFile::GetLookupKey(int index) {
  std::string out;
  GetLookupKey(index, out);
  return out;
}

std::string CImportFile::GetLookupKey(const std::string& name) {
  return GetLookupKey(FieldnameToIndex(name));
}

// --- Values

int CImportFile::GetValue(int index, std::string& out) {
  CheckIndex(index);
  out = fields_[static_cast<std::size_t>(index)]->value;
  return 1;
}

int CImportFile::GetValue(const std::string& name, std::string& out) {
  return GetValue(FieldnameToIndex(name), out);
}

std::string CImportFile::GetValue(int index) {
  std::string out;
  GetValue(index, out);
  return out;
}

std::string CImportFile::GetValue(const std::string& name) {
  return GetValue(FieldnameToIndex(name));
}

int CImportFile::GetValue(int index, int& out) {
  CheckIndex(index);
  const CFieldDefinition& field = *fields_[static_cast<std::size_t>(index)];
  // The column must have been given the integer type with SetFieldType first; the text is not
  // examined to find out.
  if (field.dataType != CFieldDefinition::kInteger)
    throw CImportFileException("[CImportFile::GetValue] Invalid data type.\n", kWrongDataType);
  // atol reads leading digits and gives 0 when there are none, so "12x" becomes 12, and both an
  // empty value and the "NULL" of a padded row become 0.
  out = static_cast<int>(std::atol(field.value.c_str()));
  return 1;
}

int CImportFile::GetValue(const std::string& name, int& out) {
  return GetValue(FieldnameToIndex(name), out);
}

int CImportFile::GetValue(int index, double& out) {
  CheckIndex(index);
  const CFieldDefinition& field = *fields_[static_cast<std::size_t>(index)];
  if (field.dataType != CFieldDefinition::kFloat)
    throw CImportFileException("[CImportFile::GetValue] Invalid data type.\n", kWrongDataType);
  out = std::atof(field.value.c_str());
  return 1;
}

int CImportFile::GetValue(const std::string& name, double& out) {
  return GetValue(FieldnameToIndex(name), out);
}

// --- Navigation

int CImportFile::OpenFile(const char*) {
  // The argument is ignored in favour of fileName_. Repeated calls are cheap and do not move the
  // position, so callers rewind separately.
  if (input_->IsOpen()) return 1;
  std::string error;
  if (!input_->Open(fileName_, &error))
    throw CImportFileException(Format("[CImportFile::OpenFile] %s\n", error.c_str()), kFileOpenFailed);
  return 1;
}

void CImportFile::Rewind() {
  input_->Rewind();
}

int CImportFile::GetNextLine(std::string& line) {
  // Opens the file on demand, so a caller may start reading without MoveFirst; the line counter
  // starts again from zero in that case.
  if (!input_->IsOpen()) {
    OpenFile(fileName_.c_str());
    currentLine_ = 0;
  }
  return input_->ReadLine(line) ? 1 : 0;
}

int CImportFile::SkipToIniDelimeter() {
  OpenFile(fileName_.c_str());
  Rewind();
  currentLine_ = 0;
  // The file is already open and rewound at this point, so without a section delimiter the reader
  // stands on the first line.
  if (!iniSection_) return 0;
  std::string line;
  while (GetNextLine(line)) {
    ++currentLine_;
    // With '#' as delimiter, this mode accepts "Data #" even when blanks follow it, and the other
    // mode accepts "# Data" with the mark in the very first position. On success the reader stands
    // on the following line.
    if (pix_) {
      const std::string trimmed = TrimWhite(line);
      if (!trimmed.empty() && trimmed.back() == iniDelimiter_) return 1;
    } else if (!line.empty() && line.front() == iniDelimiter_) {
      return 1;
    }
  }
  return 0;
}

int CImportFile::MoveFirst() {
  if (iniSection_) {
    SkipToIniDelimeter();
  } else {
    OpenFile(fileName_.c_str());
    currentLine_ = 0;
    Rewind();
  }
  // The header line is consumed so that the next MoveNext returns data. Its text is stored but not
  // split into columns; that is the work of LoadHeader.
  if (header_) {
    std::string line;
    GetNextLine(line);
    headerLine_ = line;
    ++currentLine_;
  }
  return 1;
}

int CImportFile::MoveNext() {
  return LoadData();
}

int CImportFile::LoadData() {
  std::string line;
  if (!GetNextLine(line)) return 0;
  ++currentLine_;
  ParseLine(line, values_);
  // ParseLine pads to the number of names, so there is a value for each column. In pix mode the
  // row may hold more, and the surplus is left out here.
  const std::size_t count = pix_ ? names_.size() : values_.size();
  for (std::size_t i = 0; i < count && i < fields_.size(); ++i) {
    CFieldDefinition& field = *fields_[i];
    const std::string& text = values_[i];
    if (!field.lookup) {
      field.value = text;
      continue;
    }
    std::string answer;
    // On a hit the field shows the answer and keeps the original text as its key. On a miss both
    // are cleared, so the result of the previous row cannot linger.
    if (field.lookup->Lookup(text, answer)) {
      field.lookupKey = text;
      field.value = answer;
    } else {
      field.lookupKey.clear();
      field.value.clear();
    }
  }
  return 1;
}

int CImportFile::ParseLine(std::string& line, std::vector<std::string>& values) {
  values.clear();
  // Works on a copy, so the caller's line stays whole while the fields are cut off.
  std::string rest = pix_ ? TrimWhite(line) : line;
  while (!rest.empty()) {
    std::string field = TakeField(rest, delimiter_);
    if (pix_) rest = TrimWhite(rest);
    field = TrimWhite(field);
    // With three columns, a row holding a, nothing and c gives "a", "", "c", and a row with just a
    // gives "a", "NULL", "NULL". A fourth field throws, unless pix mode is on.
    if (!pix_ && values.size() + 1 > names_.size())
      throw CImportFileException("File parse error, more data fields than header fields\n", kTooManyFields);
    values.push_back(std::move(field));
  }
  while (values.size() < names_.size()) values.emplace_back("NULL");
  return 1;
}

int CImportFile::GetLineCount() {
  // Counting starts after the section delimiter and header, so the result covers data lines, blank
  // ones included. The reader ends up at the end of the file; call MoveFirst before reading rows
  // again.
  MoveFirst();
  lineCount_ = 0;
  std::string line;
  while (input_->ReadLine(line)) ++lineCount_;
  return lineCount_;
}

void CImportFile::GetBarcodes(std::vector<std::string>& out) {
  OpenFile(fileName_.c_str());
  // Scans from the very top, ignoring header and section settings, so any line can qualify. The
  // caller's list is emptied first, and the reader is left at the end.
  Rewind();
  out.clear();
  std::string line;
  while (input_->ReadLine(line)) {
    std::string trimmed = TrimWhite(line);
    // Lines of exactly eight characters after trimming are taken, in file order and with repeats;
    // the content of the line is not checked.
    if (trimmed.size() == 8) out.push_back(std::move(trimmed));
  }
}

}  // namespace gathrin
