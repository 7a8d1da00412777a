#pragma once
// The lab-processing library's exported functions and classes (module
// "processing"): production-tracking records, states and attributes, the
// processing dialogs, batch processing, grading and production issues.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"

class QTabBar;

namespace processing {

// --- Production-tracking records ---

// Object kinds of production tracking.
enum ObjectKind : int { kPlate = 1, kSlide = 2, kSample = 3, kBatch = 4 };

// One object's production-tracking row ("tbl" + type name + "ProdInfo" of
// KIVProduction) as callers keep it by value. The key is Type, NumericID and
// CustomerID; integers whose column can be NULL read and write 0 as none.
struct SProcessingObject {
  std::int32_t FirstState = 0;  // set by the state-list loader
  std::int32_t CurGroupID = 0;
  std::int32_t CurState = 0;
  std::int32_t LastState = 0;  // set by the state-list loader
  std::int32_t Location = 0;
  std::int32_t Type = 0;
  std::int32_t NumericID = 0;
  std::int32_t RecState = 0;
  std::int32_t ReqState = 0;
  std::int32_t Priority = 0;  // read only
  std::int32_t SequenceID = 0;
  std::int32_t TransferID = 0;
  std::int32_t Quality = 0;
  std::int32_t UsageCount = 0;
  std::int32_t QueueState = 0;
  std::string Barcode;
  std::string Complete;      // "MM/DD/YYYY", empty for none
  std::string DatabaseName;  // customer database list of the object table
  std::string CustomerID;
  std::string Deadline;  // "MM/DD/YYYY", empty for none
  std::string Name;
  std::string Notes;
  std::string Received;  // "MM/DD/YYYY", empty for none
  std::int32_t Done = 0;
  std::string Reserved;
  std::map<std::int32_t, std::string> StateNames;  // the kind's states, by id

  // "Plate", "KIV", "Probe", "Batch" for kinds 1 to 4, else empty.
  std::string GetTypeName() const;
  // The name stored for the state, or the empty text.
  std::string GetStateName(std::int32_t stateId) const;
};

// "tbl" + the kind's type name, or the empty text for another kind.
std::string GetTypeTable(int kind);

// What an attribute grid's F3 and F5 keys work from.
struct SKeyInfo {
  std::string UserName;               // "login (full name)", or the login alone
  std::string CurDate;                // the text F3 last produced
  std::vector<std::string> Template;  // cached template values, one per grid row
};
// The instance of the dialog library's slide processing page.
extern SKeyInfo g_KivKeyInfo;

// Reads the object's tracking row; 1 when it exists. Without a row the
// members read from it are cleared (key, DatabaseName, FirstState,
// LastState, Reserved and StateNames stay) and 0 is returned; a missing key
// warns and leaves the record untouched.
int GetObjectInfo(const char* connect, SProcessingObject& object);
// Inserts the object's tracking row on the caller's connection (inside its
// transaction, if any); 1, or 0 with the reason in error. Shows nothing.
long InsertProdDBObj(shared::CDatabase& db, SProcessingObject& object, std::string& error);
// Writes the record back (and, for plates and samples, the object row's
// GenerationDate and RecvDate) in one transaction; 1, also when the object
// has no tracking row.
int UpdateObjectInfo(const char* connect, SProcessingObject& object);
// Removes the object's attribute values, then its tracking row, on the
// caller's connection; 1, or 0. Shows nothing.
long DeleteProdDBObj(shared::CDatabase& db, const char* customerId, int kind, int numericId);
// The lead days of the kind's state, with deadline set to the base date
// ("MM/DD/YYYY"; empty: the server's current date) plus that many days;
// -1 with deadline empty when the state has no lead time or on a failure.
long GetObjectLeadTime(const char* connect, int kind, int stateId, const char* baseDate, std::string& deadline);

// The library's help file: the installation's directory followed by
// "\Arrabel.hlp" (empty when the directory is not known).
std::string HelpFile();
// Shows a topic of the help file. The default opens the topic's page beside
// the help file (the file name without ".hlp", then "/<topic>.html") when it
// exists; a program or a test may install its own viewer.
using HelpViewer = void (*)(const std::string& helpFile, int topic);
HelpViewer SetHelpViewer(HelpViewer viewer);
void ShowHelpTopic(int topic);

// --- Production issues ---

// --- Attribute formulas ---
//
// A Compute attribute's Data is a formula in the expression syntax of Tcl's
// "expr"; an attribute of the same grid is referred to by its name in
// brackets ("[Spot Count] * 2"), found without regard to case, the upper row
// first. Formulas run in one restricted interpreter of the process, made on
// first use: it offers the expression language and its functions only, so
// every bracketed word reaches the attribute look-up, and a value is taken as
// one operand, never read again as formula text. User-interface thread only.

// The rows a formula's references are looked up in, from the top.
class FormulaRows {
 public:
  virtual ~FormulaRows() = default;
  virtual long RowCount() const = 0;
  virtual std::string RowName(long row) const = 0;
  virtual std::string RowValue(long row) const = 0;
};

// Evaluates the formula over the rows (null: no rows to read). 0 with the
// result's text in result, or 1 with the interpreter's error text.
int EvaluateFormula(const std::string& formula, const FormulaRows* rows, std::string& result);

// F3 on a Compute row of an attribute grid: evaluates the row's Data over the
// grid's names and values and puts the result into the row's value cell; on
// an error shows "Attribute: ", "Formula: " and "Error: " lines (caption
// "Processing") and leaves the cell alone. 1 when the value was set, else 0.
int EvaluateComputeRow(hostrel::CSSDBGrid& grid, long row);

// --- Attribute grid ---

// --- Batch validation, visual grading and QC approval ---

// --- Plate quantitation jobs ---

}  // namespace processing
