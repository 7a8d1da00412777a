#pragma once
// The modal dialogs of this library that the exports reach by name: a
// dialog built elsewhere in the library binds its runner under the
// export's name (a ModalDialogBinding at namespace scope in its own file),
// so that the export table and the dialog can land apart.

namespace receiving::exports {

// Runs the dialog modally; its modal result.
using ModalRunner = int (*)();

void BindModalDialog(const char* exportName, ModalRunner run);

struct ModalDialogBinding {
  ModalDialogBinding(const char* exportName, ModalRunner run) { BindModalDialog(exportName, run); }
};

// The bound dialog's modal result; -1 (after telling the user) when no
// dialog is bound under the name.
int RunBoundDialog(const char* exportName);

}  // namespace receiving::exports
