// Expression passes over every token of a statement: CONVERT and CAST with
// their types and date styles, "+" between texts, table hints, functions
// SQL Server names otherwise.

#include <algorithm>

#include "platform/core/sqlserver/Passes.h"

namespace platform::sqlserver::passes {

// ---------------------------------------------------------------------------
// Types.

bool IsCharType(std::string_view lower) {
  // The comparison is exact, so the name must already be in lower case, as ParseType delivers it.
  return lower == "char" || lower == "varchar" || lower == "nchar" || lower == "nvarchar" || lower == "text" ||
         lower == "ntext" || lower == "character";
}
bool IsDateType(std::string_view lower) {
  return lower == "datetime" || lower == "smalldatetime" || lower == "date" || lower == "datetime2" ||
         lower == "timestamp";
}
// Bit counts as an integer here because PgType turns it into smallint.
bool IsIntType(std::string_view lower) {
  return lower == "int" || lower == "integer" || lower == "smallint" || lower == "tinyint" || lower == "bigint" ||
         lower == "bit";
}

// Parses a type at t[i]; i moves past it.
SqlType ParseType(const Toks& t, size_t& i) {
  if (i >= t.size() || t[i].kind != TokenKind::Word) Fail("CONVERT or CAST without a type");
  SqlType ty{Lower(t[i].text), {}};
  ++i;
  // The two words are merged into one name, so that later comparisons see a single type.
  if (ty.name == "double" && IsWordAt(t, i, "precision")) ty.name = "double precision", ++i;
  if (IsSymAt(t, i, "(")) {
    size_t c = Close(t, i);
    // The arguments keep their parentheses and commas: "(50)" gives three tokens and the length is
    // args[1]. PgType, RewriteConvert and TranslateCreateTable rely on this layout.
    ty.args = Slice(t, i, c + 1);
    i = c + 1;
  }
  return ty;
}

// Gives the PostgreSQL type as tokens. Names without a rule pass through with their arguments, so
// "decimal(10,2)" stays as it is, while a fixed result such as timestamp(3) drops the written
// arguments.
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
  // PostgreSQL has no one-byte integer, and tinyint runs from 0 to 255, which smallint holds.
  if (n == "tinyint" || n == "bit") return {W("smallint")};
  if (n == "int") return {W("integer")};
  if (n == "float" && ty.args.empty()) return {W("double precision")};
  // Money has four decimals and up to 15 digits before them, which makes 19 digits; smallmoney has
  // up to six, which makes 10.
  if (n == "money") return {W("numeric(19,4)")};
  if (n == "smallmoney") return {W("numeric(10,4)")};
  if (n == "image" || n == "binary" || n == "varbinary") return {W("bytea")};
  if (n == "ntext") return {W("text")};
  if (n == "uniqueidentifier") return {W("uuid")};
  if (n == "sysname") return {W("varchar(128)")};
  // In CAST and CONVERT, SQL Server reads varchar without a length as 30 characters. PostgreSQL
  // would read it as unlimited, so the length is written out.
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

// CONVERT(type, expr[, style]) and CAST(expr AS type).
Toks RewriteConvert(const Toks& t, size_t& i) {
  // On entry i is at the word CONVERT, on return at its closing parenthesis; the caller's loop
  // then steps past it.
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
  // The expression is rewritten first, so nested calls are already in PostgreSQL form when the
  // tests below look at its text.
  Toks expr = RewriteExpressions(rest[0]);
  Toks pgType = PgType(ty);
  Toks out;
  // Both helpers give their first token the spacing CONVERT had, so the replacement sits in the
  // text as the original did.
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
    // The helper function shapes the text by style and the cast then cuts it to the length:
    // "CONVERT(varchar(10), d, 120)" becomes "CAST(compat.datetime_text(d, 120) AS varchar(10))".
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
    // The length is passed as a second argument, since PostgreSQL's bytea has none; without a
    // written length it is 30, SQL Server's default here.
    if (ty.args.size() >= 3)
      args.push_back(ty.args[1]);
    else
      args.push_back({TokenKind::Number, "30", true, false});
    return call("compat.to_binary", args);
  }
  // Recognises a binary value by the rewritten text of the expression, either compat.to_binary
  // itself or a substring of it. The spelling tested must stay the one the binary branch above
  // writes.
  if (IsIntType(ty.name) && (StartsWith(expr, "substring(compat.to_binary") ||
                             StartsWith(expr, "substring (compat.to_binary") || StartsWith(expr, "compat.to_binary")))
    return cast(call("compat.binary_to_int", expr));
  return cast(expr);
}

