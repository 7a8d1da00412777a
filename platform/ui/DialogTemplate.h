#pragma once
// A dialog declared as the table of its controls.
//
// Each row names a control by its numeric id (the id through which the
// dialog's code and the tests reach it), its kind, its text and its options.
// Rows are laid out in table order:
//   - a Label directly followed by a field (edit, combo box, list, tree,
//     progress bar) makes one row "label  field"; an UpDown right after an
//     edit sits beside it;
//   - consecutive buttons make one row of buttons, aligned to the right;
//   - every other control takes a row of its own;
//   - a row whose `in` names a GroupBox, Panel3D or Frame of the table is laid
//     out inside that container.
// When any row gives a place (dialog units, as the original templates do),
// every control is placed by its rectangle instead, relative to the dialog;
// containers are then drawn beneath the controls over them.
//
// Example:
//   const DialogTemplate kNewSets{"New Plate Sets", 0, 0, {
//       {-1, ControlKind::Label, "Number of Plate Sets"},
//       {1100, ControlKind::Edit, "", EditNumber},
//       {1091, ControlKind::UpDown},
//       {IDOK, ControlKind::DefaultButton, "OK"},
//       {IDCANCEL, ControlKind::PushButton, "Cancel"}}};

#include <string>
#include <utility>
#include <vector>

namespace platform::ui {

// The id of controls that the code never reaches (labels, frames).
inline constexpr int IDC_STATIC = -1;

enum class ControlKind {
  Label,          // static text
  Edit,           // single-line edit
  MultiLineEdit,  // edit of several lines
  ReadOnlyEdit,   // edit the user cannot change (the code can)
  PushButton,
  DefaultButton,  // the push button that Enter presses
  CheckBox,
  RadioButton,   // consecutive radio buttons form one group (see Group)
  GroupBox,      // captioned frame; a container
  ComboBox,      // editable drop-down combo box
  DropDownList,  // drop-down list without an edit field
  ListBox,
  Tree,
  TabControl,  // a row of tabs; the dialog shows what belongs to a tab
  ProgressBar,
  UpDown,   // arrow buttons that step the number in the edit before it
  Panel3D,  // raised panel; a container
  Frame,    // plain black frame; a container
  Custom,   // a control of a registered class (see RegisterControlClass)
};

// Options of a row; those that do not apply to a kind are ignored.
enum ControlOption : unsigned {
  Disabled = 1u << 0,
  Hidden = 1u << 1,
  Group = 1u << 2,         // starts a new radio-button group
  ReadOnly = 1u << 3,      // edits
  Password = 1u << 4,      // edits: masked
  EditNumber = 1u << 5,    // edits: digits only
  Uppercase = 1u << 6,     // edits: typed letters become capitals
  WantReturn = 1u << 7,    // multi-line edits: Enter starts a new line
  Sorted = 1u << 8,        // combo and list boxes keep their items sorted
  MultiSelect = 1u << 9,   // list boxes and trees: several items may be selected
  AlignCenter = 1u << 10,  // labels and edits
  AlignRight = 1u << 11,   // labels and edits
  Sunken = 1u << 12,       // panels: sunken instead of raised; labels: in a sunken frame
  NoBuddyInt = 1u << 13,   // up-downs: leave the edit's text alone
  Checked = 1u << 14,      // check boxes and radio buttons: checked at start
};

// A rectangle in dialog units: a quarter of the average character width
// across, an eighth of the character height down.
struct DialogUnits {
  int x = 0, y = 0, cx = 0, cy = 0;
  bool IsEmpty() const { return cx <= 0 || cy <= 0; }
};

struct DialogControl {
  DialogControl(int id, ControlKind kind, std::string text = {}, unsigned options = 0, int in = 0,
                DialogUnits place = {}, std::string className = {})
      : id(id),
        kind(kind),
        text(std::move(text)),
        options(options),
        in(in),
        place(place),
        className(std::move(className)) {}
  DialogControl() : DialogControl(IDC_STATIC, ControlKind::Label) {}

  int id;
  ControlKind kind;
  std::string text;
  unsigned options;
  int in;                 // id of the container that holds it; 0 for the dialog
  DialogUnits place;      // empty: laid out in table order
  std::string className;  // ControlKind::Custom: the registered class
};

struct DialogTemplate {
  std::string caption;
  int cx = 0, cy = 0;  // dialog units; 0 lets the layout choose
  std::vector<DialogControl> controls;
};

}  // namespace platform::ui
