/*
 * Checks that the message form, run with exec, reports the word of the button that closed it and
 * keeps its check box's state, and that the check box helpers count only a full check as true.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "mainprogram/SuppressableMsg.h"

using namespace tessaly;

TEST(SuppressableMessage, AnswersWithTheButtonsWordAndTheCheckBox) {
  const struct {
    const char* button;
    bool suppress;
  } cases[] = {{"Yes", true}, {"No", false}, {"Cancel", true}};
  for (const auto& c : cases) {
    SuppressableMsg form;
    form.Initialize("Plate Report", "Print the report?", "Do not ask again", c.suppress);
    EXPECT_EQ(form.windowTitle(), "Plate Report");
    EXPECT_EQ(form.txtMsg->toPlainText(), "Print the report?");
    EXPECT_EQ(form.txtSuppressMsg->text(), "Do not ask again");
    QPushButton* button = std::string(c.button) == "Yes"  ? form.cmdYes
                          : std::string(c.button) == "No" ? form.cmdNo
                                                          : form.cmdCancel;
    // exec blocks in its own event loop, so the click is queued beforehand and fires once that
    // loop runs; queued after exec, it would come too late to end it.
    QTimer::singleShot(0, button, &QPushButton::click);
    form.exec();
    EXPECT_EQ(form.Tag(), c.button);
    EXPECT_EQ(IsChecked(form.chkSuppressMsg), c.suppress);
    EXPECT_FALSE(form.isVisible());
  }
}

TEST(CheckBoxes, OnlyACheckedBoxCountsAsTrue) {
  QCheckBox box;
  box.setTristate(true);
  SetCheckBox(true, &box);
  EXPECT_TRUE(IsChecked(&box));
  // PartiallyChecked is 1, so a plain nonzero test of the state would wrongly pass here.
  box.setCheckState(Qt::PartiallyChecked);
  EXPECT_FALSE(IsChecked(&box));
  SetCheckBox(false, &box);
  EXPECT_FALSE(IsChecked(&box));
}
