// The Intermec 3240: command texts sent exactly as written, control
// character names in angle brackets included ("<STX>" is five characters).
// Every printed row downloads the label size's format, then its field
// template filled with the row's texts, then the print command.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "printers/labelwright/LabelState.h"

namespace labelwright {
namespace {

constexpr const char* kRunStart = "<STX><SI>g1,20<ETX>";
constexpr const char* kAfterReady = "<STX><SI>F-5<ETX>";
constexpr const char* kFormFeed = "<STX><FF><ETX>";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The field template of a row as literal text and placeholders. Filling a
// placeholder turns it into literal text, so a label text that happens to
// spell a placeholder's name is printed as it is and never filled itself.
class FilledTemplate {
 public:
  explicit FilledTemplate(const std::string& text) {
    static const char* const kNames[] = {"BARCODE1", "BARCODE2", "TEXT1", "TEXT2", "TEXT3",
                                         "TEXT4",    "TEXT5",    "TEXT6", "TEXT7"};
    size_t literal = 0;
    for (size_t i = 0; i < text.size();) {
      const char* found = nullptr;
      for (const char* name : kNames) {
        if (text.compare(i, std::char_traits<char>::length(name), name) == 0) {
          found = name;
          break;
        }
      }
      if (!found) {
        ++i;
        continue;
      }
      if (i > literal) parts_.push_back({false, text.substr(literal, i - literal)});
      parts_.push_back({true, found});
      i += std::char_traits<char>::length(found);
      literal = i;
    }
    if (literal < text.size()) parts_.push_back({false, text.substr(literal)});
  }

  void Fill(const char* placeholder, const std::string& value) {
    for (Part& p : parts_) {
      if (p.placeholder && p.text == placeholder) p = {false, value};
    }
  }

  std::string Text() const {
    std::string text;
    for (const Part& p : parts_) text += p.text;
    return text;
  }

 private:
  struct Part {
    bool placeholder;
    std::string text;
  };
  std::vector<Part> parts_;
};

class Intermek final : public PrinterModel {
 public:
  bool IsPrinterReady() override {
    LabelState& state = ThreadLabelState();
    LoadModelCommands(state);
    port_.SetPortNumber(state.comPort);
    port_.SetSettings("9600,n,8,1");
    port_.SetHandshaking(platform::Handshaking::XonXoff);
    if (!port_.Open()) return false;
    port_.SetDtr(true);  // a line without modem signals has no DTR to raise
    bool ready = false;
    if (port_.Write(WireBytes(state.commands.statusRequest))) {
      for (int waits = 0; port_.BytesWaiting() == 0 && waits < 2; ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (port_.BytesWaiting() > 0) {
        const std::string reply = Lower(port_.ReadAvailable());
        const std::string wanted = Lower(state.commands.readyReply);
        if (!wanted.empty() && reply.find(wanted) != std::string::npos) {
          ready = true;
          port_.Write(kAfterReady);
        }
      }
    }
    port_.Close();
    return ready;
  }

  bool PrintLabels(std::string* why) override {
    LabelState& state = ThreadLabelState();
    if (!port_.Open()) return Failed(why);
    const LabelFormat& f = state.format;
    bool ok = Send(kRunStart) && Send(state.commands.setup);
    FilledTemplate current(f.intermecTemplate);
    std::string first, bottom;  // kept from label to label for an unknown text position
    for (int i = 0; ok && i < state.entryCount; ++i) {
      const LabelEntry& entry = state.queue[i];
      if (entry.kind == kFormFeedEntry) {
        ok = Send(kFormFeed);
        continue;
      }
      for (int copy = 0; ok && copy < entry.count; ++copy) {
        std::string side = state.printSideComment ? Left(entry.sideNote, f.sideNoteChars) : std::string();
        if (state.labelSize == 0 && CharacterCount(entry.barcodeText) > 8) side.clear();
        switch (state.barcodeTextPosition) {
          case 0:
            first = Left(entry.sideNote, f.sideNoteChars);
            bottom = Left(entry.note, f.noteChars);
            break;
          case 1:
            first = Left(entry.barcodeText, f.barcodeChars);
            bottom = Left(entry.note, f.noteChars);
            break;
          case 2:
            first = Left(entry.note, f.noteChars);
            bottom = Left(entry.barcodeText, f.barcodeChars);
            break;
          default:
            break;
        }
        const std::string shownBottom = state.printBottomComment ? bottom : std::string();
        const std::string barcode = Left(entry.barcodeText, f.barcodeChars);
        if (state.rowPosition == 1) {
          current.Fill("BARCODE1", barcode);
          current.Fill("TEXT1", first);
          current.Fill("TEXT2", side);
          current.Fill("TEXT3", shownBottom);
          if (state.labelSize == 3) {
            current.Fill("TEXT4", Left(entry.barcodeText, 5));
            current.Fill("TEXT5", Left(first, 9));
            current.Fill("TEXT6", side);
            current.Fill("TEXT7", "");
          }
        } else {
          current.Fill("BARCODE2", barcode);
          current.Fill("TEXT4", first);
          current.Fill("TEXT5", side);
          current.Fill("TEXT6", shownBottom);
        }
        // A row begun by earlier labels is ended also when the entries after
        // it print nothing, so that no label is lost.
        if (LastLabelOfRun(state, i, copy) || state.rowPosition + 1 > f.labelsAcross) {
          if (state.rowPosition == 1) {
            for (const char* second : {"BARCODE2", "TEXT4", "TEXT5", "TEXT6"}) current.Fill(second, "");
          }
          state.rowPosition = 1;
          ok = Send(f.intermecFormat) && Send(current.Text()) && Send(state.commands.print);
          current = FilledTemplate(f.intermecTemplate);
        } else {
          ++state.rowPosition;
        }
      }
    }
    if (!ok) Failed(why);
    port_.Close();
    return ok;
  }

  bool FormFeed(std::string* why) override {
    const bool opened = !port_.IsOpen();
    if (opened && !port_.Open()) return Failed(why);
    const bool ok = Send(kFormFeed);
    if (!ok) Failed(why);
    if (opened) port_.Close();
    return ok;
  }

 private:
  bool Send(const std::string& text) { return port_.Write(WireBytes(text)); }

  bool Failed(std::string* why) {
    if (why) *why = port_.LastError();
    return false;
  }

  platform::SerialPort port_;
};

}  // namespace

std::unique_ptr<PrinterModel> MakeIntermek() {
  return std::make_unique<Intermek>();
}

}  // namespace labelwright
