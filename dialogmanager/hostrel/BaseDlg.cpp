// The base of every modeless dialog: the private messages of the query
// worker and the host frames, and the operations behind them.

#include "dialogmanager/Hostrel.h"

namespace hostrel {

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

CBaseDlg::CBaseDlg(const platform::ui::DialogTemplate& dialogTemplate, QWidget* parent)
    : platform::ui::Dialog(dialogTemplate, parent) {
  OnMessage(WM_QUERYDONE, [this](WPARAM, LPARAM lParam) -> LRESULT {
    OnQueryDone(reinterpret_cast<CDBQueryResults*>(lParam));
    return 1;
  });
  OnMessage(WM_REFRESHDLG, [this](WPARAM, LPARAM) -> LRESULT {
    Update();
    return 1;
  });
  OnMessage(WM_LOCALFIND, [this](WPARAM, LPARAM) -> LRESULT {
    LocalFind();
    return 1;
  });
}

CBaseDlg::~CBaseDlg() = default;

void CBaseDlg::RestoreFocus() {
  setFocus(Qt::OtherFocusReason);
}

void CBaseDlg::ResetSelector(const std::string&) {}

int CBaseDlg::Update() {
  return 1;
}

void CBaseDlg::LocalFind() {}

void CBaseDlg::SetModified(int) {}

void CBaseDlg::OnQueryDone(CDBQueryResults*) {}

void CBaseDlg::BeginModalState() {
  setEnabled(false);
}

void CBaseDlg::EndModalState() {
  setEnabled(true);
}

void CBaseDlg::DoDataExchange(platform::ui::DataExchange&) {}

}  // namespace hostrel
