/*
 * Reads and edits INI text as a list of classified lines. Load splits a file into a Document,
 * FindSection and FindEntry search it, and CopyText or CopyList put results into a caller's
 * buffer. Nothing is kept between calls: a reader loads the file anew and takes no lock here.
 * WritePrivateProfileString takes the lock first, then loads, changes the lines concerned and
 * replaces the file with Serialize's text, so lines it does not touch keep their spacing.
 */
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/detail/Files.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

using detail::EqualsNoCase;

// Strips blanks and tabs only. The result is a view into the caller's text and must not outlive
// it; text of nothing but blanks gives an empty view.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string_view Unquote(std::string_view v) {
  // The length test keeps a lone quote from counting as both ends of a pair. Only one pair goes,
  // and blanks inside it stay: "' a '" gives " a ".
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// The file as lines, with what a line holds.
struct Line {
  // The line as read, without its line end; Serialize writes this and not name or value.
  std::string text;
  enum Kind { Other, Section, Entry } kind = Other;
  std::string name;   // section name or key, trimmed
  std::string value;  // trimmed, quotes removed
};

struct Document {
  std::vector<Line> lines;
  // True when a CRLF occurs anywhere in the file; Serialize then ends every line that way.
  bool crlf = false;
};

// Decides the kind from the first non-blank character, so "[a=b]" is a section and not an entry. A
// line with neither "[" in front nor "=" stays Other and is only carried along.
Line Classify(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string_view t = Trim(line.text);
  if (!t.empty() && t.front() == '[') {
    size_t close = t.find(']');
    line.kind = Line::Section;
    // For "[Main]" close is 5, so four characters from index 1 are taken. Without "]" the rest of
    // the line is the name; text after "]" is ignored.
    line.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
  } else if (size_t eq = t.find('='); eq != std::string_view::npos) {
    line.kind = Line::Entry;
    line.name = std::string(Trim(t.substr(0, eq)));
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c". Trimming comes before
    // unquoting, since the quotes must be the outermost characters to be seen.
    line.value = std::string(Unquote(Trim(t.substr(eq + 1))));
  }
  return line;
}

fs::path ProfilePath(const std::string& fileName) {
  // A drive prefix such as "C:x.ini" has no slash but is not bare either, hence the test for the
  // colon.
  bool bare = fileName.find_first_of("\\/") == std::string::npos && !(fileName.size() >= 2 && fileName[1] == ':');
  if (bare) return ResolvePath((ArrabelRoot() / fileName).string());
  return ResolvePath(fileName);
}

// Gives nullopt when the file's content cannot be had, which differs from an empty Document for an
// empty file.
std::optional<Document> Load(const fs::path& file) {
  auto content = detail::ReadWholeFile(file);
  if (!content) return std::nullopt;
  Document doc;
  std::string_view text = *content;
  // A UTF-8 byte order mark would otherwise stand before the "[" of the first line and hide that
  // section.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  doc.crlf = text.find("\r\n") != std::string_view::npos;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    doc.lines.push_back(Classify(std::string(l)));
    // Steps past the line feed. A file ending in one gets no extra empty line, since pos then
    // equals the size and the loop stops.
    pos = end + 1;
  }
  return doc;
}

// The line range [begin, end) of the first section called name, begin at its
// header; nullopt when there is none.
std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc, std::string_view name) {
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].kind == Line::Section && EqualsNoCase(doc.lines[i].name, name)) {
      size_t end = i + 1;
      while (end < doc.lines.size() && doc.lines[end].kind != Line::Section) ++end;
      return std::make_pair(i, end);
    }
  }
  return std::nullopt;
}

// Searches the first matching section only; a key in a later section of the same name is not
// found. The pointer is into doc.lines, so it holds only while doc lives and its lines are not
// changed.
const Line* FindEntry(const Document& doc, std::string_view section, std::string_view key) {
  auto range = FindSection(doc, section);
  if (!range) return nullptr;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (doc.lines[i].kind == Line::Entry && EqualsNoCase(doc.lines[i].name, key)) return &doc.lines[i];
  }
  return nullptr;
}

