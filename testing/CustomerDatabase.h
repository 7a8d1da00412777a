#pragma once
// A further customer database for the tests of transfers between sites.

#include <string>

namespace arrabel::testing {

// Loads the customer database template (schema/CustomerTemplate.sql) into
// this program's database as the customer database name (a second customer
// site beside Cust01 and KIVStore, say), owned as the harness's are and open
// to the account as they are. Loading twice is harmless. Returns psql's exit
// code (0 on success), its messages in *output.
int LoadCustomerDatabase(const std::string& name, std::string* output = nullptr);

}  // namespace arrabel::testing
