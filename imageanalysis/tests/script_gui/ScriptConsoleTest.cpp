// The script console window driven as a user drives it, under Qt's
// offscreen platform, and the graph window of the graph commands.
#include <gtest/gtest.h>
#include <tcl.h>

#include <QChartView>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QAction>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Frame.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/QcGraphs.h"
#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/ScriptConsole.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"
#include "platform/core/Paths.h"
#include "testing/TestingUi.h"

namespace duroviv {
namespace {

namespace fs = std::filesystem;
namespace t = arrabel::testing;

class ScriptConsole : public testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptCommands();
    Modes() = RunModes();
    Modes().developer = true;
    WriteUserSetting("TCLWINDOW_RECT", "10 20 300 400");
    fs::create_directories(fs::path(ConsoleTextPath()).parent_path());
    std::ofstream(ConsoleTextPath()) << "echo from-file";
    ToggleScriptConsole();
    ASSERT_FALSE(Program().consoleHidden);
    console_ = duroviv::ScriptConsole(false);
    ASSERT_NE(console_, nullptr);
    // The console stays for the process: back to showing results as text,
    // whichever display a test before chose.
    t::ClickOn(*console_, kConsoleText);
  }
  void TearDown() override {
    if (!Program().consoleHidden) ToggleScriptConsole();
    Modes() = RunModes();
  }
  // Replaces the script in the input as a user does, by the keys.
  void Input(const std::string& text) {
    EXPECT_TRUE(text.empty() ? t::ClearByKeys(*console_, kConsoleInput) : t::TypeOver(*console_, kConsoleInput, text));
  }
  void Execute() { t::ClickOn(*console_, kConsoleExecute); }
  std::string Status() const { return console_->ItemText(kConsoleStatus); }
  std::string Shown() const { return console_->ItemText(kConsoleResult); }

  ScriptConsoleDialog* console_ = nullptr;
};

TEST_F(ScriptConsole, ShownWithTheScriptFileAndHiddenWithItsRectangle) {
  EXPECT_TRUE(console_->isVisible());
  EXPECT_EQ(console_->Title(), "Command Dialog");
  EXPECT_EQ(console_->ItemText(kConsoleInput), "echo from-file");
  EXPECT_EQ(console_->pos(), QPoint(10, 20));
  EXPECT_EQ(console_->IsItemChecked(kConsoleText), 1);
  Input("echo kept");
  const QSize size = console_->frameGeometry().size();
  ToggleScriptConsole();
  EXPECT_TRUE(Program().consoleHidden);
  EXPECT_FALSE(console_->isVisible());
  EXPECT_EQ(ReadUserSetting("TCLWINDOW_RECT", ""),
            "10 20 " + std::to_string(10 + size.width()) + " " + std::to_string(20 + size.height()));
  std::ifstream in(ConsoleTextPath());
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, "echo kept") << console_->input;
  EXPECT_EQ(fs::path(ConsoleTextPath()).parent_path(), platform::ArrabelRoot() / "log");
  // Shown again: the script saved at the hide.
  ToggleScriptConsole();
  EXPECT_EQ(console_->ItemText(kConsoleInput), "echo kept");
}

// Leaving the program with the console shown saves it as hiding it does,
// at the place it was moved to.
TEST_F(ScriptConsole, ExitSavesTheVisibleConsoleAtItsNewPlace) {
  console_->move(150, 60);
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return console_->frameGeometry().topLeft() == QPoint(150, 60); }));
  const QSize size = console_->frameGeometry().size();
  ExitInstance();
  console_ = nullptr;
  EXPECT_EQ(ReadUserSetting("TCLWINDOW_RECT", ""),
            "150 60 " + std::to_string(150 + size.width()) + " " + std::to_string(60 + size.height()));
}

// Showing evaluates "wa"; hiding puts the "Trace" channel back on the
// debugger output.
TEST_F(ScriptConsole, ShowEvaluatesWaAndHideResetsTheTraceChannel) {
  Tcl_Interp* interp = ScriptInterpreter();
  ASSERT_EQ(Tcl_EvalEx(interp, "proc wa {} { incr ::waCalls }; set ::waCalls 0", -1, 0), TCL_OK);
  TraceLog().SetTarget(LogChannel::Memory);
  ToggleScriptConsole();
  EXPECT_TRUE(Program().consoleHidden);
  EXPECT_EQ(TraceLog().CurrentTarget(), LogChannel::Debugger);
  ToggleScriptConsole();
  EXPECT_FALSE(Program().consoleHidden);
  EXPECT_STREQ(Tcl_GetVar(interp, "waCalls", TCL_GLOBAL_ONLY), "1");
  Tcl_EvalEx(interp, "rename wa {}", -1, 0);
}

