// The state tabs of an object kind and the group tabs of a state.

#include <QSignalBlocker>
#include <QTabBar>
#include <cstdlib>
#include <string>

#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "processing/Processing.h"
#include "processing/processing/AttributeGrid.h"

namespace processing {

namespace {

// Fills the &1 placeholder in the statements of both lists.
constexpr const char* kProduction = "KIVProduction";

std::string Trimmed(std::string text) {
  return shared::Trim(text);
}

// Takes tabs from the end, so the indexes of those still to be removed do not shift.
void RemoveAllTabs(QTabBar& tabs) {
  while (tabs.count() > 0) tabs.removeTab(tabs.count() - 1);
}

// Keeps the database id as the tab's data; FindStateTab searches by that id, since a tab's index
// only gives its display position.
int AddTab(QTabBar& tabs, const std::string& text, int itemData) {
  const int index = tabs.addTab(QString::fromStdString(text));
  tabs.setTabData(index, QVariant(itemData));
  return index;
}

// Reads (id, name) rows; false with the driver's text in error on a failure.
template <class Row>
bool ReadIdNameRows(const char* connect, const std::string& sql, Row row, std::string& error, bool& opened) {
  shared::CDatabase db;
  // Tells the callers which step failed: while opened is false, error stays empty and they return
  // 0 without a message box.
  opened = shared::OpenDb(db, connect ? connect : "") != 0;
  if (!opened) return false;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, sql) != 1) {
    error = rs.LastException().m_strError;
    return false;
  }
  while (!rs.IsEOF()) {
    std::string id, name;
    if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name)) {
      error = rs.LastException().m_strError;
      return false;
    }
    // Rows are handed over as they are read, so a failure further on leaves the earlier ones with
    // the caller. An id without leading digits becomes 0.
    row(std::atoi(id.c_str()), Trimmed(name));
    // A false MoveNext counts as a failure only when the recordset also holds an exception;
    // otherwise the loop condition decides whether rows remain.
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      error = rs.LastException().m_strError;
      return false;
    }
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  return true;
}

}  // namespace

// Returns the number of states, or 0 both for a failure and for a kind without states. After a
// failed read, tabs and StateNames can hold part of the list, while LastState keeps its former
// value.
int GetStateList(const char* connect, SProcessingObject& object, QTabBar& tabs) {
  // Tabs filled by the program report no selection change to their dialog.
  const QSignalBlocker quiet(&tabs);
  RemoveAllTabs(tabs);
  object.StateNames.clear();
  const std::string sql = shared::FormatSQL(
      "SELECT StateID, Name FROM &1.tblStates Where Type = " + std::to_string(object.Type) + " ORDER BY DisplayOrder",
      kProduction);
  int count = 0, last = 0;
  std::string error;
  bool opened = false;
  const bool ok = ReadIdNameRows(
      connect, sql,
      [&](int id, const std::string& name) {
        object.StateNames[id] = name;
        AddTab(tabs, name, id);
        if (count++ == 0) object.FirstState = id;
        last = id;
      },
      error, opened);
  if (!ok) {
    if (opened) shared::Error("GetStateList::" + error);
    return 0;
  }
  object.LastState = last;
  return count;
}

// An id that no tab carries gives 0, the same result as a match on the first tab.
int FindStateTab(int value, QTabBar& tabs) {
  for (int i = 0; i < tabs.count(); ++i)
    if (tabs.tabData(i).toInt() == value) return i;
  return 0;
}

int GetGroupList(const char* connect, QTabBar& tabs, int stateId) {
  const QSignalBlocker quiet(&tabs);
  RemoveAllTabs(tabs);
  const std::string sql =
      shared::FormatSQL("SELECT GroupID, Name FROM &1.tblStateGroup Where StateID = " + std::to_string(stateId) +
                            "  AND DisplayOrder < 1000 AND DisplayOrder IS NOT NULL "
                            " ORDER BY DisplayOrder",
                        kProduction);
  int count = 0;
  std::string error;
  bool opened = false;
  const bool ok = ReadIdNameRows(
      connect, sql,
      [&](int id, const std::string& name) {
        AddTab(tabs, name, id);
        ++count;
      },
      error, opened);
  if (!ok) {
    if (opened) shared::Error("GetGroupList::" + error);
    return 0;
  }
  if (count == 0) AddTab(tabs, "Default", 0);
  // The added 1 keeps 0 for failures: no groups return 1 with the Default tab in place, three
  // groups return 4.
  return count + 1;
}

namespace {

const platform::ExportRegistration kGroupListExport("processing", "GetGroupList", platform::Guarded<&GetGroupList>, 4);

}  // namespace

}  // namespace processing
