#pragma once
// What the element operations share: the checks that let a text reach SQL
// only as a number, the connection of one call, and collapsing a key set.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "analysislib/Elements.h"
#include "common/Shared.h"

namespace elements::detail {

// The whole text (blanks around it allowed) as a whole number, else nothing.
std::optional<long long> WholeNumber(std::string_view text);
// The whole text as a plain decimal ("2.5", "-3", ".5"), else nothing.
std::optional<double> Decimal(std::string_view text);
// The number a text starts with, as the C library reads it; 0 without one.
double LeadingDecimal(std::string_view text);
long long LeadingWhole(std::string_view text);

// The slide id of a NumericID text: 0 when it is not a whole number that
// fits a slide id.
int SlideId(std::string_view text);

// Opens the caller's connection with the configured connect string; false
// after OpenDb's message.
bool Open(shared::CDatabase& db);
// The statement with its owner placeholders for the configured database.
std::string Sql(const std::string& text);

// The text is the word, case aside (a calibration mode, say).
bool Is(const std::string& text, const char* word);

// "Database Error: " and the driver's message.
void ShowDatabaseError(const shared::CDBException& e);

// The distinct keys in key order, and whether they are all of one slide.
std::set<ElementKey> Collapse(const ElementSet& set);
bool OneSlide(const std::set<ElementKey>& keys);
// "10, 11, 12" of the keys' locations.
std::string LocationList(const std::set<ElementKey>& keys);

// Loads the rows of a query of the eight element columns into the working
// map; false after the database error box.
bool LoadElements(shared::CDatabase& db, const std::string& sql);

}  // namespace elements::detail
