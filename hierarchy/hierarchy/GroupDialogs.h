#pragma once
// What the windows of the library share: the Add to Group chooser, the name
// prompt, the group list, the project privilege look-up and the caption bar
// of a grid.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace platform::ui {
class CSSDBGrid;
}

namespace hierarchy {

// A grid's caption: a bar above its column headers.
void SetGridCaption(platform::ui::CSSDBGrid* grid, const char* caption);

// Which groups the chooser lists (the current user's, by name).
enum GroupKind : int { kSlideGroups = 2, kSampleGroups = 3, kGeneGroups = 5 };

struct SGroupEntry {
  int id = 0;
  std::string name;
};

// Appends the current user's groups of the kind; the number read, 0 when
// the connection or the query cannot be opened, -1 after an error while
// reading (the entries read before it stay).
int LoadGroupList(int kind, std::vector<SGroupEntry>& entries);

// Privilege codes of tblProjectPrivilege.
enum ProjectPrivilege : int { kRead = 1, kWrite = 2, kAdmin = 3, kChange = 4 };

// The user's privilege on a project: the stored code; without a row Read,
// or Write on a shared project.
int GetProjectPrivilege(int treeId, int userId);

// The name prompt (form 144).
enum : int { IDC_NAME_PROMPT = 1012, IDC_NAME_EDIT = 1000 };

class CNewNameDlg : public platform::ui::Dialog {
 public:
  explicit CNewNameDlg(QWidget* parent = nullptr);
  void SetCaption(const std::string& caption) { caption_ = caption; }
  void SetPrompt(const std::string& prompt) { prompt_ = prompt; }
  // The trimmed name once the dialog ended with OK.
  const std::string& Name() const { return name_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string caption_, prompt_, name_;
};

// The Add to Group chooser (form 135).
enum : int { IDC_GROUP_LIST = 1028, IDC_GROUP_APPLY = 1031 };

class CAddToGroupDlg : public platform::ui::Dialog {
 public:
  explicit CAddToGroupDlg(QWidget* parent = nullptr);
  void SetCaption(const std::string& caption) { caption_ = caption; }
  void SetGroupKind(int kind) { kind_ = kind; }
  // After IDOK: the chosen group's id (0 for a new group) and name.
  int GroupId() const { return groupId_; }
  const std::string& GroupName() const { return groupName_; }

 protected:
  bool OnInitDialog() override;

 private:
  void Apply();

  std::string caption_;
  int kind_ = kGeneGroups;
  int groupId_ = 0;
  std::string groupName_;
  std::vector<SGroupEntry> entries_;
};

}  // namespace hierarchy
