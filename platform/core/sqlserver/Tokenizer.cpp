#include "platform/core/sqlserver/Tokenizer.h"

#include <array>

namespace platform::sqlserver {

namespace {

// Character classes by table: the tokenizer asks them of every character.
enum : unsigned char { kDigit = 1, kWordStart = 2, kWordPart = 4, kSpace = 8 };

constexpr auto kClasses = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c >= 0x80;
    unsigned char k = 0;
    if (digit) k |= kDigit;
    if (start) k |= kWordStart;
    if (start || digit || c == '$' || c == '@') k |= kWordPart;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') k |= kSpace;
    t[static_cast<size_t>(c)] = k;
  }
  return t;
}();

inline bool Is(char c, unsigned char cls) {
  return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}
inline bool IsDigit(char c) {
  return Is(c, kDigit);
}
inline bool IsWordStart(char c) {
  return Is(c, kWordStart);
}
inline bool IsWordPart(char c) {
  return Is(c, kWordPart);
}
inline bool IsSpace(char c) {
  return Is(c, kSpace);
}

// Index after a quoted run that starts at i with the opening character and ends
// with close; a doubled close character stands for itself.
size_t EndOfQuoted(std::string_view s, size_t i, char close) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == close) {
      if (j + 1 < s.size() && s[j + 1] == close) {
        ++j;
        continue;
      }
      return j + 1;
    }
  }
  return s.size();
}

std::string Undouble(std::string_view body, char close) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    if (body[i] == close && i + 1 < body.size() && body[i + 1] == close) ++i;
  }
  return out;
}

}  // namespace

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  Tokenize(s, out);
  return out;
}

void Tokenize(std::string_view s, std::vector<Token>& out) {
  out.clear();
  // Blanks are tokens too: about one token for every two characters.
  out.reserve(s.size() / 2 + 4);
  size_t i = 0;
  auto push = [&](TokenKind kind, size_t end) {
    out.push_back({kind, s.substr(i, end - i)});
    i = end;
  };
  while (i < s.size()) {
    char c = s[i];
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    // Words and blanks first: most of a text is made of them.
    if (IsWordStart(c) && !((c == 'N' || c == 'n') && next == '\'')) {
      size_t j = i + 1;
      while (j < s.size() && IsWordPart(s[j])) ++j;
      push(TokenKind::Word, j);
    } else if (IsSpace(c)) {
      size_t j = i + 1;
      while (j < s.size() && IsSpace(s[j])) ++j;
      push(TokenKind::Space, j);
    } else if (c == '-' && next == '-') {
      size_t j = s.find('\n', i);
      push(TokenKind::Comment, j == std::string_view::npos ? s.size() : j);
    } else if (c == '/' && next == '*') {
      size_t j = i + 2;
      int depth = 1;
      while (j < s.size() && depth > 0) {
        if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '*') {
          ++depth;
          j += 2;
        } else if (s[j] == '*' && j + 1 < s.size() && s[j + 1] == '/') {
          --depth;
          j += 2;
        } else {
          ++j;
        }
      }
      push(TokenKind::Comment, j);
    } else if (c == '\'') {
      push(TokenKind::String, EndOfQuoted(s, i, '\''));
    } else if ((c == 'N' || c == 'n') && next == '\'') {
      push(TokenKind::NString, EndOfQuoted(s, i + 1, '\''));
    } else if (c == '[') {
      push(TokenKind::QuotedName, EndOfQuoted(s, i, ']'));
    } else if (c == '"') {
      push(TokenKind::QuotedName, EndOfQuoted(s, i, '"'));
    } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
      size_t j = i;
      while (j < s.size() && IsDigit(s[j])) ++j;
      if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && IsDigit(s[j])) ++j;
      }
      // An exponent only when digits follow, so that "2END" stays a number and a word.
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && IsDigit(s[k])) {
          while (k < s.size() && IsDigit(s[k])) ++k;
          j = k;
        }
      }
      push(TokenKind::Number, j);
    } else if (c == '@') {
      size_t j = i + 1;
      if (j < s.size() && s[j] == '@') ++j;
      while (j < s.size() && IsWordPart(s[j])) ++j;
      push(TokenKind::Variable, j);
    } else if (c == '?') {
      push(TokenKind::Param, i + 1);
    } else {
      static constexpr std::string_view kPairs[] = {"=*", "*=", "<>", "!=", "<=", ">=", "!<", "!>", "||"};
      size_t len = 1;
      if (next != '\0' && (c == '=' || c == '*' || c == '<' || c == '>' || c == '!' || c == '|'))
        for (std::string_view p : kPairs)
          if (p[0] == c && p[1] == next) len = 2;
      push(TokenKind::Symbol, i + len);
    }
  }
}

std::string NameOf(const Token& t) {
  if (t.kind != TokenKind::QuotedName || t.text.empty()) return std::string(t.text);
  char close = t.text[0] == '[' ? ']' : '"';
  std::string_view body = t.text.substr(1);
  if (!body.empty() && body.back() == close) body.remove_suffix(1);
  return Undouble(body, close);
}

std::string StringValue(const Token& t) {
  std::string_view body = t.text;
  if (t.kind == TokenKind::NString) body.remove_prefix(1);
  if (!body.empty()) body.remove_prefix(1);
  if (!body.empty() && body.back() == '\'') body.remove_suffix(1);
  return Undouble(body, '\'');
}

}  // namespace platform::sqlserver
