#pragma once
// Small helpers shared by the sample and plate records and the record
// services.
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"

namespace panelry::records {

inline std::string Trimmed(const std::string& text) {
  std::string copy = text;
  return shared::Trim(copy);
}

// Lengths of typed fields count characters of the UTF-8 text, not bytes.
inline std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Whether an id text (blanks around it aside) is a number, so that it may
// stand unquoted in a statement; zero counts only when allowed.
inline bool IsIdNumber(const std::string& text, bool allowZero) {
  std::string copy = text;
  return shared::IsNumber(copy, allowZero ? 1 : 0) == 1;
}

// The change-stamp check of an update, on the caller's connection inside the
// transaction it began: 1 to go on writing (in a transaction, a fresh one
// after an overwrite), or -202 (not to be saved: changed elsewhere and
// refreshed, or held) and -201 (failed, after failMessage) with the
// transaction rolled back and the connection closed.
int CheckUpdateStamp(shared::CDatabase& db, const std::string& databases, const std::string& table,
                     const std::string& id, const ledgerin::CTimestamp& held, ledgerin::CTimestamp& fresh,
                     const std::string& failMessage, const char* caption = nullptr);

}  // namespace panelry::records
