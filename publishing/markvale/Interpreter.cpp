// The walk of a control file and the handlers of its elements. A handler
// that reports 0 has its children walked in the enclosing context, so an
// element outside the vocabulary, and one that failed, are transparent.

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "platform/core/Paths.h"
#include "platform/core/sqlserver/SingleSelect.h"
#include "publishing/markvale/QueryResults.h"
#include "publishing/markvale/Run.h"

namespace markvale {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool NameIs(const xmlNode* node, const char* name) {
  return xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The node's name as the DOM gives it: "#text", "#comment" and so on for
// nodes that are not elements.
std::string DomName(const xmlNode* node) {
  switch (node->type) {
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
      return "#document";
    default:
      return node->name ? reinterpret_cast<const char*>(node->name) : "";
  }
}

void SetAttribute(xmlNode* element, const std::string& name, const std::string& value) {
  // A field named after a node that is not an element ("#comment") still
  // resolves as a placeholder, but is no valid attribute name.
  if (!element || xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0) return;
  const std::string held = HoldableText(value);
  xmlSetProp(element, reinterpret_cast<const xmlChar*>(name.c_str()), reinterpret_cast<const xmlChar*>(held.c_str()));
}

xmlNode* NewElement(xmlDoc* doc, const std::string& name) {
  if (!doc || xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0) return nullptr;
  return xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr);
}

void RemoveElement(xmlNode* element) {
  xmlUnlinkNode(element);
  xmlFreeNode(element);
}

// The field names of a node's child element named exactly "Fields".
std::vector<std::string> BuildFieldList(const xmlNode* node) {
  std::vector<std::string> names;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>("Fields")) != 0)
      continue;
    for (const xmlNode* field = child->children; field; field = field->next) names.push_back(Lower(DomName(field)));
    break;
  }
  return names;
}

std::string DollarsToAmpersands(std::string sql) {
  std::replace(sql.begin(), sql.end(), '$', '&');
  return sql;
}

bool NamesFolder(const std::string& value) {
  return value.find('/') != std::string::npos || value.find('\\') != std::string::npos ||
         value.find("..") != std::string::npos;
}

std::string Path(const std::string& file) { return platform::ResolvePath(file).string(); }

// libxslt's own loader, kept before SafeLoader takes its place: SafeLoader
// hands every load it lets through to it (calling xsltDocDefaultLoader
// itself would call SafeLoader again, for ever).
xsltDocLoaderFunc gLibraryLoader = nullptr;

// What the stylesheet being read or applied may load: files below this
// folder; empty while none is. The error texts libxslt gives meanwhile.
thread_local std::filesystem::path gConfinement;
thread_local std::string gXsltErrors;

void CollectXsltError(void*, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (gXsltErrors.size() < 4096) gXsltErrors += text;
}

void AddEntityKind(void* payload, void* data, const xmlChar*) {
  const auto* entity = static_cast<const xmlEntity*>(payload);
  auto* kinds = static_cast<std::pair<int, int>*>(data);
  ++(entity->etype == XML_INTERNAL_GENERAL_ENTITY || entity->etype == XML_INTERNAL_PARAMETER_ENTITY ? kinds->first
                                                                                                    : kinds->second);
}

// Whether a document read without expanding entities declares some that
// can be expanded without reading anything else: all of them internal and
// no external DTD subset.
bool HoldsOnlyInternalEntities(const xmlDoc* doc) {
  const xmlDtd* dtd = doc ? doc->intSubset : nullptr;
  if (!dtd || doc->extSubset || dtd->ExternalID || dtd->SystemID) return false;
  std::pair<int, int> kinds{0, 0};  // internal, external
  if (dtd->entities) xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), AddEntityKind, &kinds);
  if (dtd->pentities) xmlHashScan(static_cast<xmlHashTablePtr>(dtd->pentities), AddEntityKind, &kinds);
  return kinds.first > 0 && kinds.second == 0;
}

// The options a stylesheet and the documents it looks up are read again
// with when HoldsOnlyInternalEntities: those entities expanded, as
// xsltproc expands them.
constexpr int kExpandInternal = XML_PARSE_NOENT | XML_PARSE_DTDATTR;

