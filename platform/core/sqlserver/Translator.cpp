#include "platform/core/sqlserver/Translator.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/sqlserver/Tokenizer.h"

namespace platform::sqlserver {

namespace {

// ---------------------------------------------------------------------------
// Tokens as the passes see them: no blanks or comments, but a note of whether
// blanks (or a line end) came before, so that the output keeps the layout.

// Token texts are views: of the source text, of literals, or of texts the
// translation made, which live in the arena of the running translation.
struct Tok {
  TokenKind kind;
  std::string_view text;
  bool space = true;
  bool newline = false;
};
using Toks = std::vector<Tok>;

thread_local std::deque<std::string> t_arena;

std::string_view Keep(std::string s) {
  return t_arena.emplace_back(std::move(s));
}

// Thrown inside the translator only; Translate turns it into a Translation.
struct Untranslatable {
  std::string message;
};

[[noreturn]] void Fail(std::string message) {
  throw Untranslatable{std::move(message)};
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsWord(const Tok& t, std::string_view w) {
  return t.kind == TokenKind::Word && EqualsNoCase(t.text, w);
}
bool IsSym(const Tok& t, std::string_view s) {
  if (t.kind != TokenKind::Symbol || t.text.size() != s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (t.text[i] != s[i]) return false;
  return true;
}
bool IsWordAt(const Toks& t, size_t i, std::string_view w) {
  return i < t.size() && IsWord(t[i], w);
}
bool IsSymAt(const Toks& t, size_t i, std::string_view s) {
  return i < t.size() && IsSym(t[i], s);
}

Tok W(const char* text, bool space = true) {
  return {TokenKind::Word, text, space, false};
}
Tok W(std::string&& text, bool space = true) {
  return {TokenKind::Word, Keep(std::move(text)), space, false};
}
Tok W(const std::string& text, bool space = true) {
  return {TokenKind::Word, Keep(text), space, false};
}
Tok S(const char* text, bool space = true) {
  return {TokenKind::Symbol, text, space, false};
}
Tok Str(std::string_view value) {
  std::string text = "'";
  for (char c : value) {
    text += c;
    if (c == '\'') text += '\'';
  }
  return {TokenKind::String, Keep(text + "'"), true, false};
}

void Append(Toks& out, const Toks& in) {
  out.insert(out.end(), in.begin(), in.end());
}
Toks Slice(const Toks& t, size_t b, size_t e) {
  return Toks(t.begin() + static_cast<std::ptrdiff_t>(std::min(b, t.size())),
              t.begin() + static_cast<std::ptrdiff_t>(std::min(e, t.size())));
}

// Index of the ")" that closes the "(" at open; t.size() when it is missing.
size_t Close(const Toks& t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (IsSym(t[i], "(")) ++depth;
    if (IsSym(t[i], ")") && --depth == 0) return i;
  }
  return t.size();
}

// Depth-0 positions of a word, from `from`.
size_t FindWord(const Toks& t, std::string_view w, size_t from = 0, size_t to = std::string::npos) {
  int depth = 0;
  to = std::min(to, t.size());
  for (size_t i = from; i < to; ++i) {
    if (IsSym(t[i], "("))
      ++depth;
    else if (IsSym(t[i], ")"))
      --depth;
    else if (depth == 0 && IsWord(t[i], w))
      return i;
  }
  return std::string::npos;
}

// Splits a range at depth-0 separators (a symbol such as "," or a word such as "AND").
std::vector<Toks> SplitTop(const Toks& t, std::string_view sep, bool sepIsWord) {
  std::vector<Toks> parts(1);
  int depth = 0;
  for (const Tok& tok : t) {
    if (IsSym(tok, "(")) ++depth;
    if (IsSym(tok, ")")) --depth;
    if (depth == 0 && (sepIsWord ? IsWord(tok, sep) : IsSym(tok, sep))) {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(tok);
  }
  return parts;
}

Toks JoinParts(const std::vector<Toks>& parts, const Tok& sep) {
  Toks out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    Append(out, parts[i]);
  }
  return out;
}

bool Wordish(const Tok& t) {
  return t.kind == TokenKind::Word || t.kind == TokenKind::Number || t.kind == TokenKind::QuotedName ||
         t.kind == TokenKind::Variable || t.kind == TokenKind::Param || t.kind == TokenKind::String;
}

std::string Render(const Toks& t) {
  std::string out;
  size_t n = 0;
  for (const Tok& x : t) n += x.text.size() + 1;
  out.reserve(n);
  for (size_t i = 0; i < t.size(); ++i) {
    if (i > 0) {
      const Tok& a = t[i - 1];
      const Tok& b = t[i];
      bool need = b.space || (Wordish(a) && Wordish(b));
      if (!need && a.kind == TokenKind::Symbol && b.kind == TokenKind::Symbol) {
        std::string pair{a.text.back(), b.text.front()};
        need = pair == "--" || pair == "/*" || pair == "*/" || pair == "<>" || pair == "<=" || pair == ">=" ||
               pair == "!=" || pair == "=*" || pair == "*=" || pair == "||" || pair == "=>" || pair == "::";
      }
      if (need) out += ' ';
    }
    out += t[i].text;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Words PostgreSQL reserves but SQL Server texts use as names.
bool PgReservedName(std::string_view word) {
  if (word.size() < 2 || word.size() > 12) return false;
  char c = static_cast<char>(word[0] | 0x20);
  if (c != 'a' && c != 'b' && c != 'c' && c != 'd' && c != 'f' && c != 'i' && c != 'l' && c != 'n' && c != 'o' &&
      c != 'p' && c != 'r' && c != 's' && c != 'v' && c != 'w')
    return false;
  static constexpr std::string_view kWords[] = {
      "analyse", "analyze",   "array",   "asymmetric", "binary",   "both",    "concurrently", "do",
      "freeze",  "ilike",     "isnull",  "lateral",    "limit",    "notnull", "offset",       "overlaps",
      "placing", "returning", "similar", "symmetric",  "variadic", "verbose", "window",       "collation"};
  for (std::string_view w : kWords)
    if (EqualsNoCase(w, word)) return true;
  return false;
}

bool SimpleIdentifier(std::string_view s) {
  if (s.empty()) return false;
  if (!((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || s[0] == '_')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

Tok QuotedLower(std::string_view name, bool space) {
  std::string text = "\"";
  for (char c : Lower(name)) {
    text += c;
    if (c == '"') text += '"';
  }
  return {TokenKind::QuotedName, Keep(text + "\""), space, false};
}

// ---------------------------------------------------------------------------
// Lexical normalisation of the whole batch.

// A date in SQL Server's style 113 ("04 Mar 2026 05:06:07:891", as the system
// reads change stamps) is written back as a literal; PostgreSQL reads it with
// a point before the milliseconds.
void MendStyle113Literal(std::string_view& text) {
  static constexpr std::string_view kShape = "'00 AAA 0000 00:00:00:000'";
  if (text.size() != kShape.size()) return;
  for (size_t i = 0; i < text.size(); ++i) {
    char want = kShape[i], c = text[i];
    bool ok = want == '0'   ? (c >= '0' && c <= '9')
              : want == 'A' ? ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                            : c == want;
    if (!ok) return;
  }
  std::string mended(text);
  mended[21] = '.';
  text = Keep(std::move(mended));
}

Toks Lex(std::string_view text) {
  Toks out;
  out.reserve(text.size() / 3 + 4);
  bool space = false, newline = false;
  for (const Token& t : Tokenize(text)) {
    if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) {
      space = true;
      if (t.text.find('\n') != std::string_view::npos || t.kind == TokenKind::Comment) newline = true;
      continue;
    }
    Tok tok{t.kind, t.text, space, newline};
    bool wasSpace = space, wasNewline = newline;
    space = newline = false;
    switch (t.kind) {
      case TokenKind::NString:
        tok.kind = TokenKind::String;
        tok.text.remove_prefix(1);
        MendStyle113Literal(tok.text);
        break;
      case TokenKind::String:
        MendStyle113Literal(tok.text);
        break;
      case TokenKind::QuotedName: {
        std::string name = NameOf(t);
        if (SimpleIdentifier(name) && !PgReservedName(name)) {
          tok = {TokenKind::Word, Keep(name), wasSpace, wasNewline};
        } else {
          tok = QuotedLower(name, wasSpace);
          tok.newline = wasNewline;
        }
        break;
      }
      default:
        break;
    }
    out.push_back(std::move(tok));
  }
  return out;
}

// Three-part names and owners: "db.dbo.t" and "db..t" to "db.t", "dbo.t" to
// "t"; the "master" database is the compatibility schema.
void RewriteNames(Toks& t) {
  Toks out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    Tok& x = t[i];
    bool afterDot = !out.empty() && IsSym(out.back(), ".");
    if (x.kind == TokenKind::Word && IsSymAt(t, i + 1, ".")) {
      if (IsWord(x, "dbo") && !afterDot) {
        ++i;  // "dbo." at the start of a name: the owner is dropped
        continue;
      }
      if (!afterDot && (IsWord(x, "master") || IsWord(x, "tempdb"))) x.text = "compat";
      out.push_back(x);
      out.push_back(t[i + 1]);
      size_t j = i + 2;
      if (IsSymAt(t, j, ".")) {
        i = j;  // "db..t"
        continue;
      }
      if (IsWordAt(t, j, "dbo") && IsSymAt(t, j + 1, ".")) j += 2;
      i = j - 1;
      continue;
    }
    out.push_back(std::move(x));
  }
  t = std::move(out);
}

// ---------------------------------------------------------------------------
// Types.

bool IsCharType(std::string_view lower) {
  return lower == "char" || lower == "varchar" || lower == "nchar" || lower == "nvarchar" || lower == "text" ||
         lower == "ntext" || lower == "character";
}
bool IsDateType(std::string_view lower) {
  return lower == "datetime" || lower == "smalldatetime" || lower == "date" || lower == "datetime2" ||
         lower == "timestamp";
}
bool IsIntType(std::string_view lower) {
  return lower == "int" || lower == "integer" || lower == "smallint" || lower == "tinyint" || lower == "bigint" ||
         lower == "bit";
}

struct SqlType {
  std::string name;  // lower case SQL Server name
  Toks args;         // "(n)" or "(p, s)" tokens, empty when none
};

// Parses a type at t[i]; i moves past it.
SqlType ParseType(const Toks& t, size_t& i) {
  if (i >= t.size() || t[i].kind != TokenKind::Word) Fail("CONVERT or CAST without a type");
  SqlType ty{Lower(t[i].text), {}};
  ++i;
  if (ty.name == "double" && IsWordAt(t, i, "precision")) ty.name = "double precision", ++i;
  if (IsSymAt(t, i, "(")) {
    size_t c = Close(t, i);
    ty.args = Slice(t, i, c + 1);
    i = c + 1;
  }
  return ty;
}

Toks PgType(const SqlType& ty) {
  auto with = [&](std::string name) {
    Toks out{W(std::move(name))};
    for (size_t k = 0; k < ty.args.size(); ++k) {
      Tok a = ty.args[k];
      a.space = false;
      out.push_back(a);
    }
    return out;
  };
  const std::string& n = ty.name;
  if (n == "datetime" || n == "datetime2") return {W("timestamp(3)")};
  if (n == "smalldatetime") return {W("timestamp(0)")};
  if (n == "tinyint" || n == "bit") return {W("smallint")};
  if (n == "int") return {W("integer")};
  if (n == "float" && ty.args.empty()) return {W("double precision")};
  if (n == "money") return {W("numeric(19,4)")};
  if (n == "smallmoney") return {W("numeric(10,4)")};
  if (n == "image" || n == "binary" || n == "varbinary") return {W("bytea")};
  if (n == "ntext") return {W("text")};
  if (n == "uniqueidentifier") return {W("uuid")};
  if (n == "sysname") return {W("varchar(128)")};
  if (n == "nvarchar" || n == "varchar") return ty.args.empty() ? Toks{W("varchar(30)")} : with("varchar");
  if (n == "nchar" || n == "char" || n == "character") return ty.args.empty() ? Toks{W("char(1)")} : with("char");
  return with(n);
}

// ---------------------------------------------------------------------------
// Expression passes, over every token of a statement.

bool StartsWith(const Toks& t, std::string_view text) {
  std::string r = Render(t);
  return r.size() >= text.size() && EqualsNoCase(std::string_view(r).substr(0, text.size()), text);
}

Toks RewriteExpressions(const Toks& t);

// CONVERT(type, expr[, style]) and CAST(expr AS type).
Toks RewriteConvert(const Toks& t, size_t& i) {
  bool space = t[i].space;
  size_t open = i + 1, close = Close(t, open);
  if (close >= t.size()) Fail("CONVERT without its closing parenthesis");
  Toks inner = Slice(t, open + 1, close);
  i = close;
  size_t k = 0;
  SqlType ty = ParseType(inner, k);
  if (!IsSymAt(inner, k, ",")) Fail("CONVERT without an expression");
  std::vector<Toks> rest = SplitTop(Slice(inner, k + 1, inner.size()), ",", false);
  if (rest.size() > 2) Fail("CONVERT with more than three arguments");
  Toks expr = RewriteExpressions(rest[0]);
  Toks pgType = PgType(ty);
  Toks out;
  auto call = [&](std::string fn, const Toks& args) {
    Toks c{W(std::move(fn), space), S("(", false)};
    Append(c, args);
    c.push_back(S(")", false));
    return c;
  };
  auto cast = [&](const Toks& e) {
    Toks c{W("CAST", space), S("(", false)};
    Append(c, e);
    c.push_back(W("AS"));
    Append(c, pgType);
    c.push_back(S(")", false));
    return c;
  };
  if (rest.size() == 2) {
    Toks style = RewriteExpressions(rest[1]);
    Toks args = expr;
    args.push_back(S(",", false));
    Append(args, style);
    if (IsCharType(ty.name)) return cast(call("compat.datetime_text", args));
    if (IsDateType(ty.name)) return cast(call("compat.text_datetime", args));
    if (IsIntType(ty.name) || ty.name == "float" || ty.name == "real" || ty.name == "numeric" || ty.name == "decimal" ||
        ty.name == "money")
      return cast(expr);  // styles of numbers only shape text
    Fail("CONVERT to " + ty.name + " with a style");
  }
  if (ty.name == "binary" || ty.name == "varbinary") {
    Toks args = expr;
    args.push_back(S(",", false));
    if (ty.args.size() >= 3)
      args.push_back(ty.args[1]);
    else
      args.push_back({TokenKind::Number, "30", true, false});
    return call("compat.to_binary", args);
  }
  if (IsIntType(ty.name) && (StartsWith(expr, "substring(compat.to_binary") ||
                             StartsWith(expr, "substring (compat.to_binary") || StartsWith(expr, "compat.to_binary")))
    return cast(call("compat.binary_to_int", expr));
  return cast(expr);
}

bool StringFunction(std::string_view lower) {
  static constexpr std::string_view kFns[] = {"rtrim",     "ltrim",   "left",  "right",    "substring",   "upper",
                                              "lower",     "replace", "char",  "nchar",    "str",         "space",
                                              "replicate", "reverse", "stuff", "datename", "getdate_text"};
  for (std::string_view f : kFns)
    if (f == lower) return true;
  return false;
}

// Whether the operand that ends at index e (inclusive) is text.
bool TextEndsAt(const Toks& t, size_t e) {
  if (t[e].kind == TokenKind::String) return true;
  if (IsSym(t[e], ")")) {
    int depth = 0;
    for (size_t k = e + 1; k-- > 0;) {
      if (IsSym(t[k], ")")) ++depth;
      if (IsSym(t[k], "(") && --depth == 0) {
        if (k > 0 && t[k - 1].kind == TokenKind::Word) {
          std::string fn = Lower(t[k - 1].text);
          if (StringFunction(fn)) return true;
          if (fn == "cast") {
            Toks inner = Slice(t, k + 1, e);
            size_t as = FindWord(inner, "as");
            if (as != std::string::npos && as + 1 < inner.size())
              return IsCharType(Lower(inner[as + 1].text.substr(0, inner[as + 1].text.find('('))));
          }
        }
        return false;
      }
    }
  }
  return false;
}

bool TextStartsAt(const Toks& t, size_t b) {
  if (t[b].kind == TokenKind::String) return true;
  return t[b].kind == TokenKind::Word && StringFunction(Lower(t[b].text)) && IsSymAt(t, b + 1, "(");
}

// "+" between texts becomes "||": an additive chain in which one operand is
// known to be text is a concatenation from its first "+" on, as SQL Server
// evaluates it from the left.
void RewriteConcatenation(Toks& t) {
  if (std::none_of(t.begin(), t.end(), [](const Tok& x) { return IsSym(x, "+"); })) return;
  std::vector<int> chainText;  // per depth: the chain so far is text
  chainText.push_back(0);
  for (size_t i = 0; i < t.size(); ++i) {
    Tok& x = t[i];
    if (IsSym(x, "(")) {
      chainText.push_back(0);
      continue;
    }
    if (IsSym(x, ")")) {
      if (chainText.size() > 1) chainText.pop_back();
      continue;
    }
    if (IsSym(x, "+")) {
      bool unary = i == 0 || (t[i - 1].kind == TokenKind::Symbol && !IsSym(t[i - 1], ")")) ||
                   (t[i - 1].kind == TokenKind::Word &&
                    (IsWord(t[i - 1], "select") || IsWord(t[i - 1], "and") || IsWord(t[i - 1], "or") ||
                     IsWord(t[i - 1], "then") || IsWord(t[i - 1], "else") || IsWord(t[i - 1], "when")));
      if (unary) continue;
      if (chainText.back() || TextEndsAt(t, i - 1) || (i + 1 < t.size() && TextStartsAt(t, i + 1))) {
        x.text = "||";
        chainText.back() = 1;
      }
      continue;
    }
    bool ends = (x.kind == TokenKind::Symbol && !IsSym(x, ".")) ||
                (x.kind == TokenKind::Word &&
                 (IsWord(x, "and") || IsWord(x, "or") || IsWord(x, "from") || IsWord(x, "where") || IsWord(x, "as") ||
                  IsWord(x, "when") || IsWord(x, "then") || IsWord(x, "else") || IsWord(x, "end") ||
                  IsWord(x, "like") || IsWord(x, "in") || IsWord(x, "is") || IsWord(x, "order") || IsWord(x, "group") ||
                  IsWord(x, "set") || IsWord(x, "values")));
    if (ends) chainText.back() = 0;
  }
}

bool TableHint(std::string_view lower) {
  static constexpr std::string_view kHints[] = {"nolock",   "readuncommitted", "holdlock",     "rowlock",
                                                "updlock",  "tablock",         "tablockx",     "nowait",
                                                "readpast", "paglock",         "serializable", "readcommitted"};
  for (std::string_view h : kHints)
    if (h == lower) return true;
  return false;
}

Toks RewriteExpressions(const Toks& t) {
  Toks out;
  out.reserve(t.size() + 8);
  for (size_t i = 0; i < t.size(); ++i) {
    const Tok& x = t[i];
    if (x.kind == TokenKind::Word && IsSymAt(t, i + 1, "(")) {
      std::string fn = Lower(x.text);
      bool qualified = !out.empty() && IsSym(out.back(), ".");
      if (!qualified && fn == "convert") {
        Append(out, RewriteConvert(t, i));
        continue;
      }
      if (!qualified && fn == "isnull") {
        out.push_back(W("COALESCE", x.space));
        continue;
      }
      if (!qualified && fn == "datalength") {
        out.push_back(W("octet_length", x.space));
        continue;
      }
      if (!qualified && fn == "cast") {
        size_t close = Close(t, i + 1);
        Toks inner = Slice(t, i + 2, close);
        size_t as = FindWord(inner, "as");
        if (as != std::string::npos) {
          size_t k = as + 1;
          SqlType ty = ParseType(inner, k);
          Toks c{W("CAST", x.space), S("(", false)};
          Append(c, RewriteExpressions(Slice(inner, 0, as)));
          c.push_back(W("AS"));
          Append(c, PgType(ty));
          c.push_back(S(")", false));
          Append(out, c);
          i = close;
          continue;
        }
      }
    }
    if (IsWord(x, "with") && IsSymAt(t, i + 1, "(") && i + 2 < t.size() && t[i + 2].kind == TokenKind::Word &&
        TableHint(Lower(t[i + 2].text))) {
      i = Close(t, i + 1);  // table hints: PostgreSQL reads without locks anyway
      continue;
    }
    if (IsSym(x, "(") && i + 2 < t.size() && t[i + 1].kind == TokenKind::Word && TableHint(Lower(t[i + 1].text)) &&
        IsSym(t[i + 2], ")") && !out.empty() && out.back().kind == TokenKind::Word) {
      i += 2;
      continue;
    }
    if (x.kind == TokenKind::Variable) {
      if (EqualsNoCase(x.text, "@@version")) {
        out.push_back(W("version()", x.space));
        continue;
      }
      Fail("the variable " + std::string(x.text));
    }
    out.push_back(x);
  }
  // Names PostgreSQL reserves, where a name stands.
  for (size_t i = 0; i < out.size(); ++i) {
    Tok& x = out[i];
    if (x.kind != TokenKind::Word || IsSymAt(out, i + 1, "(")) continue;
    bool namePos =
        (i > 0 && (IsSym(out[i - 1], ".") || IsWord(out[i - 1], "from") || IsWord(out[i - 1], "join") ||
                   IsWord(out[i - 1], "update") || IsWord(out[i - 1], "into") || IsWord(out[i - 1], "table"))) ||
        IsSymAt(out, i + 1, ".");
    if (namePos && PgReservedName(x.text)) x = QuotedLower(x.text, x.space);
  }
  RewriteConcatenation(out);
  return out;
}

// ---------------------------------------------------------------------------
// FROM lists.

bool JoinWord(const Toks& t, size_t i) {
  if (i >= t.size() || t[i].kind != TokenKind::Word) return false;
  if (IsWord(t[i], "join")) return true;
  if (IsWord(t[i], "inner") || IsWord(t[i], "cross") || IsWord(t[i], "full"))
    return IsWordAt(t, i + 1, "join") || IsWordAt(t, i + 1, "outer");
  if (IsWord(t[i], "left") || IsWord(t[i], "right")) return IsWordAt(t, i + 1, "join") || IsWordAt(t, i + 1, "outer");
  return false;
}

bool ClauseWord(const Tok& t) {
  static constexpr std::string_view kWords[] = {"on",        "where",  "group", "order", "having", "union",  "except",
                                                "intersect", "option", "for",   "set",   "into",   "values", "select",
                                                "limit",     "inner",  "left",  "right", "full",   "cross",  "join",
                                                "outer",     "with",   "from",  "using"};
  if (t.kind != TokenKind::Word) return false;
  for (std::string_view w : kWords)
    if (EqualsNoCase(t.text, w)) return true;
  return false;
}

struct TableRef {
  Toks tokens;                       // the whole reference, alias included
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

TableRef ParseRef(const Toks& t, size_t& i) {
  TableRef r;
  size_t begin = i;
  if (IsSymAt(t, i, "(")) {
    i = Close(t, i) + 1;
  } else {
    std::vector<std::string> parts;
    while (i < t.size() && (t[i].kind == TokenKind::Word || t[i].kind == TokenKind::QuotedName)) {
      parts.push_back(t[i].kind == TokenKind::Word ? Lower(t[i].text) : NameOf({TokenKind::QuotedName, t[i].text}));
      ++i;
      if (IsSymAt(t, i, "."))
        ++i;
      else
        break;
    }
    if (!parts.empty()) r.table = parts.back();
    if (parts.size() >= 2) r.schema = parts[parts.size() - 2];
  }
  r.nameTokens = Slice(t, begin, i);
  if (IsWordAt(t, i, "as")) ++i;
  if (i < t.size() && (t[i].kind == TokenKind::Word || t[i].kind == TokenKind::QuotedName) && !ClauseWord(t[i])) {
    r.alias = Lower(NameOf({t[i].kind, t[i].text}));
    r.aliasTok = t[i];
    r.aliasTok.space = true;
    ++i;
  }
  r.tokens = Slice(t, begin, i);
  return r;
}

FromItem ParseFromItem(const Toks& t) {
  FromItem item;
  item.tokens = t;
  size_t i = 0;
  item.refs.push_back(ParseRef(t, i));
  while (i < t.size()) {
    if (!JoinWord(t, i)) Fail("an unexpected \"" + std::string(t[i].text) + "\" in a FROM list");
    size_t k = i;
    while (k < t.size() && !IsWord(t[k], "join")) ++k;
    item.joinKinds.push_back(Slice(t, i, k + 1));
    i = k + 1;
    item.refs.push_back(ParseRef(t, i));
    Toks cond;
    if (IsWordAt(t, i, "on")) {
      size_t b = ++i;
      int depth = 0;
      while (i < t.size()) {
        if (IsSym(t[i], "(")) ++depth;
        if (IsSym(t[i], ")")) --depth;
        if (depth == 0 && JoinWord(t, i)) break;
        ++i;
      }
      cond = Slice(t, b, i);
    }
    item.onConds.push_back(cond);
  }
  return item;
}

std::vector<FromItem> ParseFrom(const Toks& t) {
  std::vector<FromItem> items;
  for (Toks& part : SplitTop(t, ",", false))
    if (!part.empty()) items.push_back(ParseFromItem(part));
  return items;
}

bool InnerJoin(const Toks& kind) {
  return kind.size() == 1 || (kind.size() == 2 && IsWord(kind[0], "inner"));
}

Toks RenderFrom(const std::vector<FromItem>& items) {
  std::vector<Toks> parts;
  for (const FromItem& it : items) parts.push_back(it.tokens);
  return JoinParts(parts, S(",", false));
}

// ---------------------------------------------------------------------------
// Conditions.

bool NotAColumn(const Tok& t) {
  static constexpr std::string_view kWords[] = {"and",      "or",     "not",    "is",   "null",   "like", "in",
                                                "between",  "exists", "case",   "when", "then",   "else", "end",
                                                "true",     "false",  "escape", "any",  "all",    "some", "select",
                                                "distinct", "asc",    "desc",   "as",   "collate"};
  for (std::string_view w : kWords)
    if (EqualsNoCase(t.text, w)) return true;
  return false;
}

// The tables a condition names, by qualifier; unqualified is set when a bare
// column (whose table is unknown) or a subquery occurs.
void References(const Toks& t, std::vector<std::string>& quals, bool& unqualified) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsWord(t[i], "select")) unqualified = true;
    if (t[i].kind != TokenKind::Word && t[i].kind != TokenKind::QuotedName) continue;
    if (IsSymAt(t, i + 1, "(")) continue;  // a function
    size_t j = i;
    std::vector<std::string> parts{Lower(NameOf({t[i].kind, t[i].text}))};
    while (IsSymAt(t, j + 1, ".") && j + 2 < t.size() &&
           (t[j + 2].kind == TokenKind::Word || t[j + 2].kind == TokenKind::QuotedName)) {
      parts.push_back(Lower(NameOf({t[j + 2].kind, t[j + 2].text})));
      j += 2;
    }
    if (parts.size() >= 2) {
      quals.push_back(parts[parts.size() - 2]);
    } else if (t[i].kind == TokenKind::QuotedName || !NotAColumn(t[i])) {
      bool typeWord = i > 0 && IsWord(t[i - 1], "as");
      if (!typeWord) unqualified = true;
    }
    i = j;
  }
}

// The conjuncts of a WHERE condition; parenthesised groups of conjuncts are
// opened, as their parts join tables just as the outer ones do.
void Conjuncts(const Toks& t, std::vector<Toks>& out) {
  for (Toks& part : SplitTop(t, "and", true)) {
    // BETWEEN x AND y was split: glue it back.
    if (!out.empty() && FindWord(out.back(), "between") != std::string::npos &&
        std::count_if(out.back().begin(), out.back().end(), [](const Tok& x) { return IsWord(x, "and"); }) <
            static_cast<long>(std::count_if(out.back().begin(), out.back().end(),
                                            [](const Tok& x) { return IsWord(x, "between"); }))) {
      out.back().push_back(W("AND"));
      Append(out.back(), part);
      continue;
    }
    if (part.size() >= 2 && IsSym(part.front(), "(") && Close(part, 0) == part.size() - 1) {
      Toks inner = Slice(part, 1, part.size() - 1);
      if (SplitTop(inner, "or", true).size() == 1 && !IsWordAt(inner, 0, "select")) {
        Conjuncts(inner, out);
        continue;
      }
    }
    out.push_back(std::move(part));
  }
}

struct OuterJoin {
  std::string optionalQual;  // lower case qualifier of the optional column
  Toks condition;            // "a = b" in the written order
};

// Recognises an old-style outer-join conjunct.
std::optional<OuterJoin> ParseOuterJoin(const Toks& c) {
  size_t markAt = std::string::npos;
  int side = 0;  // -1 the left operand is optional, +1 the right
  Toks lhs, rhs;
  for (size_t i = 0; i < c.size(); ++i) {
    if (IsSym(c[i], "=*")) {
      lhs = Slice(c, 0, i), rhs = Slice(c, i + 1, c.size()), side = -1, markAt = i;
      break;
    }
    if (IsSym(c[i], "*=")) {
      lhs = Slice(c, 0, i), rhs = Slice(c, i + 1, c.size()), side = 1, markAt = i;
      break;
    }
    if (IsSym(c[i], "(") && IsSymAt(c, i + 1, "+") && IsSymAt(c, i + 2, ")")) {
      markAt = i;
      size_t after = i + 3;
      if (IsSymAt(c, after, "=")) ++after;
      if (after < c.size()) {
        lhs = Slice(c, 0, i), rhs = Slice(c, after, c.size()), side = -1;
      } else {
        size_t eq = std::string::npos;
        for (size_t k = 0; k < i; ++k)
          if (IsSym(c[k], "=")) eq = k;
        if (eq == std::string::npos) Fail("an outer-join mark without a comparison");
        lhs = Slice(c, 0, eq), rhs = Slice(c, eq + 1, i), side = 1;
      }
      break;
    }
  }
  if (markAt == std::string::npos) return std::nullopt;
  if (lhs.empty() || rhs.empty()) Fail("an outer-join mark without both columns");
  const Toks& opt = side < 0 ? lhs : rhs;
  std::vector<std::string> quals;
  bool unq = false;
  References(opt, quals, unq);
  if (quals.empty()) Fail("an outer join on the unqualified column " + Render(opt));
  OuterJoin oj;
  oj.optionalQual = quals.back();
  oj.condition = lhs;
  oj.condition.push_back(S("="));
  Append(oj.condition, rhs);
  return oj;
}

bool HasOuterJoinMark(const Toks& t) {
  for (size_t i = 0; i < t.size(); ++i)
    if (IsSym(t[i], "=*") || IsSym(t[i], "*=") ||
        (IsSym(t[i], "(") && IsSymAt(t, i + 1, "+") && IsSymAt(t, i + 2, ")")))
      return true;
  return false;
}

Toks AndAll(const std::vector<Toks>& conds) {
  std::vector<Toks> wrapped;
  for (const Toks& c : conds) wrapped.push_back(c);
  return JoinParts(wrapped, W("AND"));
}

// Old-style outer joins of one SELECT: the FROM list becomes the preserved
// tables followed by a LEFT JOIN per optional table, whose ON holds its join
// conditions and every filter on it alone (SQL Server applied those before
// the join); the other conditions stay in WHERE.
void RewriteOuterJoins(Toks& from, Toks& where, bool& hasWhere) {
  std::vector<FromItem> items = ParseFrom(from);
  std::vector<Toks> conj;
  Conjuncts(where, conj);
  auto itemOf = [&](const std::string& qual) -> int {
    for (size_t k = 0; k < items.size(); ++k)
      for (const TableRef& r : items[k].refs)
        if (r.Exposed() == qual) return static_cast<int>(k);
    return -1;
  };
  std::vector<std::vector<Toks>> on(items.size());
  std::vector<bool> optional(items.size(), false);
  std::vector<std::vector<int>> needs(items.size());
  std::vector<Toks> rest;
  std::vector<bool> used(conj.size(), false);
  for (size_t k = 0; k < conj.size(); ++k) {
    std::optional<OuterJoin> oj = ParseOuterJoin(conj[k]);
    if (!oj) continue;
    int it = itemOf(oj->optionalQual);
    if (it < 0) Fail("an outer join on \"" + oj->optionalQual + "\", which the FROM list does not name");
    optional[it] = true;
    on[it].push_back(oj->condition);
    used[k] = true;
    std::vector<std::string> quals;
    bool unq = false;
    References(oj->condition, quals, unq);
    for (const std::string& q : quals) {
      int other = itemOf(q);
      if (other >= 0 && other != it) needs[it].push_back(other);
    }
  }
  for (size_t k = 0; k < conj.size(); ++k) {
    if (used[k]) continue;
    std::vector<std::string> quals;
    bool unq = false;
    References(conj[k], quals, unq);
    int only = -1;
    bool single = !unq && !quals.empty();
    for (const std::string& q : quals) {
      int it = itemOf(q);
      if (it < 0 || (only >= 0 && it != only)) single = false;
      only = it;
    }
    if (single && only >= 0 && optional[only])
      on[only].push_back(conj[k]);
    else
      rest.push_back(conj[k]);
  }
  // Preserved items first, in their order, then the optional ones once what
  // their conditions name is joined.
  Toks out;
  std::vector<bool> placed(items.size(), false);
  auto place = [&](size_t k, bool first) {
    const FromItem& it = items[k];
    Toks body = it.tokens;
    if (it.IsJoin()) {
      body.insert(body.begin(), S("("));
      body.push_back(S(")", false));
    }
    if (!first) {
      if (optional[k])
        out.insert(out.end(), {W("LEFT"), W("OUTER"), W("JOIN")});
      else
        out.insert(out.end(), {W("CROSS"), W("JOIN")});
    }
    Append(out, body);
    if (optional[k]) {
      out.push_back(W("ON"));
      Append(out, AndAll(on[k]));
    }
    placed[k] = true;
  };
  bool first = true;
  for (size_t k = 0; k < items.size(); ++k)
    if (!optional[k]) place(k, first), first = false;
  if (first) Fail("an outer join in which every table is optional");
  for (size_t round = 0; round < items.size(); ++round) {
    for (size_t k = 0; k < items.size(); ++k) {
      if (placed[k]) continue;
      bool ready = std::all_of(needs[k].begin(), needs[k].end(), [&](int n) { return placed[n]; });
      if (ready) place(k, false);
    }
  }
  if (std::find(placed.begin(), placed.end(), false) != placed.end())
    Fail("outer joins whose optional tables depend on each other in a circle");
  from = out;
  where = AndAll(rest);
  hasWhere = !rest.empty();
}

// ---------------------------------------------------------------------------
// Queries.

Toks RewriteQuery(const Toks& t);

// Subqueries first: "( SELECT ... )" anywhere.
Toks RewriteSubqueries(const Toks& t) {
  Toks out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSym(t[i], "(") && IsWordAt(t, i + 1, "select")) {
      size_t c = Close(t, i);
      out.push_back(t[i]);
      Append(out, RewriteQuery(Slice(t, i + 1, c)));
      if (c < t.size()) out.push_back(t[c]);
      i = c;
      continue;
    }
    out.push_back(t[i]);
  }
  return out;
}

struct SelectParts {
  Toks head;  // SELECT [DISTINCT|ALL]
  Toks top;   // the row count of TOP, empty when none
  Toks list;  // select list
  Toks into;  // INTO target, empty when none
  Toks from;  // FROM list (without FROM)
  bool hasFrom = false;
  Toks where;
  bool hasWhere = false;
  Toks tail;     // GROUP BY ... HAVING ... (kept as written)
  Toks orderBy;  // ORDER BY items (without ORDER BY)
  bool hasOrder = false;
};

SelectParts SplitSelect(const Toks& t) {
  SelectParts p;
  p.list.reserve(t.size());
  p.from.reserve(t.size() / 2);
  p.where.reserve(t.size() / 2);
  size_t i = 0;
  p.head.push_back(t[i++]);
  if (IsWordAt(t, i, "distinct") || IsWordAt(t, i, "all")) p.head.push_back(t[i++]);
  if (IsWordAt(t, i, "top")) {
    ++i;
    if (IsSymAt(t, i, "(")) {
      size_t c = Close(t, i);
      p.top = Slice(t, i, c + 1);
      i = c + 1;
    } else if (i < t.size() && (t[i].kind == TokenKind::Number || t[i].kind == TokenKind::Param)) {
      p.top.push_back(t[i++]);
    } else {
      Fail("TOP without a row count");
    }
    if (IsWordAt(t, i, "percent")) Fail("TOP ... PERCENT");
    if (IsWordAt(t, i, "with") && IsWordAt(t, i + 1, "ties")) Fail("TOP ... WITH TIES");
  }
  // Clause boundaries at depth 0.
  enum Part { List, Into, From, Where, Tail, Order };
  Part cur = List;
  int depth = 0;
  for (; i < t.size(); ++i) {
    const Tok& x = t[i];
    if (depth == 0 && x.kind == TokenKind::Word) {
      if (IsWord(x, "into") && cur == List) {
        cur = Into;
        continue;
      }
      if (IsWord(x, "from") && (cur == List || cur == Into)) {
        cur = From, p.hasFrom = true;
        continue;
      }
      if (IsWord(x, "where") && cur <= From) {
        cur = Where, p.hasWhere = true;
        continue;
      }
      if ((IsWord(x, "group") || IsWord(x, "having")) && cur <= Where) cur = Tail;
      if (IsWord(x, "order") && IsWordAt(t, i + 1, "by")) {
        cur = Order, p.hasOrder = true;
        ++i;
        continue;
      }
      if (IsWord(x, "option") && IsSymAt(t, i + 1, "(")) {
        i = Close(t, i + 1);  // query hints have no meaning here
        continue;
      }
    }
    if (IsSym(x, "(")) ++depth;
    if (IsSym(x, ")")) --depth;
    Toks* dest = cur == List    ? &p.list
                 : cur == Into  ? &p.into
                 : cur == From  ? &p.from
                 : cur == Where ? &p.where
                 : cur == Tail  ? &p.tail
                                : &p.orderBy;
    dest->push_back(x);
  }
  return p;
}

// "alias = expr" in a select list is "expr AS alias".
Toks RewriteSelectList(const Toks& list) {
  std::vector<Toks> items = SplitTop(list, ",", false);
  for (Toks& it : items) {
    if (it.size() >= 3 &&
        (it[0].kind == TokenKind::Word || it[0].kind == TokenKind::QuotedName || it[0].kind == TokenKind::String) &&
        IsSym(it[1], "=")) {
      Tok alias = it[0];
      if (alias.kind == TokenKind::String) alias = QuotedLower(StringValue({TokenKind::String, alias.text}), true);
      Toks n = Slice(it, 2, it.size());
      n[0].space = it[0].space;
      n.push_back(W("AS"));
      alias.space = true;
      n.push_back(alias);
      it = n;
    }
  }
  return JoinParts(items, S(",", false));
}

std::string NormalText(const Toks& t) {
  std::string s;
  for (const Tok& x : t) s += Lower(x.text) + " ";
  return s;
}

// ORDER BY with SQL Server's NULL order (first when ascending, last when
// descending). After a UNION a qualified column names the select-list column
// of the first SELECT that it is, by position.
Toks RewriteOrderBy(const Toks& order, const Toks* unionFirstList) {
  std::vector<Toks> items = SplitTop(order, ",", false);
  std::vector<Toks> firstItems;
  if (unionFirstList) firstItems = SplitTop(*unionFirstList, ",", false);
  for (Toks& it : items) {
    if (it.empty()) continue;  // an incomplete text: the server reports it
    if (FindWord(it, "nulls") != std::string::npos) continue;
    bool desc = IsWord(it.back(), "desc");
    bool dir = desc || IsWord(it.back(), "asc");
    Toks expr = dir ? Slice(it, 0, it.size() - 1) : it;
    if (unionFirstList && expr.size() >= 3 && IsSym(expr[expr.size() - 2], ".")) {
      std::string want = NormalText(expr);
      size_t found = 0;
      for (size_t k = 0; k < firstItems.size() && !found; ++k) {
        Toks fe = firstItems[k];
        size_t as = FindWord(fe, "as");
        if (as != std::string::npos)
          fe = Slice(fe, 0, as);
        else if (fe.size() >= 2 && fe.back().kind == TokenKind::Word && !IsSym(fe[fe.size() - 2], "."))
          fe.pop_back();  // "expr alias"
        if (NormalText(fe) == want) found = k + 1;
      }
      if (!found) Fail("ORDER BY " + Render(expr) + " after UNION, which no column of the first SELECT is");
      Tok pos{TokenKind::Number, Keep(std::to_string(found)), expr[0].space, false};
      it = Toks{pos};
      if (dir) it.push_back(W(desc ? "DESC" : "ASC"));
    }
    it.push_back(W("NULLS"));
    it.push_back(W(desc ? "LAST" : "FIRST"));
  }
  return JoinParts(items, S(",", false));
}

struct QueryResult {
  Toks sql;
  Toks into;  // SELECT ... INTO target of the first SELECT
};

Toks RenderSelect(const SelectParts& p, bool withOrder) {
  Toks out = p.head;
  Append(out, RewriteSelectList(p.list));
  if (p.hasFrom) {
    out.push_back(W("FROM"));
    Append(out, p.from);
  }
  if (p.hasWhere) {
    out.push_back(W("WHERE"));
    Append(out, p.where);
  }
  Append(out, p.tail);
  if (withOrder && p.hasOrder) {
    out.push_back(W("ORDER"));
    out.push_back(W("BY"));
    Append(out, RewriteOrderBy(p.orderBy, nullptr));
  }
  if (!p.top.empty()) {
    out.push_back(W("LIMIT"));
    Append(out, p.top);
  }
  return out;
}

QueryResult RewriteQueryInto(const Toks& in) {
  Toks t = RewriteSubqueries(in);
  // Blocks of a UNION (EXCEPT, INTERSECT), with the operators between them.
  std::vector<Toks> blocks(1);
  std::vector<Toks> ops;
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSym(t[i], "(")) ++depth;
    if (IsSym(t[i], ")")) --depth;
    if (depth == 0 && (IsWord(t[i], "union") || IsWord(t[i], "except") || IsWord(t[i], "intersect"))) {
      Toks op{t[i]};
      if (IsWordAt(t, i + 1, "all") || IsWordAt(t, i + 1, "distinct")) op.push_back(t[++i]);
      ops.push_back(op);
      blocks.emplace_back();
      continue;
    }
    blocks.back().push_back(t[i]);
  }
  QueryResult r;
  if (blocks.size() == 1 && !IsWordAt(blocks[0], 0, "select")) {
    r.sql = t;  // a parenthesised query or something else: left as it is
    return r;
  }
  std::vector<SelectParts> parts;
  for (Toks& b : blocks) {
    if (!IsWordAt(b, 0, "select")) {
      // "(SELECT ...) UNION (SELECT ...)": the parentheses were handled as subqueries
      SelectParts p;
      p.head = b;
      parts.push_back(p);
      continue;
    }
    SelectParts p = SplitSelect(b);
    if (p.hasFrom && p.hasWhere && HasOuterJoinMark(p.where))
      RewriteOuterJoins(p.from, p.where, p.hasWhere);
    else if (p.hasWhere && HasOuterJoinMark(p.where))
      Fail("an outer-join mark without a FROM list");
    parts.push_back(std::move(p));
  }
  if (parts.size() == 1) {
    r.into = parts[0].into;
    r.sql = RenderSelect(parts[0], true);
    return r;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (!parts[k].top.empty()) Fail("TOP in a SELECT of a UNION");
    if (k + 1 < parts.size() && parts[k].hasOrder) Fail("ORDER BY inside a SELECT of a UNION");
    if (k > 0 && !parts[k].into.empty()) Fail("INTO in a later SELECT of a UNION");
  }
  r.into = parts[0].into;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) Append(r.sql, ops[k - 1]);
    if (parts[k].list.empty() && parts[k].from.empty())
      Append(r.sql, parts[k].head);
    else
      Append(r.sql, RenderSelect(parts[k], false));
  }
  const SelectParts& last = parts.back();
  if (last.hasOrder) {
    r.sql.push_back(W("ORDER"));
    r.sql.push_back(W("BY"));
    Append(r.sql, RewriteOrderBy(last.orderBy, &parts[0].list));
  }
  return r;
}

