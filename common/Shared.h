#pragma once
// Shared: the helpers every library of the system uses. SQL texts with owner
// placeholders and literals, message boxes, ODBC diagnostics, the small
// database classes (connection, record set, typed column value, date-time
// value) with the system's uniform open/close behaviour, checks of what users
// type, and small text utilities.
//
// Nothing here throws: failures come back as results, as every caller expects.

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Odbc.h"
#include "platform/core/Registry.h"

namespace shared {

// An opaque window handle of the windowed layer (null: no window).
using WindowHandle = void*;

// ---------------------------------------------------------------------------
// SQL texts

// Dialect of the server: 0 SQL Server (also the PostgreSQL stand-in), any
// other value Oracle. One flag per process, set at logon.
extern std::atomic<int> gbOracle;

// Rewrites owner placeholders ("&1" to "&9", "&:" for the tenth name of the
// comma-separated database list) and the outer-join mark "(+xx" for the
// current dialect; quoted literals are copied unchanged.
std::string FormatSQL(const std::string& sql, const std::string& databases);
// The same into out; 1.
int FormatSQL(const std::string& sql, std::string& out, const std::string& databases);
// Rewrites a buffer of the given capacity (bytes, terminator included) in
// place: 1, or 0 with the buffer unchanged when the result would not fit.
int FormatSQL(char* buffer, std::size_t capacity, const std::string& databases);

// Trims white space at both ends and doubles every single quote.
void PreProcess(std::string& text);
std::string PreProcess(const char* text);
// Measures first: 1 when the length was at most maxLength, else 0 (the text
// cut to maxLength first when truncate is set); the text is then processed
// as above in both cases.
int PreProcess(std::string& text, std::size_t maxLength, bool truncate);
// 1 when text is at most maxLength long; else 0, and cut to it with truncate.
int CheckStrLength(std::string& text, std::size_t maxLength, bool truncate);

// The trimmed, quote-doubled text between single quotes, or NULL for a text
// that is empty once trimmed.
std::string TickDelimString(const std::string& text);
// "( a, b, c)"; the elements go in unquoted.
std::string ArrayToSQLSet(const std::vector<std::string>& elements);
// SQL expression yielding the date of a text produced by FromDate.
std::string ToDate(const std::string& dateText);
// SQL expression yielding a date column as text.
std::string FromDate(const std::string& column);

std::string itos(int value);
std::string dtos(double value, int decimals);

// True when text is a plain SQL identifier (letters, digits, underscore; not
// starting with a digit), optionally several joined by points when dotted.
bool IsSqlIdentifier(std::string_view text, bool dotted = false);

// ---------------------------------------------------------------------------
// Date-time value and typed column value

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }

  // 0 and the valid state when the date exists, else 1 and the invalid state.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  void SetStatus(DateTimeStatus status) { status_ = status; }
  DateTimeStatus GetStatus() const { return status_; }

  int GetYear() const { return year_; }
  int GetMonth() const { return month_; }
  int GetDay() const { return day_; }
  int GetHour() const { return hour_; }
  int GetMinute() const { return minute_; }
  int GetSecond() const { return second_; }

  // strftime-style %m %d %Y %H %M %S %I %p; empty unless valid.
  std::string Format(const char* format) const;

 private:
  int year_ = 1899, month_ = 12, day_ = 30, hour_ = 0, minute_ = 0, second_ = 0;
  DateTimeStatus status_ = valid;
};

// A column value as a record set reads it by default.
class CDBVariant {
 public:
  enum Type {
    DBVT_NULL = 0,
    DBVT_BOOL,
    DBVT_UCHAR,
    DBVT_SHORT,
    DBVT_LONG,
    DBVT_SINGLE,
    DBVT_DOUBLE,
    DBVT_DATE,
    DBVT_STRING,
    DBVT_BINARY,
  };

  void Clear() { *this = CDBVariant(); }

  Type m_dwType = DBVT_NULL;
  bool m_boolVal = false;
  unsigned char m_chVal = 0;
  short m_iVal = 0;
  long m_lVal = 0;
  float m_fltVal = 0;
  double m_dblVal = 0;
  SQL_TIMESTAMP_STRUCT m_date{};  // fraction in nanoseconds
  std::string m_strVal;
  std::vector<unsigned char> m_binVal;
};

