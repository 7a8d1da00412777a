// Queries: subqueries, the clauses of a SELECT, TOP, SQL Server's NULL
// order, UNION blocks and SELECT ... INTO.

#include "platform/core/sqlserver/Passes.h"

#include <algorithm>

namespace platform::sqlserver::passes {

// ---------------------------------------------------------------------------
// Queries.

// Subqueries first: "( SELECT ... )" anywhere.
Toks RewriteSubqueries(const Toks& t) {
  bool any = false;
  for (size_t i = 0; i + 1 < t.size() && !any; ++i) any = IsSym(t[i], "(") && IsWord(t[i + 1], "select");
  if (!any) return t;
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
// Whether an item of the list starts "alias =".
bool HasAliasAssignment(const Toks& list) {
  int depth = 0;
  bool itemStart = true;
  for (size_t i = 0; i < list.size(); ++i) {
    const Tok& x = list[i];
    if (itemStart && i + 2 < list.size() &&
        (x.kind == TokenKind::Word || x.kind == TokenKind::QuotedName || x.kind == TokenKind::String) &&
        IsSym(list[i + 1], "=") && !(depth == 0 && IsSym(list[i + 2], ",")))
      return true;
    if (IsSym(x, "(")) ++depth;
    if (IsSym(x, ")")) --depth;
    itemStart = depth == 0 && IsSym(x, ",");
  }
  return false;
}

Toks RewriteSelectList(const Toks& list) {
  if (!HasAliasAssignment(list)) {
    // As the list would be joined again: its separators written tight.
    Toks out = list;
    int depth = 0;
    for (Tok& x : out) {
      if (IsSym(x, "(")) ++depth;
      if (IsSym(x, ")")) --depth;
      if (depth == 0 && IsSym(x, ",")) x = S(",", false);
    }
    return out;
  }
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
  Toks out;
  out.reserve(p.head.size() + p.list.size() + p.from.size() + p.where.size() + p.tail.size() +
              2 * p.orderBy.size() + p.top.size() + 16);
  Append(out, p.head);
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
  // Blocks of a UNION (EXCEPT, INTERSECT), with the operators between them;
  // a query without one is its own only block.
  std::vector<std::pair<size_t, size_t>> bounds;
  std::vector<Toks> ops;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (IsSym(t[i], "(")) ++depth;
    if (IsSym(t[i], ")")) --depth;
    if (depth == 0 && (IsWord(t[i], "union") || IsWord(t[i], "except") || IsWord(t[i], "intersect"))) {
      bounds.emplace_back(start, i);
      Toks op{t[i]};
      if (IsWordAt(t, i + 1, "all") || IsWordAt(t, i + 1, "distinct")) op.push_back(t[++i]);
      ops.push_back(op);
      start = i + 1;
    }
  }
  QueryResult r;
  if (bounds.empty() && !IsWordAt(t, 0, "select")) {
    r.sql = std::move(t);  // a parenthesised query or something else: left as it is
    return r;
  }
  std::vector<Toks> blocks;
  if (bounds.empty()) {
    blocks.push_back(std::move(t));
  } else {
    bounds.emplace_back(start, t.size());
    for (const auto& [b, e] : bounds) blocks.push_back(Slice(t, b, e));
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

// "##x", a table that every connection sees, lives in the schema tempdb,
// which no role has in its search_path: it is always named with it. (The
// name's own text is kept: statements translated while the program ends
// may no longer have the translation's arena.)
static void AppendSharedTable(Toks& out, const Tok& x) {
  out.push_back(Tok{TokenKind::Word, "tempdb", x.space, x.newline});
  out.push_back(Tok{TokenKind::Symbol, ".", false, false});
  out.push_back(Tok{TokenKind::Word, x.text.substr(2), false, false});
}

static bool IsTempMark(const Tok& x) {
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

}  // namespace platform::sqlserver::passes