// The local file a URI names; empty for one on the network (or of any
// scheme but file).
std::filesystem::path LocalFile(const xmlChar* uri) {
  xmlURIPtr parsed = xmlParseURI(reinterpret_cast<const char*>(uri));
  if (!parsed) return {};
  std::filesystem::path file;
  if ((!parsed->scheme || xmlStrcasecmp(reinterpret_cast<const xmlChar*>(parsed->scheme),
                                        reinterpret_cast<const xmlChar*>("file")) == 0) &&
      (!parsed->server || !*parsed->server) && parsed->path)
    file = parsed->path;
  xmlFreeURI(parsed);
  return file;
}

bool Below(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto f = std::filesystem::weakly_canonical(file, ec);
  if (ec || folder.empty()) return false;
  const auto d = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto [end, at] = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
  return end == d.end() || (std::next(end) == d.end() && end->empty());
}

// Stylesheets and what they include, import or look up with document():
// files below the confinement folder only, read without network access
// and without loading a DTD or an external entity; internal entities are
// expanded as in the stylesheet itself.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  const std::filesystem::path file = uri ? LocalFile(uri) : std::filesystem::path();
  if (file.empty() || !Below(file, gConfinement)) {
    gXsltErrors += std::string("The file ") + (uri ? reinterpret_cast<const char*>(uri) : "") +
                   " may not be read: only files below " + gConfinement.string() + " may be.\n";
    return nullptr;
  }
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID | XML_PARSE_DTDATTR);
  options |= XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = gLibraryLoader(uri, dict, options, ctxt, type);
  if (!HoldsOnlyInternalEntities(doc)) return doc;
  xmlFreeDoc(doc);
  return gLibraryLoader(uri, dict, options | kExpandInternal, ctxt, type);
}

// A transformation may read files but writes none, makes no folder and
// reaches no network.
xsltSecurityPrefsPtr TransformPrefs() {
  static xsltSecurityPrefsPtr prefs = [] {
    gLibraryLoader = xsltDocDefaultLoader;
    xsltSetLoaderFunc(SafeLoader);
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    return p;
  }();
  return prefs;
}

// Whether the code point starting at text[i] (of length n) is one XML 1.0
// can hold; C0 controls but tab, line feed and carriage return, and
// U+FFFE and U+FFFF cannot.
bool XmlCanHold(const std::string& text, std::size_t i, std::size_t& n) {
  const auto c = static_cast<unsigned char>(text[i]);
  n = 1;
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
    n = 3;
    return false;
  }
  return true;
}

}  // namespace

std::string HoldableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0, n = 1; i < text.size(); i += n)
    if (XmlCanHold(text, i, n)) out.append(text, i, n);
  return out;
}

const char* LoadString(int id) {
  switch (id) {
    case kJobIdMissing:
      return "JobID must be defined using SetGlobalInfo prior to calling AddObject";
    case kSqlError:
      return "SQL error";
    case kQueryResultsError:
      return "Error returned from DBQueryResults";
    case kErrorOpeningOutput:
      return "Error opening output file";
    case kErrorWritingOutput:
      return "Error writing to output file";
    case kErrorClosingOutput:
      return "Error closing output file";
    case kErrorConnecting:
      return "Error attempting to connect to database";
    default:
      return "";
  }
}