std::uint32_t CopyText(std::string_view text, char* buffer, std::uint32_t size) {
  if (!buffer || size == 0) return 0;
  // One character is kept back for the zero: "abcdef" with size 4 copies "abc" and returns 3.
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<std::uint32_t>(n);
}

// Zero-separated list with a closing zero; a list that does not fit is cut at
// size - 2 and ends with two zeros.
std::uint32_t CopyList(const std::vector<std::string>& items, char* buffer, std::uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  // The items "ab" and "c" make five characters with their zeros and need size 6. With size 5 the
  // cut below copies "ab" and its zero, adds two zeros and returns 3.
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    return static_cast<std::uint32_t>(all.size());
  }
  // With size 1 the unsigned size - 2 below would wrap to a huge length.
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// Every line gets the same line end, the last one too, so a file with mixed ends or an open last
// line comes out uniform.
std::string Serialize(const Document& doc) {
  std::string out;
  const char* eol = doc.crlf ? "\r\n" : "\n";
  for (const Line& l : doc.lines) {
    out += l.text;
    out += eol;
  }
  return out;
}

}  // namespace

std::uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                      std::uint32_t size, const std::string& fileName) {
  auto doc = Load(ProfilePath(fileName));
  // A null section is tested before a null key, so with both null the section names are listed.
  // Repeated names are listed as often as they occur.
  if (!section) {
    std::vector<std::string> names;
    if (doc) {
      for (const Line& l : doc->lines) {
        if (l.kind == Line::Section) names.push_back(l.name);
      }
    }
    return CopyList(names, buffer, size);
  }
  if (!key) {
    std::vector<std::string> keys;
    if (doc) {
      if (auto range = FindSection(*doc, section)) {
        for (size_t i = range->first + 1; i < range->second; ++i) {
          if (doc->lines[i].kind == Line::Entry) keys.push_back(doc->lines[i].name);
        }
      }
    }
    return CopyList(keys, buffer, size);
  }
  const Line* entry = doc ? FindEntry(*doc, section, key) : nullptr;
  // A key that is present but empty gives empty text here, not the default.
  if (entry) return CopyText(entry->value, buffer, size);
  std::string_view def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  return CopyText(def, buffer, size);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    const std::string& fileName) {
  auto doc = Load(ProfilePath(fileName));
  if (const Line* entry = doc ? FindEntry(*doc, section, key) : nullptr) return entry->value;
  std::string def = defaultValue;
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return def;
}

// Parses by hand: "-0x1F" notes the sign, switches to base 16 and gives -(1 * 16 + 15) = -31.
// Digits end at the first character outside the base, so "12abc" gives 12.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const std::string& fileName) {
  if (!section || !key) return defaultValue;
  auto doc = Load(ProfilePath(fileName));
  const Line* entry = doc ? FindEntry(*doc, section, key) : nullptr;
  if (!entry || entry->value.empty()) return defaultValue;
  std::string_view v = entry->value;
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  int base = 10;
  // Besides "0x", the prefixes "0o" and "0b" select octal and binary. A plain leading zero stays
  // decimal: "010" is 10.
  if (i + 1 < v.size() && v[i] == '0') {
    char p = static_cast<char>(v[i + 1] | 0x20);
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    if (base != 10) i += 2;
  }
  std::uint32_t n = 0;
  for (; i < v.size(); ++i) {
    char c = v[i];
    // 99 is above every base, so a character that is no digit ends the loop.
    int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 99;
    if (d >= base) break;
    // Unsigned arithmetic wraps instead of overflowing: "4294967295" comes back as -1.
    n = n * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  return static_cast<int>(negative ? 0u - n : n);
}

