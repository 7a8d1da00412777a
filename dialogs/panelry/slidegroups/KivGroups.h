#pragma once
// The modeless slide groups dialog of slot 5: private and public named
// groups of slides in an order of their own, with the time-series flag and
// each member's interval, unit and time; it opens the series and the
// combination of the shown group.
#include <memory>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"

class QMenu;

namespace panelry {

// Control ids of the slide groups dialog.
enum : int {
  IDC_KIVGROUPS_REMOVE = 4,
  IDC_KIVGROUPS_ADD = 5,
  IDC_KIVGROUPS_NEW = 1002,
  IDC_KIVGROUPS_DELETE = 1003,
  IDC_KIVGROUPS_COPY = 1029,
  IDC_KIVGROUPS_AVAILABLE = 1049,
  IDC_KIVGROUPS_MEMBERS = 1050,
  IDC_KIVGROUPS_FIND = 1051,
  IDC_KIVGROUPS_SERIESDIALOG = 1052,
  IDC_KIVGROUPS_UP = 1053,
  IDC_KIVGROUPS_DOWN = 1054,
  IDC_KIVGROUPS_GROUP = 1056,
  IDC_KIVGROUPS_COUNT = 1057,
  IDC_KIVGROUPS_CLOSE = 1058,
  IDC_KIVGROUPS_APPLY = 1059,
  IDC_KIVGROUPS_SERIES = 1060,
  IDC_KIVGROUPS_NOTES = 1061,
  IDC_KIVGROUPS_VIEW = 1062,
  IDC_KIVGROUPS_SHARE = 1063,
  IDC_KIVGROUPS_COMBINATION = 1065,
  IDC_KIVGROUPS_NAME = 1116,
};

// Columns of the member list after the eight slide columns.
enum : int {
  kKivGroupIntervalColumn = 8,
  kKivGroupUnitsColumn = 9,
  kKivGroupTimeColumn = 10,
};

class CKivGroupsDlg : public hostrel::CBaseDlg {
 public:
  CKivGroupsDlg(const std::string& selection, QWidget* frameWindow, long frameId);
  ~CKivGroupsDlg() override;

  void ResetSelector(const std::string& selection) override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // The commands, as their controls run them; Apply answers 1 when the
  // dialog may go on.
  void New();
  void Copy();
  int Apply();
  void Delete();
  void Add();
  void Remove();
  void Move(bool up);
  void FindKivs();
  void OnSeriesCheck();
  void OpenSeries();
  void OpenCombination();
  void OnSelectGroup();
  void OnSelectView();
  void Close();
  // The right-button menu of the member list or of the available list;
  // untitled, the plain titles it has elsewhere in the dialog.
  void BuildGridMenu(QMenu& menu, bool members, bool titled = true);

  const std::string& GroupId() const { return groupId_; }
  const std::string& StoredName() const { return storedName_; }
  bool IsModified() const { return modified_ != 0; }
  bool MembersChanged() const { return membersChanged_; }
  int View() const { return view_; }
  bool EditAllowed() const;
  hostrel::CDBQueryResults& Available() { return *available_; }
  hostrel::CDBQueryResults& Groups() { return *groups_; }
  hostrel::CSSDBGrid* Grid(int id) const;
  hostrel::CSSDBCombo* Combo(int id) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { Close(); }
  void contextMenuEvent(QContextMenuEvent* event) override;
  void PostNcDestroy() override;

 private:
  void LoadGroupList();
  void SelectListedGroup();
  void ShowGroup(bool withMembers = true);
  void LoadMembers();
  void SetControlStates();
  int LeaveGroup();
  int CheckName();
  int Save();
  bool WriteDetails(shared::CDatabase& db, const std::string& groupId, std::string& error);
  bool CreateCopy(const std::string& name, long& id);
  std::string ViewCondition() const;

  long frameId_;
  std::unique_ptr<hostrel::CDBQueryResults> available_, groups_;
  std::string groupId_, storedName_, userId_;
  int series_ = 0, storedSeries_ = 0;
  ledgerin::CTimestamp stamp_;
  int modified_ = 0;
  bool membersChanged_ = false;
  bool mayWrite_ = false;
  bool copyMode_ = false;
  int view_ = 0;
  int loading_ = 0;
  // 1 when the last list menu or double click was on the member list, 0 on
  // the available list.
  int popupList_ = 0;
};

// The factory of the launch table's row for slot 5.
hostrel::CBaseDlg* CreateKivGroupsDialog(QWidget* frameWindow, long frameId, const std::string& selection);
// The slide groups dialog (slot 5) on the group, or the open one handed it; 1.
int LaunchKivGroupsDialog(const std::string& selection);

}  // namespace panelry
