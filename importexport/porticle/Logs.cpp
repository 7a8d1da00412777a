// The error text, the message list and the object log.

#include "importexport/porticle/Logs.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

#include "common/SharedText.h"
#include "importexport/porticle/State.h"
#include "platform/core/Odbc.h"

namespace porticle {
namespace {

namespace odbc = platform::odbc;

// Size of the stack buffers for formatted text and for the logging SQL; the last byte goes to the
// terminator, so 1,023 characters fit.
constexpr std::size_t kFormatBuffer = 1024;
constexpr std::size_t kDiagnosticMessage = 510;
// Limits the whole addition, not one record. A full-length record takes 12 + 510 + 1 + 17 + 5 =
// 545 characters, so two make 1,090 and the second loses its state.
constexpr std::size_t kSqlErrorPiece = 1024;

// The count belongs to the last AddSqlError call, while the text gathers across calls; Clear
// empties the text and leaves the count.
struct Errors {
  std::string text;
  int diagnosticCount = 0;
};

// Built on first use and never deleted, so code running during static destruction can still
// report.
Errors& TheErrors() {
  static Errors* errors = new Errors;  // lives to the end of the process
  return *errors;
}

std::vector<std::string>& TheMessages() {
  static auto* messages = new std::vector<std::string>;
  return *messages;
}

// vsnprintf returns the length it wanted, so 1,500 means a cut text and is no failure; a negative
// result alone gives an empty string.
std::string Format(const char* format, va_list args) {
  char buffer[kFormatBuffer];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  return n < 0 ? std::string() : std::string(buffer);
}

// Adding "a" and then "b" to an empty text gives "\na\nb".
void Append(const std::string& piece) {
  Errors& e = TheErrors();
  try {
    e.text += '\n';
    e.text += piece;
  } catch (const std::bad_alloc&) {
    // Swapping with a temporary releases the buffer, which clear() need not do; the text gathered
    // so far is given up to regain memory.
    std::string().swap(e.text);
  }
}

}  // namespace

void ErrorLog::Clear() {
  TheErrors().text.clear();
}

std::string ErrorLog::GetText() {
  return TheErrors().text;
}

void ErrorLog::Add(std::string_view text) {
  Append(std::string(text));
}

void ErrorLog::AddFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  Append(text);
}

void ErrorLog::AddSqlError(SQLHSTMT statement) {
  Errors& e = TheErrors();
  // Reset before the null test, so a call without a statement leaves 0 rather than the previous
  // call's count.
  e.diagnosticCount = 0;
  std::string piece;
  try {
    if (statement) {
      for (const odbc::Diagnostic& d : odbc::Diagnostics(SQL_HANDLE_STMT, statement)) {
        ++e.diagnosticCount;
        // A long message is cut rather than ending the records: a failure
        // must never read as one without diagnostics.
        piece += " SQL Error: " + d.message.substr(0, kDiagnosticMessage) + "\n";
        piece += " SQL ErrorState: " + d.state;
      }
    }
    if (e.diagnosticCount == 0) piece = "No SQL error information could be obtained";
    Append(piece.substr(0, kSqlErrorPiece));
  } catch (const std::bad_alloc&) {
    std::string().swap(e.text);
  }
}

int ErrorLog::DiagnosticCount() {
  return TheErrors().diagnosticCount;
}

void MessageLog::Add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  try {
    TheMessages().push_back(text);
  } catch (const std::bad_alloc&) {
  }
}

int MessageLog::GetCount() {
  return static_cast<int>(TheMessages().size());
}

std::string MessageLog::GetAt(int index) {
  const auto& messages = TheMessages();
  if (index < 0 || static_cast<std::size_t>(index) >= messages.size()) return {};
  return messages[static_cast<std::size_t>(index)];
}

bool MessageLog::LogObjectTransfer(SQLHDBC connection, std::string_view fileSiteCode, std::string_view customerCode,
                                   std::int32_t numericId, std::int32_t objectType, const char* notes) {
  // Two characters decide the site, so codes differing from the third on count as equal. Another
  // site's file has nothing to log, which is success, and the connection stays untouched.
  if (fileSiteCode.substr(0, 2) != std::string_view(Module().storeSiteCode).substr(0, 2)) return true;
  odbc::Handle statement = odbc::AllocStatement(connection);
  if (!statement) {
    ErrorLog::Add("Failed to allocate hstmt for object logging.");
    return false;
  }
  if (!odbc::Succeeded(odbc::ExecDirect(statement.get(), "USE KIVProduction"))) {
    ErrorLog::Add("Failed to switch to KIVProduction for object logging.");
    return false;
  }
  // The customer code and the notes go in quote-doubled, so that no text
  // can change what the statement does.
  const std::string customer = shared::PreProcess(std::string(customerCode).c_str());
  const std::string note = shared::PreProcess(notes ? notes : "");
  char sql[kFormatBuffer];
  // Deleting first lets a repeated import replace its row instead of adding a second one.
  std::snprintf(sql, sizeof sql,
                "DELETE FROM tblKIVStore WHERE NumericId = %d AND ObjectType = %d AND CustomerId = '%s'\n"
                "INSERT INTO tblKIVStore (NumericId, ObjectType, CustomerId, ImportDate, Notes ) VALUES "
                "(%d, %d, '%s', '%s',  '%s' )",
                numericId, objectType, customer.c_str(), numericId, objectType, customer.c_str(), todayText().c_str(),
                note.c_str());
  const SQLRETURN rc = odbc::ExecDirect(statement.get(), sql);
  // ODBC reports SQL_NO_DATA when a DELETE matches no row, as on an object's first import, so it
  // must not count as failure.
  if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
    ErrorLog::Add("Database error: failed to log object transfer in KivProduction.");
    return false;
  }
  return true;
}

// The sequence is borrowed and must outlive its use here. Attaching null silences the events,
// because each forwarding method tests the pointer too.
void CQelEvent::AttachSequence(SequenceEvents* sequence) {
  kind_ = 2;
  sequence_ = sequence;
  callback_ = nullptr;
}

void CQelEvent::Begin(std::int32_t a, std::int32_t b) {
  if (kind_ == 2 && sequence_) sequence_->Fire_Begin(a, b);
}

void CQelEvent::ObjectTransfer(std::int32_t type, std::int32_t index, std::int32_t total) {
  if (kind_ == 2 && sequence_) sequence_->Fire_ObjectTransfer(type, index, total);
}

void CQelEvent::Action(const std::string& text) {
  if (kind_ == 2 && sequence_) sequence_->Fire_Action(text);
}

void CQelEvent::End() {
  if (kind_ == 2 && sequence_) sequence_->Fire_End();
}

GeneResolutionObject::GeneResolutionObject(SQLHENV environment, SQLHDBC connection)
    : environment_(environment), connection_(connection) {}

GeneResolutionObject::~GeneResolutionObject() = default;

bool GeneResolutionObject::ReplaceExisting(void*) {
  return true;
}

std::string todayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900: month 2, day 5 and year 124 give "03/05/24".
  std::snprintf(text, sizeof text, "%02i/%02i/%02i", local.tm_mon + 1, local.tm_mday, (local.tm_year + 1900) % 100);
  return text;
}

}  // namespace porticle
