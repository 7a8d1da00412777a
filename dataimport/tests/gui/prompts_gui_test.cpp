// The import progress window, the replace questions and the data-file
// chooser, driven as a user drives them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "dataimport/Gathrin.h"
#include "platform/core/Paths.h"
#include "platform/ui/Help.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using gathrin::CImportProgressDlg;
using gathrin::CReplaceOptionsDlg;
using gathrin::CReplacePromptDlg;
using platform::ui::Dialog;

// Runs a modal dialog and acts on it, as the user would, once it is up.
int RunModal(const std::function<int()>& run, const std::function<void(Dialog&)>& act) {
  // The lambda refers to itself and to act by reference. That holds because run() keeps this frame
  // alive, blocking in its own event loop until the dialog ends.
  std::function<void()> poll;
  poll = [&] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      // Polling stops after this one call, so act has to do everything itself, including the click
      // or key that ends the dialog; otherwise run() never returns.
      act(*d);
      return;
    }
    // The active modal may not be up yet, or may not be a visible Dialog, so look again in 10 ms
    // rather than spin and starve the event loop.
    QTimer::singleShot(10, poll);
  };
  // Queued before run(), since run() does not return until the dialog is finished. The timer fires
  // from the event loop the dialog starts.
  QTimer::singleShot(0, poll);
  return run();
}

TEST(ImportProgress, StartsHiddenAndTheCaptionShowsIt) {
  CImportProgressDlg progress(10);
  EXPECT_FALSE(progress.isVisible());
  EXPECT_EQ(progress.ItemText(CImportProgressDlg::kPercentText), "");
  EXPECT_FALSE(progress.IsItemShown(CImportProgressDlg::kCancelButton));
  progress.SetCaption("Importing Genes");
  EXPECT_TRUE(progress.isVisible());
  EXPECT_EQ(progress.Title(), "Importing Genes");
  progress.SetMessage("Line 1 of 10");
  EXPECT_EQ(progress.ItemText(CImportProgressDlg::kMessageText), "Line 1 of 10");
}

// The window is shown first and the caption set before measuring, because SetCaption is what puts
// the progress dialog on screen. The given window serves for placement and does not become the Qt
// parent, so Qt will not delete the dialog along with it.
TEST(ImportProgress, IsCentredOverTheImportsWindow) {
  QWidget window;
  window.setGeometry(200, 150, 600, 400);
  window.show();
  CImportProgressDlg progress(10, &window);
  progress.SetCaption("Import");
  const QPoint offset = progress.frameGeometry().center() - window.frameGeometry().center();
  // A few pixels of slack, summed over x and y, absorb rounding when the two frames' sizes differ
  // by an odd amount.
  EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
  EXPECT_EQ(progress.parentWidget(), nullptr);
}

TEST(ImportProgress, AdvanceClampsToTheRangeAndCountsPercentAgainstRangePlusOne) {
  CImportProgressDlg progress(100);
  auto* bar = progress.ItemAs<QProgressBar>(CImportProgressDlg::kProgressBar);
  ASSERT_NE(bar, nullptr);
  // Percent is position * 100 / (range + 1), rounded down: 50 * 100 / 101 is 49.5, shown as 49%.
  progress.Advance(50);
  EXPECT_EQ(progress.ItemText(CImportProgressDlg::kPercentText), "49%");
  progress.Advance(48);
  // 50 + 48 + 5 would be 103, so the position stops at 100. The text then reads 100 * 100 / 101,
  // or 99%: a full bar never shows 100%.
  progress.Advance(5);
  EXPECT_EQ(progress.Position(), 100);
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(progress.ItemText(CImportProgressDlg::kPercentText), "99%");

  // An empty range is legal: the step of 1 is clamped back to 0, and the extra one in the divisor
  // gives 0 / 1 instead of a division by zero.
  progress.SetRange(0);
  progress.Advance(1);
  EXPECT_EQ(progress.Position(), 0);
  EXPECT_EQ(progress.ItemText(CImportProgressDlg::kPercentText), "0%");
}

