// The per-thread label state, the label formats of the four label sizes and
// the commands of the two printer models, and the machine settings.
#include "printers/labelwright/LabelState.h"

#include <cctype>

#include "platform/core/Registry.h"
#include "printers/Labelwright.h"

namespace labelwright {
namespace {

// An upper index, not a count: the emptied queue has 101 slots, 0 to 100.
constexpr int kFirstUpperIndex = 100;
constexpr int kGrowth = 100;

// The Intermec 3240's format head and template head, and the barcode field
// of the tube sizes, whose symbology code follows BarcodeDimension.
constexpr const char* kFormatHead = "<STX><ESC>C3<ETX><STX><ESC>P<ETX><STX>E1;F1;<ETX>";
constexpr const char* kTemplateHead = "<STX>R<ETX><STX><ESC>E1;<ETX><STX><CAN><ETX>";

// The number ties the text to the field of the same number in the format (H or B). The placeholder
// must be a name that FilledTemplate knows, or it would be printed as it stands.
std::string Field(int number, const char* placeholder) {
  return "<STX><ESC>F" + std::to_string(number) + "<DEL>" + placeholder + "<CR><LF><ETX>";
}

std::string TubeBarcode(int number, const char* origin, const std::string& symbology) {
  return "<STX>B" + std::to_string(number) + ";" + origin + ";c" + symbology + ",0,0;f3;h100;w2;r1;i0;b0;<ETX>";
}

// Builds the format and the template as a pair: each field number defined in the one is filled in
// the other, so a field added or removed must change in both. Which text lands in a field is
// decided by its placeholder, not by its number.
void BuildIntermecFormat(LabelState& state) {
  // Affects only sizes 0 and 3, which use TubeBarcode; the barcodes of sizes 1 and 2 have a fixed
  // c6.
  const std::string y = state.barcodeDimension == 1 ? "6" : "12";
  LabelFormat& f = state.format;
  switch (state.labelSize) {
    // Two labels side by side. Fields 4 to 7 repeat fields 0 to 3 with the second coordinate 400
    // higher (050 becomes 450, 375 becomes 775) and take the texts of the row's second label.
    case 0:
      f.intermecFormat = std::string(kFormatHead) + "<STX>H0;o100,050;c26;f3;h20;w20;<ETX>" +
                         "<STX>H1;o200,375;c26;f2;h20;w20;<ETX>" + "<STX>H2;o65,050;c26;f3;h20;w20;<ETX>" +
                         TubeBarcode(3, "o200,050", y) + "<STX>H4;o100,450;c26;f3;h20;w20;<ETX>" +
                         "<STX>H5;o200,775;c26;f2;h20;w20;<ETX>" + "<STX>H6;o65,450;c26;f3;h20;w20;<ETX>" +
                         TubeBarcode(7, "o200,450", y) + "<STX>R;<ETX>";
      f.intermecTemplate = std::string(kTemplateHead) + Field(0, "TEXT1") + Field(1, "TEXT2") + Field(2, "TEXT3") +
                           Field(3, "BARCODE1") + Field(4, "TEXT4") + Field(5, "TEXT5") + Field(6, "TEXT6") +
                           Field(7, "BARCODE2");
      break;
    // There is no TEXT2 here, so filling in the side note finds no placeholder and changes
    // nothing.
    case 1:
      f.intermecFormat = std::string(kFormatHead) + "<STX>H0;o190,80;c26;f3;h35;w20;<ETX>" +
                         "<STX>B1;o330,80;c6,0,0;f3;h140;w4;r1;i0;b0;<ETX>" +
                         "<STX>H2;o100,80;c26;f3;h20;w20;<ETX><STX>R;<ETX>";
      f.intermecTemplate = std::string(kTemplateHead) + Field(0, "TEXT1") + Field(1, "BARCODE1") + Field(2, "TEXT3");
      break;
    // The side note (TEXT2) sits in field 3, after the bottom text in field 2.
    case 2:
      f.intermecFormat = std::string(kFormatHead) + "<STX>H0;o45,100;c26;f3;h15;w20;<ETX>" +
                         "<STX>B1;o85,100;c6,0,0;f3;h40;w3;r1;i0;b0;<ETX>" + "<STX>H2;o45,550;c26;f3;h15;w20;<ETX>" +
                         "<STX>H3;o85,550;c26;f3;h20;w20;<ETX>" + "<STX>R;<ETX>";
      f.intermecTemplate =
          std::string(kTemplateHead) + Field(0, "TEXT1") + Field(1, "BARCODE1") + Field(2, "TEXT3") + Field(3, "TEXT2");
      break;
    // One label per row, so TEXT4 to TEXT7 belong to the same label as BARCODE1. The Intermec
    // model fills them with shortened texts and leaves TEXT7 empty.
    case 3:
      f.intermecFormat = std::string(kFormatHead) + "<STX>H0;o100,050;c26;f3;h20;w20;<ETX>" +
                         "<STX>H1;o200,375;c26;f2;h20;w20;<ETX>" + "<STX>H2;o65,050;c26;f3;h20;w20;<ETX>" +
                         TubeBarcode(3, "o200,050", y) + "<STX>H4;o150,450;c26;f3;h15;w15;<ETX>" +
                         "<STX>H5;o125,440;c26;f3;h18;w13;<ETX>" + "<STX>H6;o90,480;c26;f3;h16;w15;<ETX>" +
                         "<STX>H7;o80,460;c26;f3;h15;w15;<ETX>" + "<STX>R;<ETX>";
      f.intermecTemplate = std::string(kTemplateHead) + Field(0, "TEXT1") + Field(1, "TEXT2") + Field(2, "TEXT3") +
                           Field(3, "BARCODE1") + Field(4, "TEXT4") + Field(5, "TEXT5") + Field(6, "TEXT6") +
                           Field(7, "TEXT7");
      break;
    default:
      break;  // no format of its own: the last run's stays
  }
}

// Bytes of one UTF-8 sequence starting with lead byte c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
  // Bytes from 0xF8 up fail this test and get length 1 from the next one.
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

// Each thread gets its own state on first use, so no lock is needed as long as the reference stays
// on that thread. Its queue has no slots until ClearQueue has run.
LabelState& ThreadLabelState() {
  thread_local LabelState state;
  return state;
}

void ClearQueue(LabelState& state) {
  state.queue.assign(kFirstUpperIndex + 1, LabelEntry{});
  state.entryCount = 0;
  state.rowPosition = 1;
}

// The printer type and the Intermec texts are copied out before the state is overwritten and put
// back afterwards. The settings are read last, so that they replace the defaults.
void ResetForNewObject(LabelState& state) {
  const std::int16_t printerType = state.printerType;
  const LabelFormat format = state.format;
  state = LabelState{};
  state.printerType = printerType;
  // The Intermec format of an unknown size is the last run's, also for a
  // new object on the thread.
  state.format.intermecFormat = format.intermecFormat;
  state.format.intermecTemplate = format.intermecTemplate;
  ClearQueue(state);
  state.labelSize = static_cast<std::int16_t>(ReadSetting("LabelSize", 0));
  state.comPort = static_cast<std::int16_t>(ReadSetting("COMPort", 2));
}

// Slots are made ahead of need: the entry goes into a free slot, and the queue grows once the last
// one is taken. The caller keeps entryCount below its 16-bit limit.
void AddEntry(LabelState& state, LabelEntry entry) {
  // A thread's state that was never reset has no slot to write to.
  if (state.queue.empty()) ClearQueue(state);
  state.queue[state.entryCount] = std::move(entry);
  ++state.entryCount;
  // The 101st entry makes entryCount 101, above the upper index 100, and the queue is resized to
  // 202 slots.
  if (state.entryCount > state.UpperIndex()) state.queue.resize(state.entryCount + kGrowth + 1);
}

namespace {

// The length of a control character's name in angle brackets at text[i]
// ("<CR>", "<STX>"), as the Intermec printer reads them; 0 when none starts there.
size_t ControlNameAt(std::string_view text, size_t i) {
  static const char* const kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                       "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                       "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "DEL"};
  if (text[i] != '<') return 0;
  for (const char* name : kNames) {
    const size_t n = std::char_traits<char>::length(name);
    // The closing bracket must follow the name directly, so "SO" does not match "<SOH>". The bound
    // is tested first, as the text may end within a name.
    if (i + n + 1 >= text.size() || text[i + n + 1] != '>') continue;
    bool same = true;
    // Lower case counts as well: "<stx>" is found like "<STX>".
    for (size_t k = 0; k < n && same; ++k) same = std::toupper(static_cast<unsigned char>(text[i + 1 + k])) == name[k];
    if (same) return n + 2;
  }
  return 0;
}

}  // namespace

std::string CleanLabelText(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  // A label text is printed, never obeyed: control characters and their
  // names in the printer's notation are left out, also where leaving one
  // out would join the pieces of another.
  std::string clean(text);
  // Passes repeat until one removes nothing. "<S<CR>TX>" becomes "<STX>" in the first pass and is
  // empty after the second. Each changing pass shortens the text, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    std::string kept;
    kept.reserve(clean.size());
    for (size_t i = 0; i < clean.size();) {
      const unsigned char c = static_cast<unsigned char>(clean[i]);
      // Tabs and line breaks go too. Bytes from 0x80 up stay, so UTF-8 sequences are kept whole.
      if (c < 0x20 || c == 0x7F) {
        ++i;
        changed = true;
      } else if (const size_t n = ControlNameAt(clean, i)) {
        i += n;
        changed = true;
      } else {
        kept += clean[i++];
      }
    }
    clean = std::move(kept);
  }
  // Trimmed last, because a removed name may have hidden a blank at either end.
  std::string_view trimmed = clean;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  return std::string(trimmed);
}

