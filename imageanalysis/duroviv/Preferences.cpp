/*
 * Runs a tabbed preferences dialog whose four pages edit the shared analysis settings directly. A
 * page's index selects its controls in PageTemplate, its spin ranges in OnInitDialog and its
 * fields in DoDataExchange, so these three switches and the tab order must agree. The sheet tracks
 * the page on view in shown_: changing tabs stores the page being left before the next is shown,
 * and Ok stores the last one. Settings are therefore written page by page, not all together at Ok.
 * DoModal calls Prepare first, because the one sheet is reused between runs.
 */
#include "imageanalysis/duroviv/Preferences.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "imageanalysis/duroviv/Services.h"
#include "platform/core/FileDialog.h"

namespace duroviv {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::EditNumber;
using platform::ui::IDC_STATIC;

// Ids of the pages' group frames (the code never reaches them otherwise).
enum Groups { kGroup1 = 2901, kGroup2, kGroup3, kGroup4 };

// Index 3 falls to the default branch, as it does in DoDataExchange. The group ids repeat from
// page to page, which works because each page is a dialog of its own and looks up its own
// controls.
DialogTemplate PageTemplate(int index) {
  switch (index) {
    case 0:
      return {"Preprocessing",
              0,
              0,
              {{kGroup1, ControlKind::GroupBox, "Noise Reduction"},
               {kMedianFilter, ControlKind::CheckBox, "Median filter", 0, kGroup1},
               {kGaussian, ControlKind::CheckBox, "Gaussian smoothing with sigma", 0, kGroup1},
               {kSigma, ControlKind::Edit, "", 0, kGroup1},
               {kGroup2, ControlKind::GroupBox, "Background Leveling"},
               {kMorphological, ControlKind::CheckBox, "Morphological filter with radius", 0, kGroup2},
               {kRadius, ControlKind::Edit, "", EditNumber, kGroup2},
               {kRadiusSpin, ControlKind::UpDown, "", 0, kGroup2}}};
    case 1:
      // The two Binary Cleanup boxes are disabled but still take part in DoDataExchange, so they
      // display the stored settings and must keep their ids.
      return {"Localization",
              0,
              0,
              {{kGroup1, ControlKind::GroupBox, "Segmentation"},
               {kFixedCutOff, ControlKind::CheckBox, "Fixed cut-off at", 0, kGroup1},
               {kCutOffLevel, ControlKind::Edit, "", EditNumber, kGroup1},
               {kAutomaticCutOff, ControlKind::CheckBox, "Automatic cut-off", 0, kGroup1},
               {kGroup2, ControlKind::GroupBox, "Binary Cleanup"},
               {kBinaryOpening, ControlKind::CheckBox, "Binary opening", platform::ui::Disabled, kGroup2},
               {kMajorityFilter, ControlKind::CheckBox, "Majority filter", platform::ui::Disabled, kGroup2},
               {kGroup3, ControlKind::GroupBox, "Element Cleanup"},
               {kSpeckleRemoval, ControlKind::CheckBox, "Speckle removal", 0, kGroup3},
               {kHaloRemoval, ControlKind::CheckBox, "Halo removal", 0, kGroup3},
               {kGroup4, ControlKind::GroupBox, "Element Selection"},
               {IDC_STATIC, ControlKind::Label, "Element size limits:  minimum", 0, kGroup4},
               {kMinSize, ControlKind::Edit, "", EditNumber, kGroup4},
               {kMinSizeSpin, ControlKind::UpDown, "", 0, kGroup4},
               {IDC_STATIC, ControlKind::Label, "maximum", 0, kGroup4},
               {kMaxSize, ControlKind::Edit, "", EditNumber, kGroup4},
               {kMaxSizeSpin, ControlKind::UpDown, "", 0, kGroup4},
               {IDC_STATIC, ControlKind::Label, "pixels", 0, kGroup4},
               {kAttemptAutoGrid, ControlKind::CheckBox, "Attempt AutoGrid", 0, kGroup4}}};
    case 2:
      return {"Analysis",
              0,
              0,
              {{kPerformAnalysis, ControlKind::CheckBox, "Perform Analysis"},
               {kGroup1, ControlKind::GroupBox, "Standard Elements"},
               {IDC_STATIC, ControlKind::Label, "Fraction of gridbox size:  (%)", 0, kGroup1},
               {kFractionFrom, ControlKind::Edit, "", EditNumber, kGroup1},
               {kFractionFromSpin, ControlKind::UpDown, "", 0, kGroup1},
               {IDC_STATIC, ControlKind::Label, "to  (%)", 0, kGroup1},
               {kFractionTo, ControlKind::Edit, "", EditNumber, kGroup1},
               {kFractionToSpin, ControlKind::UpDown, "", 0, kGroup1},
               {IDC_STATIC, ControlKind::Label, "Default:  (%)", 0, kGroup1},
               {kStandardDefault, ControlKind::Edit, "", EditNumber, kGroup1},
               {kStandardDefaultSpin, ControlKind::UpDown, "", 0, kGroup1}}};
    default:
      // The Group style on "None" and on "Log2 Gray" starts a new set of radio buttons, so the
      // result and the colour mode are chosen independently. Inserting a button between them
      // changes which set it belongs to.
      return {"Display",
              0,
              0,
              {{kGroup1, ControlKind::GroupBox, "Show Result"},
               {kShowNone, ControlKind::RadioButton, "None", platform::ui::Group, kGroup1},
               {kShowComposite, ControlKind::RadioButton, "Composite Image", 0, kGroup1},
               {kShowNoiseReduction, ControlKind::RadioButton, "Noise Reduction", 0, kGroup1},
               {kShowLeveling, ControlKind::RadioButton, "Background Leveling", 0, kGroup1},
               {kShowSegmentation, ControlKind::RadioButton, "Segmentation", 0, kGroup1},
               {kShowElementCleanup, ControlKind::RadioButton, "Element Cleanup", 0, kGroup1},
               {kShowBinaryCleanup, ControlKind::RadioButton, "Binary Cleanup", 0, kGroup1},
               {kShowMasks, ControlKind::RadioButton, "Element Masks", platform::ui::Disabled, kGroup1},
               {kElementSelection, ControlKind::CheckBox, "Element Selection"},
               {kGroup2, ControlKind::GroupBox, "Color Mode"},
               {kLog2Gray, ControlKind::RadioButton, "Log2 Gray", platform::ui::Group, kGroup2},
               {kLinearGray, ControlKind::RadioButton, "Linear Gray", 0, kGroup2},
               {kLinearColor, ControlKind::RadioButton, "Linear Color", 0, kGroup2},
               {kLog2Color, ControlKind::RadioButton, "Log2 Color", 0, kGroup2},
               {kCustomColor, ControlKind::RadioButton, "Custom", platform::ui::Disabled, kGroup2},
               {kColourTableFile, ControlKind::Label, "", 0, kGroup2},
               {kLoadColourTable, ControlKind::PushButton, "Load...", platform::ui::Disabled, kGroup2}}};
  }
}

// The colour modes by value, 0..4.
constexpr int kColourButtons[5] = {kLinearGray, kLinearColor, kLog2Gray, kLog2Color, kCustomColor};

// Check works on an int, so the bool travels through a local copy. The field is written back only
// when saving; filling the controls leaves the settings untouched.
void Flag(platform::ui::DataExchange& dx, int id, bool& field) {
  int v = field ? 1 : 0;
  dx.Check(id, v);
  if (dx.SaveAndValidate()) field = v != 0;
}

}  // namespace

