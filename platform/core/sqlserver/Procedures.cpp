// Procedures and server statements: EXEC of the system procedures the
// compatibility schema provides, DISK INIT and RESIZE, CREATE DATABASE and
// IF EXISTS.

#include "platform/core/sqlserver/Passes.h"

namespace platform::sqlserver::passes {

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
  std::string block =
      "BEGIN IF " + std::string(neg ? "NOT " : "") + "EXISTS (" + Render(cond) + ") THEN " + Render(thenPart) + ";";
  if (!elsePart.empty()) block += " ELSE " + Render(elsePart) + ";";
  block += " END IF; END";
  // The block's own quote may not occur anywhere inside it (the condition's
  // literals as much as either branch): it would end the block early and let
  // the rest run as statements of their own.
  if (block.find("$arrabel$") != std::string::npos) Fail("IF EXISTS with a dollar-quoted text");
  return {W("DO $arrabel$ " + block + " $arrabel$")};
}

}  // namespace platform::sqlserver::passes