// Needs labelSize and printerType to be set, and has to run again after either changes.
void LoadLabelFormat(LabelState& state) {
  static const struct {
    const char* name;
    int barcode, note, side, across;
  } kSizes[] = {
      {"Test tube", 11, 12, 6, 2},
      {"Large", 11, 30, 24, 1},
      {"Plate", 11, 18, 10, 1},
      {"Tube Side and Top", 11, 12, 6, 1},
  };
  LabelFormat& f = state.format;
  if (state.labelSize >= 0 && state.labelSize <= 3) {
    const auto& size = kSizes[state.labelSize];
    f.name = size.name;
    f.barcodeChars = size.barcode;
    f.noteChars = size.note;
    f.sideNoteChars = size.side;
    f.labelsAcross = size.across;
  } else {
    // With zero lengths Left returns empty texts, and with labelsAcross 0 each label ends its own
    // row.
    f.name.clear();
    f.barcodeChars = f.noteChars = f.sideNoteChars = f.labelsAcross = 0;
  }
  if (state.printerType == kIntermec3240) BuildIntermecFormat(state);
}

void LoadModelCommands(LabelState& state) {
  ModelCommands& c = state.commands;
  switch (state.printerType) {
    case kUnimark570:
      // The values follow the member order setup, print, statusRequest, readyReply. "\x01" and "A"
      // are separate literals because A is a hex digit and would otherwise be read as part of the
      // escape.
      c = {"H22\r", "E\r",
           "\x01"
           "A",
           "NNNNNNNN"};
      break;
    case kIntermec3240:
      // The ready reply is only the beginning of a name: the model looks for it anywhere in the
      // answer, ignoring case.
      c = {"<STX><SI>g1,275<ETX><STX><SI>S20<ETX>", "<STX><ETB><ETX>", "<STX><ENQ><ETX>", "<DC"};
      break;
    default:
      // Empties the commands, so none of an earlier printer remain. The Intermec model never takes
      // an empty readyReply as ready.
      c = {};
      break;
  }
}

