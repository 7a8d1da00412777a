/*
 * Paints a rounded, coloured tile on a transparent pixmap and centres a white letter on it.
 */
#include "platform/ui/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <algorithm>

namespace platform::ui {

QPixmap DrawPicture(QSize size, QColor colour, const QString& letter) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 5, 5);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  // Half the height, but at least 8 pixels: a 32-pixel picture gets a 16-pixel letter, a 12-pixel
  // one gets 8.
  font.setPixelSize(std::max(8, size.height() / 2));
  p.setFont(font);
  p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
  return pixmap;
}

}  // namespace platform::ui
