#pragma once
// hierarchy: the project and gene hierarchies of the customer database, the
// windows that show them and the choosers that other libraries open. The
// library is reached by name through the export table ("hierarchy"); it binds
// the object dialogs and the barcode builder of the dialog library by name
// on the first entry call, so neither library links the other.

#include <string>

#include "dataimport/Gathrin.h"

namespace hierarchy {

// The data-file import exception: the import library's one definition,
// named here for the callers that reach it through this library.
using CImportFileException = gathrin::CImportFileException;

// The project hierarchy window. Mode 0: hosted in a frame of the main
// program (or the open one brought forward); 1: modal; 2: a modal chooser
// whose result is the chosen node's id (0 for the root or none), with the
// chosen hierarchy's id written to *treeId when the chooser ends with Select
// or Cancel (Cancel writes 0) and left untouched when it is closed otherwise.
// 0 for modes 0 and 1, and when the library cannot start.
int ObjectTreeDialog(long mode, long* treeId);

// The gene hierarchy window. Mode 0: hosted in a frame of the main program
// (or the open one brought forward and handed the gene); 1 and 2: a modal
// chooser (2 lists only editable hierarchies) whose result is the chosen
// node's id, with its full label and description written to the texts (the
// root gives 0, its type and name; Cancel 0 and empty texts); modes above 2
// open the chooser and give 0. geneId: a gene whose nodes the hosted window
// shows first (0: none).
int HierarchyDialog(long geneId, long mode, std::string* fullLabel, std::string* description);

}  // namespace hierarchy
