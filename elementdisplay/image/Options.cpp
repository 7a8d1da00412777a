// The display and print options dialog and the printed-column flags.

#include "elementdisplay/image/Options.h"

#include <cstdlib>

#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Library.h"
#include "platform/core/Registry.h"

namespace image {

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// Used when the setting can't be read or is empty: one character per printed column, so all 14 are
// printed.
constexpr const char* kDefaultPrinted = "11111111111111";
// Index of each printed column's partner, or -1 for none. The links are symmetric: 2 with 8, 3
// with 5, 6 with 9, 10 with 11, 12 with 13. This table, kPrintedTexts and kPrintedIds share one
// index and must be reordered together.
constexpr int kLinks[14] = {-1, -1, 8, 5, -1, 3, 9, -1, 2, 6, 11, 10, 13, 12};
const char* const kPrintedTexts[14] = {"Gene Name",    "Bal Exp",       "Probe1 Name",   "Probe 1 Image",
                                       "Expression Scale", "Probe 2 Image", "Probe2 Name", "Kiv ID",
                                       "Probe1 Signal", "Probe2 Signal", "Probe1 S/B",    "Probe1 A%",
                                       "Probe2 S/B",   "Probe2 A%"};

ui::DialogTemplate OptionsTemplate() {
  ui::DialogTemplate t{"Display and Print Options", 0, 0, {}};
  auto& c = t.controls;
  c.push_back({900, ControlKind::GroupBox, "Data Display"});
  for (auto [id, text] : {std::pair{1055, "Balanced Data"}, {1022, "False Color"}, {1023, "Descending Sort Order"},
                          {1024, "Hide Rejected Elements"}})
    c.push_back({id, ControlKind::CheckBox, text, 0, 900});
  c.push_back({901, ControlKind::GroupBox, "Column Display"});
  for (auto [id, text] : {std::pair{1078, "Gene Information"}, {1092, "Time"}, {1081, "Expression Scale"},
                          {1061, "Probe Names"}, {1013, "Element Images"}, {1084, "Kiv ID / Element"},
                          {1085, "Plate / Well Location"}, {1093, "Element Statistics"}})
    c.push_back({id, ControlKind::CheckBox, text, 0, 901});
  c.push_back({902, ControlKind::GroupBox, "Printed Columns"});
  for (int i = 0; i < 14; ++i)
    c.push_back({CDisplayOptionsDlg::kPrintedIds[i], ControlKind::CheckBox, kPrintedTexts[i], 0, 902});
  c.push_back({1031, ControlKind::DefaultButton, "&Apply"});
  c.push_back({platform::IDCANCEL, ControlKind::PushButton, "&Close"});
  return t;
}

// Opens the per-user settings key, creating it if absent. The call's result is dropped, so a
// caller detects failure through IsOpen().
platform::HKEY OpenSettings() {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
  return key;
}

}  // namespace

// The ids jump from 1076 to 1094, so a control's id can't be computed from its column index; go
// through this table.
const int CDisplayOptionsDlg::kPrintedIds[14] = {1075, 1076, 1094, 1095, 1096, 1097, 1098,
                                                 1099, 1100, 1101, 1102, 1103, 1104, 1105};

// Empty until the first load, which PrintingFieldsStatus takes as the sign that the flags have not
// been read yet.
std::string& PrintedColumnText() {
  static std::string text;
  return text;
}

std::vector<PrintedColumn>& PrintedColumns() {
  static std::vector<PrintedColumn> list;
  return list;
}

