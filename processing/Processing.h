#pragma once
// The lab-processing library's exported functions and classes (module
// "processing"): production-tracking records, states and attributes, the
// processing dialogs, batch processing, grading and production issues.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/Shared.h"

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
// Shows a topic of the help file through the platform's help viewer
// (platform/ui/Help.h).
void ShowHelpTopic(int topic);

// --- Production issues ---

// The object whose production issues are shown or asked about; callers fill
// it from the object's SProcessingObject.
struct SIssueObject {
  std::int32_t Type = 0;  // object kind 1 to 4
  std::int32_t NumericID = 0;
  std::int32_t CurState = 0;
  std::string TypeName;  // "Plate", "KIV", "Probe" or "Batch": the object field's label
  std::string CustomerID;
  std::string Barcode;
};

// IssueDialogEx flags.
enum IssueFlags : int { kIssueAdd = 0x1, kIssueEdit = 0x10, kIssueView = 0x100 };

// The modal Issue Tracking dialog with Add, Edit and View allowed; 1.
int IssueDialog(SIssueObject* object);
// The same with the permissions of flags (kIssueAdd, kIssueEdit,
// kIssueView); the issue administrator has them all whatever the flags. 1.
int IssueDialogEx(SIssueObject* object, int flags);
// True while the object has an open issue, whose id is then recorded in the
// object's tracking row.
bool IsObjectOnHold(const SIssueObject* object);

// --- Attribute formulas ---

// --- Attribute grid ---

// --- Batch validation, visual grading and QC approval ---

// --- Plate quantitation jobs ---

}  // namespace processing
