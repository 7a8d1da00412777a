// The log is patched in place like the data file: the placeholders and their
// replacements have the same length, so the stated length stays true.

#include "transfer/transfer/TransferLog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/core/Paths.h"
#include "transfer/transfer/Bound.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/Routines.h"

namespace transfer {

namespace {

// Drops line ends without putting a blank in their place, so "a\r\nb" becomes "ab". It keeps a
// value on the one log line it is written to.
std::string Strip(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

CTransferLogWriter::~CTransferLogWriter() { Close(); }

// Closes a file still open, then starts an empty one. Binary mode keeps the line ends as WriteText
// makes them. The code 2 stands for no row yet, and -1 for no header yet.
bool CTransferLogWriter::Create(const std::string& path) {
  Close();
  file_ = std::fopen(platform::ResolvePath(path).c_str(), "w+b");
  lastCode_ = 2;
  rowsLine_ = -1;
  return file_ != nullptr;
}

// With no file open this is a success. Buffered text may reach the disk only in fclose, so its
// result counts; the pointer is cleared even on failure, as the stream may not be used again.
bool CTransferLogWriter::Close() {
  const bool ok = !file_ || std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

// The length in bytes, or -1 on failure. It leaves the file position at the end, so a caller
// patching earlier lines must seek back.
long CTransferLogWriter::Length() {
  if (!file_ || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
  return std::ftell(file_);
}

// Writes bare line feeds as CR LF and leaves existing pairs alone: "a\nb\r\n" becomes
// "a\r\nb\r\n". A pair split over two calls is not recognized, as only this text is looked at.
bool CTransferLogWriter::WriteText(const std::string& text) {
  if (!file_) return false;
  std::string out;
  for (size_t n = 0; n < text.size(); ++n) {
    if (text[n] == '\n' && (n == 0 || text[n - 1] != '\r')) out += '\r';
    out += text[n];
  }
  return std::fwrite(out.data(), 1, out.size(), file_) == out.size();
}

// The order of these lines is part of the format: ReadLogHeader finds "// File Name:" and takes
// the customer, the transfer id and the row count from one, two and five lines further down.
bool CTransferLogWriter::WriteHeader(const std::string& date, const std::string& creator,
                                     const std::string& cabFileName, const std::string& customerId,
                                     const std::string& transferId, const std::string& databaseVersion) {
  // A value holding a line end would add header lines of its own.
  if (!WriteText("// Quorvane database transfer log file\n// Date created: " + Strip(date) +
                 "\n// Created by: " + Strip(creator) + "\n//\n// File Name: " + Strip(cabFileName) +
                 "\n// Customer ID: " + Strip(customerId) + "\n// Transfer ID: " + Strip(transferId) +
                 "\n// Database version: " + Strip(databaseVersion) + "\n// Log file version: " + kLogFileVersion +
                 "\n"))
    return false;
  // The trailer patches the rows line where it was written, never a line
  // that only looks like it.
  rowsLine_ = std::ftell(file_);
  // Ten blanks follow each colon, the width of the blank and the nine-place number that
  // WriteTrailer puts there. Changing one without the other would shift or overwrite the text
  // behind.
  return rowsLine_ >= 0 && WriteText("// Rows:          \n// Checksum:          \n\n#\n");
}

// Keeps the data file's line up to its first '>' and puts the keys behind it: "<T>A,B" with "(A)"
// gives "<T>(A)". Resetting the last row makes the first row of the table appear in full.
bool CTransferLogWriter::WriteTableLine(const std::string& dataTableLine, const std::string& keys) {
  lastCode_ = 2;
  lastText_.clear();
  size_t end = dataTableLine.find('>');
  return WriteText(dataTableLine.substr(0, end == std::string::npos ? dataTableLine.size() : end + 1) + keys + "\n");
}

bool CTransferLogWriter::WriteRow(int rawCode, const std::string& kind, const std::string& message) {
  const int code = rawCode == 0 ? 0 : -1;
  const std::string text = Strip(kind + message);
  // Compared by the raw code, not the written one: two different failures with equal text both get
  // full lines, though both show -1. A repeated "0\tInsert: Success" shrinks to "0".
  if (rawCode == lastCode_ && text == lastText_) return WriteText(std::to_string(code) + "\n");
  lastCode_ = rawCode;
  // A short line stands for the code and the text of the row before it:
  // a success after "Success - Data Row Exists" keeps its own text, else the
  // viewer would read it back as a duplicate.
  lastText_ = text;
  return WriteText(std::to_string(code) + "\t" + text + "\n");
}

// Fills in the two blank header lines once all rows are written. The line ends are spelled out
// because these writes bypass WriteText.
bool CTransferLogWriter::WriteTrailer(int rowCount) {
  if (!file_ || std::fflush(file_) != 0) return false;
  if (rowsLine_ < 0) return true;  // no header written: nothing to patch
  char rows[32], checksum[32];
  std::snprintf(rows, sizeof rows, "// Rows: %-9i\r\n", rowCount);
  if (std::fseek(file_, rowsLine_, SEEK_SET) != 0 || std::fputs(rows, file_) < 0) return false;
  // Length moves to the end of the file, so the start of the checksum line is remembered first.
  const long here = std::ftell(file_);
  const long length = Length();
  // The checksum is the file's length in bytes. It can be taken before this line is patched
  // because the patch does not change the length.
  std::snprintf(checksum, sizeof checksum, "// Checksum: %-9i\r\n", static_cast<int>(length));
  if (length < 0 || std::fseek(file_, here, SEEK_SET) != 0 || std::fputs(checksum, file_) < 0) return false;
  return std::fflush(file_) == 0;
}

// Cuts the last four characters whatever they are: "0012C.cab" gives "0012C.log". A shorter name
// is kept whole and gets the ending added.
std::string LogFileName(const std::string& cabFileName) {
  if (cabFileName.size() < 4) return cabFileName + ".log";
  return cabFileName.substr(0, cabFileName.size() - 4) + ".log";
}

std::string FailureMessage(const std::string& driverText) { return "Failure - " + Strip(driverText); }

// Yields a usable name in all cases: the login alone when the database, the query or the names
// fail, else the form "login ( First Last )". The error text is set only on a failed open or
// query.
std::string LogCreator(const DBInfo& info, std::string* error) {
  shared::CDatabase db;
  if (!db.OpenEx(ConnectString(info))) {
    if (error) *error = "Open Database Failed: " + DriverMessage(db.LastException());
    return info.user;
  }
  db.SetQueryTimeout(kQueryTimeout);
  std::vector<std::string> row;
  std::string message;
  if (!SelectBound(db, shared::FormatSQL("SELECT  FName, LName FROM &1.tblPeople WHERE  LoginName = ?", "KivConfig"),
                   {info.user}, row, message)) {
    if (error) *error = "Query Failed: " + message;
    return info.user;
  }
  if (row.size() >= 2 && (!row[0].empty() || !row[1].empty())) return info.user + " ( " + row[0] + " " + row[1] + " )";
  return info.user;
}

// Reads the lines before the first table line, then takes one of two forms, told apart by the "//
// Log file version:" line. The header is reset first, so fields not found keep their defaults.
bool ReadLogHeader(const std::string& path, const std::string& siteCode, const std::string& databaseName,
                   LogHeader& header, std::string& message) {
  header = LogHeader();
  message.clear();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(platform::ResolvePath(path).c_str(), "rb"),
                                                     &std::fclose);
  if (!in) {
    message = "Can not open the Log file.\nFile may be in use by another application,\nor does not exist.\n";
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  for (LineRead read; (read = ReadDataLine(in.get(), line)) != LineRead::kEnd;) {
    // A line longer than any row makes is no log's (and not read whole).
    if (read != LineRead::kLine) {
      message = "Log or Transfer file is corrupted.\nCould not be processed";
      return false;
    }
    if (!line.empty() && line[0] == '<') break;
    lines.push_back(line);
  }
  for (const std::string& l : lines) {
    if (l.find("// Log file version:") != std::string::npos) header.currentForm = true;
  }
  auto sameSite = [&](const std::string& id) {
    if (strcasecmp(id.c_str(), siteCode.c_str()) == 0) return true;
    message = "This log file is not for database " + databaseName;
    return false;
  };
  if (header.currentForm) {
    size_t n = 0;
    while (n < lines.size() && lines[n].find("// File Name:") == std::string::npos) ++n;
    // Also catches a header without the file name line, since n then equals the number of lines.
    if (n + 5 >= lines.size()) return false;
    header.cabFileName = TrimText(AfterColon(lines[n]));
    header.customerId = TrimText(AfterColon(lines[n + 1]));
    if (!sameSite(header.customerId)) return false;
    header.transferId = std::atoi(TrimText(AfterColon(lines[n + 2])).c_str());
    header.rowCount = std::atoi(TrimText(AfterColon(lines[n + 5])).c_str());
    return true;
  }
  auto find = [&](const char* key, size_t from) -> size_t {
    for (size_t n = from; n < lines.size(); ++n) {
      if (lines[n].find(key) != std::string::npos) return n;
    }
    return std::string::npos;
  };
  auto afterEquals = [](const std::string& l) {
    size_t at = l.find('=');
    return at == std::string::npos ? std::string() : TrimText(l.substr(at + 1));
  };
  if (size_t n = find("Cab File Name:", 0); n != std::string::npos) {
    header.cabFileName = TrimText(AfterColon(lines[n]));
    size_t dot = lines[n].find('.');
    // The older form has no line for the id; it is taken from the four characters before the first
    // dot, so "0012.cab" gives 12.
    if (dot != std::string::npos && dot >= 4) header.transferId = std::atoi(lines[n].substr(dot - 4, 4).c_str());
  }
  if (size_t n = find("CustomerId", 0); n != std::string::npos) {
    size_t at = lines[n].find(": ");
    header.customerId = at == std::string::npos ? std::string() : TrimText(lines[n].substr(at + 2));
    if (!header.customerId.empty() && !sameSite(header.customerId)) return false;
  }
  if (size_t n = find("Integrated", 0); n != std::string::npos) header.integrated = std::atoi(afterEquals(lines[n]).c_str());
  size_t rows = find("ROWS", 0);
  if (rows != std::string::npos) header.rowCount = std::atoi(afterEquals(lines[rows]).c_str());
  // Sought from the ROWS line on, if there is one. The stated value must equal the file's size,
  // which is why MarkLogIntegrated may not change the length.
  if (size_t n = find("CHECKSUM", rows == std::string::npos ? 0 : rows); n != std::string::npos) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::ResolvePath(path), ec);
    if (ec || std::atol(afterEquals(lines[n]).c_str()) != static_cast<long>(size)) {
      message = "Log File is corrupted.\nAnd could not be processed";
      return false;
    }
  }
  return true;
}

// Reverses WriteRow: a line without a tab repeats the status of the row before it, which the
// caller passes in. "0\tInsert: Success" is a success, "0\tSuccess - Data Row Exists" a duplicate,
// and a nonzero code a failure.
int RowStatus(const std::string& line, int previous) {
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return previous;
  const int code = std::atoi(line.c_str());
  if (code == -1) return kRowFailed;
  std::string text = line.substr(tab + 1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  for (const char* kind : {"Insert: ", "Update: ", "Exists: "}) {
    if (text.rfind(kind, 0) == 0) {
      text = text.substr(std::strlen(kind));
      break;
    }
  }
  if (code == 0) return strcasecmp(text.c_str(), "Success") == 0 ? kRowSucceeded : kRowDuplicate;
  return kRowFailed;
}

// Looks only at the lines before the first table line. A log without the line is left unchanged
// and still counts as done.
bool MarkLogIntegrated(const std::string& path, std::string& message) {
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "r+b");
  if (!f) {
    message = "Can not open the Log file.\nFile may be in use by another application,\nor does not exist.\n";
    return false;
  }
  char line[4096];
  bool ok = true;
  for (;;) {
    // Noted before the line is read, so the patch can seek back to its start. The seek is also
    // required between reading and writing on the same stream.
    const long start = std::ftell(f);
    if (!std::fgets(line, sizeof line, f) || line[0] == '<') break;
    if (std::strstr(line, "Integrated=")) {
      // "Integrated=1 " over the line's own text, keeping its length, so the
      // lines after it and the stated length stay as they were.
      std::string own = line;
      size_t end = own.find_first_of("\r\n");
      const size_t width = end == std::string::npos ? own.size() : end;
      const size_t at = own.find("Integrated=") + 11;
      std::string text = own.substr(0, at) + "1 ";
      // With "Integrated=0" the width is 12 and the new text 13, so the closing blank is cut off;
      // a wider line is filled up with blanks instead.
      if (text.size() > width) text.resize(std::max(width, at + 1));
      text.resize(width, ' ');
      ok = std::fseek(f, start, SEEK_SET) == 0 && std::fputs(text.c_str(), f) >= 0;
      break;
    }
  }
  std::fclose(f);
  return ok;
}

// A token starting with null outside quotes is a null; quoted, it is ordinary text. Unquoted
// tokens are taken as they stand.
void ParseDataValue(const std::string& token, bool& isNull, std::string& value) {
  isNull = token.compare(0, 4, "null") == 0;
  value.clear();
  if (isNull) return;
  if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') {
    for (size_t n = 1; n + 1 < token.size(); ++n) {
      const char c = token[n];
      if (c == '\'') {
        // A doubled quote is one quote; a lone one is dropped.
        if (n + 2 < token.size() && token[n + 1] == '\'') {
          ++n;
          value += c;
        }
        continue;
      }
      value += c;
      // A carriage return in quoted text stands for a whole line end, so the line feed is added
      // here.
      if (c == '\r') value += '\n';
    }
    return;
  }
  value = token;
}

}  // namespace transfer