namespace {

XmlDoc LoadWith(const std::string& path, std::string& message, int options) {
  const std::string file = Path(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // The parser's own words for a file that is not there.
    message = "The system cannot locate the object specified.\r\nError 0x800C0006 on line 0, position 0\r\n";
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    message = "Error co-creating IXMLDOMDocument";
    return nullptr;
  }
  XmlDoc doc(xmlCtxtReadFile(ctxt, file.c_str(), nullptr,
                             options | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    std::string reason = e && e->message ? e->message : "The file could not be read.";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    char tail[96];
    std::snprintf(tail, sizeof tail, "Error 0x%.8X on line %d, position %d\r\n", e ? static_cast<unsigned>(e->code) : 0u,
                  e ? e->line : 0, e ? e->int2 : 0);
    message = reason + "\r\n" + tail;
    doc.reset();
  }
  xmlFreeParserCtxt(ctxt);
  return doc;
}

// A stylesheet as xsltproc reads it (blank text kept for xsl:text and
// xml:space), its internal entities expanded when it declares no other.
XmlDoc LoadStylesheet(const std::string& path, std::string& message) {
  XmlDoc doc = LoadWith(path, message, 0);
  if (doc && HoldsOnlyInternalEntities(doc.get())) doc = LoadWith(path, message, kExpandInternal);
  return doc;
}

}  // namespace

// Blank text between elements is dropped, as the DOM drops it by default.
XmlDoc LoadDocument(const std::string& path, std::string& message) {
  return LoadWith(path, message, XML_PARSE_NOBLANKS);
}

std::string QueryRefusal(const std::string& databases, const std::string& statement) {
  return platform::sqlserver::StoredSelectRefusal(shared::FormatSQL(statement, databases));
}

std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return "";
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string DoubleQuotes(const std::string& value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

bool IsWholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && p == end;
}

// --- last error ---

void CMarkvale::Run::LogError(const std::string& text) { lastError = text.substr(0, 4095); }

void CMarkvale::Run::LogError(int stringId) { lastError = LoadString(stringId); }

void CMarkvale::Run::LogError(const std::string& text, int stringId) {
  const std::string resource = LoadString(stringId);
  lastError = resource.empty() ? text : text + ", " + resource;
}

void CMarkvale::Run::LogDbError(const char* operation, int stringId, const std::string& driverText) {
  std::string text;
  if (operation && *operation) text = std::string("[") + operation + "] ";
  if (stringId) text += std::string(LoadString(stringId)) + " ";
  lastError = text + driverText;
}

std::string CMarkvale::Run::JobId() const {
  auto it = globals.find("jobid");
  return it == globals.end() ? "" : it->second;
}

// --- walk ---

int CMarkvale::Run::WalkTree(xmlNode* node, xmlNode* parent) {
  if (ProcessNode(node, parent)) return 1;
  // Entity references and the document type hold no elements of the file itself.
  if (node->type == XML_ENTITY_REF_NODE || node->type == XML_DTD_NODE) return 0;
  return WalkChildren(node, parent);
}

int CMarkvale::Run::WalkChildren(xmlNode* node, xmlNode* parent) {
  int result = 1;
  for (xmlNode* child = node->children; child; child = child->next) {
    if (CancelFlag()) return 0;
    if (!WalkTree(child, parent)) result = 0;
  }
  return result;
}

int CMarkvale::Run::ProcessNode(xmlNode* node, xmlNode* parent) {
  if (node->type != XML_ELEMENT_NODE) return 0;
  if (NameIs(node, "controlspec")) return ProcessControlSpec(node, parent);
  if (NameIs(node, "xlatemap")) return ProcessXlateMap(node);
  if (NameIs(node, "definephase")) return ProcessDefinePhase(node, parent);
  if (NameIs(node, "singlenode")) return ProcessSingleNode(node, parent);
  if (NameIs(node, "foreachresult")) return ProcessForEachResult(node, parent);
  if (NameIs(node, "multiplenodes")) return ProcessMultipleNodes(node, parent);
  if (NameIs(node, "fields")) return 1;
  if (NameIs(node, "openoutput")) return ProcessOpenOutput(node);
  if (NameIs(node, "closeoutput")) return ProcessCloseOutput();
  if (NameIs(node, "print")) return ProcessPrint(node);
  if (NameIs(node, "statusmsg")) return ProcessStatusMsg(node);
  if (NameIs(node, "applyxsl")) return ProcessApplyXSL(node);
  if (NameIs(node, "experimenttree")) return ProcessExperimentTree(node, parent);
  return 0;
}

// --- substitution ---

namespace {

// One pass over text with one value map; see the two-pass rule above.
// mapsByCase: map names compared without regard to case.
void SubstitutePass(std::string& text, const ValueMap& values,
                    const std::vector<std::pair<std::string, ValueMap>>& maps, bool mapsByCase, bool sqlValues,
                    bool* folderValue, std::string& lastError) {
  std::size_t scan = 0;
  while (scan <= text.size()) {
    const std::size_t open = text.find('[', scan);
    if (open == std::string::npos) return;
    const std::size_t close = text.find(']', open);
    if (close == std::string::npos) return;
    std::string inner = text.substr(open + 1, close - open - 1);
    std::string valueName = inner;
    const ValueMap* map = nullptr;
    std::string mapName;
    if (const auto colon = inner.find(':'); colon != std::string::npos) {
      valueName = inner.substr(0, colon);
      mapName = inner.substr(colon + 1);
      for (const auto& [name, entries] : maps) {
        if (mapsByCase ? Lower(name) == Lower(mapName) : name == mapName) {
          map = &entries;
          break;
        }
      }
      if (!map) lastError = "Unable to locate map named " + mapName + " for field " + valueName;
    }
    const auto found = values.find(Lower(valueName));
    if (found == values.end()) {
      scan = close + 1;
      continue;
    }
    std::string value = found->second;
    if (map) {
      const std::string lower = Lower(value);
      if (auto t = map->find(lower); t != map->end()) {
        value = t->second;
      } else {
        lastError = "Unable to locate value for " + valueName + ":" + mapName + " value " + lower;
        value = lower;
      }
    }
    if (folderValue && NamesFolder(value)) *folderValue = true;
    if (sqlValues) value = DoubleQuotes(value);
    text.replace(open, close - open + 1, value);
    scan = open + value.size();
  }
}

}  // namespace

void CMarkvale::Run::PerformGlobalSubstitution(const std::string& in, std::string& out, bool sqlValues) {
  out = in;
  SubstitutePass(out, globals, maps, true, sqlValues, nullptr, lastError);
}

void CMarkvale::Run::PerformSubstitution(const std::string& in, std::string& out, bool sqlValues, bool* refused) {
  PerformGlobalSubstitution(in, out, sqlValues);
  if (!scopes.empty()) SubstitutePass(out, scopes.back(), maps, false, sqlValues, refused, lastError);
}

bool CMarkvale::Run::OpenQuery(CMyDbQueryResults& results, const std::string& statement,
                               const std::string& openMessage) {
  if (const std::string refusal = QueryRefusal(databases, statement); !refusal.empty()) {
    LogError(openMessage + ": the query is refused: " + refusal);
    return false;
  }
  if (results.Open(databases, statement)) return true;
  LogError(openMessage);
  return false;
}

// --- handlers ---

int CMarkvale::Run::ProcessControlSpec(xmlNode* node, xmlNode* /*parent*/) {
  const std::string list = Attribute(node, "databases");
  const std::string xsl = Attribute(node, "xsl");
  globals["database"] = DatabaseName();
  PerformSubstitution(list, databases);
  treeMode = xsl == "TRUE";
  if (treeMode) {
    if (output) replacedOutputs.push_back(std::move(output));
    output.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!output) {
      LogError("Error creating new XML tree");
      return 0;
    }
  }
  scopes.emplace_back();
  WalkChildren(node, nullptr);
  scopes.pop_back();
  return 1;
}