// Only the Display page has the Load button, hence the handler for index 3 alone.
PreferencePage::PreferencePage(int index) : Dialog(PageTemplate(index)), index_(index) {
  if (index == 3)
    OnCommand(kLoadColourTable, [this] {
      platform::FileDialogRequest request;
      request.kind = platform::FileDialogKind::Open;
      request.title = "Open";
      request.defaultExtension = ".rgb";
      request.filter = "Rgb Files(*.rgb)|*.rgb|All files (*.*)|*.*||";
      std::string path;
      // A cancelled file dialog leaves both the setting and the label as they were.
      if (!platform::ShowFileDialog(request, &path)) return;
      // The setting and the label must change together. DoDataExchange exchanges the label's text
      // with ColourTableFile, so a label left at the old path would overwrite the new one when the
      // page is stored.
      Settings().ColourTableFile = path;
      SetItemText(kColourTableFile, path);
    });
}

// Runs the base initialisation first and returns its result; the ranges are then set on the page's
// spin controls. The Display page has none and passes through the default branch.
bool PreferencePage::OnInitDialog() {
  const bool ok = Dialog::OnInitDialog();
  switch (index_) {
    case 0:
      SetRange(kRadiusSpin, 1, 30);
      break;
    case 1:
      // The two limits have different lower ends: the minimum size can go down to 10 pixels, the
      // maximum size only to 50.
      SetRange(kMinSizeSpin, 10, 500);
      SetRange(kMaxSizeSpin, 50, 500);
      break;
    case 2:
      // All three are percentages, with 100 as the upper end.
      SetRange(kFractionFromSpin, 10, 100);
      SetRange(kFractionToSpin, 10, 100);
      SetRange(kStandardDefaultSpin, 10, 100);
      break;
    default:
      break;
  }
  return ok;
}

