#pragma once
// The text routines that Shared exports and that the import/export server
// carries privately: one source, built once as a static library, so that a
// server linking nothing of the system's libraries trims, quotes and builds
// barcodes exactly as they do. Shared.h declares the same functions for
// Shared's callers.

#include <sql.h>

#include <optional>
#include <string>
#include <string_view>

namespace shared {

// Removes white space (blank, tab, CR, LF, VT, FF) at both ends.
void TrimWhite(std::string& text);

// Trims white space at both ends of text and returns a copy.
std::string Trim(std::string& text);
// Removes trailing blanks in place.
char* Trim(char* buffer);
// The empty text for the ODBC null indicator, else as above.
char* Trim(char* buffer, SQLLEN indicator);

// Trims white space at both ends and doubles every single quote.
void PreProcess(std::string& text);
std::string PreProcess(const char* text);

// The trimmed, quote-doubled text between single quotes, or NULL for a text
// that is empty once trimmed.
std::string TickDelimString(const std::string& text);

std::string itos(int value);

// The check character of a barcode text.
char ComputeChecksumChar(std::string_view text);

// Barcodes: prefix (the customer id), type character, check character and a
// four-character number (0000 to 9999, then base 36 from A000 to ZZZZ).
inline constexpr long kBarcodeNumberLimit = 1223055;
// The barcode in upper case; empty for a negative number; nullopt above
// kBarcodeNumberLimit, which each caller reports in its own way.
std::optional<std::string> ComposeBarcode(const std::string& prefix, long number, const std::string& type);

}  // namespace shared
