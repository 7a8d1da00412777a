// FROM lists and their conditions: the tables of a FROM list, derived
// tables included, and the old-style outer joins of a WHERE turned into
// ANSI joins.

#include <algorithm>
#include <optional>

#include "platform/core/sqlserver/Passes.h"

namespace platform::sqlserver::passes {

// ---------------------------------------------------------------------------
// FROM lists.

bool JoinWord(const Toks& t, size_t i) {
  // An index past the end is allowed and gives false, so callers may look ahead freely.
  if (i >= t.size() || t[i].kind != TokenKind::Word) return false;
  if (IsWord(t[i], "join")) return true;
  if (IsWord(t[i], "inner") || IsWord(t[i], "cross") || IsWord(t[i], "full"))
    return IsWordAt(t, i + 1, "join") || IsWordAt(t, i + 1, "outer");
  // The next word is needed because LEFT and RIGHT are also functions: "LEFT(a.code, 3)" in an ON
  // condition must not end it.
  if (IsWord(t[i], "left") || IsWord(t[i], "right")) return IsWordAt(t, i + 1, "join") || IsWordAt(t, i + 1, "outer");
  return false;
}

// Words that cannot be an alias written without AS. Without this test "FROM a LEFT JOIN b" would
// give a the alias "left".
bool ClauseWord(const Tok& t) {
  static constexpr std::string_view kWords[] = {"on",        "where",  "group", "order", "having", "union",  "except",
                                                "intersect", "option", "for",   "set",   "into",   "values", "select",
                                                "limit",     "inner",  "left",  "right", "full",   "cross",  "join",
                                                "outer",     "with",   "from",  "using"};
  // A quoted name passes as an alias even when it spells a keyword.
  if (t.kind != TokenKind::Word) return false;
  for (std::string_view w : kWords)
    if (EqualsNoCase(t.text, w)) return true;
  return false;
}

// Reads one table or derived table with its alias and leaves i on the token after it. Names are
// stored in lower case for plain words, so that the comparisons elsewhere can be exact. A derived
// table has an empty table name and is known by its alias.
TableRef ParseRef(const Toks& t, size_t& i) {
  TableRef r;
  size_t begin = i;
  const bool derived = IsSymAt(t, i, "(");
  if (derived) {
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
    // The last two parts count: "db.dbo.t" gives table t and schema dbo.
    if (parts.size() >= 2) r.schema = parts[parts.size() - 2];
  }
  // Taken before the alias is read, so nameTokens holds the bare name, while tokens below also
  // covers the alias and a derived table's column list.
  r.nameTokens = Slice(t, begin, i);
  if (IsWordAt(t, i, "as")) ++i;
  if (i < t.size() && (t[i].kind == TokenKind::Word || t[i].kind == TokenKind::QuotedName) && !ClauseWord(t[i])) {
    r.alias = Lower(NameOf({t[i].kind, t[i].text}));
    r.aliasTok = t[i];
    // The alias may be written again after AS, where it needs a space before it.
    r.aliasTok.space = true;
    ++i;
    // The column names of a derived table: "(VALUES (...), (...)) AS v (a, b)".
    if (derived && IsSymAt(t, i, "(")) i = Close(t, i) + 1;
  }
  r.tokens = Slice(t, begin, i);
  return r;
}

// Reads one comma-free part of a FROM list into parallel lists: refs has one entry more than
// joinKinds and onConds, and entry j - 1 of those two belongs to refs[j]. DetachTarget relies on
// this numbering.
FromItem ParseFromItem(const Toks& t) {
  FromItem item;
  item.tokens = t;
  size_t i = 0;
  item.refs.push_back(ParseRef(t, i));
  while (i < t.size()) {
    if (!JoinWord(t, i)) Fail("an unexpected \"" + std::string(t[i].text) + "\" in a FROM list");
    size_t k = i;
    while (k < t.size() && !IsWord(t[k], "join")) ++k;
    // The kind includes the word JOIN itself, so a bare JOIN is one token and LEFT OUTER JOIN
    // three.
    item.joinKinds.push_back(Slice(t, i, k + 1));
    i = k + 1;
    item.refs.push_back(ParseRef(t, i));
    Toks cond;
    if (IsWordAt(t, i, "on")) {
      size_t b = ++i;
      int depth = 0;
      // The condition runs to the next join at depth 0; a JOIN inside a subquery is part of the
      // condition.
      while (i < t.size()) {
        if (IsSym(t[i], "(")) ++depth;
        if (IsSym(t[i], ")")) --depth;
        if (depth == 0 && JoinWord(t, i)) break;
        ++i;
      }
      cond = Slice(t, b, i);
    }
    // Added even when there is no ON, as for CROSS JOIN, to keep the lists in step.
    item.onConds.push_back(cond);
  }
  return item;
}

// Commas inside parentheses do not separate items, so a derived table stays in one piece.
std::vector<FromItem> ParseFrom(const Toks& t) {
  std::vector<FromItem> items;
  for (Toks& part : SplitTop(t, ",", false))
    if (!part.empty()) items.push_back(ParseFromItem(part));
  return items;
}

bool InnerJoin(const Toks& kind) {
  // One token can be nothing but a bare JOIN, which means an inner join.
  return kind.size() == 1 || (kind.size() == 2 && IsWord(kind[0], "inner"));
}

// Prints the stored tokens of the items; a change made to refs alone would not show.
Toks RenderFrom(const std::vector<FromItem>& items) {
  std::vector<Toks> parts;
  for (const FromItem& it : items) parts.push_back(it.tokens);
  return JoinParts(parts, S(",", false));
}

// ---------------------------------------------------------------------------
// Conditions.

bool NotAColumn(const Tok& t) {
  // Keywords that may stand bare in a condition. A word missing here is taken for a column of
  // unknown table, which keeps its condition in WHERE instead of an ON.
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
    // The name of the function is skipped but its arguments are still visited, so "UPPER(b.name)"
    // refers to b.
    if (IsSymAt(t, i + 1, "(")) continue;  // a function
    size_t j = i;
    std::vector<std::string> parts{Lower(NameOf({t[i].kind, t[i].text}))};
    while (IsSymAt(t, j + 1, ".") && j + 2 < t.size() &&
           (t[j + 2].kind == TokenKind::Word || t[j + 2].kind == TokenKind::QuotedName)) {
      parts.push_back(Lower(NameOf({t[j + 2].kind, t[j + 2].text})));
      j += 2;
    }
    if (parts.size() >= 2) {
      // The part before the column is the qualifier: "dbo.t.c" gives t.
      quals.push_back(parts[parts.size() - 2]);
    } else if (t[i].kind == TokenKind::QuotedName || !NotAColumn(t[i])) {
      // The word after AS is a type, as in "CAST(b.x AS int)", not a column.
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
      // "a BETWEEN 1 AND 5 AND b = 2" splits into three parts. "5" is glued on because the first
      // part has one BETWEEN and no AND yet; "b = 2" then finds the counts equal and starts a new
      // conjunct.
      out.back().push_back(W("AND"));
      Append(out.back(), part);
      continue;
    }
    // The first parenthesis must close at the very end, so "(a) = (b)" is not opened.
    if (part.size() >= 2 && IsSym(part.front(), "(") && Close(part, 0) == part.size() - 1) {
      Toks inner = Slice(part, 1, part.size() - 1);
      // A group with OR is one condition and keeps its parentheses; a subquery is kept whole too.
      if (SplitTop(inner, "or", true).size() == 1 && !IsWordAt(inner, 0, "select")) {
        Conjuncts(inner, out);
        continue;
      }
    }
    out.push_back(std::move(part));
  }
}

