#include "platform/core/sqlserver/Translator.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/sqlserver/Passes.h"

namespace platform::sqlserver {

namespace passes {

// ---------------------------------------------------------------------------
// Statements.

// Statements with no effect that the system could observe here.
Toks Ignored(const std::string& what) {
  return {W("CALL"), W("compat.ignored"), S("(", false), StrTight(what), S(")", false)};
}

std::string UpperText(const Toks& t) {
  return Upper(Render(t));
}

Toks TranslateStatement(Toks t, Context& ctx) {
  if (t.empty()) return t;
  bool lead = t[0].space;
  RewriteNames(t);
  std::string first = Lower(t[0].text);
  if (t[0].kind != TokenKind::Word) return RewriteExpressions(t);
  std::string second = t.size() > 1 ? Lower(t[1].text) : "";
  Toks out;
  if (first == "select") {
    out = TranslateSelect(RewriteExpressions(t));
  } else if (first == "insert") {
    out = TranslateInsert(RewriteExpressions(t));
  } else if (first == "delete") {
    out = TranslateDelete(RewriteExpressions(t));
  } else if (first == "update" && second != "statistics") {
    out = TranslateUpdate(RewriteExpressions(t));
  } else if (first == "use") {
    if (t.size() != 2 || (t[1].kind != TokenKind::Word && t[1].kind != TokenKind::QuotedName)) {
      return t;  // not a statement (the word begins a sentence of text)
    }
    std::string db = NameOf({t[1].kind, t[1].text});
    if (db == "compat") db = "master";
    ctx.database = db;
    out = {W(SearchPathStatement(db))};
  } else if (first == "exec" || first == "execute") {
    if (IsSymAt(t, 1, "(")) Fail("EXEC of a dynamic SQL text");
    out = TranslateExec(t, 1);
  } else if (first.rfind("sp_", 0) == 0) {
    out = TranslateExec(t, 0);
  } else if (first == "checkpoint" || first == "reconfigure") {
    out = first == "reconfigure" ? Toks{W("CALL"), W("compat.reconfigure"), S("(", false), S(")", false)}
                                 : Ignored(UpperText(t));
  } else if (first == "dump" || first == "backup") {
    if (second == "transaction" || second == "tran" || second == "log")
      out = Ignored(UpperText(t));
    else
      Fail(Upper(first) + " " + Upper(second));
  } else if (first == "waitfor") {
    if (second != "delay" || t.size() < 3) Fail("WAITFOR " + Upper(second));
    out = {W("SELECT"), W("pg_sleep"), S("(", false), W("compat.delay_seconds", false), S("(", false)};
    Toks e = RewriteExpressions(Slice(t, 2, t.size()));
    e[0].space = false;
    Append(out, e);
    out.insert(out.end(), {S(")", false), S(")", false)});
  } else if (first == "update" && second == "statistics") {
    out = {W("ANALYZE")};
    if (t.size() > 2) out.push_back(t[2]);
    for (size_t k = 3; k + 1 < t.size() && IsSym(t[k], "."); k += 2) out.push_back(t[k]), out.push_back(t[k + 1]);
  } else if (first == "set") {
    if (second == "transaction") {
      out = {W("SET"), W("SESSION"), W("CHARACTERISTICS"), W("AS")};
      Append(out, Slice(t, 1, t.size()));
    } else if (second == "nocount" || second == "ansi_nulls" || second == "quoted_identifier" ||
               second == "ansi_warnings" || second == "ansi_padding" || second == "concat_null_yields_null" ||
               second == "arithabort" || second == "textsize") {
      out = Ignored(UpperText(t));
    } else if (second == "rowcount" || second == "identity_insert") {
      Fail("SET " + Upper(second));
    } else {
      out = t;
    }
  } else if (first == "begin" && (second == "tran" || second == "transaction")) {
    out = {W("BEGIN")};
  } else if ((first == "commit" || first == "rollback") && (second == "tran" || second == "transaction")) {
    out = {W(Upper(first))};
  } else if (first == "save" && (second == "tran" || second == "transaction")) {
    out = {W("SAVEPOINT")};
    Append(out, Slice(t, 2, t.size()));
  } else if (first == "if") {
    out = TranslateIf(t, ctx);
  } else if (first == "create" && second == "database") {
    out = TranslateCreateDatabase(t);
  } else if (first == "drop" && second == "database") {
    for (Toks& n : SplitTop(Slice(t, 2, t.size()), ",", false)) {
      if (n.size() != 1) Fail("DROP DATABASE with a name that is not one word");
      if (!out.empty()) out.push_back(S(";", false));
      Append(out, {W("CALL"), W("compat.drop_database"), S("(", false), StrTight(NameOf({n[0].kind, n[0].text})),
                   S(")", false)});
    }
  } else if (first == "alter" && second == "database") {
    // ALTER DATABASE db ON device = size
    if (t.size() != 7 || !IsWord(t[3], "on") || !IsSym(t[5], "=")) Fail("ALTER DATABASE other than ON device = size");
    out = {W("CALL"),     W("compat.alter_database_on"),
           S("(", false), StrTight(t[2].text),
           S(",", false), Str(t[4].text),
           S(",", false), t[6],
           S(")", false)};
  } else if (first == "disk") {
    if (second == "init")
      out = DiskCall(t, "disk_init", 2);
    else if (second == "resize")
      out = DiskCall(t, "disk_resize", 2);
    else
      Fail("DISK " + Upper(second));
  } else if (first == "shutdown") {
    Fail("SHUTDOWN");
  } else if (first == "print" || first == "declare" || first == "while" || first == "goto" || first == "raiserror" ||
             first == "return" || first == "dbcc") {
    Fail(Upper(first));
  } else if (first == "create" && second == "table") {
    out = TranslateCreateTable(RewriteExpressions(t));
  } else if (first == "create" && (second == "view")) {
    size_t as = FindWord(t, "as");
    out = RewriteExpressions(Slice(t, 0, as));
    if (as != std::string::npos) {
      out.push_back(t[as]);
      Append(out, RewriteQuery(RewriteExpressions(Slice(t, as + 1, t.size()))));
    }
  } else if (first == "drop" && second == "table") {
    out = t;
  } else {
    out = RewriteSubqueries(RewriteExpressions(t));
  }
  StripTempMarks(out);
  if (!out.empty()) out[0].space = lead;
  return out;
}

// ---------------------------------------------------------------------------
// Batches: SQL Server runs the statements of a batch one after the other;
// the system writes them on lines of their own, or with semicolons.

// The words that may begin a statement of a batch.
bool StartWord(const Tok& t) {
  static constexpr std::string_view kStarts[] = {
      "select",  "insert", "update",   "delete",      "drop",       "create", "truncate", "alter",  "exec",
      "execute", "use",    "set",      "waitfor",     "checkpoint", "dump",   "grant",    "revoke", "if",
      "begin",   "commit", "rollback", "reconfigure", "disk",       "print",  "declare"};
  if (t.kind != TokenKind::Word) return false;
  for (std::string_view s : kStarts)
    if (EqualsNoCase(t.text, s)) return true;
  return false;
}

// Whether the start word at t[i] begins a new statement after cur.
bool StartsStatement(const Toks& t, size_t i, const Toks& cur) {
  if (cur.empty() || !StartWord(t[i])) return false;
  std::string w = Lower(t[i].text);
  const Tok& prev = cur.back();
  if (prev.kind == TokenKind::Symbol && !IsSym(prev, ")")) return false;
  if (IsWord(prev, "union") || IsWord(prev, "all") || IsWord(prev, "as") || IsWord(prev, "except") ||
      IsWord(prev, "intersect") || IsWord(prev, "then") || IsWord(prev, "else"))
    return false;
  std::string head = Lower(cur[0].text);
  if (w == "set" && head == "update" && FindWord(cur, "set") == std::string::npos) return false;
  if (w == "select" && head == "insert" && FindWord(cur, "values") == std::string::npos &&
      FindWord(cur, "select") == std::string::npos)
    return false;
  if (w == "select" && (head == "create" || head == "if")) return false;
  if (head == "if" && FindWord(cur, "exists") != std::string::npos && Close(cur, 2) + 1 >= cur.size()) return false;
  return true;
}

std::vector<Toks> SplitBatch(Toks&& t) {
  // The statements' bounds first; most texts are one statement, which then
  // keeps the batch's own tokens.
  std::vector<std::pair<size_t, size_t>> bounds;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (depth == 0 && IsSym(t[i], ";")) {
      bounds.emplace_back(start, i);
      start = i + 1;
      continue;
    }
    if (depth == 0 && t[i].newline && i > start && StartWord(t[i]) && StartsStatement(t, i, Slice(t, start, i))) {
      bounds.emplace_back(start, i);
      start = i;
    }
    if (IsSym(t[i], "(")) ++depth;
    if (IsSym(t[i], ")")) --depth;
  }
  bounds.emplace_back(start, t.size());
  std::vector<Toks> out;
  if (bounds.size() == 1) {
    if (!t.empty()) out.push_back(std::move(t));
    return out;
  }
  for (const auto& [b, e] : bounds)
    if (e > b) out.push_back(Slice(t, b, e));
  return out;
}

}  // namespace passes