Toks RewriteQuery(const Toks& t) {
  QueryResult r = RewriteQueryInto(t);
  if (!r.into.empty()) Fail("SELECT ... INTO inside another statement");
  return r.sql;
}

// ---------------------------------------------------------------------------
// Statements.

struct Context {
  std::optional<std::string> database;
};

Tok StrTight(std::string_view value) {
  Tok t = Str(value);
  t.space = false;
  return t;
}

// Statements with no effect that the system could observe here.
Toks Ignored(const std::string& what) {
  return {W("CALL"), W("compat.ignored"), S("(", false), StrTight(what), S(")", false)};
}

std::string UpperText(const Toks& t) {
  return Upper(Render(t));
}

// "##x", a table that every connection sees, lives in the schema tempdb,
// which no role has in its search_path: it is always named with it. (The
// name's own text is kept: statements translated while the program ends
// may no longer have the translation's arena.)
void AppendSharedTable(Toks& out, const Tok& x) {
  out.push_back(Tok{TokenKind::Word, "tempdb", x.space, x.newline});
  out.push_back(Tok{TokenKind::Symbol, ".", false, false});
  out.push_back(Tok{TokenKind::Word, x.text.substr(2), false, false});
}

bool IsTempMark(const Tok& x) {
  return x.kind == TokenKind::Word && x.text.size() > 1 && x.text[0] == '#';
}

