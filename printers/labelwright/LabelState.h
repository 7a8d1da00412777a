#pragma once
// The label state shared by every label printer object of one thread and
// read by the printer models: the queue, the row position, the settings of
// the objects' properties and the format and commands loaded for a run.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SerialPorts.h"

namespace labelwright {

struct LabelEntry {
  std::int16_t kind = 1;  // 1 a barcode label, 2 a form feed (one blank label)
  std::string barcodeText;
  std::string note;      // under the barcode
  std::string sideNote;  // beside it
  std::int16_t count = 0;
};

inline constexpr std::int16_t kBarcodeLabel = 1;
inline constexpr std::int16_t kFormFeedEntry = 2;

struct LabelFormat {
  std::string name;
  int barcodeChars = 0;   // B
  int noteChars = 0;      // N
  int sideNoteChars = 0;  // S
  int labelsAcross = 0;
  // The Intermec 3240's field definitions and field template of the size;
  // kept from the last run for a size without one.
  std::string intermecFormat;
  std::string intermecTemplate;
};

struct ModelCommands {
  std::string setup;
  std::string print;
  std::string statusRequest;
  std::string readyReply;
};

inline constexpr std::int16_t kNoPrinter = 0;
inline constexpr std::int16_t kUnimark570 = 1;
inline constexpr std::int16_t kIntermec3240 = 2;

struct LabelState {
  std::vector<LabelEntry> queue;  // capacity follows the queue's upper index
  std::int16_t entryCount = 0;
  std::int16_t rowPosition = 1;
  std::int16_t labelWidth = 2;
  bool printBottomComment = true;
  bool printSideComment = true;
  std::int16_t printerType = kNoPrinter;  // survives new objects
  std::int16_t labelSize = 0;
  std::int16_t barcodeTextPosition = 1;
  std::int16_t maxBarcodeLength = 8;
  std::int16_t comPort = 2;
  std::int16_t barcodeDimension = 1;
  LabelFormat format;
  ModelCommands commands;

  // The upper index the queue has room for (100 after creation or Clear).
  int UpperIndex() const { return static_cast<int>(queue.size()) - 1; }
};

// The label state of the calling thread.
LabelState& ThreadLabelState();

// What creating a label printer object does to the thread's state: the
// queue emptied, the defaults set and the machine settings read; the
// printer type stays.
void ResetForNewObject(LabelState& state);
// Empties the queue with room for 101 entries and starts a new row.
void ClearQueue(LabelState& state);
// Queues one entry; the queue grows by 100 when its last index is used.
void AddEntry(LabelState& state, LabelEntry entry);

// The text cut before its first NUL, without control characters or their
// names in the printer's notation, and trimmed of blanks at both ends.
std::string CleanLabelText(std::string_view text);

void LoadLabelFormat(LabelState& state);
void LoadModelCommands(LabelState& state);

// The first n characters (not bytes) of a UTF-8 text.
std::string Left(std::string_view text, int n);
size_t CharacterCount(std::string_view text);
// Whether a label is the last one of the run that prints: no later entry
// holds a barcode label with copies to print.
bool LastLabelOfRun(const LabelState& state, int entry, int copy);

// A printer model: the protocol of one printer on the port in the state's
// COMPort.
class PrinterModel {
 public:
  virtual ~PrinterModel() = default;
  virtual bool IsPrinterReady() = 0;
  // False, with the port's reason in *why, when the port failed.
  virtual bool PrintLabels(std::string* why) = 0;
  virtual bool FormFeed(std::string* why) = 0;
};

std::unique_ptr<PrinterModel> MakeUnimark570();
std::unique_ptr<PrinterModel> MakeIntermek();

// Texts go out as single-byte characters (ISO 8859-1); a character outside
// it goes out as "?".
std::string WireBytes(std::string_view text);

// --- Machine settings ---

// A REG_DWORD value of the settings key, or fallback when the key or the
// value is missing (or of another type).
std::int32_t ReadSetting(const char* name, std::int32_t fallback);

enum class SettingWrite {
  Written,
  CannotCreateKey,  // the key was missing and could not be made
  NotWritten,       // the key exists but could not be written
};
SettingWrite WriteSetting(const char* name, std::uint32_t value);

}  // namespace labelwright
