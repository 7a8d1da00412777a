// UPDATE, DELETE and INSERT forms, and CREATE TABLE: a target named again in
// FROM is bound to that instance, as SQL Server binds it.

#include "platform/core/sqlserver/Passes.h"

namespace platform::sqlserver::passes {

// Ties an UPDATE or DELETE target to its place in the FROM list: items[item].refs[refIndex], with
// ref a copy of that instance. FindTarget fills it and DetachTarget uses the two indexes to take
// the instance out. The copy is needed because TranslateUpdate and TranslateDelete still read its
// name and alias after the list has changed. While found is false the indexes mean nothing.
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
      // An alias match ends the search at once, so in "UPDATE o ... FROM Orders o, Items i" the
      // target is Orders. A target written with a schema cannot be an alias and skips this test.
      if (target.schema.empty() && !r.alias.empty() && r.alias == target.table) return {r, k, j, true};
      if (r.table == target.table && (target.schema.empty() || r.schema.empty() || r.schema == target.schema)) {
        // Table matches are counted to the end, as a later alias match still wins over them. A
        // schema missing on either side matches any schema.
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
  // A plain item holds the target alone, so it goes as a whole and no condition has to move.
  if (!item.IsJoin()) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(tg.item));
    return;
  }
  for (const Toks& kind : item.joinKinds)
    if (!InnerJoin(kind)) Fail("UPDATE or DELETE whose target is part of an outer join in FROM");
  std::vector<FromItem> flat;
  for (size_t j = 0; j < item.refs.size(); ++j) {
    // onConds[j - 1] belongs to refs[j]. It is saved before the target is skipped, because the
    // condition that joined the target is itself one of those that must survive in WHERE.
    if (j > 0 && !item.onConds[j - 1].empty()) moved.push_back(item.onConds[j - 1]);
    if (j == tg.refIndex) continue;
    FromItem f;
    // RenderFrom prints an item's tokens, not its refs, so a new item needs both. From "a JOIN b
    // ON x JOIN c ON y" with target a, the items b and c remain and x and y move.
    f.tokens = item.refs[j].tokens;
    f.refs.push_back(item.refs[j]);
    flat.push_back(f);
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(tg.item));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(tg.item), flat.begin(), flat.end());
}

// Builds the WHERE clause from the moved join conditions followed by the written one. Parts are
// put in parentheses before they are joined by AND, since an OR inside one would otherwise bind
// wrongly: "(a.id = b.id) AND (x = 1 OR y = 2)". With no condition the result is empty, without
// the word WHERE.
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
    // A written condition that stands alone needs no parentheses and stays as it was.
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
  // The statement is read up to OPTION, so SQL Server's query hints are left out of the result.
  size_t end = option != std::string::npos ? option : t.size();
  if (where != std::string::npos && where > end) where = std::string::npos;
  Toks setList = Slice(t, set + 1, from != std::string::npos ? from : where != std::string::npos ? where : end);
  // Assignments name plain columns.
  std::vector<Toks> assigns = SplitTop(setList, ",", false);
  for (Toks& a : assigns) {
    size_t eq = 0;
    while (eq < a.size() && !IsSym(a[eq], "=")) ++eq;
    // PostgreSQL takes no table qualifier on the left of an assignment. In "t.a = 1" the "=" is at
    // index 3 and the "." at 1, so the first two tokens go and "a = 1" stays. The column takes
    // over the spacing of the token that stood first.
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
    // The target is written with the table name from FROM, not the alias the statement may have
    // used: "UPDATE o SET ... FROM Orders o" starts as "UPDATE Orders AS o SET". The alias is kept
    // because the conditions still refer to it.
    targetToks = tg.ref.nameTokens;
    if (!tg.ref.alias.empty()) {
      targetToks.push_back(W("AS"));
      targetToks.push_back(tg.ref.aliasTok);
    }
  }
  Append(out, targetToks);
  out.push_back(W("SET"));
  Append(out, JoinParts(assigns, S(",", false)));
  // The list is empty when the target was its sole table; FROM is then left out.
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
  // Stepping over the optional first FROM matters for the search below: a FROM found after the
  // target starts the list of joined tables, as in "DELETE FROM o FROM Orders o".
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
  // PostgreSQL names the other tables of a DELETE in USING, where SQL Server has a second FROM.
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
    // The part before SELECT, with the column list, and the query itself go through different
    // rewriters, then are put together again.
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
  // Starts after the words CREATE and TABLE; the tokens up to "(" form the table name.
  size_t i = 2;
  Toks nameToks;
  while (i < t.size() && !IsSym(t[i], "(")) nameToks.push_back(t[i++]);
  bool temp = false;
  Toks name = TableTarget(nameToks, temp);
  Toks out{t[0]};
  // TEMP goes between CREATE and TABLE, which is why t[0] and t[1] are copied separately.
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
      // Three argument tokens are "(", the length and ")". The type compat.citext is written
      // without a length, so a CHECK takes over the limit: "name varchar(50)" becomes "name
      // compat.citext CHECK (char_length(name) <= 50)", after the column's other options.
      if (ty.args.size() == 3) {
        Toks check{W("CHECK"), S("("),       W("char_length", false), S("(", false), c[0], S(")", false), S("<="),
                   ty.args[1], S(")", false)};
        // Index 4 is the column name, which is copied with its spacing from the start of the
        // definition.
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

}  // namespace platform::sqlserver::passes
