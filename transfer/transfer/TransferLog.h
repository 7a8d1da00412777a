#pragma once
// The transfer log: written by a synchronization beside the package's data
// file, one line per applied row, and read back by the exporting site's log
// viewer. Lines end with CR LF; the row count and the length are patched
// into the header at the end.

#include <cstdio>
#include <string>

#include "transfer/Transfer.h"

namespace transfer {

inline constexpr const char* kLogFileVersion = "2.2";

// Row status as the viewer reads it.
enum LogRowStatus { kRowFailed = -1, kRowSucceeded = 0, kRowDuplicate = 2 };

class CTransferLogWriter {
 public:
  ~CTransferLogWriter();
  // Creates the log (replacing an old one). False on a file error.
  bool Create(const std::string& path);
  // Header lines 1-13; false on a file error.
  bool WriteHeader(const std::string& date, const std::string& creator, const std::string& cabFileName,
                   const std::string& customerId, const std::string& transferId, const std::string& databaseVersion);
  // A check message, written as given (no line end added).
  bool WriteText(const std::string& text);
  // The data file's table line up to its ">" followed by the key list.
  bool WriteTableLine(const std::string& dataTableLine, const std::string& keys);
  // One applied row: rawCode the statement's return code, kind "Insert: ",
  // "Update: " or "Exists: ". The short form is written only when both the
  // code and the text repeat those of the line before, so a reader never
  // takes one outcome for another.
  bool WriteRow(int rawCode, const std::string& kind, const std::string& message);
  // Patches rows and the length into lines 10 and 11; false on a file error.
  bool WriteTrailer(int rowCount);
  // False when the last writes could not be flushed (errno holds why).
  bool Close();
  long Length();

 private:
  std::FILE* file_ = nullptr;
  int lastCode_ = 2;
  std::string lastText_;
  long rowsLine_ = -1;  // where the header's rows line starts
};

// The log's name for the package file the user chose (never a name the
// package carries, which could climb out of the folder): its last four
// characters become ".log".
std::string LogFileName(const std::string& cabFileName);

// "Failure - " + the driver text with CR and LF removed.
std::string FailureMessage(const std::string& driverText);

// The creator of line 3: the user, and " ( first last )" when the
// configuration database knows the login. The user name is bound.
std::string LogCreator(const DBInfo& info, std::string* error = nullptr);

struct LogHeader {
  bool currentForm = false;
  std::string cabFileName;
  std::string customerId;
  int transferId = 0;
  int rowCount = 0;
  int integrated = 0;  // older form only
};

// Reads the header of either form. False with the message to show (empty
// when the log is unusable without one).
bool ReadLogHeader(const std::string& path, const std::string& siteCode, const std::string& databaseName,
                   LogHeader& header, std::string& message);

// The status of a body line; a line without a tab repeats previous.
int RowStatus(const std::string& line, int previous);

// Writes "Integrated=1" in place into an older-form log; false with message.
bool MarkLogIntegrated(const std::string& path, std::string& message);

// One value of a data file row: enclosing quotes removed, a doubled quote
// made one and a lone quote inside dropped, a CR given its LF back;
// "null..." is NULL.
void ParseDataValue(const std::string& token, bool& isNull, std::string& value);

}  // namespace transfer
