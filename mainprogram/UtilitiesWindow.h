#pragma once
// The utilities window: a child window of the main window with the current
// database and user, the change-password button, nine tabs shown by the
// user's privileges (administration, preferences, and the buttons that open
// the dialogs of other deliverables) and a Close button. It takes a frame
// slot of the main window like the library dialogs and gives it back when it
// closes.
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tessaly {

class PreferencesTab;

enum UtilitiesTab : int {
  kTabDatabases = 0,
  kTabCompanies = 1,
  kTabUsers = 2,
  kTabPrivileges = 3,
  kTabPreferences = 4,
  kTabAdmin = 5,
  kTabLaboratory = 6,
  kTabQuorvane = 7,
  kTabOrders = 8,
  kTabCount = 9,
};

class UtilitiesWindow : public QWidget {
 public:
  // Loads the window: takes a frame slot, binds the tabs, tests the user's
  // privileges and shows the current tab.
  UtilitiesWindow();
  ~UtilitiesWindow() override;

  // Shows the window (loading it the first time) restored, in front and
  // with the focus.
  static void Initialize();

  long Slot() const { return slot_; }
  QTabWidget* ssUtilities;
  QLineEdit* txtDatabase;
  QLineEdit* txtName;
  QPushButton* cmdChangePassword;
  QPushButton* cmdClose;
  PreferencesTab* Preferences() const { return prefs_; }

  // A button of tabs 5 to 8 by its control name ("cmdImport").
  QPushButton* Button(const std::string& control) const;
  // A button group by its caption ("Laboratory Management").
  QGroupBox* Group(const std::string& caption) const;
  // The container frame of a tab, enabled only while its tab is shown.
  QWidget* Container(int tab) const;
  // The captions of the tabs the user sees, in tab order.
  std::vector<std::string> VisibleTabs() const;

  void ShowTab(int tab);
  // The Close button (also the user's close of the frame).
  void CloseWindow();
  // The Databases tab's Apply for the chosen database: asks first when
  // library dialogs are open (they are closed on Yes), then makes it the
  // user's default and current database.
  void ApplyDatabaseSwitch(long databaseId);
  // Shows the change-password form modally.
  void ChangePassword();
  // Makes the database the user's default and the program's current one,
  // configures the session for it and updates the main window.
  void SetDefaultDatabase(long databaseId);
  // The main window's status bar.
  void UpdateStatus();

 private:
  // The switch to the database row picked on the Databases tab, when one is pending.
  void ApplyPendingDatabaseSwitch();
  void BuildButtons();
  void InitializeTabs();
  void TestPrivileges();
  void ConfigureAdminButtons();
  void ConfigureLaboratoryButtons();
  void TabChanged(int tab);

  QWidget* containers_[kTabCount] = {};
  std::map<std::string, QPushButton*> buttons_;
  std::map<std::string, QGroupBox*> groups_;
  PreferencesTab* prefs_ = nullptr;
  long slot_ = 0;
  int current_ = 0;
  bool guard_ = false;
  bool closing_ = false;
};

// The loaded utilities window; null when it is not loaded.
UtilitiesWindow* GetUtilitiesWindow();

}  // namespace tessaly