TEST_F(ScriptConsole, RefusedOutsideDeveloperMode) {
  ToggleScriptConsole();
  Modes().developer = false;
  // The frame's command, which Ctrl+Shift+Alt+F1 also gives.
  QelFrame* frame = MainFrame() ? MainFrame() : CreateMainFrame();
  ASSERT_NE(frame, nullptr);
  QAction* command = frame->Action(40002);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->shortcut(), QKeySequence("Ctrl+Shift+Alt+F1"));
  frame->show();
  const auto chord = [frame] {
    EXPECT_TRUE(t::PressKey(*frame, Qt::Key_F1, "", Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
  };
  chord();
  EXPECT_TRUE(Program().consoleHidden);
  EXPECT_FALSE(console_->isVisible());
  // In developer mode the same command shows it.
  Modes().developer = true;
  chord();
  EXPECT_TRUE(console_->isVisible());
  chord();
  Modes().developer = false;
  ToggleScriptConsole();
  EXPECT_FALSE(console_->isVisible());
  std::ifstream log(RunLogPath());
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("Script console refused: developer mode is off."), std::string::npos);
}

TEST_F(ScriptConsole, SelectionEvaluatedAlone) {
  Input("set a 1\necho second\nset b 3");
  auto* edit = console_->ItemAs<QPlainTextEdit>(kConsoleInput);
  // The second line selected with the keys: to the start, a line down,
  // Shift+End.
  ASSERT_TRUE(t::PressKey(*edit, Qt::Key_Home, "", Qt::ControlModifier));
  ASSERT_TRUE(t::PressKey(*edit, Qt::Key_Down));
  ASSERT_TRUE(t::PressKey(*edit, Qt::Key_End, "", Qt::ShiftModifier));
  ASSERT_EQ(edit->textCursor().selectedText().toStdString(), "echo second");
  Execute();
  EXPECT_EQ(Status(), "TCL_OK");
  EXPECT_EQ(Shown(), "second");
  // Without a selection the whole script runs.
  ASSERT_TRUE(t::ClickInto(*edit));
  ASSERT_TRUE(t::PressKey(*edit, Qt::Key_End));
  ASSERT_FALSE(edit->textCursor().hasSelection());
  Execute();
  EXPECT_EQ(Shown(), "3");
}

TEST_F(ScriptConsole, CompletionCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"break", "TCL_BREAK"}, {"continue", "TCL_CONTINUE"}, {"return -code return x", "TCL_RETURN"},
      {"echo", "TCL_ERROR"},  {"info", "TCL_OK"},           {"return -code 7 x", "unknown result"}};
  for (const auto& [script, status] : cases) {
    Input(script);
    Execute();
    EXPECT_EQ(Status(), status) << script;
  }
  Input("echo");
  Execute();
  EXPECT_EQ(Shown(), "echo: wrong # args.");
}

TEST(ConsoleFormatting, TextLinesAndLists) {
  EXPECT_EQ(FormatAsText(std::string(150, 'x')),
            std::string(70, 'x') + "\r\n" + std::string(70, 'x') + "\r\n" + std::string(10, 'x') + "\r\n\r\n");
  EXPECT_EQ(FormatAsText(""), "\r\n");
  // Cut before the last separator; the separator begins the next line.
  const std::string words = std::string(60, 'a') + " " + std::string(20, 'b');
  EXPECT_EQ(FormatAsText(words), std::string(60, 'a') + "\r\n " + std::string(20, 'b') + "\r\n\r\n");
  EXPECT_EQ(FormatAsList("{a b} c {d}"), "a b\r\nc\r\nd\r\n");
  EXPECT_EQ(FormatAsList("a {b c"), "a\r\n");
  EXPECT_EQ(CompletionText(3), "TCL_BREAK");
}

TEST_F(ScriptConsole, DisplayModesWithoutEvaluatingAgain) {
  Tcl_SetVar(ScriptInterpreter(), "runs", "0", 0);
  Input("incr runs; list zeta {alpha beta} gamma");
  Execute();
  EXPECT_EQ(Shown(), "zeta {alpha beta} gamma");
  t::ClickOn(*console_, kConsoleList);
  EXPECT_EQ(Shown(), "zeta\r\nalpha beta\r\ngamma\r\n");
  t::ClickOn(*console_, kConsoleSorted);
  EXPECT_EQ(Shown(), "alpha beta\r\ngamma\r\nzeta\r\n");
  t::ClickOn(*console_, kConsoleText);
  // Cut before the last blank within 70 characters.
  EXPECT_EQ(Shown(), "zeta {alpha beta}\r\n gamma\r\n\r\n");
  EXPECT_STREQ(Tcl_GetVar(ScriptInterpreter(), "runs", 0), "1");
}

