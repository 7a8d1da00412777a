#pragma once
// Statements with bound text parameters on a connection of the library.

#include <optional>
#include <string>
#include <vector>

#include "common/Shared.h"

namespace transfer {

// A bound value: a text, a whole number or NULL.
struct BoundValue {
  BoundValue() = default;
  BoundValue(std::string text) : isNull(false), text(std::move(text)) {}
  BoundValue(const char* text) : isNull(text == nullptr), text(text ? text : "") {}
  BoundValue(int number) : isNumber(true), number(number) {}
  bool isNull = true;
  bool isNumber = false;
  std::string text;
  SQLINTEGER number = 0;
};

// Executes sql (already formatted) with the values bound as texts in order
// . False with the driver's message.
bool ExecuteBound(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
                  std::string& message, SQLLEN* rowCount = nullptr);
// The same for a query: the first row's columns as trimmed texts (empty when no row).
bool SelectBound(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
                 std::vector<std::string>& row, std::string& message);
// The SQLSTATE of the last failure of either, for callers that retry.
const std::string& LastBoundState();

}  // namespace transfer
