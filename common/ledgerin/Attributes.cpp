// Processing attribute values of plates, slides, samples and batches in
// the production database.

#include <cstdlib>

#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"

namespace ledgerin {

using detail::Literal;
using detail::OpenGlobal;
using detail::Statement;

namespace {

// Production puts this name in place of the &1 marker, so the statements built through it address
// this database whatever the connection's current one is.
const char* kProduction = "KIVProduction";

// The value table of a kind; null for a code without one.
const char* ValueTable(int kind) {
  // The callers turn the null into a return of 0 before they run a statement, so a new kind needs
  // its case here before values can be stored, read or deleted for it.
  switch (kind) {
    case 1:
      return "tblPlateProcessing";
    case 2:
      return "tblKIVProcessing";
    case 3:
      return "tblProbeProcessing";
    case 4:
      return "tblBatchProcessing";
    default:
      return nullptr;
  }
}

std::string Production(const std::string& sql) {
  std::string text = sql;
  FormatSQLa(text, kProduction);
  return text;
}

// A text whose integer value is not 0 names the attribute by its id.
long AttributeIdOf(const std::string& attribute) {
  // atol reads leading digits and gives 0 when there are none: "57" is taken as id 57 and skips
  // the lookup by name, while "Color" gives 0 and is looked up. A text of "0" is looked up as a
  // name too.
  return std::atol(attribute.c_str());
}

// The id of a named attribute of the state: 1 found, 0 none, -1 failure.
int FindAttribute(Statement& st, long state, const std::string& name, long& id, const char* execLabel,
                  const char* readLabel) {
  id = 0;
  if (!st.Exec(Production("SELECT AttributeID from &1.tblAttributes WHERE StateID=" + std::to_string(state) +
                          " AND Name='" + Literal(name) + "'"),
               execLabel))
    return -1;
  const int row = st.Fetch(execLabel);
  // Fetch's 0 and negative results already have the meaning promised above, so they pass straight
  // through. The cursor is still open on this path.
  if (row <= 0) return row;
  const bool ok = st.Long(1, id, readLabel);
  // The callers run their next statement on the same Statement object, so the cursor must not stay
  // open after a hit.
  st.CloseCursor();
  return ok ? 1 : -1;
}

// The count and the UPDATE in SetAttributeValue share this text, so the row that was counted is
// the row that gets changed.
std::string ObjectCondition(long objectId, const std::string& customerId, long attributeId) {
  return "WHERE NumericID = " + std::to_string(objectId) + " AND CustomerID ='" + Literal(customerId) +
         "' AND \t\tAttributeID = " + std::to_string(attributeId);
}

}  // namespace

// Resolves the attribute to an id, creating it under the state when the name is unknown, then
// updates or inserts the object's value. Returns the attribute's id, or 0 on failure; a caller can
// pass that id back as text to skip the lookup.
long SetAttributeValue(long objectId, const std::string& customerId, int kind, long stateId,
                       const std::string& attribute, const std::string& value) {
  SQLHDBC dbc = OpenGlobal();
  const char* table = ValueTable(kind);
  if (!dbc || !table) return 0;
  const char* label = "SetAttributeValue:SQLExecDirect";
  Statement st(dbc);
  long id = AttributeIdOf(attribute);
  if (id == 0) {
    const int found = FindAttribute(st, stateId, attribute, id, label, label);
    if (found < 0) return 0;
    if (found == 0) {
      // FindAttribute returns without closing the cursor when it finds no row, and st is used
      // again for the insert below.
      st.CloseCursor();
      if (!BeginTransaction()) return 0;
      // Taking the number and inserting the attribute's row share one transaction, so a failed
      // insert is rolled back together with its number.
      id = GetNextIndex(dbc, "NumAttributes", 1, kProduction);
      if (id == 0) {
        st.Show(label, SQL_ERROR);
        EndTransaction(1);
        return 0;
      }
      if (!st.Exec(Production("INSERT INTO &1.tblAttributes (AttributeID, StateID, Name, ReadOnly) VALUES (" +
                              std::to_string(id) + "," + std::to_string(stateId) + ", '" + Literal(attribute) + "',0)"),
                   label)) {
        EndTransaction(1);
        return 0;
      }
      EndTransaction(0);
    }
  }
  const std::string text = Literal(value);
  const std::string condition = ObjectCondition(objectId, customerId, id);
  const int count = NumRecords(kProduction, table, condition);
  // A count that failed says nothing about an existing row: inserting then
  // could give the object a second value.
  if (count < 0) return 0;
  // No row for this object, customer and attribute means an insert; a count of 1 or more means an
  // update in place.
  const std::string sql = count == 0
                              ? "INSERT INTO &1." + std::string(table) +
                                    " (NumericID, CustomerID, AttributeID, Value) VALUES (" + std::to_string(objectId) +
                                    ",'" + Literal(customerId) + "', " + std::to_string(id) + ",'" + text + "')"
                              : "UPDATE &1." + std::string(table) + " SET Value='" + text + "' " + condition;
  return st.Exec(Production(sql), label) ? id : 0;
}

// Returns 1 with an empty value when the attribute or its value does not exist, and 0 on failure.
// Unlike SetAttributeValue, it never creates a missing attribute.
int GetAttributeValue(long objectId, const std::string& customerId, int kind, long stateId,
                      const std::string& attribute, std::string& value) {
  value.clear();
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) {
    // The message is handed back in value itself, so a caller must check the return before using
    // the text.
    value = "<Connection Not Open>";
    return 0;
  }
  const char* table = ValueTable(kind);
  if (!table) return 0;
  const char* label = "GetAttributeValue:SQLExecDirect";
  Statement st(dbc);
  long id = AttributeIdOf(attribute);
  if (id == 0) {
    const int found = FindAttribute(st, stateId, attribute, id, label, "GetAttributeValue:SQLGetData:AttributeID");
    if (found < 0) return 0;
    if (found == 0) return 1;
    st.CloseCursor();
  }
  if (!st.Exec(
          Production("SELECT Value FROM &1." + std::string(table) + " WHERE NumericID=" + std::to_string(objectId) +
                     " AND CustomerID='" + Literal(customerId) + "' AND AttributeID=" + std::to_string(id)),
          label))
    return 0;
  const int row = st.Fetch(label);
  if (row < 0) return 0;
  if (row == 0) return 1;
  if (!st.Text(1, value, 254, "GetAttributeValue:SQLGetData:AttributeValue")) {
    // A failed read may have left part of a text behind; the caller gets an empty one instead.
    value.clear();
    return 0;
  }
  return 1;
}

