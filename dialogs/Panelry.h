#pragma once
// The dialog library's exported functions (module "Panelry"). The library
// is configured once per logon with ConfigureDialogs before any object
// dialog opens.
#include <string>

#include "platform/ui/HostFrames.h"

class QWidget;

extern "C" {
// Keeps the session values, builds the connect string and hands the four
// host operations (each the address of a variable holding the operation) to
// the dialog manager. Always 1.
int ConfigureDialogs(const char* database, const char* customerId, const char* rootDir, const char* dataSource,
                     long companyId, long userId, QWidget* mainWindow, platform::ui::NewFrameProc* newFrame,
                     platform::ui::DestroyFrameProc* destroyFrame, platform::ui::SetChildProc* setChild,
                     platform::ui::SetIconProc* setIcon);
int KillOpenDialogs();
int ResetOpenDialogs();
int GetOpenDlgCount();
int EstablishCallback(long* callback);
}

namespace panelry {

// The library's configuration, read by every dialog of the library.
struct Configuration {
  std::string database;    // owner list for FormatSQL
  std::string customerId;  // two characters
  std::string rootDir;
  std::string dataSource;
  long companyId = 0;
  long userId = 0;
  std::string scanDir;
  std::string user;
  std::string connect;  // "DSN=...;UID=...;PWD=..."
  std::string clientDir;
  QWidget* mdiClient = nullptr;
  bool configured = false;
  long hostCallback = 0;
};
const Configuration& Config();

// How an exported dialog entry point runs (the entry frame).
struct EntryOptions {
  bool checksConfiguration = false;
  bool showsWaitCursor = false;
  bool defaultParent = false;
};
// Runs launch(parent) in the entry frame: refuses with the information box
// before configuration (0), frames it with the wait cursor, gives a null
// parent the main window's MDI area; the result is 1, or launch's own result
// when returnsResult.
int RunEntry(const EntryOptions& options, QWidget* parent, int (*launch)(QWidget* parent, void* context), void* context,
             bool returnsResult = false);

// --- State names and barcodes ---

// --- Common routines ---

// --- Shared list queries and row functions ---

// --- Progress and sequence transfer status windows ---

// --- Statistics accumulators and histograms ---

}  // namespace panelry
