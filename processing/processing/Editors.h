#pragma once
// What the state groups editor and the attribute definitions editor share.

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <cctype>
#include <string>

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

}  // namespace processing::editors
