#pragma once
// The system's own SQL texts (tests/data/sql-texts.txt), made ready to run the
// way the system makes them: printf markers filled with sample values, owner
// placeholders replaced by database names and outer-join marks rewritten for
// SQL Server, as the system's own placeholder rewriting does before a text
// reaches the database layer.

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace arrabel::testing::corpus {

struct Text {
  int line = 0;
  std::string raw;        // the line as it stands, escapes undone
  std::string filled;     // markers filled, placeholders replaced, "(+" kept
  std::string formatted;  // as filled, with "(+" rewritten to "=*"
};

inline std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == 't')
        out += '\t', ++i;
      else if (n == 'n')
        out += '\n', ++i;
      else if (n == '\\')
        out += '\\', ++i;
      else
        out += s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

// printf markers: %s becomes a column name, a function name before "(" or a
// list after IN; numbers become 7; inside quotes a plain word.
inline std::string FillMarkers(const std::string& s) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'') quoted = !quoted;
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-' || s[j] == '.')) ++j;
    while (j < s.size() && s[j] == 'l') ++j;
    if (j >= s.size() || !std::strchr("sdiufcx", s[j])) {
      out += c;  // a LIKE wildcard
      continue;
    }
    char conv = s[j];
    std::string tail = out.size() >= 3 ? out.substr(out.size() - 3) : out;
    for (char& t : tail) t = static_cast<char>(std::toupper(static_cast<unsigned char>(t)));
    if (quoted)
      out += conv == 'c' ? "A" : "x";
    else if (conv == 's' && j + 1 < s.size() && s[j + 1] == '(')
      out += "ISNULL";
    else if (conv == 's' && tail == "IN ")
      out += "(1, 2)";
    else if (conv == 's')
      out += "NumericID";
    else if (conv == 'f')
      out += "1.5";
    else if (conv == 'c')
      out += "A";
    else
      out += "7";
    i = j;
  }
  return out;
}

// "&1" to "&9" and "&:" outside quotes name databases (with ".dbo" on SQL
// Server); "(+" and the two characters after it are the outer-join mark.
inline std::string ExpandPlaceholders(const std::string& s, bool rewriteMarks) {
  static const char* const kDatabases[] = {"KIVProduction", "KIVConfig", "KIVStat",    "KIVAnnotation", "KIVSequence",
                                           "Cust01",        "KIVRelvo",  "Expression", "Inventory",     "KIVTenth"};
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '&' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= ':') {
      out += kDatabases[s[i + 1] - '1'];
      out += ".dbo";
      ++i;
      continue;
    }
    if (!quoted && rewriteMarks && c == '(' && i + 1 < s.size() && s[i + 1] == '+') {
      out += "=*";
      i += 3;
      continue;
    }
    out += c;
  }
  return out;
}

inline std::vector<Text> Load(const std::filesystem::path& file) {
  std::vector<Text> texts;
  std::ifstream in(file);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    Text t;
    t.line = n;
    t.raw = Unescape(line);
    std::string filled = FillMarkers(t.raw);
    t.filled = ExpandPlaceholders(filled, false);
    t.formatted = ExpandPlaceholders(filled, true);
    texts.push_back(t);
  }
  return texts;
}

}  // namespace arrabel::testing::corpus
