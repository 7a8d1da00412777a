// The plate-set search window. No plate-set search is defined: the window
// has its fields but fills no list and runs no query, and hands back the id
// in its selected-plate-set field (0, as nothing can be chosen).

#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

namespace {

using platform::ui::ControlKind;

// These numbers need to be distinct only within this dialog's template. Several repeat values the
// plate search uses for its own controls, such as 1138 for the selected field and 1141 for the
// search button, so an id means nothing without its dialog.
enum : int {
  IDC_SET_QUALITY = 1000,
  IDC_SET_GRID = 1006,
  IDC_SET_SELECTED = 1138,
  IDC_SET_SEARCH = 1141,
  IDC_SET_CLEAR = 1143,
  IDC_SET_TEXT = 1144,
  IDC_SET_FIELD = 1145,
  IDC_SET_TEXT_LABEL = 1148,
};

// The static is built on the first call and lives until the process ends, so the reference handed
// to either constructor stays valid for as long as a dialog needs it. The two IDC_STATIC labels
// share one id and cannot be told apart by a lookup.
const DialogTemplate& PlateSetTemplate() {
  static const DialogTemplate t{"Find Plate Set",
                                0,
                                0,
                                {
                                    {platform::ui::IDC_STATIC, ControlKind::Label, "Plate Set"},
                                    {IDC_SET_FIELD, ControlKind::DropDownList},
                                    {IDC_SET_TEXT_LABEL, ControlKind::Label, "Enter Plate Set's search info"},
                                    {IDC_SET_TEXT, ControlKind::Edit},
                                    {platform::ui::IDC_STATIC, ControlKind::Label, "Plate Set Quality"},
                                    {IDC_SET_QUALITY, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                                    {IDC_SET_SEARCH, ControlKind::DefaultButton, "&Search"},
                                    {IDC_GRID_CAPTION, ControlKind::Label, "Found PlateSets"},
                                    {IDC_SET_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_SELECTED_LABEL, ControlKind::Label, "Selected Plate Set"},
                                    {IDC_SET_SELECTED, ControlKind::ReadOnlyEdit},
                                    {IDC_SET_CLEAR, ControlKind::PushButton, "C&lear", platform::ui::Hidden},
                                    {platform::IDOK, ControlKind::PushButton, "&OK"},
                                    {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
                                }};
  return t;
}

// Derives straight from Dialog rather than from CSearchFrame, so the frame's result cache, row
// taking and Apply play no part here.
class CSearchPlateSet : public platform::ui::Dialog {
 public:
  explicit CSearchPlateSet(QWidget* parent) : Dialog(PlateSetTemplate(), parent) { SetUpColumns(); }
  // The caller's grid and cache are kept as the multiple selection hands
  // them over; nothing can be selected, so nothing uses them.
  CSearchPlateSet(CSSDBGrid* callerGrid, CDBQueryResults* callerCache, QWidget* parent)
      : Dialog(PlateSetTemplate(), parent), callerGrid_(callerGrid), callerCache_(callerCache) {
    SetUpColumns();
  }

  // PlateSetSearchDialog reads this only after the dialog has ended with IDOK.
  long SelectedId() const { return selectedId_; }

 protected:
  // Ties the read-only field to selectedId_. Apart from this exchange no code in the class assigns
  // the member, which starts at 0.
  void DoDataExchange(platform::ui::DataExchange& dx) override { dx.Text(IDC_SET_SELECTED, selectedId_); }

 private:
  // Both constructors call this, so the two forms get the same columns. The looked-up controls are
  // dereferenced unchecked: both ids must stay in the template with their present widget classes.
  // ID is column 0 in both controls.
  void SetUpColumns() {
    SetColumns(*ItemAs<CSSDBCombo>(IDC_SET_QUALITY), {{"ID", false}, {"Name", true}});
    SetColumns(*ItemAs<CSSDBGrid>(IDC_SET_GRID), {{"ID", false}, {"Name", true}, {"Barcode", true}, {"Quality", true}});
  }

  long selectedId_ = 0;
  [[maybe_unused]] CSSDBGrid* callerGrid_ = nullptr;
  [[maybe_unused]] CDBQueryResults* callerCache_ = nullptr;
};

}  // namespace

// The result has two meanings. With a grid it is the dialog's end code from DoModal; without one
// it is the selected id, or 0 on anything but IDOK. An exception also gives 0. The grid alone
// decides the form, so a cache passed without a grid opens the chooser.
long PlateSetSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache) {
  return RunExport(0L, [&]() -> long {
    if (grid) {
      CSearchPlateSet dialog(grid, cache, parent);
      return dialog.DoModal();
    }
    CSearchPlateSet dialog(parent);
    return dialog.DoModal() == platform::IDOK ? dialog.SelectedId() : 0;
  });
}

}  // namespace seekwell