// "MM/DD/YYYY" of a date-time value, else the empty text.
std::string DBVDateToString(const CDBVariant& value);
// "MM/DD/YYYY HH:MM:SS", or with a 12-hour clock and " AM"/" PM" when
// hours24 is false; the empty text for any other kind of value.
std::string DBVDateTimeToString(const CDBVariant& value, bool hours24);
// 1 and dt unchanged for a value that is not a date-time; 0 and dt null for
// a year below 100; else 1 with dt set from the value.
int DBVDateTimeToOleDateTime(const CDBVariant& value, COleDateTime& dt);

// ---------------------------------------------------------------------------
// Database classes

// What a failed database call reports.
class CDBException {
 public:
  SQLRETURN m_nRetCode = SQL_SUCCESS;
  std::string m_strError;              // each record's message and "\n"
  std::string m_strStateNativeOrigin;  // "State:%s,Native:%ld,Origin:" per record
  std::string m_strState;              // the first record's SQLSTATE

  bool IsSet() const { return m_nRetCode != SQL_SUCCESS || !m_strError.empty(); }
  static CDBException FromHandle(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle);
};

// One ODBC connection of its own.
class CDatabase {
 public:
  enum OpenOptions : unsigned { openExclusive = 0x1, openReadOnly = 0x2, useCursorLib = 0x4, noOdbcDialog = 0x8 };

  CDatabase() = default;
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;
  ~CDatabase();

  // Connects with a complete connect string; false with LastException set.
  bool OpenEx(const std::string& connect, unsigned options = noOdbcDialog);
  void Close();
  bool IsOpen() const { return hdbc_ != nullptr; }

  // Applies to the statements started after it; 0 means none.
  void SetQueryTimeout(int seconds) { queryTimeout_ = seconds; }
  int GetQueryTimeout() const { return queryTimeout_; }

  // Executes a statement that returns no rows. SQL_NO_DATA counts as success.
  bool ExecuteSQL(const std::string& sql);
  // Executes statements separated by ";" in one round trip; fails when any
  // of them fails, with that statement's error.
  bool ExecuteBatch(const std::string& sql);
  // The rows that the last successful ExecuteSQL changed; -1 when unknown.
  SQLLEN LastRowCount() const { return rowCount_; }
  bool BeginTrans();
  bool CommitTrans();
  bool Rollback();

  SQLHDBC hdbc() const { return hdbc_; }
  const CDBException& LastException() const { return last_; }

 private:
  friend class CRecordset;
  bool EndTrans(SQLSMALLINT completion);
  // A statement handle with the query time-out set; empty (and the error
  // kept) when the connection is closed or refuses one.
  platform::odbc::Handle NewStatement();

  SQLHDBC hdbc_ = nullptr;
  int queryTimeout_ = 15;
  CDBException last_;
  SQLLEN rowCount_ = -1;
};

// The rows of one query on a CDatabase, read forward.
class CRecordset {
 public:
  enum OpenType { dynaset = 0, snapshot = 1, forwardOnly = 2, dynamic = 3 };
  enum Options : unsigned { none = 0x0, readOnly = 0x4 };
  // Reads a column in the type its SQL type suggests.
  static constexpr short kDefaultFieldType = -1;

  explicit CRecordset(CDatabase* database) : db_(database) {}
  CRecordset(const CRecordset&) = delete;
  CRecordset& operator=(const CRecordset&) = delete;
  ~CRecordset();

  // Executes sql and moves to the first row; false with LastException set.
  bool Open(OpenType type, const std::string& sql, unsigned options = readOnly);
  void Close();
  bool IsOpen() const;
  bool IsEOF() const { return eof_; }
  bool IsBOF() const { return bof_; }
  // Next row; false at the end or on an error (LastException set then).
  bool MoveNext();
  // Cancels the running statement; safe from another thread.
  void Cancel();