int CMarkvale::Run::ProcessXlateMap(xmlNode* node) {
  const std::string name = Attribute(node, "name");
  ValueMap entries;
  for (const xmlNode* child = node->children; child; child = child->next) {
    // Comments and text between the entries give none.
    if (child->type != XML_ELEMENT_NODE) continue;
    entries[Lower(Attribute(child, "in"))] = Attribute(child, "out");
  }
  maps.emplace_back(name, std::move(entries));
  return 1;
}

int CMarkvale::Run::ProcessDefinePhase(xmlNode* node, xmlNode* /*parent*/) {
  const std::string name = Attribute(node, "name");
  xmlNode* phase = nullptr;
  if (treeMode) {
    // A document has one document element: a phase inside another cannot
    // become it.
    phase = xmlDocGetRootElement(output.get()) ? nullptr : NewElement(output.get(), name);
    if (!phase) {
      LogError("Error creating DefinePhase node in new XML tree");
      return 0;
    }
    xmlDocSetRootElement(output.get(), phase);
  }
  scopes.emplace_back();
  WalkChildren(node, phase);
  scopes.pop_back();
  if (treeMode) {
    RemoveElement(phase);
    stylesheet.reset();
    stylesheetPath.clear();
  }
  return 1;
}

namespace {

// The scope of one row: each field from its column, in field order.
ValueMap RowScope(const std::vector<std::string>& fields, const CMyDbQueryResults& results, int row) {
  ValueMap scope;
  for (std::size_t f = 0; f < fields.size(); ++f) scope[fields[f]] = results.Get(row, static_cast<int>(f));
  return scope;
}

void SetFieldAttributes(xmlNode* element, const std::vector<std::string>& fields, const ValueMap& scope) {
  for (const std::string& field : fields)
    if (auto it = scope.find(field); it != scope.end() && !it->second.empty()) SetAttribute(element, field, it->second);
}

}  // namespace

