// The data file is byte-exact: the receiving site checks its length against
// the header, so every line is written with CR LF and the header's two
// placeholders are patched with texts of their own length.

#include "transfer/transfer/DataFile.h"

#include <sqlext.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace transfer {

namespace {

// Strips blanks only. Tabs stay in the text so that FormatValue can find and refuse them.
std::string TrimBlanks(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

bool Is(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Text that is empty or not numeric counts as 0, so FormatValue leaves it, and negative ids, as
// they are.
bool Positive(const std::string& v) { return !v.empty() && std::atof(v.c_str()) > 0; }

}  // namespace

// Decides in FormatValue between a quoted and a bare value. Date types are not listed, because
// QuotedDate has already put quotes round them.
bool IsCharacterType(SQLSMALLINT t) {
  // The server's long and wide character columns are the varchar columns of
  // the original databases, and are quoted as they were.
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
         t == SQL_WLONGVARCHAR;
}

// Takes the codes of both ODBC 2 and ODBC 3, since a driver may describe a date column with
// either.
bool IsDateType(SQLSMALLINT t) {
  return t == SQL_TYPE_DATE || t == SQL_TYPE_TIMESTAMP || t == SQL_DATE || t == SQL_TIMESTAMP || t == SQL_DATETIME;
}

// The month comes first and both numbers are padded: 2004, 3, 9 gives '03/09/2004'. A time of day
// has no place in it.
std::string QuotedDate(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "'%02d/%02d/%04d'", month, day, year);
  return text;
}

bool FormatValue(const STransferTable& table, const SectionColumn& column, bool isNull, std::string raw,
                 const std::string& targetCustomerId, std::string& out, std::string& why, bool keepWellGenes) {
  // The steps run in a fixed order: trim, replace by the column rules, refuse tabs, write null,
  // then quote. The rules come first, so a value they clear or replace is not refused for its old
  // text.
  std::string v = isNull ? std::string() : TrimBlanks(raw);
  const std::string& c = column.name;
  // The rules for Tag, OwnerID and Shared ignore the stored value, so a NULL there is also written
  // as the fixed number.
  if (Is(c, "Tag")) {
    v = "-1";
  } else if (SameTableName(table.Name, "tblWell") && Is(c, "GeneID")) {
    // A site's own genes travel only with a selective export; emptied
    // otherwise, the well would point at a gene the package lacks.
    if (Positive(v) && !keepWellGenes) v.clear();
  } else if (SameTableName(table.Name, "tblProbe") && Is(c, "ProbeTypeID")) {
    if (Positive(v)) v.clear();
  } else if (SameTableName(table.Name, "tblGeneGroup") && (Is(c, "OwnerID") || Is(c, "Shared"))) {
    v = "1";
  } else if (SameTableName(table.Name, "tblObjectTree") && Is(c, "Shared")) {
    v = "1";
  } else if (table.Database == kProduction && Is(c, "CustomerID") && !targetCustomerId.empty()) {
    v = targetCustomerId;
  }
  // Tabs separate the values of a row in the data file, so one inside a value would shift every
  // column after it.
  if (v.find('\t') != std::string::npos) {
    why = "holds a tab character";
    return false;
  }
  // NULL, an empty text and a text of blanks all become the bare word null; the file holds no
  // empty quoted value.
  if (v.empty()) {
    out = "null";
    return true;
  }
  if (!IsCharacterType(column.sqlType)) {
    out = v;
    return true;
  }
  std::string text;
  text.reserve(v.size() + 2);
  for (char ch : v) {
    // A row is one line of the file, so line feeds inside a value are dropped.
    if (ch == '\n') continue;
    text += ch;
  }
  // The length is taken before apostrophes are doubled. 511 apostrophes still pass and make 2 *
  // 511 + 2 = 1024 characters, the figure kMaxDataLineLength is built on.
  if (text.size() > kMaxValueLength) {
    why = "is longer than " + std::to_string(kMaxValueLength) + " characters";
    return false;
  }
  out.clear();
  out.reserve(text.size() + 2);
  out += '\'';
  for (char ch : text) {
    // O'Neil becomes 'O''Neil'.
    if (ch == '\'') out += '\'';
    out += ch;
  }
  out += '\'';
  return true;
}

// The leading "<" is also the mark by which PatchHeader knows that the header has ended.
std::string TableLine(const STransferTable& table, const std::string& customerDatabase) {
  return "<" + (table.Database == kProduction ? std::string("KivProduction") : customerDatabase) + "." + table.Name +
         ">{" + table.Columns + "}";
}

std::string DataFileHeader(const std::string& packageFileName, const std::string& customerId, int transferId,
                           const std::string& createdDate) {
  std::string h;
  auto line = [&](const std::string& s) { h += s + "\r\n"; };
  line("// Quorvane  database update file");
  line("// Date created: " + createdDate);
  line("// Created By: Arrabel");
  line("//");
  line("// File Name: " + packageFileName);
  line("// Customer ID: " + customerId);
  line("// Transfer ID: " + std::to_string(transferId));
  line(std::string("// Database version: ") + kPackageDatabaseVersion);
  line(std::string("// Transfer file version: ") + kTransferFileVersion);
  // Ten blanks follow the colon here and in the next line. PatchHeader overwrites them with one
  // blank and a number padded to nine places, so the two must change together or the file's length
  // shifts.
  line("// Rows:          ");
  line("// Checksum:          ");
  line("");
  line("#");
  return h;
}

// The checksum is the file's length, taken after the flush. It stays true after the patch because
// the new lines are as long as the old ones. The stream must be open for reading and writing, and
// nothing may be added afterwards.
bool PatchHeader(std::FILE* file, int rowCount) {
  if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file);
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  char line[1024];
  long start = 0;
  for (;;) {
    // Remembered before each read, so that start is where the Rows line begins once it is found.
    start = std::ftell(file);
    if (!std::fgets(line, sizeof line, file)) return true;  // no placeholder: nothing to patch
    if (line[0] == '<') return true;
    if (std::strstr(line, "// Rows:")) break;
  }
  char rows[32], checksum[32];
  std::snprintf(rows, sizeof rows, "// Rows: %-9i\r\n", rowCount);
  std::snprintf(checksum, sizeof checksum, "// Checksum: %-9i\r\n", static_cast<int>(length));
  // Standard C asks for a seek between reading and writing on one stream. Both lines then go out
  // together, so the Checksum line must directly follow the Rows line.
  if (std::fseek(file, start, SEEK_SET) != 0) return false;
  if (std::fputs(rows, file) < 0 || std::fputs(checksum, file) < 0) return false;
  return std::fflush(file) == 0;
}

