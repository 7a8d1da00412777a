/*
 * Builds and runs the program's main window, together with the branding, list bar and about box it
 * uses. SetUpBranding has to run before the window is created, because the titles, icon and logo
 * are taken from the stored branding during construction. The constructor installs the host
 * frames, builds the bar, status panels and menus, and then runs the load steps that can fail.
 * Menu items and list bar clicks for the library dialogs meet in ListItemClicked, which calls the
 * module's entry point and reports one that is not installed. Closing saves the window's
 * placement, ends the dialogs and then removes their frames.
 */
#include "mainprogram/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/Graph.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/PrintReports.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/ui/Help.h"
#include "platform/ui/Pictures.h"

namespace tessaly {
namespace oc = panelry::open_calls;

// --- Branding ---

namespace {

// Where the window's size and state are kept between sessions.
constexpr const char* kPlacementSection = "MainWindow";
constexpr const char* kPlacementKey = "Placement";

// Shared by the title, logo and about box code. Until SetUpBranding replaces it, readers get the
// defaults of the struct.
Branding branding;

std::string VersionText() {
  return ARRABEL_RELEASE;
}

}  // namespace

// Works on a local copy and stores it in one assignment at the end. If the database layer throws,
// both codes are still 0, so the default brand and its report picture are chosen.
void SetUpBranding() {
  Branding b;
  try {
    std::string text(100, ' ');
    int printBrand = 0;
    b.brandCode = ledgerin::InitializeBranding(text, &printBrand);
    b.printBrand = printBrand;
  } catch (...) {
  }
  // Any code other than 1 or 2, including the 0 left by a failed call, takes the default brand.
  switch (b.brandCode) {
    case 1:
      b.companyWord = "Brontel";
      b.brandIcon = 10;
      break;
    case 2:
      b.companyWord = "Velmora";
      b.brandIcon = 30;
      break;
    default:
      b.companyWord = "Quorvane";
      b.brandIcon = 20;
  }
  // The picture follows the print brand, not the brand code, so the two can differ: brand code 1
  // with print brand 2 gives icon 10 and picture 31.
  b.reportPicture = b.printBrand == 1 ? 11 : b.printBrand == 2 ? 31 : 21;
  branding = b;
}

const Branding& GetBranding() {
  return branding;
}

std::string ShortTitle() {
  return "Arrabel " + VersionText();
}

std::string LongTitle() {
  return " " + branding.companyWord + " " + ShortTitle();
}

// The tens digit selects the look: 10 and 11 both divide to 1, and 30 and 31 to 3, so an icon and
// a report picture of one brand are drawn alike. Any other id gets the default brand's colour and
// letter.
QIcon ResourceIcon(int resourceId) {
  QColor colour = resourceId / 10 == 1   ? QColor(0x1F, 0x4E, 0x9A)
                  : resourceId / 10 == 3 ? QColor(0x2E, 0x7D, 0x32)
                                         : QColor(0x9A, 0x2A, 0x1F);
  QString letter = resourceId / 10 == 1 ? "B" : resourceId / 10 == 3 ? "V" : "Q";
  return QIcon(platform::ui::DrawPicture(QSize(32, 32), colour, letter));
}

// Takes the result of the call directly, so callers can wrap the call in it. A missing
// GenesDialog, for example, reads "GenesDialog is not installed (module Panelry)."; the statistics
// module has its own wording.
void ReportNotInstalled(bool called, const std::string& module, const std::string& name) {
  if (called) return;
  if (module == "Statmoor")
    ShowMessage("The statistics module (Statmoor) is not installed.");
  else
    ShowMessage(name + " is not installed (module " + module + ").");
}

// --- The list bar ---

ListBar::ListBar(QWidget* parent) : QToolBox(parent) {
  setObjectName("SSMenuBar");
}

// Replaces an icon already stored under the key. Items added earlier keep the icon they were
// given, since AddItem looks it up only once.
void ListBar::SetImage(const std::string& key, const QIcon& icon) {
  images_[key] = icon;
}

// An unknown key gives a null icon, so the item then shows its text alone.
QIcon ListBar::Image(const std::string& key) const {
  auto it = images_.find(key);
  return it == images_.end() ? QIcon() : it->second;
}

// The keys come in the map's sorted order, not in the order they were set.
std::vector<std::string> ListBar::ImageKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, icon] : images_) keys.push_back(key);
  return keys;
}