// A table name of a CREATE or SELECT INTO: "#x" is a temporary table, "##x"
// a shared one.
Toks TableTarget(const Toks& name, bool& temp) {
  temp = false;
  if (name.empty() || !IsTempMark(name[0])) return name;
  Toks out;
  if (name[0].text[1] == '#') {
    AppendSharedTable(out, name[0]);
  } else {
    temp = true;
    out.push_back(name[0]);
    out.back().text.remove_prefix(1);
  }
  out.insert(out.end(), name.begin() + 1, name.end());
  return out;
}

// "#x" references: temporary tables are found first on the search path.
void StripTempMarks(Toks& t) {
  if (std::none_of(t.begin(), t.end(), IsTempMark)) return;
  Toks out;
  out.reserve(t.size() + 2);
  for (const Tok& x : t) {
    if (!IsTempMark(x)) {
      out.push_back(x);
    } else if (x.text[1] == '#') {
      AppendSharedTable(out, x);
    } else {
      out.push_back(x);
      out.back().text.remove_prefix(1);
    }
  }
  t.swap(out);
}

Toks TranslateStatement(Toks t, Context& ctx);

Toks TranslateSelect(const Toks& t) {
  QueryResult r = RewriteQueryInto(t);
  if (r.into.empty()) return r.sql;
  bool temp = false;
  Toks target = TableTarget(r.into, temp);
  Toks out{W("CREATE", t[0].space)};
  if (temp) out.push_back(W("TEMP"));
  out.push_back(W("TABLE"));
  Append(out, target);
  out.push_back(W("AS"));
  r.sql[0].space = true;
  Append(out, r.sql);
  return out;
}

