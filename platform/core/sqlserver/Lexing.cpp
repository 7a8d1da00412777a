// The tokens as the rewriting passes see them, and the lexical work on a
// whole batch: literals mended, names without owners or brackets.

#include <algorithm>
#include <bit>
#include <deque>
#include <new>

#include "platform/core/sqlserver/Passes.h"

namespace platform::sqlserver::passes {

// What a translation keeps per thread: the texts it made, which live until
// the next translation on the thread, and the raw tokens of its last text.
// Statics of the main thread (a session closed at exit) may still translate
// after the thread's own objects are gone: they then get storage of their
// own that is never freed.
struct ThreadKept {
  std::deque<std::string> arena;
  std::vector<Token> raw;
  bool alive = true;
  ~ThreadKept() { alive = false; }
};
thread_local ThreadKept t_kept;

ThreadKept& Kept() {
  if (t_kept.alive) return t_kept;
  static thread_local ThreadKept* late = nullptr;
  if (!late) late = new ThreadKept;  // only after the thread's objects were destroyed
  return *late;
}

namespace {

// Buffers of 64 bytes to 64 KiB in powers of two, a few of each size kept;
// larger ones come from the heap and go back to it.
constexpr std::size_t kSmallest = 64;
constexpr std::size_t kSizes = 11;
constexpr std::size_t kKept = 32;

struct TokBuffers {
  void* kept[kSizes][kKept];
  std::size_t count[kSizes] = {};
  bool alive = true;
  ~TokBuffers() {
    for (std::size_t c = 0; c < kSizes; ++c)
      while (count[c] > 0) ::operator delete(kept[c][--count[c]]);
    alive = false;
  }
};
thread_local TokBuffers t_buffers;

// The size class of a buffer of bytes; kSizes when it is too large.
std::size_t SizeClass(std::size_t bytes) {
  if (bytes <= kSmallest) return 0;
  const std::size_t c = static_cast<std::size_t>(std::bit_width(bytes - 1)) - std::bit_width(kSmallest - 1);
  return c < kSizes ? c : kSizes;
}

}  // namespace

void* TakeTokBuffer(std::size_t bytes) {
  const std::size_t c = SizeClass(bytes);
  if (c == kSizes) return ::operator new(bytes);
  TokBuffers& b = t_buffers;
  if (b.alive && b.count[c] > 0) return b.kept[c][--b.count[c]];
  return ::operator new(kSmallest << c);
}

void GiveTokBuffer(void* p, std::size_t bytes) noexcept {
  const std::size_t c = SizeClass(bytes);
  TokBuffers& b = t_buffers;
  if (c < kSizes && b.alive && b.count[c] < kKept) {
    b.kept[c][b.count[c]++] = p;
    return;
  }
  ::operator delete(p);
}

std::string_view Keep(std::string s) {
  return Kept().arena.emplace_back(std::move(s));
}

void ClearArena() {
  Kept().arena.clear();
}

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

Tok W(const char* text, bool space) {
  return {TokenKind::Word, text, space, false};
}
Tok W(std::string&& text, bool space) {
  return {TokenKind::Word, Keep(std::move(text)), space, false};
}
Tok W(const std::string& text, bool space) {
  return {TokenKind::Word, Keep(text), space, false};
}
Tok S(const char* text, bool space) {
  return {TokenKind::Symbol, text, space, false};
}
Tok StrTight(std::string_view value) {
  Tok t = Str(value);
  t.space = false;
  return t;
}

Tok Str(std::string_view value) {
  std::string text = "'";
  for (char c : value) {
    text += c;
    if (c == '\'') text += '\'';
  }
  return {TokenKind::String, Keep(text + "'"), true, false};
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
size_t FindWord(const Toks& t, std::string_view w, size_t from, size_t to) {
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
  // Each part copied once, whole, from between its separators.
  std::vector<Toks> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const Tok& tok = t[i];
    if (IsSym(tok, "(")) ++depth;
    if (IsSym(tok, ")")) --depth;
    if (depth == 0 && (sepIsWord ? IsWord(tok, sep) : IsSym(tok, sep))) {
      parts.emplace_back(t.begin() + static_cast<std::ptrdiff_t>(start), t.begin() + static_cast<std::ptrdiff_t>(i));
      start = i + 1;
    }
  }
  parts.emplace_back(t.begin() + static_cast<std::ptrdiff_t>(start), t.end());
  return parts;
}

Toks JoinParts(const std::vector<Toks>& parts, const Tok& sep) {
  Toks out;
  size_t n = parts.size();
  for (const Toks& p : parts) n += p.size();
  out.reserve(n);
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
        // Two symbols that would read as one operator, or open a comment.
        const char x = a.text.back(), y = b.text.front();
        need = (x == '-' && y == '-') || (x == '/' && y == '*') || (x == '*' && y == '/') || (x == '<' && y == '>') ||
               (x == '<' && y == '=') || (x == '>' && y == '=') || (x == '!' && y == '=') || (x == '=' && y == '*') ||
               (x == '*' && y == '=') || (x == '|' && y == '|') || (x == '=' && y == '>') || (x == ':' && y == ':');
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
  std::vector<Token>& raw = Kept().raw;
  Tokenize(text, raw);
  for (const Token& t : raw) {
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
  // In place: tokens are only dropped, so the written part never passes
  // the one still to read.
  size_t w = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    Tok x = t[i];
    if (x.kind == TokenKind::Word && IsSymAt(t, i + 1, ".")) {
      const bool afterDot = w > 0 && IsSym(t[w - 1], ".");
      if (IsWord(x, "dbo") && !afterDot) {
        ++i;  // "dbo." at the start of a name: the owner is dropped
        continue;
      }
      if (!afterDot && (IsWord(x, "master") || IsWord(x, "tempdb"))) x.text = "compat";
      const Tok dot = t[i + 1];
      t[w++] = x;
      t[w++] = dot;
      size_t j = i + 2;
      if (IsSymAt(t, j, ".")) {
        i = j;  // "db..t"
        continue;
      }
      if (IsWordAt(t, j, "dbo") && IsSymAt(t, j + 1, ".")) j += 2;
      i = j - 1;
      continue;
    }
    t[w++] = x;
  }
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(w), t.end());
}

}  // namespace platform::sqlserver::passes