int CMarkvale::Run::ProcessSingleNode(xmlNode* node, xmlNode* parent) {
  const std::string name = Attribute(node, "name");
  const std::vector<std::string> fields = BuildFieldList(node);
  std::string sql;
  PerformSubstitution(DollarsToAmpersands(Attribute(node, "sql")), sql, true);
  xmlNode* element = nullptr;
  if (treeMode) {
    element = parent ? NewElement(output.get(), name) : nullptr;
    if (!element) {
      LogError("Error creating SingleNode node in new XML tree");
      return 0;
    }
    xmlAddChild(parent, element);
  }
  CMyDbQueryResults results;
  if (!OpenQuery(results, sql, "Error calling MyDbQueryResults.Open in ProcessSingleNode")) return 0;
  ValueMap scope;
  if (results.NumRows() > 0) {
    scope = RowScope(fields, results, 0);
  } else {
    for (const std::string& field : fields) scope[field] = "";
  }
  if (element) SetFieldAttributes(element, fields, scope);
  results.Close();
  scopes.push_back(std::move(scope));
  WalkChildren(node, element);
  scopes.pop_back();
  return 1;
}

int CMarkvale::Run::ProcessForEachResult(xmlNode* node, xmlNode* parent) {
  const std::string name = Attribute(node, "name");
  const std::vector<std::string> fields = BuildFieldList(node);
  std::string sql;
  PerformSubstitution(DollarsToAmpersands(Attribute(node, "sql")), sql, true);
  CMyDbQueryResults results;
  if (!OpenQuery(results, sql, "Error calling MyDbQueryResults.Open in ProcessForEachResult")) return 0;
  const int rows = results.NumRows();
  for (int row = 0; row < rows; ++row) {
    xmlNode* element = nullptr;
    if (treeMode) {
      element = parent ? NewElement(output.get(), name) : nullptr;
      if (!element) {
        LogError("Error creating ForEachResult node in new XML tree");
        return 0;
      }
      xmlAddChild(parent, element);
    }
    ValueMap scope = RowScope(fields, results, row);
    if (element) SetFieldAttributes(element, fields, scope);
    scope["numitems"] = std::to_string(rows);
    scope["curitem"] = std::to_string(row + 1);
    scopes.push_back(std::move(scope));
    const int childResult = WalkChildren(node, element);
    if (element) RemoveElement(element);
    scopes.pop_back();
    if (!childResult) break;
  }
  return 1;
}

int CMarkvale::Run::ProcessMultipleNodes(xmlNode* node, xmlNode* parent) {
  const std::string name = Attribute(node, "name");
  const std::vector<std::string> fields = BuildFieldList(node);
  std::string sql;
  PerformSubstitution(DollarsToAmpersands(Attribute(node, "sql")), sql, true);
  CMyDbQueryResults results;
  if (!OpenQuery(results, sql, "Error calling MyDbQueryResults.Open in ProcessMultipleNodes")) return 0;
  const int rows = results.NumRows();
  for (int row = 0; row < rows; ++row) {
    xmlNode* element = nullptr;
    ValueMap scope = RowScope(fields, results, row);
    if (treeMode) {
      element = parent ? NewElement(output.get(), name) : nullptr;
      if (!element) {
        LogError("Error creating MultipleNode node in new XML tree");
        return 0;
      }
      SetFieldAttributes(element, fields, scope);
      xmlAddChild(parent, element);
    }
    scope["numitems"] = std::to_string(rows);
    scope["curitem"] = std::to_string(row + 1);
    scopes.push_back(std::move(scope));
    WalkChildren(node, element);
    scopes.pop_back();
  }
  return 1;
}

int CMarkvale::Run::ProcessOpenOutput(xmlNode* node) {
  if (outputFile) {
    LogError("Stream already open - close first");
    return 0;
  }
  bool folderValue = false;
  std::string path;
  PerformSubstitution(Attribute(node, "name"), path, false, &folderValue);
  if (folderValue) {
    // A value from the database may name a file, never a folder.
    LogError(path + ", " + LoadString(kErrorOpeningOutput) + ": a field value may not name a folder");
    throw -1;
  }
  // The stream and the text file alike: created or replaced, read and write.
  outputFile.reset(std::fopen(Path(path).c_str(), "w+b"));
  if (!outputFile) {
    LogError(path, kErrorOpeningOutput);
    throw -1;
  }
  outputPath = path;
  return 1;
}