struct Target {
  TableRef ref;
  size_t item = 0, refIndex = 0;
  bool found = false;
};

// The FROM instance that an UPDATE or DELETE target names (SQL Server binds the
// target to it rather than joining the table to itself).
Target FindTarget(const TableRef& target, const std::vector<FromItem>& items) {
  Target found;
  int matches = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    for (size_t j = 0; j < items[k].refs.size(); ++j) {
      const TableRef& r = items[k].refs[j];
      if (target.schema.empty() && !r.alias.empty() && r.alias == target.table) return {r, k, j, true};
      if (r.table == target.table && (target.schema.empty() || r.schema.empty() || r.schema == target.schema)) {
        ++matches;
        found = {r, k, j, true};
      }
    }
  }
  if (matches > 1) Fail("the target table " + target.table + " is named more than once in FROM");
  return found;
}

// Removes the target's instance from the FROM list; conditions that joined it
// move to WHERE (only inner joins can be taken apart this way).
void DetachTarget(std::vector<FromItem>& items, const Target& tg, std::vector<Toks>& moved) {
  FromItem& item = items[tg.item];
  if (!item.IsJoin()) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(tg.item));
    return;
  }
  for (const Toks& kind : item.joinKinds)
    if (!InnerJoin(kind)) Fail("UPDATE or DELETE whose target is part of an outer join in FROM");
  std::vector<FromItem> flat;
  for (size_t j = 0; j < item.refs.size(); ++j) {
    if (j > 0 && !item.onConds[j - 1].empty()) moved.push_back(item.onConds[j - 1]);
    if (j == tg.refIndex) continue;
    FromItem f;
    f.tokens = item.refs[j].tokens;
    f.refs.push_back(item.refs[j]);
    flat.push_back(f);
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(tg.item));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(tg.item), flat.begin(), flat.end());
}

