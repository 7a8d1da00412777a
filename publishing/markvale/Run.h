#pragma once
// The machinery under CMarkvale: the object's global values, translation
// maps and last error, and the state of one run of a control file (its
// document, the output document or text file, the stylesheet, the field
// scopes). Private to the library.

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "publishing/Markvale.h"

namespace markvale {

class CMyDbQueryResults;

using ValueMap = std::unordered_map<std::string, std::string>;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct StyleFree {
  void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocFree>;

// The library's string table.
enum StringId {
  kJobIdMissing = 1,
  kSqlError = 2,
  kQueryResultsError = 3,
  kErrorOpeningOutput = 4,
  kErrorWritingOutput = 5,
  kErrorClosingOutput = 6,
  kErrorConnecting = 7,
};
const char* LoadString(int id);

// Process-wide values of the class.
std::string& DatabaseName();
std::string& DataSourceName();
std::atomic<int>& CancelFlag();

// A database value as every output holds it: the characters XML 1.0
// cannot hold left out, in a text file as in a document. Every value that
// goes into the output document passes here as it is stored.
std::string HoldableText(const std::string& text);

// Loads an XML file without network access or entity expansion: the document,
// or null with the loader's message ("<reason>\r\nError 0x%.8X on line %d,
// position %d\r\n").
XmlDoc LoadDocument(const std::string& path, std::string& message);

// The statement's refusal (a second statement, a write, ...) once its owner
// placeholders are rewritten for the database list; empty when it may run.
std::string QueryRefusal(const std::string& databases, const std::string& statement);

// A job id as the queue stores it: a whole number in text form.
bool IsWholeNumber(const std::string& text);

// The value of a node's attribute; empty when it has none.
std::string Attribute(const xmlNode* node, const char* name);

// Every single quote doubled, nothing trimmed: a value inside a quoted literal.
std::string DoubleQuotes(const std::string& value);

// printf into a string, in the C numeric locale of every program.
template <class... Values>
std::string Format(const char* format, Values... values) {
  const int n = std::snprintf(nullptr, 0, format, values...);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, values...);
  return out;
}

struct CMarkvale::Run {
  // --- the object's, kept across runs ---
  ValueMap globals;
  std::vector<std::pair<std::string, ValueMap>> maps;
  std::string lastError;
  std::string driverText;  // of the last queue statement that failed

  // --- one run's ---
  XmlDoc controlFile;
  XmlDoc output;  // tree mode
  // Documents a later controlspec replaced: an open phase may still hold
  // elements of them, so they live until the run ends.
  std::vector<XmlDoc> replacedOutputs;
  std::unique_ptr<xsltStylesheet, StyleFree> stylesheet;
  std::string stylesheetPath;
  std::unique_ptr<std::FILE, FileClose> outputFile;  // the stream (tree mode) or the text file
  std::string outputPath;
  std::string databases;
  bool treeMode = false;
  std::string status;
  bool showWait = false;
  std::vector<ValueMap> scopes;

  // Last-error forms.
  void LogError(const std::string& text);
  void LogError(int stringId);
  void LogError(const std::string& text, int stringId);
  void LogDbError(const char* operation, int stringId, const std::string& driverText);

  std::string JobId() const;

  // The walk.
  int WalkTree(xmlNode* node, xmlNode* parent);
  int WalkChildren(xmlNode* node, xmlNode* parent);
  int ProcessNode(xmlNode* node, xmlNode* parent);

  // Substitution: the global pass, then the field pass over the current scope.
  // With sqlValues every inserted value has its single quotes doubled; with
  // fieldsNameNoFolder a field value holding "/", "\" or ".." sets *refused.
  void PerformSubstitution(const std::string& in, std::string& out, bool sqlValues = false,
                           bool* refused = nullptr);
  void PerformGlobalSubstitution(const std::string& in, std::string& out, bool sqlValues = false);

  // Runs a query of an element: refused or failed, lastError is set to
  // openMessage (with the refusal) and false comes back.
  bool OpenQuery(CMyDbQueryResults& results, const std::string& statement, const std::string& openMessage);

  // Handlers.
  int ProcessControlSpec(xmlNode* node, xmlNode* parent);
  int ProcessXlateMap(xmlNode* node);
  int ProcessDefinePhase(xmlNode* node, xmlNode* parent);
  int ProcessSingleNode(xmlNode* node, xmlNode* parent);
  int ProcessForEachResult(xmlNode* node, xmlNode* parent);
  int ProcessMultipleNodes(xmlNode* node, xmlNode* parent);
  int ProcessOpenOutput(xmlNode* node);
  int ProcessCloseOutput();
  int ProcessPrint(xmlNode* node);
  int ProcessStatusMsg(xmlNode* node);
  int ProcessApplyXSL(xmlNode* node);
  int ProcessExperimentTree(xmlNode* node, xmlNode* parent);
  int HandleTree(const std::string& name, const std::string& type, xmlNode* parent);
  int HandleBranch(const std::string& description, const std::string& label, const std::string& barcode,
                   xmlNode* parent);
  int HandleExperiment(const std::string& description, const std::string& label, const std::string& barcode,
                       xmlNode* parent);

  // Queue statements on a connection of their own, in one transaction.
  int ExecuteSQL(const std::string& statement);
  int ExpandExperiment(const std::string& jobId, int nodeId);
  int ExpandSlideGroup(const std::string& jobId, int groupId);
  int ExpandAll(const std::string& jobId);
};

}  // namespace markvale