TEST(ImportProgress, CancelPressedDuringTheLoopReachesItThroughAdvance) {
  CImportProgressDlg progress(1000);
  progress.ShowItem(CImportProgressDlg::kCancelButton);
  progress.SetCaption("Import");
  // The click is only queued here. No event loop runs in this test body, so it can land only if
  // Advance handles pending events.
  QTimer::singleShot(20, [&] { arrabel::testing::ClickOn(progress, CImportProgressDlg::kCancelButton); });
  int lines = 0;
  // The line limit keeps the test from hanging if the cancel never arrives. It lies far beyond the
  // range of 1000, so the later steps also show that a full bar still lets the click through.
  while (!progress.CancelFlag() && lines < 100000) {
    ++lines;
    progress.Advance(1);
  }
  EXPECT_EQ(progress.CancelFlag(), 1);
  EXPECT_LT(lines, 100000);
  EXPECT_EQ(progress.ItemText(CImportProgressDlg::kMessageText), "Canceling...");
  EXPECT_TRUE(progress.isVisible());
  // The import goes on winding down without the events: the window must
  // still draw its text, bar and button rather than one flat colour.
  arrabel::testing::SaveScreenshot(progress, "import_progress_canceling");
  // Counts the distinct pixel colours in a widget's rendering; an area painted as one flat fill
  // gives exactly 1.
  auto colours = [](QWidget* w) {
    const QImage image = w->grab().toImage();
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    return seen.size();
  };
  EXPECT_GT(colours(&progress), 3u);
  EXPECT_GT(colours(progress.Item(CImportProgressDlg::kMessageText)), 1u);
  // The label must have room for its widest possible text, so that the percentage is not cut off.
  QWidget* percent = progress.Item(CImportProgressDlg::kPercentText);
  EXPECT_GE(percent->width(), percent->fontMetrics().horizontalAdvance("100%"));
}

// Closing never destroys the window, as IsWindow shows both times. With the Cancel button hidden
// the close is ignored; once the button is shown, the same close sets the cancel flag and leaves
// the import loop to notice it.
TEST(ImportProgress, TheCloseBoxCancelsOnlyWhereCancellingIsOffered) {
  CImportProgressDlg progress(5);
  progress.SetCaption("Import");
  progress.close();
  EXPECT_EQ(progress.CancelFlag(), 0);
  EXPECT_TRUE(progress.IsWindow());
  progress.ShowItem(CImportProgressDlg::kCancelButton);
  progress.close();
  EXPECT_EQ(progress.CancelFlag(), 1);
  EXPECT_TRUE(progress.IsWindow());
}

// The answers do not follow button order: No is 1, Yes 2, No to All 3 and Yes to All 4. Escape
// gives 2, the same as Yes, so dismissing this prompt means replacing.
TEST(ReplacePrompt, EachButtonGivesItsAnswerAndEscapeAnswersYes) {
  struct Case {
    int button;
    int answer;
  };
  for (const Case& c : {Case{CReplacePromptDlg::kYes, 2}, Case{CReplacePromptDlg::kNo, 1},
                        Case{CReplacePromptDlg::kYesToAll, 4}, Case{CReplacePromptDlg::kNoToAll, 3}}) {
    CReplacePromptDlg prompt("Gene X already exists. Replace it?", "Import Genes");
    std::string title, question;
    const int result = RunModal([&] { return prompt.DoModal(); },
                                [&](Dialog& d) {
                                  // The texts are read while the dialog is still up, because the
                                  // click below ends it.
                                  title = d.Title();
                                  question = d.ItemText(CReplacePromptDlg::kQuestion);
                                  arrabel::testing::ClickOn(d, c.button);
                                });
    EXPECT_EQ(result, c.answer) << c.button;
    EXPECT_EQ(title, "Import Genes");
    EXPECT_EQ(question, "Gene X already exists. Replace it?");
  }
  CReplacePromptDlg prompt("Replace?", "Import");
  EXPECT_EQ(
      RunModal([&] { return prompt.DoModal(); }, [](Dialog& d) { arrabel::testing::PressKey(d, Qt::Key_Escape); }), 2);
}