std::uint32_t GetPrivateProfileSection(const char* section, char* buffer, std::uint32_t size,
                                       const std::string& fileName) {
  std::vector<std::string> entries;
  if (section) {
    if (auto doc = Load(ProfilePath(fileName))) {
      if (auto range = FindSection(*doc, section)) {
        for (size_t i = range->first + 1; i < range->second; ++i) {
          const Line& l = doc->lines[i];
          // Built from the parsed parts, so the blanks around "=" and the enclosing quotes are not
          // in the result.
          if (l.kind == Line::Entry) entries.push_back(l.name + "=" + l.value);
        }
      }
    }
  }
  return CopyList(entries, buffer, size);
}

namespace {

// A write that the file cannot hold as one line of its kind would be read
// back as something else: a line break starts a new line (a value
// "x\n[Admin]" adds a section), "=" in a key splits it, a key opening with
// "[" reads as a section header, and "]" ends a section name early.
bool Representable(const char* section, const char* key, const char* value) {
  // A null key or value passes, since null asks for a deletion. The section must not be null; the
  // caller tests that first.
  auto breaks = [](const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; };
  if (breaks(section) || breaks(key) || breaks(value)) return false;
  if (std::strchr(section, ']')) return false;
  // Classify trims before it looks for "[", so the key is trimmed here too.
  if (key && (std::strchr(key, '=') || Trim(key).starts_with('['))) return false;
  return true;
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& fileName) {
  if (!section || !Representable(section, key, value)) return false;
  fs::path file = ProfilePath(fileName);
  // Taken before Load and held until after ReplaceFile, so two writers using this lock cannot both
  // start from the same text and lose one change.
  detail::FileLock lock(detail::LockFileFor(file), true);
  if (!lock.Held()) return false;
  Document doc = Load(file).value_or(Document{});
  auto range = FindSection(doc, section);
  if (!key) {
    // The whole section goes, and any later section of the same name.
    while (range) {
      doc.lines.erase(doc.lines.begin() + static_cast<long>(range->first),
                      doc.lines.begin() + static_cast<long>(range->second));
      // Erasing moved the later lines up, so the old range no longer applies.
      range = FindSection(doc, section);
    }
  } else if (!value) {
    if (!range) return true;
    // Runs backwards so that an erase does not move lines still to be visited. For a range of 2 to
    // 5 it visits 4 and 3 and stops before the header at 2. Every repeat of the key in this
    // section goes.
    for (size_t i = range->second; i-- > range->first + 1;) {
      if (doc.lines[i].kind == Line::Entry && EqualsNoCase(doc.lines[i].name, key)) {
        doc.lines.erase(doc.lines.begin() + static_cast<long>(i));
      }
    }
  } else {
    if (!range) {
      // Sets the new section apart with a blank line, unless the file is empty or already ends in
      // one.
      if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back(Classify(""));
      doc.lines.push_back(Classify("[" + std::string(section) + "]"));
      // The range holds just the header, so the search below finds nothing and the entry is
      // inserted right after it.
      range = std::make_pair(doc.lines.size() - 1, doc.lines.size());
    }
    bool replaced = false;
    for (size_t i = range->first + 1; i < range->second && !replaced; ++i) {
      Line& l = doc.lines[i];
      if (l.kind == Line::Entry && EqualsNoCase(l.name, key)) {
        // Keeps the key's spelling from the file: writing "NAME" over "Name = old" gives
        // "Name=new". Only the first match is replaced, the one FindEntry reads.
        l = Classify(l.name + "=" + value);
        replaced = true;
      }
    }
    if (!replaced) {
      // After the section's last entry, before the blank lines that part it
      // from the next section.
      size_t at = range->second;
      while (at > range->first + 1 && Trim(doc.lines[at - 1].text).empty()) --at;
      doc.lines.insert(doc.lines.begin() + static_cast<long>(at), Classify(std::string(key) + "=" + value));
    }
  }
  return detail::ReplaceFile(file, Serialize(doc));
}

}  // namespace platform
