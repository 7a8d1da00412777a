/*
 * Builds a small always-on-top window around one label and forces its painting directly, because a
 * busy caller does not get back to the event loop between two texts.
 */
#include "platform/ui/PleaseWaitWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "platform/ui/DialogParts.h"

namespace platform::ui {

PleaseWaitWindow::PleaseWaitWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), label_(new QLabel(this)) {
  // Showing the window must not take the activation from the window the user works in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  const DialogBaseUnits units(font());
  setFixedSize(units.X(187), units.Y(37));
  // Needs the fixed size set just before, since rect() supplies the half width and height taken
  // off the screen's centre.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void PleaseWaitWindow::SetText(const std::string& text) {
  label_->setText(QString::fromStdString(text));
  label_->repaint();
}

std::string PleaseWaitWindow::Text() const {
  return label_->text().toStdString();
}

std::function<void(const std::string&)> ShowPleaseWaitWindow() {
  auto window = std::make_shared<PleaseWaitWindow>();
  window->show();
  window->repaint();
  return [window](const std::string& text) { window->SetText(text); };
}

}  // namespace platform::ui
