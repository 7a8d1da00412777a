#pragma once
// LedgerinUi: the windows of the database layer. Ledgerin itself has no
// windows (it links only the platform core); this small library shows the
// modal dialogs of its customer-database operations and installs itself as
// their presenter.

namespace ledgerinui {

// Makes "Create Customer Database", "Delete Customer Database" and "Edit
// Customer Database" real dialogs for CreateCustomerDatabase,
// DropCustomerDatabase and EditCustomerDatabase. Called once by a program
// with windows, after its application object exists.
void InstallCustomerDatabaseDialogs();

// Makes the change-stamp questions ("Refresh Options...", "Data Security
// Options...") real modal dialogs. The ids of their controls:
inline constexpr int kStampMessage = 1000, kStampRefresh = 1001, kStampOverwrite = 1002,
                     kStampMoreInformation = 1003;
void InstallStampDialogs();

}  // namespace ledgerinui