// Returns the index of the new page, which the other methods take as their group number. The
// group's key is kept as a property on the list itself, where GroupKey reads it back.
int ListBar::AddGroup(const std::string& key, const std::string& caption) {
  auto* list = new QListWidget;
  list->setProperty("groupKey", QString::fromStdString(key));
  list->setViewMode(QListView::IconMode);
  list->setFlow(QListView::TopToBottom);
  list->setMovement(QListView::Static);
  list->setWrapping(false);
  list->setIconSize(QSize(32, 32));
  list->setSpacing(4);
  list->setFrameShape(QFrame::NoFrame);
  // The bar is made wide enough for its texts; a group that is too short
  // for its items scrolls down, never sideways.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The handler is looked up at the time of the click, so onItemClicked may be set or changed
  // after the group exists. The constructor of the main window relies on this.
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (onItemClicked) onItemClicked(item->data(Qt::UserRole).toString().toStdString());
  });
  return addItem(list, QString::fromStdString(caption));
}

// Takes the largest need among the caption buttons, the caption texts and the items of each group,
// then adds the bar's own frame. It depends on the current fonts and items, so it has to be asked
// again after the items change.
int ListBar::FittingWidth() const {
  const QFontMetrics captions(font());
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  int widest = 0;
  // A caption's button: its own size hint, with room for the frame the
  // style draws around the text (an elided caption otherwise).
  for (const QAbstractButton* caption : findChildren<QAbstractButton*>())
    if (caption->parentWidget() == this) widest = std::max(widest, caption->sizeHint().width() + 4 * captions.height());
  for (int group = 0; group < count(); ++group) {
    widest = std::max(widest, captions.horizontalAdvance(itemText(group)) + 2 * captions.height() + 8);
    QListWidget* list = List(group);
    if (!list) continue;
    const QFontMetrics texts(list->font());
    // Starting from the icon's width keeps room for the icon in a group that is empty or has only
    // short texts.
    int item = list->iconSize().width();
    for (int i = 0; i < list->count(); ++i) item = std::max(item, texts.horizontalAdvance(list->item(i)->text()));
    // With a longest text of 70 pixels, spacing 4, a scroll bar of 16 and no frame, this comes to
    // 70 + 8 + 12 + 16 = 106. The scroll bar is counted even when it is not showing.
    widest = std::max(widest, item + 2 * list->spacing() + 12 + scrollBar + 2 * list->frameWidth());
  }
  return widest + 2 * frameWidth();
}

// Works from the last group down, so group 0 keeps its index and its items.
void ListBar::RemoveGroupsButFirst() {
  while (count() > 1) {
    // removeItem only takes the page out of the tool box and does not delete it, so the pointer is
    // fetched first and the page deleted here.
    QWidget* page = widget(count() - 1);
    removeItem(count() - 1);
    delete page;
  }
}

std::string ListBar::GroupKey(int group) const {
  QListWidget* list = List(group);
  return list ? list->property("groupKey").toString().toStdString() : "";
}

// Gives null for an index outside the groups, such as -1, because the tool box then has no page to
// return. The methods that take a group number test for this and do nothing or return an empty
// result.
QListWidget* ListBar::List(int group) const {
  return qobject_cast<QListWidget*>(widget(group));
}

void ListBar::ClearItems(int group) {
  if (QListWidget* list = List(group)) list->clear();
}

// The key and the image key travel with the item under two data roles; ItemKeys, ItemImageKey,
// ClickItem and the click handler read them from there.
void ListBar::AddItem(int group, int position, const std::string& key, const std::string& text,
                      const std::string& imageKey) {
  QListWidget* list = List(group);
  if (!list) return;
  auto* item = new QListWidgetItem(Image(imageKey), QString::fromStdString(text));
  item->setData(Qt::UserRole, QString::fromStdString(key));
  item->setData(Qt::UserRole + 1, QString::fromStdString(imageKey));
  item->setTextAlignment(Qt::AlignHCenter);
  // Positions out of range are brought to the nearest end. In a list of three items, position 1
  // gives row 0, position 0 also gives row 0, and position 9 gives row 3, which appends.
  list->insertItem(std::clamp(position - 1, 0, list->count()), item);
}

std::vector<std::string> ListBar::ItemKeys(int group) const {
  std::vector<std::string> keys;
  if (QListWidget* list = List(group))
    for (int i = 0; i < list->count(); ++i) keys.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
  return keys;
}