// The same calls run in both directions, with dx deciding whether the controls are filled or read.
// A new control needs an entry here as well as in PageTemplate, under the same index, or its
// setting is neither shown nor stored.
void PreferencePage::DoDataExchange(platform::ui::DataExchange& dx) {
  AnalysisSettings& s = Settings();
  switch (index_) {
    case 0:
      Flag(dx, kMedianFilter, s.MedianFilter);
      Flag(dx, kGaussian, s.GaussianSmoothing);
      dx.Text(kSigma, s.GaussianSigma);
      Flag(dx, kMorphological, s.BackgroundLeveling);
      dx.Text(kRadius, s.LevelingRadius);
      break;
    case 1:
      Flag(dx, kFixedCutOff, s.FixedCutoff);
      dx.Text(kCutOffLevel, s.FixedCutoffLevel);
      Flag(dx, kAutomaticCutOff, s.AutoCutoff);
      Flag(dx, kBinaryOpening, s.BinaryOpening);
      Flag(dx, kMajorityFilter, s.MajorityFilter);
      Flag(dx, kSpeckleRemoval, s.SpeckleRemoval);
      Flag(dx, kHaloRemoval, s.HaloRemoval);
      dx.Text(kMinSize, s.MinElementSize);
      dx.Text(kMaxSize, s.MaxElementSize);
      Flag(dx, kAttemptAutoGrid, s.AttemptAutoGrid);
      break;
    case 2:
      Flag(dx, kPerformAnalysis, s.PerformAnalysis);
      dx.Text(kFractionFrom, s.MinBoxFraction);
      dx.Text(kFractionTo, s.MaxBoxFraction);
      dx.Text(kStandardDefault, s.StandardElementPercent);
      break;
    default: {
      dx.Radio(kShowNone, s.ShowResult);
      Flag(dx, kElementSelection, s.ElementSelection);
      // The buttons stand in another order than their values.
      if (dx.SaveAndValidate()) {
        // With no button checked, ColourMode keeps its value.
        for (int v = 0; v < 5; ++v)
          if (IsItemChecked(kColourButtons[v])) s.ColourMode = v;
      } else {
        // Each button is set explicitly, on or off, so an earlier choice is cleared. For example,
        // mode 2 checks Log2 Gray, the first button on the page but third in kColourButtons. A
        // mode outside 0 to 4 leaves all five unchecked.
        for (int v = 0; v < 5; ++v) CheckItem(kColourButtons[v], v == s.ColourMode ? 1 : 0);
      }
      dx.Text(kColourTableFile, s.ColourTableFile);
      break;
    }
  }
}