void LoadPrintedColumns() {
  std::string t;
  platform::HKEY key = OpenSettings();
  if (!key.IsOpen() || platform::RegQueryStringValue(key, "Printing Column Options", &t) != platform::ERROR_SUCCESS ||
      t.empty())
    t = kDefaultPrinted;
  auto& list = PrintedColumns();
  list.clear();
  // One entry per character, whatever the length of the text. Only a nonzero digit counts as
  // printed: "10x2" gives 1, 0, 0, 1. Entries past the fourteenth get no link.
  for (std::size_t i = 0; i < t.size(); ++i) {
    PrintedColumn entry;
    entry.printed = std::atoi(std::string(1, t[i]).c_str()) != 0 ? 1 : 0;
    entry.linked = i < 14 ? kLinks[i] : -1;
    list.push_back(entry);
  }
  PrintedColumnText() = t;
}

// The buffer must hold 15 bytes. A null buffer is allowed and still causes the first load. The
// text is copied as stored, so a setting shorter than 14 characters gives a shorter string.
std::int32_t PrintingFieldsStatus(char* buffer) {
  return Guard(std::int32_t{1}, [&] {
    if (PrintedColumnText().empty()) LoadPrintedColumns();
    // The host reads 14 flags and a terminator.
    const std::string text = PrintedColumnText().substr(0, 14);
    if (buffer) std::snprintf(buffer, 15, "%s", text.c_str());
    return std::int32_t{1};
  });
}

CDisplayOptionsDlg::CDisplayOptionsDlg(CElementDisplayDlg* window) : ui::Dialog(OptionsTemplate(), nullptr), window_(window) {
  setWindowFlag(Qt::Tool);
  for (int i = 0; i < 14; ++i)
    OnCommand(kPrintedIds[i], [this, i] {
      EnableItem(kApply, true);
      const int linked = kLinks[i];
      // Only the pairs 3/5, 10/11 and 12/13 move together in the dialog; 2/8 and 6/9 are linked in
      // the table but switch independently here. Example: ticking 1102 (index 10) also ticks 1103
      // (index 11), and clearing it clears both.
      if (linked >= 0 && (i == 3 || i == 5 || i >= 10)) CheckItem(kPrintedIds[linked], IsItemChecked(kPrintedIds[i]));
    });
  for (int id : {1055, 1022, 1023, 1024, 1078, 1092, 1081, 1061, 1013, 1084, 1085, 1093})
    OnCommand(id, [this] { EnableItem(kApply, true); });
  OnCommand(kApply, [this] { Apply(); });
  // The close box destroys the window; Close only hides it.
  OnMessage(ui::WM_CLOSE, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    DestroyWindow();
    return 0;
  });
  SetHelpContext(kOptionsHelpTopic, &HelpFilePath);
}

// The window pointer is stored before Create because OnInitDialog reads the column flags and the
// displayed query through it. If Create fails, created_ stays false and the next call tries again.
void CDisplayOptionsDlg::ShowFor(CElementDisplayDlg* window) {
  window_ = window;
  if (!created_) {
    created_ = Create(nullptr);
  }
  show();
  raise();
}

bool CDisplayOptionsDlg::OnInitDialog() {
  EnableItem(kApply, false);
  RevertDataDisplay();
  const auto& f = window_->ColumnFlags();
  // One box can stand for several column flags and is ticked only if all of them are on: with flag
  // 3 on and 7 off, Probe Names shows unticked.
  auto all = [&](std::initializer_list<int> flags) {
    for (int i : flags)
      if (!f[static_cast<std::size_t>(i)]) return 0;
    return 1;
  };
  CheckItem(kGene, all({1}));
  CheckItem(kTime, all({2}));
  CheckItem(kScale, all({5}));
  CheckItem(kProbeNames, all({3, 7}));
  CheckItem(kImages, all({4, 6}));
  CheckItem(kKiv, all({8}));
  CheckItem(kPlateWell, all({9}));
  CheckItem(kStatistics, all({10, 11, 12, 13, 14, 15}));
  // The pager's statement selects Interval and Units only when this bit is set, so without it
  // there is no time data to show. Apply then reads the cleared box and turns column 2 off.
  if (!(window_->Displayed().displayFlags & 1)) {
    CheckItem(kTime, 0);
    EnableItem(kTime, false);
  }
  LoadPrintedColumns();
  const auto& list = PrintedColumns();
  // Columns 0 and 1 show their stored state but can't be changed. A stored text shorter than 14
  // leaves the remaining boxes as they were.
  for (std::size_t i = 0; i < list.size() && i < 14; ++i) {
    CheckItem(kPrintedIds[i], list[i].printed);
    EnableItem(kPrintedIds[i], i >= 2);
  }
  return true;
}