TEST(ReplacePolicy, TheQuestionNamesWhatAndEachAnswerIsAPolicy) {
  struct Case {
    int button;
    int policy;
  };
  for (const Case& c : {Case{CReplaceOptionsDlg::kReplaceAll, gathrin::kReplaceAll},
                        Case{CReplaceOptionsDlg::kDoNotReplace, gathrin::kDoNotReplace},
                        Case{CReplaceOptionsDlg::kPromptForReplace, gathrin::kPromptEach},
                        Case{platform::IDCANCEL, gathrin::kPolicyCanceled}}) {
    std::string title, question;
    const int policy = RunModal([] { return gathrin::AskReplacePolicy("genes"); },
                                [&](Dialog& d) {
                                  title = d.Title();
                                  question = d.ItemText(CReplaceOptionsDlg::kQuestion);
                                  arrabel::testing::ClickOn(d, c.button);
                                });
    EXPECT_EQ(policy, c.policy) << c.button;
    EXPECT_EQ(title, "Replace Options...");
    EXPECT_EQ(question,
              "If we encounter genes that already exist in the database, would you\n"
              "like to replace their data with the data obtained from the import file?");
  }
}

// Unlike the prompt for a single record, where Escape counts as Yes, dismissing this question in
// either way gives the cancel answer.
TEST(ReplacePolicy, TheCloseBoxAndEscapeAnswerCancel) {
  EXPECT_EQ(RunModal([] { return gathrin::AskReplacePolicy("plates"); },
                     [](Dialog& d) {
                       arrabel::testing::SaveScreenshot(d, "replace_options");
                       d.close();
                     }),
            3);
  EXPECT_EQ(RunModal([] { return gathrin::AskReplacePolicy("plates"); },
                     [](Dialog& d) { arrabel::testing::PressKey(d, Qt::Key_Escape); }),
            3);
}

// The viewer installed below captures nothing, so it passes what it received to the test through
// these globals.
int g_helpTopic = 0;
std::string g_helpFile;

TEST(ReplacePolicy, F1OpensTheLibrarysHelpAtItsContext) {
  // The former viewer is kept and put back after the dialog closes, so that later tests do not
  // call this one.
  auto previous = platform::ui::SetHelpViewer([](const std::string& file, int topic) {
    g_helpFile = file;
    g_helpTopic = topic;
  });
  RunModal([] { return gathrin::AskReplacePolicy("genes"); },
           [](Dialog& d) {
             // Both keys go in one act because RunModal calls it only once; F1 alone would leave
             // the dialog open.
             arrabel::testing::PressKey(d, Qt::Key_F1);
             // The help shown, the user leaves the question with Escape.
             arrabel::testing::PressKey(d, Qt::Key_Escape);
           });
  platform::ui::SetHelpViewer(previous);
  EXPECT_EQ(g_helpTopic, 42);
  // Only the file name is checked, as the folder depends on the setup. The suffix is 12 characters
  // long, and the length test must come first: on a shorter string size() - 12 would wrap round
  // and compare would throw.
  EXPECT_EQ(g_helpFile.size() >= 12 && g_helpFile.compare(g_helpFile.size() - 12, 12, "\\Arrabel.hlp") == 0, true)
      << g_helpFile;
}

