// The single-SELECT check of stored queries. It reads the PostgreSQL text
// with the stand-in's tokenizer, so that literals, quoted names and comments
// are never mistaken for SQL; where PostgreSQL's lexer would read a text
// otherwise than that tokenizer, the text is refused rather than guessed at.

#include "platform/core/sqlserver/SingleSelect.h"

#include <vector>

#include "platform/core/sqlserver/Tokenizer.h"
#include "platform/core/sqlserver/Translator.h"

namespace platform::sqlserver {

namespace {

// Functions a read-only query has no business calling: they write (sequences,
// settings, large objects, replication state, statistics), reach the
// server's files or programs or other servers, act on other sessions, hold
// locks past the query, or run a text of their own as SQL.
constexpr std::string_view kFunctions[] = {
    "pg_read_file",
    "pg_read_binary_file",
    "pg_stat_file",
    "pg_current_logfile",
    "pg_logdir_ls",
    "pg_terminate_backend",
    "pg_cancel_backend",
    "pg_reload_conf",
    "pg_rotate_logfile",
    "pg_promote",
    "pg_switch_wal",
    "pg_switch_xlog",
    "pg_start_backup",
    "pg_stop_backup",
    "pg_backup_start",
    "pg_backup_stop",
    "pg_wal_replay_pause",
    "pg_wal_replay_resume",
    "pg_notify",
    "pg_export_snapshot",
    "pg_import_system_collations",
    "pg_log_backend_memory_contexts",
    "pg_prewarm",
    "pg_truncate_visibility_map",
    "pg_stat_statements_reset",
    "pg_replication_slot_advance",
    "pg_nextoid",
    "set_config",
    "nextval",
    "setval",
    "txid_current",
    "pg_current_xact_id",
    "loread",
    "lowrite",
    "ts_stat",
    "ts_rewrite",
};
// Families of such functions, by the start of their names.
constexpr std::string_view kFunctionPrefixes[] = {
    "pg_ls_",           "pg_read_",        "pg_file_",     "lo_",           "dblink",      "pg_advisory_",
    "pg_try_advisory_", "pg_create_",      "pg_drop_",     "pg_copy_",      "pg_logical_", "pg_replication_origin_",
    "pg_stat_reset",    "binary_upgrade_", "query_to_xml", "cursor_to_xml",
};
// Words that only a statement other than a plain SELECT carries.
constexpr std::string_view kStatementWords[] = {"insert", "update", "delete", "merge", "truncate"};

bool StartsNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

bool IsListedFunction(std::string_view name) {
  for (std::string_view f : kFunctions)
    if (EqualsNoCase(name, f)) return true;
  for (std::string_view p : kFunctionPrefixes)
    if (StartsNoCase(name, p)) return true;
  return false;
}

bool Significant(const Token& t) {
  return t.kind != TokenKind::Space && t.kind != TokenKind::Comment;
}

bool IsWord(const Token& t, std::string_view word) {
  return t.kind == TokenKind::Word && EqualsNoCase(t.text, word);
}

// The name parts of a word: the tokenizer keeps "#" and "@" inside words,
// where PostgreSQL reads operators ("1 #f(x)" calls f).
std::vector<std::string_view> NameParts(std::string_view word) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= word.size(); ++i) {
    if (i == word.size() || word[i] == '#' || word[i] == '@') {
      if (i > start) parts.push_back(word.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::string SingleSelectRefusal(std::string_view text) {
  const std::vector<Token> all = Tokenize(text);
  // Lexical forms first, on every token with its neighbour.
  for (size_t i = 0; i < all.size(); ++i) {
    const Token& t = all[i];
    const Token* next = i + 1 < all.size() ? &all[i + 1] : nullptr;
    if (t.kind == TokenKind::Comment && t.text.substr(0, 2) == "--" && t.text.find('\r') != std::string_view::npos)
      return "it holds a line comment that PostgreSQL ends earlier";
    if (t.kind == TokenKind::Symbol && t.text == "$") return "it holds a dollar quote or a parameter";
    if (t.kind == TokenKind::QuotedName && t.text[0] == '[') return "it holds a bracketed name";
    if (IsWord(t, "e") && next && next->kind == TokenKind::String) return "it holds an escape string";
    if (IsWord(t, "u") && next && next->kind == TokenKind::Symbol && next->text == "&")
      return "it holds a Unicode escape";
  }
  std::vector<Token> t;
  for (const Token& token : all)
    if (Significant(token)) t.push_back(token);
  if (t.empty()) return "it is empty";
  size_t first = 0;
  while (first < t.size() && t[first].kind == TokenKind::Symbol && t[first].text == "(") ++first;
  if (first == t.size() || !(IsWord(t[first], "select") || IsWord(t[first], "with"))) return "it is not a SELECT";
  for (size_t i = 0; i < t.size(); ++i) {
    const Token& token = t[i];
    if (token.kind == TokenKind::Symbol && token.text == ";") return "it holds more than one statement";
    if (token.kind == TokenKind::QuotedName) {
      const std::string name = NameOf(token);
      if (IsListedFunction(name)) return "it calls " + name;
      continue;
    }
    if (token.kind != TokenKind::Word && token.kind != TokenKind::Variable) continue;
    if (IsWord(token, "copy")) return "it holds COPY";
    if (IsWord(token, "into")) return "it holds INTO";
    if (IsWord(token, "for") && i + 1 < t.size() &&
        (IsWord(t[i + 1], "update") || IsWord(t[i + 1], "share") || IsWord(t[i + 1], "no") || IsWord(t[i + 1], "key")))
      return "it holds a locking clause (FOR " + std::string(t[i + 1].text) + ")";
    for (std::string_view word : kStatementWords)
      if (IsWord(token, word)) return "it holds " + std::string(token.text);
    for (std::string_view part : NameParts(token.text))
      if (IsListedFunction(part)) return "it calls " + std::string(part);
  }
  return {};
}

std::string StoredSelectRefusal(std::string_view sqlServerText) {
  const Translation translation = Translate(sqlServerText);
  if (!translation.ok) return translation.error;
  if (translation.database) return "it switches the database";
  return SingleSelectRefusal(translation.sql);
}

}  // namespace platform::sqlserver