Toks WithWhere(const Toks& where, bool hasWhere, const std::vector<Toks>& moved) {
  std::vector<Toks> conds;
  for (const Toks& m : moved) {
    Toks c{S("(")};
    Append(c, m);
    c.push_back(S(")", false));
    conds.push_back(c);
  }
  if (hasWhere) {
    Toks c{S("(")};
    Append(c, where);
    c.push_back(S(")", false));
    if (conds.empty()) c = where;
    conds.push_back(c);
  }
  if (conds.empty()) return {};
  Toks out{W("WHERE")};
  Append(out, AndAll(conds));
  return out;
}

Toks TranslateUpdate(const Toks& in) {
  Toks t = RewriteSubqueries(in);
  size_t set = FindWord(t, "set");
  if (set == std::string::npos) return t;  // not a complete UPDATE: nothing to change
  size_t i = 1;
  TableRef target = ParseRef(t, i);
  size_t from = FindWord(t, "from", set);
  size_t where = FindWord(t, "where", from == std::string::npos ? set : from);
  size_t option = FindWord(t, "option", set);
  size_t end = option != std::string::npos ? option : t.size();
  if (where != std::string::npos && where > end) where = std::string::npos;
  Toks setList = Slice(t, set + 1, from != std::string::npos ? from : where != std::string::npos ? where : end);
  // Assignments name plain columns.
  std::vector<Toks> assigns = SplitTop(setList, ",", false);
  for (Toks& a : assigns) {
    size_t eq = 0;
    while (eq < a.size() && !IsSym(a[eq], "=")) ++eq;
    if (eq >= 3 && IsSym(a[eq - 2], ".")) {
      Tok col = a[eq - 1];
      col.space = a[0].space;
      a.erase(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(eq - 1));
      a[0] = col;
    }
  }
  Toks whereToks = where != std::string::npos ? Slice(t, where + 1, end) : Toks{};
  if (HasOuterJoinMark(whereToks)) Fail("an outer-join mark in an UPDATE");
  Toks out{t[0]};
  if (from == std::string::npos) {
    Append(out, target.tokens);
    out.push_back(W("SET"));
    Append(out, JoinParts(assigns, S(",", false)));
    Append(out, WithWhere(whereToks, where != std::string::npos, {}));
    return out;
  }
  std::vector<FromItem> items = ParseFrom(Slice(t, from + 1, where != std::string::npos ? where : end));
  Target tg = FindTarget(target, items);
  std::vector<Toks> moved;
  Toks targetToks = target.tokens;
  if (tg.found) {
    DetachTarget(items, tg, moved);
    targetToks = tg.ref.nameTokens;
    if (!tg.ref.alias.empty()) {
      targetToks.push_back(W("AS"));
      targetToks.push_back(tg.ref.aliasTok);
    }
  }
  Append(out, targetToks);
  out.push_back(W("SET"));
  Append(out, JoinParts(assigns, S(",", false)));
  if (!items.empty()) {
    out.push_back(W("FROM"));
    Append(out, RenderFrom(items));
  }
  Append(out, WithWhere(whereToks, where != std::string::npos, moved));
  return out;
}