// A page is itself a dialog, so its own OK has to be passed on to the sheet, which stores the page
// and closes as a whole. If the page's top-level window is not a PreferencesSheet, the cast gives
// null and nothing happens.
void PreferencePage::OnOK() {
  if (auto* sheet = qobject_cast<PreferencesSheet*>(window())) sheet->Ok();
}

// Forwarded to the sheet for the same reason as OnOK, so a page is not closed on its own inside
// the tabs.
void PreferencePage::OnCancel() {
  if (auto* sheet = qobject_cast<PreferencesSheet*>(window())) sheet->Cancel();
}

// Pages are added in index order, so a tab's position is also its index in pages_; PageChanged and
// SelectPage depend on that. The tab widget takes the pages as children and deletes them with
// itself.
PreferencesSheet::PreferencesSheet(QWidget* parent) : QDialog(parent), tabs_(new QTabWidget(this)) {
  setWindowTitle("Preferences");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  for (int i = 0; i < 4; ++i) {
    pages_[i] = new PreferencePage(i);
    pages_[i]->Create(tabs_);
    tabs_->addTab(pages_[i], QString::fromStdString(pages_[i]->Title()));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  // Ok is connected in place of QDialog's accept, which would close the sheet even when the page
  // on view refuses a value.
  connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesSheet::Ok);
  connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesSheet::Cancel);
  // Connected after the tabs are added, because adding the first tab already emits currentChanged,
  // at a time when the remaining entries of pages_ are not yet created.
  connect(tabs_, &QTabWidget::currentChanged, this, &PreferencesSheet::PageChanged);
}

// Must run before each use of the sheet, since the tab and the result of the previous run are
// still in place.
void PreferencesSheet::Prepare() {
  for (PreferencePage* page : pages_) page->Show();
  // Without the blocker, going back to the first tab would call PageChanged, which would try to
  // store the page left open last time and could refuse the move.
  QSignalBlocker block(tabs_);
  tabs_->setCurrentIndex(0);
  shown_ = 0;
  result_ = 0;
}

// The result comes from result_, not from exec. Closing with Escape or the window's close button
// bypasses Cancel and leaves the 0 set by Prepare, which is reported as IDCANCEL too.
int PreferencesSheet::DoModal() {
  Prepare();
  exec();
  return result_ == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
}

int PreferencesSheet::CurrentPage() const {
  return tabs_->currentIndex();
}

// Acts like a click on the tab: PageChanged runs and may return to the old page when its values
// are refused. CurrentPage tells afterwards whether the change took place.
void PreferencesSheet::SelectPage(int index) {
  tabs_->setCurrentIndex(index);
}

void PreferencesSheet::PageChanged(int index) {
  if (index == shown_) return;
  // The page left keeps what was typed into the settings; a refused value
  // keeps the user on it.
  if (!pages_[shown_]->Store()) {
    // The tab widget has already switched when the signal arrives, so a refusal has to switch it
    // back. Going from page 1 to 2 with a bad value on 1 puts the tab at 1 again, with shown_
    // still 1; the blocker keeps this from raising another change.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(shown_);
    return;
  }
  shown_ = index;
  pages_[index]->Show();
}

// Storing the page on view is enough, because any page visited earlier was stored when it was
// left. A refused value returns early and keeps the sheet open.
void PreferencesSheet::Ok() {
  if (!pages_[shown_]->Store()) return;
  result_ = platform::IDOK;
  done(QDialog::Accepted);
}

// Closes without storing the page on view, so a value that would be refused cannot hold the sheet
// open.
void PreferencesSheet::Cancel() {
  result_ = platform::IDCANCEL;
  done(QDialog::Rejected);
}

// Created at the first call, which therefore has to come after the QApplication exists. The sheet
// is not deleted, so no widget is destroyed during static teardown, when the application object
// may already be gone.
PreferencesSheet& Preferences() {
  static PreferencesSheet* sheet = new PreferencesSheet();
  return *sheet;
}

}  // namespace duroviv