// The first item with the key decides. An empty result means that the group, the item or its image
// key is missing.
std::string ListBar::ItemImageKey(int group, const std::string& key) const {
  if (QListWidget* list = List(group))
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString().toStdString() == key)
        return list->item(i)->data(Qt::UserRole + 1).toString().toStdString();
  return "";
}

// Emits the list's own click signal, so the same handler runs as for the mouse. The group is
// opened and the item selected first, leaving the bar as a real click would.
bool ListBar::ClickItem(int group, const std::string& key) {
  QListWidget* list = List(group);
  if (!list) return false;
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    if (item->data(Qt::UserRole).toString().toStdString() == key) {
      setCurrentIndex(group);
      list->setCurrentItem(item);
      emit list->itemClicked(item);
      return true;
    }
  }
  return false;
}

// --- The about box ---

namespace {

constexpr const char* kSetupKey = "Software\\Brontel\\Arrabel\\Setup";

// A missing key, a missing value and an empty value all give an empty string. Where the difference
// matters, MachineValueExists has to be asked first.
std::string MachineText(const std::string& subKey, const char* name) {
  platform::HKEY key;
  std::string value;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, subKey, 0, platform::KEY_READ, &key) !=
          platform::ERROR_SUCCESS ||
      platform::RegQueryStringValue(key, name, &value) != platform::ERROR_SUCCESS)
    return "";
  return value;
}

bool MachineValueExists(const std::string& subKey, const char* name) {
  platform::HKEY key;
  std::string value;
  return platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, subKey, 0, platform::KEY_READ, &key) ==
             platform::ERROR_SUCCESS &&
         platform::RegQueryStringValue(key, name, &value) == platform::ERROR_SUCCESS;
}

}  // namespace

// The registry values are read once, while the box is built; a value that is not there simply
// leaves its place in the text blank.
AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent),
      lblTitle(new QLabel(this)),
      lblDescription(new QPlainTextEdit(this)),
      cmdOK(new QPushButton("OK", this)),
      cmdSysInfo(new QPushButton("&System Info...", this)) {
  setObjectName("frmAbout");
  lblTitle->setObjectName("lblTitle");
  lblDescription->setObjectName("lblDescription");
  cmdOK->setObjectName("cmdOK");
  cmdSysInfo->setObjectName("cmdSysInfo");
  const std::string build = MachineText(kSetupKey, "Build");
  const std::string setupPath = MachineText(kSetupKey, "SetupPath");
  setWindowTitle(QString::fromStdString("About " + ProgramTitle()));
  lblTitle->setText(QString::fromStdString("Quorvane Arrabel " + VersionText()));
  lblDescription->setReadOnly(true);
  lblDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lblDescription->setPlainText(QString::fromStdString("Release:      Version " + VersionText() + " Build " + build +
                                                      "\r\nDistribution: " + setupPath));
  auto* icon = new QLabel(this);
  icon->setObjectName("picIcon");
  icon->setPixmap(ResourceIcon(GetBranding().brandIcon).pixmap(32, 32));
  auto* header = new QHBoxLayout;
  header->addWidget(icon);
  header->addWidget(lblTitle, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdSysInfo);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addWidget(new QLabel("Installation Information:", this));
  layout->addWidget(lblDescription);
  layout->addWidget(new QLabel("Laboratory system for microarray production.", this));
  layout->addWidget(new QLabel("This program is protected by copyright law.", this));
  layout->addLayout(buttons);
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdSysInfo, &QPushButton::clicked, this, [this] { ShowSystemInfo(); });
  // The size is fixed at what the layout asks for, but at least 420 by 240.
  setFixedSize(sizeHint().expandedTo(QSize(420, 240)));
}

// Tries the full program path first and the tool's folder only when that value does not exist. A
// first value that exists but cannot be started does not lead to the second. Every failure,
// exceptions included, ends in the message at the bottom.
void AboutBox::ShowSystemInfo() {
  try {
    std::string program;
    if (MachineValueExists("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH")) {
      program = MachineText("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH");
    } else if (MachineValueExists("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO")) {
      std::string candidate = MachineText("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO") + "\\MSINFO32.EXE";
      // The folder entry names only a location, so the program counts as found only if the file is
      // really there.
      if (std::filesystem::exists(platform::ResolvePath(candidate))) program = candidate;
    }
    // The configured tool runs from its own argument list, never a shell.
    if (!program.empty() && platform::Process::Start({platform::ResolvePath(program).string()})) return;
  } catch (...) {
  }
  platform::MessageBox("System Information Is Unavailable At This Time", ProgramTitle(), platform::MB_OK);
}

