#pragma once
// What the translator's passes share: the tokens they work on, the helpers
// that read and build them, and the passes that one construct's file offers
// another (a FROM list is parsed for SELECT, UPDATE and DELETE alike). Private
// to the stand-in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/sqlserver/Tokenizer.h"

namespace platform::sqlserver::passes {

// ---------------------------------------------------------------------------
// Tokens as the passes see them: no blanks or comments, but a note of whether
// blanks (or a line end) came before, so that the output keeps the layout.
// Token texts are views: of the source text, of literals, or of texts the
// translation made, which live in the arena of the running translation.
// The text first, so that a token takes three words: the passes copy
// tokens by the thousand.
struct Tok {
  Tok(TokenKind k, std::string_view t, bool sp = true, bool nl = false) : text(t), kind(k), space(sp), newline(nl) {}
  std::string_view text;
  TokenKind kind;
  bool space = true;
  bool newline = false;
};
// Token lists come and go by the dozen in every pass: their buffers are
// kept per thread by size and handed out again rather than going back to
// the heap each time.
void* TakeTokBuffer(std::size_t bytes);
void GiveTokBuffer(void* p, std::size_t bytes) noexcept;

template <class T>
struct TokAllocator {
  using value_type = T;
  TokAllocator() = default;
  template <class U>
  TokAllocator(const TokAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(TakeTokBuffer(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { GiveTokBuffer(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TokAllocator<U>&) const noexcept {
    return true;
  }
};
using Toks = std::vector<Tok, TokAllocator<Tok>>;

// Keeps a made text for the running translation; ClearArena ends it.
std::string_view Keep(std::string s);
void ClearArena();

// Thrown inside the translator only; Translate turns it into a Translation.
struct Untranslatable {
  std::string message;
};
[[noreturn]] void Fail(std::string message);

std::string Lower(std::string_view s);
std::string Upper(std::string_view s);
// Inline: the passes ask these of nearly every token.
inline bool IsWord(const Tok& t, std::string_view w) {
  return t.kind == TokenKind::Word && EqualsNoCase(t.text, w);
}
inline bool IsSym(const Tok& t, std::string_view s) {
  return t.kind == TokenKind::Symbol && t.text == s;
}
inline bool IsWordAt(const Toks& t, size_t i, std::string_view w) {
  return i < t.size() && IsWord(t[i], w);
}
inline bool IsSymAt(const Toks& t, size_t i, std::string_view s) {
  return i < t.size() && IsSym(t[i], s);
}

// Made tokens: words, symbols and string literals.
Tok W(const char* text, bool space = true);
Tok W(std::string&& text, bool space = true);
Tok W(const std::string& text, bool space = true);
Tok S(const char* text, bool space = true);
Tok Str(std::string_view value);
Tok StrTight(std::string_view value);  // without a blank before it

inline void Append(Toks& out, const Toks& in) {
  out.insert(out.end(), in.begin(), in.end());
}
inline Toks Slice(const Toks& t, size_t b, size_t e) {
  return Toks(t.begin() + static_cast<std::ptrdiff_t>(b < t.size() ? b : t.size()),
              t.begin() + static_cast<std::ptrdiff_t>(e < t.size() ? e : t.size()));
}
// Index of the ")" that closes the "(" at open; t.size() when it is missing.
size_t Close(const Toks& t, size_t open);
// Depth-0 position of a word, from `from`; npos when it is missing.
size_t FindWord(const Toks& t, std::string_view w, size_t from = 0, size_t to = std::string::npos);
// Splits a range at depth-0 separators (a symbol such as "," or a word such as "AND").
std::vector<Toks> SplitTop(const Toks& t, std::string_view sep, bool sepIsWord);
Toks JoinParts(const std::vector<Toks>& parts, const Tok& sep);
std::string Render(const Toks& t);
// Words PostgreSQL reserves but SQL Server texts use as names, and such a
// name quoted in lower case.
bool PgReservedName(std::string_view word);
Tok QuotedLower(std::string_view name, bool space);

// The tokens of a batch, with the lexical normalisation of the whole text.
Toks Lex(std::string_view text);
// Three-part names and owners: "db.dbo.t" and "db..t" to "db.t", "dbo.t" to "t".
void RewriteNames(Toks& t);

// ---------------------------------------------------------------------------
// Types and expressions (Expressions.cpp).
struct SqlType {
  std::string name;  // lower case SQL Server name
  Toks args;         // "(n)" or "(p, s)" tokens, empty when none
};
// Parses a type at t[i]; i moves past it.
SqlType ParseType(const Toks& t, size_t& i);
Toks PgType(const SqlType& ty);
Toks RewriteExpressions(const Toks& t);

// ---------------------------------------------------------------------------
// FROM lists and outer joins (Joins.cpp).
struct TableRef {
  Toks tokens;                       // the whole reference, alias (and a derived table's column names) included
  Toks nameTokens;                   // the table's name (or the derived table)
  std::string table, schema, alias;  // lower case
  Tok aliasTok{TokenKind::Word, "", true, false};
  std::string Exposed() const { return alias.empty() ? table : alias; }
};

struct FromItem {
  Toks tokens;
  std::vector<TableRef> refs;
  std::vector<Toks> joinKinds;  // before refs[1..]
  std::vector<Toks> onConds;    // of refs[1..] (empty for CROSS JOIN)
  bool IsJoin() const { return refs.size() > 1; }
};

// One table reference at t[i] (a name or a parenthesised derived table, with
// its alias); i moves past it.
TableRef ParseRef(const Toks& t, size_t& i);
std::vector<FromItem> ParseFrom(const Toks& t);
bool InnerJoin(const Toks& kind);
Toks RenderFrom(const std::vector<FromItem>& items);
bool HasOuterJoinMark(const Toks& t);
Toks AndAll(const std::vector<Toks>& conds);
void RewriteOuterJoins(Toks& from, Toks& where, bool& hasWhere);

// ---------------------------------------------------------------------------
// Queries (Queries.cpp).
Toks RewriteSubqueries(const Toks& t);
Toks RewriteQuery(const Toks& t);
// A table name of a CREATE or SELECT INTO: "#x" is a temporary table, "##x"
// an ordinary one that every connection sees.
Toks TableTarget(const Toks& name, bool& temp);
void StripTempMarks(Toks& t);
Toks TranslateSelect(const Toks& t);

// ---------------------------------------------------------------------------
// Data-changing statements (Changes.cpp).
Toks TranslateUpdate(const Toks& in);
Toks TranslateDelete(const Toks& in);
Toks TranslateInsert(const Toks& in);
Toks TranslateCreateTable(const Toks& t);

// ---------------------------------------------------------------------------
// Statements, procedures and batches (Procedures.cpp, Translator.cpp).
struct Context {
  std::optional<std::string> database;
};
Toks TranslateStatement(Toks t, Context& ctx);
Toks TranslateExec(const Toks& t, size_t nameAt);
// "name = value" pairs of DISK INIT and DISK RESIZE, as named arguments.
Toks DiskCall(const Toks& t, const std::string& proc, size_t from);
Toks TranslateCreateDatabase(const Toks& t);
Toks TranslateIf(const Toks& t, Context& ctx);

}  // namespace platform::sqlserver::passes
