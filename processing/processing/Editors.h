#pragma once
// What the state groups editor, the attribute definitions editor and the
// batch processing form share.

#include <QBitmap>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <cctype>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"

namespace processing::editors {

inline std::string Trimmed(std::string text) {
  return shared::Trim(text);
}

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The driver's message without its line end.
inline std::string DriverText(const shared::CDBException& e) {
  std::string text = e.m_strError;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The main program offers "Edit Processing Attributes" only to holders of
// "Image Analysis"; the editors check it again when they open, since a caller
// of the export need not come through that entry. Says why not.
inline bool MayEditProcessing(const char* caption) {
  const bool opened = ledgerin::GlobalConnection() == nullptr && ledgerin::OpenConnection() == 1;
  const bool allowed = ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), "Image Analysis") == 1;
  if (opened) ledgerin::CloseConnection();
  if (!allowed) shared::Error("You do not have the privilege to edit processing attributes.", caption);
  return allowed;
}

// The 6x6 marker of the state tab on view.
inline QIcon OnViewMarker() {
  QPixmap pixmap(6, 6);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::darkBlue);
  painter.drawEllipse(0, 0, 6, 6);
  return QIcon(pixmap);
}

// A 6 by 6 marker of a tab on view: drawn by draw in its brush on white,
// without a pen, the white then transparent.
template <class Draw>
QIcon MaskedMarker(const QColor& brush, Draw draw) {
  QPixmap pixmap(6, 6);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setBrush(brush);
  painter.setPen(Qt::NoPen);
  draw(painter);
  painter.end();
  pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
  return QIcon(pixmap);
}

// A state tab the user chose: the change is undone while ask() runs, so that
// an answer stores what belongs to the tab it was made on, and made again
// only when ask() lets go. True when onView now names the chosen tab.
template <class Ask>
bool ConfirmTabChange(QTabBar* tabs, int& onView, Ask ask) {
  const int wanted = tabs->currentIndex();
  if (wanted == onView) return false;
  {
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(onView);
  }
  if (!ask()) return false;
  {
    const QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(wanted);
  }
  onView = wanted;
  return true;
}

}  // namespace processing::editors