// --- The main window ---

namespace {

// The order is tied to the colours in ListBarImage: entry i is drawn in colour i, so a new key
// needs a new colour at the same place. The first letter is what the picture shows; Plate, Probe
// and Project all show P and differ only by colour.
const char* const kImageKeys[] = {"Gene",  "Plate",     "Probe",     "KIV",  "Analysis", "Project",
                                  "Batch", "Navigator", "Utilities", "Help", "Logout",   "Exit"};

QIcon ListBarImage(int index) {
  static const QColor colours[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0), QColor(0x6A, 0x1B, 0x9A),
                                   QColor(0xEF, 0x6C, 0x00), QColor(0x00, 0x83, 0x8F), QColor(0x5D, 0x40, 0x37),
                                   QColor(0xAD, 0x14, 0x57), QColor(0x28, 0x35, 0x93), QColor(0x45, 0x5A, 0x64),
                                   QColor(0x00, 0x79, 0x6B), QColor(0x61, 0x61, 0x61), QColor(0xB7, 0x1C, 0x1C)};
  return QIcon(platform::ui::DrawPicture(QSize(32, 32), colours[index], QString(kImageKeys[index][0])));
}

// A pixel is 15 twips here (1440 / 96), so 4755 / 15 = 317 and 1590 / 15 = 106. The company word
// is painted into the picture, so later branding changes do not reach a logo already drawn.
QPixmap LogoPicture() {
  // 4755 x 1590 twips at 96 dots per inch.
  QPixmap pixmap(317, 106);
  pixmap.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0xE0, 0xE0, 0xE0));
  QFont font = p.font();
  font.setPixelSize(40);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 0, 317, 76), Qt::AlignCenter, "Arrabel");
  font.setPixelSize(14);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRect(0, 70, 317, 30), Qt::AlignCenter, QString::fromStdString(branding.companyWord));
  return pixmap;
}

}  // namespace