  short GetODBCFieldCount() const { return static_cast<short>(columns_.size()); }
  std::string GetFieldName(short index) const;
  // Column values of the current row (index from 0); false on an error.
  bool GetFieldValue(short index, CDBVariant& value, short cType = kDefaultFieldType);
  bool GetFieldValue(const std::string& name, CDBVariant& value, short cType = kDefaultFieldType);
  // The value as text; the empty text for NULL.
  bool GetFieldValue(short index, std::string& value);
  bool GetFieldValue(const std::string& name, std::string& value);

  SQLHSTMT hstmt() const { return stmt_.load(); }
  const CDBException& LastException() const { return last_; }

 private:
  struct Column {
    std::string name;
    SQLSMALLINT sqlType = 0;
  };
  bool Fetch();
  short IndexOf(const std::string& name) const;

  CDatabase* db_;
  std::atomic<SQLHSTMT> stmt_{nullptr};
  std::vector<Column> columns_;
  std::vector<std::unique_ptr<CDBVariant>> row_;  // values read from the current row
  bool eof_ = true;
  bool bof_ = true;
  CDBException last_;
};

// Owns one statement handle (allocated by the caller into m_hstmt) and frees
// it at destruction. A copy shares the handle without owning it.
class CODBCStmtHandle {
 public:
  CODBCStmtHandle() = default;
  CODBCStmtHandle(const CODBCStmtHandle& other) : m_hstmt(other.m_hstmt), copy_(true) {}
  CODBCStmtHandle& operator=(const CODBCStmtHandle& other);
  virtual ~CODBCStmtHandle();

  // 1 when the handle is null or its cursor was closed, 0 on an error.
  int ClosetheCursor();

  SQLHSTMT m_hstmt = nullptr;

 private:
  bool copy_ = false;
};

// Opens without any driver dialog, query time-out 300 s; 1, or 0 after the
// connection error box.
int OpenDb(CDatabase& db, const std::string& connect);
// Forward-only, read-only: 1 when open; on an error RsError's value (-1 for a
// cancelled query, else 0); no message.
int OpenRs(CRecordset& rs, const std::string& sql);
void CloseRs(CRecordset& rs);
void CloseDb(CDatabase& db);
// 0 when closed or when the roll back fails, else 1.
int RollbackDb(CDatabase& db);
// committed: READ COMMITTED, else READ UNCOMMITTED; 1 on Oracle.
int SetTransactionLocking(SQLHDBC hdbc, int committed);
// Oracle date formats (option 0 date and time, 1 date); 1 on SQL Server.
int SetSessionOption(SQLHDBC hdbc, int option, const char* value);

// ---------------------------------------------------------------------------
// Message boxes and diagnostics

// Task-modal boxes without owner; a null caption shows "Arrabel".
int Error(std::string_view text, const char* caption = nullptr);
int Warning(std::string_view text, const char* caption = nullptr);
int Info(std::string_view text, const char* caption = nullptr);
int YesNo(std::string_view text, const char* caption = nullptr);
int OkCancel(std::string_view text, const char* caption = nullptr);

// The context of a dialog's data exchange. The dialog layer makes one per
// exchange; the checks below fail it, and the dialog then stops saving and
// puts the focus back on the control it was exchanging.
class CDataExchange {
 public:
  // dialogTitle is null when the dialog has no window.
  CDataExchange(bool saveAndValidate, const char* dialogTitle)
      : m_bSaveAndValidate(saveAndValidate),
        hasWindow_(dialogTitle != nullptr),
        title_(dialogTitle ? dialogTitle : "") {}

  bool m_bSaveAndValidate;
  int m_idLastControl = 0;

  bool HasWindow() const { return hasWindow_; }
  const std::string& WindowTitle() const { return title_; }
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }

 private:
  bool hasWindow_;
  std::string title_;
  bool failed_ = false;
};

// As Error, captioned with the dialog's title (empty without a window).
int Warning(CDataExchange& dx, std::string_view text);