// One old-style condition, ready for an ON clause: the mark has been replaced by a plain "=".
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
      // In "a.id =* b.id" the right table is preserved and the left one optional; "*=" is the
      // reverse.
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
      // With text after the mark, as in "a.id (+) = b.id", the left side is the optional one. With
      // nothing after it, as in "a.id = b.id (+)", the right side is, and the operands are split
      // at the "=" before the mark.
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
  // The table to join must be known by name, and a bare column does not tell it.
  if (quals.empty()) Fail("an outer join on the unqualified column " + Render(opt));
  OuterJoin oj;
  oj.optionalQual = quals.back();
  oj.condition = lhs;
  oj.condition.push_back(S("="));
  Append(oj.condition, rhs);
  return oj;
}

// Tests the same three spellings as ParseOuterJoin, at any depth. UPDATE and DELETE use it to
// refuse such conditions.
bool HasOuterJoinMark(const Toks& t) {
  for (size_t i = 0; i < t.size(); ++i)
    if (IsSym(t[i], "=*") || IsSym(t[i], "*=") ||
        (IsSym(t[i], "(") && IsSymAt(t, i + 1, "+") && IsSymAt(t, i + 2, ")")))
      return true;
  return false;
}

// Adds no parentheses of its own. Conditions holding an OR must arrive wrapped: WithWhere does
// that itself, and Conjuncts leaves such groups closed.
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
  // These lists are indexed like items: the ON conditions of an item, whether it is optional, and
  // which items must be joined before it.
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
    // An item becomes optional together with its first condition, so the ON written for it later
    // is not empty.
    on[it].push_back(oj->condition);
    used[k] = true;
    std::vector<std::string> quals;
    bool unq = false;
    References(oj->condition, quals, unq);
    for (const std::string& q : quals) {
      int other = itemOf(q);
      // An ON may name just tables already joined, so the other items in the condition are noted
      // as prerequisites.
      if (other >= 0 && other != it) needs[it].push_back(other);
    }
  }
  // A second pass, because which items are optional is known once the first has seen all
  // conjuncts. With "a.id *= b.id AND b.kind = 2 AND a.x = 1", the test on b.kind joins the ON of
  // b and the test on a.x stays in WHERE.
  for (size_t k = 0; k < conj.size(); ++k) {
    if (used[k]) continue;
    std::vector<std::string> quals;
    bool unq = false;
    References(conj[k], quals, unq);
    int only = -1;
    // Bare columns, subqueries, unknown qualifiers and a second table each make the condition stay
    // in WHERE.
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
      // An item that is itself a join is wrapped, so that it takes part in the new chain as one
      // table.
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
  // A LEFT JOIN needs a preserved table to its left, and none was placed.
  if (first) Fail("an outer join in which every table is optional");
  // For "a.id *= b.id AND b.id *= c.id", c waits for b and b for a. A round that can place
  // something places at least one item, so as many rounds as items are enough.
  for (size_t round = 0; round < items.size(); ++round) {
    for (size_t k = 0; k < items.size(); ++k) {
      if (placed[k]) continue;
      bool ready = std::all_of(needs[k].begin(), needs[k].end(), [&](int n) { return placed[n]; });
      if (ready) place(k, false);
    }
  }
  // Whatever is still unplaced waits for itself by way of others, so no order of joins exists.
  if (std::find(placed.begin(), placed.end(), false) != placed.end())
    Fail("outer joins whose optional tables depend on each other in a circle");
  from = out;
  where = AndAll(rest);
  // When every condition has moved into an ON, the caller is told to write no WHERE.
  hasWhere = !rest.empty();
}

}  // namespace platform::sqlserver::passes
