#pragma once
// The transfer data file (version 2.1): header, one section per export table,
// the patched row count and length; and the two information files and the
// cabinet tool's file list written beside a package. Lines end with CR LF.

#include <sql.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "transfer/transfer/Tables.h"

namespace transfer {

inline constexpr const char* kPackageDatabaseVersion = "2.7.0";
inline constexpr const char* kTransferFileVersion = "2.1";
// What the reader's fields and header can hold.
inline constexpr int kMaxRowValues = 100;
inline constexpr size_t kMaxValueLength = 511;
// The longest line a row within those limits makes: every value quoted and
// each of its characters a doubled quote, and the tabs between them.
inline constexpr size_t kMaxDataLineLength = kMaxRowValues * (2 * kMaxValueLength + 2) + (kMaxRowValues - 1);
inline constexpr std::int64_t kMaxDataFileLength = 999999999;

// One column of a section as the driver describes it.
struct SectionColumn {
  std::string name;
  SQLSMALLINT sqlType = 0;
};

bool IsCharacterType(SQLSMALLINT sqlType);
bool IsDateType(SQLSMALLINT sqlType);

// "'MM/DD/YYYY'" of a date value.
std::string QuotedDate(int year, int month, int day);

// The value as the data file holds it, by the value rules: raw is the
// driver's text (a date already as QuotedDate), isNull for NULL. False when
// the value cannot be written (a tab, or longer than the reader takes), with
// why naming the fault. keepWellGenes keeps a well's own gene: a selective
// export carries the gene of every well it writes.
bool FormatValue(const STransferTable& table, const SectionColumn& column, bool isNull, std::string raw,
                 const std::string& targetCustomerId, std::string& out, std::string& why,
                 bool keepWellGenes = false);

// "<database.table>{columns}".
std::string TableLine(const STransferTable& table, const std::string& customerDatabase);

// Header lines 1-13 with the placeholders of lines 10 and 11.
std::string DataFileHeader(const std::string& packageFileName, const std::string& customerId, int transferId,
                           const std::string& createdDate);

// Rewrites "// Rows:" and "// Checksum:" of an open data file in place with
// the row count and the file's length; false on a file error.
bool PatchHeader(std::FILE* file, int rowCount);

// One line of a data, cleanup or log file, its line end removed. A read
// error is kError (errno holds its cause), never taken for the file's end; a
// line longer than kMaxDataLineLength is kTooLong (errno EFBIG), and the rest
// of it is left unread.
enum class LineRead { kLine, kEnd, kError, kTooLong };
LineRead ReadDataLine(std::FILE* file, std::string& line);

// The date of the information lines: local "%m/%d/%y".
std::string LocalDateShort();

// The text without blanks, tabs and line ends at both ends.
std::string TrimText(const std::string& text);
// The text that begins two characters after the first colon of a header line.
std::string AfterColon(const std::string& line);

// Converts "\n" to "\r\n" (texts kept with bare line feeds inside).
std::string WithCrLf(const std::string& text);

// The slide information file (.kiv) and the export information file (.hst).
std::string SlideInformation(const std::string& packageFileName, const std::string& date, const std::string& slides);
std::string ExportInformation(const std::string& packageFileName, const std::string& date, const std::string& slides,
                              const std::string& plates, const std::string& samples, const std::string& statistics);

}  // namespace transfer