Toks TranslateDelete(const Toks& in) {
  Toks t = RewriteSubqueries(in);
  size_t i = 1;
  if (IsWordAt(t, i, "from")) ++i;
  TableRef target = ParseRef(t, i);
  if (target.table.empty()) return t;
  size_t from = FindWord(t, "from", i);
  size_t where = FindWord(t, "where", i);
  size_t option = FindWord(t, "option", i);
  size_t end = option != std::string::npos ? option : t.size();
  Toks whereToks = where != std::string::npos ? Slice(t, where + 1, end) : Toks{};
  if (HasOuterJoinMark(whereToks)) Fail("an outer-join mark in a DELETE");
  Toks out{t[0], W("FROM")};
  if (from == std::string::npos) {
    Append(out, target.tokens);
    if (where != std::string::npos) {
      out.push_back(W("WHERE"));
      Append(out, whereToks);
    } else {
      Append(out, Slice(t, i, end));  // an incomplete text: kept as written
    }
    return out;
  }
  std::vector<FromItem> items = ParseFrom(Slice(t, from + 1, where != std::string::npos ? where : end));
  Target tg = FindTarget(target, items);
  std::vector<Toks> moved;
  Toks targetToks = target.nameTokens;
  if (tg.found) {
    DetachTarget(items, tg, moved);
    targetToks = tg.ref.nameTokens;
    if (!tg.ref.alias.empty()) {
      targetToks.push_back(W("AS"));
      targetToks.push_back(tg.ref.aliasTok);
    }
  }
  Append(out, targetToks);
  if (!items.empty()) {
    out.push_back(W("USING"));
    Append(out, RenderFrom(items));
  }
  Append(out, WithWhere(whereToks, where != std::string::npos, moved));
  return out;
}