// The logo's parent is the area's viewport, which works because area_ is declared, and so
// initialized, before logo_. The frames need both the area and this window and are therefore
// created in the body.
MainWindow::MainWindow()
    : area_(new QMdiArea), frames_(nullptr), listBar_(new ListBar), logo_(new QLabel(area_->viewport())) {
  setObjectName("frmArrabel");
  frames_ = new platform::ui::HostFrames(area_, this);
  // UpdateFrame and LocalFindFrame reach the frames through this installed pointer, so it is set
  // before any menu or dialog can use it.
  platform::ui::InstallHostFrames(frames_);
  area_->setBackground(QColor(0x80, 0x80, 0x80));
  // A frame larger than the room left on a small screen is scrolled to.
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // The list bar on its 3-D panel, 1260 twips wide, left of the client area.
  auto* menuPanel = new QFrame;
  menuPanel->setObjectName("menuPanel");
  menuPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  // 1260 twips at 15 to the pixel. This is only the starting width; FitListBar widens the panel
  // once the items are known.
  menuPanel->setFixedWidth(84);
  menuPanel_ = menuPanel;
  auto* panelLayout = new QVBoxLayout(menuPanel);
  panelLayout->setContentsMargins(2, 2, 2, 2);
  panelLayout->addWidget(listBar_);
  auto* central = new QWidget;
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(menuPanel);
  layout->addWidget(area_, 1);
  setCentralWidget(central);

  // The images come before the frames' icon list and the items, since both look them up by key and
  // would get null icons otherwise.
  for (int i = 0; i < static_cast<int>(std::size(kImageKeys)); ++i) listBar_->SetImage(kImageKeys[i], ListBarImage(i));
  // The hosted frames' pictures by the dialog library's icon numbers (1
  // genes to 5 analysis, 7 projects, 8 batch processing, 9 the navigator,
  // 10 sample batches); 6 is given to no window.
  for (const char* key : {"Gene", "Plate", "Probe", "KIV", "Analysis", "Utilities", "Project", "Batch", "Navigator",
                          "Probe"})
    images_.push_back(listBar_->Image(key));
  frames_->SetImageList(images_);
  // This becomes group 0, the one that ConfigureForm refills and RemoveGroupsButFirst leaves in
  // place.
  listBar_->AddGroup("Arrabel", "Arrabel");
  listBar_->onItemClicked = [this](const std::string& key) { ListItemClicked(key); };

  QStatusBar* status = statusBar();
  status->setObjectName("spKIVStatus");
  const char* const designTexts[] = {"", "", "Datasource", "UserName", "Database"};
  // Panel names count from 1 while panels_ counts from 0, so Panel3 is panels_[2]. The first two
  // stay narrow and the other three share the remaining width.
  for (int i = 0; i < 5; ++i) {
    auto* panel = new QLabel(designTexts[i]);
    panel->setObjectName(QString("Panel%1").arg(i + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMinimumWidth(i < 2 ? 40 : 120);
    status->addWidget(panel, i < 2 ? 0 : 1);
    panels_.push_back(panel);
  }

  logo_->setObjectName("frmLogo");
  logo_->setPixmap(LogoPicture());
  logo_->resize(logo_->pixmap().size());
  logo_->setEnabled(false);
  logo_->lower();
  // The logo is a plain child of the viewport and would stay where it is on a resize; the filter
  // lets PlaceLogo move it back to the corner.
  area_->viewport()->installEventFilter(this);

  BuildMenus();
  // The size and state the window had when the last session ended; the
  // first time, maximized over a normal size that fits the smallest screen,
  // centred in its room for windows so that its frame is on the screen too.
  const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // On a screen with 1024 by 768 available, the limit is 1000 by 704 and the window gets 1000 by
  // 700. With 800 by 600 available it gets 776 by 536.
  QRect first(QPoint(0, 0), QSize(1000, 700).boundedTo(room.size() - QSize(24, 64)));
  first.moveCenter(room.center());
  setGeometry(first);
  // closeEvent writes this value as base64 text, because the saved geometry is binary and the
  // settings file holds text.
  const std::string placement =
      ReadIniString(SettingsFilePath(), "", kMaxPreferenceText, kPlacementSection, kPlacementKey);
  // A missing value and one that Qt cannot restore are treated alike. The normal geometry set
  // above remains as the size to return to from the maximized state.
  if (placement.empty() || !restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(placement))))
    setWindowState(windowState() | Qt::WindowMaximized);

  // From here on the steps depend on the database layer and the libraries. Whatever they throw
  // ends in one message and the exit of the program.
  try {
    activatedOnce_ = false;
    setWindowIcon(ResourceIcon(GetBranding().brandIcon));
    setWindowTitle(QString::fromStdString(LongTitle()));
    PlaceLogo();
    logo_->show();
    ConfigureForm();
    SetStatus();
    // The element graphics' surface and the two libraries' callbacks.
    // Results ignored.
    CreateGraphicsDC();
    EstablishGraphCallback();
    EstablishImageCallback();
    // The printouts that the element display's callback starts.
    InstallReportPrintouts();
  } catch (...) {
    ShowMessage("Unable to Load Arrabel Libraries. Exiting Arrabel.");
    // Exit closes and deletes the window, so it waits for the event loop, when construction is
    // over. With this window as the timer's context, nothing runs if the window is gone by then.
    QTimer::singleShot(0, this, [this] { Exit(); });
  }
}

// The frames are removed here as well, for a window that is deleted without having been closed.
MainWindow::~MainWindow() {
  DeleteGraphicsDC();
  frames_->DestroyAllFrames();
  // Clears the installed pointer only if it is still this window's, so that frames installed by
  // another main window in the meantime stay in use.
  if (platform::ui::InstalledHostFrames() == frames_) platform::ui::InstallHostFrames(nullptr);
}

// Each item is recorded by name in items_, where MenuItem and the menu updates find it. Names have
// to be unique, since a second item with the same name would take over the entry.
QAction* MainWindow::AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> action) {
  QAction* item = menu->addAction(QString::fromUtf8(caption));
  item->setObjectName(name);
  connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
  items_[name] = item;
  return item;
}

