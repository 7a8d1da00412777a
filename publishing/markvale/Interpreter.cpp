// The walk of a control file and the handlers of its elements. A handler
// that reports 0 has its children walked in the enclosing context, so an
// element outside the vocabulary, and one that failed, are transparent.

#include <libxml/parser.h>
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
  xmlSetProp(element, reinterpret_cast<const xmlChar*>(name.c_str()), reinterpret_cast<const xmlChar*>(value.c_str()));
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

// Stylesheets and what they include are read without network access and
// without loading or expanding entities; document() likewise.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID);
  options |= XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return xsltDocDefaultLoader(uri, dict, options, ctxt, type);
}

void SilentXsltError(void*, const char*, ...) {}

// A transformation may read files but writes none, makes no folder and
// reaches no network.
xsltSecurityPrefsPtr TransformPrefs() {
  static xsltSecurityPrefsPtr prefs = [] {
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

std::string Path(const std::string& file) { return platform::ResolvePath(file).string(); }

}  // namespace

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

XmlDoc LoadDocument(const std::string& path, std::string& message) {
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
  // Blank text between elements is dropped, as the DOM drops it by default.
  XmlDoc doc(xmlCtxtReadFile(ctxt, file.c_str(), nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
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
    phase = NewElement(output.get(), name);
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

int CMarkvale::Run::ProcessApplyXSL(xmlNode* node) {
  if (!treeMode) return 1;
  const std::string path = CMarkvale::m_sBaseFilePath + "XML\\" + Attribute(node, "name");
  if (path != stylesheetPath || !stylesheet) {
    TransformPrefs();
    std::string message;
    XmlDoc doc = LoadDocument(path, message);
    if (!doc) {
      LogError(message);
      return 0;
    }
    stylesheet.reset(xsltParseStylesheetDoc(doc.get()));
    if (!stylesheet) {
      LogError("The stylesheet " + path + " could not be read.\r\n");
      return 0;
    }
    doc.release();  // the stylesheet owns it now
    stylesheetPath = path;
  }
  if (!outputFile || !output) return 1;
  xsltTransformContextPtr ctxt = xsltNewTransformContext(stylesheet.get(), output.get());
  if (!ctxt) return 1;
  xsltSetCtxtSecurityPrefs(TransformPrefs(), ctxt);
  xsltSetTransformErrorFunc(ctxt, nullptr, SilentXsltError);
  XmlDoc result(xsltApplyStylesheetUser(stylesheet.get(), output.get(), nullptr, nullptr, nullptr, ctxt));
  xsltFreeTransformContext(ctxt);
  // The transformation's own outcome is not looked at; what it gave is written.
  if (result) xsltSaveResultToFile(outputFile.get(), result.get(), stylesheet.get());
  std::fflush(outputFile.get());
  return 1;
}

}  // namespace markvale