// The result is sorted as the list value it is; braces in it never become
// script. The expected texts are tclsh's own for "lsort $r".
TEST_F(ScriptConsole, TheSortedListNeverRunsTheResult) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"set r \"b\\} ; set ::ran 1 ; \\{\"", "unmatched open brace in list"},
      {"set r \"a \\{b\"", "unmatched open brace in list"},
      {"set r \"z\\} a\"", "a\r\nz\\}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Tcl_UnsetVar(ScriptInterpreter(), "::ran", 0);
    t::ClickOn(*console_, kConsoleList);
    t::ClearByKeys(*console_, kConsoleInput);
    t::TypeInto(*console_, kConsoleInput, c.typed);
    Execute();
    ASSERT_EQ(Status(), "TCL_OK");
    t::ClickOn(*console_, kConsoleSorted);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Tcl_GetVar(ScriptInterpreter(), "::ran", TCL_GLOBAL_ONLY), nullptr);
    // Evaluated again in sorted mode, the same.
    Execute();
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Tcl_GetVar(ScriptInterpreter(), "::ran", TCL_GLOBAL_ONLY), nullptr);
  }
  t::ClickOn(*console_, kConsoleText);  // the console's first mode, for the other tests
}

TEST_F(ScriptConsole, HistorySlots) {
  Input("first script");
  t::ClickOn(*console_, kConsoleBack);
  EXPECT_EQ(console_->ItemText(kConsoleSlot), "7");
  EXPECT_EQ(console_->ItemText(kConsoleInput), "");
  Input("in seven");
  t::ClickOn(*console_, kConsoleForward);
  EXPECT_EQ(console_->ItemText(kConsoleSlot), "0");
  EXPECT_EQ(console_->ItemText(kConsoleInput), "first script");
  t::ClickOn(*console_, kConsoleForward);
  EXPECT_EQ(console_->ItemText(kConsoleSlot), "1");
  t::ClickOn(*console_, kConsoleBack);
  t::ClickOn(*console_, kConsoleBack);
  EXPECT_EQ(console_->ItemText(kConsoleInput), "in seven");
  // Evaluating records nothing.
  Input("echo x");
  Execute();
  EXPECT_EQ(console_->history[0], "first script");
}

TEST_F(ScriptConsole, ReturnBreaksTheLineInTheInput) {
  Input("echo before");
  Execute();
  ASSERT_EQ(Shown(), "before");
  Input("");
  t::TypeInto(*console_, kConsoleInput, "echo a\necho b");
  EXPECT_EQ(console_->ItemText(kConsoleInput), "echo a\r\necho b");
  EXPECT_EQ(Shown(), "before");
}

TEST_F(ScriptConsole, DroppedFileBecomesTheInput) {
  EXPECT_TRUE(console_->acceptDrops());
  const fs::path file = platform::TempDirectory() / "dropped-script.tcl";
  std::ofstream(file) << "echo dropped";
  console_->DropFile(file.string());
  EXPECT_EQ(console_->ItemText(kConsoleInput), "echo dropped");
  // A file that cannot be opened, or a name too long, leaves the input.
  fs::remove(file);
  console_->DropFile(file.string());
  EXPECT_EQ(console_->ItemText(kConsoleInput), "echo dropped");
  std::ofstream(file) << "echo again";
  console_->DropFile(std::string(300, '/') + file.string());
  EXPECT_EQ(console_->ItemText(kConsoleInput), "echo dropped");
  fs::remove(file);
}

TEST_F(ScriptConsole, Screenshots) {
  // The mode buttons show the texts again: the input is typed after.
  t::ClickOn(*console_, kConsoleList);
  Input("info");
  Execute();
  const std::string shown = Shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 39) << shown << "|" << Status();
  EXPECT_EQ(Shown().rfind("echo [text] - echo\r\n", 0), 0u);
  t::SaveScreenshot(*console_, "duroviv-console-info-list");

  Analysis().elements.assign(50, ElementMeasurement());
  for (int i = 0; i < 50; ++i)
    Analysis().elements[i].fgMean1 = 200 + 70 * i, Analysis().elements[i].fgMean2 = 250 + 60 * i;
  Input("graph.scatter");
  Execute();
  EXPECT_EQ(Status(), "TCL_OK");
  QWidget* graph = ShowGraphWindow(true);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->windowTitle(), "Graph");
  EXPECT_EQ(graph->geometry(), QRect(100, 100, 500, 300));
  t::SaveScreenshot(*graph, "duroviv-graph-scatter");
  Analysis().elements.clear();
}

}  // namespace
}  // namespace duroviv
