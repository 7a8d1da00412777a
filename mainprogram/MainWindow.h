#pragma once
// The main window: a multiple-document window hosting the library dialogs
// and the utilities window, with the list bar of object and tool items on
// the left, the status bar, the menus, the logo in the bottom-right corner
// of the client area, and the about box. Also the branding chosen at
// start-up.
#include <QDialog>
#include <QIcon>
#include <QMainWindow>
#include <QToolBox>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/HostFrames.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tessaly {

// --- Branding ---

struct Branding {
  int brandCode = 0;
  std::string companyWord = "Quorvane";
  int brandIcon = 20;  // icon resource id
  int printBrand = 0;
  int reportPicture = 21;  // bitmap resource id of the report picture
};

// Asks the database layer for the brand (errors ignored) and sets the
// values by the brand tables.
void SetUpBranding();
const Branding& GetBranding();
// "Arrabel 2.7.0".
std::string ShortTitle();
// A blank, the company word, a blank and the short title.
std::string LongTitle();
// The program's icons and bitmaps by resource id (10, 20, 30 the brand
// icons; 11, 21, 31 the report pictures); drawn, not loaded.
QIcon ResourceIcon(int resourceId);

// What a menu item, list-bar item or utilities button shows when the entry
// point it calls is not installed (called false): which module lacks it.
void ReportNotInstalled(bool called, const std::string& module, const std::string& name);

// --- The list bar ---

// Groups of items, each item with a key, a text and an icon; the user's click
// on an item reports its key.
class ListBar : public QToolBox {
 public:
  explicit ListBar(QWidget* parent = nullptr);
  // The images the items show, by key.
  void SetImage(const std::string& key, const QIcon& icon);
  QIcon Image(const std::string& key) const;
  std::vector<std::string> ImageKeys() const;

  int AddGroup(const std::string& key, const std::string& caption);
  // Removes every group but the first.
  void RemoveGroupsButFirst();
  int GroupCount() const { return count(); }
  std::string GroupKey(int group) const;
  void ClearItems(int group);
  // Inserts at the position counted from 1 (1: the top).
  void AddItem(int group, int position, const std::string& key, const std::string& text, const std::string& imageKey);
  std::vector<std::string> ItemKeys(int group) const;
  std::string ItemImageKey(int group, const std::string& key) const;
  // As the user's click on the item; false when no item has the key.
  bool ClickItem(int group, const std::string& key);

  // The width that shows every group caption and item text whole, with room
  // for a vertical scroll bar (several groups share the height).
  int FittingWidth() const;

  // Called with the key of the item the user clicks.
  std::function<void(const std::string& key)> onItemClicked;

 private:
  QListWidget* List(int group) const;
  std::map<std::string, QIcon> images_;
};

// --- The about box ---

class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent = nullptr);
  QLabel* lblTitle;
  QPlainTextEdit* lblDescription;
  QPushButton* cmdOK;
  QPushButton* cmdSysInfo;
  // Starts the configured system information tool, or says that none is.
  void ShowSystemInfo();
};

class UtilitiesWindow;

// --- The main window ---

class MainWindow : public QMainWindow {
 public:
  // Runs the window's load steps; the database layer's connection is open
  // when the post-logon configuration creates it.
  MainWindow();
  ~MainWindow() override;

  QMdiArea* Area() const { return area_; }
  platform::ui::HostFrames& Frames() { return *frames_; }

  // Rebuilds the list bar for the current user and database.
  void ConfigureForm();
  // Data source, user name and database into status panels 3, 4 and 5.
  void SetStatus();

  ListBar* SSMenuBar() const { return listBar_; }
  std::string StatusPanelText(int panel) const;  // 1 to 5
  // A menu item by its control name ("mnuViewBatches").
  QAction* MenuItem(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;  // "mnuView", "mnuWindow", ...
  QLabel* Logo() const { return logo_; }
  const std::vector<QIcon>& ImageList() const { return images_; }

  // The list bar's item-click handler; a key without an item does nothing.
  void ListItemClicked(const std::string& key);

  // The utilities window, opened or brought to the front.
  void ShowUtilities();
  UtilitiesWindow* Utilities() const;

  // Exit: unloads the window, which ends the program.
  void Exit();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildListBar();
  void PlaceLogo();
  // The list bar's panel as wide as the list bar's widest text.
  void FitListBar();
  void ShowHelp();
  void UpdateViewMenu();
  void UpdateWindowMenu();
  QAction* AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> action);

  QMdiArea* area_;
  platform::ui::HostFrames* frames_;
  ListBar* listBar_;
  QFrame* menuPanel_ = nullptr;
  QLabel* logo_;
  std::vector<QLabel*> panels_;
  std::map<std::string, QAction*> items_;
  std::map<std::string, QMenu*> menus_;
  std::vector<QIcon> images_;  // ctlImageList
  bool activatedOnce_ = false;
  bool closing_ = false;
};

}  // namespace tessaly
