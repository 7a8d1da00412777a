#pragma once
// Billing: the report of a customer database's shipped slides for a date
// range, with their billable and non-billable element counts, and its
// fixed-width text export. The one export is RunBillingApp, bound by name
// from module "Billing"; the library keeps no state between calls.

namespace billing {

// Shows the billing dialog modally for the data source and database, with
// the system database login (user and password); 1 when it closes.
int RunBillingApp(const char* dataSource, const char* database, const char* user, const char* password);

}  // namespace billing