void MainWindow::BuildMenus() {
  auto menu = [this](const char* name, const char* caption) {
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
    m->setObjectName(name);
    menus_[name] = m;
    return m;
  };
  QMenu* file = menu("mnuFile", "&File");
  // Log-off unloads this window: it runs after the menu's handler returns.
  AddItem(file, "mnuFileLogout", "&Logout", [] { QTimer::singleShot(0, [] { Logout(); }); });
  AddItem(file, "mnuFileExit", "E&xit", [this] { Exit(); });

  QMenu* view = menu("mnuView", "&View");
  // Gives the id of the frame that the View commands address, or 0 for none. The utilities window
  // is the main program's own and not a library dialog, so its slot counts as none.
  auto activeFrame = [this]() -> long {
    long id = frames_->ActiveFrameId();
    UtilitiesWindow* u = Utilities();
    return u && u->Slot() == id ? 0 : id;
  };
  AddItem(view, "mnuViewLocalFind", "Local &Find", [activeFrame] {
    if (long id = activeFrame()) LocalFindFrame(id);
  })->setShortcut(QKeySequence("Ctrl+F"));
  AddItem(view, "mnuViewRefresh", "&Refresh", [activeFrame] {
    if (long id = activeFrame()) UpdateFrame(id);
  })->setShortcut(QKeySequence("Ctrl+F5"));
  connect(view, &QMenu::aboutToShow, this, [this] { UpdateViewMenu(); });

  QMenu* objects = menu("mnuObjects", "&Objects");
  AddItem(objects, "mnuGenes", "G&enes", [this] { ListItemClicked("Genes"); });
  AddItem(objects, "mnuViewKiv", "&KIV", [this] { ListItemClicked("KIVs"); });
  AddItem(objects, "mnuViewPlates", "&Plates", [this] { ListItemClicked("Plates"); });
  AddItem(objects, "mnuViewProbes", "&Samples", [this] { ListItemClicked("Probes"); });
  // Stays hidden until ConfigureForm finds a database together with the editing privilege or debug
  // mode.
  AddItem(objects, "mnuViewBatches", "&Batches", [this] { ListItemClicked("Batch"); })->setVisible(false);

  QMenu* tools = menu("mnuTools", "&Tools");
  AddItem(tools, "mnuToolsProjects", "&Projects", [this] { ListItemClicked("Projects"); });
  AddItem(tools, "mnuToolsNavigator", "&Navigator", [this] { ListItemClicked("Navigator"); });
  AddItem(tools, "mnuToolsAnalysis", "&Analysis", [this] { ListItemClicked("Analysis"); });
  AddItem(tools, "mnuToolsUtilities", "&Utilities", [this] { ShowUtilities(); });

  QMenu* window = menu("mnuWindow", "&Window");
  AddItem(window, "mnuWindowMinimize", "&Minimize", [this] {
    if (QMdiSubWindow* w = area_->activeSubWindow()) w->showMinimized();
  });
  AddItem(window, "mnuWindowClose", "Cl&ose", [this] {
    // An unload from code: the frame goes without asking its dialog.
    if (long id = frames_->ActiveFrameId()) frames_->DestroyFrame(id);
  });
  AddItem(window, "mnuWindowCloseAll", "Close Al&l", [] { KillOpenDialogs(); });
  window->addSeparator();
  AddItem(window, "mnuWindowCascade", "&Cascade", [this] { frames_->CascadeFrames(); });
  // Lays the minimized windows side by side along the bottom edge: with widths of 160 they start
  // at 0, 160 and 320. Other windows are not moved.
  AddItem(window, "mnuWindowArrangeIcons", "&Arrange Icons", [this] {
    int x = 0;
    for (QMdiSubWindow* w : area_->subWindowList())
      if (w->isMinimized()) {
        w->move(x, area_->viewport()->height() - w->height());
        x += w->width();
      }
  });
  connect(window, &QMenu::aboutToShow, this, [this] { UpdateWindowMenu(); });

  QMenu* help = menu("mnuHelp", "&Help");
  AddItem(help, "mnuHelpArrabel", "Arrabel &Help      F1", [this] { ShowHelp(); });
  AddItem(help, "mnuHelpAbout", "&About Arrabel...", [this] {
    AboutBox about(this);
    about.exec();
  });
}

// Runs each time the menu is about to open. The names must match those given in BuildMenus,
// because the lookup by [] would create a null entry for an unknown one.
void MainWindow::UpdateViewMenu() {
  bool active = area_->activeSubWindow() != nullptr;
  items_["mnuViewLocalFind"]->setEnabled(active);
  items_["mnuViewRefresh"]->setEnabled(active);
}