// Steps over whole sequences, so no character is split: Left("Größe", 3) takes 1 + 1 + 2 bytes and
// gives "Grö". A shorter text comes back whole, and n of 0 or less gives an empty one.
std::string Left(std::string_view text, int n) {
  size_t bytes = 0;
  for (int i = 0; i < n && bytes < text.size(); ++i) {
    bytes += SequenceLength(static_cast<unsigned char>(text[bytes]));
  }
  // A sequence cut off at the end of the text can push bytes past its size.
  return std::string(text.substr(0, std::min(bytes, text.size())));
}

size_t CharacterCount(std::string_view text) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) are skipped, so "µl" counts 2 although it has 3 bytes.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Lets the model send a half-filled row at the end of the run. Copies count from 0: with a count
// of 3, only copy 2 gets past the first test. Later form feeds and labels with a count of 0 or
// less are passed over, since they add nothing to a row.
bool LastLabelOfRun(const LabelState& state, int entry, int copy) {
  if (copy + 1 < state.queue[entry].count) return false;
  for (int later = entry + 1; later < state.entryCount; ++later) {
    const LabelEntry& e = state.queue[later];
    if (e.kind != kFormFeedEntry && e.count > 0) return false;
  }
  return true;
}

std::string WireBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // ASCII passes unchanged, including control characters and bracketed names, so commands can go
    // through here as well.
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = SequenceLength(c);
    if (n == 2 && i + 1 < text.size()) {
      // Joins the five and six payload bits: "é", bytes C3 A9, gives 0xE9. Codes above 0xFF have
      // no single byte and become "?".
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      bytes += code <= 0xFF ? static_cast<char>(code) : '?';
    } else {
      // One "?" stands for a whole longer sequence, such as the three bytes of "€", and for a
      // stray or cut-off byte.
      bytes += '?';
    }
    i += std::min(n, text.size() - i);
  }
  return bytes;
}

std::int32_t ReadSetting(const char* name, std::int32_t fallback) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS) {
    return fallback;
  }
  std::uint32_t value = 0;
  if (platform::RegQueryDwordValue(key, name, &value) != platform::ERROR_SUCCESS) return fallback;
  // Values above 0x7FFFFFFF come back negative.
  return static_cast<std::int32_t>(value);
}

SettingWrite WriteSetting(const char* name, std::uint32_t value) {
  platform::HKEY key;
  // This open only tests whether the key is there; creating it is tried only when the open fails.
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS) {
    if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, platform::REG_OPTION_NON_VOLATILE,
                                 platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS) {
      return SettingWrite::CannotCreateKey;
    }
  }
  // Opened again for writing, so a key that can be read but not written ends as NotWritten, not as
  // CannotCreateKey.
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, platform::KEY_WRITE, &key) !=
          platform::ERROR_SUCCESS ||
      platform::RegSetDwordValue(key, name, value) != platform::ERROR_SUCCESS) {
    return SettingWrite::NotWritten;
  }
  return SettingWrite::Written;
}

}  // namespace labelwright