// Shows the statement's diagnostic records in an Error box headed by label;
// 1 when a time-out record was met, else 0.
int DbShowErrors(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, const std::string& label, SQLRETURN rc);
// True when there is nothing to report; otherwise false with the collected
// diagnostics in text (which comes in as the caller's label), also written to
// "arrabel_error.txt" in the private temporary folder.
bool CheckODBCError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, std::string& text);
// The error file's path.
std::string ErrorFilePath();
// -1 when the exception reports a cancelled query, else 0.
int RsError(CDBException& e);
// The calling thread's last system error, or 1 when it is 0.
int LastError(std::string& text);

// ---------------------------------------------------------------------------
// Checks of entered text and data-exchange checks

int IsNumber(std::string& text, int allowZero);
int IsFloat(std::string& text, int allowNegative);
int IsDate(std::string& text);
int IsDateTime(std::string& text);
int TimeIn(const std::string& text);

void DDV_Date(CDataExchange& dx, std::string& text);
void DDV_MinTextNum(CDataExchange& dx, std::string& text, const std::string& message, long minimum);
void DDV_TextNum(CDataExchange& dx, std::string& text, const std::string& message, int allowZero);
void DDV_TextFloat(CDataExchange& dx, std::string& text, const std::string& message, int allowNegative);

// ---------------------------------------------------------------------------
// Text helpers

// Trims white space at both ends of text and returns a copy.
std::string Trim(std::string& text);
// The text without the blanks and tabs at its end (what a scanner or a
// padded column leaves there).
std::string TrimRight(std::string text);
// Removes trailing blanks in place.
char* Trim(char* buffer);
// The empty text for the ODBC null indicator, else as above.
char* Trim(char* buffer, SQLLEN indicator);
// Copies at most count characters in lower case, padding with zero bytes
// (strncpy's rules).
char* lwrstrncpy(char* destination, const char* source, std::size_t count);
// contains: a contains b; else a equals b; both without regard to case.
bool _StringCompare(std::string_view a, std::string_view b, bool contains);
// The check character of a barcode text.
char ComputeChecksumChar(std::string_view text);

// ---------------------------------------------------------------------------
// Numbers typed as text, and whole numbers from reals

// The number a text starts with, read as the system's forms read typed
// numbers: blanks, tabs and line feeds anywhere are skipped, an optional
// sign, digits with one decimal point and an exponent (E or D), or a
// "&H"/"&O" hexadecimal or octal whole number; reading stops at the first
// other character, and a text without a number gives 0.
double Val(std::string_view text);
// The nearest whole number; a value exactly between two goes to the even one.
double RoundHalfEven(double value);
// RoundHalfEven into a 16- or 32-bit integer; false (and *out unchanged)
// when the result does not fit or the value is not finite.
bool RoundToInt16(double value, std::int16_t* out);
bool RoundToInt32(double value, std::int32_t* out);

// ---------------------------------------------------------------------------
// Registry

// 1 with the value (at most 512 bytes) as text; 0 and the empty text when the
// key or the value cannot be read.
int GetRegValue(const platform::HKEY& root, const std::string& keyPath, const std::string& valueName,
                std::string& value);
// 0 when read (also when the key exists without the value: then the empty
// text), 1 when the key cannot be opened, 2 on any other error. With clear
// the output is emptied first. The buffer form cuts the value to its size.
int ReadRegValue(const platform::HKEY& root, const std::string& keyPath, const std::string& valueName,
                 std::string& value, int clear);
int ReadRegValue(const platform::HKEY& root, const std::string& keyPath, const std::string& valueName, char* buffer,
                 std::size_t bufferSize, int clear);
// The installation's data mode: 1 browse, 2 laboratory ("DataMode", a
// number, under the machine's setup key); 1 when absent or anything else.
long GetDataMode();

// ---------------------------------------------------------------------------
// File choosers

// The file-open chooser (the file must exist); 1 with the chosen file's full
// path, trimmed, in path (which comes in as the proposed name), 0 on Cancel
// with path unchanged.
int BrowseForFile(const std::string& defaultExtension, const std::string& filter, const std::string& title,
                  std::string& path);
// The folder chooser; nonzero with the folder in path, 0 on Cancel with path
// emptied.
int BrowseForDirectory(const std::string& title, std::string& path);

// Dispatches the pending window events, then returns.
void DoEvents(WindowHandle window);

}  // namespace shared