using namespace passes;

std::string SearchPathStatement(std::string_view database) {
  std::string lower = Lower(database);
  if (lower == "master" || lower == "compat") return "SET search_path TO compat";
  std::string quoted = "\"";
  for (char c : lower) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return "SET search_path TO " + quoted + "\", compat";
}

Translation TranslateUncached(std::string_view text) {
  Translation r;
  ClearArena();
  try {
    Context ctx;
    std::vector<Toks> statements = SplitBatch(Lex(text));
    std::string sql;
    for (Toks& s : statements) {
      Toks out = TranslateStatement(std::move(s), ctx);
      if (out.empty()) continue;
      if (!sql.empty()) sql += ";\n";
      out[0].space = false;
      sql += Render(out);
    }
    r.sql = std::move(sql);
    r.database = ctx.database;
  } catch (const Untranslatable& e) {
    r.ok = false;
    r.error = "The SQL Server text cannot be translated: " + e.message;
  }
  ClearArena();
  return r;
}

Translation Translate(std::string_view text) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const Translation>> cache;
  constexpr size_t kMaxEntries = 4096;
  std::string key(text);
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return *it->second;
  }
  auto result = std::make_shared<const Translation>(TranslateUncached(text));
  std::lock_guard lock(mutex);
  if (cache.size() >= kMaxEntries) cache.clear();  // texts with literals rarely repeat; start afresh
  cache.emplace(std::move(key), result);
  return *result;
}

}  // namespace platform::sqlserver
