// cabarc: the cabinet tool that the system starts as "CABARC.EXE".
//   cabarc n <cabinet> @<list>           make a cabinet of the listed files
//   cabarc [-p] [-o] x <cabinet> [*.*] [<destination>]   extract every member
// Extraction goes through a private staging folder and refuses, before
// writing, unsafe names and cabinets that unpack past their size bound.
// Exit code 0 only on success.

#include <cstdio>
#include <string>
#include <vector>

#include "transfer/transfer/Cabinet.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: cabarc n <cabinet> @<list>\n"
               "       cabarc [-p] [-o] x <cabinet> [*.*] [<destination>]\n");
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "cabarc: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t n = 0;
  // Options before the command: stored folders are always kept and files
  // always overwritten, so -p and -o are accepted as given.
  while (n < args.size() && !args[n].empty() && args[n][0] == '-') {
    if (args[n] != "-p" && args[n] != "-o" && args[n] != "-P" && args[n] != "-O") return Usage();
    ++n;
  }
  if (n >= args.size()) return Usage();
  const std::string command = args[n++];
  std::string why;
  if (command == "n" || command == "N") {
    if (args.size() - n != 2 || args[n + 1].size() < 2 || args[n + 1][0] != '@') return Usage();
    std::vector<transfer::cabinet::Member> members;
    if (!transfer::cabinet::ReadFileList(args[n + 1].substr(1), members, why)) return Fail(why);
    if (members.empty()) return Fail("the file list names no file");
    if (!transfer::cabinet::Create(args[n], members, why)) return Fail(why);
    return 0;
  }
  if (command == "x" || command == "X") {
    if (n >= args.size()) return Usage();
    const std::string cab = args[n++];
    if (n < args.size() && args[n] == "*.*") ++n;
    std::string destination = ".";
    if (n < args.size()) destination = args[n++];
    if (n != args.size()) return Usage();
    std::vector<std::string> targets;
    if (!transfer::cabinet::Extract(cab, destination, targets, why)) return Fail(why);
    return 0;
  }
  return Usage();
}