// Sets the items' state and rebuilds the window list on each opening, so titles and the check mark
// are current without tracking the windows in between.
void MainWindow::UpdateWindowMenu() {
  bool active = area_->activeSubWindow() != nullptr;
  for (const char* name : {"mnuWindowMinimize", "mnuWindowClose", "mnuWindowCascade", "mnuWindowArrangeIcons"})
    items_[name]->setEnabled(active);
  // The open child windows, listed below the items.
  QMenu* window = menus_["mnuWindow"];
  // actions() returns a copy of the list, so removing entries from the menu does not disturb the
  // loop. The separator carries the same property and goes with them.
  for (QAction* a : window->actions())
    if (a->property("childWindow").isValid()) {
      window->removeAction(a);
      a->deleteLater();
    }
  bool first = true;
  for (QMdiSubWindow* w : area_->subWindowList()) {
    // Hidden windows are left out, but a minimized one is still listed so that it can be reached.
    if (!w->isVisible() && !w->isMinimized()) continue;
    if (first) {
      window->addSeparator()->setProperty("childWindow", true);
      first = false;
    }
    QAction* a = window->addAction(w->windowTitle());
    a->setProperty("childWindow", true);
    a->setCheckable(true);
    a->setChecked(w == area_->activeSubWindow());
    // The window may be closed after the menu was built; the guarded pointer is then null and the
    // click does nothing.
    connect(a, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(w)] {
      if (sub) area_->setActiveSubWindow(sub);
    });
  }
}

// Adds the panel's margins and frame to the bar's width. A fitting width of 106 with margins of 2
// and a frame of 1 gives 106 + 4 + 2 = 112; a result below 84 is raised to 84.
void MainWindow::FitListBar() {
  if (!menuPanel_) return;
  const QMargins m = menuPanel_->layout()->contentsMargins();
  menuPanel_->setFixedWidth(
      std::max(84, listBar_->FittingWidth() + m.left() + m.right() + 2 * menuPanel_->frameWidth()));
}

void MainWindow::ConfigureForm() {
  // Whatever the items come to, the bar shows them whole.
  struct FitAtEnd {
    MainWindow* window;
    // Being a destructor, it also runs on the early return without a database and when one of the
    // steps throws.
    ~FitAtEnd() { window->FitListBar(); }
  } fit{this};
  bool editProcessing = ledgerin::VerifyPrivilege(GetUserID(), "Edit Processing") == 1;
  bool debug = GetPreference(kPrefDebugMode).ToBool();
  // The extra group is dropped before it may be added again, so repeated calls do not pile up
  // Automation groups.
  listBar_->RemoveGroupsButFirst();
  // The -1 is never used as a group, since the items for it are added only in debug mode.
  int automation = debug ? listBar_->AddGroup("Automation", "Automation") : -1;
  listBar_->ClearItems(0);
  // Each item goes in at the top and pushes the earlier ones down, so the list reads in reverse:
  // Navigator, Utilities, Help, Logout, Exit.
  for (const char* key : {"Exit", "Logout", "Help", "Utilities", "Navigator"}) listBar_->AddItem(0, 1, key, key, key);
  // Without a database the bar ends here, leaving only the items that can be used without one.
  if (GetDatabaseName().empty()) return;
  if (editProcessing || debug) {
    listBar_->AddItem(0, 1, "Batch", "Batch", "Batch");
    items_["mnuViewBatches"]->setVisible(true);
    if (debug) {
      listBar_->AddItem(automation, 1, "Picogreen", "Picogreen", "Probe");
      listBar_->AddItem(automation, 2, "Statistics", "Statistics", "Probe");
    }
  }
  // The first word is both the item's text and the key that ListItemClicked compares; the second
  // is the image key, which is often spelled differently.
  const std::pair<const char*, const char*> objects[] = {{"Projects", "Project"}, {"Analysis", "Analysis"},
                                                         {"KIVs", "KIV"},         {"Probes", "Probe"},
                                                         {"Plates", "Plate"},     {"Genes", "Gene"}};
  // Again inserted at the top, which gives Genes, Plates, Probes, KIVs, Analysis and Projects from
  // the top, above Batch where it is present.
  for (const auto& [key, image] : objects) listBar_->AddItem(0, 1, key, key, image);
}

// Shows the values as they are at this moment; after a change of database or user it has to be
// called again.
void MainWindow::SetStatus() {
  panels_[2]->setText(QString::fromStdString(GetDataSource()));
  panels_[3]->setText(QString::fromStdString(GetUserName()));
  panels_[4]->setText(QString::fromStdString(GetDatabaseName()));
}

std::string MainWindow::StatusPanelText(int panel) const {
  if (panel < 1 || panel > static_cast<int>(panels_.size())) return "";
  return panels_[static_cast<size_t>(panel - 1)]->text().toStdString();
}

