#pragma once
// Calls into deliverables that are not built yet. Each is bound at run time
// by name through the export table and skipped while its deliverable is
// missing; this is the one list of them, kept until each deliverable exists.
//
//   Image     SetLoginInfo(dataSource, database, user, password, rootDir)
//             -- the element display's login, handed on by ConfigureDialogs.
//   Ledgerin  GetArrabelDirectory -- read here from "ClientPath" until then.
//   Panelry   the object dialogs behind the main window's menu items and
//             the automation calls AnalysisDialog, GenesDialog,
//             AnalysisAddCloneID, AnalysisAddProbeBarcode.
//   Plotwell  EstablishCallback(&callbackVariable) -- the main program's
//             graphing callback, handed over by tessaly::EstablishGraphCallback
//             (mainprogram/Graph.cpp) when the main window loads.
//   Tessaly   the element graphic drawing of the main program's printing;
//             it installs itself with tessaly::SetElementGraphicDrawing, and
//             until then the graphing callback draws nothing.
//   Labelwright  the label printer object, created by its ProgID
//             "Brontel.Labelwright" through the automation registry for the
//             label printer defaults (mainprogram/Preferences.cpp), which
//             answer "Unable to create object." while it is not registered.
#include <string>

class QWidget;

namespace panelry::open_calls {

// SetLoginInfo of Image; false while Image is not available.
bool SetLoginInfo(const std::string& dataSource, const std::string& database, const std::string& user,
                  const std::string& password, const std::string& rootDir);

// An entry point of a library bound by name, called with the window to use
// as parent; false while the library or the entry point is missing.
bool CallDialogEntry(const char* module, const char* name, QWidget* parent);

}  // namespace panelry::open_calls
