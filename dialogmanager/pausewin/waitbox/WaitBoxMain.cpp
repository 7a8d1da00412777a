// arrabel-waitbox: shows the wait and progress boxes of the wait-box library
// of the program that started it, one at a time, and takes that library's
// messages on its standard input until "quit" or the end of the input (see
// BoxMessages.h).

#include <unistd.h>

#include <QApplication>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialogmanager/pausewin/BoxMessages.h"
#include "dialogmanager/pausewin/waitbox/Boxes.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"

namespace {

namespace box = pausewin::box;

// The box shown, between an "open" and the next "close".
class Keeper {
 public:
  void Handle(const std::string& line) {
    auto [word, arg] = box::SplitMessage(line);
    if (word == "open") {
      Open(arg);
    } else if (word == "close") {
      shown_.reset();
    } else if (word == "quit") {
      shown_.reset();
      // exit, not quit: quit would first ask the windows to close.
      QCoreApplication::exit(0);
    } else if (word == "windows") {
      int count = 0;
      for (QWidget* w : QApplication::topLevelWidgets()) count += w->isVisible() ? 1 : 0;
      waitbox::Reply("windows " + std::to_string(count));
    } else if (shown_) {
      shown_->Handle(line);
    } else if (word == "state") {
      waitbox::Reply("state");  // no box: an answer the library does not take for one
    } else if (word == "screenshot") {
      waitbox::Reply("screenshot 0");
    }
  }

 private:
  void Open(std::string_view arg) {
    shown_.reset();
    std::size_t tab = arg.find('\t');
    std::string_view number = arg.substr(0, tab);
    long long n = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    waitbox::BoxOptions options;
    if (ec != std::errc() || end != number.data() + number.size() || tab == std::string_view::npos ||
        !waitbox::ParseArguments(box::SplitArguments(arg.substr(tab + 1)), options)) {
      std::fprintf(stderr, "arrabel-waitbox: a box that makes no sense: %.*s\n", static_cast<int>(arg.size()),
                   arg.data());
      return;
    }
    shown_ = std::make_unique<waitbox::Box>(options, n);
    shown_->Start();
  }

  std::unique_ptr<waitbox::Box> shown_;
};

}  // namespace

int main(int argc, char** argv) {
  // A library that has gone away must not kill the box with its closed pipe.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    std::fprintf(stderr, "usage: arrabel-waitbox (the boxes come as messages on the standard input)\n");
    return 2;
  }
  int qtArgc = 1;
  platform::ProvideRuntimeDirectory();
  QApplication app(qtArgc, argv);
  platform::ui::InitializeGui();
  QApplication::setQuitOnLastWindowClosed(false);
  waitbox::RegisterWaitClip();
  Keeper keeper;

  // The messages arrive on a thread of their own, so the box keeps
  // animating between them; they are handled on the GUI thread in order.
  std::thread reader([&keeper] {
    std::string line;
    while (std::getline(std::cin, line)) {
      QMetaObject::invokeMethod(
          qApp, [&keeper, line] { keeper.Handle(line); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  reader.detach();
  int rc = app.exec();
  std::fflush(stdout);
  // The reader may still wait for input that will never come.
  _exit(rc);
}