Toks TranslateInsert(const Toks& in) {
  Toks t = in;
  if (!IsWordAt(t, 1, "into")) t.insert(t.begin() + 1, W("INTO"));
  // The rows may come from a query: find its SELECT at depth 0.
  size_t sel = FindWord(t, "select");
  if (sel != std::string::npos) {
    Toks out = Slice(t, 0, sel);
    out = RewriteSubqueries(out);
    Append(out, RewriteQuery(Slice(t, sel, t.size())));
    return out;
  }
  if (FindWord(t, "exec") != std::string::npos || FindWord(t, "execute") != std::string::npos) Fail("INSERT ... EXEC");
  return RewriteSubqueries(t);
}

// Column types of CREATE TABLE; character columns compare without regard to
// case, as SQL Server's default collation compares them.
Toks TranslateCreateTable(const Toks& t) {
  size_t i = 2;
  Toks nameToks;
  while (i < t.size() && !IsSym(t[i], "(")) nameToks.push_back(t[i++]);
  bool temp = false;
  Toks name = TableTarget(nameToks, temp);
  Toks out{t[0]};
  if (temp) out.push_back(W("TEMP"));
  out.push_back(t[1]);
  Append(out, name);
  if (i >= t.size()) return out;
  size_t close = Close(t, i);
  std::vector<Toks> cols = SplitTop(Slice(t, i + 1, close), ",", false);
  for (Toks& c : cols) {
    if (c.size() < 2 || c[0].kind != TokenKind::Word || IsWord(c[0], "constraint") || IsWord(c[0], "primary") ||
        IsWord(c[0], "unique") || IsWord(c[0], "foreign") || IsWord(c[0], "check"))
      continue;
    size_t k = 1;
    SqlType ty = ParseType(c, k);
    Toks rest = Slice(c, k, c.size());
    Toks def{c[0]};
    std::string lower = ty.name;
    if (lower == "char" || lower == "varchar" || lower == "nchar" || lower == "nvarchar") {
      def.push_back(W("compat.citext"));
      if (ty.args.size() == 3) {
        Toks check{W("CHECK"), S("("),       W("char_length", false), S("(", false), c[0], S(")", false), S("<="),
                   ty.args[1], S(")", false)};
        check[4].space = false;
        Append(rest, check);
      }
    } else if (lower == "text" || lower == "ntext") {
      def.push_back(W("compat.citext"));
    } else {
      Append(def, PgType(ty));
    }
    for (size_t r = 0; r < rest.size(); ++r)
      if (IsWord(rest[r], "identity")) Fail("an IDENTITY column");
    Append(def, rest);
    c = def;
  }
  out.push_back(S("("));
  Append(out, JoinParts(cols, S(",", false)));
  out.push_back(S(")", false));
  Append(out, Slice(t, close + 1, t.size()));
  return out;
}

// A value of an EXEC argument list: bare words are texts, as SQL Server reads them.
Toks ProcedureValue(const Toks& v) {
  if (v.size() == 1 && v[0].kind == TokenKind::Word && !IsWord(v[0], "null") && !IsWord(v[0], "default"))
    return {Str(v[0].text)};
  for (const Tok& x : v) {
    if (x.kind == TokenKind::Variable) Fail("the variable " + std::string(x.text) + " as a procedure argument");
    if (IsWord(x, "output") || IsWord(x, "out")) Fail("an OUTPUT argument");
  }
  return v;
}

struct Procedure {
  std::string_view name;
  bool rows;  // answers with rows
};

