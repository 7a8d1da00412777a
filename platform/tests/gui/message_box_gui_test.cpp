/*
 * Raises message boxes in two ways and checks the answer that comes back: a scripted responder
 * replies to one beside a real window, and a Qt box has its button pressed by a queued callback.
 * The Qt case swaps the shared message box service, so it has to put the previous one back before
 * it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/core/MessageBox.h"
#include "platform/ui/QtMessageBoxes.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace platform;

TEST(MessageBoxGui, WindowRaisesABoxThatTheResponderAnswers) {
  QMainWindow window;
  window.setWindowTitle("Arrabel");
  auto* label = new QLabel("Plates");
  window.setCentralWidget(label);
  window.resize(320, 120);
  window.show();
  ASSERT_TRUE(window.isVisible());

  arrabel::testing::BoxScript boxes;
  // The script names only the start of the text, so the plate at its end does not matter.
  boxes.Expect("Would you like to apply changes", IDYES);
  int answer =
      MessageBox("Would you like to apply changes to Plate: P0001", "Plates", MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(answer, IDYES);
  label->setText(answer == IDYES ? "Applied" : "Not applied");

  auto png = arrabel::testing::SaveScreenshot(window, "message_box_window");
  QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.width(), 320);
}

TEST(MessageBoxGui, QtBoxOffersTheStyleButtonsAndReportsTheOnePressed) {
  auto previous = SetMessageBoxService(nullptr);
  ui::InstallQtMessageBoxes();
  QStringList seen;
  // Queued before the call below because MessageBox blocks; the callback runs inside the box's own
  // event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) seen << b->text();
    EXPECT_EQ(box->text(), "Retry the scan?");
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    for (QAbstractButton* b : box->buttons()) {
      // Retry is not the default here, so IDRETRY shows that the click was reported.
      if (b->text() == "&Retry") {
        EXPECT_TRUE(arrabel::testing::ClickOn(*b));
      }
    }
  });
  int answer = MessageBox("Retry the scan?", "Scanner", MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION);
  SetMessageBoxService(previous);
  EXPECT_EQ(answer, IDRETRY);
  EXPECT_EQ(seen.size(), 2);
}
