#pragma once
// The lexical layer of the SQL Server stand-in: splits a SQL Server text into
// tokens that keep their original spelling, so that the rewriting passes never
// look inside literals, quoted names or comments.

#include <string>
#include <string_view>
#include <vector>

namespace platform::sqlserver {

enum class TokenKind {
  Word,        // a bare name or keyword; "#temp" and "##global" names too
  QuotedName,  // [name] or "name"
  String,      // 'text' with doubled quotes inside
  NString,     // N'text'
  Number,      // 12, 1.5, .5, 1e10
  Variable,    // @name or @@name
  Param,       // ? marker
  Symbol,      // operators and punctuation; "=*", "*=", "<>", "!=", "<=", ">=", "||" are one token
  Space,       // blanks, tabs and line ends
  Comment,     // -- to the end of the line, or /* ... */ (nested as SQL Server nests them)
};

struct Token {
  TokenKind kind;
  std::string_view text;  // the exact characters of the source
};

// Every token of text, in order; concatenating their texts gives text back.
// An unterminated literal, quoted name or comment runs to the end of the text.
std::vector<Token> Tokenize(std::string_view text);
// The same into out (emptied first), so that a caller can keep its buffer.
void Tokenize(std::string_view text, std::vector<Token>& out);

// The name that a Word or QuotedName token stands for: brackets or quotes
// removed and doubled closing characters undone.
std::string NameOf(const Token& token);

// The value of a String or NString token, quotes removed and doubled quotes undone.
std::string StringValue(const Token& token);

// Case-insensitive comparison of ASCII words; inline, as every pass asks it
// of nearly every token.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace platform::sqlserver