constexpr Procedure kProcedures[] = {
    {"sp_helpdb", true},         {"sp_dboption", false},   {"sp_addlogin", false},     {"sp_droplogin", false},
    {"sp_password", false},      {"sp_configure", false},  {"sp_attach_db", false},    {"sp_detach_db", false},
    {"sp_changedbowner", false}, {"sp_dropdevice", false}, {"sp_addumpdevice", false}, {"sp_grantdbaccess", false},
    {"sp_addrole", false},
};

Toks TranslateExec(const Toks& t, size_t nameAt) {
  if (nameAt < t.size() && t[nameAt].kind == TokenKind::Variable) Fail("EXEC with a return value variable");
  size_t i = nameAt;
  TableRef name = ParseRef(t, i);
  if (!name.alias.empty()) i -= 1;  // the parser took the first bare argument for an alias
  if (name.table.empty()) Fail("EXEC without a procedure name");
  std::vector<Toks> args;
  Toks rest = Slice(t, i, t.size());
  if (!rest.empty()) {
    for (Toks& a : SplitTop(rest, ",", false)) {
      // Juxtaposed values without a comma are separate arguments.
      if (a.size() == 2 && a[0].kind != TokenKind::Variable && a[1].kind != TokenKind::Symbol &&
          a[0].kind != TokenKind::Symbol) {
        args.push_back({a[0]});
        args.push_back({a[1]});
      } else {
        args.push_back(a);
      }
    }
  }
  Toks call;
  for (size_t k = 0; k < args.size(); ++k) {
    Toks& a = args[k];
    if (a.empty()) Fail("an empty procedure argument");
    if (k) call.push_back(S(",", false));
    if (a[0].kind == TokenKind::Variable && IsSymAt(a, 1, "=")) {
      call.push_back(W(Lower(a[0].text.substr(1))));
      call.push_back(S("=>"));
      Append(call, ProcedureValue(Slice(a, 2, a.size())));
    } else {
      Append(call, ProcedureValue(a));
    }
  }
  std::string proc = name.table;
  bool rows = false;
  if (proc.rfind("sp_", 0) == 0) {
    const Procedure* p = nullptr;
    for (const Procedure& k : kProcedures)
      if (k.name == proc) p = &k;
    if (!p) Fail("the system procedure " + proc + ", which the stand-in does not provide");
    rows = p->rows;
    proc = "compat." + proc;
  } else {
    proc = Render(name.nameTokens);
  }
  Toks out;
  if (rows)
    out = {W("SELECT"), S("*"), W("FROM")};
  else
    out = {W("CALL")};
  out.push_back(W(proc));
  out.push_back(S("(", false));
  if (!call.empty()) call[0].space = false;
  Append(out, call);
  out.push_back(S(")", false));
  return out;
}

// "name = value" pairs of DISK INIT and DISK RESIZE, as named arguments.
Toks DiskCall(const Toks& t, const std::string& proc, size_t from) {
  Toks call;
  for (Toks& a : SplitTop(Slice(t, from, t.size()), ",", false)) {
    if (a.size() < 3 || a[0].kind != TokenKind::Word || !IsSym(a[1], "="))
      Fail(Upper(proc) + " with an argument that is not name = value");
    if (!call.empty()) call.push_back(S(",", false));
    call.push_back(W(Lower(a[0].text)));
    call.push_back(S("=>"));
    Append(call, Slice(a, 2, a.size()));
  }
  Toks out{W("CALL"), W("compat." + proc), S("(", false)};
  if (!call.empty()) call[0].space = false;
  Append(out, call);
  out.push_back(S(")", false));
  return out;
}

Tok NumberTok(std::string_view v) {
  return {TokenKind::Number, v, true, false};
}

// CREATE DATABASE name [ON part[, ...]] [LOG ON part[, ...]]: each part is a
// device with a size ("dev = n") or a file "( NAME = x, FILENAME = '...', SIZE = n MB )".
Toks TranslateCreateDatabase(const Toks& t) {
  if (t.size() < 3) Fail("CREATE DATABASE without a name");
  std::string name = NameOf({t[2].kind, t[2].text});
  Toks dataDev, dataSize, logDev, logSize;
  bool log = false;
  for (size_t i = 3; i < t.size(); ++i) {
    if (IsWord(t[i], "log")) {
      log = true;
      continue;
    }
    if (IsWord(t[i], "on") || IsSym(t[i], ",")) continue;
    Toks& dev = log ? logDev : dataDev;
    Toks& size = log ? logSize : dataSize;
    if (IsSym(t[i], "(")) {
      size_t c = Close(t, i);
      for (Toks& a : SplitTop(Slice(t, i + 1, c), ",", false)) {
        if (a.size() >= 3 && IsWord(a[0], "name")) dev = {Str(a[2].text)};
        if (a.size() >= 3 && IsWord(a[0], "size")) size = {NumberTok(a[2].text)};
      }
      i = c;
    } else if (t[i].kind == TokenKind::Word && IsSymAt(t, i + 1, "=") && i + 2 < t.size()) {
      dev = {Str(t[i].text)};
      size = {t[i + 2]};
      i += 2;
    } else if (IsWord(t[i], "for") || IsWord(t[i], "with")) {
      Fail("CREATE DATABASE ... " + Upper(t[i].text));
    }
  }
  auto orNull = [](const Toks& v) { return v.empty() ? Toks{W("NULL")} : v; };
  Toks out{W("CALL"), W("compat.create_database"), S("(", false), StrTight(name)};
  for (const Toks* v : {&dataDev, &dataSize, &logDev, &logSize}) {
    out.push_back(S(",", false));
    Append(out, orNull(*v));
  }
  out.push_back(S(")", false));
  return out;
}

Toks TranslateIf(const Toks& t, Context& ctx) {
  size_t i = 1;
  bool neg = false;
  if (IsWordAt(t, i, "not")) neg = true, ++i;
  if (!IsWordAt(t, i, "exists") || !IsSymAt(t, i + 1, "(")) Fail("IF without EXISTS (...)");
  size_t c = Close(t, i + 1);
  Toks cond = RewriteQuery(Slice(t, i + 2, c));
  Toks body = Slice(t, c + 1, t.size());
  if (body.empty()) Fail("IF EXISTS without a statement");
  size_t elseAt = FindWord(body, "else");
  Toks thenPart = TranslateStatement(Slice(body, 0, elseAt), ctx);
  Toks elsePart;
  if (elseAt != std::string::npos) elsePart = TranslateStatement(Slice(body, elseAt + 1, body.size()), ctx);
  for (const Toks* p : {&thenPart, &elsePart})
    if (!p->empty() && (IsWord((*p)[0], "select") || IsWord((*p)[0], "set")))
      Fail("IF EXISTS with a " + Upper((*p)[0].text) + " statement");
  std::string text = "DO $arrabel$ BEGIN IF " + std::string(neg ? "NOT " : "") + "EXISTS (" + Render(cond) + ") THEN " +
                     Render(thenPart) + ";";
  if (!elsePart.empty()) text += " ELSE " + Render(elsePart) + ";";
  text += " END IF; END $arrabel$";
  if (Render(thenPart).find("$arrabel$") != std::string::npos) Fail("IF EXISTS with a dollar-quoted text");
  return {W(text)};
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

bool StartsStatement(const Toks& t, size_t i, const Toks& cur) {
  static constexpr std::string_view kStarts[] = {
      "select",  "insert", "update",   "delete",      "drop",       "create", "truncate", "alter",  "exec",
      "execute", "use",    "set",      "waitfor",     "checkpoint", "dump",   "grant",    "revoke", "if",
      "begin",   "commit", "rollback", "reconfigure", "disk",       "print",  "declare"};
  if (cur.empty() || t[i].kind != TokenKind::Word) return false;
  std::string w = Lower(t[i].text);
  bool known = false;
  for (std::string_view s : kStarts)
    if (s == w) known = true;
  if (!known) return false;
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

std::vector<Toks> SplitBatch(const Toks& t) {
  std::vector<Toks> out(1);
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (depth == 0 && IsSym(t[i], ";")) {
      out.emplace_back();
      continue;
    }
    if (depth == 0 && t[i].newline && StartsStatement(t, i, out.back())) out.emplace_back();
    if (IsSym(t[i], "(")) ++depth;
    if (IsSym(t[i], ")")) --depth;
    out.back().push_back(t[i]);
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const Toks& s) { return s.empty(); }), out.end());
  return out;
}

}  // namespace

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
  t_arena.clear();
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
  t_arena.clear();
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