// Uses find, not [], so asking for an unknown name gives null and adds no entry to the map.
QAction* MainWindow::MenuItem(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

QMenu* MainWindow::Menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

// The keys must match those used by ConfigureForm and BuildMenus exactly. Each library call
// returns whether its entry point was reached, and that result goes straight to
// ReportNotInstalled.
void MainWindow::ListItemClicked(const std::string& key) {
  auto selection = [this](const char* module, const char* name) {
    ReportNotInstalled(oc::CallWithSelection(module, name, "", this), module, name);
  };
  auto parent = [this](const char* module, const char* name) {
    ReportNotInstalled(oc::CallWithParent(module, name, this), module, name);
  };
  if (key == "Genes") {
    selection("Panelry", "GenesDialog");
  } else if (key == "Plates") {
    selection("Panelry", "PlatesDialog");
  } else if (key == "Probes") {
    selection("Panelry", "ProbesDialog");
  } else if (key == "KIVs") {
    selection("Panelry", "KIVDialog");
  } else if (key == "Analysis") {
    parent("Panelry", "AnalysisDialog");
  } else if (key == "Projects") {
    // The call needs a place for its result, but the value is not used here.
    long out = 0;
    ReportNotInstalled(oc::CallWithModeOut("hierarchy", "ObjectTreeDialog", 0, &out), "hierarchy", "ObjectTreeDialog");
  } else if (key == "Batch") {
    selection("processing", "BatchProcessingDialog");
  } else if (key == "Navigator") {
    parent("Navigator", "NavigatorDialog");
  } else if (key == "Utilities") {
    ShowUtilities();
  } else if (key == "Help") {
    ShowHelp();
  } else if (key == "Logout") {
    // Deferred because the clicked item belongs to the window that log-off unloads, and its click
    // is still being handled.
    QTimer::singleShot(0, [] { Logout(); });
  } else if (key == "Exit") {
    Exit();
  } else if (key == "Picogreen") {
    ReportNotInstalled(oc::Call("processing", "PicogreenDialog"), "processing", "PicogreenDialog");
  } else if (key == "Statistics") {
    ReportNotInstalled(oc::Call("Statmoor", "StatisticsModule"), "Statmoor", "StatisticsModule");
  }
}

void MainWindow::ShowUtilities() {
  UtilitiesWindow::Initialize();
}

UtilitiesWindow* MainWindow::Utilities() const {
  return GetUtilitiesWindow();
}

void MainWindow::ShowHelp() {
  // The help file beside the program, at its contents page.
  const std::string file =
      (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Arrabel.hlp").string();
  platform::ui::ShowHelpTopic(file, platform::ui::kHelpContents);
}

// close() runs closeEvent at once, while the deletion waits for the event loop. This lets the
// window's own menu and list bar handlers call it and still return normally.
void MainWindow::Exit() {
  close();
  deleteLater();
}

// In a client area of 900 by 600 the logo goes to 900 - 317 = 583 and 600 - 106 = 494. Lowering it
// again keeps it behind the frames.
void MainWindow::PlaceLogo() {
  QSize client = area_->viewport()->size();
  logo_->move(client.width() - logo_->width(), client.height() - logo_->height());
  logo_->lower();
}

// Only looks at the resize and passes the event on, so the viewport still handles it itself.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_->viewport() && event->type() == QEvent::Resize) PlaceLogo();
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !activatedOnce_) {
    // Set before the message is shown: closing the message box activates the window again, which
    // would otherwise bring the message back.
    activatedOnce_ = true;
    if (GetDatabaseNID() == 0)
      ShowMessage(
          "You do not have a default database selected.\r\nUse the Utilities form to select or create a "
          "database.");
  }
  return QMainWindow::event(event);
}

// The work is done on the first close only, and the event is accepted in every case. The flag is
// set before anything else, so a further close arriving during the work goes straight to the end.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    // A window that is not visible, such as one whose loading failed before it was shown, leaves
    // the stored placement as it was.
    if (isVisible())
      WriteIniString(SettingsFilePath(), kPlacementSection, kPlacementKey, saveGeometry().toBase64().toStdString());
    // The two steps are caught separately so that a failure in the first does not skip the second,
    // and nothing is thrown out of the event handler.
    try {
      KillOpenDialogs();
    } catch (...) {
    }
    try {
      oc::Call("Image", "DeleteWebBrowser");
    } catch (...) {
    }
    // Every frame goes without asking its dialog: the dialogs were asked.
    frames_->DestroyAllFrames();
    logo_->hide();
  }
  event->accept();
}

}  // namespace tessaly
