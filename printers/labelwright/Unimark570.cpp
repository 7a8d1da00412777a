// The Unimark 570: a line-based label language with real control
// characters. A status request answered by eight status letters; per row a
// label start, one record per printed element and a print command.
#include <chrono>
#include <cstdio>
#include <thread>

#include "printers/labelwright/LabelState.h"

namespace labelwright {
namespace {

constexpr char kSOH = '\x01';
constexpr char kSTX = '\x02';
constexpr char kCR = '\r';

class Unimark570 final : public PrinterModel {
 public:
  bool IsPrinterReady() override {
    LabelState& state = ThreadLabelState();
    port_.SetPortNumber(state.comPort);
    port_.SetSettings("9600,N,8,1");
    port_.SetHandshaking(platform::Handshaking::None);
    if (!port_.Open() && !port_.Open()) return false;
    bool ready = false;
    port_.ClearInput();
    if (port_.Write(std::string{kSOH, 'A'})) {
      for (int waits = 0; port_.BytesWaiting() == 0 && waits < 2; ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (port_.BytesWaiting() > 0) {
        const std::string status = port_.ReadAvailable().substr(0, 8);
        ready = status == "NNNNNNNN" || status == "YNNNNNNN";
      }
    }
    port_.Close();
    return ready;
  }

  bool PrintLabels(std::string* why) override {
    LabelState& state = ThreadLabelState();
    if (!port_.Open()) return Failed(why);
    const bool callersSideComment = state.printSideComment;
    bool ok = LabelStart();
    const int barcodeChars = state.format.barcodeChars;
    for (int i = 0; ok && i < state.entryCount; ++i) {
      const LabelEntry& entry = state.queue[i];
      // This printer has room for the side note only beside a short barcode.
      state.printSideComment = CharacterCount(entry.barcodeText) <= 8;
      if (entry.kind == kFormFeedEntry) {
        ok = SendFormFeed() && LabelStart();
        continue;
      }
      for (int copy = 0; ok && copy < entry.count; ++copy) {
        const int position = state.rowPosition;
        const std::string barcode = Left(entry.barcodeText, barcodeChars);
        ok = Line(
                 "1e11025"
                 "0024" +
                 Column(position, barcodeChars) + "A" + barcode) &&
             Line(
                 "1911002"
                 "0012" +
                 Column(position, barcodeChars) + barcode) &&
             (!state.printBottomComment || Line("1911002"
                                                "0000" +
                                                Column(position, barcodeChars) + Left(entry.note, 12))) &&
             (!state.printSideComment || Line("2911002"
                                              "0048" +
                                              Column(position, 70) + Left(entry.sideNote, 6)));
        if (!ok) break;
        // A row begun by earlier labels is ended also when the entries after
        // it print nothing, so that no label is lost.
        if (LastLabelOfRun(state, i, copy) || state.rowPosition + 1 > state.labelWidth) {
          state.rowPosition = 1;
          ok = Line("E") && LabelStart();
        } else {
          ++state.rowPosition;
        }
      }
    }
    state.printSideComment = callersSideComment;
    if (!ok) {
      Failed(why);
      port_.Close();
      return false;
    }
    port_.Close();
    return true;
  }

  bool FormFeed(std::string* why) override {
    const bool opened = !port_.IsOpen();
    if (opened && !port_.Open()) return Failed(why);
    const bool ok = SendFormFeed();
    if (!ok) Failed(why);
    if (opened) port_.Close();
    return ok;
  }

 private:
  static std::string Column(int position, int offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", 100 * position + offset - 100);
    return text;
  }

  // Every line is one send and ends with CR.
  bool Line(const std::string& text) { return port_.Write(WireBytes(text + kCR)); }

  bool LabelStart() { return Line(std::string{kSTX, 'L'}) && Line("H22") && Line("D11") && Line("PI"); }

  bool SendFormFeed() { return Line(std::string{kSTX, 'L'}) && Line("H20") && Line("D11") && Line("PI") && Line("E"); }

  bool Failed(std::string* why) {
    if (why) *why = port_.LastError();
    return false;
  }

  platform::SerialPort port_;
};

}  // namespace

std::unique_ptr<PrinterModel> MakeUnimark570() {
  return std::make_unique<Unimark570>();
}

}  // namespace labelwright
