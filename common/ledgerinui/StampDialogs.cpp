// The Refresh Options and Data Security Options dialogs of the change-stamp
// protocol. The database layer decides what each answer means; these only
// ask. Neither has a close box; Escape answers "closed", which the layer
// reads as Overwrite when Overwrite is offered.

#include <QApplication>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "common/ledgerinui/ApplicationHelp.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"

namespace ledgerinui {
namespace {

using ledgerin::StampDialog;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
namespace ui = platform::ui;

DialogTemplate StampTemplate(const StampDialog& d) {
  // Each button stands left of the text that explains it.
  using P = ui::DialogUnits;
  const bool more = d.kind == StampDialog::RefreshOptions;
  DialogTemplate t{d.caption, 260, more ? 106 : 82, {}};
  t.controls.push_back({kStampMessage, ControlKind::Label, d.message, 0, 0, P{7, 7, 246, 18}});
  t.controls.push_back({kStampRefresh, ControlKind::DefaultButton, "&Refresh", 0, 0, P{7, 31, 64, 14}});
  t.controls.push_back({IDC_STATIC, ControlKind::Label, d.refreshText, 0, 0, P{78, 31, 175, 20}});
  t.controls.push_back({kStampOverwrite, ControlKind::PushButton, "&Overwrite", d.overwriteOffered ? 0u : ui::Disabled,
                        0, P{7, 55, 64, 14}});
  t.controls.push_back({IDC_STATIC, ControlKind::Label, d.overwriteText, 0, 0, P{78, 55, 175, 20}});
  if (more) {
    t.controls.push_back({kStampMoreInformation, ControlKind::PushButton, "&More Information",
                          d.moreInformationOffered ? 0u : ui::Disabled, 0, P{7, 79, 64, 14}});
    t.controls.push_back({IDC_STATIC, ControlKind::Label, d.moreInformationText, 0, 0, P{78, 79, 175, 20}});
  }
  return t;
}

class StampOptionsDialog : public ui::Dialog {
 public:
  explicit StampOptionsDialog(const StampDialog& d)
      : Dialog(StampTemplate(d), QApplication::activeWindow()), d_(d) {
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  }

 protected:
  bool OnInitDialog() override {
    if (d_.helpTopic != 0) SetHelpContext(d_.helpTopic, &ApplicationHelpFile);
    OnCommand(kStampRefresh, [this] { EndDialog(StampDialog::Refresh); });
    OnCommand(kStampOverwrite, [this] { EndDialog(StampDialog::Overwrite); });
    OnCommand(kStampMoreInformation, [this] {
      // Shows who changed the object; the dialog stays open.
      if (d_.moreInformation) d_.moreInformation();
    });
    return Dialog::OnInitDialog();
  }
  void OnOK() override { EndDialog(StampDialog::Refresh); }
  void OnCancel() override { EndDialog(StampDialog::Closed); }

 private:
  const StampDialog& d_;
};

}  // namespace

void InstallStampDialogs() {
  ledgerin::SetStampDialogPresenter([](const StampDialog& d) {
    StampOptionsDialog dialog(d);
    return static_cast<StampDialog::Choice>(dialog.DoModal());
  });
}

}  // namespace ledgerinui