std::string LocalDateShort() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%m/%d/%y", &tm);
  return text;
}

std::string TrimText(const std::string& s) {
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string AfterColon(const std::string& line) {
  // Skips the colon and the blank after it: "// File Name: P1.cab" gives "P1.cab". The size test
  // covers a line that ends at the colon, where substr would throw.
  size_t at = line.find(':');
  return at == std::string::npos || at + 2 > line.size() ? std::string() : line.substr(at + 2);
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t n = 0; n < text.size(); ++n) {
    // A line feed that already has its carriage return is left alone, so converting a text twice
    // changes nothing.
    if (text[n] == '\n' && (n == 0 || text[n - 1] != '\r')) out += '\r';
    out += text[n];
  }
  return out;
}

namespace {

// Returns bare line feeds; both callers convert the finished text once.
std::string InformationHead(const std::string& title, const std::string& packageFileName, const std::string& date,
                            const std::string& slides) {
  std::string s = title + packageFileName + "\n";
  s += "// Date Created: " + date + "\n";
  s += std::string("// Database Version: ") + kPackageDatabaseVersion + "\n";
  s += "\nKIVs\t\tProbe Barcodes/Names\n--------\t--------------------\n";
  s += slides.empty() ? std::string("No KIVs were exported in this cab file.\n") : slides;
  return s;
}

}  // namespace

std::string SlideInformation(const std::string& packageFileName, const std::string& date, const std::string& slides) {
  return WithCrLf(InformationHead("// KIV Information for the file: ", packageFileName, date, slides));
}

std::string ExportInformation(const std::string& packageFileName, const std::string& date, const std::string& slides,
                              const std::string& plates, const std::string& samples, const std::string& statistics) {
  std::string s = InformationHead("// Export information for the file: ", packageFileName, date, slides);
  s += "\n\nPlate Barcodes/Names\n--------------------\n";
  s += plates.empty() ? std::string("No Plates were exported in this cab file.\n") : plates;
  s += "\n\nProbe Barcodes/Names\n--------------------\n";
  s += samples.empty() ? std::string("No Probes were exported in this cab file.\n") : samples;
  s += statistics;
  return WithCrLf(s);
}

LineRead ReadDataLine(std::FILE* file, std::string& line) {
  line.clear();
  char buffer[8192];
  // A line that no row can make is not read whole: a package of a few
  // megabytes may unpack to one line of gigabytes.
  auto tooLong = [&] {
    line.clear();
    errno = EFBIG;
    return LineRead::kTooLong;
  };
  while (std::fgets(buffer, sizeof buffer, file)) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') break;
    // A line of the full 102499 characters may have its carriage return in the buffer and its line
    // feed still to come, hence the + 1.
    if (line.size() > kMaxDataLineLength + 1) return tooLong();
  }
  // Asked before the line is used, so that a row cut off by a read error is not returned as a
  // whole one. A blank line still holds its line feed at this point and is not mistaken for the
  // end.
  if (std::ferror(file)) return LineRead::kError;
  if (line.empty()) return LineRead::kEnd;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.size() > kMaxDataLineLength) return tooLong();
  return LineRead::kLine;
}

}  // namespace transfer
