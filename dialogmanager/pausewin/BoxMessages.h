#pragma once
// The line protocol between the wait-box library and the box program
// (arrabel-waitbox). Each message is one line: a word, then for some a
// blank and an argument. Texts are escaped so that a line break inside a
// text cannot end the message.
//
// One box program serves every box of the calling process, one box at a
// time: it is started with the first box and kept, hidden, for the next one
// (starting a Qt program for each box cost the caller a second process's
// start-up beside its own work), and it ends with the end of its input, so
// with the calling process.
//
// Library to box (the box program's standard input), in the order the
// requests were made:
//   open <n>\t<a>...  show box number n; the arguments a (escaped, separated
//                   by tabs) say which box (see below); a box still shown goes
//   close           close the box shown
//   text <t>        show t (wait box: the text line; progress box: the message)
//   repaint         repaint without changing the text (a request without text)
//   step <n>        advance the progress box by n steps
//   range <r>       set the progress box's range
//   nocancel        disable the Cancel button
//   quit            close the box and end (so does the end of the input)
//   state           answer "state" with what the box shows (see BoxState)
//   windows         answer "windows <k>": how many windows the program shows
//   press-cancel    press the box's own Cancel button with the mouse
//   screenshot <p>  save a picture of the box as PNG file p; answer "screenshot 1" or "screenshot 0"
// The messages between open and close are for that box; without a box
// shown they are dropped (state and screenshot are answered empty and "0").
//
// Box to library (the box program's standard output):
//   cancel <n>      the Cancel button of box n was pressed
//   state ...       the answer to "state", fields separated by tabs
//   windows <k>     the answer to "windows"
//   screenshot <r>  the answer to "screenshot"
//
// Arguments of a box, after its number: "wait" or "progress", then
//   --cancel            the wait box has a Cancel button
//   --text <t>          the box text (wait box: the text line; progress box: the caption)
//   --parent <x,y,w,h>  the caller's window, in screen coordinates, to centre over
//   --parent-window <n> the caller's native window, to stay transient for

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pausewin::box {

inline std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

inline std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    switch (text[++i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += text[i];
    }
  }
  return out;
}

// The arguments of an "open" message, and back.
inline std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& a : arguments) {
    if (!out.empty()) out += '\t';
    out += Escape(a);
  }
  return out;
}

inline std::vector<std::string> SplitArguments(std::string_view joined) {
  std::vector<std::string> out;
  if (joined.empty()) return out;
  for (;;) {  // an empty last argument (an empty text) is one as well
    std::size_t tab = joined.find('\t');
    out.push_back(Unescape(joined.substr(0, tab)));
    if (tab == std::string_view::npos) return out;
    joined = joined.substr(tab + 1);
  }
}

// Splits "word argument" at the first blank; the argument is empty when
// there is none.
inline std::pair<std::string_view, std::string_view> SplitMessage(std::string_view line) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// The fields of a "state" answer, in this order.
enum StateField : int {
  kStateKind,           // "wait" or "progress"
  kStateVisible,        // 1 when the box is on screen
  kStateHasCancel,      // 1 when it has a Cancel button
  kStateCancelEnabled,  // 1 when that button can be pressed
  kStateText,           // the text line (wait) or message text (progress), escaped
  kStateCaption,        // the window caption, escaped
  kStatePosition,       // progress box
  kStateRange,          // progress box
  kStatePercent,        // progress box: the percent text
  kStateFrame,          // wait box: the animation's current frame
  kStateRepaints,       // how often the box was repainted on request
  kStateGeometry,       // the window's frame on the screen: "x,y,w,h"
  kStateFieldCount
};

}  // namespace pausewin::box