// Functions whose result counts as text when deciding what "+" means. Adding a name here turns the
// "+" next to its calls into "||".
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
    // Walks back from the closing parenthesis to the matching one, where depth returns to 0. For
    // "RTRIM(a)" the word before it is a text function, so the operand is text; a bare group such
    // as "(a + b)" is not taken as text.
    for (size_t k = e + 1; k-- > 0;) {
      if (IsSym(t[k], ")")) ++depth;
      if (IsSym(t[k], "(") && --depth == 0) {
        if (k > 0 && t[k - 1].kind == TokenKind::Word) {
          std::string fn = Lower(t[k - 1].text);
          if (StringFunction(fn)) return true;
          if (fn == "cast") {
            Toks inner = Slice(t, k + 1, e);
            size_t as = FindWord(inner, "as");
            // The type may be one token with its length, such as "varchar(30)" from PgType, so the
            // name is cut at the parenthesis before the test.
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

// The caller makes sure that b is a valid index. A function name needs its parenthesis, or a
// column called "left" would count as text.
bool TextStartsAt(const Toks& t, size_t b) {
  if (t[b].kind == TokenKind::String) return true;
  return t[b].kind == TokenKind::Word && StringFunction(Lower(t[b].text)) && IsSymAt(t, b + 1, "(");
}

// "+" between texts becomes "||": an additive chain in which one operand is
// known to be text is a concatenation from its first "+" on, as SQL Server
// evaluates it from the left.
void RewriteConcatenation(Toks& t) {
  if (std::none_of(t.begin(), t.end(), [](const Tok& x) { return IsSym(x, "+"); })) return;
  // In "a + b + 'c'" the first "+" stays and the second becomes "||"; in "'a' + b + c" the first
  // sets the flag, and the flag turns the second.
  std::vector<int> chainText;  // per depth: the chain so far is text
  chainText.push_back(0);
  for (size_t i = 0; i < t.size(); ++i) {
    Tok& x = t[i];
    if (IsSym(x, "(")) {
      // A parenthesis opens a chain of its own. Closing it brings back the outer state, so "'a' +
      // f(x) + b" is still text at its second "+".
      chainText.push_back(0);
      continue;
    }
    if (IsSym(x, ")")) {
      // The bottom entry stays even when a closing parenthesis has no partner, as back() is used
      // on later tokens.
      if (chainText.size() > 1) chainText.pop_back();
      continue;
    }
    if (IsSym(x, "+")) {
      // A sign, as in "= +1" or "SELECT +1", has no left operand and is left alone.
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
    // The dot is exempt so that a qualified column such as t.name does not break the chain.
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

// Copies the tokens while replacing calls, hints and variables, then quotes reserved names, then
// settles "+". The concatenation pass comes last because it judges operands by the rewritten
// tokens, including the types inside CAST.
Toks RewriteExpressions(const Toks& t) {
  Toks out;
  out.reserve(t.size() + 8);
  for (size_t i = 0; i < t.size(); ++i) {
    const Tok& x = t[i];
    if (x.kind == TokenKind::Word && IsSymAt(t, i + 1, "(")) {
      std::string fn = Lower(x.text);
      // A name after a dot, such as dbo.convert, is a user's own function and keeps its meaning.
      bool qualified = !out.empty() && IsSym(out.back(), ".");
      if (!qualified && fn == "convert") {
        Append(out, RewriteConvert(t, i));
        continue;
      }
      if (!qualified && fn == "isnull") {
        // Just the name changes; the parenthesis and arguments are handled by the next turns of
        // this loop.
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
        // Without AS the call is copied as written, token by token.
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
    // The word after the parenthesis must be a known hint, so that other uses of WITH pass
    // through.
    if (IsWord(x, "with") && IsSymAt(t, i + 1, "(") && i + 2 < t.size() && t[i + 2].kind == TokenKind::Word &&
        TableHint(Lower(t[i + 2].text))) {
      i = Close(t, i + 1);  // table hints: PostgreSQL reads without locks anyway
      continue;
    }
    // The older form without WITH, as in "FROM t (NOLOCK)", taken for a single hint that follows a
    // word.
    if (IsSym(x, "(") && i + 2 < t.size() && t[i + 1].kind == TokenKind::Word && TableHint(Lower(t[i + 1].text)) &&
        IsSym(t[i + 2], ")") && !out.empty() && out.back().kind == TokenKind::Word) {
      i += 2;
      continue;
    }
    if (x.kind == TokenKind::Variable) {
      if (EqualsNoCase(x.text, "@@version")) {
        // The call is one token, parentheses included.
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
    // A word is judged by its neighbours: "order" in "o.order" stands as a name, in "ORDER BY" it
    // does not. Quoting without this test would break the statement's keywords.
    bool namePos =
        (i > 0 && (IsSym(out[i - 1], ".") || IsWord(out[i - 1], "from") || IsWord(out[i - 1], "join") ||
                   IsWord(out[i - 1], "update") || IsWord(out[i - 1], "into") || IsWord(out[i - 1], "table"))) ||
        IsSymAt(out, i + 1, ".");
    if (namePos && PgReservedName(x.text)) x = QuotedLower(x.text, x.space);
  }
  RewriteConcatenation(out);
  return out;
}

}  // namespace platform::sqlserver::passes