// Every dialog of the library answers F1 and the help request through the
// dialog base at its own topic.
TEST(HelpContexts, EachDialogHasItsTopic) {
  // These are declared ahead of the table because its factories capture them by reference and hand
  // them to the dialogs.
  gathrin::DBInfo info;
  std::string controlFile, dataFile;
  bool isNew = false;
  const struct {
    const char* dialog;
    // A factory rather than a finished dialog, so each one is built only when its row is reached
    // and is gone before the next.
    std::function<std::unique_ptr<Dialog>()> make;
    int topic;
  } cases[] = {
      {"replace options", [] { return std::make_unique<gathrin::CReplaceOptionsDlg>("genes"); }, 42},
      {"gene import method", [] { return std::make_unique<gathrin::CGeneImportMethodDlg>(); }, 83},
      {"gene import control", [&] { return std::make_unique<gathrin::CGeneImportControlDlg>(controlFile, isNew); }, 84},
      {"gene import data", [&] { return std::make_unique<gathrin::CGeneImportDataDlg>(controlFile, isNew, dataFile); },
       85},
      {"plate import method", [] { return std::make_unique<gathrin::CPlateImportMethodDlg>(); }, 96},
      {"plate import file", [&] { return std::make_unique<gathrin::CPlateImportFileDlg>(&info); }, 97},
      {"gene group import", [&] { return std::make_unique<gathrin::CImportGeneGroupDlg>(info, "7", "group"); }, 92},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    // The dialog is never run: its topic can be read straight after construction, and the
    // temporary is destroyed at the end of this statement.
    EXPECT_EQ(c.make()->HelpContext(), c.topic);
  }
}

TEST(DataFileChooser, StartsInTheDataFolderAndReturnsAnOpenablePath) {
  gathrin::DBInfo info;
  info.dataFolder = "C:\\Lab\\Cust01";
  // The same folder the chooser should derive by joining dataFolder and the "\\Fab\\" argument,
  // mapped to where it lives on this machine.
  const auto folder = platform::MapPath("C:\\Lab\\Cust01\\Fab\\");
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "genes.txt").string();
  // The temporary stream closes at the semicolon, so the file is complete on disk before
  // ChooseDataFile tries to open it.
  std::ofstream(file) << "Clone ID\n";

  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open", file);
  EXPECT_EQ(gathrin::ChooseDataFile(&info, "*.txt", "Gene Files", "\\Fab\\"), file);
  const auto shown = chooser.Shown();
  // An assertion, not an expectation, because the next line indexes the first element.
  ASSERT_EQ(shown.size(), 1u);
  const platform::FileDialogRequest& r = shown[0].request;
  EXPECT_EQ(r.kind, platform::FileDialogKind::Open);
  // The label and pattern passed in form the first pair, with an All Files pair added after it.
  EXPECT_EQ(r.filter, "Gene Files (*.txt)|*.txt|All Files (*.*)|*.*|");
  EXPECT_EQ(r.defaultExtension, "*.txt");
  EXPECT_EQ(r.fileName, "*.txt");
  EXPECT_EQ(std::filesystem::path(r.initialFolder), folder);
  EXPECT_TRUE(r.flags & platform::OFN_HIDEREADONLY);
  EXPECT_TRUE(r.flags & platform::OFN_NOCHANGEDIR);
}

// Both failures return the same empty string, so a caller cannot tell them apart; the difference
// is that an unopenable file is first reported in a message box.
TEST(DataFileChooser, CancelOrAFileThatCannotBeOpenedGivesNoPath) {
  gathrin::DBInfo info;
  info.dataFolder = "C:\\Lab\\Cust01";
  arrabel::testing::ChooserScript chooser;
  chooser.ExpectCancel("Open");
  EXPECT_EQ(gathrin::ChooseDataFile(&info, "*.plt", "Plate Files", "\\Fab\\"), "");

  // Nothing creates this file, so the chooser returns a path that fails to open.
  const std::string missing = (platform::TempDirectory() / "gone.plt").string();
  chooser.Expect("Open", missing);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Cannot open file " + missing);
  EXPECT_EQ(gathrin::ChooseDataFile(&info, "*.plt", "Plate Files", "\\Fab\\"), "");
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Cannot open file " + missing);
  EXPECT_EQ(shown[0].caption, "Arrabel");
}

}  // namespace
