#pragma once
// The SQL Server stand-in's statement translator: turns one SQL Server batch
// (the system's own texts, unchanged) into PostgreSQL text that gives the
// rows and effects SQL Server gave. It runs the tokenizer, then rewriting
// passes over the tokens of each statement of the batch.
//
// What it cannot render faithfully it refuses with a message naming the
// construct, so that nothing reaches the server silently wrong.

#include <optional>
#include <string>
#include <string_view>

namespace platform::sqlserver {

struct Translation {
  bool ok = true;
  std::string sql;    // the PostgreSQL text; statements of a batch are separated by ";\n"
  std::string error;  // when !ok: what could not be translated
  // The database that a "use db" of the batch switched to (the last one);
  // the connection's schema search path follows it.
  std::optional<std::string> database;
};

// Translates a batch. Thread-safe; results are cached by text.
Translation Translate(std::string_view sqlServerText);

// The same without the cache (for measurements and tests).
Translation TranslateUncached(std::string_view sqlServerText);

// The statement that makes a logical database the connection's current one:
// its schema first on the search path, then the compatibility schema.
// "master" is served by the compatibility schema alone.
std::string SearchPathStatement(std::string_view database);

}  // namespace platform::sqlserver