// Deletes the object's values for the attributes that belong to the given state. Its values under
// other states stay, and so do the attribute definitions in tblAttributes.
int DeleteAttributeValues(long objectId, const std::string& customerId, int kind, long stateId) {
  SQLHDBC dbc = OpenGlobal();
  const char* table = ValueTable(kind);
  if (!dbc || !table) return 0;
  Statement st(dbc);
  return st.Exec(Production("DELETE FROM &1." + std::string(table) + " WHERE NumericID=" + std::to_string(objectId) +
                            " AND CustomerID='" + Literal(customerId) +
                            "' AND AttributeID IN (SELECT AttributeID FROM &1.tblAttributes WHERE StateID = " +
                            std::to_string(stateId) + ")"),
                 "DeleteAttributeValue:SQLExecDirect")
             ? 1
             : 0;
}

// Looks the name up over a connection of its own, opened from connect, not the global one. The
// result is 0 for an empty name, a failure or an unknown attribute alike, and a null stateId
// searches state 0.
long GetAttributeID(const std::string& connect, const std::string& name, const short* stateId) {
  if (name.empty()) return 0;
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) return 0;
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL("SELECT AttributeID FROM &1.tblAttributes WHERE Name = '" + Literal(name) +
                                                "' AND StateID = " + std::to_string(stateId ? *stateId : 0),
                                            kProduction);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error(rs.LastException().m_strError);
    return 0;
  }
  long id = 0;
  if (!rs.IsEOF()) {
    shared::CDBVariant v;
    // Recordset columns count from 0, whereas Statement's reads above count from 1; both mean the
    // first selected column.
    if (!rs.GetFieldValue(static_cast<short>(0), v, SQL_C_SLONG)) {
      shared::Error(rs.LastException().m_strError);
      return 0;
    }
    id = v.m_lVal;
  }
  return id;
}

}  // namespace ledgerin
