// The workbook package is a zip of XML parts (libzip for the package,
// libxml2 for the parts). Parts are inflated and parsed when first needed
// and written back serialised only when they were changed; a part never
// changed is copied from the template package as it is stored there,
// without being inflated.
#include "printers/ticketry/Workbook.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace ticketry {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kDrawingMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kRelTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kContentTypesPart = "[Content_Types].xml";
// An inch has 914400 EMU, the unit of drawings, and 72 points: 914400 / 72 = 12700.
constexpr double kEmuPerPoint = 12700;

const xmlChar* X(const char* s) {
  return reinterpret_cast<const xmlChar*>(s);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Compares through QString so that letters outside ASCII fold as well; a byte-wise comparison of
// UTF-8 would take "É" and "é" for different names.
bool SameNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// libxml2 keeps the prefix apart from the name, so "xdr:pic" and "pic" both match "pic". The
// namespace is not looked at.
bool Is(const xmlNode* n, const char* local) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, X(local)) == 0;
}

// Returns a list made beforehand, so a caller may remove the nodes while going through it. A null
// parent gives an empty list, which lets lookups be nested without a test at every level.
std::vector<xmlNode*> Children(xmlNode* parent, const char* local) {
  std::vector<xmlNode*> out;
  if (!parent) return out;
  for (xmlNode* c = parent->children; c; c = c->next)
    if (Is(c, local)) out.push_back(c);
  return out;
}

xmlNode* Child(xmlNode* parent, const char* local) {
  if (!parent) return nullptr;
  for (xmlNode* c = parent->children; c; c = c->next)
    if (Is(c, local)) return c;
  return nullptr;
}

// Depth first, the first element of that local name.
xmlNode* Descendant(xmlNode* node, const char* local) {
  for (xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (Is(c, local)) return c;
    if (xmlNode* d = Descendant(c, local)) return d;
  }
  return nullptr;
}

// A missing attribute and an empty one both give an empty string; HasAttr tells them apart where
// it matters. libxml2 hands out a copy that has to be released with xmlFree.
std::string Attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetNoNsProp(n, X(name));
  if (!v) return {};
  std::string s(reinterpret_cast<char*>(v));
  xmlFree(v);
  return s;
}

bool HasAttr(const xmlNode* n, const char* name) {
  return xmlHasNsProp(n, X(name), nullptr) != nullptr;
}

// Looks the attribute up by namespace address, so a file that binds the relationships namespace to
// another prefix than "r" is read just the same.
std::string AttrNs(const xmlNode* n, const char* name, const char* ns) {
  xmlChar* v = xmlGetNsProp(n, X(name), X(ns));
  if (!v) return {};
  std::string s(reinterpret_cast<char*>(v));
  xmlFree(v);
  return s;
}

std::string Text(const xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  if (!v) return {};
  std::string s(reinterpret_cast<char*>(v));
  xmlFree(v);
  return s;
}

void SetAttr(xmlNode* n, const char* name, const std::string& value) {
  xmlSetProp(n, X(name), X(value.c_str()));
}

