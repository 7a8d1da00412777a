#pragma once
// The check that a stored query (text kept in the database and run by every
// user's client) is one SELECT that only reads. It works on the tokens of the
// PostgreSQL text that the stand-in sends, so that what is checked is what
// the server runs.

#include <string>
#include <string_view>

namespace platform::sqlserver {

// Empty when the PostgreSQL text is exactly one SELECT (or WITH ... SELECT)
// without a second statement, COPY, INTO, a data-changing statement, a
// locking clause, or a function known to write, to reach files, programs,
// other servers or other sessions, or to run a text as SQL; otherwise why not,
// as a clause to follow "the query is refused: ". Lexical forms that the
// tokenizer would read otherwise than the server (dollar quotes, escape and
// Unicode-escape strings, bracketed names) are refused too.
std::string SingleSelectRefusal(std::string_view postgresText);

// Translates a SQL Server text and checks the translation; empty when
// accepted. A text the stand-in cannot translate is refused with its reason.
std::string StoredSelectRefusal(std::string_view sqlServerText);

}  // namespace platform::sqlserver
