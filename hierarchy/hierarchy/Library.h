#pragma once
// The library's start: the functions of the dialog library bound by name on
// the first entry call, and the help file of every window here.

#include <string>

class QWidget;

namespace hierarchy {

using ObjectDialogFn = int (*)(const char* selection, QWidget* parent);
using GenerateBarcodeFn = void (*)(const char* prefix, long number, const char* type, char* out);

struct BoundFunctions {
  ObjectDialogFn genesDialog = nullptr;
  ObjectDialogFn platesDialog = nullptr;
  ObjectDialogFn probesDialog = nullptr;
  ObjectDialogFn kivDialog = nullptr;
  GenerateBarcodeFn generateBarcode = nullptr;
};

// Binds the dialog library once: false after "Unable to Load module:
// PANELRY.DLL." when it cannot be loaded (the next entry call tries again);
// a missing dialog function is reported once and stays unbound.
bool StartLibrary();
const BoundFunctions& Bound();

// The module that StartLibrary binds ("Panelry"); tests point it at a
// module of stand-ins. Takes effect at the next start.
void SetDialogLibraryModule(const std::string& module);

// The barcode of a new node: the bound builder's text, empty without it.
std::string GenerateNodeBarcode(const std::string& prefix, long number, const std::string& type);

// The product's help file, looked up when help is first asked for.
std::string ProjectHelpFile();
// The project hierarchy window's help topic.
inline constexpr int kProjectHelpTopic = 30;

}  // namespace hierarchy