void RemoveChildren(xmlNode* n) {
  // A node is unlinked before it is freed, because xmlFreeNode does not take it out of its
  // parent's list and would leave the parent pointing at freed memory.
  while (n->children) {
    xmlNode* c = n->children;
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
}

void Remove(xmlNode* n) {
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

// Characters that XML cannot carry are written as the spreadsheet's
// "_xHHHH_" escapes, and a literal "_x" that would read as one is escaped.
std::string EscapeCellText(const std::string& text) {
  // Byte 1 becomes "_x0001_". The literal text "_x0041_" would be read back as "A", so its first
  // underscore is escaped and the result is "_x005F_x0041_". Tab, line feed and carriage return
  // pass as they are. The buffer's eight bytes hold seven characters and the ending null.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    bool escapeLike = c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
                      std::all_of(text.begin() + i + 2, text.begin() + i + 6,
                                  [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; });
    if (control || escapeLike) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_x%04X_", c);
      out += buf;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string UnescapeCellText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The reverse of EscapeCellText. In "_x005F_x0041_" the first seven characters give "_", and
    // reading goes on at "x0041_", which no longer begins with an underscore; the text comes out
    // as "_x0041_". Anything but four hexadecimal digits between the marks is copied literally.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      unsigned v = 0;
      auto r = std::from_chars(text.data() + i + 2, text.data() + i + 6, v, 16);
      if (r.ec == std::errc() && r.ptr == text.data() + i + 6) {
        QString ch(QChar(static_cast<char16_t>(v)));
        out += ch.toStdString();
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// to_chars writes the shortest digits that read back as the same double, with a point as decimal
// mark whatever the process locale; a comma would make the cell's value unreadable.
std::string FormatNumber(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string DirOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

std::string FileOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? part : part.substr(slash + 1);
}

// "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels". An empty name stands
// for the package itself and gives "_rels/.rels".
std::string RelsPartOf(const std::string& part) {
  std::string dir = DirOf(part);
  return (dir.empty() ? "" : dir + "/") + "_rels/" + FileOf(part) + ".rels";
}

// A relationship's target as a part name.
std::string ResolveTarget(const std::string& source, const std::string& target) {
  // A target with a leading slash counts from the package root, any other from the source's
  // folder. "../drawings/drawing1.xml" seen from "xl/worksheets/sheet1.xml" becomes
  // "xl/drawings/drawing1.xml". Empty and "." segments vanish, and a ".." at the root has nothing
  // to take away and is ignored.
  std::vector<std::string> segments;
  std::string path = target.starts_with("/") ? target.substr(1) : DirOf(source) + "/" + target;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    std::string seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

// The target of part `to` written relative to part `from`.
std::string RelativeTarget(const std::string& from, const std::string& to) {
  // Climbs from the source's folder until that folder holds the target, adding "../" for each
  // step. From "xl/worksheets/sheet1.xml" to "xl/drawings/drawing1.xml" it climbs once to "xl" and
  // gives "../drawings/drawing1.xml".
  std::string fromDir = DirOf(from);
  std::string prefix;
  while (!fromDir.empty() && !(to.starts_with(fromDir + "/"))) {
    fromDir = DirOf(fromDir);
    prefix += "../";
  }
  return prefix + (fromDir.empty() ? to : to.substr(fromDir.size() + 1));
}

bool ValidSheetName(const std::string& name) {
  QString q = QString::fromStdString(name);
  if (q.isEmpty() || q.size() > 31) return false;
  if (q.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")))) return false;
  return !q.startsWith(QLatin1Char('\'')) && !q.endsWith(QLatin1Char('\''));
}

// Quotes are put around plain names too, which is valid and saves deciding which names need them.
// An apostrophe inside is doubled: O'Neil becomes 'O''Neil'.
std::string QuoteSheetName(const std::string& name) {
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Bytes from 0x80 up belong to UTF-8 letters and count as part of a name, so a sheet name with an
// umlaut is not cut into pieces.
bool NameChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '.' || c >= 0x80;
}

// The formula with every reference to sheet `from` naming sheet `to`.
std::string RenameSheetInFormula(const std::string& f, const std::string& from, const std::string& to) {
  // Copies the formula token by token, so that a name is replaced where it stands as a sheet and
  // not inside a longer word or a text. With Sheet1 renamed to K12, Sheet1!$A$1&"Sheet1!" becomes
  // 'K12'!$A$1&"Sheet1!".
  std::string out;
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (c == '"') {  // a text literal is copied as it is
      size_t end = i + 1;
      while (end < f.size()) {
        if (f[end] == '"' && end + 1 < f.size() && f[end + 1] == '"') {
          end += 2;
        } else if (f[end] == '"') {
          break;
        } else {
          ++end;
        }
      }
      // Without a closing quote, end is the formula's length; substr then takes what is left and
      // the loop ends.
      out += f.substr(i, end + 1 - i);
      i = end + 1;
    } else if (c == '\'') {
      std::string name;
      size_t end = i + 1;
      while (end < f.size()) {
        if (f[end] == '\'' && end + 1 < f.size() && f[end + 1] == '\'') {
          name += '\'';
          end += 2;
        } else if (f[end] == '\'') {
          break;
        } else {
          name += f[end++];
        }
      }
      // A quoted name is a sheet reference when "!" follows it. It is compared with its doubled
      // apostrophes already undone, but copied in its original form when it is another sheet.
      if (end + 1 < f.size() && f[end + 1] == '!' && SameNoCase(name, from)) {
        out += QuoteSheetName(to);
      } else {
        out += f.substr(i, end + 1 - i);
      }
      i = end + 1;
    } else if (NameChar(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < f.size() && NameChar(static_cast<unsigned char>(f[end]))) ++end;
      // The whole run of name characters is taken at once, so MySheet1! does not match Sheet1. A
      // function name such as SUM is followed by "(" and is copied.
      std::string word = f.substr(i, end - i);
      out += end < f.size() && f[end] == '!' && SameNoCase(word, from) ? QuoteSheetName(to) : word;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Built-in formats are known by their number alone, with no format code in the styles part to
// inspect. 22, which DateStyle assigns, is among them, so a cell given that style is recognised as
// a date when read back.
bool BuiltInDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Looks for a letter that belongs to dates or times and ignores quoted text and the character
// after a backslash. "yyyy-mm-dd" is decided at its first y, while the d in 0" days" does not
// count. An m outside brackets decides nothing by itself.
bool DateFormatCode(const std::string& code) {
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
    } else if (c == '\\') {
      ++i;
    } else if (c == '[') {
      bracket = true;
    } else if (c == ']') {
      bracket = false;
    } else if (!bracket && std::strchr("yYdDhHsS", c)) {
      return true;
    } else if (bracket && (c == 'h' || c == 'm' || c == 's')) {
      return true;  // elapsed time, [h]:mm
    }
  }
  return false;
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// zip_discard closes an archive without writing anything, which suits the template, opened for
// reading.
struct ZipFree {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

// The letters are a number in base 26 with digits from 1: in "AB12" A gives 1 and B gives 1 * 26 +
// 2 = 28, so the result is row 12, column 28. Dollar signs are optional. More than three letters
// are refused at once, which also keeps the column from overflowing.
std::optional<CellRef> ParseCellRef(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  int column = 0;
  size_t letters = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    column = column * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    ++i;
    if (++letters > 3) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  int row = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), row);
  // The digits must run to the end of the text, so "A1:B2" or "A1x" is no reference. The limits
  // are the sheet's own: 1048576 rows and 16384 columns.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || row < 1 || row > 1048576) return std::nullopt;
  if (column > 16384) return std::nullopt;
  return CellRef{row, column};
}

std::string CellName(const CellRef& ref) {
  std::string letters;
  // The reverse of ParseCellRef. There is no digit for zero, hence the c - 1: for 28, 27 % 26 = 1
  // gives B and 27 / 26 = 1 leaves A, so "AB". Column 26 gives Z and then ends.
  for (int c = ref.column; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(ref.row);
}

// Holds the package at up to three stages. A part begins in stored; Raw adds its inflated bytes to
// parts, and Doc adds the parsed tree to docs. Reading leaves the stored entry in place, so a part
// that was looked at can still be copied as it is. Save prefers a dirty tree, then the stored
// entry, then the raw bytes, and whoever changes a tree must therefore call Touch.
struct Workbook::Impl {
  // An entry of the template package.
  struct Stored {
    // The entry's place in the source archive, by which both Raw and Save reach it without
    // searching by name.
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;  // inflated
    zip_uint16_t method = ZIP_CM_STORE;
  };

  std::vector<std::string> order;            // part names as the package listed them
  std::map<std::string, std::string> parts;  // raw bytes of the parts read or made
  std::map<std::string, DocPtr> docs;        // parsed parts
  // Names of the parts whose tree is newer than the bytes. A change to a tree that is not entered
  // here is lost on Save, which would copy the template's entry.
  std::set<std::string> dirty;
  // The template stays open, so that the parts never read are copied from
  // it on each save, also when the save replaces the template's own file
  // (the new file is written aside and renamed over it; this handle keeps
  // reading the old one).
  std::unique_ptr<zip_t, ZipFree> source;
  std::map<std::string, Stored> stored;  // parts still as the template holds them
  // Part names found by Open through the relationships, not by fixed paths. The styles and shared
  // strings parts are optional and their names stay empty when the workbook has none.
  std::string workbookPart, firstSheetPart, stylesPart, sharedStringsPart;
  // In the order of the shared strings part, because a cell refers to its text by position. New
  // texts go inline into their cells, so the table is not changed after loading.
  std::vector<std::string> sharedStrings;
  std::map<int, int> dateStyles;  // cell style → the same style showing a date
  // Set when a cell that held a formula is emptied, and reset by Save after it has removed the
  // calculation chain.
  bool formulaDropped = false;

  bool Has(const std::string& part) const { return parts.count(part) || docs.count(part) || stored.count(part); }

  // The part's bytes, inflated from the template on first use; null when
  // there is no such part or it cannot be read.
  const std::string* Raw(const std::string& part) {
    // The pointer stays good while other parts are added, since a std::map does not move its
    // entries; it ends when the part is removed or replaced.
    if (auto p = parts.find(part); p != parts.end()) return &p->second;
    auto s = stored.find(part);
    if (s == stored.end() || !source) return nullptr;
    std::string data(s->second.size, '\0');
    zip_file_t* f = zip_fopen_index(source.get(), s->second.index, 0);
    if (!f) return nullptr;
    const zip_int64_t got = zip_fread(f, data.data(), s->second.size);
    zip_fclose(f);
    // Fewer bytes than the archive announced mean a damaged entry, and the part then counts as
    // unreadable instead of being parsed half full.
    if (got < 0 || static_cast<zip_uint64_t>(got) != s->second.size) return nullptr;
    return &parts.emplace(part, std::move(data)).first->second;
  }

  // The part no longer holds what the template stores under its name.
  void Replaced(const std::string& part) { stored.erase(part); }

  xmlDoc* Doc(const std::string& part) {
    // A part is parsed once and the tree is shared, so nodes handed out earlier stay valid and see
    // later changes. A part that does not parse gives null and is tried again at the next call.
    if (auto d = docs.find(part); d != docs.end()) return d->second.get();
    const std::string* raw = Raw(part);
    if (!raw) return nullptr;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. The cast to int
    // holds for template parts because Open limits their total to 64 MB.
    xmlDoc* d = xmlReadMemory(raw->data(), static_cast<int>(raw->size()), part.c_str(), nullptr, XML_PARSE_NONET);
    if (!d) return nullptr;
    docs.emplace(part, DocPtr(d));
    return d;
  }
  xmlNode* Root(const std::string& part) {
    xmlDoc* d = Doc(part);
    return d ? xmlDocGetRootElement(d) : nullptr;
  }
  void Touch(const std::string& part) { dirty.insert(part); }

  // For a name not yet in the package, since it is appended to order. The raw bytes and the stored
  // entry are dropped so that Save cannot fall back on them, and the part is marked dirty because
  // it exists as a tree and nowhere else.
  xmlNode* NewPart(const std::string& part, const std::string& xml) {
    xmlDoc* d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), part.c_str(), nullptr, XML_PARSE_NONET);
    docs[part] = DocPtr(d);
    parts.erase(part);
    Replaced(part);
    order.push_back(part);
    Touch(part);
    return xmlDocGetRootElement(d);
  }

  // Forgets the part in all the places that could bring it back on Save. Relationships leading to
  // it and its content type entry are left for the caller to take out.
  void RemovePart(const std::string& part) {
    parts.erase(part);
    Replaced(part);
    docs.erase(part);
    dirty.erase(part);
    order.erase(std::remove(order.begin(), order.end(), part), order.end());
  }

  // The suffix is part of the tested name: with image1.gif and image2.gif present, ".gif" gives
  // image3.gif, while ".png" may still get image1.png.
  std::string UnusedPart(const std::string& prefix, const std::string& suffix) {
    for (int n = 1;; ++n) {
      std::string name = prefix + std::to_string(n) + suffix;
      if (!Has(name)) return name;
    }
  }

  // --- Relationships ---

  xmlNode* Rels(const std::string& source, bool create) {
    // Null without create when the source has no relationships; Children accepts that and gives an
    // empty list, so the readers need no test of their own.
    std::string relsPart = RelsPartOf(source);
    if (xmlNode* root = Root(relsPart)) return root;
    if (!create) return nullptr;
    return NewPart(relsPart, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                         "<Relationships xmlns=\"") +
                                 kPackageRelNs + "\"/>");
  }

  // The part a relationship of source leads to, by id or (id empty) by type.
  std::string Related(const std::string& source, const std::string& id, const std::string& type) {
    // The first match wins, and a type is looked at when no id is given. External targets are
    // addresses outside the package and would make no sense as part names. An empty result means
    // that no relationship fits.
    for (xmlNode* r : Children(Rels(source, false), "Relationship")) {
      if (Attr(r, "TargetMode") == "External") continue;
      if ((!id.empty() && Attr(r, "Id") == id) || (id.empty() && Attr(r, "Type") == kRelTypeBase + type))
        return ResolveTarget(source, Attr(r, "Target"));
    }
    return {};
  }

  std::string AddRelationship(const std::string& source, const std::string& type, const std::string& target) {
    xmlNode* rels = Rels(source, true);
    std::set<std::string> ids;
    for (xmlNode* r : Children(rels, "Relationship")) ids.insert(Attr(r, "Id"));
    std::string id;
    // The loop runs at least once because id starts empty, and takes the lowest free number: with
    // rId1 and rId3 in use, the new one is rId2.
    for (int n = 1; id.empty() || ids.count(id); ++n) id = "rId" + std::to_string(n);
    xmlNode* r = xmlNewChild(rels, rels->ns, X("Relationship"), nullptr);
    SetAttr(r, "Id", id);
    SetAttr(r, "Type", kRelTypeBase + type);
    // Targets are held here as full part names but written relative to the source, the form that
    // ResolveTarget turns back.
    SetAttr(r, "Target", RelativeTarget(source, target));
    Touch(RelsPartOf(source));
    return id;
  }

  void RemoveRelationship(const std::string& source, const std::string& id) {
    for (xmlNode* r : Children(Rels(source, false), "Relationship")) {
      if (Attr(r, "Id") == id) {
        Remove(r);
        Touch(RelsPartOf(source));
      }
    }
  }

  // --- Content types ---

  void AddDefaultType(const std::string& extension, const std::string& type) {
    xmlNode* types = Root(kContentTypesPart);
    if (!types) return;
    // Extensions are compared without case, as "GIF" and "gif" are the same there. An entry
    // already present is kept, since a second one for the same extension would make the package
    // invalid.
    for (xmlNode* d : Children(types, "Default"))
      if (SameNoCase(Attr(d, "Extension"), extension)) return;
    xmlNode* d = xmlNewNode(types->ns, X("Default"));
    SetAttr(d, "Extension", extension);
    SetAttr(d, "ContentType", type);
    // Defaults come before the overrides.
    if (xmlNode* first = Child(types, "Override")) {
      xmlAddPrevSibling(first, d);
    } else {
      xmlAddChild(types, d);
    }
    Touch(kContentTypesPart);
  }

  // An empty type removes the part's entry. Part names in the content types begin with a slash,
  // which the names used elsewhere in this class do not have.
  void SetOverride(const std::string& part, const std::string& type) {
    xmlNode* types = Root(kContentTypesPart);
    if (!types) return;
    for (xmlNode* o : Children(types, "Override")) {
      if (Attr(o, "PartName") == "/" + part) {
        if (type.empty()) Remove(o);
        if (type.empty()) Touch(kContentTypesPart);
        return;
      }
    }
    if (type.empty()) return;
    xmlNode* o = xmlNewChild(types, types->ns, X("Override"), nullptr);
    SetAttr(o, "PartName", "/" + part);
    SetAttr(o, "ContentType", type);
    Touch(kContentTypesPart);
  }

  // The part's own entry goes before the default of its extension, which is the precedence the
  // package format lays down.
  std::string ContentTypeOf(const std::string& part) {
    xmlNode* types = Root(kContentTypesPart);
    for (xmlNode* o : Children(types, "Override"))
      if (Attr(o, "PartName") == "/" + part) return Attr(o, "ContentType");
    std::string file = FileOf(part);
    std::string ext = file.find('.') == std::string::npos ? "" : file.substr(file.rfind('.') + 1);
    for (xmlNode* d : Children(types, "Default"))
      if (SameNoCase(Attr(d, "Extension"), ext)) return Attr(d, "ContentType");
    return {};
  }

  // --- Workbook and sheets ---

  xmlNode* SheetsNode() { return Child(Root(workbookPart), "sheets"); }

  // Found by the part it leads to and not by position: Open takes the first worksheet, and a chart
  // sheet may stand before it in the list.
  xmlNode* FirstSheetNode() {
    for (xmlNode* s : Children(SheetsNode(), "sheet"))
      if (Related(workbookPart, AttrNs(s, "id", kRelNs), "") == firstSheetPart) return s;
    return nullptr;
  }

  // Counts all kinds of sheets from 0, because the localSheetId of a defined name counts that way.
  // With one chart sheet in front, the first worksheet has index 1.
  int FirstSheetIndex() {
    int i = 0;
    for (xmlNode* s : Children(SheetsNode(), "sheet")) {
      if (Related(workbookPart, AttrNs(s, "id", kRelNs), "") == firstSheetPart) return i;
      ++i;
    }
    return -1;
  }

  xmlNode* SheetData() { return Child(Root(firstSheetPart), "sheetData"); }

  // Rows and cells that leave their place implied get it written out, so
  // that cells can be found and put in order by their references.
  void NumberRowsAndCells() {
    // Numbers have to rise strictly; one that is missing, unreadable or not above its predecessor
    // is replaced by the next. Rows marked 3, none and 2 become 3, 4 and 5. CellNode depends on
    // this order when it places a new row or cell before the next higher one.
    int row = 0;
    bool changed = false;
    for (xmlNode* r : Children(SheetData(), "row")) {
      int n = 0;
      std::string rText = Attr(r, "r");
      if (std::from_chars(rText.data(), rText.data() + rText.size(), n).ec != std::errc() || n <= row) {
        n = row + 1;
        SetAttr(r, "r", std::to_string(n));
        changed = true;
      }
      row = n;
      int column = 0;
      for (xmlNode* c : Children(r, "c")) {
        auto ref = ParseCellRef(Attr(c, "r"));
        // A cell that names another row, or a column not to the right of the one before, is given
        // the next column: after B4, a cell without a reference becomes C4.
        if (!ref || ref->row != row || ref->column <= column) {
          ref = CellRef{row, column + 1};
          SetAttr(c, "r", CellName(*ref));
          changed = true;
        }
        column = ref->column;
      }
    }
    if (changed) Touch(firstSheetPart);
  }

  // Rows and cells by their references, built on first use: a range is
  // filled cell by cell, and walking the sheet for each cell made a large
  // range quadratic. Rows and cells are never removed, only added here.
  xmlNode* indexedData = nullptr;
  // Ordered maps and not hash tables, because CellNode needs the next higher entry to insert in
  // front of. Cells sort by row and then by column.
  std::map<int, xmlNode*> rowIndex;
  std::map<std::pair<int, int>, xmlNode*> cellIndex;

  void IndexSheet(xmlNode* data) {
    // The index is built for one sheetData node and kept; CellNode adds what it creates, so it
    // stays complete without another walk.
    if (indexedData == data) return;
    indexedData = data;
    rowIndex.clear();
    cellIndex.clear();
    for (xmlNode* r : Children(data, "row")) {
      const std::string text = Attr(r, "r");
      int n = 0;
      if (std::from_chars(text.data(), text.data() + text.size(), n).ec != std::errc()) continue;
      rowIndex.emplace(n, r);
      for (xmlNode* c : Children(r, "c"))
        if (auto at = ParseCellRef(Attr(c, "r")); at && at->row == n)
          cellIndex.emplace(std::pair{at->row, at->column}, c);
    }
  }

  xmlNode* CellNode(const CellRef& ref, bool create) {
    xmlNode* data = SheetData();
    if (!data) return nullptr;
    IndexSheet(data);
    // With create false, a cell that is not there gives null and the sheet stays as it is; with
    // create true, null means that the sheet has no data node.
    if (auto found = cellIndex.find({ref.row, ref.column}); found != cellIndex.end()) return found->second;
    if (!create) return nullptr;
    xmlNode* row = nullptr;
    if (auto r = rowIndex.find(ref.row); r != rowIndex.end()) {
      row = r->second;
    } else {
      // A missing row goes in front of the next higher one, or to the end when there is none,
      // because the file format wants rows in ascending order.
      row = xmlNewNode(data->ns, X("row"));
      SetAttr(row, "r", std::to_string(ref.row));
      if (auto after = rowIndex.upper_bound(ref.row); after != rowIndex.end())
        xmlAddPrevSibling(after->second, row);
      else
        xmlAddChild(data, row);
      rowIndex.emplace(ref.row, row);
    }
    xmlNode* cell = xmlNewNode(row->ns, X("c"));
    SetAttr(cell, "r", CellName(ref));
    // The next entry in the map may lie in a later row, hence the test of the row. With B5 and D5
    // present, C5 goes before D5; for E5 the next entry would be something like A6, and the cell
    // is appended to row 5.
    if (auto after = cellIndex.upper_bound({ref.row, ref.column});
        after != cellIndex.end() && after->first.first == ref.row)
      xmlAddPrevSibling(after->second, cell);
    else
      xmlAddChild(row, cell);
    cellIndex.emplace(std::pair{ref.row, ref.column}, cell);
    return cell;
  }

  // The cell, made empty of value and formula, its style kept.
  xmlNode* EmptyCell(const CellRef& ref) {
    xmlNode* c = CellNode(ref, true);
    if (!c) return nullptr;
    // The calculation chain lists cells with formulas, so Save has to know that one of them has
    // gone.
    if (Child(c, "f")) formulaDropped = true;
    for (const char* part : {"f", "v", "is"})
      for (xmlNode* n : Children(c, part)) Remove(n);
    // The type says how the value is to be read. A number written under a leftover t="s" would be
    // taken for an index into the shared strings.
    xmlUnsetProp(c, X("t"));
    Touch(firstSheetPart);
    return c;
  }

  // --- Styles ---

  xmlNode* Styles() {
    // Called for writing, as it may add a styles part to a workbook that has none. The new sheet
    // has a single cell format at index 0, so cells without a style of their own look as before,
    // and DateStyle can append to it.
    if (stylesPart.empty()) {
      stylesPart = "xl/styles.xml";
      if (!Has(stylesPart)) {
        NewPart(stylesPart,
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><styleSheet xmlns=\"") +
                    kMainNs +
                    "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                    "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                    "borderId=\"0\" xfId=\"0\"/></cellXfs></styleSheet>");
        // A part alone would not be found: the workbook needs a relationship leading to it, and
        // the content types must say what it is.
        AddRelationship(workbookPart, "styles", stylesPart);
        SetOverride(stylesPart, "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
      }
    }
    return Root(stylesPart);
  }

  bool StyleShowsDate(int style) {
    // Reads stylesPart directly and not through Styles(), so that asking about a cell does not add
    // a part to the workbook.
    xmlNode* styles = stylesPart.empty() ? nullptr : Root(stylesPart);
    std::vector<xmlNode*> xfs = Children(Child(styles, "cellXfs"), "xf");
    // A cell's style is a position in cellXfs; one outside the list shows no date. Number format
    // ids outside the built-in ranges are looked up among the workbook's own formats and judged by
    // their code.
    if (style < 0 || style >= static_cast<int>(xfs.size())) return false;
    int id = std::atoi(Attr(xfs[style], "numFmtId").c_str());
    if (BuiltInDateFormat(id)) return true;
    for (xmlNode* f : Children(Child(styles, "numFmts"), "numFmt"))
      if (std::atoi(Attr(f, "numFmtId").c_str()) == id) return DateFormatCode(Attr(f, "formatCode"));
    return false;
  }

  // The style of the cell when it shows dates, else a copy of it that shows
  // the date and time ("m/d/yy h:mm", built-in format 22).
  int DateStyle(int style) {
    xmlNode* styles = Styles();
    // A styles part that is missing or does not read gets no style added:
    // the day number keeps the cell's own style.
    if (!styles || StyleShowsDate(style)) return style;
    // One date style is made per original style, so a range of a hundred cells with the same look
    // adds one entry and not a hundred.
    if (auto known = dateStyles.find(style); known != dateStyles.end()) return known->second;
    xmlNode* cellXfs = Child(styles, "cellXfs");
    if (!cellXfs) cellXfs = xmlNewChild(styles, styles->ns, X("cellXfs"), nullptr);
    std::vector<xmlNode*> xfs = Children(cellXfs, "xf");
    // Font, fill, borders and alignment come along with the copy, and just the number format
    // differs. The original is left alone because other cells may use it.
    xmlNode* copy = style >= 0 && style < static_cast<int>(xfs.size()) ? xmlCopyNode(xfs[style], 1)
                                                                       : xmlNewNode(cellXfs->ns, X("xf"));
    SetAttr(copy, "numFmtId", "22");
    SetAttr(copy, "applyNumberFormat", "1");
    xmlAddChild(cellXfs, copy);
    SetAttr(cellXfs, "count", std::to_string(xfs.size() + 1));
    Touch(stylesPart);
    // The new entry's index is the former length of the list: with formats 0 to 4 present, the
    // copy is number 5 and the count becomes 6.
    int index = static_cast<int>(xfs.size());
    dateStyles[style] = index;
    return index;
  }

  // --- Reading ---

  void LoadSharedStrings() {
    xmlNode* sst = sharedStringsPart.empty() ? nullptr : Root(sharedStringsPart);
    // Items are taken in document order without skipping any, even empty ones, since a gap would
    // shift the indexes that cells hold.
    for (xmlNode* si : Children(sst, "si")) sharedStrings.push_back(UnescapeCellText(RunText(si)));
  }

  // The text of a string item: its runs, without phonetic hints.
  static std::string RunText(xmlNode* item) {
    std::string s;
    // Looks at direct children, so the text inside a phonetic element is not reached. Runs "Pro"
    // and "be" with different fonts come out as "Probe".
    for (xmlNode* c = item->children; c; c = c->next) {
      if (Is(c, "t")) s += Text(c);
      if (Is(c, "r")) s += Text(Child(c, "t"));
    }
    return s;
  }

  // --- Drawings ---

  static constexpr const char* kAnchors[] = {"twoCellAnchor", "oneCellAnchor", "absoluteAnchor"};

  // With create false nothing is changed, which the const readers Picture and PictureCount depend
  // on; they get an empty name when the sheet has no readable drawing.
  std::string DrawingPart(bool create) {
    xmlNode* sheet = Root(firstSheetPart);
    if (xmlNode* d = Child(sheet, "drawing")) {
      std::string part = Related(firstSheetPart, AttrNs(d, "id", kRelNs), "");
      if (Root(part)) return part;
      if (!create) return {};
      Remove(d);  // a drawing reference that leads nowhere is replaced
    }
    if (!create) return {};
    std::string part = UnusedPart("xl/drawings/drawing", ".xml");
    NewPart(part, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><xdr:wsDr xmlns:xdr=\"") +
                      kDrawingNs + "\" xmlns:a=\"" + kDrawingMainNs + "\"/>");
    // A drawing is complete with four things: the part, its content type, a relationship from the
    // sheet, and the sheet's drawing element that names this relationship's id.
    SetOverride(part, "application/vnd.openxmlformats-officedocument.drawing+xml");
    std::string id = AddRelationship(firstSheetPart, "drawing", part);
    xmlNode* ref = xmlNewNode(sheet->ns, X("drawing"));
    // Uses the prefix the sheet already has for the relationships namespace and declares "r" when
    // there is none; without a declaration the id attribute would not be read as a relationship.
    xmlNs* r = xmlSearchNsByHref(sheet->doc, sheet, X(kRelNs));
    if (!r) r = xmlNewNs(sheet, X(kRelNs), X("r"));
    xmlSetNsProp(ref, r, X("id"), X(id.c_str()));
    // The worksheet's elements have a fixed order; a drawing comes before these.
    static const std::set<std::string> kAfter = {"legacyDrawing",   "legacyDrawingHF", "drawingHF",
                                                 "picture",         "oleObjects",      "controls",
                                                 "webPublishItems", "tableParts",      "extLst"};
    xmlNode* before = nullptr;
    // The first element that must follow a drawing is the place to insert before. In a sheet with
    // tableParts and extLst that is tableParts; with none of them the drawing goes last.
    for (xmlNode* c = sheet->children; c && !before; c = c->next)
      if (c->type == XML_ELEMENT_NODE && kAfter.count(reinterpret_cast<const char*>(c->name))) before = c;
    if (before) {
      xmlAddPrevSibling(before, ref);
    } else {
      xmlAddChild(sheet, ref);
    }
    Touch(firstSheetPart);
    return part;
  }

  // The anchors of the drawing that hold a drawing of that name.
  std::vector<xmlNode*> NamedAnchors(const std::string& drawing, const std::string& name) {
    std::vector<xmlNode*> out;
    xmlNode* root = Root(drawing);
    for (xmlNode* c = root ? root->children : nullptr; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (std::none_of(std::begin(kAnchors), std::end(kAnchors), [&](const char* a) { return Is(c, a); })) continue;
      // The first cNvPr in document order is the one of the anchored object itself; for a group it
      // is the group's, ahead of those of its members. The name must match exactly, case included.
      xmlNode* props = Descendant(c, "cNvPr");
      if (props && Attr(props, "name") == name) out.push_back(c);
    }
    return out;
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
Workbook::~Workbook() = default;

// Lists the package's entries, then follows the relationships from the package to the workbook and
// on to its first worksheet. Parts are read along the way as they are needed, and any failure
// gives null with the reason after the path.
std::unique_ptr<Workbook> Workbook::Open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Workbook> {
    if (error) *error = why;
    return nullptr;
  };
  int code = 0;
  std::unique_ptr<zip_t, ZipFree> zip(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string why = path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return fail(why);
  }
  auto impl = std::make_unique<Impl>();
  const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
  // A template, not a data dump: what its parts inflate to is bounded
  // before any is read.
  constexpr zip_uint64_t kMaxTotal = 64u << 20;
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return fail(path + ": unreadable entry");
    // Capping the size before adding keeps the sum from wrapping around when an entry claims an
    // enormous size: total is at most 64 MB before the addition, so it cannot exceed about 128 MB.
    total += std::min(st.size, kMaxTotal + 1);
    if (total > kMaxTotal) return fail(path + ": the workbook is too large");
  }
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return fail(path + ": unreadable entry");
    std::string name = st.name;
    // Folder entries carry no content, and of two entries with the same name the first counts, so
    // that order and stored agree on one entry per part.
    if (name.empty() || name.back() == '/' || impl->stored.count(name)) continue;
    Impl::Stored entry{static_cast<zip_uint64_t>(i), st.size, ZIP_CM_STORE};
    if (st.valid & ZIP_STAT_COMP_METHOD) entry.method = st.comp_method;
    impl->order.push_back(name);
    impl->stored.emplace(std::move(name), entry);
  }
  // Has to come before the first Root call, since Raw inflates through this handle.
  impl->source = std::move(zip);
  if (!impl->Root(kContentTypesPart)) return fail(path + ": not a workbook (no content types)");
  // The package's own relationships ("_rels/.rels") name the workbook part.
  impl->workbookPart = impl->Related("", "", "officeDocument");
  xmlNode* wb = impl->Root(impl->workbookPart);
  // The namespace is checked once here, on the workbook's root; the lookups after this go by local
  // names.
  if (!wb || !wb->ns || xmlStrcmp(wb->ns->href, X(kMainNs)) != 0) return fail(path + ": not a workbook");
  for (xmlNode* s : Children(Child(wb, "sheets"), "sheet")) {
    std::string id = AttrNs(s, "id", kRelNs);
    for (xmlNode* r : Children(impl->Rels(impl->workbookPart, false), "Relationship")) {
      // The relationship's type separates worksheets from chart sheets, which stand in the same
      // list but have no cells to fill.
      if (Attr(r, "Id") == id && Attr(r, "Type") == std::string(kRelTypeBase) + "worksheet") {
        impl->firstSheetPart = ResolveTarget(impl->workbookPart, Attr(r, "Target"));
        break;
      }
    }
    if (!impl->firstSheetPart.empty()) break;
  }
  if (impl->firstSheetPart.empty() || !impl->SheetData()) return fail(path + ": the workbook has no worksheet");
  impl->stylesPart = impl->Related(impl->workbookPart, "", "styles");
  impl->sharedStringsPart = impl->Related(impl->workbookPart, "", "sharedStrings");
  impl->LoadSharedStrings();
  // Before any cell is looked up, as the index and the insertion order rest on written references
  // in rising order.
  impl->NumberRowsAndCells();
  return std::unique_ptr<Workbook>(new Workbook(std::move(impl)));
}

std::string Workbook::FirstSheetName() const {
  xmlNode* s = impl_->FirstSheetNode();
  return s ? Attr(s, "name") : std::string();
}

std::vector<std::string> Workbook::SheetNames() const {
  std::vector<std::string> names;
  for (xmlNode* s : Children(impl_->SheetsNode(), "sheet")) names.push_back(Attr(s, "name"));
  return names;
}

bool Workbook::RenameFirstSheet(const std::string& name) {
  xmlNode* sheet = impl_->FirstSheetNode();
  if (!sheet || !ValidSheetName(name)) return false;
  // Kept before the attribute is overwritten; the formulas below are searched for the old name.
  const std::string old = Attr(sheet, "name");
  if (old == name) return true;
  // Sheet names must differ by more than case. The sheet itself is left out of the test, so
  // changing "sheet1" to "Sheet1" is allowed.
  for (xmlNode* s : Children(impl_->SheetsNode(), "sheet"))
    if (s != sheet && SameNoCase(Attr(s, "name"), name)) return false;
  SetAttr(sheet, "name", name);
  for (xmlNode* d : Children(Child(impl_->Root(impl_->workbookPart), "definedNames"), "definedName")) {
    std::string f = Text(d);
    std::string renamed = RenameSheetInFormula(f, old, name);
    if (renamed != f) xmlNodeSetContent(d, X(renamed.c_str()));  // the text is plain: no markup in a formula
  }
  for (xmlNode* row : Children(impl_->SheetData(), "row")) {
    for (xmlNode* c : Children(row, "c")) {
      if (xmlNode* f = Child(c, "f")) {
        std::string text = Text(f);
        std::string renamed = RenameSheetInFormula(text, old, name);
        // The sheet is marked when a formula really changed; otherwise Save can go on copying it
        // from the template. The old text nodes go first, because xmlNodeAddContent appends to
        // what is there.
        if (renamed != text) {
          RemoveChildren(f);
          xmlNodeAddContent(f, X(renamed.c_str()));
          impl_->Touch(impl_->firstSheetPart);
        }
      }
    }
  }
  impl_->Touch(impl_->workbookPart);
  return true;
}

// Limits the cells of a name over all its areas together, not per area.
constexpr std::int64_t kMostRangeCells = 65536;

// Nothing is returned when the name is unknown, leads to another sheet, or cannot be read as
// cells. A list that is returned has at least one cell, in the order of the areas and row by row
// within them.
std::optional<std::vector<CellRef>> Workbook::NamedRange(const std::string& name) const {
  const int first = impl_->FirstSheetIndex();
  std::string formula;
  bool found = false;
  for (xmlNode* d : Children(Child(impl_->Root(impl_->workbookPart), "definedNames"), "definedName")) {
    if (!SameNoCase(Attr(d, "name"), name)) continue;
    // A name may exist once for the workbook and once per sheet. Those local to other sheets are
    // passed over, and after a workbook-wide match the search goes on, because a local one may
    // follow and takes precedence.
    if (HasAttr(d, "localSheetId")) {
      if (std::atoi(Attr(d, "localSheetId").c_str()) != first) continue;
      formula = Text(d);
      found = true;
      break;  // local to the first sheet: preferred
    }
    if (!found) {
      formula = Text(d);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  const std::string sheetName = FirstSheetName();
  std::vector<CellRef> cells;
  // Areas separated by commas, each "Sheet!$A$1" or "'Sheet'!$A$1:$B$4".
  size_t i = 0;
  // "S!$A$1:$B$2,S!$D$4" on sheet S gives A1, B1, A2, B2 and then D4. One unusable area makes the
  // whole name count as missing; no partial list is returned.
  while (i < formula.size()) {
    std::string sheet;
    bool hasSheet = false;
    if (formula[i] == '\'') {
      size_t j = i + 1;
      while (j < formula.size()) {
        if (formula[j] == '\'' && j + 1 < formula.size() && formula[j + 1] == '\'') {
          sheet += '\'';
          j += 2;
        } else if (formula[j] == '\'') {
          break;
        } else {
          sheet += formula[j++];
        }
      }
      if (j + 1 >= formula.size() || formula[j + 1] != '!') return std::nullopt;
      hasSheet = true;
      i = j + 2;
    } else if (size_t bang = formula.find('!', i); bang != std::string::npos && bang < formula.find(',', i)) {
      // The "!" has to stand before the next comma, or it belongs to a later area. Without a
      // comma, find gives npos, the largest value, and the comparison still holds.
      sheet = formula.substr(i, bang - i);
      hasSheet = true;
      i = bang + 1;
    }
    if (hasSheet && !SameNoCase(sheet, sheetName)) return std::nullopt;
    size_t end = formula.find(',', i);
    std::string area = formula.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? formula.size() : end + 1;
    size_t colon = area.find(':');
    auto from = ParseCellRef(area.substr(0, colon));
    // A single cell is an area whose corners are the same.
    auto to = colon == std::string::npos ? from : ParseCellRef(area.substr(colon + 1));
    if (!from || !to) return std::nullopt;  // "#REF!", whole rows or columns, ...
    // Counted in 64 bits: a full sheet has 1048576 * 16384 = 17179869184 cells, more than a 32-bit
    // number holds. The test comes before the cells are listed, so an oversized range costs no
    // memory.
    const std::int64_t area_cells =
        (std::int64_t{std::abs(to->row - from->row)} + 1) * (std::int64_t{std::abs(to->column - from->column)} + 1);
    // Far beyond any ticket's list: a template naming most of a sheet is one
    // the ticket cannot fill, as if the range were missing.
    if (area_cells > kMostRangeCells - static_cast<std::int64_t>(cells.size())) return std::nullopt;
    // The corners may be given in any order; $B$4:$A$1 is the same area as $A$1:$B$4.
    for (int r = std::min(from->row, to->row); r <= std::max(from->row, to->row); ++r)
      for (int c = std::min(from->column, to->column); c <= std::max(from->column, to->column); ++c)
        cells.push_back(CellRef{r, c});
  }
  if (cells.empty()) return std::nullopt;
  return cells;
}

// The text is written into the cell itself as an inline string, which leaves the shared strings
// untouched. The cell's style stays, and digits such as "00123" keep their zeros because the type
// is text.
void Workbook::SetText(const CellRef& ref, const std::string& text) {
  xmlNode* c = impl_->EmptyCell(ref);
  if (!c) return;
  SetAttr(c, "t", "inlineStr");
  xmlNode* is = xmlNewChild(c, c->ns, X("is"), nullptr);
  xmlNode* t = xmlNewChild(is, c->ns, X("t"), nullptr);
  std::string escaped = EscapeCellText(text);
  // Added as raw text: libxml2 escapes & and < when the part is serialised, so just the cell
  // escapes are made here.
  xmlNodeAddContent(t, X(escaped.c_str()));
  if (!text.empty() &&
      (std::isspace(static_cast<unsigned char>(text.front())) || std::isspace(static_cast<unsigned char>(text.back()))))
    xmlNodeSetSpacePreserve(t, 1);
}

void Workbook::SetNumber(const CellRef& ref, double value) {
  xmlNode* c = impl_->EmptyCell(ref);
  if (!c) return;
  xmlNewChild(c, c->ns, X("v"), X(FormatNumber(value).c_str()));
}

void Workbook::SetDate(const CellRef& ref, double dayNumber) {
  xmlNode* c = impl_->EmptyCell(ref);
  if (!c) return;
  // A cell without the attribute has style 0. A style that already shows dates is kept with its
  // own format; another is exchanged for its date copy, since the value is a plain number and
  // 46023.5 would otherwise appear as such.
  int style = HasAttr(c, "s") ? std::atoi(Attr(c, "s").c_str()) : 0;
  SetAttr(c, "s", std::to_string(impl_->DateStyle(style)));
  xmlNewChild(c, c->ns, X("v"), X(FormatNumber(dayNumber).c_str()));
}

void Workbook::ClearCell(const CellRef& ref) {
  // Tested first because EmptyCell creates a missing cell, and clearing should not add one.
  if (impl_->CellNode(ref, false)) impl_->EmptyCell(ref);
}

CellValue Workbook::Cell(const CellRef& ref) const {
  CellValue v;
  xmlNode* c = impl_->CellNode(ref, false);
  if (!c) return v;
  const std::string t = Attr(c, "t");
  xmlNode* value = Child(c, "v");
  // Comes before the test for a value, as an inline string keeps its text in "is" and has no "v".
  // Other cells without a value give the default CellValue, the same as a cell that does not
  // exist.
  if (t == "inlineStr") {
    v.kind = CellValue::kText;
    v.text = UnescapeCellText(Impl::RunText(Child(c, "is")));
  } else if (!value) {
    return v;
  } else if (t == "s") {
    // An index beyond the table gives an empty text, still marked as text.
    size_t i = std::strtoul(Text(value).c_str(), nullptr, 10);
    v.kind = CellValue::kText;
    if (i < impl_->sharedStrings.size()) v.text = impl_->sharedStrings[i];
  } else if (t == "str") {
    v.kind = CellValue::kText;
    v.text = UnescapeCellText(Text(value));
  } else if (t == "b") {
    v.kind = CellValue::kBoolean;
    v.number = Text(value) == "1" ? 1 : 0;
  } else if (t == "e") {
    v.kind = CellValue::kError;
    v.text = Text(value);
  } else {
    std::string text = Text(value);
    v.kind = CellValue::kNumber;
    std::from_chars(text.data(), text.data() + text.size(), v.number);
    // Dates are stored as numbers, and the style is the one thing that tells them apart.
    v.date = impl_->StyleShowsDate(HasAttr(c, "s") ? std::atoi(Attr(c, "s").c_str()) : 0);
  }
  return v;
}

// Replaces the picture of that name: the old anchors and their unused image go, then the new
// image, its content type, its relationship and its anchor are added. Positions and sizes are in
// points, measured from the sheet's top left corner.
bool Workbook::PlacePicture(const std::string& name, const std::vector<unsigned char>& image, const std::string& type,
                            double left, double top, double width, double height, std::string* error) {
  const std::string drawing = impl_->DrawingPart(true);
  xmlNode* root = impl_->Root(drawing);
  if (!root) {
    if (error) *error = "the worksheet's drawing cannot be read";
    return false;
  }
  // The drawing of that name goes, with its picture when nothing else shows it.
  std::set<std::string> dropped;
  for (xmlNode* anchor : impl_->NamedAnchors(drawing, name)) {
    // The relationship id is read before the anchor is removed, because removing frees the nodes
    // that hold it.
    if (xmlNode* blip = Descendant(anchor, "blip")) dropped.insert(AttrNs(blip, "embed", kRelNs));
    Remove(anchor);
  }
  std::set<std::string> stillShown;
  // Walks what is left of the drawing with an explicit stack. It has to run after the removal, or
  // the old picture itself would count as still showing the image.
  std::vector<xmlNode*> stack{root};
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (xmlNode* c = n->children; c; c = c->next) {
      if (Is(c, "blip")) stillShown.insert(AttrNs(c, "embed", kRelNs));
      stack.push_back(c);
    }
  }
  for (const std::string& id : dropped) {
    if (id.empty() || stillShown.count(id)) continue;
    // The part's name is looked up before the relationship is taken out, since the relationship is
    // the way to it.
    std::string media = impl_->Related(drawing, id, "");
    impl_->RemoveRelationship(drawing, id);
    if (!media.empty()) impl_->RemovePart(media);
  }

  const std::string ext = Lower(type);
  // Chosen after the old image is gone, so replacing image1.gif can use that name again and
  // repeated calls do not pile up images.
  const std::string media = impl_->UnusedPart("xl/media/image", "." + ext);
  // An image is held as raw bytes, without a tree and so without Touch; Save writes it from parts.
  impl_->parts[media] = std::string(image.begin(), image.end());
  impl_->Replaced(media);
  impl_->order.push_back(media);
  impl_->AddDefaultType(ext, "image/" + ext);
  const std::string rid = impl_->AddRelationship(drawing, "image", media);

  // Drawing object ids are unsigned 32-bit numbers: the new picture takes
  // the one after the highest, or the lowest free one when that is the last.
  std::set<std::uint32_t> used;
  stack.assign(1, root);
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (xmlNode* c = n->children; c; c = c->next) {
      if (Is(c, "cNvPr")) {
        const std::string text = Attr(c, "id");
        std::uint32_t value = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) used.insert(value);
      }
      stack.push_back(c);
    }
  }
  // Adding 1 to the highest id, 4294967295, wraps to 0, which is how the full case is recognised.
  std::uint32_t id = used.empty() ? 1 : *used.rbegin() + 1;
  if (id == 0) {
    id = 1;
    // The set is sorted, so the first gap is found in one pass: with 1, 2, 5 and 4294967295 in
    // use, id climbs to 3 and stops at 5.
    for (std::uint32_t taken : used)
      if (taken == id)
        ++id;
      else if (taken > id)
        break;
  }
  // Drawings want whole EMU numbers: 72 points become 914400, and 0.5 points 6350.
  auto emu = [](double points) { return std::to_string(std::llround(points * kEmuPerPoint)); };
  // The name goes into an attribute of the XML text below, where a quote, & or < would break it.
  // The other inserted values are numbers and a made-up relationship id.
  QString escapedName = QString::fromStdString(name).toHtmlEscaped();
  const std::string x = emu(left), y = emu(top), cx = emu(width), cy = emu(height);
  // An absolute anchor is placed by coordinates and not by cells, so the picture keeps its place
  // and size when rows or columns change theirs. Position and size appear twice, in the anchor and
  // in the shape's own frame.
  const std::string fragment =
      std::string("<xdr:absoluteAnchor xmlns:xdr=\"") + kDrawingNs + "\" xmlns:a=\"" + kDrawingMainNs +
      "\" xmlns:r=\"" + kRelNs + "\"><xdr:pos x=\"" + x + "\" y=\"" + y + "\"/><xdr:ext cx=\"" + cx + "\" cy=\"" + cy +
      "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + escapedName.toStdString() +
      "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
      "r:embed=\"" +
      rid + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"" + x + "\" y=\"" + y +
      "\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
      "</xdr:absoluteAnchor>";
  DocPtr piece(
      xmlReadMemory(fragment.data(), static_cast<int>(fragment.size()), "anchor.xml", nullptr, XML_PARSE_NONET));
  if (!piece) {
    if (error) *error = "the picture's anchor cannot be made";
    return false;
  }
  // Nodes belong to their document, and piece is freed at the end of this method, so the drawing
  // gets a deep copy of its own. Reconciling then ties the copy's namespaces to declarations in
  // the drawing's tree.
  xmlNode* anchor = xmlDocCopyNode(xmlDocGetRootElement(piece.get()), root->doc, 1);
  xmlAddChild(root, anchor);
  xmlReconciliateNs(root->doc, anchor);
  impl_->Touch(drawing);
  return true;
}

std::optional<PicturePlace> Workbook::Picture(const std::string& name) const {
  const std::string drawing = impl_->DrawingPart(false);
  if (drawing.empty()) return std::nullopt;
  std::vector<xmlNode*> anchors = impl_->NamedAnchors(drawing, name);
  if (anchors.empty()) return std::nullopt;
  xmlNode* anchor = anchors.front();
  PicturePlace place;
  xmlNode* pos = Child(anchor, "pos");
  xmlNode* ext = Child(anchor, "ext");
  // A one-cell anchor has a size but no position, and a two-cell anchor has neither; both values
  // are then taken from the frame, so that they belong together.
  if (!pos || !ext) {  // cell anchors: the shape's own frame
    xmlNode* xfrm = Descendant(anchor, "xfrm");
    pos = Child(xfrm, "off");
    ext = Child(xfrm, "ext");
  }
  if (pos) {
    place.left = std::atoll(Attr(pos, "x").c_str()) / kEmuPerPoint;
    place.top = std::atoll(Attr(pos, "y").c_str()) / kEmuPerPoint;
  }
  if (ext) {
    place.width = std::atoll(Attr(ext, "cx").c_str()) / kEmuPerPoint;
    place.height = std::atoll(Attr(ext, "cy").c_str()) / kEmuPerPoint;
  }
  if (xmlNode* blip = Descendant(anchor, "blip")) {
    std::string media = impl_->Related(drawing, AttrNs(blip, "embed", kRelNs), "");
    place.contentType = impl_->ContentTypeOf(media);
    // A picture placed in this session lies in parts; one that came with the template gives its
    // inflated size from the directory, with no need to read it.
    if (auto p = impl_->parts.find(media); p != impl_->parts.end())
      place.bytes = p->second.size();
    else if (auto s = impl_->stored.find(media); s != impl_->stored.end())
      place.bytes = static_cast<std::size_t>(s->second.size);
  }
  return place;
}

int Workbook::PictureCount(const std::string& name) const {
  const std::string drawing = impl_->DrawingPart(false);
  return drawing.empty() ? 0 : static_cast<int>(impl_->NamedAnchors(drawing, name).size());
}

// Brings the package into a consistent state first, then gathers the content of all parts, and
// builds the archive last. The workbook remains usable and can be changed and saved again.
bool Workbook::Save(const std::string& path, std::string* error) {
  Impl& w = *impl_;
  // A dropped formula leaves the calculation chain naming a cell without
  // one, which spreadsheet programs report as damage; they rebuild it.
  if (w.formulaDropped) {
    // The chain's part name is read before its relationship is removed, as with the images.
    // Relationship, content type and part all go, so that nothing refers to a missing part.
    std::string chain = w.Related(w.workbookPart, "", "calcChain");
    for (xmlNode* r : Children(w.Rels(w.workbookPart, false), "Relationship"))
      if (Attr(r, "Type") == std::string(kRelTypeBase) + "calcChain")
        w.RemoveRelationship(w.workbookPart, Attr(r, "Id"));
    if (!chain.empty()) {
      w.SetOverride(chain, "");
      w.RemovePart(chain);
    }
    w.formulaDropped = false;
  }
  // The sheet's dimension covers every cell.
  if (xmlNode* dim = Child(w.Root(w.firstSheetPart), "dimension")) {
    // Rows and columns count from 1, so 0 can stand for "no cell seen yet". A sheet without cells
    // keeps the dimension it had.
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    for (xmlNode* row : Children(w.SheetData(), "row"))
      for (xmlNode* c : Children(row, "c"))
        if (auto ref = ParseCellRef(Attr(c, "r"))) {
          r1 = r1 ? std::min(r1, ref->row) : ref->row;
          c1 = c1 ? std::min(c1, ref->column) : ref->column;
          r2 = std::max(r2, ref->row);
          c2 = std::max(c2, ref->column);
        }
    if (r1) {
      // One cell is written as "B2", a larger area by its corners as "B2:D9". The sheet is marked
      // when the text differs, so that an unchanged one is still copied.
      std::string ref = CellName({r1, c1}) + (r1 == r2 && c1 == c2 ? "" : ":" + CellName({r2, c2}));
      if (Attr(dim, "ref") != ref) {
        SetAttr(dim, "ref", ref);
        w.Touch(w.firstSheetPart);
      }
    }
  }

  std::vector<std::string> names;
  // The content types go first in the archive, wherever the template had them.
  names.push_back(kContentTypesPart);
  for (const std::string& n : w.order)
    if (n != kContentTypesPart) names.push_back(n);
  // The serialised parts, kept until the archive is closed; the parts the
  // template still holds as they are come from it, compressed as stored.
  std::vector<std::string> data(names.size());
  std::vector<const Impl::Stored*> copied(names.size(), nullptr);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    // The order of the tests matters. A changed part may still have its entry in stored, and
    // testing that first would write the template's old content.
    if (w.dirty.count(n) && w.docs.count(n)) {
      xmlChar* buf = nullptr;
      int len = 0;
      xmlDocDumpMemoryEnc(w.docs[n].get(), &buf, &len, "UTF-8");
      data[i].assign(reinterpret_cast<char*>(buf), len);
      xmlFree(buf);
    } else if (auto s = w.stored.find(n); s != w.stored.end() && w.source) {
      copied[i] = &s->second;
    } else if (auto p = w.parts.find(n); p != w.parts.end()) {
      data[i] = p->second;
    }
  }
  // libzip writes the archive aside and renames it over path when closed.
  int code = 0;
  // ZIP_TRUNCATE starts from an empty archive, so no entry of an existing file at that path
  // remains.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    if (error) *error = path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // Takes the entry's compressed bytes from the template from start to end. They are read when
    // the archive is closed, so the source must still be open then.
    zip_source_t* src = copied[i] ? zip_source_zip(zip, w.source.get(), copied[i]->index, ZIP_FL_COMPRESSED, 0, -1)
                                  : zip_source_buffer(zip, data[i].data(), data[i].size(), 0);
    const zip_int64_t added = src ? zip_file_add(zip, names[i].c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (added < 0) {
      // The archive owns a source once it has been added; one that was refused has to be freed
      // here. The error text is fetched before zip_discard, which destroys the archive that holds
      // it.
      if (src) zip_source_free(src);
      if (error) *error = path + ": " + zip_strerror(zip);
      zip_discard(zip);
      return false;
    }
    // Stored as the template stores it: no inflating and deflating again.
    if (copied[i]) zip_set_file_compression(zip, static_cast<zip_uint64_t>(added), copied[i]->method, 0);
  }
  // The writing happens here, so a full disk or a folder without write access shows up at this
  // point. A failed close leaves the archive open, and it has to be discarded.
  if (zip_close(zip) != 0) {
    if (error) *error = path + ": " + zip_strerror(zip);
    zip_discard(zip);
    return false;
  }
  return true;
}

}  // namespace ticketry
