#pragma once
// The programs' icons and pictures are drawn, not loaded from resources: a
// rounded square of a colour with a letter, at any size.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace platform::ui {

QPixmap DrawPicture(QSize size, QColor colour, const QString& letter);

}  // namespace platform::ui