int CMarkvale::Run::ProcessCloseOutput() {
  if (!outputFile) return 1;
  std::FILE* file = outputFile.release();
  const bool closed = std::fclose(file) == 0;
  if (!closed && !treeMode) {
    LogError(outputPath, kErrorClosingOutput);
    throw -1;
  }
  return 1;
}

int CMarkvale::Run::ProcessPrint(xmlNode* node) {
  if (treeMode) return 1;
  std::string text;
  PerformSubstitution(Attribute(node, "text"), text);
  text = HoldableText(text);
  std::string written;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'n')) {
      written += text[i + 1] == 't' ? "\t" : "\r\n";
      ++i;
    } else if (text[i] == '\n') {
      written += "\r\n";
    } else {
      written += text[i];
    }
  }
  // Without an open file there is nowhere to write: nothing is written.
  if (!outputFile) return 1;
  if (std::fwrite(written.data(), 1, written.size(), outputFile.get()) != written.size()) {
    LogError(outputPath, kErrorWritingOutput);
    throw -1;
  }
  return 1;
}

int CMarkvale::Run::ProcessStatusMsg(xmlNode* node) {
  PerformSubstitution(Attribute(node, "text"), status);
  if (showWait) pausewin::SetPausewinMessage(status.c_str());
  return 1;
}

namespace {

// The confinement and the collection of libxslt's errors for as long as a
// stylesheet is read or applied.
struct XsltScope {
  explicit XsltScope(const std::string& folder) : savedError(xsltGenericError), savedContext(xsltGenericErrorContext) {
    gConfinement = folder;
    gXsltErrors.clear();
    xsltSetGenericErrorFunc(nullptr, CollectXsltError);
  }
  ~XsltScope() {
    xsltSetGenericErrorFunc(savedContext, savedError);
    gConfinement.clear();
  }
  // What libxslt said, on one line; fallback when it said nothing.
  static std::string Errors(const char* fallback) {
    std::string text = gXsltErrors.empty() ? fallback : gXsltErrors;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  }
  xmlGenericErrorFunc savedError;
  void* savedContext;
};

}  // namespace

int CMarkvale::Run::ProcessApplyXSL(xmlNode* node) {
  if (!treeMode) return 1;
  const std::string folder = CMarkvale::m_sBaseFilePath + "XML\\";
  const std::string path = folder + Attribute(node, "name");
  TransformPrefs();
  XsltScope scope(Path(folder));
  // An output that cannot be made aborts as an output that cannot be
  // written does: never an empty file for a finished run.
  auto fail = [&](const std::string& text) {
    LogError(text);
    if (outputFile) throw -1;
    return 0;
  };
  if (path != stylesheetPath || !stylesheet) {
    stylesheet.reset();
    stylesheetPath.clear();
    std::string message;
    XmlDoc doc = LoadStylesheet(path, message);
    if (!doc) return fail(message);
    stylesheet.reset(xsltParseStylesheetDoc(doc.get()));
    if (!stylesheet) return fail("The stylesheet " + path + " could not be read: " + XsltScope::Errors("") + "\r\n");
    doc.release();  // the stylesheet owns it now
    stylesheetPath = path;
  }
  if (!outputFile || !output) return 1;
  xsltTransformContextPtr ctxt = xsltNewTransformContext(stylesheet.get(), output.get());
  if (!ctxt) return fail(outputPath + ", " + LoadString(kErrorWritingOutput) + ": no memory for the transformation");
  xsltSetCtxtSecurityPrefs(TransformPrefs(), ctxt);
  xsltSetTransformErrorFunc(ctxt, nullptr, CollectXsltError);
  XmlDoc result(xsltApplyStylesheetUser(stylesheet.get(), output.get(), nullptr, nullptr, nullptr, ctxt));
  const bool transformed = result && ctxt->state != XSLT_STATE_ERROR && ctxt->state != XSLT_STATE_STOPPED;
  xsltFreeTransformContext(ctxt);
  if (!transformed)
    return fail(outputPath + ", " + LoadString(kErrorWritingOutput) + ": the stylesheet " + path +
                " gave no output: " + XsltScope::Errors("the transformation failed"));
  if (xsltSaveResultToFile(outputFile.get(), result.get(), stylesheet.get()) < 0 ||
      std::fflush(outputFile.get()) != 0 || std::ferror(outputFile.get()))
    return fail(outputPath + ", " + LoadString(kErrorWritingOutput));
  return 1;
}

}  // namespace markvale
