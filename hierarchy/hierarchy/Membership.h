#pragma once
// The project membership dialog (form 168): who belongs to one project
// hierarchy with which privilege, and whether it is shared with everyone.

#include <set>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

namespace hierarchy {

enum : int {
  IDC_MEMBERSHIP_PANEL = 1073,
  IDC_MEMBERSHIP_PROJECT = 1026,
  IDC_MEMBERSHIP_USERS = 1049,
  IDC_MEMBERSHIP_ADD = 5,
  IDC_MEMBERSHIP_REMOVE = 4,
  IDC_MEMBERSHIP_MEMBERS = 1050,
  IDC_MEMBERSHIP_CLOSE = 2,
  IDC_MEMBERSHIP_APPLY = 1003,
};

inline constexpr const char* kMembershipCaption = "Project Membership";

class ProjectMembershipDlg : public platform::ui::Dialog {
 public:
  explicit ProjectMembershipDlg(QWidget* parent = nullptr);
  void SetProject(const std::string& name, int treeId);

  bool IsReadOnly() const { return readOnly_; }
  bool IsModified() const { return modified_; }
  hostrel::CSSDBGrid* Users() const;
  hostrel::CSSDBGrid* MembersGrid() const;
  // As a click on a row of the members grid: whether its privilege may change.
  void MemberRowClicked(long row);
  // 1 saved (or nothing to save), 0 refused or failed.
  int Apply();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void FillUsers();
  void FillMembers();
  void AddUsers();
  void RemoveMembers();
  void SetModified(bool modified);
  void CloseDialog();

  std::string name_;
  int treeId_ = 0;
  std::string connect_, databases_;
  bool readOnly_ = false;
  bool modified_ = false;
  std::set<int> listable_;  // the users this dialog can list: its saves touch only theirs
};

}  // namespace hierarchy