// Takes the four boxes from the query on display, not the pending one, so choices not yet in
// effect are dropped. Any nonzero colour index ticks False Color.
void CDisplayOptionsDlg::RevertDataDisplay() {
  const PendingQuery& q = window_->Displayed();
  CheckItem(kBalanced, q.balanced ? 1 : 0);
  CheckItem(kFalseColour, q.colorIndex ? 1 : 0);
  CheckItem(kDescending, q.sortDescending ? 1 : 0);
  CheckItem(kHide, q.hideElements ? 1 : 0);
}

void CDisplayOptionsDlg::OnCancel() {
  // Close is a command of the dialog too, and every command enables Apply.
  EnableItem(kApply, true);
  hide();
}

void CDisplayOptionsDlg::Apply() {
  EnableItem(kApply, false);
  // A reference to the window's own flags: the set calls below change them in place, and the
  // layout calls need them finished.
  auto& f = window_->ColumnFlags();
  auto set = [&](int id, std::initializer_list<int> flags) {
    const int on = IsItemChecked(id) == 1 ? 1 : 0;
    for (int i : flags) f[static_cast<std::size_t>(i)] = on;
  };
  set(kGene, {1});
  set(kTime, {2});
  set(kScale, {5});
  set(kProbeNames, {3, 7});
  set(kImages, {4, 6});
  set(kKiv, {8});
  set(kPlateWell, {9});
  set(kStatistics, {10, 11, 12, 13, 14, 15});
  // The pending query gets a copy of the flags before the display options are applied.
  ThePendingQuery().columns = f;
  window_->ResetColumnLayout();
  window_->LayOutColumns();
  const int balanced = IsItemChecked(kBalanced) == 1, colour = IsItemChecked(kFalseColour) == 1,
            descending = IsItemChecked(kDescending) == 1, hide = IsItemChecked(kHide) == 1;
  window_->ApplyDisplayOptions(balanced, colour, descending, hide);

  platform::HKEY key = OpenSettings();
  std::string columns;
  for (int i = 0; i < kDisplayColumns; ++i) {
    if (i) columns += ",";
    columns += f[static_cast<std::size_t>(i)] ? "1" : "0";
  }
  // Column flags are stored separated by commas, as in "1,1,0", unlike the printed columns, which
  // are stored as an unbroken run of digits.
  platform::RegSetStringValue(key, "Column Options", columns);
  platform::RegSetDwordValue(key, "Color Index", static_cast<std::uint32_t>(colour));
  platform::RegSetDwordValue(key, "Balanced", static_cast<std::uint32_t>(balanced));
  platform::RegSetDwordValue(key, "Sort Descending", static_cast<std::uint32_t>(descending));
  platform::RegSetDwordValue(key, "Hide Elements", static_cast<std::uint32_t>(hide));
  std::string printed;
  const std::size_t n = PrintedColumns().size();
  // The saved text keeps the length that was loaded, and positions past the fourteenth become 0: a
  // 16-character setting is written back ending in "00". Updating PrintedColumnText as well lets
  // PrintingFieldsStatus report the new choice without reading the settings again.
  for (std::size_t i = 0; i < n; ++i) printed += i < 14 && IsItemChecked(kPrintedIds[i]) == 1 ? "1" : "0";
  PrintedColumnText() = printed;
  platform::RegSetStringValue(key, "Printing Column Options", printed);
}

}  // namespace image
