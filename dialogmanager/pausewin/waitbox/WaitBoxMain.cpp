// arrabel-waitbox: shows one wait or progress box for the wait-box library
// of the program that started it, and takes that library's messages on its
// standard input until "quit" or the end of the input (see BoxMessages.h).

#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "dialogmanager/pausewin/waitbox/Boxes.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"

int main(int argc, char** argv) {
  // A library that has gone away must not kill the box with its closed pipe.
  std::signal(SIGPIPE, SIG_IGN);
  // Qt sees none of the arguments: a box text such as "-reverse" is not Qt's.
  int qtArgc = 1;
  platform::ProvideRuntimeDirectory();
  QApplication app(qtArgc, argv);
  platform::ui::InitializeGui();

  std::vector<std::string> args(argv + 1, argv + argc);
  waitbox::BoxOptions options;
  if (!waitbox::ParseArguments(args, options)) {
    std::fprintf(stderr,
                 "usage: arrabel-waitbox wait|progress [--cancel] [--text T] [--parent x,y,w,h] "
                 "[--parent-window N]\n");
    return 2;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  waitbox::RegisterWaitClip();
  waitbox::Box box(options);
  box.Start();

  // The messages arrive on a thread of their own, so the box keeps
  // animating between them; they are handled on the GUI thread in order.
  std::thread reader([&box] {
    std::string line;
    while (std::getline(std::cin, line)) {
      QMetaObject::invokeMethod(
          qApp, [&box, line] { box.Handle(line); }, Qt::QueuedConnection);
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
