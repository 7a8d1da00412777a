#pragma once
// What every part of the element display relies on: the login handed in by
// the host, the host callback, the records the host reads back, the per-user
// display settings, the value formats of element values, the dialog library's
// three object dialogs (bound on first use) and the guard of the exports.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "elementdisplay/Image.h"

class QWidget;

namespace image {

// The login handed in by the host: empty until SetLoginInfo.
struct Login {
  std::string dataSource;
  std::string databases;
  std::string user;
  std::string password;
  std::string dataPath;
  std::string connect;  // "DSN=...;UID=...;PWD=..." with each value quoted
};
const Login& TheLogin();

// Raises a host callback code; nothing before EstablishCallback.
void RaiseHostCallback(std::int32_t code, std::int32_t argument);

// The records the host reads back.
ElementGraphicRecord& TheElementGraphics();
ProbePictureInfo& TheProbe1PictureInfo();
ProbePictureInfo& TheProbe2PictureInfo();

// --- Per-user element display settings ---

inline constexpr int kDisplayColumns = 16;
// The settings' key below the current user's hive.
inline constexpr const char* kSettingsKey = "Software\\Brontel\\Image\\Element Display";

struct DisplaySettings {
  int colorIndex = 1;      // 1 colour, 0 grey
  int balanced = 1;        // 1 balanced values, 0 raw
  int sortDescending = 1;  // for "ASC/DESC" sort items
  int hideElements = 0;    // 1 hides elements without a differential expression
  std::array<int, kDisplayColumns> columns{};
};
// Reads the five values; missing numbers take (and write back) the
// defaults, as does an empty column text. Column 2 follows bit 0 of the
// display flags.
void LoadElementDisplaySettings(DisplaySettings& settings, long displayFlags);
// One number of the settings, fallback when missing; nothing is written.
int ReadElementDisplayNumber(const char* name, int fallback);

// --- Value formats: each replaces the database's text of a value ---

// Tenths, limited to -100..100, "%+.1f"; 0 gives the empty text.
void FormatSignedTenths(std::string& value);
// Tenths, "%.1f".
void FormatTenths(std::string& value);
// At most 100, "%i".
void FormatPercent(std::string& value);

// --- Web link templates ---

// The number of "%s" in text.
int CountPlaceholders(const std::string& text);
// The number of c in text trimmed at both ends; *last receives the position
// of the last one (-1 when none).
int CountCharacter(const std::string& text, char c, int* last);
// Each "%s" from the left replaced by the next of values (the rest left
// when values run out).
std::string ReplacePlaceholders(const std::string& text, const std::vector<std::string>& values);

// --- The dialog library's object dialogs ---

using ObjectDialogProc = int (*)(const char* selection, QWidget* parent);
struct ObjectDialogs {
  ObjectDialogProc genes = nullptr;
  ObjectDialogProc probes = nullptr;
  ObjectDialogProc plates = nullptr;
};
// Bound by name on the first call; a missing library says so once
// ("Unable to Load module: PANELRY.DLL.") and leaves the three null.
const ObjectDialogs& PanelryDialogs();

// The help file: the program folder's "Arrabel.hlp".
std::string HelpFilePath();
// Its topics of the element display: the window and its group dialogs, the
// options dialog, the plate report, the quick information, the reports
// dialog and the location map.
inline constexpr int kDisplayHelpTopic = 32;
inline constexpr int kOptionsHelpTopic = 33;
inline constexpr int kPlateReportHelpTopic = 31;
inline constexpr int kQuickInfoHelpTopic = 34;
inline constexpr int kReportsHelpTopic = 35;
inline constexpr int kLocationMapHelpTopic = 47;

// --- The export wall ---

// Runs body; any exception becomes the fallback result.
template <class R, class F>
R Guard(R fallback, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace image
