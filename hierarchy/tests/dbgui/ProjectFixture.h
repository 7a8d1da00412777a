#pragma once
// The session of the store and window tests: the harness's data source as
// customer database "Cust01", user 7 with the rights a test grants, empty
// hierarchy tables, and the dialog library started as the programs start it
// (loaded by name from its file).

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/tests/support/StampWindows.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HostFrames.h"

namespace hierarchy::test {

inline constexpr int kUser = 7;

// Rows of a query as "a|b" lines joined by "\n".
std::string Sql(const std::string& sql);
long Number(const std::string& sql);

// The session as site "01" (or another id) and the given user.
void ConfigureSession(const std::string& customerId = "01", int userId = kUser);
// Grants the user exactly these of "Write Access" and "Edit Project Hierarchy".
void GrantRights(bool writeAccess, bool editHierarchy, int userId = kUser);

// A tree row with its stamp row; type and max depth as given.
void AddTree(int id, const std::string& type, const std::string& name, int shared = 0, int maxDepth = 8);
// A node row with its stamp row; the NodeLabel comes from the full label.
void AddNode(int id, int treeId, const std::string& fullLabel, const std::string& description);
void AddMembers(int nodeId, int type, const std::vector<int>& ids);
void SetPrivilege(int treeId, int userId, int privilege);

// The records as the store reads them.
SObjectTreeNode Node(int id);
SObjectTreeNode Root(int treeId);
SObjectTree Tree(int treeId);

// The barcode of an object as the site's labels carry it: prefix, type, the
// check character over the three, and the number in four characters.
std::string ExpectedBarcode(const std::string& prefix, long number, const std::string& type);

// Points the library at the dialog library it binds in the programs and
// starts it.
void StartDialogLibrary();

// The dialog library configured for the session as the main program
// configures it at logon, its windows hosted in the frames of a main window.
// The windows it opens are read back by slot and closed as a user closes
// them; any left open are closed at the end.
class DialogLibraryHost {
 public:
  DialogLibraryHost();
  ~DialogLibraryHost();
  DialogLibraryHost(const DialogLibraryHost&) = delete;
  DialogLibraryHost& operator=(const DialogLibraryHost&) = delete;

  // The window in the slot once it is shown; null (and a failure) when none
  // comes up.
  platform::ui::Dialog* Shown(int slot);
  // The caption of the window's frame.
  std::string Caption(platform::ui::Dialog& window) const;
  // The text of the window's data combo (the selected object's barcode).
  static std::string ComboText(platform::ui::Dialog& window, int id);
  // Clicks the window's close button and waits for the slot to be free.
  void CloseByButton(int slot, int closeId);
  // The slots of the windows open now.
  static std::vector<int> OpenSlots();

 private:
  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = &platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = &platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = &platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = &platform::ui::HostSetIcon;
};

// Answers the stamp windows as they come up (the program's own "Refresh
// Options..." and "Data Security Options..."): each with the button of the
// next choice (Refresh, Overwrite) or, for Closed, by Escape; each window
// shown is recorded by its kind and whether its Overwrite could be pressed.
class StampAnswers {
 public:
  explicit StampAnswers(std::vector<int> choices);
  ~StampAnswers();
  StampAnswers(const StampAnswers&) = delete;
  StampAnswers& operator=(const StampAnswers&) = delete;
  std::vector<int> kinds;
  std::vector<bool> overwriteOffered;

 private:
  void AnswerShown();
  std::vector<int> choices_;
  panelry_test::StampWindows windows_;
  QTimer timer_;
  QPointer<QWidget> answered_;
};

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace hierarchy::test
